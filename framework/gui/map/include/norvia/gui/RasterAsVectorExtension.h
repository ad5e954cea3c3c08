#pragma once
// Raster layers whose pictures are made of objects (a drawing's entities)
// answer selections as vector layers do: the selection tools hand them the
// polygon the user drew, and their selection is counted, cleared and read
// as features. Extensions register themselves while they live.

#include <norvia/dp/Cursor.h>
#include <norvia/dp/DataObject.h>
#include <norvia/geometry/CoordSystemFwd.h>
#include <norvia/plugin/Extension.h>

#include <QList>
#include <QPair>
#include <QPointF>
#include <QVariant>
#include <QVector>

class QWidget;

namespace norvia::render {
class Layer;
}
namespace norvia::dp {
class TableSchema;
}

namespace norvia::gui {

class RasterAsVectorExtension : public plugin::Extension
{
    Q_OBJECT
public:
    // Flags of a selection: without Add the selection is replaced.
    enum RasterSelectionMode { Replace = 0, Add = 2 };

    RasterAsVectorExtension();
    ~RasterAsVectorExtension() override;

    // The polygon is in `system`; the count selected afterwards.
    virtual int selectInObject(const QVector<QPointF> &polygon, const cs::CoordSystemPtr &system,
                               render::Layer *layer, int flags) = 0;
    virtual int selectionCount(render::Layer *layer) const = 0;
    virtual void clearSelection(render::Layer *layer) = 0;
    virtual bool isLayerSupport(render::Layer *layer) const = 0;
    virtual bool isDataObjectSupport(const dp::DataObjectPtr &object) const = 0;
    // Null for a layer the extension does not serve.
    virtual dp::CursorPtr selectionAsCursor(render::Layer *layer) const = 0;

    // Editing the objects; layers that take no edits keep these answers.
    // True when selected objects were deleted.
    virtual bool deleteSelection(render::Layer *layer) const;
    // The layers of objects inside the raster (each as the extension describes it).
    virtual QList<QVariant> listLayers(render::Layer *layer) const;
    // Number and name of each such layer.
    virtual QList<QPair<int, QString>> simpleListLayers(const dp::DataObjectPtr &object) const;
    // The objects of one inner layer; `schema` and `count` receive theirs. Null when none can be read.
    virtual dp::CursorPtr layerAsCursor(const dp::DataObjectPtr &object, int layerNum, dp::TableSchema &schema,
                                        quint64 *count) const;
    // Where features would go: the user's choice of layer and kind (asked in a
    // dialog, `parent` its parent), invalid when there is none or the user cancelled.
    virtual QVariant getLayerParamInRaster(render::Layer *layer, const QVector<dp::FeaturePtr> &features,
                                           QWidget *parent) const;
    // Inserts the features where `param` (from getLayerParamInRaster) says; true when one went in.
    virtual bool insertFeatureList(const QVector<dp::FeaturePtr> &features, render::Layer *layer,
                                   const QVariant &param) const;
    // How many changes can be taken back.
    virtual quint64 currentChangeIndex(render::Layer *layer) const;
    // Takes the newest change back.
    bool rollBack(render::Layer *layer, quint64 index) { return rollBack_impl(layer, index); }
    // Whether a change taken back can be done again, and doing it.
    virtual bool canRollForward(render::Layer *layer) const;
    virtual bool rollForward(render::Layer *layer);

    // The extensions alive now, oldest first.
    static QList<RasterAsVectorExtension *> registered();
    // The first registered extension that serves the layer, or null.
    static RasterAsVectorExtension *serving(render::Layer *layer);

protected:
    virtual bool rollBack_impl(render::Layer *layer, quint64 index);
};

} // namespace norvia::gui
