// Saving edits of SQLite, SpatiaLite and GeoPackage tables through the
// framework's transactional table, checked with GDAL and the sqlite3 shell.

#include "AmbrelTestSupport.h"

#include <norvia/Logger.h>
#include <norvia/ServiceLocator.h>
#include <norvia/dp/LinkedObject.h>
#include <norvia/dp/TransactionalTable.h>
#include <norvia/geometry/GeometryFactory.h>
#include <norvia/handles/Handles.h>
#include <norvia/render/HasStyles.h>
#include <norvia/style/TorvelStyleServiceImpl.h>
#include <norvia/testing/GdalPeer.h>

#include <QFile>
#include <QProcess>

#include <atomic>
#include <thread>

#include <gdal.h>
#include <ogr_api.h>
#include <sqlite3.h>

namespace norvia::testing {
namespace {

// Gives each test its own writable copy, so the shared fixtures stay unchanged. Without a name the
// copy keeps the fixture's own, and with it the extension that editsLandAsGdalReadsThem looks at
// to pick out GeoPackages.
QString copyOf(const QString &fixture, const QString &name = QString())
{
    const QString target = QDir(newScratchDir()).filePath(name.isEmpty() ? fixture : name);
    // QFile::copy refuses to overwrite, so a file already at the target has to go first.
    QFile::remove(target);
    if (!QFile::copy(database(fixture), target))
        throw std::runtime_error("cannot copy the fixture");
    // A copy takes over the permissions of its source, so a read-only fixture would give a file
    // that cannot be saved to.
    QFile(target).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    return target;
}

// Feeds the input through standard input, so dot commands such as .dump work beside SQL. Error
// text is appended to the output: a failing statement shows up in the comparison instead of
// passing for an empty result.
QByteArray shell(const QString &file, const QString &input)
{
    QProcess process;
    process.start(QStringLiteral("sqlite3"), {file});
    process.write(input.toUtf8());
    // The shell reads until its input ends; left open, it would go on waiting and the call below
    // would run into its timeout.
    process.closeWriteChannel();
    process.waitForFinished(60000);
    return process.readAllStandardOutput() + process.readAllStandardError();
}

// Writes through the spatialite shell: a GeoPackage's index triggers call its functions.
void spatialiteShell(const QString &file, const QString &sql)
{
    QProcess process;
    process.start(QStringLiteral("spatialite"), {QStringLiteral("-silent"), file});
    // The mode lets SpatiaLite's functions read GeoPackage geometries. It belongs to the
    // connection, so it has to be switched on in the same session and ahead of the caller's SQL.
    process.write("select EnableGpkgAmphibiousMode();\n" + sql.toUtf8() + "\n");
    process.closeWriteChannel();
    process.waitForFinished(60000);
}

// The schema and all rows as SQL text. Two dumps compare what a database holds, so a test can look
// for a change anywhere in it and not just in the table it edited.
QByteArray dump(const QString &file) { return shell(file, QStringLiteral(".dump\n")); }

// Wraps the shape as the base pointer SerializablePtr, because a QVariant is matched by its exact
// stored type. No coordinate system is given with the text.
QVariant geometryValue(const char *wkt)
{
    return QVariant::fromValue(serialization::SerializablePtr(geometry::GeometryFactory::fromWkt(QString::fromLatin1(wkt))));
}

// Opens the file anew on each call and puts the transactional table on top. Edits made through the
// result stay pending in memory until saveChanges, so the file can still be dumped or read in its
// old state after them.
std::shared_ptr<dp::TransactionalTable> editable(const QString &file, const QString &table)
{
    const auto opened = std::dynamic_pointer_cast<dp::EditableTable>(openSqliteTable(openSqlite(file), table));
    if (!opened)
        throw std::runtime_error("not an editable table");
    return std::make_shared<dp::TransactionalTable>(opened);
}

dp::FeaturePtr featureWhere(const dp::Table &table, const QString &column, const QVariant &value)
{
    const auto cursor = table.select(dp::QuerySelectAll());
    for (const dp::FeaturePtr &feature : readAll(*cursor)) {
        // Returns a copy of the first match, so the caller can set attributes without altering the
        // feature that was read. If nothing matches the function throws, and a test with a wrong
        // fixture name fails at once.
        if (feature->getAttribute(column) == value)
            return std::make_shared<dp::Feature>(*feature);
    }
    throw std::runtime_error("no such feature");
}

// One layer of a file as GDAL reads it: fid, the named fields and the geometry.
struct Layer
{
    handles::GdalDataset dataset;
    // Borrowed from the dataset above, so it is valid as long as this object lives. It stays null
    // if the file does not open or has no layer of that name, which is why tests assert it before
    // reading rows.
    OGRLayerH layer = nullptr;

