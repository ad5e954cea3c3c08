// The map catalogue: entries written on the SQLite stand-in (the catalogue
// in its attached schema, read back by the sqlite3 program), the cached
// existence answer, and, against the scripted fake, the creation script's
// password and the fill from the Spatial metadata.

#include <norvia/oracle/OracleTorvelMapcatalog.h>

#include <norvia/TypedSettings.h>
#include <norvia/ora/testing/FakeOraBackend.h>
#include <norvia/ora/testing/SqliteOraBackend.h>
#include <norvia/testing/ShippedCoordSystems.h>
#include <norvia/testing/TestSupport.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>

using namespace norvia;
using ora::testing::FakeOraBackend;

namespace {

// Runs the sqlite3 program with one command on the file at path and returns what it printed. As a
// process of its own it sees just what the tested connection has committed. A failure is recorded
// with ADD_FAILURE, which lets the test go on with whatever output there was.
QString sqlite3(const QString &path, const QString &command)
{
    QProcess process;
    process.start(QStringLiteral("sqlite3"), {path, command});
    // False also when the program cannot be started or takes over 30 seconds, so it is asked
    // before the exit code, which means something only for a finished process.
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        ADD_FAILURE() << "sqlite3 " << command.toStdString() << ": " << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Two SQLite files play the database: gis.db holds all_tables, and mapinfo.db, attached as
// MAPINFO, holds the catalogue's table. SetUp leaves all_tables empty, so the accessor takes the
// catalogue for missing until a test calls listCatalog().
class StandInCatalog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QDir dir(norvia::testing::newScratchDir());
        path = dir.filePath(QStringLiteral("gis.db"));
        catalog = dir.filePath(QStringLiteral("mapinfo.db"));
        sqlite3(path, QStringLiteral("create table all_tables(OWNER VARCHAR2(30), TABLE_NAME VARCHAR2(30));"));
        // The column types shape what is read back: SQLite keeps a FLOAT column as a real number,
        // so the text 13.3 becomes a number and 10 is printed as 10.0. The unique index over table
        // and owner is what refuses a second entry for the same pair.
        sqlite3(catalog, QStringLiteral(
                             "CREATE TABLE MAPINFO_MAPCATALOG( SPATIALTYPE FLOAT, TABLENAME VARCHAR2(32), OWNERNAME VARCHAR2(32), "
                             "SPATIALCOLUMN VARCHAR2(32), DB_X_LL FLOAT, DB_Y_LL FLOAT, DB_X_UR FLOAT, DB_Y_UR FLOAT, VIEW_X_LL "
                             "FLOAT, VIEW_Y_LL FLOAT, VIEW_X_UR FLOAT, VIEW_Y_UR FLOAT, COORDINATESYSTEM VARCHAR2(1024), SYMBOL "
                             "VARCHAR2(254), XCOLUMNNAME VARCHAR2(32), YCOLUMNNAME VARCHAR2(32), RENDITIONTYPE INTEGER, "
                             "RENDITIONCOLUMN VARCHAR2(32), RENDITIONTABLE VARCHAR2(32));"
                             "CREATE UNIQUE INDEX MAPCATALOG_IDX ON MAPINFO_MAPCATALOG(TABLENAME, OWNERNAME);"));
        // The main file comes first in the description, then the schema's name with the file
        // attached under it.
        backend = ora::testing::SqliteOraBackend::fromDescription(path + QStringLiteral(";MAPINFO=") + catalog);
        // Installed before the connection is made; TearDown undoes the two in reverse order.
        ora::installBackend(backend);
        connection = ora::Connection(QString(), QString(), QString());
    }
    // The connection is replaced by an empty one while its backend is still installed, and then
    // the backend is taken out, so the next test starts with neither.
    void TearDown() override
    {
        connection = ora::Connection();
        ora::installBackend(nullptr);
    }
    // Makes the catalogue visible to the existence check. The row is inserted by the separate
    // program and so is committed at once, needing no commit on the tested connection.
    void listCatalog() const
    {
        sqlite3(path, QStringLiteral("insert into all_tables values ('MAPINFO', 'MAPINFO_MAPCATALOG');"));
    }

    QString path;
    QString catalog;
    std::shared_ptr<ora::testing::SqliteOraBackend> backend;
    ora::Connection connection;
};

