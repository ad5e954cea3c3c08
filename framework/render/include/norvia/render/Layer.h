#pragma once
// A layer draws one source of data onto a map. render() may run on a
// drawing thread; it only reads the layer.

#include <norvia/geometry/CoordSystemFwd.h>
#include <norvia/render/MapItem.h>

#include <QRectF>

namespace norvia::render {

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

    // Draws the layer for the context's viewport; false when drawing failed.
    bool render(const MapContext &ctx) const;

protected:
    Layer(const Layer &other);

    virtual void render_impl(const MapContext &ctx) const = 0;
};

} // namespace norvia::render