    Layer(const QString &file, const QString &name)
        : dataset(GDALOpenEx(file.toUtf8().constData(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr))
    {
        if (dataset)
            layer = GDALDatasetGetLayerByName(dataset.get(), name.toUtf8().constData());
    }
    // "road lanes wkt" by fid.
    QMap<long long, QString> rows(const QRectF &window = QRectF()) const
    {
        // A default QRectF has no width and is not valid, so calling rows() without a window reads
        // the whole layer. The top of the rectangle is passed as the smallest y.
        if (window.isValid())
            OGR_L_SetSpatialFilterRect(layer, window.left(), window.top(), window.right(), window.bottom());
        OGR_L_ResetReading(layer);
        QMap<long long, QString> result;
        while (OGRFeatureH feature = OGR_L_GetNextFeature(layer)) {
            // Takes the fields by position: number 0 as text and number 1 as an integer. A row
            // thus reads like "far 1 LINESTRING (100 -40,101 -41)", the form the expected strings
            // below have to follow.
            result.insert(OGR_F_GetFID(feature), QStringLiteral("%1 %2 %3")
                                                     .arg(QString::fromUtf8(OGR_F_GetFieldAsString(feature, 0)))
                                                     .arg(OGR_F_GetFieldAsInteger(feature, 1))
                                                     .arg(gdalWkt(OGR_F_GetGeometryRef(feature))));
            OGR_F_Destroy(feature);
        }
        // The filter stays on the layer until it is removed; left in place it would narrow the
        // next call of rows() and the feature count taken from the same layer.
        OGR_L_SetSpatialFilter(layer, nullptr);
        return result;
    }
};

// Finds the column by its type, because its name differs between the fixtures. Returns -1 if the
// table has no geometry.
int geometryIndex(const dp::TableSchema &schema)
{
    for (int i = 0; i < schema.count(); ++i)
        if (dynamic_cast<const dp::GeometryAttributeDefinition *>(&schema.attribute(i)))
            return i;
    return -1;
}

// SQLite answers with the single word ok if it finds nothing wrong, and otherwise with a list of
// problems that then appears in the failure message.
QString integrity(const QString &file) { return QString::fromUtf8(shell(file, "pragma integrity_check;\n")).trimmed(); }

class AmbrelSave : public ::testing::TestWithParam<const char *>
{
};

// A change of name, a move beyond the stored extent, a delete and an insert;
// GDAL reads back exactly that, through the index at the new places.
TEST_P(AmbrelSave, editsLandAsGdalReadsThem)
{
    const QString file = copyOf(QString::fromLatin1(GetParam()));
    const auto table = editable(file, "roads");
    const dp::FeaturePtr renamed = featureWhere(*table, "road", "M2");
    renamed->setAttribute(renamed->schema().indexOf("road"), QStringLiteral("M2 Крым"));
    table->modifyFeature(renamed);
    const dp::FeaturePtr moved = featureWhere(*table, "road", "far");
    moved->resetModified();
    const int geometry = geometryIndex(table->tableSchema());
    ASSERT_GE(geometry, 0);
    moved->setAttribute(geometry, geometryValue("LINESTRING (100 -40, 101 -41)"), true);
    table->modifyFeature(moved);
    // The id is kept because the expected rows below are built by removing exactly this one.
    const dp::FeatureId deleted = featureWhere(*table, "road", "diagonal")->id();
    table->deleteFeature(deleted);
    auto added = std::make_shared<dp::Feature>(table->tableSchema(), dp::FeatureId());
    added->setAttribute(added->schema().indexOf("road"), QStringLiteral("added"));
    added->setAttribute(added->schema().indexOf("lanes"), 6);
    added->setAttribute(geometry, geometryValue("LINESTRING (-120 70, -119 71)"), true);
    // The row has no stored id yet. The insert returns a temporary one, and saveChanges returns
    // the map from it to the id the database gave.
    const dp::FeatureId transient = table->insertFeature(added);

    // Has to be read before the save: the edits are still pending, so this is the untouched state
    // from which the expected rows are derived.
    const QMap<long long, QString> old = Layer(file, "roads").rows();
    // Starts before the save so that its statements are caught. Two changed rows, one deletion and
    // one new row must give two updates, one delete and one insert, with no further statements of
    // these kinds.
    log::LogCapture capture;
    const dp::FeatureIdMap ids = table->saveChanges();
    EXPECT_EQ(capture.messages(log::Level::Trace).filter("Update (sqlite):").size(), 2);
    EXPECT_EQ(capture.messages(log::Level::Trace).filter("Delete (sqlite):").size(), 1);
    EXPECT_EQ(capture.messages(log::Level::Trace).filter("Insert (sqlite):").size(), 1);
    EXPECT_FALSE(table->hasChanges());

    // The map holds inserted rows only; the updated and the deleted ones have no entry.
    ASSERT_EQ(ids.size(), 1u);
    const long long newId = ids.at(transient).toLongLong();
    // The old rows still include the deleted one, so this also rules out that its id was given out
    // again.
    EXPECT_FALSE(old.contains(newId));
    const Layer after(file, "roads");
    ASSERT_TRUE(after.layer);
    QMap<long long, QString> expected = old;
    expected.remove(deleted.toLongLong());
    expected[renamed->id().toLongLong()] = "M2 Крым 4 LINESTRING (37.6 55.7,37.6 54.2)";
    expected[moved->id().toLongLong()] = "far 1 LINESTRING (100 -40,101 -41)";
    expected[newId] = "added 6 LINESTRING (-120 70,-119 71)";
    EXPECT_EQ(after.rows(), expected);
    // The window spans 99 to 102 and -42 to -39 and so encloses the moved line. The next one, from
    // -121 to -118 and 69 to 72, does the same for the new line, and the last two must find
    // nothing.
    EXPECT_EQ(after.rows(QRectF(99, -42, 3, 3)).keys(), QList<long long>{moved->id().toLongLong()});
    EXPECT_EQ(after.rows(QRectF(-121, 69, 3, 3)).keys(), QList<long long>{newId});
    EXPECT_TRUE(after.rows(QRectF(9.5, 9.5, 3, 1.5)).isEmpty());
    EXPECT_TRUE(after.rows(QRectF(37.9, 55.9, 0.2, 0.2)).isEmpty()) << "the deleted diagonal";
    // One row went and one came, so the layer has as many as before. The count covers the whole
    // layer because rows() took its window off again.
    EXPECT_EQ(OGR_L_GetFeatureCount(after.layer, 0), 4);
    EXPECT_EQ(integrity(file), "ok");
    if (file.endsWith(".gpkg")) {
        // GeoPackage keeps a layer's extent in gpkg_contents, apart from the index. It must now
        // reach the new line in the west and north and the moved one in the east and south; SQLite
        // prints a true condition as 1.
        EXPECT_EQ(shell(file, "select min_x <= -120 and max_x >= 101 and min_y <= -41 and max_y >= 71 "
                              "from gpkg_contents where table_name = 'roads';\n")
                      .trimmed(),
                  "1");
    }
    // The open table and a reopened one both take in the new places.
    for (const QRectF &extent : {table->getMBR(), openSqliteTable(openSqlite(file), "roads")->getMBR()}) {
        // QRectF::contains counts the edges in, so an extent that ends exactly at -120 or 101
        // passes.
        EXPECT_TRUE(extent.contains(QPointF(-120, 70)) && extent.contains(QPointF(101, -41)))
            << extent.left() << " " << extent.top() << " " << extent.right() << " " << extent.bottom();
    }
    // The framework shows the new row under its stored id.
    EXPECT_EQ(table->count(dp::QuerySelectById({ids.at(transient)})), 1u);
}

// Only what changed is written: a measured line keeps its measures when only a field changes.
TEST_P(AmbrelSave, untouchedGeometriesKeepTheirStoredBytes)
{
    const QString file = copyOf(QString::fromLatin1(GetParam()));
    // The geometry column has one of two names depending on the file, so both are asked for. The
    // select that names a column the file lacks gives an error text, which is the same before and
    // after and does not disturb the comparison.
    const QByteArray before = shell(file, "select hex(geom) from tracks where name = 'east';\n") +
                              shell(file, "select hex(GEOMETRY) from tracks where name = 'east';\n");
    const auto table = editable(file, "tracks");
    const dp::FeaturePtr east = featureWhere(*table, "name", "east");
    east->setAttribute(east->schema().indexOf("speed"), 99.5);
    table->modifyFeature(east);
    table->saveChanges();
    EXPECT_EQ(shell(file, "select hex(geom) from tracks where name = 'east';\n") +
                  shell(file, "select hex(GEOMETRY) from tracks where name = 'east';\n"),
              before);
    EXPECT_EQ(shell(file, "select speed from tracks where name = 'east';\n").trimmed(), "99.5");
}

INSTANTIATE_TEST_SUITE_P(Files, AmbrelSave,
                         ::testing::Values("layers.gpkg", "layers-spatialite.sqlite", "layers-wkb.sqlite",
                                           "layers-wkt.sqlite"));

// A save of two updates, a delete and two inserts that fails at its k-th
// statement leaves the file byte-equal and the edits pending.
struct FailingSave
{
    const char *what;
    const char *fixture;
    const char *prepare; // SQL run by the shell before the table opens
    // Two more values concern the shape in the first update: -1 puts a point into the line column,
    // -2 a plain string in place of a geometry. With 0, -1 and -2 no row is named boom, so the
    // names alone cause no failure.
    int statement;       // 1..5: which statement fails; 0: the lock
    // An empty text is contained in every message, so such a case asks for an error but not for
    // its wording.
    const char *message; // in the caller's error
};

class AmbrelSaveFailure : public ::testing::TestWithParam<FailingSave>
{
};

TEST_P(AmbrelSaveFailure, leavesTheFileAsItWas)
{
    const FailingSave &c = GetParam();
    const QString file = copyOf(QString::fromLatin1(c.fixture));
    // Triggers and indexes must be in place before the table is opened and its rows are looked up;
    // the delete in case 3 needs the row renamed here.
    spatialiteShell(file, QString::fromUtf8(c.prepare));
    const auto table = editable(file, "roads");
    const int geometry = geometryIndex(table->tableSchema());
    // Names just the chosen statement's row boom. For statement 2, M2 becomes "fine 1", far
    // becomes "boom", and the new rows are "fine 4" and "fine 5", so the save gets past the first
    // update before it fails.
    const auto mark = [&](int statement) {
        return statement == c.statement ? QStringLiteral("boom") : QStringLiteral("fine %1").arg(statement);
    };
    const char *firstShape = c.statement == -1 ? "POINT (1 1)" : "LINESTRING (1 1, 2 2)";
    const QVariant garbage = c.statement == -2 ? QVariant(QStringLiteral("no shape")) : geometryValue(firstShape);
    for (const char *road : {"M2", "far"}) {
        const dp::FeaturePtr feature = featureWhere(*table, "road", road);
        const int k = QString::fromLatin1(road) == "M2" ? 1 : 2;
        feature->setAttribute(feature->schema().indexOf("road"), mark(k));
        if (k == 1)
            feature->setAttribute(geometry, garbage, true);
        table->modifyFeature(feature);
    }
    // Statement 3 fails through the row's old name: the preparation renamed diagonal to boom, and
    // the delete trigger refuses that row. The other cases delete the row called none, which no
    // trigger stops.
    table->deleteFeature(featureWhere(*table, "road", c.statement == 3 ? "boom" : "none")->id());
    for (int k : {4, 5}) {
        auto added = std::make_shared<dp::Feature>(table->tableSchema(), dp::FeatureId());
        added->setAttribute(added->schema().indexOf("road"), mark(k));
        added->setAttribute(geometry, geometryValue("LINESTRING (5 5, 6 6)"), true);
        table->insertFeature(added);
    }
    // Taken after the preparation, with the edits still in memory, and before the lock, since an
    // exclusive lock would keep the shell from reading the file.
    const QByteArray before = dump(file);
    std::unique_ptr<QProcess> locker;
    if (c.statement == 0) {
        locker = std::make_unique<QProcess>();
        locker->start(QStringLiteral("sqlite3"), {file});
        // Input stays open, so the process keeps its transaction. The word printed by the last
        // select tells that the lock is held; saving without waiting for it could get in first.
        locker->write("begin exclusive;\nupdate roads set lanes = lanes;\nselect 'locked';\n");
        ASSERT_TRUE(locker->waitForReadyRead(10000));
    }
    try {
        table->saveChanges();
        ADD_FAILURE() << c.what << ": the save went through";
    } catch (const std::exception &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QString::fromUtf8(c.message))) << c.what << ": " << e.what();
    }
    if (locker) {
        // The rollback discards the other process's update, and waiting for its end makes sure the
        // lock is released before the file is dumped.
        locker->write("rollback;\n.quit\n");
        locker->closeWriteChannel();
        locker->waitForFinished(10000);
    }
    EXPECT_EQ(dump(file), before) << c.what;
    EXPECT_TRUE(table->hasChanges()) << c.what;
    // The two updates and the delete count as modifications, the two new rows as insertions. All
    // five must still be there, or a second attempt would save only part of the work.
    EXPECT_EQ(table->history().modifications().size(), 3u);
    EXPECT_EQ(table->history().inserted().size(), 2);
    if (c.statement == 0) {
        // The lock is gone: the same edits land on another try, for every reader.
        table->saveChanges();
        // Four rows carry the prefix: the updates "fine 1" and "fine 2" and the inserts "fine 4"
        // and "fine 5". The third statement is the delete.
        EXPECT_EQ(shell(file, "select count(*) from roads where road like 'fine%';\n").trimmed(), "4");
    }
}

// Refuses each write that touches a row named boom. The rename of diagonal comes first, because
// the update trigger would otherwise refuse it as well.
const char *const BoomTrigger =
    "update roads set road = 'boom' where road = 'diagonal';"
    "create trigger no_boom_update before update on roads when new.road = 'boom' begin select raise(abort, 'boom refused'); end;"
    "create trigger no_boom_insert before insert on roads when new.road = 'boom' begin select raise(abort, 'boom refused'); end;"
    "create trigger no_boom_delete before delete on roads when old.road = 'boom' begin select raise(abort, 'boom refused'); end;";

// The same failure is tried at different places, so that a varying number of statements has
// already succeeded and must be undone. The unique index and the not null column fail through
// SQLite's own constraints instead of a raise.
const FailingSave FailingSaves[] = {
    {"first update, GeoPackage", "layers.gpkg", BoomTrigger, 1, "boom refused"},
    {"second update, GeoPackage", "layers.gpkg", BoomTrigger, 2, "boom refused"},
    {"delete, GeoPackage", "layers.gpkg", BoomTrigger, 3, "boom refused"},
    {"first insert, GeoPackage", "layers.gpkg", BoomTrigger, 4, "boom refused"},
    {"last insert, GeoPackage", "layers.gpkg", BoomTrigger, 5, "boom refused"},
    {"first update, SpatiaLite", "layers-spatialite.sqlite", BoomTrigger, 1, "boom refused"},
    {"delete, SpatiaLite", "layers-spatialite.sqlite", BoomTrigger, 3, "boom refused"},
    {"last insert, SpatiaLite", "layers-spatialite.sqlite", BoomTrigger, 5, "boom refused"},
    {"last insert, WKT", "layers-wkt.sqlite", BoomTrigger, 5, "boom refused"},
    {"unique road names, last insert", "layers-wkb.sqlite",
     "update roads set road = 'boom' where road = 'diagonal'; create unique index unique_road on roads(road);", 5,
     "UNIQUE constraint failed"},
    {"not null, last insert", "layers.gpkg",
     "create table strict_copy (road text not null);"
     "create trigger copy_roads after insert on roads when new.road = 'boom' begin "
     "insert into strict_copy values (null); end;",
     4, "NOT NULL constraint failed"},
    {"SpatiaLite refuses a point in a line column", "layers-spatialite.sqlite", "", -1, "violates Geometry constraint"},
    {"a value that is no geometry", "layers.gpkg", "", -2, ""},
    {"another process holds the file", "layers.gpkg", "", 0, "locked"},
};

INSTANTIATE_TEST_SUITE_P(Cases, AmbrelSaveFailure, ::testing::ValuesIn(FailingSaves));

// Names that need quoting, or would change the statement if pasted, are
// edited like any other; the dump changes in the edited rows only.
TEST(AmbrelSaveNames, hostileNamesChangeOnlyTheEditedRows)
{
    const QString file = QDir(newScratchDir()).filePath("names.sqlite");
    // Table t is there as bait: a name pasted without quoting would end the statement early and
    // drop it, and the dump would show that. Inside a quoted name each quote is doubled, so the
    // table is really called x"); drop table t; --.
    const QString schema = QStringLiteral(
        "create table t (x integer);"
        "create table \"x\"\"); drop table t; --\" (\"a\"\"b\" integer primary key, \"select\" text, \"my roads\" text, "
        "\"Это поле\" text);"
        "insert into \"x\"\"); drop table t; --\" values (1, 'one', 'r1', 'п1'), (2, 'two', 'r2', 'п2'), (3, 'three', 'r3', 'п3');");
    shell(file, schema);
    // A second file with the same start gets the same edits as hand-written SQL. Equal dumps then
    // prove both that the edits landed and that nothing else changed.
    const QString expectedFile = QDir(newScratchDir()).filePath("expected.sqlite");
    shell(expectedFile, schema + QStringLiteral(
                                     "update \"x\"\"); drop table t; --\" set \"select\" = 'ONE', \"Это поле\" = 'П1' where \"a\"\"b\" = 1;"
                                     "delete from \"x\"\"); drop table t; --\" where \"a\"\"b\" = 2;"
                                     "insert into \"x\"\"); drop table t; --\" (\"a\"\"b\", \"my roads\") values (4, 'r4');"));

    const auto table = editable(file, "x\"); drop table t; --");
    const dp::TableSchema columns = table->tableSchema();
    // Column names come from the schema and values are set by position: 0 is the key, 1 "select",
    // 2 "my roads" and 3 "Это поле".
    const dp::FeaturePtr one = featureWhere(*table, columns.attribute(1).name(), "one");
    one->setAttribute(1, QStringLiteral("ONE"));
    one->setAttribute(3, QStringLiteral("П1"));
    table->modifyFeature(one);
    table->deleteFeature(featureWhere(*table, columns.attribute(1).name(), "two")->id());
    auto added = std::make_shared<dp::Feature>(columns, dp::FeatureId());
    added->setAttribute(2, QStringLiteral("r4"));
    const dp::FeatureId transient = table->insertFeature(added);
    const dp::FeatureIdMap ids = table->saveChanges();
    // The new row was given no key, so SQLite assigns the largest one plus one: with 1 and 3 left
    // after the delete, that is 4, the key written in the expected file.
    EXPECT_EQ(ids.at(transient).toLongLong(), 4);
    EXPECT_EQ(dump(file), dump(expectedFile));
}

// A GeoPackage table whose name needs quoting: its savepoint, its index
// triggers and GDAL all see the one edit.
TEST(AmbrelSaveNames, aQuotedGeoPackageTableSavesThroughItsIndexTriggers)
{
    const QString file = QDir(newScratchDir()).filePath("quoted.gpkg");
    QProcess ogr;
    ogr.start("ogr2ogr", {"-f", "GPKG", file, database("layers.gpkg"), "roads", "-nln", "my \"roads\""});
    ASSERT_TRUE(ogr.waitForFinished(60000));
    const auto table = editable(file, "my \"roads\"");
    const dp::FeaturePtr far = featureWhere(*table, "road", "far");
    far->setAttribute(geometryIndex(table->tableSchema()), geometryValue("LINESTRING (50 50, 51 51)"), true);
    table->modifyFeature(far);
    log::LogCapture capture;
    table->saveChanges();
    // The log shows quotes with a backslash before them, so both layers of escaping appear here.
    // The statement behind it begins with update "my ""roads""" set.
    EXPECT_TRUE(capture.contains(log::Level::Trace, "update \\\"my \\\"\\\"roads\\\"\\\"\\\" set"))
        << capture.messages(log::Level::Trace).join("\n").toStdString();
    const Layer after(file, "my \"roads\"");
    ASSERT_TRUE(after.layer);
    // Reads through the spatial filter, so the moved line has to be found at its new place, within
    // 49.5 to 51.5 both ways.
    EXPECT_EQ(after.rows(QRectF(49.5, 49.5, 2, 2)).keys(), QList<long long>{far->id().toLongLong()});
    EXPECT_EQ(integrity(file), "ok");
}

// Saves while another thread reads the same table through the same
// connection, as a layer draws: every read ends, every save lands.
TEST(AmbrelSaveThreads, savesWhileAnotherThreadReads)
{
    const QString file = copyOf("layers.gpkg");
    const auto table = editable(file, "roads");
    std::atomic<bool> stop{false}, failed{false};
    std::atomic<int> reads{0};
    std::thread reader([&] {
        while (!stop) {
            try {
                // Reads the wrapped table, which shares the connection with the saves but knows
                // nothing of the pending edits. Yielding after each row gives a save the chance to
                // fall into the middle of a selection.
                const auto cursor = table->wrappedTable()->select(dp::QuerySelectAll());
                while (cursor->moveNext())
                    std::this_thread::yield();
                ++reads;
            } catch (const std::exception &) {
                // An exception that left the thread's function would end the whole program, so it
                // is noted here and checked after the join.
                failed = true;
            }
        }
    });
    for (int lanes = 1; lanes <= 10; ++lanes) {
        // The row is read afresh from the stored table in each round, so the update builds on what
        // the previous save wrote.
        const dp::FeaturePtr m2 = featureWhere(*table->wrappedTable(), "road", "M2");
        m2->setAttribute(m2->schema().indexOf("lanes"), lanes);
        table->modifyFeature(m2);
        auto added = std::make_shared<dp::Feature>(table->tableSchema(), dp::FeatureId());
        added->setAttribute(added->schema().indexOf("road"), QStringLiteral("new %1").arg(lanes));
        table->insertFeature(added);
        table->saveChanges();
    }
    // The saves may be over before the reader has got far; at least three complete selections must
    // have run before it is told to stop.
    while (reads < 3)
        std::this_thread::yield();
    stop = true;
    reader.join();
    EXPECT_FALSE(failed);
    // The last round sets lanes to 10, and ten rounds add one row each.
    EXPECT_EQ(shell(file, "select lanes from roads where road = 'M2'; select count(*) from roads where road like 'new %';\n"),
              "10\n10\n");
    EXPECT_EQ(integrity(file), "ok");
}

// Keys of other kinds: a text key the user types, a negative 64-bit key; an
// id that matches no row fails the save rather than losing the edit.
TEST(AmbrelSaveKeys, typedAndNegativeKeysAndStaleIds)
{
    const QString file = QDir(newScratchDir()).filePath("keys.sqlite");
    // Neither key is an alias of SQLite's rowid, since just the exact type integer makes one, so
    // rows have to be found by the key column itself. The second number is the largest a signed
    // 64-bit integer holds.
    shell(file, "create table codes (code text primary key, label text);"
                "insert into codes values ('A1', 'first');"
                "create table signed (k bigint primary key, v text);"
                "insert into signed values (-5, 'minus five'), (9223372036854775807, 'max');");
    {
        const auto codes = editable(file, "codes");
        auto added = std::make_shared<dp::Feature>(codes->tableSchema(), dp::FeatureId());
        added->setAttribute(codes->tableSchema().indexOf("code"), QStringLiteral("Б-2"));
        added->setAttribute(codes->tableSchema().indexOf("label"), QStringLiteral("second"));
        const dp::FeatureId transient = codes->insertFeature(added);
        const dp::FeatureIdMap ids = codes->saveChanges();
        // The stored id is the typed key itself, as text and not as a row number.
        EXPECT_EQ(ids.at(transient), QVariant(QStringLiteral("Б-2")));
        EXPECT_EQ(shell(file, "select code || '=' || label from codes order by code;\n"), "A1=first\nБ-2=second\n");
    }
    {
        const auto signedKeys = editable(file, "signed");
        const dp::FeaturePtr minus = featureWhere(*signedKeys, "v", "minus five");
        EXPECT_EQ(minus->id().toLongLong(), -5);
        minus->setAttribute(signedKeys->tableSchema().indexOf("v"), QStringLiteral("changed"));
        signedKeys->modifyFeature(minus);
        signedKeys->deleteFeature(featureWhere(*signedKeys, "v", "max")->id());
        signedKeys->saveChanges();
        EXPECT_EQ(shell(file, "select k || '=' || v from signed;\n"), "-5=changed\n");
    }
    {
        const auto codes = editable(file, "codes");
        const QByteArray before = dump(file);
        codes->deleteFeature(QStringLiteral("A1"));
        // The first delete is valid and the second matches no row. The equal dump below shows that
        // A1 is still there, so the failure of one takes back the other.
        codes->deleteFeature(QStringLiteral("nowhere"));
        try {
            codes->saveChanges();
            ADD_FAILURE() << "a stale id saved";
        } catch (const std::exception &e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains("nowhere")) << e.what();
        }
        EXPECT_EQ(dump(file), before);
        EXPECT_TRUE(codes->hasChanges());
    }
}

