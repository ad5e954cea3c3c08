#pragma once
// Fixtures of the rewrite tests: GDAL's reading of a TAB file as plain rows,
// features of a table to edit, and the modifier run in place the way the
// in-place save runs it.

#include "../tabread/TabReadSupport.h"

#include <norvia/testing/GdalPeer.h>
#include <norvia/tab/provider/TabAttributeDefinition.h>
#include <norvia/tab/provider/TabFeatureModifier.h>

#include <norvia/dbf/DbfTable.h>
#include <norvia/geometry/Geometry.h>
#include <norvia/geometry/GeometryFactory.h>
#include <norvia/map/MapReadFile.h>
#include <norvia/map/MapWriteFile.h>
#include <norvia/serialization/Serializable.h>

#include <QCryptographicHash>
#include <QDirIterator>
#include <QMap>
#include <QRegularExpression>

#include <vector>

namespace norvia::testing {

inline std::vector<GdalRow> gdalRows(const QString &path)
{
    std::optional<std::vector<GdalRow>> rows = readGdalRows(path);
    EXPECT_TRUE(rows) << path.toStdString();
    return rows.value_or(std::vector<GdalRow>());
}

inline const GdalRow *rowByFid(const std::vector<GdalRow> &rows, long long fid)
{
    for (const GdalRow &row : rows)
        if (row.fid == fid)
            return &row;
    return nullptr;
}

inline QStringList simpleNames(TabTable &table)
{
    return *dp::attributeNames<TabSimpleAttributeDefinition>(table.tableSchema());
}

// The stored feature `id` with every attribute, its modified marks cleared.
inline dp::FeaturePtr storedFeature(TabTable &table, int id)
{
    auto cursor = table.select(dp::QuerySelectById({QVariant(id)}, table.tableSchema().names()));
    if (!cursor->moveNext())
        return nullptr;
    auto feature = std::make_shared<dp::Feature>(*cursor->item());
    feature->resetModified();
    return feature;
}

inline QVariant wktValue(const QString &wkt, const cs::CoordSystemPtr &system)
{
    std::shared_ptr<geometry::Geometry> geometry(geometry::GeometryFactory::fromWkt(wkt, system));
    return QVariant::fromValue(std::shared_ptr<serialization::Serializable>(geometry));
}

// A feature no table has stored yet, in the table's schema.
inline dp::FeaturePtr newFeature(TabTable &table, const QVariantMap &values, const QString &wkt = QString())
{
    const dp::TableSchema schema = table.tableSchema();
    auto feature = std::make_shared<dp::Feature>(schema, dp::makeTransientFeatureId());
    for (auto it = values.begin(); it != values.end(); ++it)
        feature->setAttribute(it.key(), it.value());
    if (!wkt.isEmpty())
        feature->setAttribute(QStringLiteral("object"), wktValue(wkt, table.coordSystem()), true);
    return feature;
}

inline dp::HistorySnapshot snapshotOf(const std::vector<std::pair<int, dp::FeaturePtr>> &changes,
                                      const QList<dp::FeaturePtr> &inserted = {})
{
    dp::HistorySnapshot::Modifications modifications{dp::FeatureIdLess()};
    for (const auto &change : changes)
        modifications[QVariant(change.first)] = change.second;
    return dp::HistorySnapshot(std::move(modifications), inserted);
}

// The modifier in place over the table's own DAT and MAP files.
inline dp::FeatureIdMap runInPlace(TabTable &table, const dp::HistorySnapshot &snapshot, bool allModified = false)
{
    table.cleanCache(false);
    dbf::DbfTable records = table.setupDbf(
        dbf::DbfTable(new QFile(table.dataFileName().absoluteFilePath())), QIODevice::ReadWrite);
    auto reader = table.openMapReadFile();
    map::MapWriteFile writer(reader->fileInfo(), reader->nativeCoordSystem(), reader->csRect());
    writer.setAccess(QIODevice::ReadWrite);
    writer.open();
    writer.setTextCodec(reader->textCodec());
    reader->sync(writer);
    TabDbfFeatureModifier modifier(&records, reader.get(), &records, &writer, simpleNames(table));
    modifier.setNeedPack(false);
    modifier.setAllModified(allModified);
    modifier.invoke(nullptr, snapshot);
    EXPECT_TRUE(writer.close());
    records.close();
    return modifier.idPairs();
}

// Adds rows of the geometries to the table's files in place (GDAL writes a
// multipoint as points: this makes the MAP objects of other kinds).
inline void appendInPlace(const QString &path, const QStringList &wkts)
{
    const OpenedTab opened = openTab(path);
    ASSERT_TRUE(opened.table);
    QList<dp::FeaturePtr> added;
    for (const QString &wkt : wkts)
        added.append(newFeature(*opened.table, {}, wkt));
    runInPlace(*opened.table, dp::HistorySnapshot(dp::HistorySnapshot::Modifications{dp::FeatureIdLess()}, added));
}

// Every coordinate of a WKT geometry, in order.
inline std::vector<double> coordinates(const QString &wkt)
{
    std::vector<double> values;
    QString digits = wkt;
    digits.replace(QRegularExpression(QStringLiteral("[A-Z(),]")), QStringLiteral(" "));
    for (const QString &part : digits.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        values.push_back(part.toDouble());
    return values;
}

// Bytes of every file of a directory, by file name.
inline QMap<QString, QByteArray> directoryBytes(const QString &dir)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QFileInfo(path).fileName(), readFile(path));
    }
    return files;
}

inline QStringList subdirectories(const QString &dir)
{
    return QDir(dir).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace norvia::testing
