#pragma once
// Drawing layers as sources of vector objects: a polygon the user draws
// over a drawing selects its entities (in the layer's own system), which
// are then counted, cleared and read as features.

#include <norvia/gui/RasterAsVectorExtension.h>

namespace norvia::drawings {

class DwgDgnRasterAsVectorExtension : public gui::RasterAsVectorExtension
{
    Q_OBJECT
public:
    // A polygon of another system is carried into the layer's first; 0 for
    // other layers. The library's errors leave it.
    int selectInObject(const QVector<QPointF> &polygon, const cs::CoordSystemPtr &system, render::Layer *layer,
                       int flags) override;
    int selectionCount(render::Layer *layer) const override;
    void clearSelection(render::Layer *layer) override;
    bool isLayerSupport(render::Layer *layer) const override;
    bool isDataObjectSupport(const dp::DataObjectPtr &object) const override;
    dp::CursorPtr selectionAsCursor(render::Layer *layer) const override;
};

} // namespace norvia::drawings