// SQLite's integers are 64-bit: one beyond 32 bits reads, edits and saves whole.
TEST(AmbrelSaveKeys, integersBeyondThirtyTwoBitsSurviveReadEditAndSave)
{
    const QString file = copyOf("layers.gpkg");
    // Adding a column fires no trigger, so the plain shell will do; the update on the next line
    // goes through the spatialite shell because of the index triggers.
    shell(file, "alter table roads add column big integer;");
    spatialiteShell(file, "update roads set big = 5000000000 where road = 'M2';");
    const auto table = editable(file, "roads");
    const dp::FeaturePtr m2 = featureWhere(*table, "road", "M2");
    const int big = m2->schema().indexOf("big");
    // Cut down to 32 bits, 5000000000 would come out as 705032704.
    EXPECT_EQ(m2->getAttribute(big).toLongLong(), 5000000000LL);
    const dp::FeaturePtr far = featureWhere(*table, "road", "far");
    far->setAttribute(big, QVariant(qlonglong(-6000000000LL)));
    table->modifyFeature(far);
    // Here another column changes, so the large number must survive a save that does not set it.
    // For far it is the edited value itself, and a negative one.
    m2->setAttribute(m2->schema().indexOf("road"), QStringLiteral("M2 renamed"));
    table->modifyFeature(m2);
    table->saveChanges();
    EXPECT_EQ(shell(file, "select road || '=' || big from roads where big is not null order by big;\n"),
              "far=-6000000000\nM2 renamed=5000000000\n");
    // Opens the file once more, so the number comes from what was stored and not from the edited
    // feature.
    EXPECT_EQ(featureWhere(*editable(file, "roads"), "road", "far")->getAttribute(big).toLongLong(), -6000000000LL);
}