TEST_F(StandInCatalog, AnEntryIsMadeBoundedNamedAndDeleted)
{
    // Has to come before the accessor's first question, because the accessor keeps the answer it
    // gets.
    listCatalog();
    const OracleTorvelMapcatalog accessor(connection);
    accessor.setNames(QStringLiteral("GIS"), QStringLiteral("ROADS"), QStringLiteral("13.3"), QStringLiteral("GEOM"));
    // The entry is found whatever the case of its names.
    accessor.setRect(QStringLiteral("gis"), QStringLiteral("roads"), QRectF(10, 20, 100, 50));
    accessor.setXYColumnNames(QStringLiteral("GIS"), QStringLiteral("ROADS"), {QStringLiteral("X"), QStringLiteral("Y")});
    // Without the commit the sqlite3 process below would not see the entry.
    connection.commit();
    // QRectF(10, 20, 100, 50) is x, y, width and height, while the catalogue keeps two corners: 10
    // + 100 gives 110 for DB_X_UR and 20 + 50 gives 70 for DB_Y_UR. RENDITIONTYPE has no default
    // in the table, so its 0 was written by the accessor.
    EXPECT_EQ(sqlite3(catalog, QStringLiteral("select SPATIALTYPE, TABLENAME, OWNERNAME, SPATIALCOLUMN, DB_X_LL, DB_Y_LL, "
                                              "DB_X_UR, DB_Y_UR, XCOLUMNNAME, YCOLUMNNAME, RENDITIONTYPE from MAPINFO_MAPCATALOG")),
              QStringLiteral("13.3|ROADS|GIS|GEOM|10.0|20.0|110.0|70.0|X|Y|0\n"));
    EXPECT_TRUE(accessor.tableExists(QStringLiteral("gis"), QStringLiteral("Roads")));
    EXPECT_EQ(accessor.getSimpleValueCatalog(QStringLiteral("GIS"), QStringLiteral("ROADS"), QStringLiteral("SPATIALCOLUMN")),
              QVariant(QStringLiteral("GEOM")));

    // A second entry of the same table and owner breaks the unique index.
    EXPECT_THROW(accessor.setNames(QStringLiteral("GIS"), QStringLiteral("ROADS"), QStringLiteral("13.3"), QStringLiteral("G")),
                 ora::Exception);
    // Also shows that the connection still works after the refused insert.
    accessor.deleteTable(QStringLiteral("GIS"), QStringLiteral("ROADS"));
    connection.commit();
    // Zero means both that the first entry is gone and that the refused one left no row.
    EXPECT_EQ(sqlite3(catalog, QStringLiteral("select count(*) from MAPINFO_MAPCATALOG")), QStringLiteral("0\n"));
}

TEST_F(StandInCatalog, WithoutTheCatalogueNothingIsWrittenAndTheAnswerIsKeptUntilForgotten)
{
    // all_tables is still empty here, so the first write below makes the accessor learn and keep
    // the answer that there is no catalogue.
    const OracleTorvelMapcatalog accessor(connection);
    using Write = std::function<void()>;
    // One call for each way of changing the catalogue, wrapped so that the loop can check each for
    // the same exception.
    const Write writes[] = {
        [&] { accessor.setRect(QStringLiteral("GIS"), QStringLiteral("ROADS"), QRectF(0, 0, 1, 1)); },
        [&] { accessor.setXYColumnNames(QStringLiteral("GIS"), QStringLiteral("ROADS"), {QStringLiteral("X"), QStringLiteral("Y")}); },
        [&] { accessor.updateStringValue(QStringLiteral("GIS"), QStringLiteral("ROADS"), QStringLiteral("symbol"), QString()); },
        [&] { accessor.setNames(QStringLiteral("GIS"), QStringLiteral("ROADS"), QStringLiteral("13.3"), QStringLiteral("G")); },
        [&] { accessor.deleteTable(QStringLiteral("GIS"), QStringLiteral("ROADS")); },
    };
    for (const Write &write : writes)
        EXPECT_THROW(write(), dp::MapCatalogNotExistsException);

    // The catalogue is listed now, yet the next check still says no: the answer comes from the
    // accessor's memory until clearExistStatus() drops it and the database is asked again.
    listCatalog();
    EXPECT_FALSE(accessor.checkExist());
    accessor.clearExistStatus();
    EXPECT_TRUE(accessor.checkExist());
    accessor.setNames(QStringLiteral("GIS"), QStringLiteral("ROADS"), QStringLiteral("13.3"), QStringLiteral("G"));
    connection.commit();
    // One row, from the last setNames() alone. Had the refused setNames() stored its row for the
    // same table and owner, the unique index would have stopped this one.
    EXPECT_EQ(sqlite3(catalog, QStringLiteral("select count(*) from MAPINFO_MAPCATALOG")), QStringLiteral("1\n"));
}

// Here no SQL is executed: the fake gives scripted answers and records statements and binds, which
// the tests then read.
class FakeCatalog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        norvia::testing::shippedFactory();
        fake = std::make_shared<FakeOraBackend>();
        // The (?s) lets the dot match line breaks too, so a statement of several lines is also
        // covered and reports one affected row.
        fake->affectPattern(QStringLiteral("(?s).*"), 1);
        ora::installBackend(fake);
        connection = ora::Connection(QString(), QString(), QString());
    }
    void TearDown() override
    {
        connection = ora::Connection();
        ora::installBackend(nullptr);
    }

    std::shared_ptr<FakeOraBackend> fake;
    ora::Connection connection;
};

