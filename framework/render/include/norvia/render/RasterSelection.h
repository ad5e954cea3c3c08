#pragma once
// Layers of rasters that hold objects of their own (kit maps): the map's
// selection tools select those objects through the layer, which keeps and
// draws the selection itself.

#include <QFlags>
#include <QPointF>
#include <QVector>

#include <memory>

namespace norvia::dp {
class Feature;
}

namespace norvia::render {

enum RasterSelectionModeFlag {
    RasterSelectReplace = 0,
    // Cycles through objects lying on one another.
    RasterSelectCycle = 1,
    // Adds an unselected object, takes out a selected one; a miss keeps the selection.
    RasterSelectToggle = 2,
    // Every object of the found object's layer.
    RasterSelectLayer = 4,
};
Q_DECLARE_FLAGS(RasterSelectionMode, RasterSelectionModeFlag)

class RasterObjectSelection
{
public:
    virtual ~RasterObjectSelection();

    // Selects the objects meeting the polygon (in the layer's coordinate
    // system); whether anything is selected afterwards.
    virtual bool selectInObject(const QVector<QPointF> &polygon, RasterSelectionMode mode) = 0;
    virtual bool hasSelection() const = 0;
    virtual void clearSelection() = 0;
    // The record of the top object meeting the polygon, for the information tool; null when none.
    virtual std::shared_ptr<dp::Feature> objectAt(const QVector<QPointF> &polygon) const = 0;
};

} // namespace norvia::render

Q_DECLARE_OPERATORS_FOR_FLAGS(norvia::render::RasterSelectionMode)
