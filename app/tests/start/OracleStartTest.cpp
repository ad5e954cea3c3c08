// The built program with the Oracle plug-in of the build, started on a
// display of its own: without an Oracle client the plug-in's provider
// cannot start, which the program logs, shows no box for, and runs on;
// with the SQLite stand-in named the provider starts, and a user connects
// to a known connection and exports the open TAB table into the database,
// whose rows the sqlite3 program then reads, refreshes a TAB file linked to
// a table of it, whose local copy GDAL then reads, and opens a table of it
// onto a map, whose rows show in the styles they keep.

#include <norvia/testing/TestSupport.h>
#include <norvia/testing/XvfbSession.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QThread>

using norvia::testing::XvfbSession;

namespace {

// Matched between "^" and "$" as a regular expression and also compared as plain text, so it must
// stay free of characters that a regular expression treats specially.
const QString MainTitle = QStringLiteral("ГИС Норвия");

using norvia::testing::sampleTabCopy;

// Runs one command through the sqlite3 program and returns what it printed. A failure is recorded
// but does not stop the test, and the caller still gets whatever output there was, so a command
// that may fail must not be used merely to probe the database.
QString sqlite3(const QString &path, const QString &command)
{
    // The program may be writing the database: wait for its lock, not fail on it.
    QProcess process;
    // The timeout is in milliseconds. sqlite3 gives up on a lock after 20 s, before the 30 s wait
    // below runs out, so a lock that stays held ends in sqlite3's own error text rather than a
    // bare timeout.
    process.start(QStringLiteral("sqlite3"), {QStringLiteral("-cmd"), QStringLiteral(".timeout 20000"), path, command});
    // ADD_FAILURE rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        ADD_FAILURE() << "sqlite3 " << command.toStdString() << ": " << process.readAllStandardError().toStdString();
    // Trimming drops the newline that ends the output, so callers can compare a count with "1" or
    // "0" directly.
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// The dictionary of one schema GIS, as the Oracle provider reads it.
const char *const Dictionary =
    "create table dual(\"user\" VARCHAR2(30)); insert into dual values ('GIS');"
    "create table all_users(USERNAME VARCHAR2(30)); insert into all_users values ('GIS');"
    "create table all_tables(OWNER VARCHAR2(30), TABLE_NAME VARCHAR2(30), IOT_NAME VARCHAR2(30));"
    "create table all_views(OWNER VARCHAR2(30), VIEW_NAME VARCHAR2(30));"
    "create table all_indexes(OWNER VARCHAR2(30), INDEX_NAME VARCHAR2(30), UNIQUENESS VARCHAR2(9));"
    "create table all_ind_columns(INDEX_OWNER VARCHAR2(30), INDEX_NAME VARCHAR2(30), TABLE_NAME VARCHAR2(30), "
    "COLUMN_NAME VARCHAR2(30));"
    "create table USER_SDO_GEOM_METADATA(TABLE_NAME VARCHAR2(32), COLUMN_NAME VARCHAR2(32), DIMINFO VARCHAR2(4000), "
    "SRID NUMBER);"
    "create table sdo_coord_ref_system(SRID NUMBER, COORD_REF_SYS_NAME VARCHAR2(80), COORD_REF_SYS_KIND VARCHAR2(24), "
    "IS_LEGACY VARCHAR2(5), LEGACY_WKTEXT VARCHAR2(2046), IS_VALID VARCHAR2(5), SUPPORTS_SDO_GEOMETRY VARCHAR2(5));";

// The MapInfo catalogue of tables, as the provider reads it.
const char *const MapCatalog =
    "create table MAPINFO_MAPCATALOG(SPATIALTYPE FLOAT, TABLENAME VARCHAR2(32), OWNERNAME VARCHAR2(32), "
    "SPATIALCOLUMN VARCHAR2(32), DB_X_LL FLOAT, DB_Y_LL FLOAT, DB_X_UR FLOAT, DB_Y_UR FLOAT, "
    "COORDINATESYSTEM VARCHAR2(1024), SYMBOL VARCHAR2(254), XCOLUMNNAME VARCHAR2(32), YCOLUMNNAME VARCHAR2(32), "
    "RENDITIONTYPE INTEGER, RENDITIONCOLUMN VARCHAR2(32), RENDITIONTABLE VARCHAR2(32));";

// The session's settings: Russian texts, the user's keys and, when asked, the
// connection the user made before (the provider keeps it, never its password).
void writeSettings(const XvfbSession &x, const QVariantHash &shortcuts, bool savedConnection)
{
    // The path comes from the session's environment, which is also what the program is started
    // with, so the program finds this file. Call this before the start; the settings reach the
    // disk at the latest when this object is destroyed on return.
    QSettings settings(x.environment().value(QStringLiteral("XDG_CONFIG_HOME")) + QStringLiteral("/KOLVAT/Norvia.GIS.ini"),
                       QSettings::IniFormat);
    // The tests find dialogs by their Russian titles, so the language must be set for those
    // searches to match.
    settings.setValue(QStringLiteral("Language"), QStringLiteral("ru"));
    // The hash maps an action's name to its key sequence, such as "OpenDB" to "Ctrl+Alt+4". The
    // keys sent later work only for the actions bound here.
    settings.setValue(QStringLiteral("Shortcuts"), shortcuts);
    if (!savedConnection)
        return;
    // QSettings numbers array entries from 1 in the file: index 0 below is written as
    // OracleConnections/1/host and so on, beside OracleConnections/size = 1.
    settings.beginWriteArray(QStringLiteral("OracleConnections"), 1);
    settings.setArrayIndex(0);
    settings.setValue(QStringLiteral("host"), QStringLiteral("gis01"));
    settings.setValue(QStringLiteral("port"), 1521);
    settings.setValue(QStringLiteral("database"), QStringLiteral("ORCL"));
    settings.setValue(QStringLiteral("user"), QStringLiteral("GIS"));
    settings.endArray();
}

// The program over the stand-in on a display of its own, driven by keys,
// its error stream gathered for the failure messages.
class StandInProgram
{
public:
    // Blocks until the main window is up or 120 s have passed. A constructor cannot report failure
    // through a return value, so window stays 0 then, and the test must check it before sending
    // any keys.
    StandInProgram(XvfbSession &x, const QProcessEnvironment &environment, const QStringList &arguments) : m_x(x)
    {
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(NORVIA_PROGRAM), arguments);
        window = x.waitForWindow(QLatin1Char('^') + MainTitle + QLatin1Char('$'), 120000);
        readLog();
    }

    // Moves what the program has written to its error stream into log. Reading empties the
    // process's buffer, so the text has to be added up here, and code that reads the stream by
    // another way would take lines from log.
    void readLog()
    {
        // Nothing runs an event loop while the test blocks, so this wait is what lets QProcess
        // read the pipes. It also paces the loops that poll through readLog, by up to 100 ms a
        // pass.
        program.waitForReadyRead(100);
        log += QString::fromUtf8(program.readAllStandardError());
    }
    // Sends a key combination in xdotool's spelling, such as "ctrl+alt+1", to the target window.
    void key(unsigned long target, const QString &keys)
    {
        // The key command below names no window and goes to whichever has the focus. With --sync
        // xdotool returns only once the focus has moved, so the keys cannot land in the window
        // focused before.
        m_x.xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(target)});
        m_x.xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys});
        // xdotool does not wait for the program to act on the key, so this leaves it a moment
        // before the next step.
        QThread::msleep(300);
    }
    // The user's key for "Подключиться к БД...", then Enter on the connection
    // the dialog offers; false when no dialog came.
    bool connect()
    {
        // So far only the window's appearance has been waited for; the pause gives the program
        // time to become ready for keys.
        QThread::msleep(2000);
        // Works only if the test has bound OpenMezzan to Ctrl+Alt+1 through writeSettings. The
        // saved connection written there is what the dialog then has to offer.
        key(window, QStringLiteral("ctrl+alt+1"));
        const unsigned long choice = m_x.waitForWindow(QStringLiteral("^Подключение к базе данных$"), 30000);
        readLog();
        if (choice == 0)
            return false;
        key(choice, QStringLiteral("Return"));
        // An empty name is taken to mean that the window is gone. The result of the wait is not
        // used: true from this method says that the dialog came and was answered, not that a
        // connection was made.
        XvfbSession::waitUntil([&] { return m_x.windowName(choice).isEmpty(); }, 20000);
        return true;
    }
    // As the window's close button, asked again until the program ends.
    void close()
    {
        // Up to 45 requests, each followed by a wait of at most 2 s, give the program about 90 s.
        // The wait returns as soon as the program ends, and nothing is sent if it has ended
        // already. Running out of tries is not reported here, so the tests check the state
        // afterwards.
        for (int i = 0; i < 45 && program.state() != QProcess::NotRunning; ++i) {
            m_x.requestClose(window);
            program.waitForFinished(2000);
        }
    }

    // Its destructor kills the program if it is still running, so a test that returns early on a
    // failed assertion leaves no process behind.
    QProcess program;
    QString log;
    // 0 means that no main window appeared in time.
    unsigned long window = 0;

