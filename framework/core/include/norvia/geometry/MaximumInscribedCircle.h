#pragma once
// The pole of inaccessibility of an areal geometry: the centre of the
// largest circle that fits inside it (GEOS).

#include <norvia/geometry/PointImpl.h>

#include <memory>

namespace norvia::geometry {

// The centre in the geometry's coordinate system, found to within
// `tolerance`; a tolerance that is not positive means a millionth of the
// larger side of the bounding rectangle. Null for a geometry without a
// GEOS form, an empty one or one GEOS cannot search (no area).
std::unique_ptr<PointImpl> MaximumInscribedCircle(const Geometry &geometry, double tolerance);

} // namespace norvia::geometry
