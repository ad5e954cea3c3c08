#pragma once
// Rasters with a pixel grid: an image file, a tile pyramid, a service's
// picture. They know their size, their georeference and the display
// settings their layers start with; drawing belongs to the renderer.

#include <norvia/dp/DataObject.h>
#include <norvia/dp/GeoRect.h>

#include <QColor>
#include <QPointF>
#include <QRect>
#include <QSize>

namespace norvia::dp {

// How a raster layer shows its pixels.
struct RasterDisplaySettings
{
    // 0 opaque … 100 invisible.
    int transparency = 0;
    bool useTransparentColor = false;
    QColor transparentColor;
    bool grayscale = false;

    bool operator==(const RasterDisplaySettings &other) const
    {
        return transparency == other.transparency && useTransparentColor == other.useTransparentColor
               && transparentColor == other.transparentColor && grayscale == other.grayscale;
    }
};

class RasterProperties
{
public:
    RasterProperties() = default;
    explicit RasterProperties(const RasterDisplaySettings &settings) : m_settings(settings) {}
    const RasterDisplaySettings &rasterLayerProperties() const { return m_settings; }
    void setRasterLayerProperties(const RasterDisplaySettings &settings) { m_settings = settings; }

private:
    RasterDisplaySettings m_settings;
};

class RasterDataObject : public Raster
{
    Q_OBJECT
public:
    // Width and height in pixels.
    virtual QSize size() const = 0;
    QRect rect() const { return QRect(QPoint(0, 0), size()); }
    // The bounding rectangle of the pixel grid mapped by the binding's
    // transform (the pixel rectangle without one), in coordSystem().
    virtual GeoRect geoRect() const;

    cs::CoordSystemPtr coordSystem() const override;
    bool hasTransform() const override;

    // The settings new layers start with; null: the renderer's defaults.
    std::shared_ptr<RasterProperties> rasterProperties() const { return m_rasterProperties; }
    void setRasterProperties(const std::shared_ptr<RasterProperties> &properties) { m_rasterProperties = properties; }

protected:
    using Raster::Raster;

private:
    std::shared_ptr<RasterProperties> m_rasterProperties;
};

// A raster that answers heights (a height matrix).
class HeightDataObjectSupport
{
public:
    virtual ~HeightDataObjectSupport();
    virtual bool hasZCoord() const = 0;
    // The height at a point given in `cs` (the raster's own when null);
    // 0 with `ok` false where there is none.
    virtual double getZcoord(const QPointF &point, const cs::CoordSystemPtr &cs, bool &ok) const = 0;
};

// A raster seen through another georeference (a binding chosen by the
// user, a system given to a raster that had none).
class RasterWrapper : public RasterDataObject
{
    Q_OBJECT
public:
    RasterWrapper(std::shared_ptr<Raster> wrapped, std::shared_ptr<BindingDefinition> binding);

    DataObject *originalObject() override { return m_wrapped->originalObject(); }
    std::shared_ptr<DataSource> originalSource() const override { return m_wrapped->originalSource(); }
    DataObjectDefinitionPtr definition() const override { return m_wrapped->definition(); }
    DataObjectPropertiesPtr properties() const override { return m_wrapped->properties(); }
    const std::shared_ptr<Raster> &wrapped() const { return m_wrapped; }

    QSize size() const override;
    cs::CoordSystemPtr coordSystem() const override;
    bool hasTransform() const override;
    std::shared_ptr<BindingDefinition> bindingDefinition() const override { return m_binding; }

protected:
    QString defaultName_impl() const override { return m_wrapped->name(); }

private:
    std::shared_ptr<Raster> m_wrapped;
    std::shared_ptr<BindingDefinition> m_binding;
};

} // namespace norvia::dp