private:
    // Borrowed, not owned: the session must outlive this object, so the tests declare it first.
    XvfbSession &m_x;
};

} // namespace

// Starts the program with a table open and no database named, waits for the plug-in's error in the
// log, then checks that the main window is the only titled window on the screen and that the
// program closes normally.
TEST(OracleStart, WithoutAClientThePlugInIsLoadedItsFailureLoggedAndTheProgramRuns)
{
    // Checked before anything is started, so a machine without the tools skips the test instead of
    // failing it.
    const QStringList missing = XvfbSession::missingTools();
    if (!missing.isEmpty())
        GTEST_SKIP() << "Not installed: " << missing.join(' ').toStdString() << " (scripts/install-deps.sh)";
    // Without this check a plug-in that was not built would show only as a log line that never
    // comes, after a full minute of waiting.
    ASSERT_TRUE(QFileInfo::exists(QStringLiteral(NORVIA_ORACLE_PLUGIN)));

    XvfbSession x;
    ASSERT_TRUE(x.isRunning()) << x.error().toStdString();
    QProcess program;
    program.setProcessEnvironment(x.environment());
    program.start(QStringLiteral(NORVIA_PROGRAM), {sampleTabCopy(QStringLiteral("polygon_without_index"))});
    const unsigned long window = x.waitForWindow(QLatin1Char('^') + MainTitle + QLatin1Char('$'), 120000);
    ASSERT_NE(window, 0u) << program.readAllStandardError().toStdString();

    // The plug-in's load error is logged; no box or notification window is shown for it.
    QString log;
    const QString failure = QStringLiteral("OraclePlugin: Ошибка инициализации модуля. Oracle client not available");
    // The result is dropped on purpose: the check below looks at the same log and prints it in
    // full when the message is absent.
    XvfbSession::waitUntil(
        [&] {
            // Each pass lets QProcess read for up to 100 ms and appends what came, so a message
            // arriving in pieces is still found once it is complete.
            program.waitForReadyRead(100);
            log += QString::fromUtf8(program.readAllStandardError());
            return log.contains(failure);
        },
        60000);
    EXPECT_TRUE(log.contains(failure)) << log.toStdString();
    // Lists the titles of the windows now on the screen. The pattern "." needs at least one
    // character, so windows without a title are left out. xdotool prints one decimal id a line,
    // which is turned back into a number to ask for the name.
    const auto visible = [&] {
        QStringList names;
        for (const QString &id : x.xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                            QStringLiteral(".")})
                                     .split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            names << x.windowName(id.toULong());
        return names;
    };
    // The splash screen may still be going.
    EXPECT_TRUE(XvfbSession::waitUntil([&] { return visible() == QStringList{MainTitle}; }, 60000)) << visible().join(", ").toStdString();

    for (int i = 0; i < 45 && program.state() != QProcess::NotRunning; ++i) {
        x.requestClose(window);
        program.waitForFinished(2000);
    }
    // The exit status and code below mean something only for a process that has ended, so this
    // check is fatal and comes first.
    ASSERT_EQ(program.state(), QProcess::NotRunning);
    // Tells a crash from a return: the exit code is valid only after a normal exit.
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
}

