#pragma once
// Coordinate systems in archives: the system's tagged text form (which
// carries bounds and affine parts of clause systems) and its description,
// read back through the default coordinate-system factory. A null system
// writes nothing and reads back as null.

#include <norvia/serialization/Archive.h>

#include <norvia/geometry/CoordSystemFwd.h>

namespace norvia::serialization {

void save(OutputArchive &archive, const cs::CoordSystemPtr &system, quint16 version);
// InputArchiveException when there is no default factory or it cannot make
// the stored system.
void load(InputArchive &archive, cs::CoordSystemPtr &system, quint16 version);

} // namespace norvia::serialization
