// Saving edits of an Oracle table through the transactional table, on the
// SQLite stand-in: the rows the database holds afterwards (read back by the
// sqlite3 program), the order the statements ran in (kept by triggers), the
// warnings, the keys the conditions write, style columns written as style
// text, and a save that fails at any of its statements leaving the database
// byte-equal and the edits pending.

#include <norvia/oracle/OracleDataProvider.h>
#include <norvia/oracle/OracleDataSource.h>
#include <norvia/oracle/OracleTable.h>

#include <norvia/NotificationManager.h>
#include <norvia/cs/OrvexFactory.h>
#include <norvia/dp/DbObjectDefinition.h>
#include <norvia/dp/TransactionalTable.h>
#include <norvia/geometry/PointImpl.h>
#include <norvia/ServiceLocator.h>
#include <norvia/ora/testing/SqliteOraBackend.h>
#include <norvia/style/StyleRegistration.h>
#include <norvia/style/TorvelStyleServiceImpl.h>
#include <norvia/testing/ShippedCoordSystems.h>
#include <norvia/testing/TestSupport.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

using namespace norvia;

namespace {

const QString Dictionary = QStringLiteral(
    "create table dual(\"user\" VARCHAR2(30)); insert into dual values ('GIS');"
    "create table all_tables(OWNER VARCHAR2(30), TABLE_NAME VARCHAR2(30));"
    "create table all_indexes(OWNER VARCHAR2(30), INDEX_NAME VARCHAR2(30), UNIQUENESS VARCHAR2(9));"
    "create table all_ind_columns(INDEX_OWNER VARCHAR2(30), INDEX_NAME VARCHAR2(30), TABLE_NAME VARCHAR2(30), "
    "COLUMN_NAME VARCHAR2(30));"
    "create table RUN(SEQ INTEGER PRIMARY KEY, WHAT TEXT);");

// The key column KEYCOL of type `keyType`; every statement on the table leaves a row in RUN.
QString tableScript(const QString &keyType)
{
    // The two dictionary rows describe ROADS_PK as a unique index on KEYCOL, while UNIQUE on the
    // column itself makes SQLite refuse duplicates. The triggers fire after a row has changed,
    // once per row: deleting key 5 leaves "D 5", and a statement that matches no row leaves
    // nothing in RUN.
    return QStringLiteral(
               "insert into all_indexes values ('GIS', 'ROADS_PK', 'UNIQUE');"
               "insert into all_ind_columns values ('GIS', 'ROADS_PK', 'ROADS', 'KEYCOL');"
               "create table ROADS(KEYCOL %1 UNIQUE, NAME VARCHAR2(40), SHAPE SDO_GEOMETRY);"
               "create trigger ru after update on ROADS begin insert into RUN(WHAT) values ('U ' || old.KEYCOL); end;"
               "create trigger rd after delete on ROADS begin insert into RUN(WHAT) values ('D ' || old.KEYCOL); end;"
               "create trigger ri after insert on ROADS begin insert into RUN(WHAT) values ('I ' || new.KEYCOL); end;")
        .arg(keyType);
}

// Returns what the program prints: one line per row, with a vertical bar between columns. A
// failure is reported with ADD_FAILURE because a fatal assertion can't stand in a function that
// returns a value.
QString sqlite3(const QString &path, const QString &command)
{
    QProcess process;
    process.start(QStringLiteral("sqlite3"), {path, command});
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        ADD_FAILURE() << "sqlite3 " << command.toStdString() << ": " << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

class Save : public ::testing::Test
{
protected:
    void SetUp() override
    {
        norvia::testing::shippedFactory();
        path = QDir(norvia::testing::newScratchDir()).filePath(QStringLiteral("gis.db"));
        backend = std::make_shared<ora::testing::SqliteOraBackend>(path);
        backend->runScript(Dictionary);
        ora::installBackend(backend);
    }
    void TearDown() override
    {
        // The objects go in the reverse of the order in which open() made them, and the backend is
        // uninstalled after that, so none outlives what it was built on.
        table.reset();
        source.reset();
        provider.reset();
        ora::installBackend(nullptr);
    }

    // Clearing RUN at the end of the script removes the entries that the insert trigger made for
    // the starting rows, so run() shows just what came later.
    void open(const QString &rows, const QString &keyType = QStringLiteral("NUMBER(19)"))
    {
        // The fixture is the sqlite3 program's, as another client would leave it.
        sqlite3(path, tableScript(keyType) + rows + QStringLiteral("delete from RUN;"));
        provider = std::make_unique<OracleDataProvider>();
        source = std::dynamic_pointer_cast<OracleDataSource>(provider->openDataSource(std::make_shared<dp::DatabaseDefinition>(
            QStringLiteral("OracleDataProvider"), QStringLiteral("gis01"), 0, QStringLiteral("ORCL"))));
        ASSERT_TRUE(source);
        const cs::CoordSystemPtr wgs = cs::OrvexFactory::defaultOrvexFactory()->createFromEpsg(4326);
        const auto oracle = std::dynamic_pointer_cast<OracleTable>(
            source->openDataObject(std::make_shared<dp::DbObjectDefinition>(QStringLiteral("ROADS"), wgs)));
        ASSERT_TRUE(oracle);
        ASSERT_EQ(oracle->accessMode(), dp::Access_ReadWrite);
        table = std::make_shared<dp::TransactionalTable>(oracle);
    }

    dp::FeaturePtr feature(const QVariant &id) const
    {
        // The row is looked up through the transactional table by its id. The result is a copy of
        // the cursor's item, so changing it has no effect on the table until it is passed to
        // modifyFeature().
        const dp::CursorPtr found = table->select(dp::QuerySelectById({id}));
        EXPECT_TRUE(found->moveNext());
        return std::make_shared<dp::Feature>(*found->item());
    }
    void rename(const QVariant &id, const QString &name)
    {
        const dp::FeaturePtr changed = feature(id);
        changed->setAttribute(QStringLiteral("NAME"), name);
        table->modifyFeature(changed);
    }
    void insert(qlonglong key, const QString &name)
    {
        // The new feature has a null id; its key is given as the KEYCOL attribute.
        auto added = std::make_shared<dp::Feature>(table->tableSchema(), QVariant());
        added->setAttribute(QStringLiteral("KEYCOL"), key);
        added->setAttribute(QStringLiteral("NAME"), name);
        table->insertFeature(added);
    }
    QString rows(const char *columns = "KEYCOL, NAME") const
    {
        return sqlite3(path, QStringLiteral("select %1 from ROADS order by KEYCOL").arg(QLatin1String(columns)));
    }
    QString run() const { return sqlite3(path, QStringLiteral("select WHAT from RUN order by SEQ")); }

    // The catalogue (schema MAPINFO) says ROADS keeps its styles in the column MI_STYLE.
    void styleInColumn()
    {
        // The catalogue is a second file beside the main one, attached under the schema name
        // MAPINFO, and the row in all_tables announces it in the dictionary. The style test calls
        // this before open(), so that both are in place when the table is opened.
        const QString catalogue = QFileInfo(path).dir().filePath(QStringLiteral("mapinfo.db"));
        sqlite3(catalogue, QStringLiteral("create table MAPINFO_MAPCATALOG(SPATIALTYPE FLOAT, TABLENAME VARCHAR2(32), "
                                          "OWNERNAME VARCHAR2(32), SPATIALCOLUMN VARCHAR2(32), DB_X_LL FLOAT, DB_Y_LL FLOAT, "
                                          "DB_X_UR FLOAT, DB_Y_UR FLOAT, COORDINATESYSTEM VARCHAR2(1024), SYMBOL VARCHAR2(254), "
                                          "XCOLUMNNAME VARCHAR2(32), YCOLUMNNAME VARCHAR2(32), RENDITIONTYPE INTEGER, "
                                          "RENDITIONCOLUMN VARCHAR2(32), RENDITIONTABLE VARCHAR2(32));"
                                          "insert into MAPINFO_MAPCATALOG values (13.3, 'ROADS', 'GIS', 'SHAPE', NULL, NULL, NULL, "
                                          "NULL, NULL, NULL, 'NO_COLUMN', 'NO_COLUMN', 1, 'MI_STYLE', NULL);"));
        sqlite3(path, QStringLiteral("insert into all_tables values ('MAPINFO', 'MAPINFO_MAPCATALOG');"));
        backend->attachSchema(QStringLiteral("MAPINFO"), catalogue);
    }

    QString path;
    std::shared_ptr<ora::testing::SqliteOraBackend> backend;
    std::unique_ptr<OracleDataProvider> provider;
    std::shared_ptr<OracleDataSource> source;
    std::shared_ptr<dp::TransactionalTable> table;
};

// Tests edit rows 3, 5 and 9. Row 12 is left alone, and its key serves as the duplicate in the
// failure test.
const QString FourRows = QStringLiteral(
    "insert into ROADS values (3, 'c', NULL); insert into ROADS values (5, 'e', NULL);"
    "insert into ROADS values (9, 'i', NULL); insert into ROADS values (12, 'l', NULL);");

TEST_F(Save, UpdatesDeletesAndInsertsLandInTheOrderOfTheirIdsThenTheNewRows)
{
    open(FourRows);
    // The edits are made in the order 20, 9, 5, 3, the reverse of what RUN should show, so the
    // check on the order can't pass if they are run as they came.
    insert(20, QStringLiteral("t"));
    rename(qlonglong(9), QStringLiteral("I"));
    table->deleteFeature(qlonglong(5));
    const dp::FeaturePtr moved = feature(qlonglong(3));
    moved->setAttribute(QStringLiteral("SHAPE"), QVariant::fromValue<serialization::SerializablePtr>(
                                                     std::make_shared<geometry::PointImpl>(nullptr, QPointF(30, 60))));
    table->modifyFeature(moved);
    table->saveChanges();

    // Updates and deletes are mixed by key, and the insert follows them. Row 12 was not edited and
    // has no entry.
    EXPECT_EQ(run(), QStringLiteral("U 3\nD 5\nU 9\nI 20\n"));
    EXPECT_EQ(rows(), QStringLiteral("3|c\n9|I\n12|l\n20|t\n"));
    // The stand-in has no Spatial metadata: the column's SRID is unknown, so none is written.
    EXPECT_EQ(sqlite3(path, QStringLiteral("select SHAPE from ROADS where KEYCOL = 3")),
              QStringLiteral("SDO_GEOMETRY(2001, NULL, SDO_POINT_TYPE(30, 60, NULL), NULL, NULL)\n"));
    EXPECT_FALSE(table->hasChanges());
}

TEST_F(Save, ARowGoneBeforeTheSaveWarnsAndAnUpdateThatMatchesNothingIsInsertedAfresh)
{
    open(FourRows);
    QStringList notices;
    // The lambda holds a reference to the local list, so the connection is cut before the test
    // ends.
    const auto connection = QObject::connect(NotificationManager::instance(), &NotificationManager::pushed,
                                             [&](const Notification &n) { notices << n.text(); });
    table->deleteFeature(qlonglong(5));
    rename(qlonglong(9), QStringLiteral("I"));
    // Another client takes both rows away first.
    sqlite3(path, QStringLiteral("delete from ROADS where KEYCOL in (5, 9); delete from RUN;"));
    table->saveChanges();
    // Lets notices that wait in the event queue arrive before they are compared.
    QCoreApplication::processEvents();
    QObject::disconnect(connection);

    EXPECT_EQ(notices, (QStringList{QStringLiteral("Запись 5 была удалена ранее."),
                                    QStringLiteral("Запись 9 не обновлена. Пробуем вставить как новую.")}));
    // The delete of 5 and the update of 9 matched no rows, so their triggers didn't fire. What is
    // left is the insert that took the place of the update and kept the new name.
    EXPECT_EQ(run(), QStringLiteral("I 9\n"));
    EXPECT_EQ(rows(), QStringLiteral("3|c\n9|I\n12|l\n"));
}

TEST_F(Save, DeletesAndUpdatesFindTheirRowsByKeysOfEveryKind)
{
    struct Case
    {
        const char *keyType;
        QVariant key;
        const char *keyText;
    };
    // The text key has Cyrillic letters, a blank and quotes, which puts the encoding and quoting
    // of the conditions to the test. The number is 2^53 + 1, the first positive whole number that
    // a double can't hold.
    const Case cases[] = {
        {"VARCHAR2(20)", QStringLiteral("Дорога 'север'"), "Дорога 'север'"},
        {"NUMBER(19)", qlonglong(9007199254740993LL), "9007199254740993"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keyType);
        TearDown();
        SetUp();
        // A quote inside an SQL literal is written twice, so 'север' becomes ''север'' in the
        // script and in the checks.
        const QString literal = QString::fromUtf8(c.keyText).replace(QLatin1Char('\''), QLatin1String("''"));
        const bool text = QString::fromLatin1(c.keyType).startsWith(QLatin1String("VARCHAR2"));
        const QString quoted = text ? QLatin1Char('\'') + literal + QLatin1Char('\'') : literal;
        // A neighbour a double would confuse the key with (2^53 + 1 rounds to 2^53).
        const QString neighbour = text ? QStringLiteral("'Дорога'") : QStringLiteral("9007199254740992");
        open(QStringLiteral("insert into ROADS values (%1, 'x', NULL); insert into ROADS values (%2, 'n', NULL);"
                            "insert into ROADS values (%3, 'y', NULL);")
                 .arg(quoted, neighbour, text ? QStringLiteral("'Запад'") : QStringLiteral("7")),
             QString::fromLatin1(c.keyType));
        rename(c.key, QStringLiteral("renamed"));
        table->saveChanges();
        EXPECT_EQ(sqlite3(path, QStringLiteral("select NAME from ROADS where KEYCOL = %1").arg(quoted)),
                  QStringLiteral("renamed\n"));
        table->deleteFeature(c.key);
        table->saveChanges();
        EXPECT_EQ(sqlite3(path, QStringLiteral("select count(*) from ROADS where KEYCOL = %1").arg(quoted)),
                  QStringLiteral("0\n"));
        // Three rows were put in and one was deleted; the count of 2 shows that the condition
        // didn't take the neighbour or the third row as well.
        EXPECT_EQ(sqlite3(path, QStringLiteral("select count(*) from ROADS")), QStringLiteral("2\n"));
    }
}

TEST_F(Save, AStyleIsWrittenAsTheStyleServicesTextAndEmptyWithoutTheService)
{
    registerTorvelStyles();
    auto *service = static_cast<render::TorvelStyleService *>(&TorvelStyleServiceImpl::instance());
    const render::StylePtr style = service->styleFromString(QStringLiteral("Pen (2, 2, 16711680)"));
    ASSERT_TRUE(style);
    // Without the service the old text Pen (1, 2, 0) gives way to an empty one; with it the column
    // gets the service's text for the new style.
    for (const bool registered : {false, true}) {
        SCOPED_TRACE(registered);
        TearDown();
        SetUp();
        styleInColumn();
        open(QStringLiteral("alter table ROADS add MI_STYLE VARCHAR2(254);"
                            "insert into ROADS values (3, 'c', NULL, 'Pen (1, 2, 0)');"));
        // The service is added after open(), so it has to be looked up when the edit is made or
        // saved and not when the table is opened.
        if (registered)
            serviceLocator.add(service);
        const dp::FeaturePtr styled = feature(qlonglong(3));
        styled->setAttribute(QStringLiteral("MI_STYLE"), QVariant::fromValue<serialization::SerializablePtr>(style));
        table->modifyFeature(styled);
        table->saveChanges();
        // The locator is global, so the service is taken out again and later tests don't find it
        // there.
        if (registered)
            serviceLocator.remove(service);
        // The service's own text ("Pen (2, 2, 16711680) ", with its blank).
        EXPECT_EQ(rows("KEYCOL, MI_STYLE"),
                  QStringLiteral("3|%1\n").arg(registered ? service->stringFromStyle(style, {}) : QString()));
    }
}

TEST_F(Save, ASaveFailingAtAnyOfItsStatementsLeavesTheDatabaseAsItWasAndTheEditsPending)
{
    // Four statements: update 3, delete 5, update 9, insert 20. The trigger
    // refuses the k-th; k = 0 makes the insert break the unique key instead.
    for (int k = 0; k <= 4; ++k) {
        SCOPED_TRACE(k);
        TearDown();
        SetUp();
        // Each edit touches one row, so CALLS counts the statements, and the trigger aborts the
        // one whose number equals FAIL_AT. With k = 3 the update of 3 makes N 1, the delete of 5
        // makes it 2, and the update of 9 makes it 3 and is refused. With k = 0 nothing matches,
        // as N is at least 1 when compared. The starting rows are inserted before the triggers
        // exist and aren't counted.
        open(FourRows + QStringLiteral(
                            "create table CALLS(N INTEGER); insert into CALLS values (0);"
                            "create table FAIL_AT(N INTEGER); insert into FAIL_AT values (%1);"
                            "create trigger fu before update on ROADS begin update CALLS set N = N + 1;"
                            " select RAISE(ABORT, 'ORA-20001: refused') where (select N from CALLS) = (select N from FAIL_AT); end;"
                            "create trigger fd before delete on ROADS begin update CALLS set N = N + 1;"
                            " select RAISE(ABORT, 'ORA-20001: refused') where (select N from CALLS) = (select N from FAIL_AT); end;"
                            "create trigger fi before insert on ROADS begin update CALLS set N = N + 1;"
                            " select RAISE(ABORT, 'ORA-20001: refused') where (select N from CALLS) = (select N from FAIL_AT); end;")
                            .arg(k));
        rename(qlonglong(3), QStringLiteral("C"));
        table->deleteFeature(qlonglong(5));
        rename(qlonglong(9), QStringLiteral("I"));
        // Key 12 is already in the table, so with k = 0 the first three statements pass and the
        // insert breaks the unique key. Key 20 is free.
        insert(k == 0 ? 12 : 20, QStringLiteral("t"));
        // Taken after the edits and before the save, as pending edits are not yet in the file. The
        // dump includes CALLS and RUN, so a rollback that missed the rows written by triggers
        // would show.
        const QString before = sqlite3(path, QStringLiteral(".dump"));

        // Stays empty if the save doesn't throw, and the search for the error number then fails.
        std::string message;
        try {
            table->saveChanges();
        } catch (const std::exception &e) {
            message = e.what();
        }
        EXPECT_NE(message.find(k == 0 ? "ORA-00001" : "ORA-20001"), std::string::npos) << message;
        EXPECT_EQ(sqlite3(path, QStringLiteral(".dump")), before);
        EXPECT_TRUE(table->hasChanges());
    }
}

} // namespace
