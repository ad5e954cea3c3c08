// The Glendor module beside GDAL's "MapInfo File" driver: the sqlite3 shell
// loads the built library and counts what GDAL counts; in this process the
// values of every column agree with GDAL's, feature by feature.

#include <norvia/dp/Definitions.h>
#include <norvia/dp/Feature.h>
#include <norvia/dp/Query.h>
#include <norvia/dp/TransactionalTable.h>
#include <norvia/tab/TabFamily.h>
#include <norvia/tab/provider/TabDataProvider.h>
#include <norvia/tab/provider/TabDataSource.h>
#include <norvia/tab/provider/TabTable.h>
#include <norvia/testing/ShippedCoordSystems.h>
#include <norvia/testing/TestSupport.h>

#include <gdal.h>
#include <ogr_api.h>
#include <sqlite3.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace nt = norvia::testing;

namespace {

const char *const Library = NORVIA_GLENDOR_LIBRARY;

// Every TAB table of the shared data; views join tables and are not tables of their own.
QStringList realTables()
{
    QStringList tables;
    const QDir dir(nt::testDataPath(QStringLiteral("tab")));
    for (const QFileInfo &file : dir.entryInfoList({QStringLiteral("*.tab")}, QDir::Files, QDir::Name))
        if (!file.fileName().startsWith(QLatin1String("view_")))
            tables.append(file.absoluteFilePath());
    return tables;
}

// GDAL's count, or -1 when GDAL does not open the file.
long long gdalCount(const QString &path)
{
    // Naming the driver keeps another GDAL driver from opening the file and giving a count of its
    // own. The null pointer ends the list.
    const char *const drivers[] = {"MapInfo File", nullptr};
    GDALDatasetH ds = GDALOpenEx(QFile::encodeName(path).constData(), GDAL_OF_VECTOR | GDAL_OF_READONLY, drivers,
                                 nullptr, nullptr);
    if (!ds)
        return -1;
    // TRUE makes GDAL count the features even when it has no ready number. A TAB file gives one
    // layer, hence index 0.
    const long long count = OGR_L_GetFeatureCount(GDALDatasetGetLayer(ds, 0), TRUE);
    GDALClose(ds);
    return count;
}

// Writes the path as an SQL string literal: /it's becomes '/it''s'. The module receives the
// argument with its quotes, and pathFromArgument undoes this step.
QString literal(const QString &path)
{
    return QLatin1Char('\'') + QString(path).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

// out is trimmed, so it compares directly with a number despite the line end the shell prints; err
// is kept as written, since it is searched or shown.
struct ShellResult
{
    int exitCode;
    QString out;
    QString err;
};

// The sqlite3 shell, a foreign host without a Qt application, running the statements after loading the library.
ShellResult shell(const QString &sql)
{
    QProcess process;
    // The -cmd command runs before the SQL given as the last argument, so the module is registered
    // by the time the statements use it.
    process.start(QStringLiteral(NORVIA_SQLITE3_SHELL),
                  {QStringLiteral("-batch"), QStringLiteral(":memory:"), QStringLiteral("-cmd"),
                   QStringLiteral(".load %1").arg(QString::fromUtf8(Library)), sql});
    // With its input closed the shell cannot sit waiting for more statements.
    process.closeWriteChannel();
    // EXPECT and not ASSERT, since ASSERT returns without a value and this function has to return
    // a result.
    EXPECT_TRUE(process.waitForFinished(60000));
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()).trimmed(),
            QString::fromUtf8(process.readAllStandardError())};
}

TEST(GlendorShell, CountsWhatGdalCountsForEveryTable)
{
    const QStringList tables = realTables();
    // Without a minimum, a wrong or empty data directory would leave the loop with nothing to do
    // and the test would pass.
    ASSERT_GE(tables.size(), 8);
    for (const QString &path : tables) {
        SCOPED_TRACE(path.toStdString());
        const long long expected = gdalCount(path);
        if (expected < 0)
            continue; // GDAL's driver does not read it; nothing to compare with
        const ShellResult result =
            shell(QStringLiteral("Create Virtual Table t Using Glendor(%1); Select Count(*) From t;").arg(literal(path)));
        EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
        EXPECT_EQ(result.out, QString::number(expected)) << result.err.toStdString();
    }
}