// Checks only that the provider starts over the database and that the program closes normally;
// nobody connects. The database therefore holds just the table dual, while the tests that connect
// load the whole Dictionary.
TEST(OracleStart, WithTheStandInNamedTheProviderStartsAndTheProgramRuns)
{
    const QStringList missing = XvfbSession::missingTools();
    if (!missing.isEmpty())
        GTEST_SKIP() << "Not installed: " << missing.join(' ').toStdString() << " (scripts/install-deps.sh)";
    const QString database = QDir(norvia::testing::newScratchDir()).filePath(QStringLiteral("gis.db"));
    QProcess sqlite;
    sqlite.start(QStringLiteral("sqlite3"), {database, QStringLiteral("create table dual(\"user\" VARCHAR2(30));"
                                                                       "insert into dual values ('GIS');")});
    // False covers sqlite3 not starting, running over 30 s or rejecting the statements; the order
    // matters, since the exit code is read only after the process has finished.
    ASSERT_TRUE(sqlite.waitForFinished(30000) && sqlite.exitCode() == 0) << sqlite.readAllStandardError().toStdString();

    XvfbSession x;
    ASSERT_TRUE(x.isRunning()) << x.error().toStdString();
    QProcessEnvironment environment = x.environment();
    // The variable's value begins with the path of the main database. The later tests add other
    // schemas to it as ";NAME=path".
    environment.insert(QStringLiteral("NORVIA_ORACLE_STANDIN"), database);
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(NORVIA_PROGRAM), {sampleTabCopy(QStringLiteral("polygon_without_index"))});
    const unsigned long window = x.waitForWindow(QLatin1Char('^') + MainTitle + QLatin1Char('$'), 120000);
    ASSERT_NE(window, 0u) << program.readAllStandardError().toStdString();

    QString log;
    // The text waited for is the end of the full message checked below, so once it is in the log
    // the start of that message is there too.
    XvfbSession::waitUntil(
        [&] {
            program.waitForReadyRead(100);
            log += QString::fromUtf8(program.readAllStandardError());
            return log.contains(QLatin1String("SQLite stand-in"));
        },
        60000);
    EXPECT_TRUE(log.contains(QStringLiteral("OraclePlugin: Oracle databases are answered by the SQLite stand-in"))) << log.toStdString();

    for (int i = 0; i < 45 && program.state() != QProcess::NotRunning; ++i) {
        x.requestClose(window);
        program.waitForFinished(2000);
    }
    // Takes in what was written during the shutdown, so the check for the client error covers the
    // whole run.
    log += QString::fromUtf8(program.readAllStandardError());
    EXPECT_FALSE(log.contains(QLatin1String("Oracle client not available"))) << log.toStdString();
    ASSERT_EQ(program.state(), QProcess::NotRunning);
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
}