TEST(AmbrelSaveStyles, eachStoredStyleOnce)
{
    // The style service is registered while styles are read and taken out again at the end, so
    // that later tests do not find it.
    serviceLocator.add<render::TorvelStyleService>(&TorvelStyleServiceImpl::instance());
    const QString file = copyOf("styled.gpkg");
    // The first insert doubles the rows but repeats their styles; the second adds one new style.
    // Counting rows instead of distinct styles would therefore give more than the two expected.
    spatialiteShell(file, "insert into styled (label, MI_STYLE) select label || '+', MI_STYLE from styled;"
                "insert into styled (label, MI_STYLE) values ('blue', 'Brush (2, 255, 16777215)');");
    const auto table = openSqliteTable(openSqlite(file), "styled");
    const auto *styled = dynamic_cast<const render::HasStyles *>(table.get());
    ASSERT_TRUE(styled);
    EXPECT_EQ(styled->usedStyles().size(), 2);
    // The statement's own condition must narrow the styles too: the red rows and their copies
    // share a single one, and the blue brush is left out.
    const auto query = openSqlite(file)->openDataObject(std::make_shared<dp::SqlObjectDefinition>(
        QStringLiteral("select * from styled where label like 'red%'"), QStringLiteral("reds")));
    const auto *queried = dynamic_cast<const render::HasStyles *>(query.get());
    ASSERT_TRUE(queried);
    EXPECT_EQ(queried->usedStyles().size(), 1);
    serviceLocator.remove<render::TorvelStyleService>(&TorvelStyleServiceImpl::instance());
}

} // namespace
} // namespace norvia::testing
