#pragma once
// GDAL's reading of a TAB or MIF file as plain rows: what the tests compare
// our files with.

#include <cpl_conv.h>
#include <cpl_error.h>
#include <gdal.h>
#include <ogr_api.h>

#include <QMap>
#include <QString>

#include <optional>
#include <vector>

namespace norvia::testing {

// GDAL writes a multipoint as "MULTIPOINT (1 2,3 4)", the ISO form as "MULTIPOINT ((1 2),(3 4))".
enum class WktForm { Plain, Iso };

// Empty for no geometry.
inline QString gdalWkt(OGRGeometryH geometry, WktForm form = WktForm::Plain)
{
    if (!geometry)
        return QString();
    char *text = nullptr;
    if (form == WktForm::Iso)
        OGR_G_ExportToIsoWkt(geometry, &text);
    else
        OGR_G_ExportToWkt(geometry, &text);
    const QString wkt = QString::fromUtf8(text);
    CPLFree(text);
    return wkt;
}

// One feature as GDAL reads it.
struct GdalRow
{
    long long fid = 0;
    QMap<QString, QString> fields; // trimmed text
    QString wkt;                   // empty without geometry
    QString style;                 // OGR style string
};

// Every feature in file order; nothing when GDAL's "MapInfo File" driver cannot open the file.
inline std::optional<std::vector<GdalRow>> readGdalRows(const QString &path, WktForm form = WktForm::Plain)
{
    GDALAllRegister();
    CPLPushErrorHandler(CPLQuietErrorHandler);
    const char *drivers[] = {"MapInfo File", nullptr};
    GDALDatasetH ds = GDALOpenEx(path.toUtf8().constData(), GDAL_OF_VECTOR | GDAL_OF_READONLY, drivers, nullptr, nullptr);
    std::optional<std::vector<GdalRow>> rows;
    if (ds) {
        rows.emplace();
        OGRLayerH layer = GDALDatasetGetLayer(ds, 0);
        OGRFeatureDefnH defn = OGR_L_GetLayerDefn(layer);
        OGR_L_ResetReading(layer);
        while (OGRFeatureH feature = OGR_L_GetNextFeature(layer)) {
            GdalRow row;
            row.fid = OGR_F_GetFID(feature);
            for (int i = 0; i < OGR_FD_GetFieldCount(defn); ++i)
                row.fields.insert(QString::fromUtf8(OGR_Fld_GetNameRef(OGR_FD_GetFieldDefn(defn, i))),
                                  QString::fromUtf8(OGR_F_GetFieldAsString(feature, i)).trimmed());
            row.wkt = gdalWkt(OGR_F_GetGeometryRef(feature), form);
            row.style = QString::fromUtf8(OGR_F_GetStyleString(feature));
            rows->push_back(row);
            OGR_F_Destroy(feature);
        }
        GDALClose(ds);
    }
    CPLPopErrorHandler();
    return rows;
}

} // namespace norvia::testing