TEST(GlendorShell, BareAndQuotedPathsReachTheSameTable)
{
    const QString plain = nt::newScratchDir() + QStringLiteral("/plain dir_1.x");
    // The C++ literal holds one backslash, so the directory is named it's-a c:\dir. Its quote,
    // hyphen, colon and backslash are there to test the quoted form.
    const QString odd = nt::newScratchDir() + QStringLiteral("/it's-a c:\\dir");
    for (const QString &dir : {plain, odd}) {
        ASSERT_TRUE(QDir().mkpath(dir));
        nt::copyTestDataSet(QStringLiteral("tab"), QStringLiteral("polygon_without_index"), dir);
    }
    struct Case
    {
        const char *label;
        QString argument;
    };
    const Case cases[] = {
        {"bare, letters, digits, _ . / and blanks", plain + QStringLiteral("/polygon_without_index.tab")},
        {"literal of the same path", literal(plain + QStringLiteral("/polygon_without_index.tab"))},
        {"literal with a quote, hyphen, colon and backslash", literal(odd + QStringLiteral("/polygon_without_index.tab"))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const ShellResult result = shell(
            QStringLiteral("Create Virtual Table t Using Glendor(%1); Select Count(*), Max(rowid) From t;").arg(c.argument));
        // The shell puts "|" between columns. The set has four records, numbered 0 to 3, so their
        // rowids are 1 to 4 and both the count and the highest rowid are 4. Rowids without the
        // added one would give 4|3.
        EXPECT_EQ(result.out, QStringLiteral("4|4")) << result.err.toStdString();
    }
}

TEST(GlendorShell, BadArgumentsAreSqlErrors)
{
    struct Case
    {
        const char *label;
        QString sql;
        const char *message;
    };
    // No argument reaches the module as argc 3, and two arguments as argc 5; both fail its test
    // for 4. The other two cases pass that test and fail while the table is opened, so their text
    // is known only by the module's prefix.
    const Case cases[] = {
        {"no such file", QStringLiteral("Create Virtual Table t Using Glendor('/no/such/table.tab');"), "Glendor:"},
        {"no argument", QStringLiteral("Create Virtual Table t Using Glendor;"), "one argument expected"},
        {"two arguments", QStringLiteral("Create Virtual Table t Using Glendor(a, b);"), "one argument expected"},
        {"a view", QStringLiteral("Create Virtual Table t Using Glendor(%1);")
                       .arg(literal(nt::testDataPath(QStringLiteral("tab/view_first_table_second_table.tab")))),
         "Glendor:"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const ShellResult result = shell(c.sql);
        EXPECT_NE(result.exitCode, 0);
        EXPECT_TRUE(result.err.contains(QString::fromUtf8(c.message))) << result.err.toStdString();
    }
}

// A connection of this process with the built library loaded through the C interface.
struct Connection
{
    // A constructor cannot use ASSERT, so a failed load is kept in loaded for the test to check.
    Connection()
    {
        EXPECT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
        // This option allows loading through the C function only and leaves the SQL function
        // load_extension() off, which the last test relies on.
        sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 1, nullptr);
        char *error = nullptr;
        // With a null entry point SQLite looks for sqlite3_extension_init first, so this load
        // passes through that function of the module.
        loaded = sqlite3_load_extension(db, Library, nullptr, &error) == SQLITE_OK;
        EXPECT_TRUE(loaded) << (error ? error : "");
        sqlite3_free(error);
    }
    // Statements must be finalized before this runs, because sqlite3_close refuses to close a
    // connection that still has some.
    ~Connection() { sqlite3_close(db); }

    // lastError is replaced by each call and is null after a success. The message belongs to the
    // caller, so it is freed once copied; sqlite3_free accepts null.
    bool exec(const QString &sql)
    {
        char *error = nullptr;
        const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error);
        lastError = error ? QString::fromUtf8(error) : QString();
        sqlite3_free(error);
        return rc == SQLITE_OK;
    }

    sqlite3 *db = nullptr;
    bool loaded = false;
    QString lastError;
};

// sqlite3_column_text returns null for an SQL NULL, and fromUtf8 turns that into a null QString,
// which compares equal to an empty one.
QString columnText(sqlite3_stmt *statement, int column)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, column)));
}

