// The data source: commands, single values, transactions, new SRIDs and
// column definitions, its contents and the map catalogue's reads.

#include <norvia/oracle/OracleDataProvider.h>
#include <norvia/oracle/OracleDataSource.h>
#include <norvia/oracle/OracleField.h>
#include <norvia/oracle/OracleMetadata.h>
#include <norvia/oracle/OracleSqlMaker.h>

#include <norvia/Logger.h>
#include <norvia/dp/Definitions.h>
#include <norvia/ora/testing/FakeOraBackend.h>
#include <norvia/ora/testing/SqliteOraBackend.h>
#include <norvia/render/MapBasicRenditionAttributeDefinition.h>
#include <norvia/testing/TestSupport.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>

using namespace norvia;
using ora::testing::FakeOraBackend;
using ora::testing::SqliteOraBackend;

namespace {

// A text column for scripted answers; these tests check values, not sizes, so one length serves
// throughout.
ora::Column text(const char *name)
{
    return FakeOraBackend::column(QString::fromLatin1(name), ora::TypeText, QStringLiteral("VARCHAR2"), 128);
}

// Builds a new definition on each call, so the url() comparison below is between two separate
// objects with equal contents.
std::shared_ptr<dp::DatabaseDefinition> orcl()
{
    auto definition = std::make_shared<dp::DatabaseDefinition>(QStringLiteral("OracleDataProvider"),
                                                               QStringLiteral("gis01"), 0, QStringLiteral("ORCL"));
    definition->setUser(QStringLiteral("gis"));
    definition->setPassword(QStringLiteral("secret"));
    return definition;
}

// A source opened on a scripted backend, with only the current user answered beforehand. The fake
// records statements, binds and transaction events, which the tests compare with what the source
// should have sent.
class FakeSource : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fake = std::make_shared<FakeOraBackend>();
        fake->answer(QStringLiteral("select user from dual"), {text("USER")}, {{QStringLiteral("GIS")}});
        ora::installBackend(fake);
        provider = std::make_unique<OracleDataProvider>();
        source = std::dynamic_pointer_cast<OracleDataSource>(provider->openDataSource(orcl()));
        // A fatal failure in SetUp() skips the test body, so no test goes on to use a null source.
        ASSERT_TRUE(source);
    }
    void TearDown() override
    {
        // Source and provider are released while their backend is still installed.
        source.reset();
        provider.reset();
        ora::installBackend(nullptr);
    }

    std::shared_ptr<FakeOraBackend> fake;
    std::unique_ptr<OracleDataProvider> provider;
    std::shared_ptr<OracleDataSource> source;
};

} // namespace

// Oracle rejects a final semicolon after a plain statement but requires it after a PL/SQL block,
// so executeCommand() has to tell the two apart.
TEST_F(FakeSource, CommandsLoseTheirFinalSemicolonUnlessTheyHoldABlock)
{
    // Pairs of the command given and the text that must reach the server. Blocks are recognised in
    // either case, with a blank before the last semicolon, and with "begin" on a line of its own.
    // A semicolon inside a literal is not a final one. In "  delete from t ;  " the outer blanks
    // go first, then the semicolon, which leaves the blank that stood before it.
    const struct
    {
        const char *given;
        const char *run;
    } cases[] = {
        {"delete from t;", "delete from t"},
        {"begin null; end;", "begin null; end;"},
        {"BEGIN NULL; END ;", "BEGIN NULL; END ;"},
        {"update t set a = 'x;y'", "update t set a = 'x;y'"},
        {"  delete from t ;  ", "delete from t "},
        {"create trigger tr before insert on t for each row\nbegin\n  :new.id := 1;\nend;",
         "create trigger tr before insert on t for each row\nbegin\n  :new.id := 1;\nend;"},
    };
    // The pattern matches any non-empty statement, so a wrongly cut command is still accepted and
    // shows up in the comparison below instead of as an exception.
    fake->affectPattern(QStringLiteral("."), 0);
    for (const auto &c : cases)
        source->executeCommand(QString::fromLatin1(c.given));
    // The list starts with the query sent on opening. Comparing it whole also shows that no
    // command was sent twice or accompanied by another.
    QStringList expected{QStringLiteral("select user from dual")};
    for (const auto &c : cases)
        expected << QString::fromLatin1(c.run);
    EXPECT_EQ(fake->statements(), expected);
}

