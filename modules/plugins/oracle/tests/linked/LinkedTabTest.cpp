// TAB files linked to Oracle tables: the connection entries of their
// headers; on the SQLite stand-in, a table written as a linked TAB file
// (rows read by GDAL's ogrinfo, no password in the header, a Cyrillic user
// through the header's code page), reopened as the linked object, and a save
// through it that lands in the database and then in the local copy (rebuilt
// when the database computes a column), or leaves the copy called stale.
// Reopening asks for the password the header lacks; cancel opens nothing.

#include <norvia/oracle/OracleDataProvider.h>
#include <norvia/oracle/OracleDataSource.h>
#include <norvia/oracle/OracleLinkedObject.h>
#include <norvia/oracle/OraclePasswordPrompt.h>
#include <norvia/oracle/OracleTabFile.h>

#include <norvia/NotificationManager.h>
#include <norvia/cs/OrvexFactory.h>
#include <norvia/dp/DbObjectDefinition.h>
#include <norvia/dp/DatabaseJson.h>
#include <norvia/dp/Definitions.h>
#include <norvia/dp/TransactionalTable.h>
#include <norvia/gui/DialogAnswerer.h>
#include <norvia/gui/PasswordDialog.h>
#include <norvia/ora/testing/SqliteOraBackend.h>
#include <norvia/serialization/BinaryArchive.h>
#include <norvia/style/StyleRegistration.h>
#include <norvia/testing/ShippedCoordSystems.h>
#include <norvia/testing/TestSupport.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QJsonDocument>
#include <QFile>
#include <QProcess>

#include <optional>

using namespace norvia;

