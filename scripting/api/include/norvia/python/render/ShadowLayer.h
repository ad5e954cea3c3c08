#pragma once
// Layers as scripts hold them: a map's layer, watched (once it is gone the
// checked calls raise the inner-object message), or a new layer of a data
// object, the script's until a map or group takes it.

#include <norvia/cs/CoordSystem.h>
#include <norvia/python/ShadowInnerProtector.h>
#include <norvia/render/Labels.h>
#include <norvia/render/Layer.h>

#include <QColor>
#include <QFont>
#include <QObject>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>

namespace norvia {
class Render;
}
namespace norvia::dp {
class DataObject;
}
namespace norvia::render {
class FeatureLayerProperties;
class LayerProperties;
class MapContext;
class RasterLayerProperties;
class RasterLayerWithProperties;
class Style;
class TableLayer;
class TextRenderer;
class VisibilityConstraints;
} // namespace norvia::render

namespace norvia::python::render {

class ShadowContext;
class ShadowLabelLayout;

class ShadowLayer : public QObject, protected ShadowInnerProtector<norvia::render::Layer>
{
    Q_OBJECT
public:
    using LayerPtr = QPointer<norvia::render::Layer>;

    // Watches the layer.
    explicit ShadowLayer(norvia::render::Layer *layer);
    ~ShadowLayer() override;
    // The wrapper of the layer's kind, watching it; "Unknown layer type"
    // for null or a layer that is no table or raster layer.
    static std::unique_ptr<ShadowLayer> create(norvia::render::Layer *layer);

    using ShadowInnerProtector::missingObjectMessage;

    // Null once the layer is gone.
    norvia::render::Layer *layer() const { return m_holder.data(); }
    bool isValid() const { return layer() != nullptr; }
    // The layer for a map to take: the wrapper's own (then the map's when
    // it takes it), else a copy; null when it is gone.
    norvia::render::Layer *forTaking() const;
    // After a map took what forTaking() gave.
    void taken(norvia::render::Layer *layer);
    // Whether the wrapper still owns the layer it made.
    bool ownsLayer() const { return m_owned != nullptr; }

    // Name, visibility, opacity and zoom range act on modifiedLayer(), and
    // do nothing (or give the plain values) without one.
    QString name() const;
    void setName(const QString &name);
    bool isVisible() const;
    void setVisible(bool visible);
    int opacity() const;
    void setOpacity(int opacity);
    bool zoomRestrict() const;
    double zoomMin() const;
    double zoomMax() const;
    void setZoomRestrict(bool restrict);
    void setZoomMin(double zoom);
    void setZoomMax(double zoom);

    QRectF bounds() const;
    cs::CoordSystemPtr coordSystem() const;
    // The data object the layer shows; null for a layer of none.
    std::shared_ptr<norvia::dp::DataObject> dataObject() const;
    // Into the context's rectangle and system, or, without a system, the
    // whole layer fitted into the device; the painter must be active.
    virtual void draw(const ShadowContext &context);
    // Both watch the same live layer, or neither a live one.
    static bool isEquals(const ShadowLayer *layer, const ShadowLayer *other);

    // The item properties of modifiedLayer(); null when there are none.
    std::shared_ptr<norvia::render::LayerProperties> properties() const;
    // Changes the properties and asks for a redraw (reason 1).
    void setProperty(const std::function<void(std::shared_ptr<norvia::render::LayerProperties> &)> &change);
    void setConstraint(const std::function<void(norvia::render::VisibilityConstraints &)> &change);

    // The layer that name, visibility and properties act on.
    virtual norvia::render::Layer *modifiedLayer() const;

signals:
    void dataChanged();
    void needRedraw();
    void internalDelete();

public slots:
    // The owned layer went elsewhere: forget it, drop its connections.
    void slCloseAndDestroySelf();

protected:
    // Owns the new layer (null allowed) and lets go of it when someone else deletes it.
    ShadowLayer(norvia::render::Layer *created, bool owned);
    virtual void draw_impl(const norvia::render::MapContext &context) const;
    // The layer alive, else the inner-object error.
    norvia::render::Layer &alive() const { return *innerObj(); }
    // The signals of the owned layer become the wrapper's.
    void forwardSignals();

private:
    norvia::render::Layer *m_owned = nullptr;
};

class ShadowVectorLayer : public ShadowLayer
{
    Q_OBJECT
public:
    explicit ShadowVectorLayer(norvia::render::Layer *layer);
    // A new layer the render service makes for the object; "Error during
    // create vector layer" when it makes none.
    ShadowVectorLayer(const norvia::Render *render, const std::shared_ptr<norvia::dp::DataObject> &object);
    // A new layer of the table through the running application's render
    // service (a plain table layer without one); "Not a table" for another object.
    explicit ShadowVectorLayer(const std::shared_ptr<norvia::dp::DataObject> &table);

