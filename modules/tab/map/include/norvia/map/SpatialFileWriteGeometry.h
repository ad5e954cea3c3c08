#pragma once
// Places one non-point object that a converter describes: bounds and
// compression, the object slot, the converter's data, the commit.

namespace norvia::mimap {
class ObjHeader;
class SpatialFile;
} // namespace norvia::mimap

namespace norvia::map {

class ObjConverter;

// Returns 0; every failure is thrown.
int writeGeometry(mimap::SpatialFile &file, mimap::ObjHeader &header, ObjConverter &converter);

} // namespace norvia::map