// Connects by key, exports the open table by a second key, and watches the database file from
// outside until rows appear. What arrived is then compared with what GDAL counts in the TAB file,
// so the program's own report of success is not relied on.
TEST(OracleStart, AUserConnectsToTheStandInAndExportsTheOpenTableIntoIt)
{
    const QStringList missing = XvfbSession::missingTools();
    if (!missing.isEmpty())
        GTEST_SKIP() << "Not installed: " << missing.join(' ').toStdString() << " (scripts/install-deps.sh)";
    const QDir dir(norvia::testing::newScratchDir());
    const QString database = dir.filePath(QStringLiteral("gis.db"));
    const QString mdsys = dir.filePath(QStringLiteral("mdsys.db"));
    // The tables must be in place before the program starts, as it looks up schemas, keys and
    // metadata in them.
    sqlite3(database, QString::fromLatin1(Dictionary));
    // A second file for the schema MDSYS, left without rows: the table has to exist for queries,
    // but no system is described in it.
    sqlite3(mdsys, QStringLiteral("create table cs_srs(SRID NUMBER, WKTEXT VARCHAR2(2046));"));
    const QString table = sampleTabCopy(QStringLiteral("polygon_without_index"));

    XvfbSession x;
    ASSERT_TRUE(x.isRunning()) << x.error().toStdString();
    // OpenMezzan is the key that connect() presses and ExportDB the one pressed after it. The last
    // argument saves a connection, so that Enter alone is enough in the connection dialog.
    writeSettings(x,
                  QVariantHash{{QStringLiteral("OpenMezzan"), QStringLiteral("Ctrl+Alt+1")},
                               {QStringLiteral("ExportDB"), QStringLiteral("Ctrl+Alt+2")}},
                  true);
    QProcessEnvironment environment = x.environment();
    // Gives a value of the form "gis.db;MDSYS=mdsys.db", with full paths: the first file answers
    // by default and the second for the named schema.
    environment.insert(QStringLiteral("NORVIA_ORACLE_STANDIN"), database + QStringLiteral(";MDSYS=") + mdsys);
    StandInProgram run(x, environment, {table});
    ASSERT_NE(run.window, 0u) << run.log.toStdString();
    QProcess &program = run.program;
    const unsigned long window = run.window;
    // A reference, not a copy: messages printed further down then include all that readLog has
    // gathered since.
    QString &log = run.log;
    const auto readLog = [&run] { run.readLog(); };
    const auto key = [&run](unsigned long target, const QString &keys) { run.key(target, keys); };
    ASSERT_TRUE(run.connect()) << log.toStdString();

    key(window, QStringLiteral("ctrl+alt+2"));
    // Anchored at the start only, so the title may go on after these words.
    const unsigned long dialog = x.waitForWindow(QStringLiteral("^Экспорт таблицы в СУБД"), 30000);
    ASSERT_NE(dialog, 0u) << log.toStdString();
    // The dialog looks up the table's EPSG code first.
    QThread::msleep(3000);
    key(dialog, QStringLiteral("Return"));
    // Polls the database rather than the window. The first query asks whether the table exists,
    // and only then does && let the second count its rows: counting in a table not yet created
    // would make sqlite3 fail and mark the test as failed.
    const bool exported = XvfbSession::waitUntil(
        [&] {
            readLog();
            return sqlite3(database, QStringLiteral("select count(*) from sqlite_master where name = 'polygon_without_index'")) ==
                   QLatin1String("1") &&
                   sqlite3(database, QStringLiteral("select count(*) from polygon_without_index")) != QLatin1String("0");
        },
        60000);
    ASSERT_TRUE(exported) << log.toStdString();
    // Rows can be visible before the export is over, so the counts below wait for the dialog to
    // go.
    XvfbSession::waitUntil([&] { return x.windowName(dialog).isEmpty(); }, 30000);

    // Every feature of the TAB table, as GDAL counts them, became a row with its polygon.
    QProcess ogr;
    // Read-only, summary only, all layers: the output holds the feature count without listing the
    // features.
    ogr.start(QStringLiteral("ogrinfo"), {QStringLiteral("-ro"), QStringLiteral("-so"), QStringLiteral("-al"), table});
    ASSERT_TRUE(ogr.waitForFinished(60000));
    const QString summary = QString::fromUtf8(ogr.readAllStandardOutput());
    // Takes the text after the label, then its first line: "Feature Count: 12" followed by more
    // lines gives "12". Without the label the result is empty, which the next check reports.
    const QString count = summary.section(QStringLiteral("Feature Count: "), 1).section(QLatin1Char('\n'), 0, 0).trimmed();
    EXPECT_FALSE(count.isEmpty()) << summary.toStdString();
    EXPECT_EQ(sqlite3(database, QStringLiteral("select count(*) from polygon_without_index")), count);
    // Counts the rows that break the rule, so "0" is the good answer. In LIKE the underscore
    // stands for one character, so both 2003, a polygon, and 2007, a multipolygon, are accepted.
    EXPECT_EQ(sqlite3(database, QStringLiteral("select count(*) from polygon_without_index where NORVIA_ID is null or "
                                                "GEOMETRY not like 'SDO_GEOMETRY(200_,%'")),
              QStringLiteral("0"));
    // sqlite3 separates columns with "|" and puts each row on its own line, so a second metadata
    // row would also fail the comparison.
    EXPECT_EQ(sqlite3(database, QStringLiteral("select TABLE_NAME, COLUMN_NAME from USER_SDO_GEOM_METADATA")),
              QStringLiteral("polygon_without_index|GEOMETRY"));

    run.close();
    ASSERT_EQ(program.state(), QProcess::NotRunning);
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
}