// One GDAL value against ours by GDAL's field type.
void expectSameValue(OGRFeatureH feature, int field, sqlite3_stmt *statement, int column)
{
    OGRFieldDefnH definition = OGR_F_GetFieldDefnRef(feature, field);
    SCOPED_TRACE(OGR_Fld_GetNameRef(definition));
    // Where GDAL reports no value, the module may give NULL, an empty text or zero, and each of
    // them is accepted.
    if (!OGR_F_IsFieldSetAndNotNull(feature, field)) {
        // The type is read before the text and number calls below, since those may convert the
        // value, after which SQLite no longer defines its type.
        const int type = sqlite3_column_type(statement, column);
        EXPECT_TRUE(type == SQLITE_NULL || columnText(statement, column).isEmpty() ||
                    sqlite3_column_double(statement, column) == 0);
        return;
    }
    int year, month, day, hour, minute, tz;
    float second;
    switch (OGR_Fld_GetType(definition)) {
    case OFTInteger:
    case OFTInteger64:
        EXPECT_EQ(sqlite3_column_int64(statement, column), OGR_F_GetFieldAsInteger64(feature, field));
        break;
    case OFTReal: {
        const double gdal = OGR_F_GetFieldAsDouble(feature, field);
        // The tolerance is relative above 1 and absolute below it: 5000000 may differ by 0.005,
        // while 0.5 may differ by 1e-9.
        EXPECT_NEAR(sqlite3_column_double(statement, column), gdal, 1e-9 * std::max(1.0, std::fabs(gdal)));
        break;
    }
    case OFTDate:
        OGR_F_GetFieldAsDateTimeEx(feature, field, &year, &month, &day, &hour, &minute, &second, &tz);
        EXPECT_EQ(columnText(statement, column), QDate(year, month, day).toString(QStringLiteral("yyyy-MM-dd")));
        break;
    case OFTTime:
        OGR_F_GetFieldAsDateTimeEx(feature, field, &year, &month, &day, &hour, &minute, &second, &tz);
        // Eight characters are hh:mm:ss. Cutting the text there and casting GDAL's seconds to int
        // leaves fractions of a second out on both sides.
        EXPECT_EQ(columnText(statement, column).left(8),
                  QTime(hour, minute, int(second)).toString(QStringLiteral("hh:mm:ss")));
        break;
    case OFTDateTime:
        OGR_F_GetFieldAsDateTimeEx(feature, field, &year, &month, &day, &hour, &minute, &second, &tz);
        // Nineteen characters are the date of 10, a blank and the time of 8, again without
        // fractions.
        EXPECT_EQ(columnText(statement, column).left(19),
                  QDateTime(QDate(year, month, day), QTime(hour, minute, int(second)))
                      .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
        break;
    default:
        // The remaining types, text among them, are compared through the string GDAL makes of the
        // value.
        EXPECT_EQ(columnText(statement, column), QString::fromUtf8(OGR_F_GetFieldAsString(feature, field)));
        break;
    }
}

TEST(GlendorInProcess, EveryValueIsGdalsFeatureByFeature)
{
    const char *const drivers[] = {"MapInfo File", nullptr};
    // Counts features over all tables, so that the final check fails if GDAL opened too few files
    // to prove anything.
    int compared = 0;
    for (const QString &path : realTables()) {
        SCOPED_TRACE(path.toStdString());
        GDALDatasetH ds = GDALOpenEx(QFile::encodeName(path).constData(), GDAL_OF_VECTOR | GDAL_OF_READONLY, drivers,
                                     nullptr, nullptr);
        if (!ds)
            continue;
        Connection connection;
        ASSERT_TRUE(connection.loaded);
        ASSERT_TRUE(connection.exec(QStringLiteral("Create Virtual Table t Using Glendor(%1);").arg(literal(path))))
            << connection.lastError.toStdString();
        OGRLayerH layer = GDALDatasetGetLayer(ds, 0);
        OGRFeatureDefnH layerDefinition = OGR_L_GetLayerDefn(layer);
        // Our columns by GDAL's field names, in GDAL's order, then the reserved geometry column.
        QString select = QStringLiteral("Select rowid");
        for (int i = 0; i < OGR_FD_GetFieldCount(layerDefinition); ++i)
            select += QStringLiteral(", \"%1\"").arg(
                QString::fromUtf8(OGR_Fld_GetNameRef(OGR_FD_GetFieldDefn(layerDefinition, i))).replace('"', "\"\""));
        // A table without geometry in GDAL's view is queried without the geometry column.
        const bool spatial = OGR_FD_GetGeomType(layerDefinition) != wkbNone;
        if (spatial)
            select += QStringLiteral(", cd750f8a9a2b4fac9b9b05eb53795d97");
        // The two sides are read in step, so the rows need a fixed order. Ordering by rowid
        // matches GDAL's reading order, as the FID check in the loop confirms row by row.
        select += QStringLiteral(" From t Order By rowid;");
        sqlite3_stmt *statement = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(connection.db, select.toUtf8().constData(), -1, &statement, nullptr), SQLITE_OK)
            << sqlite3_errmsg(connection.db);
        OGR_L_ResetReading(layer);
        while (OGRFeatureH feature = OGR_L_GetNextFeature(layer)) {
            // One step here for each feature of GDAL's: a row missing on our side stops the test
            // at this line, and a surplus row shows at the SQLITE_DONE check after the loop.
            ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW) << sqlite3_errmsg(connection.db);
            EXPECT_EQ(sqlite3_column_int64(statement, 0), OGR_F_GetFID(feature)) << "the rowid is GDAL's FID";
            for (int i = 0; i < OGR_F_GetFieldCount(feature); ++i)
                expectSameValue(feature, i, statement, i + 1);
            if (spatial) {
                // With 3 fields the columns 1 to 3 hold values and column 4 the geometry. What is
                // compared is whether a geometry is present, not its shape.
                EXPECT_EQ(sqlite3_column_type(statement, OGR_F_GetFieldCount(feature) + 1) == SQLITE_BLOB,
                          OGR_F_GetGeometryRef(feature) != nullptr);
            }
            // OGR_L_GetNextFeature hands the feature over to the caller, who has to destroy it.
            OGR_F_Destroy(feature);
            ++compared;
        }
        EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE) << "no row beyond GDAL's";
        sqlite3_finalize(statement);
        GDALClose(ds);
    }
    EXPECT_GT(compared, 20);
}

