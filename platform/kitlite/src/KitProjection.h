#pragma once
// Projection records to GDAL spatial references and back.

#include <kitlite/mapapi.h>

#include <norvia/handles/Handles.h>

namespace kitlite {

struct Projection
{
    MAPREGISTEREX reg{};
    DATUMPARAM datum{};
    ELLIPSOIDPARAM ellipsoid{};
};

// Null when the records name no earth projection the library knows.
norvia::handles::OgrSpatialReference spatialReference(const Projection &projection);
// False when GDAL cannot express the reference in records.
bool fromSpatialReference(OGRSpatialReferenceH srs, Projection &projection);
// Fills the defaults of a map type; false for a type the library does not know.
bool registerFromMapType(int mapType, MAPREGISTEREX &reg);

} // namespace kitlite