namespace {

// Runs a tool to its end and returns what it printed, read as UTF-8. A failure is recorded with
// ADD_FAILURE, which does not stop the test, so the caller still gets whatever output there was.
QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    // The wait also returns false when the program could not be started, so a missing sqlite3 or
    // ogrinfo is reported here too, as is one still running after 60000 ms.
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        ADD_FAILURE() << program.toStdString() << ": " << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The command may hold several statements separated by semicolons. The shell is another process
// working on the file, so a select through it sees what has been committed, printed with '|'
// between columns and one row per line.
QString sqlite3(const QString &path, const QString &command)
{
    return run(QStringLiteral("sqlite3"), {path, command});
}

// The NAME values of the local copy as GDAL reads them, in row order.
QStringList localNames(const QString &tab)
{
    QStringList names;
    // ogrinfo opens the file read-only (-ro) and lists the features of all layers (-al), with each
    // attribute on its own line.
    for (const QString &line : run(QStringLiteral("ogrinfo"), {QStringLiteral("-ro"), QStringLiteral("-al"), tab}).split(QLatin1Char('\n')))
        if (line.trimmed().startsWith(QLatin1String("NAME (String) = ")))
            names << line.trimmed().mid(16);
    return names;
}

TEST(LinkedTabHeader, TheConnectionEntriesKeepAHostNeverSetApartFromAnEmptyOneAndThePasswordOut)
{
    struct Case
    {
        QString host;
        bool withPassword;
        const char *text;
    };
    // With a null host the service goes into SRVR and there is no DATABASE entry. An empty host
    // keeps DATABASE and writes an empty SRVR. The keys come in alphabetical order, and a password
    // with a semicolon is put in double quotes so that it stays one entry.
    const Case cases[] = {
        {QString(), false, "SRVR=ORCL;UID=Пользователь"},
        {QString(QLatin1String("")), false, "DATABASE=ORCL;SRVR=;UID=Пользователь"},
        {QStringLiteral("gis01"), false, "DATABASE=ORCL;SRVR=gis01;UID=Пользователь"},
        {QStringLiteral("gis01"), true, "DATABASE=ORCL;PWD=\"it's;secret\";SRVR=gis01;UID=Пользователь"},
    };
    const OracleTabFileParser parser;
    for (const Case &c : cases) {
        auto definition = std::make_shared<dp::DatabaseDefinition>(QStringLiteral("OracleDataProvider"), c.host, 0,
                                                                   QStringLiteral("ORCL"));
        definition->setUser(QStringLiteral("Пользователь"));
        // The definition holds the password in all four cases, so its absence from the text is the
        // work of the flag passed to connectionString().
        definition->setPassword(QStringLiteral("it's;secret"));
        const QString text = parser.connectionString(definition, c.withPassword);
        EXPECT_EQ(text.toStdString(), c.text);
        // Read back, the entries are the same.
        const auto entries = dp::DatabaseTabFileParser::stringToMapValues(text);
        // For the null host the service name comes back under SRVR, because that is the entry it
        // was written to.
        EXPECT_EQ(entries.value(QStringLiteral("SRVR")), c.host.isNull() ? QStringLiteral("ORCL") : c.host);
        EXPECT_EQ(entries.contains(dp::DatabaseTabFileParser::PWD), c.withPassword);
        if (c.withPassword) {
            EXPECT_EQ(entries.value(dp::DatabaseTabFileParser::PWD), QStringLiteral("it's;secret"));
        }
    }
    // A host never set and an empty one stay apart through copies, the archive and JSON.
    for (const QString &host : {QString(), QString(QLatin1String(""))}) {
        const dp::DatabaseDefinition definition(QStringLiteral("OracleDataProvider"), host, 0, QStringLiteral("ORCL"));
        const auto copy = std::static_pointer_cast<dp::DatabaseDefinition>(definition.clone());
        // Qt's == treats a null and an empty string as equal, so the difference has to be asked
        // for with isNull().
        EXPECT_EQ(copy->host().isNull(), host.isNull());
        dp::JsonDefinition json;
        dp::DatabaseJsonController::setDbDef(json, *copy);
        // The definition goes through real JSON text and back, so the null host must survive in
        // what is written and not just in the object in memory.
        const auto read = dp::DatabaseJsonController::dbDef(
            dp::JsonDefinition(QJsonDocument::fromJson(QJsonDocument(json.object()).toJson()).object()));
        ASSERT_TRUE(read);
        EXPECT_EQ(read->host().isNull(), host.isNull());
        QByteArray bytes;
        {
            // The block ends the writing archive and its stream before the same bytes are opened
            // for reading.
            QDataStream out(&bytes, QIODevice::WriteOnly);
            serialization::BinaryOutputArchive archive(out);
            copy->save(archive, 1);
        }
        QDataStream in(bytes);
        serialization::BinaryInputArchive archive(in);
        // It starts from the default constructor, so what is compared below is the result of
        // load() and not a leftover of the original.
        dp::DatabaseDefinition loaded;
        loaded.load(archive, 1);
        EXPECT_EQ(loaded.host().isNull(), host.isNull());
    }
    // Neither service, user nor password is set here. When the password is asked for, its key is
    // still written, with nothing between "PWD=" and the semicolon before the next entry.
    auto empty = std::make_shared<dp::DatabaseDefinition>(QStringLiteral("OracleDataProvider"), QString(), 0, QString());
    EXPECT_TRUE(parser.connectionString(empty, true).contains(QLatin1String("PWD=;")));
    EXPECT_EQ(parser.toolKitStringForExport(), parser.toolKitString());
}

// Each test works in its own scratch directory, on a SQLite file that plays the Oracle database.
// The usual path is SetUp(), catalogue() if the map catalogue is wanted, then link(), which
// exports ROADS and reopens the TAB file. The backend is installed process-wide, so TearDown() has
// to take it out again.
class LinkedTab : public ::testing::Test
{
protected:
    void SetUp() override
    {
        norvia::testing::shippedFactory();
        // The local copy's features carry the TAB family's styles, which the edit history stores.
        registerTorvelStyles();
        dir = QDir(norvia::testing::newScratchDir());
        path = dir.filePath(QStringLiteral("gis.db"));
        tab = dir.filePath(QStringLiteral("roads.tab"));
        // A small Oracle dictionary. The column "user" of dual makes "select user from dual"
        // answer GIS. The two index tables declare ID as the unique key of ROADS, although link()
        // creates that table later. The table all_tables stays empty until catalogue() adds its
        // row.
        sqlite3(path, QStringLiteral(
                          "create table dual(\"user\" VARCHAR2(30)); insert into dual values ('GIS');"
                          "create table all_tables(OWNER VARCHAR2(30), TABLE_NAME VARCHAR2(30));"
                          "create table all_indexes(OWNER VARCHAR2(30), INDEX_NAME VARCHAR2(30), UNIQUENESS VARCHAR2(9));"
                          "create table all_ind_columns(INDEX_OWNER VARCHAR2(30), INDEX_NAME VARCHAR2(30), "
                          "TABLE_NAME VARCHAR2(30), COLUMN_NAME VARCHAR2(30));"
                          "insert into all_indexes values ('GIS', 'ROADS_PK', 'UNIQUE');"
                          "insert into all_ind_columns values ('GIS', 'ROADS_PK', 'ROADS', 'ID');"));
        backend = std::make_shared<ora::testing::SqliteOraBackend>(path);
        // The backend is installed before the provider is made, and TearDown() undoes the two
        // steps in reverse order.
        ora::installBackend(backend);
        provider = std::make_unique<OracleDataProvider>();
        connection = std::make_shared<dp::DatabaseDefinition>(QStringLiteral("OracleDataProvider"), QStringLiteral("gis01"), 0,
                                                              QStringLiteral("ORCL"));
        connection->setUser(QStringLiteral("Пользователь"));
        // With the password in the definition, the first opening in link() needs no dialog. The
        // later opening from the header has to ask for it.
        connection->setPassword(QStringLiteral("s3cret"));
    }
    void TearDown() override
    {
        provider.reset();
        ora::installBackend(nullptr);
    }