TEST(GlendorInProcess, TheBareNameFindsTheBuiltLibrary)
{
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 1, nullptr);
    char *error = nullptr;
    // SQLite tries the name as given and then with the platform's suffix, glendor.so. No directory
    // is named, so the system loader has to find the library on its search path.
    EXPECT_EQ(sqlite3_load_extension(db, "glendor", nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    const QString sql = QStringLiteral("Create Virtual Table t Using Glendor(%1);")
                            .arg(literal(nt::testDataPath(QStringLiteral("tab/first_table.tab"))));
    // Creating a table proves that the library found does register the module; a successful load
    // alone would not show that.
    EXPECT_EQ(sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

// A writable copy of polygon_without_index opened through the TAB provider, with its edit history.
struct EditableCopy
{
    EditableCopy()
    {
        // This process opens the TAB file directly too, so the coordinate systems and the TAB
        // family must be ready before the source is used, whether or not the module has been
        // loaded.
        nt::shippedFactory();
        norvia::tab::registerTabFamily();
        const QString dir = nt::newScratchDir();
        // The tests modify and save the set, so they work on a copy and leave the shared data
        // alone.
        nt::copyTestDataSet(QStringLiteral("tab"), QStringLiteral("polygon_without_index"), dir);
        path = QDir(dir).filePath(QStringLiteral("polygon_without_index.tab"));
        source = std::make_shared<norvia::TabDataSource>(
            std::make_shared<norvia::dp::FileDefinition>(path, norvia::dp::Access_ReadWrite), &provider);
        table = std::dynamic_pointer_cast<norvia::dp::EditableTable>(source->openDataObject(nullptr));
        // edited stays null when the table does not open or is not editable. The tests assert on
        // it before use, as the constructor cannot stop them.
        if (table)
            edited = std::make_unique<norvia::dp::TransactionalTable>(table);
    }

    QString path;
    // Members are destroyed in reverse order, so the provider must be declared before the source,
    // which was given its address.
    norvia::TabDataProvider provider;
    std::shared_ptr<norvia::TabDataSource> source;
    std::shared_ptr<norvia::dp::EditableTable> table;
    std::unique_ptr<norvia::dp::TransactionalTable> edited;
};

// The module reads the files as saved; an open table's unsaved edits stay out of its rows.
TEST(GlendorInProcess, UnsavedEditsAreNotInTheRows)
{
    EditableCopy copy;
    ASSERT_TRUE(copy.edited);
    const QString &path = copy.path;
    auto &table = copy.table;
    norvia::dp::TransactionalTable &edited = *copy.edited;
    const QStringList names = table->tableSchema().names();
    auto cursor = edited.select(norvia::dp::QuerySelectAll(names));
    ASSERT_TRUE(cursor->moveNext());
    // The edit goes into a copy, not into the item the cursor handed out.
    auto feature = std::make_shared<norvia::dp::Feature>(*cursor->item());
    const int nameAt = int(names.indexOf(QStringLiteral("Nom_Commune")));
    ASSERT_GE(nameAt, 0);
    const QString saved = feature->getAttribute(nameAt).toString();
    feature->setAttribute(nameAt, QStringLiteral("EDITED"));
    edited.modifyFeature(feature);
    ASSERT_TRUE(edited.hasChanges());
    // Reading the edit back proves that it exists in the open table. Without this the test would
    // also pass if modifyFeature had done nothing.
    auto reread = edited.select(norvia::dp::QuerySelectAll(names));
    ASSERT_TRUE(reread->moveNext());
    ASSERT_EQ(reread->item()->getAttribute(nameAt).toString(), QStringLiteral("EDITED")) << "the open table has the edit";

    Connection connection;
    ASSERT_TRUE(connection.exec(QStringLiteral("Create Virtual Table t Using Glendor(%1);").arg(literal(path))));
    sqlite3_stmt *statement = nullptr;
    // The cursor's first row is taken to be record 0, which has rowid 1. The module ignores the
    // condition, and SQLite picks the row out of the full scan.
    ASSERT_EQ(sqlite3_prepare_v2(connection.db, "Select Nom_Commune From t Where rowid = 1", -1, &statement, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    EXPECT_EQ(columnText(statement, 0), saved);
    sqlite3_finalize(statement);
}

// A query after a save reads the saved files, not the ones the table had when it was first queried.
TEST(GlendorInProcess, AQueryAfterASaveReadsTheSavedRows)
{
    EditableCopy copy;
    ASSERT_TRUE(copy.edited);
    const QString &path = copy.path;
    Connection connection;
    ASSERT_TRUE(connection.exec(QStringLiteral("Create Virtual Table t Using Glendor(%1);").arg(literal(path))));
    // Each call prepares and runs a new statement, so each one starts a new scan, and the scan is
    // where the module checks whether the files were saved again.
    const auto rows = [&connection] {
        QStringList names;
        sqlite3_stmt *statement = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(connection.db, "Select Nom_Commune From t Order By rowid", -1, &statement, nullptr),
                  SQLITE_OK);
        while (sqlite3_step(statement) == SQLITE_ROW)
            names.append(columnText(statement, 0));
        sqlite3_finalize(statement);
        return names;
    };
    // The virtual table has opened the files by now, so the rows read here are those from before
    // the save and serve as the baseline.
    const QStringList before = rows();
    // The test changes the first row and deletes the second, so at least one more is needed to
    // show that untouched rows survive.
    ASSERT_GT(before.size(), 2);

    norvia::dp::TransactionalTable &edited = *copy.edited;
    const QStringList names = copy.table->tableSchema().names();
    auto cursor = edited.select(norvia::dp::QuerySelectAll(names));
    ASSERT_TRUE(cursor->moveNext());
    auto feature = std::make_shared<norvia::dp::Feature>(*cursor->item());
    feature->setAttribute(int(names.indexOf(QStringLiteral("Nom_Commune"))), QStringLiteral("SAVED"));
    edited.modifyFeature(feature);
    ASSERT_TRUE(cursor->moveNext());
    edited.deleteFeature(cursor->item()->id());
    // Drops the reading cursor before the files are written.
    cursor.reset();
    edited.saveChanges();

    // What GDAL reads of the saved files is what the next query gives.
    QStringList gdal;
    {
        GDALDatasetH ds = GDALOpenEx(QFile::encodeName(path).constData(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr,
                                     nullptr, nullptr);
        ASSERT_TRUE(ds);
        OGRLayerH layer = GDALDatasetGetLayer(ds, 0);
        while (OGRFeatureH f = OGR_L_GetNextFeature(layer)) {
            gdal.append(QString::fromUtf8(OGR_F_GetFieldAsString(f, OGR_F_GetFieldIndex(f, "Nom_Commune"))));
            OGR_F_Destroy(f);
        }
        GDALClose(ds);
    }
    // One row was deleted, so 4 rows before the save must be 3 now. This checks the save itself
    // through GDAL before the module is compared with it.
    ASSERT_EQ(gdal.size(), before.size() - 1);
    EXPECT_EQ(gdal.first(), QStringLiteral("SAVED"));
    // The same connection and virtual table are used as before the save, so equal lists mean that
    // the module reopened the files by itself.
    EXPECT_EQ(rows(), gdal);
}

TEST(GlendorInProcess, SqlCannotLoadLibrariesWhereOnlyTheCInterfaceMay)
{
    Connection connection;
    // The constructor has just loaded this same library through the C function on this connection,
    // so the refusal comes from the ban on the SQL function and not from a bad path.
    EXPECT_FALSE(connection.exec(QStringLiteral("Select load_extension('%1');").arg(QString::fromUtf8(Library))));
    EXPECT_TRUE(connection.lastError.contains(QLatin1String("not authorized"))) << connection.lastError.toStdString();
}

} // namespace
