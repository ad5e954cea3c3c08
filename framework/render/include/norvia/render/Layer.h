#pragma once
// A layer draws one source of data onto a map. render() may run on a
// drawing thread; it only reads the layer.

#include <norvia/geometry/CoordSystemFwd.h>
#include <norvia/render/MapItem.h>

#include <QRectF>

#include <memory>

namespace norvia::render {

class LayerProperties;
class MapContext;

class Layer : public MapItem
{
    Q_OBJECT
public:
    explicit Layer(QObject *parent = nullptr);
    ~Layer() override;

    // A copy of the layer outside any tree; the caller owns it.
    virtual Layer *clone() const = 0;
    // The name a new layer gets.
    virtual QString defaultName() const = 0;
    virtual cs::CoordSystemPtr coordSystem() const = 0;
    // The extent of the layer's data in its coordinate system.
    virtual QRectF boundingRect() const = 0;
    // Whether the layer allows the kind of edit (2: changing its objects).
    virtual bool canBeEditable(int operation) const;

    // Draws the layer for the context's viewport, within its zoom range and
    // at its opacity; false when drawing failed.
    bool render(const MapContext &ctx) const;

    // A copy of the layer's settings to change and give back with setProperties().
    std::shared_ptr<LayerProperties> mapItemProperties() const;
    // Takes the object over (null is ignored); the caller asks for the redraw.
    void setProperties(std::shared_ptr<LayerProperties> properties);

protected:
    Layer(const Layer &other);

    virtual void render_impl(const MapContext &ctx) const = 0;
    // The object the layer holds now, safe to read from a drawing thread.
    std::shared_ptr<const LayerProperties> currentProperties() const;

private:
    std::shared_ptr<const LayerProperties> m_properties;
};

} // namespace norvia::render
