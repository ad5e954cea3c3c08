/*
 * Lets callers that know only a general render::Layer select entities in a drawing layer and read
 * the result. Each layer call first casts to DwgDgnLayer and answers 0, null or false, or does
 * nothing, when the layer is of another kind; the work itself and its locking stay in the layer.
 */
#include <norvia/drawings/DwgDgnRasterAsVectorExtension.h>

#include <norvia/drawings/DwgDgnLayer.h>

#include <norvia/cs/CoordSystem.h>
#include <norvia/geometry/TransformOrvex.h>

namespace norvia::drawings {

namespace {

// qobject_cast gives null for a null layer too, so the callers need one test for both cases.
DwgDgnLayer *drawingLayer(render::Layer *layer)
{
    return qobject_cast<DwgDgnLayer *>(layer);
}

} // namespace

int DwgDgnRasterAsVectorExtension::selectInObject(const QVector<QPointF> &polygon, const cs::CoordSystemPtr &system,
                                                  render::Layer *layer, int flags)
{
    DwgDgnLayer *drawing = drawingLayer(layer);
    if (!drawing)
        return 0;
    QPolygonF native(polygon);
    const cs::CoordSystemPtr own = drawing->coordSystem();
    // A polygon drawn in a map of another system would select the wrong entities.
    if (system && own && !system->isEqual(*own) && !geometry::TransformOrvex(system, own).mapPoints(native))
        return drawing->numSelected();
    drawing->addSelectionInRegion(native, (flags & Add) ? Qt::AddToSelection : Qt::ReplaceSelection);
    return drawing->numSelected();
}

int DwgDgnRasterAsVectorExtension::selectionCount(render::Layer *layer) const
{
    const DwgDgnLayer *drawing = drawingLayer(layer);
    return drawing ? drawing->numSelected() : 0;
}

void DwgDgnRasterAsVectorExtension::clearSelection(render::Layer *layer)
{
    if (DwgDgnLayer *drawing = drawingLayer(layer))
        drawing->clearSelection();
}

bool DwgDgnRasterAsVectorExtension::isLayerSupport(render::Layer *layer) const
{
    return drawingLayer(layer) != nullptr;
}

bool DwgDgnRasterAsVectorExtension::isDataObjectSupport(const dp::DataObjectPtr &object) const
{
    return std::dynamic_pointer_cast<DwgDgnDataObject>(object) != nullptr;
}

dp::CursorPtr DwgDgnRasterAsVectorExtension::selectionAsCursor(render::Layer *layer) const
{
    const DwgDgnLayer *drawing = drawingLayer(layer);
    return drawing ? drawing->selectionAsCursor() : nullptr;
}

} // namespace norvia::drawings