    // ROADS (ID key, NAME, SHAPE and, when asked, a column the database computes), linked into roads.tab.
    std::shared_ptr<dp::TransactionalTable> link(bool generated)
    {
        // The inserts name their columns because a computed column cannot be given a value. With
        // LABEL present, row 1 gets '#A' from the database. Row 3 has no geometry, so the export
        // meets a NULL shape as well.
        sqlite3(path, QStringLiteral("create table ROADS(ID NUMBER(10) UNIQUE, NAME VARCHAR2(40), SHAPE SDO_GEOMETRY%1);"
                                     "insert into ROADS (ID, NAME, SHAPE) values (1, 'A', "
                                     "'SDO_GEOMETRY(2001, 8307, SDO_POINT_TYPE(1, 2, NULL), NULL, NULL)');"
                                     "insert into ROADS (ID, NAME, SHAPE) values (2, 'Б', "
                                     "'SDO_GEOMETRY(2001, 8307, SDO_POINT_TYPE(3, 4, NULL), NULL, NULL)');"
                                     "insert into ROADS (ID, NAME, SHAPE) values (3, 'C', NULL);")
                          .arg(generated ? QStringLiteral(", LABEL VARCHAR2(50) GENERATED ALWAYS AS ('#' || NAME)") : QString()));
        source = std::dynamic_pointer_cast<OracleDataSource>(provider->openDataSource(connection));
        EXPECT_TRUE(source);
        const cs::CoordSystemPtr wgs = cs::OrvexFactory::defaultOrvexFactory()->createFromEpsg(4326);
        const dp::DataObjectPtr table = source->openDataObject(std::make_shared<dp::DbObjectDefinition>(QStringLiteral("ROADS"), wgs));
        EXPECT_TRUE(table);
        // Writes roads.tab with its local copy. The checks in this method do not stop it, so
        // callers must test the returned pointer before they use it.
        EXPECT_EQ(extension.exportToTabFile(table.get(), QFileInfo(tab), nullptr), 1);

        // The workflow below is built with this manager, so the extension is registered before the
        // header is opened.
        manager.registerExtension(&extension);
        const dp::FileOpeningWorkflow workflow({provider.get()}, &manager);
        // From here the table comes from the header alone: the connection is read back from it and
        // the password dialog is answered by `answerer`.
        const auto linked = std::dynamic_pointer_cast<OracleLinkedObject>(workflow.tryOpenTabFile(tab));
        EXPECT_TRUE(linked);
        // The wrapper collects edits until saveChanges() passes them on to the linked object. A
        // failed opening is returned as null.
        return linked ? std::make_shared<dp::TransactionalTable>(linked) : nullptr;
    }

