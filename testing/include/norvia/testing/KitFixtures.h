/*
 * Builds small map files for tests by driving GDAL's C API, so the tests need no stored samples.
 * Rasters take two steps: writeRmf fills an in-memory GeoTIFF from a Grid and then translates it
 * to RMF at the target path. Vector maps go straight to a GeoPackage: writeVectorMap makes one
 * table per part of a VectorMap through detail::table and fills it row by row through detail::add.
 * Both writers look drivers up by name, so GDAL's drivers must be registered first, and both
 * report failure as false.
 */
#pragma once
// Map files of the kit library made by GDAL: height matrices (MTW) whose
// value tells the cell, and raster maps (RSW), both through GDAL's RMF
// driver from a GeoTIFF in memory; vector maps (MAP, SIT) in the kit
// library's GeoPackage layout written through OGR. For GDAL test targets.

#include <norvia/handles/Handles.h>

#include <kitlite/vectorlayout.h>

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <vector>

#include <gtest/gtest.h>

namespace norvia::testing::kit {

// Placement and size of a raster. The defaults span eastings 500000 to 500800 (8 columns of 100 m)
// and northings 6200000 down to 6199400 (6 rows).
struct Grid
{
    int epsg = 32637;       // UTM 37N; 0 for none
    double west = 500000;   // easting of the left edge
    double north = 6200000; // northing of the top edge
    double cell = 100;      // metres
    int columns = 8;
    int rows = 6;
    // Non-zero: a raster map of three bands all of this 0xRRGGBB colour.
    unsigned colour = 0;
};

// The value the matrix holds in a cell.
inline double cellValue(int column, int row)
{
    // Column 3, row 2 gives 3002.25. Values stay unique while there are fewer than 1000 rows, and
    // the quarter, exact in binary, shows up any rounding to whole numbers.
    return column * 1000.0 + row + 0.25;
}

// Writes `path` with GDAL's RMF driver; heights as Float64 MTW, otherwise a Byte RSW.
inline bool writeRmf(const QString &path, const Grid &grid, bool heights)
{
    // The grid's address keeps the names of two live grids apart within the process-wide /vsimem.
    const QString memory = QStringLiteral("/vsimem/kit-fixture-%1.tif").arg(quintptr(&grid));
    {
        GDALDriverH gtiff = GDALGetDriverByName("GTiff");
        // A colour counts only for pictures; a height matrix has one band whatever the colour
        // says.
        const int bands = grid.colour && !heights ? 3 : 1;
        handles::GdalDataset source(GDALCreate(gtiff, memory.toUtf8().constData(), grid.columns, grid.rows, bands,
                                               heights ? GDT_Float64 : GDT_Byte, nullptr));
        if (!source)
            return false;
        // The origin is the top left corner and the row step is negative, as rows run south:
        // column 3, row 2 of the default grid starts at 500300, 6199800.
        double transform[6] = {grid.west, grid.cell, 0, grid.north, 0, -grid.cell};
        GDALSetGeoTransform(source.get(), transform);
        if (grid.epsg) {
            handles::OgrSpatialReference srs(OSRNewSpatialReference(nullptr));
            OSRImportFromEPSG(srs.get(), grid.epsg);
            GDALSetSpatialRef(source.get(), srs.get());
        }
        for (int band = 1; band <= bands; ++band) {
            // Band 1 takes the top colour byte, band 3 the lowest: 0x336699 gives 51, 102 and 153.
            const double channel = double((grid.colour >> (8 * (3 - band))) & 0xFF);
            std::vector<double> values;
            // Row by row from the top, the packed order GDALRasterIO expects with zero spacings.
            // Without a colour the picture gets a diagonal pattern from 1 to 255, never 0; column
            // 7, row 5 holds 13.
            for (int row = 0; row < grid.rows; ++row)
                for (int column = 0; column < grid.columns; ++column)
                    values.push_back(heights ? cellValue(column, row)
                                             : bands == 3 ? channel : double((column + row) % 255 + 1));
            if (GDALRasterIO(GDALGetRasterBand(source.get(), band), GF_Write, 0, 0, grid.columns, grid.rows,
                             values.data(), grid.columns, grid.rows, GDT_Float64, 0, 0)
                != CE_None)
                return false;
        }
    }
    // The block above has closed the dataset by now, so its pixels are flushed before the file is
    // opened again.
    handles::GdalDataset source(GDALOpen(memory.toUtf8().constData(), GA_ReadOnly));
    const char *options[] = {"-of", "RMF", "-ot", heights ? "Float64" : "Byte", "-co", heights ? "MTW=YES" : "MTW=NO",
                             nullptr};
    handles::GdalTranslateOptions translate(GDALTranslateOptionsNew(const_cast<char **>(options), nullptr));
    int failed = 0;
    handles::GdalDataset written(
        GDALTranslate(path.toUtf8().constData(), source.get(), translate.get(), &failed));
    // Closed before the unlink, since the dataset still reads from that file.
    source.reset();
    VSIUnlink(memory.toUtf8().constData());
    return written && !failed;
}

struct VectorObject
{
    QString wkt; // plane metres, x the easting
    // `sheet` counts from 1 and `layer` from 0, matching the numbers writeVectorMap gives the
    // entries of VectorMap::sheets and VectorMap::layers.
    int key = 0, sheet = 1, layer = 0, excode = 0, local = 0;
    QString text;
    QStringList semantics; // "name=value"
    int botScale = 0, topScale = 0; // the scale denominators it shows between; 0: no bound
};

struct ClassifierKind
{
    int layer = 0, excode = 0, local = 0;
    QString name;
    // Red is the low byte, the reverse of Grid::colour: pure red is 0x0000FF here and 0xFF0000
    // there.
    int color = -1; // 0x00BBGGRR
};

struct VectorMap
{
    QString name;
    int kind = 1; // 1 map, 2 site
    int epsg = 28407; // Pulkovo 1942 / Gauss-Krueger zone 7
    // The axes are swapped against VectorObject::wkt: the middle of this frame is POINT (7300500
    // 6200500) there.
    double frame[4] = {6200000, 7300000, 6201000, 7301000}; // X1 Y1 X2 Y2, X the northing
    QList<QPair<QString, QString>> sheets; // nomenclature, name
    QStringList layers;
    std::vector<ClassifierKind> classifier;
    std::vector<VectorObject> objects;
};

namespace detail {

// The layer returned belongs to the dataset and is valid only while that is open. Column order
// matters, because add() fills fields by position.
inline OGRLayerH table(GDALDatasetH dataset, const char *name, const std::vector<std::pair<const char *, OGRFieldType>> &fields,
                       OGRSpatialReferenceH srs = nullptr, OGRwkbGeometryType type = wkbNone)
{
    OGRLayerH layer = GDALDatasetCreateLayer(dataset, name, srs, type, nullptr);
    for (const auto &[field, fieldType] : fields) {
        handles::OgrFieldDefn definition(OGR_Fld_Create(field, fieldType));
        OGR_L_CreateField(layer, definition.get(), TRUE);
    }
    return layer;
}

inline bool add(OGRLayerH layer, const std::vector<QVariant> &values, const QString &wkt = {})
{
    handles::OgrFeature feature(OGR_F_Create(OGR_L_GetLayerDefn(layer)));
    for (int i = 0; i < int(values.size()); ++i) {
        const QVariant &v = values[std::size_t(i)];
        // The variant's type picks the setter, not the column's; whatever is neither string nor
        // double goes in as an integer.
        if (v.type() == QVariant::String)
            OGR_F_SetFieldString(feature.get(), i, v.toString().toUtf8().constData());
        else if (v.type() == QVariant::Double)
            OGR_F_SetFieldDouble(feature.get(), i, v.toDouble());
        else
            OGR_F_SetFieldInteger(feature.get(), i, v.toInt());
    }
    if (!wkt.isEmpty()) {
        QByteArray text = wkt.toUtf8();
        // OGR moves the pointer past the text it has parsed, so it gets a separate cursor into a
        // writable copy.
        char *cursor = text.data();
        OGRGeometryH geometry = nullptr;
        OGR_G_CreateFromWkt(&cursor, nullptr, &geometry);
        // The feature takes ownership of the geometry, so it must not be freed here.
        OGR_F_SetGeometryDirectly(feature.get(), geometry);
    }
    return OGR_L_CreateFeature(layer, feature.get()) == OGRERR_NONE;
}

} // namespace detail

// Writes the map at `path` (any suffix); false when OGR fails.
inline bool writeVectorMap(const QString &path, const VectorMap &map)
{
    using namespace kitlite::layout;
    handles::GdalDataset dataset(
        GDALCreate(GDALGetDriverByName("GPKG"), path.toUtf8().constData(), 0, 0, 0, GDT_Unknown, nullptr));
    if (!dataset)
        return false;
    GDALDatasetH d = dataset.get();
    OGRLayerH info = detail::table(d, MapTable, {{"name", OFTString}, {"kind", OFTInteger}, {"x1", OFTReal},
                                                 {"y1", OFTReal}, {"x2", OFTReal}, {"y2", OFTReal}});
    bool ok = detail::add(info, {map.name, map.kind, map.frame[0], map.frame[1], map.frame[2], map.frame[3]});
    OGRLayerH sheets = detail::table(d, SheetTable, {{"number", OFTInteger}, {"nomenclature", OFTString}, {"name", OFTString}});
    // With `&& ok` last, add() still runs after an earlier failure: the remaining rows are written
    // and the failure is kept.
    for (int i = 0; i < map.sheets.size(); ++i)
        ok = detail::add(sheets, {i + 1, map.sheets[i].first, map.sheets[i].second}) && ok;
    OGRLayerH layers = detail::table(d, LayerTable, {{"number", OFTInteger}, {"name", OFTString}});
    for (int i = 0; i < map.layers.size(); ++i)
        ok = detail::add(layers, {i, map.layers[i]}) && ok;
    OGRLayerH kinds = detail::table(d, ClassifierTable, {{"layer", OFTInteger}, {"excode", OFTInteger},
                                                        {"local", OFTInteger}, {"name", OFTString}, {"color", OFTInteger}});
    for (const ClassifierKind &k : map.classifier)
        ok = detail::add(kinds, {k.layer, k.excode, k.local, k.name, k.color}) && ok;
    handles::OgrSpatialReference srs(OSRNewSpatialReference(nullptr));
    OSRImportFromEPSG(srs.get(), map.epsg);
    // wkbUnknown lets points, lines and polygons share the one table.
    OGRLayerH objects = detail::table(d, ObjectTable,
                                      {{"key", OFTInteger}, {"sheet", OFTInteger}, {"layer", OFTInteger},
                                       {"excode", OFTInteger}, {"local", OFTInteger}, {"text", OFTString},
                                       {"semantics", OFTString}, {"bot_scale", OFTInteger}, {"top_scale", OFTInteger},
                                       {"deleted", OFTInteger}, {"subjects", OFTString}},
                                      srs.get(), wkbUnknown);
    // The values follow the column list above exactly; the closing 0 and empty string fill
    // `deleted` and `subjects`. Semantics become one text with a line per "name=value", so an
    // entry must not contain a line break.
    for (const VectorObject &o : map.objects)
        ok = detail::add(objects, {o.key, o.sheet, o.layer, o.excode, o.local, o.text, o.semantics.join(QLatin1Char('\n')), o.botScale, o.topScale, 0,
                              QString()},
                    o.wkt) && ok;
    return ok;
}

} // namespace norvia::testing::kit
