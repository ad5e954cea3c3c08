#pragma once
// Fixtures of the TAB read tests: point tables written by GDAL, rows marked
// deleted in place, and tables opened through the provider.

#include "../provider/ProviderTestSupport.h"

#include <norvia/tab/provider/TabDataProvider.h>
#include <norvia/tab/provider/TabDataSource.h>
#include <norvia/tab/provider/TabTable.h>

#include <norvia/dp/Definitions.h>

#include <gdal.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>

#include <QDataStream>
#include <QDir>
#include <QFile>

#include <memory>

namespace norvia::testing {

// Point i at ((i % 100) / 2, (i / 100) / 2), "name" = "n<i>", "num" = i * 3; with
// `extraField` a third field "more".
inline QString writePointTable(const QString &dir, const QString &baseName, int count, bool extraField = false)
{
    GDALAllRegister();
    const QString path = QDir(dir).filePath(baseName + QStringLiteral(".tab"));
    GDALDriverH driver = GDALGetDriverByName("MapInfo File");
    GDALDatasetH ds = GDALCreate(driver, path.toUtf8().constData(), 0, 0, 0, GDT_Unknown, nullptr);
    OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
    OSRImportFromEPSG(srs, 4326);
    OSRSetAxisMappingStrategy(srs, OAMS_TRADITIONAL_GIS_ORDER);
    OGRLayerH layer = GDALDatasetCreateLayer(ds, baseName.toUtf8().constData(), srs, wkbPoint, nullptr);
    OSRDestroySpatialReference(srs);
    OGRFieldDefnH name = OGR_Fld_Create("name", OFTString);
    OGR_Fld_SetWidth(name, 20);
    OGR_L_CreateField(layer, name, TRUE);
    OGR_Fld_Destroy(name);
    OGRFieldDefnH num = OGR_Fld_Create("num", OFTInteger);
    OGR_L_CreateField(layer, num, TRUE);
    OGR_Fld_Destroy(num);
    if (extraField) {
        OGRFieldDefnH more = OGR_Fld_Create("more", OFTInteger);
        OGR_L_CreateField(layer, more, TRUE);
        OGR_Fld_Destroy(more);
    }
    for (int i = 0; i < count; ++i) {
        OGRFeatureH feature = OGR_F_Create(OGR_L_GetLayerDefn(layer));
        OGR_F_SetFieldString(feature, 0, QStringLiteral("n%1").arg(i).toUtf8().constData());
        OGR_F_SetFieldInteger(feature, 1, i * 3);
        OGRGeometryH point = OGR_G_CreateGeometry(wkbPoint);
        OGR_G_SetPoint_2D(point, 0, (i % 100) / 2.0, (i / 100) / 2.0);
        OGR_F_SetGeometryDirectly(feature, point);
        EXPECT_EQ(OGR_L_CreateFeature(layer, feature), OGRERR_NONE);
        OGR_F_Destroy(feature);
    }
    GDALClose(ds);
    return path;
}

// Sets the deletion byte of DAT records.
inline void markDeleted(const QString &datPath, const QList<int> &rows)
{
    QFile file(datPath);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const QByteArray header = file.read(12);
    const int headerLength = quint8(header[8]) | (quint8(header[9]) << 8);
    const int recordLength = quint8(header[10]) | (quint8(header[11]) << 8);
    for (int row : rows) {
        file.seek(qint64(headerLength) + qint64(row) * recordLength);
        file.write("*", 1);
    }
}

struct OpenedTab
{
    std::shared_ptr<TabDataSource> source;
    std::shared_ptr<TabTable> table;
};

inline OpenedTab openTab(const QString &path, dp::AccessMode mode = dp::Access_ReadWrite)
{
    shippedFactory();
    static TabDataProvider provider;
    auto source = std::make_shared<TabDataSource>(std::make_shared<dp::FileDefinition>(path, mode), &provider);
    auto table = std::dynamic_pointer_cast<TabTable>(source->openDataObject(nullptr));
    return {source, table};
}

} // namespace norvia::testing
