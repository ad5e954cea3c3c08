#pragma once
// Fixtures of the TAB read tests: point tables written by GDAL, rows marked
// deleted in place, and tables opened through the provider.

#include "../provider/ProviderTestSupport.h"

#include <norvia/tab/provider/TabDataProvider.h>
#include <norvia/tab/provider/TabDataSource.h>
#include <norvia/tab/provider/TabTable.h>

#include <norvia/dp/Definitions.h>
#include <norvia/testing/GdalPeer.h>

#include <QDataStream>
#include <QDir>
#include <QFile>

#include <memory>

namespace norvia::testing {

// Point i at ((i % 100) / 2, (i / 100) / 2), "name" = "n<i>", "num" = i * 3; with
// `extraField` a third field "more".
inline QString writePointTable(const QString &dir, const QString &baseName, int count, bool extraField = false)
{
    const QString path = QDir(dir).filePath(baseName + QStringLiteral(".tab"));
    const handles::OgrSpatialReference srs = gdalEpsg(4326, true);
    GdalTableSpec spec;
    spec.layerName = baseName.toUtf8();
    spec.srs = srs.get();
    spec.geometryType = wkbPoint;
    spec.fields = {{"name", OFTString, 20}, {"num", OFTInteger}};
    if (extraField)
        spec.fields.push_back({"more", OFTInteger});
    std::vector<GdalFeatureSpec> features;
    for (int i = 0; i < count; ++i)
        features.push_back({{QStringLiteral("n%1").arg(i), QString::number(i * 3)}, gdalPoint((i % 100) / 2.0, (i / 100) / 2.0)});
    EXPECT_TRUE(writeGdalTable(path, spec, std::move(features))) << path.toStdString();
    return path;
}

// `count` rows of points at ((i % 40) * 2.5, (i / 40) * 0.4) in EPSG:4326 with
// styles in turn: three 3.0 symbols and a font symbol; field "num" = i.
inline QString writeStyledPointTable(const QString &dir, int count)
{
    const QString path = QDir(dir).filePath(QStringLiteral("styled_points.tab"));
    const handles::OgrSpatialReference srs = gdalEpsg(4326, true);
    GdalTableSpec spec;
    spec.layerName = "styled_points";
    spec.srs = srs.get();
    spec.fields = {{"num", OFTInteger}};
    const QString styles[] = {
        QStringLiteral("SYMBOL(c:#ff0000,s:12pt,id:\"mapinfo-sym-35\")"),
        QStringLiteral("SYMBOL(c:#0000ff,s:8pt,id:\"mapinfo-sym-33\")"),
        QStringLiteral("SYMBOL(c:#008000,s:18pt,id:\"mapinfo-sym-40\")"),
        QStringLiteral("SYMBOL(c:#a000a0,s:14pt,id:\"font-sym-66,ogr-sym-9\",f:\"MapInfo Symbols\")"),
    };
    std::vector<GdalFeatureSpec> features;
    for (int i = 0; i < count; ++i)
        features.push_back({{QString::number(i)}, gdalPoint((i % 40) * 2.5, (i / 40) * 0.4), styles[i % 4]});
    EXPECT_TRUE(writeGdalTable(path, spec, std::move(features))) << path.toStdString();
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
