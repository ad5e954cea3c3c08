#pragma once
// Between the kit's projection records and "CoordSys" clauses.

#include <kitlite/mapapi.h>

#include <QString>

namespace norvia {

// The clause of an open map's document projection; empty when the clause
// cannot express it (or for a null handle).
QString clauseFromMapProjection(HMAP map);
// The clause of given records; `map` gives the frame that checks a
// transverse Mercator zone (none: the record's zone stays).
QString clauseFromProjection(const MAPREGISTEREX &reg, const DATUMPARAM &datum, const ELLIPSOIDPARAM &ellipsoid,
                             HMAP map = 0);
// Fills the records (holding the map's current projection on entry) from a
// clause, with or without its leading keyword; false when the kit cannot
// express it, the records then partly filled.
bool mapProjectionFromClause(const QString &clause, MAPREGISTEREX *reg, DATUMPARAM *datum,
                             ELLIPSOIDPARAM *ellipsoid);

} // namespace norvia
