#pragma once
// The coordinate system of a TAB header as the header records it: the
// CoordSys clause (with bounds and affine transform for non-earth systems)
// and, for systems made from an EPSG code, PROJ or WKT text, that text with
// its kind and description, which rebuild the same system at reopening.

#include <norvia/geometry/CoordSystemFwd.h>

namespace norvia::dp {
class TabFileParser;
}

namespace norvia::render {

// Replaces the parser's record by that of system; null clears it.
void orvexToMetadata(const cs::CoordSystemPtr &system, dp::TabFileParser &parser);

} // namespace norvia::render