// Opens a TAB file whose header links it to ROADS, answers the password window, presses the
// refresh key and rereads the file with GDAL until it holds the rows of the database. Lastly the
// header is checked, since the refresh must leave the link in place.
TEST(OracleStart, AUserRefreshesATabFileLinkedToAStandInTable)
{
    const QStringList missing = XvfbSession::missingTools();
    if (!missing.isEmpty())
        GTEST_SKIP() << "Not installed: " << missing.join(' ').toStdString() << " (scripts/install-deps.sh)";
    const QDir dir(norvia::testing::newScratchDir());
    const QString database = dir.filePath(QStringLiteral("gis.db"));
    const QString mapinfo = dir.filePath(QStringLiteral("mapinfo.db"));
    // The unique index over ID gives ROADS a key column. ROADS itself is not put into all_tables,
    // since the query in the TAB header names it and no list of tables is opened here.
    sqlite3(database, QString::fromLatin1(Dictionary) +
                          QStringLiteral("insert into all_tables values ('MAPINFO', 'MAPINFO_MAPCATALOG', NULL);"
                                         "insert into all_indexes values ('GIS', 'ROADS_PK', 'UNIQUE');"
                                         "insert into all_ind_columns values ('GIS', 'ROADS_PK', 'ROADS', 'ID');"
                                         "create table ROADS(ID NUMBER(10) UNIQUE, NAME VARCHAR2(40), SHAPE SDO_GEOMETRY);"
                                         "insert into ROADS values (1, 'Северная', "
                                         "'SDO_GEOMETRY(2001, 8307, SDO_POINT_TYPE(1, 2, NULL), NULL, NULL)');"
                                         "insert into ROADS values (2, 'Южная', "
                                         "'SDO_GEOMETRY(2001, 8307, SDO_POINT_TYPE(3, 4, NULL), NULL, NULL)');"));
    // The catalogue names the table's system: the stand-in has no Spatial metadata.
    sqlite3(mapinfo, QString::fromLatin1(MapCatalog) +
                         QStringLiteral("insert into MAPINFO_MAPCATALOG values (13.3, 'ROADS', 'GIS', 'SHAPE', 0, 0, 10, 10, "
                                        "'Earth Projection 1, 104', NULL, 'NO_COLUMN', 'NO_COLUMN', 0, NULL, NULL);"));

    // A linked TAB file as other software leaves one: an old local copy and the link in its header.
    const QString table = sampleTabCopy(QStringLiteral("first_table"));
    {
        // The inner scope closes the file at its end, so the changed header is on disk before the
        // program opens the table.
        QFile tab(table);
        ASSERT_TRUE(tab.open(QIODevice::ReadOnly));
        // Latin-1 maps each byte to one character and back, so bytes of any other encoding in the
        // header survive the round trip unchanged.
        QString header = QString::fromLatin1(tab.readAll());
        tab.close();
        header.replace(QStringLiteral("Type NATIVE"), QStringLiteral("Type LINKED"));
        // The metadata block holds the link: the query, the connection and the toolkit. The
        // connection string gives database, server and user but no password, which is what brings
        // up the password window below.
        header += QStringLiteral("begin_metadata\n\"\\IsReadOnly\" = \"FALSE\"\n\"\\DATALINK\" = \"\"\n"
                                 "\"\\DATALINK\\Query\" = \"select * from ROADS\"\n"
                                 "\"\\DATALINK\\ConnectionString\" = \"DATABASE=ORCL;SRVR=gis01;UID=GIS\"\n"
                                 "\"\\DATALINK\\Toolkit\" = \"ORAINET\"\nend_metadata\n");
        ASSERT_TRUE(tab.open(QIODevice::WriteOnly | QIODevice::Truncate));
        tab.write(header.toLatin1());
    }

    XvfbSession x;
    ASSERT_TRUE(x.isRunning()) << x.error().toStdString();
    // No connection is saved this time: the one to use comes from the TAB header alone.
    writeSettings(x, QVariantHash{{QStringLiteral("RefreshDbTables"), QStringLiteral("Ctrl+Alt+3")}}, false);
    QProcessEnvironment environment = x.environment();
    environment.insert(QStringLiteral("NORVIA_ORACLE_STANDIN"), database + QStringLiteral(";MAPINFO=") + mapinfo);
    // StandInProgram does not fit here, as its constructor waits for the main window, while in
    // this test the password window has to be answered first.
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(NORVIA_PROGRAM), {table});
    // The header holds no password: the program asks for it, the user name filled in.
    const unsigned long password = x.waitForWindow(QStringLiteral("^Аутентификация$"), 120000);
    ASSERT_NE(password, 0u) << program.readAllStandardError().toStdString();
    x.xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(password)});
    // The focus begins in the user name, which is filled in already; Tab moves on to the password.
    x.xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("Tab")});
    x.xdotool({QStringLiteral("type"), QStringLiteral("--clearmodifiers"), QStringLiteral("s3cret")});
    x.xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("Return")});
    const unsigned long window = x.waitForWindow(QLatin1Char('^') + MainTitle + QLatin1Char('$'), 120000);
    ASSERT_NE(window, 0u) << program.readAllStandardError().toStdString();
    QString log;
    // Reads the NAME of each feature from the TAB file on disk, in file order, and gathers the
    // program's log on the way. It is called again and again while the program may be rewriting
    // the file, so an incomplete list is simply a pass that does not match yet.
    const auto localNames = [&] {
        program.waitForReadyRead(100);
        log += QString::fromUtf8(program.readAllStandardError());
        QProcess ogr;
        ogr.start(QStringLiteral("ogrinfo"), {QStringLiteral("-ro"), QStringLiteral("-al"), table});
        ogr.waitForFinished(60000);
        QStringList names;
        // Without -so ogrinfo prints every feature, one field a line, as in "NAME (String) =
        // Южная". The prefix is 16 characters long, so mid(16) leaves the value.
        for (const QString &line : QString::fromUtf8(ogr.readAllStandardOutput()).split(QLatin1Char('\n')))
            if (line.trimmed().startsWith(QLatin1String("NAME (String) = ")))
                names << line.trimmed().mid(16);
        return names;
    };
    QThread::msleep(2000);
    x.xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(window)});
    x.xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("ctrl+alt+3")});
    // The whole list is compared, in the order the rows were inserted, so a row left over from the
    // old local copy would fail the test as well.
    const QStringList expected{QStringLiteral("Северная"), QStringLiteral("Южная")};
    EXPECT_TRUE(XvfbSession::waitUntil([&] { return localNames() == expected; }, 60000)) << log.toStdString();

    QFile tab(table);
    ASSERT_TRUE(tab.open(QIODevice::ReadOnly));
    const QByteArray header = tab.readAll();
    // The refresh replaces the data, not the nature of the table: it must still be a linked one
    // with its toolkit.
    EXPECT_TRUE(header.contains("ORAINET"));
    EXPECT_TRUE(header.contains("Type LINKED"));
    // The password typed above must not have been written into the header.
    EXPECT_FALSE(header.contains("PWD"));

    for (int i = 0; i < 45 && program.state() != QProcess::NotRunning; ++i) {
        x.requestClose(window);
        program.waitForFinished(2000);
    }
    ASSERT_EQ(program.state(), QProcess::NotRunning);
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
}