    // Null when the layer is gone or no table layer.
    norvia::render::TableLayer *vectorLayer() const;
    // The layer's own feature properties (the inner-object error once it is gone).
    std::shared_ptr<norvia::render::FeatureLayerProperties> properties() const;
    // Changes them and asks for a redraw; "Слой не определен." without a table layer.
    void setProperty(const std::function<void(norvia::render::FeatureLayerProperties &)> &change);
    void setLabelRendererProperty(const std::function<void(norvia::render::TextRenderer &)> &change);
    void setLabelPolicyProperty(const std::function<void(norvia::render::LabelPlacementPolicy &)> &change);
    // Stores the label layout without asking for a redraw; nothing without a table layer.
    void setLabelLayoutProperty(const std::function<void(norvia::render::LabelLayout &)> &change);

    QString label() const;
    void setLabel(const QString &attribute);
    bool labelVisible() const;
    void setLabelVisible(bool visible);
    bool showCentroid() const;
    void setShowCentroid(bool visible);
    bool nodesVisible() const;
    void setNodesVisible(bool visible);
    bool linesDirectionVisible() const;
    void setLinesDirectionVisible(bool visible);
    // Empty while the layer has no active hot link.
    QString hotlink() const;
    void setHotlink(const QString &expression);
    // Null unless the layer shows one style uniformly.
    std::shared_ptr<norvia::render::Style> overrideStyle() const;
    // Null ends the uniform style and keeps it for later.
    void setOverrideStyle(const std::shared_ptr<norvia::render::Style> &style);

    QColor labelColor() const;
    void setLabelColor(const QColor &color);
    // Transparency in percent: 0 opaque, 100 invisible.
    int labelOpacity() const;
    void setLabelOpacity(int percent);
    QFont labelFont() const;
    void setLabelFont(const QFont &font);
    bool labelSpacing() const;
    void setLabelSpacing(bool spacing);
    bool labelShadow() const;
    void setLabelShadow(bool shadow);
    int labelBackgroundType() const;
    void setLabelBackgroundType(int type);
    QColor labelBackgroundColor() const;
    void setLabelBackgroundColor(const QColor &color);
    int labelBackgroundSize() const;
    void setLabelBackgroundSize(int size);

    int labelPlacementPolicy() const;
    void setLabelPlacementPolicy(int overlap);
    bool labelRangeEnabled() const;
    void setLabelRangeEnabled(bool enabled);
    double labelRangeMin() const;
    void setLabelRangeMin(double zoom);
    double labelRangeMax() const;
    void setLabelRangeMax(double zoom);
    bool labelUseClip() const;
    void setLabelUseClip(bool use);
    bool labelSupressDuplicates() const;
    void setLabelSupressDuplicates(bool supress);
    int labelOverhang() const;
    void setLabelOverhang(int percent);
    bool labelLineKeepDirection() const;
    void setLabelLineKeepDirection(bool keep);
    int labelLinePosition() const;
    void setLabelLinePosition(int position);
    int labelAreaPosition() const;
    void setLabelAreaPosition(int position);
    int labelAreaInterior() const;
    void setLabelAreaInterior(int interior);
    int labelHorizontalAlign() const;
    void setLabelHorizontalAlign(int align);

    // A section's layout as the script's own value.
    std::unique_ptr<ShadowLabelLayout> createShadowLabelLayout(norvia::render::LabelSection section) const;
    // Its position and offsets, then whether the section shows inside collections;
    // "Слой не определен." (and no change) without a table layer.
    void setShadowLabelLayout(const ShadowLabelLayout &layout, norvia::render::LabelSection section,
                              norvia::render::LabelSectionMask mask);

protected:
    ShadowVectorLayer(norvia::render::Layer *created, bool owned);

private:
    norvia::render::TableLayer &table() const;
    norvia::render::TableLayer &changedTable() const;
};

class ShadowCosmeticLayer : public ShadowVectorLayer
{
    Q_OBJECT
public:
    explicit ShadowCosmeticLayer(norvia::render::Layer *layer);
    ShadowCosmeticLayer(const norvia::Render *render, const std::shared_ptr<norvia::dp::DataObject> &object);
};

class ShadowRasterLayer : public ShadowLayer
{
    Q_OBJECT
public:
    explicit ShadowRasterLayer(norvia::render::Layer *layer);
    // "Error during create raster layer" when the service makes no layer.
    ShadowRasterLayer(const norvia::Render *render, const std::shared_ptr<norvia::dp::DataObject> &object);

    // Null when the layer is gone or of another kind.
    norvia::render::RasterLayerWithProperties *rasterLayer() const;
    std::shared_ptr<norvia::render::RasterLayerProperties> properties() const;
    // Changes a copy of the properties and gives it to the layer, then asks for a redraw.
    void setProperty(const std::function<void(norvia::render::RasterLayerProperties &)> &change);

    int brightness() const;
    void setBrightness(int level);
    int contrast() const;
    void setContrast(int level);
    int brightnessPercent() const;
    void setBrightnessPercent(int percent);
    int contrastPercent() const;
    void setContrastPercent(int percent);
    bool grayscale() const;
    void setGrayscale(bool grey);
    // The stored colour, whether it is on or not.
    QColor transparentColor() const;
    // A valid colour turns transparency on, an invalid one off.
    void setTransparentColor(const QColor &color);

private:
    norvia::render::RasterLayerWithProperties &raster() const;
};

} // namespace norvia::python::render
