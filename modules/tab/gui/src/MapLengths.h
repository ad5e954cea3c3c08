#pragma once
// Lengths of lines as the drawing tools show them: on the WGS 84 ellipsoid
// (geodesics between the vertices) in a latitude/longitude system, in the
// plane of the system's own unit otherwise; given in the unit.

#include <norvia/cs/CoordSystem.h>
#include <norvia/cs/LinearUnit.h>

#include <QPolygonF>

namespace norvia::gui {

double curveLength(const QPolygonF &line, const cs::CoordSystemPtr &system, const cs::LinearUnit &unit);

} // namespace norvia::gui
