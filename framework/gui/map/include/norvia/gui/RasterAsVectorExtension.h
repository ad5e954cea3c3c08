#pragma once
// Raster layers whose pictures are made of objects (a drawing's entities)
// answer selections as vector layers do: the selection tools hand them the
// polygon the user drew, and their selection is counted, cleared and read
// as features. Extensions register themselves while they live.

#include <norvia/dp/Cursor.h>
#include <norvia/dp/DataObject.h>
#include <norvia/geometry/CoordSystemFwd.h>
#include <norvia/plugin/Extension.h>

#include <QPointF>
#include <QVector>

namespace norvia::render {
class Layer;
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

    // The extensions alive now, oldest first.
    static QList<RasterAsVectorExtension *> registered();
    // The first registered extension that serves the layer, or null.
    static RasterAsVectorExtension *serving(render::Layer *layer);
};

} // namespace norvia::gui
