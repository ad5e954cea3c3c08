#pragma once
// Kit objects as features: one schema for all of them, "object" (the
// classifier's name of the kind), the semantics by their first appearance
// (the k-th of a repeated name as name_k), then the geometry in the map's
// own units; the ids are the objects' keys.

#include <norvia/panorama/PanoramaInterface.h>

#include <norvia/dp/Feature.h>
#include <norvia/gui/RasterAsVectorExtension.h>

namespace norvia {

// `records` in plane metres (or degrees on a geographic map); `system` the
// map's. A semantic's column is as long as its longest value; `schema`
// receives the features' schema.
QVector<dp::FeaturePtr> kitFeatures(const PanoramaObjectParameterList &records, const cs::CoordSystemPtr &system,
                                    bool withGeometry = true, dp::TableSchema *schema = nullptr);

// The choice of the insert dialog: kit layer and classifier kind (0: none).
struct PanoramaLayerParam
{
    qint32 layerNum = 0;
    qint32 excode = 0;
};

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

    bool deleteSelection(render::Layer *layer) const override;
    QList<QVariant> listLayers(render::Layer *layer) const override;
    QList<QPair<int, QString>> simpleListLayers(const dp::DataObjectPtr &object) const override;
    // An invalid layer number gives an empty cursor and the count 0.
    dp::CursorPtr layerAsCursor(const dp::DataObjectPtr &object, int layerNum, dp::TableSchema &schema,
                                quint64 *count) const override;
    // The kit layers and kinds that take the features' kinds (areas, lines,
    // points, texts) in a dialog; a PanoramaLayerParam of the chosen one.
    // Throws std::logic_error for a geometry of no such kind.
    QVariant getLayerParamInRaster(render::Layer *layer, const QVector<dp::FeaturePtr> &features,
                                   QWidget *parent) const override;
    // Features of another system are carried into the map's first; a
    // `param` holding no PanoramaLayerParam inserts into layer 0 without a kind.
    bool insertFeatureList(const QVector<dp::FeaturePtr> &features, render::Layer *layer,
                           const QVariant &param) const override;
    quint64 currentChangeIndex(render::Layer *layer) const override;
    bool canRollForward(render::Layer *layer) const override;
    bool rollForward(render::Layer *layer) override;

protected:
    bool rollBack_impl(render::Layer *layer, quint64 index) override;
};

} // namespace norvia

Q_DECLARE_METATYPE(norvia::PanoramaLayerParam)
