// A row whose stored geometry is damaged reads without geometry, with one
// warning naming table and key; the rows after it still come, count and
// rectangle search agree with GDAL, and a later save loses no row.

#include "AmbrelTestSupport.h"

#include <norvia/Logger.h>
#include <norvia/dp/TransactionalTable.h>
#include <norvia/handles/Handles.h>

#include <QProcess>

#include <gdal.h>
#include <ogr_api.h>
#include <sqlite3.h>

namespace norvia::testing {
namespace {

// Runs a tool to its end, for at most 60 seconds, and returns its standard output without
// surrounding white space, so that one-line answers can be compared directly.
QString run(const QString &program, const QStringList &arguments, const QByteArray &input = QByteArray())
{
    QProcess process;
    process.start(program, arguments);
    process.write(input);
    // Closing the channel gives the tool its end of input; a shell reading SQL from standard input
    // would otherwise keep waiting for more.
    process.closeWriteChannel();
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

QString sampleTab()
{
    return testDataPath(QStringLiteral("tab/polygon_without_index.tab"));
}

// The stored geometry of row 2 with its flags byte (the fourth) replaced, as a literal.
QString withFlags(const QString &file, const QString &column, int flags)
{
    sqlite3 *raw = nullptr;
    sqlite3_open_v2(file.toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
    // The handles take over the raw pointers. Locals are destroyed in reverse order, so the
    // statement, declared later, is finalized before its database closes.
    const handles::SqliteDatabase database(raw);
    sqlite3_stmt *rawStatement = nullptr;
    sqlite3_prepare_v2(raw, QStringLiteral("select %1 from polygons where rowid = 2").arg(column).toUtf8().constData(), -1,
                       &rawStatement, nullptr);
    const handles::SqliteStatement statement(rawStatement);
    if (sqlite3_step(rawStatement) != SQLITE_ROW)
        return QString();
    // The bytes are copied because SQLite's pointer is valid only until the statement is stepped
    // again or finalized.
    QByteArray blob(static_cast<const char *>(sqlite3_column_blob(rawStatement, 0)), sqlite3_column_bytes(rawStatement, 0));
    blob[3] = char(flags);
    return QStringLiteral("X'%1'").arg(QString::fromLatin1(blob.toHex()));
}

// One way to spoil row 2. The gpkg member decides the file format and with it the geometry
// column's name and the tool that runs the update.
struct Damage
{
    const char *name;
    bool gpkg;
    const char *value; // the SQL value stored in row 2; empty: the envelope flag is changed
};

// The values are SQL expressions pasted unquoted into the UPDATE, so substr works on the blob
// already stored and keeps its first 40 bytes, while the X'' and quoted text literals replace it
// outright.
const Damage damages[] = {
    {"broken GeoPackage blob", true, "X'47500003E61000000102'"},
    {"truncated GeoPackage blob", true, "substr(geom, 1, 40)"},
    {"GeoPackage envelope flag of a larger envelope", true, ""},
    {"text in a GeoPackage column", true, "'not a geometry'"},
    {"broken SpatiaLite blob", false, "X'0001E6100000'"},
    {"truncated SpatiaLite blob", false, "substr(geometry, 1, 40)"},
    {"text in a SpatiaLite column", false, "'not a geometry'"},
};

// Converts the sample into a fresh scratch file and then overwrites the geometry of row 2. The
// conversion has to come first, since withFlags reads the blob back from the new file.
QString damagedCopy(const Damage &damage)
{
    const QString file = QDir(newScratchDir()).filePath(damage.gpkg ? "damaged.gpkg" : "damaged.sqlite");
    // Both formats name the table polygons, which the update, the GDAL reading and the opened
    // table rely on.
    run(QStringLiteral("ogr2ogr"), damage.gpkg ? QStringList{"-f", "GPKG", file, sampleTab(), "-nln", "polygons"}
                                               : QStringList{"-f", "SQLite", "-dsco", "SPATIALITE=YES", file, sampleTab(),
                                                             "-nln", "polygons"});
    const QString column = damage.gpkg ? QStringLiteral("geom") : QStringLiteral("geometry");
    // In GeoPackage's flags byte, 0x07 sets the envelope code to 3, a 48-byte envelope. With a
    // smaller one stored, a reader following the flag looks for the geometry behind its real
    // start.
    const QString value = *damage.value ? QString::fromLatin1(damage.value) : withFlags(file, column, 0x07);
    const QString update = QStringLiteral("UPDATE polygons SET %1 = %2 WHERE rowid = 2").arg(column, value);
    if (damage.gpkg)
        run(QStringLiteral("ogrinfo"), {file, "-sql", update});
    else // SpatiaLite's own trigger refuses what is no geometry of the column.
        run(QStringLiteral("spatialite"), {"-silent", file},
            ("DROP TRIGGER ggu_polygons_GEOMETRY;\n" + update + ";\n").toUtf8());
    return file;
}

// The rows with a geometry, as GDAL reads them; all rows in `all`.
QList<long long> gdalGeometries(const QString &file, const QRectF &window, int &all)
{
    QList<long long> ids;
    all = 0;
    // Damaged rows make GDAL report errors, which are expected here and kept out of the test
    // output. The matching pop below is reached on every path, as nothing returns in between.
    CPLPushErrorHandler(CPLQuietErrorHandler);
    const handles::GdalDataset dataset(GDALOpenEx(file.toUtf8().constData(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr));
    OGRLayerH layer = dataset ? GDALDatasetGetLayerByName(dataset.get(), "polygons") : nullptr;
    if (layer) {
        OGR_L_ResetReading(layer);
        while (OGRFeatureH feature = OGR_L_GetNextFeature(layer)) {
            ++all;
            OGRGeometryH geometry = OGR_F_GetGeometryRef(feature);
            // A missing and an empty geometry are treated alike: the row is counted in all but its
            // id is left out.
            if (geometry && !OGR_G_IsEmpty(geometry)) {
                OGREnvelope e;
                OGR_G_GetEnvelope(geometry, &e);
                // QRectF's top is the smaller y and its bottom the larger, hence MinY against
                // bottom and MaxY against top. Boxes that only touch the window's edge match as
                // well.
                if (e.MinX <= window.right() && e.MaxX >= window.left() && e.MinY <= window.bottom() && e.MaxY >= window.top())
                    ids << OGR_F_GetFID(feature);
            }
            // The geometry belongs to the feature, so the feature may be destroyed only after the
            // envelope has been read.
            OGR_F_Destroy(feature);
        }
    }
    CPLPopErrorHandler();
    return ids;
}

// Gives the index of the first geometry attribute, or -1 when the schema has none; the test
// asserts on that before using it.
int geometryIndex(const dp::TableSchema &schema)
{
    for (int i = 0; i < schema.count(); ++i)
        if (dynamic_cast<const dp::GeometryAttributeDefinition *>(&schema.attribute(i)))
            return i;
    return -1;
}

// Takes GDAL's reading of the same file as the yardstick for each kind of damage, then compares
// the full read, the counts and the window search with it, and finally edits and saves through the
// transactional table.
TEST(AmbrelDamagedRows, aDamagedGeometryReadsAsNoneAndTheReadGoesOn)
{
    for (const Damage &damage : damages) {
        SCOPED_TRACE(damage.name);
        const QString file = damagedCopy(damage);
        const auto opened = std::dynamic_pointer_cast<dp::EditableTable>(openSqliteTable(openSqlite(file), "polygons"));
        ASSERT_TRUE(opened);
        const auto table = std::make_shared<dp::TransactionalTable>(opened);
        const int geometry = geometryIndex(table->tableSchema());
        ASSERT_GE(geometry, 0);
        // The window reaches from -1e8 to 1e8 on both axes, wide enough that row 2 drops out for
        // want of a geometry and not because of its position.
        const QRectF everywhere(-1e8, -1e8, 2e8, 2e8);
        int gdalAll = 0;
        const QList<long long> gdalIds = gdalGeometries(file, everywhere, gdalAll);
        ASSERT_EQ(gdalAll, 4);
        EXPECT_FALSE(gdalIds.contains(2));

        QVector<dp::FeaturePtr> rows;
        // The capture starts right before the read, so the single warning expected below has to
        // come from reading the rows.
        log::LogCapture capture;
        ASSERT_NO_THROW(rows = readAll(*table->select(dp::QuerySelectAll())));
        ASSERT_EQ(rows.size(), 4);
        QList<long long> withGeometry;
        for (const dp::FeaturePtr &row : rows)
            if (row->getAttribute(geometry).value<serialization::SerializablePtr>())
                withGeometry << row->id().toLongLong();
        // The lists are compared in order, so the rows must also arrive in the sequence in which
        // GDAL delivers them.
        EXPECT_EQ(withGeometry, gdalIds);
        const QStringList warnings = capture.messages(log::Level::Warning);
        ASSERT_EQ(warnings.size(), 1) << warnings.join('\n').toStdString();
        EXPECT_TRUE(warnings[0].contains("polygons") && warnings[0].contains("'2'")) << warnings[0].toStdString();

        EXPECT_EQ(table->count(dp::QuerySelectAll()), 4u);
        const dp::QuerySelectInMbr inWindow(dp::GeoRect(everywhere, table->coordSystem()));
        EXPECT_EQ(table->count(inWindow), quint64(gdalIds.size()));
        QList<long long> found;
        for (const dp::FeaturePtr &row : readAll(*table->select(inWindow)))
            found << row->id().toLongLong();
        EXPECT_EQ(found, gdalIds);

        // A field of the damaged row and one of another change; the save keeps every row.
        for (const long long id : {2LL, 3LL}) {
            // Rows came in the order of their ids 1 to 4, so id 2 is at index 1. The edit goes to
            // a copy, and the marks are cleared before setAttribute so that the new value is still
            // recorded as a change.
            auto edited = std::make_shared<dp::Feature>(*rows[int(id - 1)]);
            edited->resetModified();
            edited->setAttribute(edited->schema().indexOf("statut"), QStringLiteral("edited"));
            table->modifyFeature(edited);
        }
        ASSERT_NO_THROW(table->saveChanges());
        // In SQLite a comparison yields 0 or 1, so the sum counts the edited rows: "4|2" means
        // that four rows remain and two carry the edit, the damaged one among them.
        EXPECT_EQ(run(QStringLiteral("sqlite3"), {file, "select count(*), sum(statut = 'edited') from polygons;"}), "4|2");
    }
}

} // namespace
} // namespace norvia::testing