// Connects, opens PARCELS from the list of tables with Enter, and judges the map from screenshots:
// one red and one blue area of equal size, side by side, show that geometry and row styles both
// came through.
TEST(OracleStart, AUserOpensAStandInTableOnAMapAndItsRowsShowInTheirOwnStyles)
{
    const QStringList missing = XvfbSession::missingTools();
    if (!missing.isEmpty())
        GTEST_SKIP() << "Not installed: " << missing.join(' ').toStdString() << " (scripts/install-deps.sh)";
    const QDir dir(norvia::testing::newScratchDir());
    const QString database = dir.filePath(QStringLiteral("gis.db"));
    const QString mapinfo = dir.filePath(QStringLiteral("mapinfo.db"));
    // PARCELS: a red square west of a blue one, each row's style in MI_STYLE, as the catalogue says.
    sqlite3(database, QString::fromLatin1(Dictionary) +
                          QStringLiteral("insert into all_tables values ('MAPINFO', 'MAPINFO_MAPCATALOG', NULL);"
                                         "insert into all_tables values ('GIS', 'PARCELS', NULL);"
                                         "insert into all_indexes values ('GIS', 'PARCELS_PK', 'UNIQUE');"
                                         "insert into all_ind_columns values ('GIS', 'PARCELS_PK', 'PARCELS', 'ID');"
                                         "create table PARCELS(ID NUMBER(10) UNIQUE, MI_STYLE VARCHAR2(254), SHAPE SDO_GEOMETRY);"
                                         "insert into PARCELS values (1, 'Pen (1, 1, 0) Brush (2, 16711680, 16777215)', "
                                         "'SDO_GEOMETRY(2003, 8307, NULL, SDO_ELEM_INFO_ARRAY(1, 1003, 1), "
                                         "SDO_ORDINATE_ARRAY(0, 0, 10, 0, 10, 10, 0, 10, 0, 0))');"
                                         "insert into PARCELS values (2, 'Pen (1, 1, 0) Brush (2, 255, 16777215)', "
                                         "'SDO_GEOMETRY(2003, 8307, NULL, SDO_ELEM_INFO_ARRAY(1, 1003, 1), "
                                         "SDO_ORDINATE_ARRAY(20, 0, 30, 0, 30, 10, 20, 10, 20, 0))');"));
    // Unlike the ROADS entry of the refresh test, which has rendition type 0 and no column, this
    // one has type 1 and names MI_STYLE, the column that holds each row's style.
    sqlite3(mapinfo, QString::fromLatin1(MapCatalog) +
                         QStringLiteral("insert into MAPINFO_MAPCATALOG values (13.3, 'PARCELS', 'GIS', 'SHAPE', 0, 0, 30, 10, "
                                        "'Earth Projection 1, 104', NULL, 'NO_COLUMN', 'NO_COLUMN', 1, 'MI_STYLE', NULL);"));

    XvfbSession x;
    ASSERT_TRUE(x.isRunning()) << x.error().toStdString();
    writeSettings(x,
                  QVariantHash{{QStringLiteral("OpenMezzan"), QStringLiteral("Ctrl+Alt+1")},
                               {QStringLiteral("OpenDB"), QStringLiteral("Ctrl+Alt+4")}},
                  true);
    QProcessEnvironment environment = x.environment();
    // The stand-in answers for the user's schema GIS by its name too, as the table list names it.
    environment.insert(QStringLiteral("NORVIA_ORACLE_STANDIN"),
                       database + QStringLiteral(";MAPINFO=") + mapinfo + QStringLiteral(";GIS=") + database);
    // No file is passed, so whatever the map shows comes from the database.
    StandInProgram run(x, environment, QStringList());
    ASSERT_NE(run.window, 0u) << run.log.toStdString();
    QProcess &program = run.program;
    const unsigned long window = run.window;
    QString &log = run.log;
    const auto readLog = [&run] { run.readLog(); };
    const auto key = [&run](unsigned long target, const QString &keys) { run.key(target, keys); };
    ASSERT_TRUE(run.connect()) << log.toStdString();

    key(window, QStringLiteral("ctrl+alt+4"));
    const unsigned long tables = x.waitForWindow(QStringLiteral("^Открыть таблицы базы данных$"), 30000);
    readLog();
    ASSERT_NE(tables, 0u) << log.toStdString();
    // Accepts what the dialog offers by default. PARCELS can be in the list because, unlike ROADS
    // in the refresh test, it was entered in all_tables.
    key(tables, QStringLiteral("Return"));

    // The map shows both rows, each in its own fill: red to the west of blue.
    const QRect frame = x.windowGeometry(window);
    // The pixels of the colour within the main window, and their bounds.
    const auto find = [&](const QImage &screen, QRgb colour, QRect &bounds) {
        int count = 0;
        // The caller reuses the same rectangles on each pass, so bounds from an earlier screenshot
        // have to be cleared.
        bounds = QRect();
        // The limits keep to both the window and the screenshot, as a window may reach past the
        // edge of the screen, where there are no pixels to read.
        for (int row = std::max(frame.top(), 0); row <= std::min(frame.bottom(), screen.height() - 1); ++row)
            for (int column = std::max(frame.left(), 0); column <= std::min(frame.right(), screen.width() - 1); ++column) {
                const QRgb pixel = screen.pixel(column, row);
                // The differences of the three channels are added up and must stay below 30.
                // Against pure red, (250, 10, 5) gives 5 + 10 + 5 = 20 and counts; (255, 20, 20)
                // gives 40 and does not.
                if (std::abs(qRed(pixel) - qRed(colour)) + std::abs(qGreen(pixel) - qGreen(colour)) +
                        std::abs(qBlue(pixel) - qBlue(colour)) < 30) {
                    ++count;
                    // Uniting with an empty QRect gives the other one, so the first matching pixel
                    // sets the bounds and later ones widen them.
                    bounds |= QRect(column, row, 1, 1);
                }
            }
        return count;
    };
    // Filled by the last pass of the wait below. When it succeeds, both come from the same
    // screenshot and can be compared.
    QRect red, blue;
    const bool drawn = XvfbSession::waitUntil(
        [&] {
            readLog();
            const QImage screen = x.grabScreen();
            // The brushes in MI_STYLE give the colours: 16711680 is 0xFF0000, red, and 255 is
            // 0x0000FF, blue. More than 2000 pixels of each are asked for, so a few specks of
            // colour elsewhere in the window are not taken for a parcel.
            return find(screen, qRgb(255, 0, 0), red) > 2000 && find(screen, qRgb(0, 0, 255), blue) > 2000;
        },
        60000);
    ASSERT_TRUE(drawn) << log.toStdString();
    // Red spans 0 to 10 from west to east and blue 20 to 30, so a gap must remain between them on
    // the screen.
    EXPECT_LT(red.right(), blue.left());
    // Equal squares on one row of the map.
    EXPECT_NEAR(red.width(), blue.width(), 4);
    // Both squares run from 0 to 10 northward. The 4 pixels of tolerance leave room for rounding
    // at the edges.
    EXPECT_NEAR(red.top(), blue.top(), 4);
    EXPECT_NEAR(red.height(), blue.height(), 4);

    run.close();
    ASSERT_EQ(program.state(), QProcess::NotRunning);
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
}
