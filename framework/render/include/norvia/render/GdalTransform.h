#pragma once
// Affine transforms between Qt's form and GDAL's geotransform.

#include <QTransform>

#include <array>

namespace norvia::render {

// The geotransform (origin x, pixel width, row rotation, origin y, column
// rotation, pixel height) of a transform from pixel (column, row) to map
// coordinates.
std::array<double, 6> qtToGdalTransform(const QTransform &pixelToMap);

} // namespace norvia::render
