#pragma once
// Map files of the kit library made by GDAL: height matrices (MTW) whose
// value tells the cell, and raster maps (RSW), both through GDAL's RMF
// driver from a GeoTIFF in memory. For GDAL test targets.

#include <norvia/handles/Handles.h>

#include <QString>

#include <gtest/gtest.h>

namespace norvia::testing::kit {

struct Grid
{
    int epsg = 32637;       // UTM 37N; 0 for none
    double west = 500000;   // easting of the left edge
    double north = 6200000; // northing of the top edge
    double cell = 100;      // metres
    int columns = 8;
    int rows = 6;
};

// The value the matrix holds in a cell.
inline double cellValue(int column, int row)
{
    return column * 1000.0 + row + 0.25;
}

// Writes `path` with GDAL's RMF driver; heights as Float64 MTW, otherwise a Byte RSW.
inline bool writeRmf(const QString &path, const Grid &grid, bool heights)
{
    const QString memory = QStringLiteral("/vsimem/kit-fixture-%1.tif").arg(quintptr(&grid));
    {
        GDALDriverH gtiff = GDALGetDriverByName("GTiff");
        handles::GdalDataset source(GDALCreate(gtiff, memory.toUtf8().constData(), grid.columns, grid.rows, 1,
                                               heights ? GDT_Float64 : GDT_Byte, nullptr));
        if (!source)
            return false;
        double transform[6] = {grid.west, grid.cell, 0, grid.north, 0, -grid.cell};
        GDALSetGeoTransform(source.get(), transform);
        if (grid.epsg) {
            handles::OgrSpatialReference srs(OSRNewSpatialReference(nullptr));
            OSRImportFromEPSG(srs.get(), grid.epsg);
            GDALSetSpatialRef(source.get(), srs.get());
        }
        std::vector<double> values;
        for (int row = 0; row < grid.rows; ++row)
            for (int column = 0; column < grid.columns; ++column)
                values.push_back(heights ? cellValue(column, row) : double((column + row) % 256));
        if (GDALRasterIO(GDALGetRasterBand(source.get(), 1), GF_Write, 0, 0, grid.columns, grid.rows, values.data(),
                         grid.columns, grid.rows, GDT_Float64, 0, 0)
            != CE_None)
            return false;
    }
    handles::GdalDataset source(GDALOpen(memory.toUtf8().constData(), GA_ReadOnly));
    const char *options[] = {"-of", "RMF", "-ot", heights ? "Float64" : "Byte", "-co", heights ? "MTW=YES" : "MTW=NO",
                             nullptr};
    handles::GdalTranslateOptions translate(GDALTranslateOptionsNew(const_cast<char **>(options), nullptr));
    int failed = 0;
    handles::GdalDataset written(
        GDALTranslate(path.toUtf8().constData(), source.get(), translate.get(), &failed));
    source.reset();
    VSIUnlink(memory.toUtf8().constData());
    return written && !failed;
}

} // namespace norvia::testing::kit
