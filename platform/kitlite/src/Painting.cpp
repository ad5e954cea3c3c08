// Painting a map's picture rectangle: rasters through GDAL (warped into the
// document projection when one is set), height matrices as a grey ramp.

#include "KitState.h"

#include <gdalwarper.h>

#include <algorithm>
#include <cmath>

namespace kitlite {

namespace {

norvia::handles::GdalDataset warpedRaster(const Map &map)
{
    char *wkt = nullptr;
    OSRExportToWkt(map.docSrs.get(), &wkt);
    norvia::handles::CplText owned(wkt);
    QuietGdal quiet;
    return norvia::handles::GdalDataset(
        GDALAutoCreateWarpedVRT(map.dataset.get(), nullptr, wkt, GRA_NearestNeighbour, 0, nullptr));
}

std::uint32_t bgra(int r, int g, int b)
{
    return 0xFF000000u | (std::uint32_t(r & 0xFF) << 16) | (std::uint32_t(g & 0xFF) << 8) | std::uint32_t(b & 0xFF);
}

} // namespace

bool paintRaster(const Map &map, const DFRAME &picture, const RECT &rect, std::vector<std::uint32_t> &pixels)
{
    norvia::handles::GdalDataset warped = map.docSrs ? warpedRaster(map) : nullptr;
    GDALDatasetH dataset = map.docSrs ? warped.get() : map.dataset.get();
    double t[6];
    if (!dataset || GDALGetGeoTransform(dataset, t) != CE_None)
        return false;
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    const double metresPerPixel = map.showScale * 0.0254 / 96;
    const int rasterW = GDALGetRasterXSize(dataset), rasterH = GDALGetRasterYSize(dataset);
    const int bands = std::min(GDALGetRasterCount(dataset), 3);
    GDALRasterBandH first = GDALGetRasterBand(dataset, 1);
    GDALColorTableH palette = GDALGetRasterColorTable(first);
    int hasNoData = 0;
    const double noData = GDALGetRasterNoDataValue(first, &hasNoData);
    double range[2] = {0, 0};
    if (map.heights)
        GDALComputeRasterMinMax(first, FALSE, range);
    std::vector<std::vector<double>> rows(std::size_t(bands), std::vector<double>(std::size_t(rasterW), 0.0));
    for (int py = 0; py < height; ++py) {
        // Pixel centres back to the nearest source pixel.
        const double northing = picture.X2 - (rect.top + py + 0.5) * metresPerPixel;
        const int row = int(std::floor((northing - t[3]) / t[5]));
        if (row < 0 || row >= rasterH)
            continue;
        for (int b = 0; b < bands; ++b)
            if (GDALRasterIO(GDALGetRasterBand(dataset, b + 1), GF_Read, 0, row, rasterW, 1, rows[std::size_t(b)].data(),
                             rasterW, 1, GDT_Float64, 0, 0)
                != CE_None)
                return false;
        for (int px = 0; px < width; ++px) {
            const double easting = picture.Y1 + (rect.left + px + 0.5) * metresPerPixel;
            const int column = int(std::floor((easting - t[0]) / t[1]));
            if (column < 0 || column >= rasterW)
                continue;
            const double v = rows[0][std::size_t(column)];
            if (hasNoData && v == noData)
                continue;
            std::uint32_t colour = 0;
            if (map.heights) {
                const double span = range[1] - range[0];
                colour = [&] {
                    const int grey = std::clamp(int(std::lround(span > 0 ? 255 * (v - range[0]) / span : 128)), 0, 255);
                    return bgra(grey, grey, grey);
                }();
            } else if (const GDALColorEntry *entry = palette ? GDALGetColorEntry(palette, int(v)) : nullptr) {
                colour = bgra(entry->c1, entry->c2, entry->c3);
            } else if (bands == 3) {
                colour = bgra(int(v), int(rows[1][std::size_t(column)]), int(rows[2][std::size_t(column)]));
            } else {
                colour = bgra(int(v), int(v), int(v));
            }
            pixels[std::size_t(py) * std::size_t(width) + std::size_t(px)] = colour;
        }
    }
    return true;
}

} // namespace kitlite
