#pragma once

#include <QString>

namespace norvia::cs {

// Rewrites a spherical Mercator on the 6378137 m sphere (as clauses of the
// Popular Visualization datum and the WKT of EPSG:3857 reach PROJ) into
// PROJ's web-mercator form on WGS 84, so it transforms like EPSG:3857.
// Other definitions only get a 6378137 m sphere or a/b pair named WGS 84.
QString webMercatorProjString(const QString &text);

} // namespace norvia::cs
