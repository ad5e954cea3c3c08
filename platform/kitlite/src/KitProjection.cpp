/*
 * Translates between the library's projection records and GDAL spatial references, in both
 * directions, through GDAL's Panorama import and export. The records keep angles in radians and
 * the transverse Mercator zone apart from the false easting, while GDAL wants degrees and one
 * easting, so both directions treat those projections separately. The two directions must stay
 * mirror images, or a reference turned into records and back would change.
 */
#include "KitProjection.h"

#include <cmath>
#include <cstring>

namespace kitlite {

namespace {
// In EllipsoideKind this value means that the axis and flattening come from ELLIPSOIDPARAM instead
// of a code.
constexpr int EllipsoidGiven = 1000;
constexpr int UnitDegree = 65;
constexpr int ProjectionGeodetic = 33;
constexpr int ProjectionNone = -1;
constexpr double Degree = 0.017453292519943295;
bool isTransverseMercator(int projection)
{
    return projection == 1 || projection == 17; // Gauss-Krueger, UTM
}

} // namespace

// Steps run from general to specific: import, transverse Mercator override, ellipsoid, datum
// shift. The shift comes last because it belongs to the datum, which OSRSetGeogCS replaces.
norvia::handles::OgrSpatialReference spatialReference(const Projection &p)
{
    const MAPREGISTEREX &reg = p.reg;
    // mapOpenData writes exactly this pair, type 5 and projection -1, for a map without a
    // reference.
    if (reg.MapType == 5 || reg.MapProjection == ProjectionNone)
        return nullptr;
    const bool given = reg.EllipsoideKind == EllipsoidGiven;
    if (given && p.ellipsoid.SemiMajorAxis <= 0)
        return nullptr;
    double params[8] = {reg.FirstMainParallel, reg.SecondMainParallel, reg.MainPointParallel, reg.AxisMeridian,
                        reg.ScaleFactor,       reg.FalseEasting,       reg.FalseNorthing,     double(reg.ZoneNumber)};
    norvia::handles::OgrSpatialReference srs(OSRNewSpatialReference(nullptr));
    // A given ellipsoid replaces WGS 84's below; a geodetic system is the
    // geographic part of any projection on its ellipsoid.
    const bool geodetic = reg.MapProjection == ProjectionGeodetic || reg.MaterialProjection == UnitDegree;
    // For a geodetic record code 1 is only a carrier: the projected part is dropped just below.
    if (OSRImportFromPanorama(srs.get(), geodetic ? 1 : reg.MapProjection, 0, given ? 9 : reg.EllipsoideKind, params)
        != OGRERR_NONE)
        return nullptr;
    if (geodetic)
        srs.reset(OSRCloneGeogCS(srs.get()));
    if (isTransverseMercator(reg.MapProjection)) {
        // GDAL reads the code as Gauss-Krueger (scale 1, easting from the
        // zone); records filled from clauses carry the zone in the easting.
        const double easting = reg.FalseEasting + (reg.FalseEasting < 1000000 ? reg.ZoneNumber * 1000000.0 : 0.0);
        // With zone 7, a false easting of 500000 becomes 7500000, while a stored 7500000 passes
        // unchanged.
        OSRSetTM(srs.get(), reg.MainPointParallel / Degree, reg.AxisMeridian / Degree,
                 reg.ScaleFactor > 0 ? reg.ScaleFactor : 1.0, easting, reg.FalseNorthing);
    }
    OSRSetAxisMappingStrategy(srs.get(), OAMS_TRADITIONAL_GIS_ORDER);
    // GDAL takes a code it does not know for a local system.
    if (!OSRIsProjected(srs.get()) && !OSRIsGeographic(srs.get()))
        return nullptr;
    if (given
        && OSRSetGeogCS(srs.get(), "Map", "Map datum", "Map ellipsoid", p.ellipsoid.SemiMajorAxis,
                        p.ellipsoid.InverseFlattening, "Greenwich", 0.0, SRS_UA_DEGREE, 0.0174532925199433)
               != OGRERR_NONE)
        return nullptr;
    const DATUMPARAM &d = p.datum;
    // Other counts leave the reference without a shift. M is a fraction and GDAL takes parts per
    // million, so 0.000001 becomes 1.
    if (d.Count == 3)
        OSRSetTOWGS84(srs.get(), d.DX, d.DY, d.DZ, 0, 0, 0, 0);
    else if (d.Count == 7)
        OSRSetTOWGS84(srs.get(), d.DX, d.DY, d.DZ, d.RX, d.RY, d.RZ, d.M * 1e6);
    return srs;
}

// On failure `p` keeps its old contents, since it is reset only after the export succeeds.
bool fromSpatialReference(OGRSpatialReferenceH srs, Projection &p)
{
    long projection = 0, datum = 0, ellipsoid = 0, zone = 0;
    double params[7] = {};
    if (!srs || OSRExportToPanorama(srs, &projection, &datum, &ellipsoid, &zone, params) != OGRERR_NONE)
        return false;
    p = Projection{};
    MAPREGISTEREX &reg = p.reg;
    OGRErr err = OGRERR_NONE;
    reg.Length = sizeof(MAPREGISTEREX);
    reg.MapProjection = int(projection);
    reg.MapType = OSRIsGeographic(srs) ? 16 : projection == 1 ? 1 : 2;
    reg.MaterialProjection = OSRIsGeographic(srs) ? UnitDegree : 0;
    reg.FirstMainParallel = params[0];
    reg.SecondMainParallel = params[1];
    reg.MainPointParallel = params[2];
    reg.AxisMeridian = params[3];
    reg.ScaleFactor = params[4];
    reg.FalseEasting = params[5];
    reg.FalseNorthing = params[6];
    reg.ZoneNumber = int(zone);
    if (isTransverseMercator(int(projection))) {
        // The system's own transverse Mercator, whatever zone rule the export applied.
        reg.AxisMeridian = OSRGetProjParm(srs, SRS_PP_CENTRAL_MERIDIAN, 0, &err) * Degree;
        reg.MainPointParallel = OSRGetProjParm(srs, SRS_PP_LATITUDE_OF_ORIGIN, 0, &err) * Degree;
        reg.ScaleFactor = OSRGetProjParm(srs, SRS_PP_SCALE_FACTOR, 1, &err);
        const double easting = OSRGetProjParm(srs, SRS_PP_FALSE_EASTING, 0, &err);
        // An easting of 7500000 splits into zone 7 and 500000. Rounding down keeps the remainder
        // between 0 and 1000000 for negative eastings too, so the import's sum restores the
        // original.
        reg.ZoneNumber = int(std::floor(easting / 1000000));
        reg.FalseEasting = easting - reg.ZoneNumber * 1000000.0;
        reg.FalseNorthing = OSRGetProjParm(srs, SRS_PP_FALSE_NORTHING, 0, &err);
    }
    // No ellipsoid code from the export means the figure itself must be recorded.
    if (ellipsoid > 0) {
        reg.EllipsoideKind = int(ellipsoid);
    } else {
        reg.EllipsoideKind = EllipsoidGiven;
        p.ellipsoid.SemiMajorAxis = OSRGetSemiMajor(srs, &err);
        p.ellipsoid.InverseFlattening = OSRGetInvFlattening(srs, &err);
    }
    double shift[7] = {};
    if (OSRGetTOWGS84(srs, shift, 7) == OGRERR_NONE) {
        // The count starts at 3 and rises to 7 only when a rotation or the scale is not zero.
        p.datum = {shift[0], shift[1], shift[2], shift[3], shift[4], shift[5], shift[6] * 1e-6, 3, 0};
        for (int i = 3; i < 7; ++i)
            if (shift[i] != 0)
                p.datum.Count = 7;
    }
    return true;
}

// Types without a case below keep the caller's MapProjection, and fields not assigned here, such
// as the false easting, also stay as they were.
bool registerFromMapType(int mapType, MAPREGISTEREX &reg)
{
    if (mapType < 1 || mapType > 20)
        return false;
    reg.Length = sizeof(MAPREGISTEREX);
    reg.MapType = mapType;
    reg.MaterialProjection = 0;
    reg.ScaleFactor = 1;
    switch (mapType) {
    case 12: // Gauss-Krueger zones
        reg.MapProjection = 1;
        break;
    case 16: // geodetic
        reg.MapProjection = ProjectionGeodetic;
        reg.MaterialProjection = UnitDegree;
        break;
    case 19: // Mercator
        reg.MapProjection = 8;
        break;
    default:
        break;
    }
    return true;
}

} // namespace kitlite