    // The map catalogue names the system of ROADS (the stand-in has no Spatial metadata).
    void catalogue()
    {
        // The catalogue gets a database file of its own, because SQLite makes a schema out of each
        // attached file. SetUp() must have run, as both the directory and the backend come from
        // it.
        const QString file = dir.filePath(QStringLiteral("mapinfo.db"));
        sqlite3(file, QStringLiteral("create table MAPINFO_MAPCATALOG(SPATIALTYPE FLOAT, TABLENAME VARCHAR2(32), "
                                     "OWNERNAME VARCHAR2(32), SPATIALCOLUMN VARCHAR2(32), DB_X_LL FLOAT, DB_Y_LL FLOAT, "
                                     "DB_X_UR FLOAT, DB_Y_UR FLOAT, COORDINATESYSTEM VARCHAR2(1024), SYMBOL VARCHAR2(254), "
                                     "XCOLUMNNAME VARCHAR2(32), YCOLUMNNAME VARCHAR2(32), RENDITIONTYPE INTEGER, "
                                     "RENDITIONCOLUMN VARCHAR2(32), RENDITIONTABLE VARCHAR2(32));"
                                     "insert into MAPINFO_MAPCATALOG values (13.3, 'ROADS', 'GIS', 'SHAPE', 0, 0, 10, 10, "
                                     "'Earth Projection 1, 104', NULL, 'NO_COLUMN', 'NO_COLUMN', 0, NULL, NULL);"));
        // Lists the catalogue table in the dictionary under the owner MAPINFO, the same name the
        // attached file gets as its schema.
        sqlite3(path, QStringLiteral("insert into all_tables values ('MAPINFO', 'MAPINFO_MAPCATALOG');"));
        backend->attachSchema(QStringLiteral("MAPINFO"), file);
    }

    QDir dir;
    QString path;
    QString tab;
    std::shared_ptr<ora::testing::SqliteOraBackend> backend;
    std::unique_ptr<OracleDataProvider> provider;
    std::shared_ptr<dp::DatabaseDefinition> connection;
    std::shared_ptr<OracleDataSource> source;
    // Declared before the manager that is handed its address, so it is destroyed after it.
    OracleTabFileExtension extension{nullptr};
    dp::TabFileExtensionManager manager;
    // The password dialog: the user names it showed first, answered with `typed` (none: cancelled).
    QStringList asked;
    // A test changes this value to steer the next dialog: text is entered and accepted, no value
    // presses cancel. An empty string would count as an entered password.
    std::optional<QString> typed = QStringLiteral("s3cret");
    // Called in place of a person when a dialog opens. The password dialog is looked up among the
    // application's widgets; if there is none, the default answer is returned unchanged.
    gui::ScopedDialogAnswerer answerer{[this](const gui::DialogRequest &request) {
        gui::DialogAnswer answer;
        for (QWidget *widget : QApplication::allWidgets())
            if (auto *dialog = qobject_cast<gui::PasswordDialog *>(widget); dialog && request.kind == gui::DialogRequest::Modal) {
                // Noted before the answer is chosen, so a cancelled dialog counts as asked too.
                asked << dialog->user();
                if (typed)
                    dialog->setPassword(*typed);
                answer.button = typed ? int(QDialog::Accepted) : int(QDialog::Rejected);
            }
        return answer;
    }};
};

// The same file is opened twice, first with a typed password and then with a cancelled dialog, to
// show that the second opening does not reuse what was typed for the first.
TEST_F(LinkedTab, ReopeningAsksForThePasswordTheHeaderLacksAndCancelOpensNothing)
{
    // It differs from the password link() exports with, so finding it in the reopened definition
    // proves that it came from the dialog. Its semicolon would split a connection string if it
    // were put in unquoted.
    typed = QStringLiteral("typed;pass");
    const auto table = link(false);
    ASSERT_TRUE(table);
    // Exactly one dialog: opening the source used the password at hand, reopening the file asked.
    // The user shown in it has been through the header's code page.
    EXPECT_EQ(asked, QStringList{QStringLiteral("Пользователь")});
    const auto reopened =
        std::dynamic_pointer_cast<const dp::DatabaseDefinition>(table->originalSource()->dataSourceDefinition());
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->password(), QStringLiteral("typed;pass"));
    EXPECT_EQ(reopened->user(), QStringLiteral("Пользователь"));