TEST_F(FakeSource, SingleValuesAndTheServerBanner)
{
    fake->answer(QStringLiteral("select name from t"), {text("NAME")}, {{QStringLiteral("first")}, {QStringLiteral("second")}});
    // Columns without rows: the query succeeds but has no first value, which must give an invalid
    // QVariant and not an error.
    fake->answer(QStringLiteral("select name from empty"), {text("NAME")});
    EXPECT_EQ(source->executeQueryValue(QStringLiteral("select name from t")), QVariant(QStringLiteral("first")));
    EXPECT_FALSE(source->executeQueryValue(QStringLiteral("select name from empty")).isValid());
    fake->setServerVersion(QStringLiteral("Oracle Database 21c Express Edition"));
    EXPECT_EQ(source->descriptionServer(), QStringLiteral("Oracle Database 21c Express Edition"));
    // Nothing is scripted for this statement, so it fails, and the exception has to reach the
    // caller instead of turning into an empty value.
    EXPECT_THROW(source->executeQueryValue(QStringLiteral("select nothing from nowhere")), ora::Exception);
}

// Covers both halves of creating a column: choosing its SRID, and building definitions whose names
// are put into upper case.
TEST_F(FakeSource, ANewGeometryColumnGetsAnSridAboveAllOthers)
{
    const QString largest = QStringLiteral("select max(srid) from mdsys.cs_srs");
    // Scripts the largest SRID anew before each call; the latest answer replaces the one before
    // it.
    const auto answer = [&](const ora::Value &value) {
        fake->answer(largest, {FakeOraBackend::column(QStringLiteral("MAX"), ora::TypeNumeric, QStringLiteral("NUMBER"))},
                     {{value}});
    };
    // A real SRID is returned unchanged, and the next check confirms that the table of systems was
    // not even queried.
    EXPECT_EQ(source->calculateNewSrid(4326), 4326);
    EXPECT_FALSE(fake->statements().contains(largest));
    answer(999999.0);
    // The new number is one above the larger of 1000000 and the maximum found: 999999 gives
    // 1000001, and 1000007 gives 1000008.
    EXPECT_EQ(source->calculateNewSrid(-2), 1000001);
    // max() over no rows is NULL, which must count as no maximum and give the lowest number,
    // 1000001.
    answer(std::monostate());
    EXPECT_EQ(source->calculateNewSrid(-2), 1000001);
    answer(1000007.0);
    EXPECT_EQ(source->calculateNewSrid(-2), 1000008);

    const auto geometry = source->makeGeometryDefinition(QStringLiteral("geom"), nullptr, 8307);
    EXPECT_EQ(geometry->name(), QStringLiteral("GEOM"));
    const auto &oracle = dynamic_cast<const OracleGeometryAttributeDefinition &>(*geometry);
    EXPECT_EQ(oracle.srid(), 8307);
    ASSERT_TRUE(oracle.typeInfo());
    // The definition comes with the type description of SDO_GEOMETRY, whose object type has five
    // attributes.
    EXPECT_EQ(oracle.typeInfo()->typeInfoGeometry().attributes().size(), 5);
    const auto text = source->makeTextGeometryDefinition(QStringLiteral("label"), nullptr, 8307);
    EXPECT_EQ(text->name(), QStringLiteral("LABEL"));
    EXPECT_EQ(dynamic_cast<const OracleGeometryTextAttributeDefinition &>(*text).srid(), 8307);
    // An empty name falls back to the default style column, also in upper case.
    EXPECT_EQ(source->makeRenditionDefinition(QString())->name(),
              render::MapBasicRenditionAttributeDefinition::DefaultRenditionDBFieldName.toUpper());
    EXPECT_EQ(source->makeRenditionDefinition(QStringLiteral("style"))->name(), QStringLiteral("STYLE"));
}

