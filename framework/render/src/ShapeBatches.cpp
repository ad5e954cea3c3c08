/*
 * Defines the batch cursor's and batch source's destructors out of line.
 */
#include <norvia/render/ShapeBatches.h>

namespace norvia::render {

ShapeBatchCursor::~ShapeBatchCursor() = default;

ShapeBatchSource::~ShapeBatchSource() = default;

} // namespace norvia::render