TEST_F(FakeCatalog, TheCreationScriptTakesThePasswordSettingQuotedAndRefusesWhatItCannotWrite)
{
    const OracleTorvelMapcatalog accessor(connection);
    struct Case
    {
        const char *password;
        const char *written; // null: refused
    };
    // An empty password and one with a double quote are refused, since the password stands between
    // double quotes. In the last case the quotes keep the blank and the capital, and the
    // apostrophe is doubled because the whole create user statement is itself inside a string
    // literal: it's becomes it''s.
    const Case cases[] = {
        {"", nullptr},
        {"pa\"ss", nullptr},
        {"it's Secret", "create user mapinfo identified by \"it''s Secret\"'; "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.password);
        // The same accessor serves the three cases, so the setting has to be read each time the
        // script is made, not once when the accessor is built.
        SignalingSettings().setValue(OracleTorvelMapcatalog::PasswordSetting, QString::fromUtf8(c.password));
        // A plain EXPECT_THROW would not do, as the message must also name the setting that has to
        // be changed.
        if (!c.written) {
            try {
                accessor.sqlCreateString();
                ADD_FAILURE() << "the script was made";
            } catch (const std::logic_error &e) {
                EXPECT_NE(std::string(e.what()).find("catalogSchemaPassword"), std::string::npos) << e.what();
            }
            continue;
        }
        const QString script = accessor.sqlCreateString();
        EXPECT_TRUE(script.contains(QString::fromUtf8(c.written))) << script.toStdString();
        // The user is created only when all_users has no MAPINFO, so the script can be run where
        // that user already exists.
        EXPECT_TRUE(script.startsWith(QStringLiteral("declare cnt number(1); begin  select count(*) into cnt from all_users "
                                                     "where username = 'MAPINFO'; if cnt = 0 then ")));
        EXPECT_TRUE(script.endsWith(QStringLiteral("end if; end;")));
    }
}

TEST_F(FakeCatalog, TheFillKeepsEachRowsOwnerAndCommitsWithAnUnreadableSystemLeftEmpty)
{
    const QString wgs = QStringLiteral("GEOGCS[\"WGS 84\",DATUM[\"WGS_1984\",SPHEROID[\"WGS 84\",6378137,298.257223563]],"
                                       "PRIMEM[\"Greenwich\",0],UNIT[\"degree\",0.0174532925199433]]");
    // Two distinct systems are scripted, one readable and one not, to take the fill through both
    // of its branches.
    fake->answer(QStringLiteral("select distinct coordinatesystem from mapinfo.mapinfo_mapcatalog "),
                 {FakeOraBackend::column(QStringLiteral("COORDINATESYSTEM"), ora::TypeText, QStringLiteral("VARCHAR2"))},
                 {{wgs}, {QStringLiteral("NOT A SYSTEM")}});
    const OracleTorvelMapcatalog accessor(connection);
    accessor.setUpFromMetadata();

    const QStringList statements = fake->statements();
    // Stops the test on another count, because the statements are indexed below: the fill itself,
    // the select of distinct systems, one update for each of the two systems, and the commit.
    ASSERT_EQ(statements.size(), 5) << statements.join(QLatin1Char('\n')).toStdString();
    // The owner comes from each metadata row, not from the connected user.
    EXPECT_TRUE(statements[0].contains(QStringLiteral("a.owner AS OWNERNAME")));
    EXPECT_TRUE(statements[0].contains(QStringLiteral("(SELECT SDO_LB FROM TABLE(a.DIMINFO) WHERE sdo_dimname='X' ) AS DB_X_LL")));
    // The updates follow the order of the scripted rows. Each finds its rows by the old text, so
    // entries sharing a system are changed together.
    EXPECT_EQ(statements[2], QStringLiteral("update mapinfo.mapinfo_mapcatalog set coordinatesystem = :prj where coordinatesystem = :wkt"));
    EXPECT_EQ(statements[3], QStringLiteral("update mapinfo.mapinfo_mapcatalog set coordinatesystem = NULL where coordinatesystem = :wkt"));
    EXPECT_EQ(statements[4], QStringLiteral("commit"));
    // The statement text shows just the placeholder, so the written value is taken from the
    // recorded binds. There is one :prj, since the unreadable system is set to NULL in the text
    // itself.
    QStringList prj;
    for (const auto &event : fake->events())
        if (event.kind == FakeOraBackend::Event::Bind && event.text == QLatin1String(":prj"))
            prj << ora::toText(event.value);
    ASSERT_EQ(prj.size(), 1);
    EXPECT_TRUE(prj.first().startsWith(QStringLiteral("'Earth Projection 1, 104"))) << prj.first().toStdString();
}

} // namespace
