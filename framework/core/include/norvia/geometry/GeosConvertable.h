#pragma once
// Conversion between geometries and GEOS, over the reentrant API with one
// context handle per thread.

#include <norvia/geometry/Geometry.h>

#include <QByteArray>
#include <QString>

#include <memory>

struct GEOSGeom_t;
struct GEOSContextHandle_HS;

namespace norvia::geometry {

// The GEOS context of the calling thread, created on first use and freed at thread exit.
GEOSContextHandle_HS *geosHandle();

// An owned GEOS geometry, destroyed with the calling thread's handle.
struct GeosGeometryDeleter {
    void operator()(GEOSGeom_t *g) const;
};
using GeosGeometryPtr = std::unique_ptr<GEOSGeom_t, GeosGeometryDeleter>;

class GeosConvertable : public virtual Geometry
{
public:
    // A new GEOS geometry of this one; null when it has no GEOS form.
    virtual GeosGeometryPtr convertToGEOSGeometry() const = 0;
    // Replaces the coordinates by those of a GEOS geometry of an admitted type.
    virtual void initCoordFromGEOS(const GEOSGeom_t *g) = 0;

    // Equality of the GEOS forms (exact, after normalising both); the
    // coordinate systems must be equal too.
    bool isGeometryEqual(const Geometry &other) const override;

    void initCoordsFromWkt(const QString &wkt);
    void initCoordsFromWkb(const QByteArray &wkb);

protected:
    // Throws err::UnexpectedType unless the GEOS type id of g is one of `admitted`.
    static void checkSupportTypeObjects(const GEOSGeom_t *g, std::initializer_list<int> admitted);
};

// The GEOS form of any geometry: its own conversion, or null.
GeosGeometryPtr toGeos(const Geometry &g);

} // namespace norvia::geometry
