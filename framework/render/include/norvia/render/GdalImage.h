#pragma once
// Pixels of a GDAL raster as a Qt image.

#include <QImage>
#include <QRect>
#include <QSize>

typedef void *GDALDatasetH;

namespace norvia::render {

// The part `source` of the raster (pixel grid of the dataset) resampled to
// `size` by nearest neighbour, as 32-bit ARGB: one band is grey or, with a
// colour table, palette indices; two are grey and alpha; three RGB; four
// RGBA (further bands are ignored). Pixels equal to a band's no-data value
// are transparent. A null image when the dataset has no band, the part lies
// outside the raster or GDAL fails to read.
QImage getQtImage(GDALDatasetH dataset, const QRect &source, const QSize &size);

} // namespace norvia::render
