#pragma once
// Kit objects as features: one schema for all of them, "object" (the
// classifier's name of the kind), the semantics by their first appearance
// (the k-th of a repeated name as name_k), then the geometry in the map's
// own units; the ids are the objects' keys.

#include <norvia/panorama/PanoramaInterface.h>

#include <norvia/dp/Feature.h>
#include <norvia/gui/RasterAsVectorExtension.h>

namespace norvia {

// `records` in plane metres (or degrees on a geographic map); `system` the map's.
QVector<dp::FeaturePtr> kitFeatures(const PanoramaObjectParameterList &records, const cs::CoordSystemPtr &system,
                                    bool withGeometry = true);

// The selection of a vector kit map's layer for the framework's tools that
// treat raster layers of objects as vector ones.
class PanoramaRasterAsVectorExtension : public gui::RasterAsVectorExtension
{
    Q_OBJECT
public:
    int selectInObject(const QVector<QPointF> &polygon, const cs::CoordSystemPtr &system, render::Layer *layer,
                       int flags) override;
    int selectionCount(render::Layer *layer) const override;
    void clearSelection(render::Layer *layer) override;
    bool isLayerSupport(render::Layer *layer) const override;
    bool isDataObjectSupport(const dp::DataObjectPtr &object) const override;
    dp::CursorPtr selectionAsCursor(render::Layer *layer) const override;
};

} // namespace norvia
