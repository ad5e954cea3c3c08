#pragma once
// The projection block of a MAP header as a plain record.

#include <cstdint>

namespace norvia::cs {

struct TABProjInfo_t
{
    // 0 non-earth, 1 longitude/latitude, up to 35.
    std::uint8_t nProjId = 255;
    // 255 matches any ellipsoid when the record is a comparison pattern.
    std::uint8_t nEllipsoidId = 255;
    std::uint8_t nUnitsId = 255;
    // In clause order, as the projection defines them.
    double adProjParams[6] = {0, 0, 0, 0, 0, 0};
    // 999: explicit shifts; 9999: explicit shifts and the five datum parameters.
    std::int16_t nDatumId = -1;
    double dDatumShiftX = 0.0;
    double dDatumShiftY = 0.0;
    double dDatumShiftZ = 0.0;
    // Rotation X, Y, Z, scale, prime meridian.
    double adDatumParams[5] = {0, 0, 0, 0, 0};
    std::uint8_t nAffineFlag = 0;
    std::uint8_t nAffineUnits = 255;
    double dAffineParamA = 0.0;
    double dAffineParamB = 0.0;
    double dAffineParamC = 0.0;
    double dAffineParamD = 0.0;
    double dAffineParamE = 0.0;
    double dAffineParamF = 0.0;
    std::uint8_t nBoundsFlag = 0;
    double dBoundsMinX = 0.0;
    double dBoundsMinY = 0.0;
    double dBoundsMaxX = 0.0;
    double dBoundsMaxY = 0.0;
};

} // namespace norvia::cs
