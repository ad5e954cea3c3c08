/*
 * Gives the point batch cursor and source their defaulted destructors.
 */
#include <norvia/render/PointBatches.h>

namespace norvia::render {

PointBatchCursor::~PointBatchCursor() = default;

PointBatchSource::~PointBatchSource() = default;

} // namespace norvia::render