TEST_F(FakeSource, TransactionsAndTheMetadataTheSourceHandsOut)
{
    // Beginning a transaction is an ordinary statement and needs an answer, while commit and
    // rollback are recorded as events of their own kind.
    fake->affect(QStringLiteral("SET TRANSACTION READ WRITE"), 0);
    EXPECT_TRUE(source->beginTransaction());
    EXPECT_TRUE(source->commitTransaction());
    EXPECT_TRUE(source->rollbackTransaction());
    using Event = FakeOraBackend::Event;
    const QVector<Event> events = fake->events();
    // The events are counted from the end because opening the source has already left some at the
    // front; the size check keeps those indexes valid.
    ASSERT_GE(events.size(), 3);
    EXPECT_EQ(events[events.size() - 3].text, QStringLiteral("SET TRANSACTION READ WRITE"));
    EXPECT_EQ(events[events.size() - 2].kind, Event::Commit);
    EXPECT_EQ(events[events.size() - 1].kind, Event::Rollback);

    EXPECT_EQ(source->metadata()->currentSchema(), QStringLiteral("GIS"));
    // Both accessors must hand out the same object, not two that merely agree.
    EXPECT_EQ(source->oracleMetadata().get(), source->metadata());
    EXPECT_TRUE(std::dynamic_pointer_cast<OracleSqlMaker>(source->sqlMaker()));
    EXPECT_EQ(source->dataSourceDefinition()->url(), orcl()->url());
    EXPECT_EQ(source->linkedProvider(), provider->linkedProvider());

    // An empty owner is the current schema.
    fake->answerPattern(QStringLiteral("from all_tab_columns where owner = 'GIS' and table_name='ROADS'"),
                        {text("COLUMN_NAME"), text("DATA_TYPE"), text("LEN"), text("PREC")},
                        {{QStringLiteral("NAME"), QStringLiteral("VARCHAR2"), QStringLiteral("20"), {}}});
    // The pattern above contains owner = 'GIS', so this call with an empty owner gets its answer
    // only if the current schema was put in.
    const dp::AttributeList attributes = source->tableAttributes(QString(), QStringLiteral("ROADS"));
    ASSERT_EQ(attributes.size(), 1);
    EXPECT_EQ(attributes.first()->name(), QStringLiteral("NAME"));
}

// Tables and views arrive in one query, and the contents keep the order of its rows, with each
// name shown as owner and object joined by a dot.
TEST_F(FakeSource, ItsContentsAreTheTablesAndViewsTheMetadataLists)
{
    fake->answerPattern(QStringLiteral("^select owner, name, type from"), {text("OWNER"), text("NAME"), text("TYPE")},
                        {{QStringLiteral("GIS"), QStringLiteral("ROADS"), QStringLiteral("table")},
                         {QStringLiteral("GIS"), QStringLiteral("V_ROADS"), QStringLiteral("view")}});
    QStringList names;
    for (const dp::DataObjectDefinitionPtr &definition : source->contents())
        names << definition->displayName();
    EXPECT_EQ(names, (QStringList{QStringLiteral("GIS.ROADS"), QStringLiteral("GIS.V_ROADS")}));
    EXPECT_TRUE(source->canOpenJson());
}

// The result of the existence check is cached, failure included, so a broken connection costs one
// query and one log entry until the status is cleared.
TEST_F(FakeSource, TheMapCatalogueIsCheckedOnceAndReadByEntry)
{
    const auto catalogue = source->torvelMapcatalog();
    EXPECT_EQ(catalogue->baseObjectType(), 13);
    const QString exists = QStringLiteral(
        "select * from all_tables where lower(owner)='mapinfo' and lower(table_name) = 'mapinfo_mapcatalog'");
    EXPECT_EQ(catalogue->sqlExistsString(), exists);
    // A failing check must count as "no catalogue" and be logged, not thrown; the second call
    // answers from the cache, so the log holds one entry.
    fake->fail(exists, QStringLiteral("ORA-03114: not connected to ORACLE"));
    log::LogCapture log;
    EXPECT_FALSE(catalogue->checkExist());
    EXPECT_FALSE(catalogue->checkExist());
    EXPECT_EQ(log.messages(log::Level::Error),
              QStringList{QStringLiteral("Error during init MAPINFO_MAPCATALOG: ORA-03114: not connected to ORACLE")});
    fake->answer(exists, {text("OWNER")}, {{QStringLiteral("MAPINFO")}});
    EXPECT_FALSE(catalogue->checkExist()); // still the cached answer
    catalogue->clearExistStatus();
    EXPECT_TRUE(catalogue->checkExist());
    // Of the four calls to checkExist() two reached the server: the first, and the one after
    // clearExistStatus().
    EXPECT_EQ(fake->statements().count(exists), 2);

    fake->answer(catalogue->sqlSelectString(), {text("SPATIALCOLUMN"), text("SYMBOL")},
                 {{QStringLiteral("SHAPE"), QStringLiteral("Symbol (35,0,12)")}});
    // The value is looked up by column name regardless of case: "symbol" finds SYMBOL.
    EXPECT_EQ(catalogue->getSimpleValueCatalog(QStringLiteral("gis"), QStringLiteral("roads"), QStringLiteral("symbol")),
              QVariant(QStringLiteral("Symbol (35,0,12)")));
    // Owner and table are passed as bind values, in that order and in the case given, and not
    // pasted into the SQL. std::get throws if a value was bound as anything but text.
    QStringList binds;
    for (const FakeOraBackend::Event &e : fake->events())
        if (e.kind == FakeOraBackend::Event::Bind)
            binds << e.text + QLatin1Char('=') + std::get<QString>(e.value);
    EXPECT_EQ(binds, (QStringList{QStringLiteral(":owner=gis"), QStringLiteral(":tn=roads")}));
}

