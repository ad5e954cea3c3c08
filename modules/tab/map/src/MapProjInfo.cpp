/*
 * Copies projection parameters between the engine's structure and the one used by the coordinate
 * system code, field by field in both directions. Bounds are not carried over either way.
 */
#include <norvia/map/MapProjInfo.h>

#include <algorithm>
#include <iterator>

namespace norvia::map {

cs::TABProjInfo_t toCsProjInfo(const mimap::TABProjInfo &p)
{
    cs::TABProjInfo_t t;
    t.nProjId = p.projectionId;
    t.nEllipsoidId = p.ellipsoidId;
    t.nUnitsId = p.unitsId;
    // The source array sets the length of the copy, so the target must be at least as long. The
    // same holds for the other array copies here.
    std::copy(std::begin(p.projectionParams), std::end(p.projectionParams), std::begin(t.adProjParams));
    t.nDatumId = p.datumId;
    t.dDatumShiftX = p.datumShiftX;
    t.dDatumShiftY = p.datumShiftY;
    t.dDatumShiftZ = p.datumShiftZ;
    std::copy(std::begin(p.datumParams), std::end(p.datumParams), std::begin(t.adDatumParams));
    t.nAffineFlag = p.affineInUse;
    t.nAffineUnits = p.affineUnits;
    t.dAffineParamA = p.affineParams[0];
    t.dAffineParamB = p.affineParams[1];
    t.dAffineParamC = p.affineParams[2];
    t.dAffineParamD = p.affineParams[3];
    t.dAffineParamE = p.affineParams[4];
    t.dAffineParamF = p.affineParams[5];
    // The bounds values are not assigned here, so the flag says there are none; a caller that
    // knows the extent sets both afterwards.
    t.nBoundsFlag = 0;
    return t;
}

mimap::TABProjInfo toMapProjInfo(const cs::TABProjInfo_t &t)
{
    mimap::TABProjInfo p;
    p.projectionId = t.nProjId;
    p.ellipsoidId = t.nEllipsoidId;
    p.unitsId = t.nUnitsId;
    std::copy(std::begin(t.adProjParams), std::end(t.adProjParams), std::begin(p.projectionParams));
    p.datumId = t.nDatumId;
    p.datumShiftX = t.dDatumShiftX;
    p.datumShiftY = t.dDatumShiftY;
    p.datumShiftZ = t.dDatumShiftZ;
    std::copy(std::begin(t.adDatumParams), std::end(t.adDatumParams), std::begin(p.datumParams));
    p.affineInUse = t.nAffineFlag;
    p.affineUnits = t.nAffineUnits;
    // The named fields A to F correspond to indexes 0 to 5, in the same order as in toCsProjInfo.
    const double affine[6] = {t.dAffineParamA, t.dAffineParamB, t.dAffineParamC,
                              t.dAffineParamD, t.dAffineParamE, t.dAffineParamF};
    std::copy(std::begin(affine), std::end(affine), std::begin(p.affineParams));
    // GDAL writes the web mercator (Mercator on its sphere datum) with a unit
    // scale factor in the third parameter, and reads exactly that back as it.
    constexpr int Mercator = 10;
    constexpr int WebMercatorDatum = 157;
    // Only a scale of exactly zero is replaced, so a scale that was given is kept.
    if (p.projectionId == Mercator && p.datumId == WebMercatorDatum && p.projectionParams[2] == 0)
        p.projectionParams[2] = 1;
    return p;
}

} // namespace norvia::map
