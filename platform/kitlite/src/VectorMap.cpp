/*
 * Fills a Map from a GeoPackage through GDAL. It opens the file, reads frame, sheets, layers and
 * classifier from their tables in that order, then takes the spatial reference from the object
 * table. Objects are not read here. A false return can come after some of the Map is already
 * filled.
 */
#include "KitState.h"

#include <kitlite/vectorlayout.h>

#include <QTextCodec>

namespace kitlite {

namespace {

// Null counts as empty text; the codec is looked up once and reused.
QByteArray toKitText(const char *utf8)
{
    static QTextCodec *const codec = QTextCodec::codecForName("Windows-1251");
    return codec->fromUnicode(QString::fromUtf8(utf8 ? utf8 : ""));
}

// Every row of a table, in order, handed to `row`.
template <class Row>
bool readTable(GDALDatasetH dataset, const char *name, Row row)
{
    OGRLayerH layer = GDALDatasetGetLayerByName(dataset, name);
    if (!layer)
        return false;
    // The layer keeps its read position between calls, so each pass rewinds first.
    OGR_L_ResetReading(layer);
    // The handle frees each feature once `row` returns.
    while (norvia::handles::OgrFeature feature{OGR_L_GetNextFeature(layer)})
        row(feature.get());
    return true;
}

int integer(OGRFeatureH feature, const char *field)
{
    return OGR_F_GetFieldAsInteger(feature, OGR_F_GetFieldIndex(feature, field));
}

double real(OGRFeatureH feature, const char *field)
{
    return OGR_F_GetFieldAsDouble(feature, OGR_F_GetFieldIndex(feature, field));
}

// The string belongs to the feature, so callers must convert it before their row ends.
const char *text(OGRFeatureH feature, const char *field)
{
    return OGR_F_GetFieldAsString(feature, OGR_F_GetFieldIndex(feature, field));
}

} // namespace

bool readVectorMap(Map &map, bool update)
{
    {
        QuietGdal quiet;
        // Naming one driver keeps GDAL from opening other formats.
        const char *const drivers[] = {"GPKG", nullptr};
        map.dataset.reset(GDALOpenEx(map.path.toUtf8().constData(), GDAL_OF_VECTOR | (update ? GDAL_OF_UPDATE : GDAL_OF_READONLY), drivers,
                                     nullptr, nullptr));
    }
    GDALDatasetH dataset = map.dataset.get();
    if (!dataset || !GDALDatasetGetLayerByName(dataset, layout::MapTable))
        return false;
    bool haveFrame = false;
    readTable(dataset, layout::MapTable, [&](OGRFeatureH f) {
        // With several rows the last one wins.
        map.frame = {real(f, "x1"), real(f, "y1"), real(f, "x2"), real(f, "y2")};
        haveFrame = true;
    });
    readTable(dataset, layout::SheetTable, [&](OGRFeatureH f) {
        map.sheets.push_back({QString::fromUtf8(text(f, "nomenclature")), QString::fromUtf8(text(f, "name"))});
    });
    readTable(dataset, layout::LayerTable, [&](OGRFeatureH f) { map.layers.push_back(toKitText(text(f, "name"))); });
    readTable(dataset, layout::ClassifierTable, [&](OGRFeatureH f) {
        map.classifier.push_back(
            {integer(f, "layer"), integer(f, "excode"), integer(f, "local"), toKitText(text(f, "name")), integer(f, "color")});
    });
    OGRLayerH objects = GDALDatasetGetLayerByName(dataset, layout::ObjectTable);
    if (!haveFrame || !objects)
        return false;
    if (OGRSpatialReferenceH srs = OGR_L_GetSpatialRef(objects)) {
        // The layer owns its reference, so the map keeps a clone.
        map.ownSrs.reset(OSRClone(srs));
        // Makes x the easting or longitude, whatever axis order the system defines.
        OSRSetAxisMappingStrategy(map.ownSrs.get(), OAMS_TRADITIONAL_GIS_ORDER);
    }
    map.vector = true;
    return true;
}

} // namespace kitlite
