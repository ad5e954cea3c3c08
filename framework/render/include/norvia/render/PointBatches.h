#pragma once
// The plain points of a table's window read straight into batches for
// drawing: a position and a style each, no feature, geometry or attribute
// value made for them. A table that can read so offers it beside its
// selects; its layer draws the batches as it would draw the features.

#include <norvia/cs/CoordSystem.h>
#include <norvia/dp/GeoRect.h>
#include <norvia/render/Style.h>
#include <norvia/render/StyledBatch.h>

#include <QPointF>
#include <QString>

#include <memory>
#include <vector>

namespace norvia::render {

struct PointBatchEntry
{
    // In the cursor's coordinate system.
    QPointF at;
    // Null: the row is no plain point with a style of its own; its
    // feature is read by id (`row`) and drawn as any other.
    const Style *style = nullptr;
    qint64 row = -1;
};
using PointBatch = StyledBatch<PointBatchEntry>;

class PointBatchCursor
{
public:
    static constexpr std::size_t BatchSize = 1024;

    virtual ~PointBatchCursor();
    virtual cs::CoordSystemPtr coordSystem() const = 0;
    // Fills the batch with the next entries, at most BatchSize, in the order
    // the table's select in the window gives their features; false, the
    // batch empty, once none are left.
    virtual bool next(PointBatch &batch) = 0;
};

class PointBatchSource
{
public:
    virtual ~PointBatchSource();
    // The points of the window; null where the source cannot read them so
    // (its features then go the usual way).
    virtual std::unique_ptr<PointBatchCursor> selectPointBatches(const dp::GeoRect &window) const = 0;
    // The attribute that holds the styles the batches give: a layer whose
    // styles come from elsewhere draws features.
    virtual QString pointStyleAttribute() const = 0;
};

} // namespace norvia::render
