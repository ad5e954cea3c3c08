#pragma once
// The map layer of an ArcGIS REST service. Each drawing cuts the view into
// squares of the definition's image size, sends one export per square at
// once and paints each picture where its square lies as soon as it comes;
// it returns when all have come, on the first server error (with one
// notification) or after the wait. Client, loop and timer live on the
// drawing thread for the one drawing and touch no widget.

#include <norvia/render/RasterLayer.h>
#include <norvia/rest/RestDataProvider.h>

#include <QTransform>
#include <QVector>

namespace norvia {

class RestLayer : public render::ReprojectableLayer, public render::RasterLayerWithProperties
{
    Q_OBJECT
public:
    RestLayer(const std::shared_ptr<RestDataObject> &object, QObject *parent);

    RestDataObject *restObject() const;
    Layer *clone() const override;
    // A new layer over the same object; nothing else (name, settings) carried over.
    RestLayer *fullClone() const;
    bool canBeSelectable() const { return false; }

    bool renderInNativeProjection(const render::MapContext &ctx) const override;

    // The scene squares of a device view W x H cut into tiles of `tile`
    // pixels, column by column: each the square of the longer side around
    // the tile's scene rectangle. Empty for a tile side below 1.
    static QVector<QRectF> tileRects(double width, double height, const QSize &tile, const QTransform &deviceToScene);

private:
    RestLayer(const RestLayer &other);
};

} // namespace norvia
