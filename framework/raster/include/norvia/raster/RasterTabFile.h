#pragma once
// TAB files of type RASTER: the image's name, control points (map and pixel
// coordinates) and the coordinate-system clause, as MapInfo and GDAL read
// them.

#include <norvia/dp/RasterDataObject.h>

#include <QFileInfo>

namespace norvia::raster {

// The raster's control points: the binding's own, else the four corners
// of the pixel grid mapped by its transform. Throws std::runtime_error
// "Растр не привязан" when the raster has no transform.
QVector<dp::ControlPoint> tabControlPoints(const dp::RasterDataObject &raster);

// Writes "<image base name>.tab" beside the image (replacing an old one
// only when everything was written) and answers its path. Throws
// std::runtime_error with the reason when the file cannot be written or the
// raster has no transform or no coordinate system.
QString writeRasterTabFile(const dp::RasterDataObject &raster, const QString &imagePath);

} // namespace norvia::raster
