#pragma once
// Bases of raster layers: display settings applied to read pixels, layers
// that draw in their raster's own coordinate system and are mapped into a
// map of another system, and the extension that makes them.
//
// A ReprojectableLayer draws through renderInNativeProjection() straight
// onto the map when both systems are the same (or either is unknown);
// otherwise it draws into an image in the raster's system and maps every
// device pixel of the view back into that image.

#include <norvia/dp/RasterDataObject.h>
#include <norvia/render/Layer.h>
#include <norvia/render/LayerExtension.h>

#include <QImage>

#include <memory>

namespace norvia::render {

class RasterLayerProperties
{
public:
    // Brightness and contrast run from -MaxLevel to MaxLevel, 0 leaving the pixels as read.
    static constexpr int MaxLevel = 255;

    RasterLayerProperties() = default;
    explicit RasterLayerProperties(const dp::RasterDisplaySettings &settings) : m_settings(settings) {}
    const dp::RasterDisplaySettings &settings() const { return m_settings; }
    void setSettings(const dp::RasterDisplaySettings &settings) { m_settings = settings; }

    int brightness() const { return m_brightness; }
    void setBrightness(int value);
    int contrast() const { return m_contrast; }
    void setContrast(int value);
    bool grayscale() const { return m_settings.grayscale; }
    void setGrayscale(bool value) { m_settings.grayscale = value; }
    QRgb transparentColor() const { return m_settings.transparentColor.rgba(); }
    void setTransparentColor(QRgb color) { m_settings.transparentColor = QColor::fromRgba(color); }
    bool useTransparentColor() const { return m_settings.useTransparentColor; }
    void setUseTransparentColor(bool use) { m_settings.useTransparentColor = use; }

    // Between the level of brightness or contrast and percent, -100 to 100.
    static int toPercentBrightnessContrast(int level);
    static int fromPercentBrightnessContrast(int percent);

private:
    dp::RasterDisplaySettings m_settings;
    int m_brightness = 0;
    int m_contrast = 0;
};

using RasterLayerPropertiesPtr = std::shared_ptr<RasterLayerProperties>;

class RasterLayerWithProperties
{
public:
    virtual ~RasterLayerWithProperties();

    // Null: pixels are drawn as read.
    RasterLayerPropertiesPtr rasterLayerProperties() const { return m_properties; }
    void setRasterLayerProperties(const RasterLayerPropertiesPtr &properties) { m_properties = properties; }

    // Greyscale, transparent colour and transparency; the image becomes
    // 32-bit ARGB when anything applies. A null pointer leaves it alone.
    static void applyRasterLayerProperties(QImage &image, const RasterLayerPropertiesPtr &properties);

private:
    RasterLayerPropertiesPtr m_properties;
};

class ReprojectableLayer : public Layer
{
    Q_OBJECT
public:
    explicit ReprojectableLayer(std::shared_ptr<dp::RasterDataObject> object, QObject *parent = nullptr);

    const std::shared_ptr<dp::RasterDataObject> &rasterObject() const { return m_object; }
    QString defaultName() const override;
    cs::CoordSystemPtr coordSystem() const override;
    QRectF boundingRect() const override;

    // Draws for a viewport in coordSystem(); false when nothing could be drawn.
    virtual bool renderInNativeProjection(const MapContext &ctx) const = 0;

protected:
    ReprojectableLayer(const ReprojectableLayer &other);
    void render_impl(const MapContext &ctx) const override;

private:
    void renderReprojected(const MapContext &ctx) const;

    std::shared_ptr<dp::RasterDataObject> m_object;
};

// Layers of kind LayerT, made as LayerT(object, nullptr), for rasters of
// kind ObjectT; they start with the raster's display settings.
template <class ObjectT, class LayerT>
class RasterLayerExtensionTemplate : public LayerExtensionTemplate<ObjectT>
{
public:
    explicit RasterLayerExtensionTemplate(QObject *parent = nullptr)
        : LayerExtensionTemplate<ObjectT>(
              [](const std::shared_ptr<dp::DataObject> &object) -> Layer * {
                  auto raster = std::dynamic_pointer_cast<ObjectT>(object);
                  if (!raster)
                      return nullptr;
                  auto *layer = new LayerT(raster, nullptr);
                  if (const auto properties = raster->rasterProperties())
                      layer->setRasterLayerProperties(
                          std::make_shared<RasterLayerProperties>(properties->rasterLayerProperties()));
                  return layer;
              },
              parent)
    {
    }
};

} // namespace norvia::render