    // Without a value the answerer rejects the dialog.
    typed.reset();
    const dp::FileOpeningWorkflow workflow({provider.get()}, &manager);
    try {
        const dp::DataObjectPtr none = workflow.tryOpenTabFile(tab);
        ADD_FAILURE() << "opened without a password";
    } catch (const OraclePasswordCancelled &cancelled) {
        // The message names the connection as host/service, and its Russian text must arrive as
        // UTF-8 through what().
        EXPECT_EQ(QString::fromStdString(cancelled.what()), QStringLiteral("Подключение к gis01/ORCL отменено: пароль не введён"));
    }
    // One dialog for each of the two openings; the cancelled one is not asked again.
    EXPECT_EQ(asked.size(), 2);
}

TEST_F(LinkedTab, TheLocalCopyHoldsTheRowsAndTheHeaderTheLinkWithoutThePassword)
{
    const auto table = link(false);
    ASSERT_TRUE(table);
    // ogrinfo reads the copy without any of the program's own code, so the names, the Cyrillic one
    // included, are stored as other GIS tools expect them.
    EXPECT_EQ(localNames(tab), (QStringList{QStringLiteral("A"), QStringLiteral("Б"), QStringLiteral("C")}));
    QFile file(tab);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The raw bytes are searched, so the password is found wherever in the header it might stand,
    // not just in the connection entry.
    const QByteArray header = file.readAll();
    EXPECT_FALSE(header.contains("s3cret"));
    // The key itself must be missing too, not merely its value.
    EXPECT_FALSE(header.contains("PWD"));
    dp::TabFileParser parser;
    ASSERT_TRUE(parser.parse(tab));
    EXPECT_EQ(parser.typeSource(), dp::TabFileParser::Linked);
    EXPECT_EQ(parser.readMetadata(dp::TabMetaKey::Toolkit), QStringLiteral("ORAINET"));
    EXPECT_EQ(parser.readMetadata(dp::TabMetaKey::ConnectionString), QStringLiteral("DATABASE=ORCL;SRVR=gis01;UID=Пользователь"));
    EXPECT_EQ(parser.readMetadata(dp::TabMetaKey::Query), QStringLiteral("select * from ROADS"));
    // Counted through the reopened object, including the row without a geometry.
    EXPECT_EQ(table->count(dp::QuerySelectAll()), 3u);
}

