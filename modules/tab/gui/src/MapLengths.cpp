/*
 * Adds up the lengths of a polyline's segments in metres, then divides by the target unit's
 * factor. Fewer than two points give 0.
 */
#include "MapLengths.h"

#include <geodesic.h>

#include <QLineF>

namespace norvia::gui {

double curveLength(const QPolygonF &line, const cs::CoordSystemPtr &system, const cs::LinearUnit &unit)
{
    double metres = 0;
    if (system && system->isLatLong()) {
        geod_geodesic wgs84;
        geod_init(&wgs84, 6378137.0, 1 / 298.257223563);
        for (int i = 1; i < line.size(); ++i) {
            double distance = 0;
            // GeographicLib takes latitude before longitude, hence y before x; the two null
            // pointers skip the azimuths.
            geod_inverse(&wgs84, line[i - 1].y(), line[i - 1].x(), line[i].y(), line[i].x(), &distance, nullptr,
                         nullptr);
            metres += distance;
        }
    } else {
        double planar = 0;
        for (int i = 1; i < line.size(); ++i)
            planar += QLineF(line[i - 1], line[i]).length();
        const cs::LinearUnit own = system ? system->unit() : cs::LinearUnit();
        // Without a usable factor the plane length counts as metres; with a factor of 1000, 3
        // becomes 3000.
        metres = planar * (own.isValid() && own.conversion() > 0 ? own.conversion() : 1.0);
    }
    return unit.isValid() && unit.conversion() > 0 ? metres / unit.conversion() : metres;
}

} // namespace norvia::gui
