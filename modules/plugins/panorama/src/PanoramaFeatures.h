#pragma once
// Kit objects as features: one schema for all of them, "object" the
// geometry in the map's own units, the rendition, then the semantics by
// their first appearance (the k-th of a repeated name as name_k); the ids
// are the objects' keys.

#include <norvia/panorama/PanoramaInterface.h>

#include <norvia/dp/Feature.h>
#include <norvia/gui/RasterAsVectorExtension.h>
#include <norvia/render/CollectionStyle.h>

#include <optional>

namespace norvia {

extern const QString KitGeometryName;
extern const QString KitRenditionName;

// The style of a record's feature: the part of `style` for the geometry in
// the kind's colour; without a colour (or a white one) an area is outlined
// in black when the TAB family's styles are there, a white line takes
// Qt::color0. A text geometry is fitted to the record's baseline.
render::StylePtr objectStyle(const PanoramaObjectParameter &record, const std::shared_ptr<geometry::Geometry> &geometry,
                             const std::shared_ptr<render::CollectionStyle> &style);

// `records` in plane metres (or degrees on a geographic map); `system` the
// map's. A semantic's column is as long as its longest value; `schema`
// receives the features' schema. None without a style service (logged).
std::optional<QVector<dp::FeaturePtr>> kitFeatures(const PanoramaObjectParameterList &records,
                                                   const cs::CoordSystemPtr &system, dp::TableSchema *schema = nullptr);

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
    // Features of another system are carried into the map's first; their
    // plain values become the objects' semantics by field name. A `param`
    // holding no PanoramaLayerParam inserts into layer 0 without a kind.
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
