#pragma once
// The lines and areas of a table's window read straight into device
// coordinates for a raster pass: each one mapped and thinned as the layer
// would map and thin its feature's geometry, with its style, and no feature,
// full geometry or attribute value made for it. A table that can read so
// offers it beside its selects; its layer draws the batches as it would
// draw the features.

#include <norvia/cs/CoordSystem.h>
#include <norvia/dp/GeoRect.h>
#include <norvia/render/DeviceShape.h>
#include <norvia/render/Style.h>
#include <norvia/render/StyledBatch.h>

#include <QRectF>
#include <QString>
#include <QTransform>

#include <memory>
#include <vector>

namespace norvia::render {

struct ShapeBatchEntry
{
    // In device coordinates, as the layer's own mapping of the feature's
    // geometry gives it.
    DeviceShape shape;
    // Null: the row is of another kind, or has no style of its own; its
    // feature is read by id (`row`) and drawn as any other.
    const Style *style = nullptr;
    qint64 row = -1;
};
using ShapeBatch = StyledBatch<ShapeBatchEntry>;

class ShapeBatchCursor
{
public:
    // Rows read into one batch at most: a cancel waits for no more.
    static constexpr std::size_t BatchSize = 256;

    virtual ~ShapeBatchCursor();
    // The system the device coordinates were mapped from: a view of another
    // one draws features.
    virtual cs::CoordSystemPtr coordSystem() const = 0;
    // Fills the batch with the next entries in the order the table's select
    // in the window gives their features (rows with nothing to draw left
    // out); false, the batch empty, once none are left. The batch given
    // holds the entries drawn last: their shapes' room is used again.
    virtual bool next(ShapeBatch &batch) = 0;
};

class ShapeBatchSource
{
public:
    virtual ~ShapeBatchSource();
    // The shapes of the window through the view's transform onto a picture
    // (device rectangle); null where the source cannot read them so (its
    // features then go the usual way).
    virtual std::unique_ptr<ShapeBatchCursor> selectShapeBatches(const dp::GeoRect &window, const QTransform &toDevice,
                                                                 const QRectF &picture) const = 0;
    // The attribute that holds the styles the batches give: a layer whose
    // styles come from elsewhere draws features.
    virtual QString shapeStyleAttribute() const = 0;
};

} // namespace norvia::render