// Checks the catalogue's queries and the transaction rules on a real engine, then reads the
// database file from outside to see what was kept.
TEST(SqliteSource, OpensReadsTheCatalogueAndKeepsOraclesTransactions)
{
    const QString dir = norvia::testing::newScratchDir();
    const QString path = QDir(dir).filePath(QStringLiteral("gis.db"));
    const QString mapinfo = QDir(dir).filePath(QStringLiteral("mapinfo.db"));
    auto backend = std::make_shared<SqliteOraBackend>(path);
    backend->runScript(QStringLiteral(
        "create table dual(\"user\" VARCHAR2(30)); insert into dual values ('GIS');"
        "create table all_tables(OWNER VARCHAR2(30), TABLE_NAME VARCHAR2(30));"
        "insert into all_tables values ('MAPINFO', 'MAPINFO_MAPCATALOG');"
        "create table roads(ID NUMBER(19), NAME VARCHAR2(40));"));
    // A temporary backend fills the second file and is destroyed at the end of this statement,
    // before the file is attached below.
    SqliteOraBackend(mapinfo).runScript(QStringLiteral(
        "create table mapinfo_mapcatalog(TABLENAME VARCHAR2(32), OWNERNAME VARCHAR2(32), SPATIALCOLUMN VARCHAR2(32));"
        "insert into mapinfo_mapcatalog values ('ROADS', 'GIS', 'SHAPE');"));
    // Attached under the name mapinfo, the second file plays the part of the MAPINFO schema that
    // owns the catalogue table.
    backend->attachSchema(QStringLiteral("mapinfo"), mapinfo);
    ora::installBackend(backend);
    {
        OracleDataProvider provider;
        const auto source = std::dynamic_pointer_cast<OracleDataSource>(provider.openDataSource(orcl()));
        ASSERT_TRUE(source);
        EXPECT_EQ(source->metadata()->currentSchema(), QStringLiteral("GIS"));
        const auto catalogue = source->torvelMapcatalog();
        EXPECT_TRUE(catalogue->checkExist());
        // The entry is stored as GIS and ROADS; "gis" and "Roads" must find it, so the comparison
        // has to ignore case.
        EXPECT_TRUE(catalogue->tableExists(QStringLiteral("gis"), QStringLiteral("Roads")));
        EXPECT_FALSE(catalogue->tableExists(QStringLiteral("gis"), QStringLiteral("rivers")));
        EXPECT_EQ(catalogue->getSimpleValueCatalog(QStringLiteral("GIS"), QStringLiteral("roads"),
                                                   QStringLiteral("spatialcolumn")),
                  QVariant(QStringLiteral("SHAPE")));
        // A table without an entry gives an invalid value, not an exception.
        EXPECT_FALSE(catalogue->getSimpleValueCatalog(QStringLiteral("GIS"), QStringLiteral("rivers"),
                                                      QStringLiteral("spatialcolumn"))
                         .isValid());

        source->beginTransaction();
        source->executeCommand(QStringLiteral("insert into roads values (1, 'kept');"));
        // The refused second begin must leave the open transaction as it was, since the commit
        // that follows still has to keep row 1.
        EXPECT_THROW(source->beginTransaction(), ora::Exception); // ORA-01453 inside an open transaction
        source->commitTransaction();
        // No beginTransaction() here: as in Oracle, the insert opens a transaction by itself, so
        // the rollback has to remove row 2.
        source->executeCommand(QStringLiteral("insert into roads values (2, 'undone')"));
        source->rollbackTransaction();
        EXPECT_EQ(source->executeQueryValue(QStringLiteral("select count(*) from roads")), QVariant(qlonglong(1)));
    }
    ora::installBackend(nullptr);
    // A separate process sees what was committed to the file, independent of the source's own
    // connection. It needs the sqlite3 program on the path.
    QProcess sqlite;
    // group_concat joins all names into one line, so a surviving second row would show as
    // "kept,undone".
    sqlite.start(QStringLiteral("sqlite3"), {path, QStringLiteral("select group_concat(NAME) from roads")});
    ASSERT_TRUE(sqlite.waitForFinished(30000));
    EXPECT_EQ(QString::fromUtf8(sqlite.readAllStandardOutput()).trimmed(), QStringLiteral("kept"));
}