// Each case renames row 1, deletes row 3 and inserts row 7 in one save. The database is checked
// first, then whether the linked object calls its copy stale, and last the copy itself.
TEST_F(LinkedTab, ASaveLandsInTheDatabaseThenInTheLocalCopyOrCallsTheCopyStale)
{
    struct Case
    {
        bool generated;
        bool catalogued;
        // Tells whether LABEL is expected in the local copy. It is not compared in the stale case,
        // which leaves the loop earlier.
        bool rebuilt;
    };
    // Without the catalogue the stand-in cannot tell the rebuild the system of SHAPE: the copy stays stale.
    const Case cases[] = {{false, true, false}, {true, true, true}, {true, false, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("generated %1, catalogued %2").arg(c.generated).arg(c.catalogued).toStdString());
        // Each case needs a fresh database, since link() creates ROADS anew. The framework has
        // already called SetUp() once, so the first pass discards that unused set.
        TearDown();
        SetUp();
        if (c.catalogued)
            catalogue();
        QStringList notices;
        // The lambda writes to a list local to this pass, so the connection is kept and cut before
        // the list goes away.
        const auto listening = QObject::connect(NotificationManager::instance(), &NotificationManager::pushed,
                                                [&](const Notification &n) { notices << n.text(); });
        const auto table = link(c.generated);
        ASSERT_TRUE(table);
        const dp::CursorPtr first = table->select(dp::QuerySelectAll(table->tableSchema().names()));
        ASSERT_TRUE(first->moveNext());
        // The changed row starts as a full copy of the old one, so its ID and SHAPE go along with
        // the new NAME.
        const auto renamed = std::make_shared<dp::Feature>(*first->item());
        renamed->setAttribute(QStringLiteral("NAME"), QStringLiteral("A2"));
        table->modifyFeature(renamed);
        // Two steps from row 1 lead past 'Б' to row 3, the one without a geometry.
        ASSERT_TRUE(first->moveNext() && first->moveNext());
        table->deleteFeature(first->item()->id());
        // A new feature has no identifier yet, hence the null QVariant. Its key is given as an
        // ordinary attribute, and 7 does not follow on from 3, so the value seen in the database
        // is the one set here.
        auto added = std::make_shared<dp::Feature>(table->tableSchema(), QVariant());
        added->setAttribute(QStringLiteral("ID"), 7);
        added->setAttribute(QStringLiteral("NAME"), QStringLiteral("D"));
        table->insertFeature(added);
        table->saveChanges();
        // Delivers notifications still waiting in the event queue before the listener is
        // disconnected.
        QCoreApplication::processEvents();
        QObject::disconnect(listening);

        // Read by a separate process, so the save has been committed. This must hold in the stale
        // case as well.
        EXPECT_EQ(sqlite3(path, QStringLiteral("select ID, NAME from ROADS order by ID")), QStringLiteral("1|A2\n2|Б\n7|D\n"));
        // The edits count as saved once the database has them, even if the copy could not follow.
        EXPECT_FALSE(table->hasChanges());
        const auto linked = std::dynamic_pointer_cast<OracleLinkedObject>(table->wrappedTable());
        ASSERT_TRUE(linked);
        // True for the last case alone: LABEL calls for a rebuild, and no catalogue names the
        // system of SHAPE. Without a computed column the copy is kept up to date even if nothing
        // is rebuilt.
        const bool stale = c.generated && !c.catalogued;
        EXPECT_EQ(linked->isStale(), stale);
        // A stale copy is announced once; a save that reached both places says nothing.
        EXPECT_EQ(notices.size(), stale ? 1 : 0) << notices.join(QLatin1Char('\n')).toStdString();
        if (stale)
            continue;
        // Sorted because the row order in the copy is not part of what is checked. The sort goes
        // by character code, which puts the Latin names before the Cyrillic one.
        QStringList names = localNames(tab);
        names.sort();
        EXPECT_EQ(names, (QStringList{QStringLiteral("A2"), QStringLiteral("D"), QStringLiteral("Б")}));
        // Rebuilt from the database, the copy shows what only the database computes.
        const QString local = run(QStringLiteral("ogrinfo"), {QStringLiteral("-ro"), QStringLiteral("-al"), tab});
        // The test never sets LABEL. '#D' can only be there if the new row was read back from the
        // database, which computed it from NAME 'D'.
        EXPECT_EQ(local.contains(QLatin1String("LABEL (String) = #D")), c.rebuilt) << local.toStdString();
    }
}

} // namespace
