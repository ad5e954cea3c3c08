// The database commands of the main window over the Oracle plug-in answered
// by the SQLite stand-in: what a connection, an open table and a linked
// table enable, and what closing the connection takes away again; a linked
// table whose password the user cancels opens nothing and says why. A map of
// an Oracle table and a linked TAB file saved as a workspace (no password in
// it, valid by the schema) reopens both with their own layers.

#include <norvia/testing/DocumentWindowFixture.h>
#include <norvia/testing/TestSupport.h>

#include <norvia/dp/DataCatalog.h>
#include <norvia/dp/DataProvider.h>
#include <norvia/dp/Definitions.h>
#include <norvia/dp/LinkedObject.h>
#include <norvia/gui/ActionIds.h>
#include <norvia/gui/MapView.h>
#include <norvia/gui/WindowSystem.h>
#include <norvia/gui/PasswordDialog.h>
#include <norvia/render/DatabaseFeatureLayer.h>
#include <norvia/render/Map.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QProcess>

namespace norvia::testing {
namespace {

namespace ids = gui::ActionIds;

// Runs one command in the sqlite3 shell and returns what it printed. A timeout or a non-zero exit
// code is recorded as a non-fatal failure, so the caller carries on and the test still ends as
// failed.
QString sqlite3(const QString &path, const QString &command)
{
    QProcess process;
    process.start(QStringLiteral("sqlite3"), {path, command});
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        ADD_FAILURE() << "sqlite3: " << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

class DatabaseCommands : public DocumentWindowTest
{
protected:
    // The order matters: first the files, then the variable, then the base set-up, after which the
    // providers can be searched. A fatal failure here makes gtest skip the test body, though
    // TearDown still runs.
    void SetUp() override
    {
        scratch = QDir(newScratchDir());
        const QString database = scratch.filePath(QStringLiteral("gis.db"));
        const QString mapinfo = scratch.filePath(QStringLiteral("mapinfo.db"));
        // One schema GIS with the table ROADS, whose system the map catalogue names.
        sqlite3(database, QStringLiteral(
                              "create table dual(\"user\" VARCHAR2(30)); insert into dual values ('GIS');"
                              "create table all_users(USERNAME VARCHAR2(30)); insert into all_users values ('GIS');"
                              "create table all_tables(OWNER VARCHAR2(30), TABLE_NAME VARCHAR2(30), IOT_NAME VARCHAR2(30));"
                              "create table all_views(OWNER VARCHAR2(30), VIEW_NAME VARCHAR2(30));"
                              "create table USER_SDO_GEOM_METADATA(TABLE_NAME VARCHAR2(32), COLUMN_NAME VARCHAR2(32), "
                              "DIMINFO VARCHAR2(4000), SRID NUMBER);"
                              "create table sdo_coord_ref_system(SRID NUMBER, COORD_REF_SYS_NAME VARCHAR2(80), "
                              "COORD_REF_SYS_KIND VARCHAR2(24), IS_LEGACY VARCHAR2(5), LEGACY_WKTEXT VARCHAR2(2046), "
                              "IS_VALID VARCHAR2(5), SUPPORTS_SDO_GEOMETRY VARCHAR2(5));"
                              "create table all_indexes(OWNER VARCHAR2(30), INDEX_NAME VARCHAR2(30), UNIQUENESS VARCHAR2(9));"
                              "create table all_ind_columns(INDEX_OWNER VARCHAR2(30), INDEX_NAME VARCHAR2(30), "
                              "TABLE_NAME VARCHAR2(30), COLUMN_NAME VARCHAR2(30));"
                              "insert into all_tables values ('MAPINFO', 'MAPINFO_MAPCATALOG', NULL);"
                              "insert into all_indexes values ('GIS', 'ROADS_PK', 'UNIQUE');"
                              "insert into all_ind_columns values ('GIS', 'ROADS_PK', 'ROADS', 'ID');"
                              "create table ROADS(ID NUMBER(10) UNIQUE, NAME VARCHAR2(40), SHAPE SDO_GEOMETRY);"
                              "insert into ROADS values (1, 'Северная', "
                              "'SDO_GEOMETRY(2001, 8307, SDO_POINT_TYPE(1, 2, NULL), NULL, NULL)');"));
        // The row ties GIS.ROADS to its SHAPE column, with bounds from 0 to 10 on both axes, which
        // hold the one point (1, 2). Projection 1 with datum 104 is longitude/latitude on WGS 84.
        sqlite3(mapinfo, QStringLiteral(
                             "create table MAPINFO_MAPCATALOG(SPATIALTYPE FLOAT, TABLENAME VARCHAR2(32), "
                             "OWNERNAME VARCHAR2(32), SPATIALCOLUMN VARCHAR2(32), DB_X_LL FLOAT, DB_Y_LL FLOAT, "
                             "DB_X_UR FLOAT, DB_Y_UR FLOAT, COORDINATESYSTEM VARCHAR2(1024), SYMBOL VARCHAR2(254), "
                             "XCOLUMNNAME VARCHAR2(32), YCOLUMNNAME VARCHAR2(32), RENDITIONTYPE INTEGER, "
                             "RENDITIONCOLUMN VARCHAR2(32), RENDITIONTABLE VARCHAR2(32));"
                             "insert into MAPINFO_MAPCATALOG values (13.3, 'ROADS', 'GIS', 'SHAPE', 0, 0, 10, 10, "
                             "'Earth Projection 1, 104', NULL, 'NO_COLUMN', 'NO_COLUMN', 0, NULL, NULL);"));
        // The plug-in reads the variable when it loads.
        QString standIn = database + QStringLiteral(";MAPINFO=") + mapinfo;
        // The value is the main file followed by ;NAME=path parts. Without the flag it reads
        // gis.db;MAPINFO=mapinfo.db, with full paths; with it ;GIS=gis.db follows, which gives the
        // same file a second name.
        if (schemaGis)
            standIn += QStringLiteral(";GIS=") + database;
        qputenv("NORVIA_ORACLE_STANDIN", standIn.toUtf8());
        DocumentWindowTest::SetUp();
        for (dp::DataProvider *known : gui->dataProviders())
            if (known->id() == QLatin1String("OracleDataProvider"))
                oracle = known;
        // The tests use the pointer without checking it, so a missing plug-in has to stop them
        // here.
        ASSERT_NE(oracle, nullptr) << "the Oracle plug-in is not loaded";
        // The password dialog of a reopened link is answered with a password.
        dialogs.answer = [](const gui::DialogRequest &request) {
            gui::DialogAnswer answer;
            // The request is not enough to type a password, so the dialog itself is looked up
            // among the live widgets and filled before it is accepted.
            for (QWidget *widget : QApplication::allWidgets())
                if (auto *dialog = qobject_cast<gui::PasswordDialog *>(widget)) {
                    dialog->setPassword(QStringLiteral("s3cret"));
                    answer.button = QDialog::Accepted;
                    return answer;
                }
            // Messages are confirmed and other dialogs rejected, so an unexpected question neither
            // blocks the run nor goes ahead.
            answer.button = request.kind == gui::DialogRequest::Message ? int(QMessageBox::Ok) : int(QDialog::Rejected);
            return answer;
        };
    }

    void TearDown() override
    {
        // The window goes down while the variable is still set; clearing it afterwards keeps this
        // test's file paths from reaching the next one.
        DocumentWindowTest::TearDown();
        qunsetenv("NORVIA_ORACLE_STANDIN");
    }

    dp::DataCatalog *catalog() const { return window->dataCatalog(); }

    // Which of the commands are enabled, in the order of `Commands`.
    QList<bool> states() const
    {
        QList<bool> enabled;
        for (const QString &id : Commands) {
            const QAction *action = window->findAction(id);
            EXPECT_NE(action, nullptr) << id.toStdString();
            // A missing action counts as disabled besides failing the check above, so the list
            // keeps one entry for each command and can still be compared.
            enabled << (action && action->isEnabled());
        }
        return enabled;
    }

    // A TAB file linked to ROADS, as other software leaves one: its header without a password.
    QString linkedTab() const
    {
        // Starts from a copy of a native table set under the name roads, so the shared test data
        // stays as it was.
        const QString tab = copyTabSet(QStringLiteral("first_table"), QStringLiteral("roads"));
        QFile file(tab);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        // Latin-1 maps each byte to one character and back, so the parts of the header that are
        // not edited return to the file byte for byte.
        QString header = QString::fromLatin1(file.readAll());
        file.close();
        header.replace(QStringLiteral("Type NATIVE"), QStringLiteral("Type LINKED"));
        // The connection string names the database, server and user but has no password, which is
        // why opening the table has to ask for one. gis01 and ORCL come back in the message about
        // a cancelled password.
        header += QStringLiteral("begin_metadata\n\"\\IsReadOnly\" = \"FALSE\"\n\"\\DATALINK\" = \"\"\n"
                                 "\"\\DATALINK\\Query\" = \"select * from ROADS\"\n"
                                 "\"\\DATALINK\\ConnectionString\" = \"DATABASE=ORCL;SRVR=gis01;UID=GIS\"\n"
                                 "\"\\DATALINK\\Toolkit\" = \"ORAINET\"\nend_metadata\n");
        // Truncating replaces the old header instead of writing over its start. The file object
        // flushes and closes as the method returns, before the caller opens the table.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(header.toLatin1());
        return tab;
    }

    // The stand-in knows the user's tables by the owner's name too ("GIS.ROADS", as listed).
    bool schemaGis = false;
    // The positions give the expected lists their meaning: {true, true, false, true} says that
    // connecting, export and disconnecting are offered and refresh is not.
    inline static const QStringList Commands{ids::OpenMezzan, ids::ExportDB, ids::RefreshDbTables, ids::CloseMezzan};
    QDir scratch;
    // Borrowed from gui, not owned; null until SetUp has found the provider.
    dp::DataProvider *oracle = nullptr;
};

// Goes through the states one step at a time: nothing open, a file table, a connection, a linked
// table, and everything closed again. Comparing all four flags at each step also shows that a step
// changes no other command.
TEST_F(DatabaseCommands, AConnectionEnablesExportAndDisconnectALinkedTableRefreshAndClosingTakesThemAway)
{
    // Connecting is always offered: it makes the connection the others need.
    EXPECT_EQ(states(), (QList<bool>{true, false, false, false}));
    // A plain file table must change nothing, since export also needs a database to write to.
    ASSERT_TRUE(impl()->openFile(dataFile(QStringLiteral("first_table.tab")), gui::CatalogOnly));
    settle();
    EXPECT_EQ(states(), (QList<bool>{true, false, false, false})) << "a table alone";

    // Server, database and user are the same as in the linked file's connection string. The
    // password dialog is still expected once below, so an open connection does not stand in for
    // the link's own password.
    auto connection = std::make_shared<dp::DatabaseDefinition>(oracle->id(), QStringLiteral("gis01"), 0,
                                                               QStringLiteral("ORCL"));
    connection->setUser(QStringLiteral("GIS"));
    connection->setPassword(QStringLiteral("s3cret"));
    const dp::DataSourcePtr source = oracle->openDataSource(connection);
    ASSERT_TRUE(source);
    catalog()->addDataSource(source);
    settle();
    EXPECT_EQ(states(), (QList<bool>{true, true, false, true})) << "connected";

    ASSERT_TRUE(impl()->openFile(linkedTab(), gui::CatalogOnly));
    settle();
    EXPECT_EQ(dialogs.requestsTitled(QStringLiteral("Аутентификация")).size(), 1);
    EXPECT_EQ(states(), (QList<bool>{true, true, true, true})) << "a linked table open";

    // The tables are closed before the databases they may come from.
    impl()->closeAllDataObjects();
    settle();
    // Goes through the whole catalogue instead of closing just the source opened above, because
    // the last check expects no connection to be left. The cast passes over sources that are not
    // databases.
    for (const dp::DataSourcePtr &open : catalog()->dataSources())
        if (std::dynamic_pointer_cast<dp::DatabaseSource>(open))
            catalog()->closeDataSource(open.get());
    settle();
    EXPECT_EQ(states(), (QList<bool>{true, false, false, false})) << "everything closed";
}

TEST_F(DatabaseCommands, ACancelledPasswordOpensNothingAndTheUserIsTold)
{
    // Replaces the fixture's answer, which would type the password. The password dialog is not a
    // message, so it is rejected here.
    dialogs.answer = [](const gui::DialogRequest &request) {
        gui::DialogAnswer answer;
        answer.button = request.kind == gui::DialogRequest::Message ? int(QMessageBox::Ok) : int(QDialog::Rejected);
        return answer;
    };
    // The file comes in as a start argument rather than through openFile, so the refusal has to
    // reach the user on that path too.
    window->processArguments(QStringList{linkedTab()});
    settle();
    EXPECT_EQ(dialogs.requestsTitled(QStringLiteral("Аутентификация")).size(), 1);
    QStringList told;
    // Text and detail are joined because the reason may stand in either part of the message.
    for (const gui::DialogRequest &request : dialogs.requests)
        if (request.kind == gui::DialogRequest::Message)
            told << request.text + request.detail;
    EXPECT_TRUE(told.join('|').contains(QStringLiteral("Подключение к gis01/ORCL отменено: пароль не введён")))
        << told.join('|').toStdString();
    // A cancelled link must leave no half-opened table in the catalogue, and the commands stay as
    // they were before the attempt.
    EXPECT_TRUE(catalog()->openObjects().isEmpty());
    EXPECT_EQ(states(), (QList<bool>{true, false, false, false}));
}

class DatabaseWorkspace : public DatabaseCommands
{
protected:
    // Set in the constructor because gtest calls SetUp before the test body, and SetUp already
    // builds the variable from this flag.
    DatabaseWorkspace() { schemaGis = true; }
};

// Builds a map of two database-backed layers, saves it, closes everything and opens the workspace
// again. The list of layer kinds taken before saving is the measure for the reopened map.
TEST_F(DatabaseWorkspace, AMapOfATableAndALinkedTabFileReopensWithTheirLayersAskingOnlyForThePassword)
{
    // The dictionary lists ROADS, so the open dialog offers it.
    sqlite3(scratch.filePath(QStringLiteral("gis.db")), QStringLiteral("insert into all_tables values ('GIS', 'ROADS', NULL);"));
    auto connection = std::make_shared<dp::DatabaseDefinition>(oracle->id(), QStringLiteral("gis01"), 0, QStringLiteral("ORCL"));
    connection->setUser(QStringLiteral("GIS"));
    connection->setPassword(QStringLiteral("s3cret"));
    const dp::DataSourcePtr source = oracle->openDataSource(connection);
    ASSERT_TRUE(source);
    catalog()->addDataSource(source);
    // The user opens ROADS from the database (the list's first row), then the linked file onto that map.
    const RecordingAnswerer::Answer passwords = dialogs.answer;
    // The earlier answer is captured by value, since this assignment replaces it. List requests
    // get the first row; all others, the password dialog among them, go on to the earlier answer.
    dialogs.answer = [passwords](const gui::DialogRequest &request) {
        if (request.kind != gui::DialogRequest::List)
            return passwords(request);
        gui::DialogAnswer answer;
        answer.button = QDialog::Accepted;
        answer.rows = {0};
        return answer;
    };
    // The dialog answered with row 0 opens ROADS and gives the map its first layer.
    impl()->openDatabaseSql();
    settle();
    // Opened onto the active map, so both layers end up in one window.
    ASSERT_TRUE(impl()->openFile(linkedTab(), gui::ActiveWindow));
    settle();
    // The kinds of layer of the one map, top first.
    const auto layerKinds = [this] {
        // Each entry is a class name and a layer name, such as "norvia::render::LinkedFeatureLayer
        // roads". All map windows are gathered, so a second map opened by mistake would show up in
        // the count.
        QStringList kinds;
        for (QWidget *sub : windows()->subWindows())
            if (auto *view = qobject_cast<gui::MapView *>(windows()->getContent(sub)))
                for (render::Layer *layer : view->map()->layers())
                    kinds << QString::fromLatin1(layer->metaObject()->className()) + QLatin1Char(' ') + layer->name();
        return kinds;
    };
    const QStringList shown = layerKinds();
    // Fatal, because saving and reopening prove nothing if the map did not get both layers.
    ASSERT_EQ(shown.size(), 2) << shown.join('|').toStdString();
    EXPECT_TRUE(shown.filter(QStringLiteral("norvia::render::DatabaseFeatureLayer")).size() == 1) << shown.join('|').toStdString();
    EXPECT_TRUE(shown.filter(QStringLiteral("norvia::render::LinkedFeatureLayer roads")).size() == 1) << shown.join('|').toStdString();

    const QString path = scratch.filePath(QStringLiteral("oracle.mws"));
    impl()->saveWorkspace(path);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // The password was given to the connection and typed for the link, so either could have
    // carried it into the file.
    EXPECT_FALSE(text.contains(QLatin1String("s3cret"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QLatin1String("DBDataSourceDefinition"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QLatin1String("TABFileDataSourceDefinition"))) << text.toStdString();
    // The schema check runs in a separate program; with the channels merged, its error text is
    // what a failure prints.
    QProcess xmllint;
    xmllint.setProcessChannelMode(QProcess::MergedChannels);
    xmllint.start(QStringLiteral("xmllint"),
                  {QStringLiteral("--noout"), QStringLiteral("--schema"),
                   QStringLiteral(NORVIA_SOURCE_DIR "/framework/mxp/workspace.xsd"), path});
    ASSERT_TRUE(xmllint.waitForFinished(60000));
    EXPECT_EQ(xmllint.exitCode(), 0) << xmllint.readAll().toStdString();

    // Windows and connections both go, so that reopening has to restore them from the workspace
    // and cannot find them still open.
    ASSERT_TRUE(impl()->closeAll());
    for (const dp::DataSourcePtr &open : catalog()->dataSources())
        if (std::dynamic_pointer_cast<dp::DatabaseSource>(open))
            catalog()->closeDataSource(open.get());
    settle();
    ASSERT_TRUE(layerKinds().isEmpty());
    // Marks where the requests of the first half end, so only those made by reopening are
    // examined.
    const int before = dialogs.requests.size();
    impl()->openWorkspace(path);
    settle();
    // Compares classes, names and order, so swapped layers would fail as well.
    EXPECT_EQ(layerKinds(), shown);
    // Only the password is asked: no error, no question.
    const QList<gui::DialogRequest> asked = dialogs.requests.mid(before);
    // An empty list would pass the loop below without checking anything.
    EXPECT_FALSE(asked.isEmpty());
    for (const gui::DialogRequest &request : asked)
        EXPECT_EQ(request.title, QStringLiteral("Аутентификация")) << (request.text + request.detail).toStdString();
}

} // namespace
} // namespace norvia::testing
