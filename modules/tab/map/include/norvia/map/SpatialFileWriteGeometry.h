#pragma once
// Places one non-point object that a converter describes: bounds and
// compression, the object slot, the converter's data, the commit.

namespace norvia::mimap {

class ObjConverter;
class ObjHeader;
class SpatialFile;

// Returns 0; every failure is thrown.
int writeGeometry(SpatialFile &file, ObjHeader &header, ObjConverter &converter);

} // namespace norvia::mimap
