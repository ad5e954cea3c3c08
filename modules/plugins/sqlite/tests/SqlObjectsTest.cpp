// The SQL side of a SQLite source: its dialect, names that only mean
// themselves quoted, free queries from JSON, forced coordinate systems and
// the map catalogue a database may hold.

#include "AmbrelTestSupport.h"

#include <norvia/ServiceLocator.h>
#include <norvia/cs/CoordSystem.h>
#include <norvia/dp/DatabaseTorvelMapcatalog.h>
#include <norvia/dp/DbObjectDefinition.h>
#include <norvia/dp/Json.h>
#include <norvia/dp/SqlDataSource.h>
#include <norvia/dp/SqlMaker.h>
#include <norvia/render/MapBasicRenditionAttributeDefinition.h>
#include <norvia/style/TorvelStyleServiceImpl.h>
#include <norvia/utils/Exceptions.h>

#include <QFile>

namespace norvia::testing {
namespace {

// Checks what a SQLite source offers on the SQL side, working on small prepared databases. Two
// helpers cast a source to its dialect or its map catalogue and give null when it has none, so the
// tests assert the result before use. idsOf turns a query into a list of row ids and is the common
// way to compare answers. The catalogue tests share a fixture that registers the style service for
// the length of a test. The one test that writes to a database does so on a scratch copy.
std::shared_ptr<dp::SqlMaker> dialectOf(const dp::DataSourcePtr &source)
{
    const auto *sql = dynamic_cast<const dp::SqlDataSource *>(source.get());
    return sql ? sql->sqlMaker() : nullptr;
}

// qobject_cast asks Qt's meta-object system for the interface, so the source must declare it to
// Qt; a source without it gives null rather than an error.
std::shared_ptr<dp::DatabaseTorvelMapcatalog> catalogueOf(const dp::DataSourcePtr &source)
{
    const auto *support = qobject_cast<dp::DatabaseTorvelMapcatalogSupport *>(source.get());
    return support ? support->torvelMapcatalog() : nullptr;
}

// Ids come in cursor order, so callers comparing lists also check the order. An id that is not a
// number becomes 0 through toLongLong(), which means that for text ids only an empty result says
// anything definite.
QList<qlonglong> idsOf(const dp::Table &table, const dp::TableQuery &query)
{
    const dp::CursorPtr cursor = table.select(query);
    QList<qlonglong> ids;
    for (const dp::FeaturePtr &feature : readAll(*cursor))
        ids << feature->id().toLongLong();
    // Counting is a separate call from reading, so each query passed here is checked twice. A
    // mismatch is reported without stopping, and the ids read are still returned.
    EXPECT_EQ(table.count(query), quint64(ids.size()));
    return ids;
}

TEST(AmbrelSqlObjects, theDialectQuotesWhatSqliteNeedsQuoted)
{
    const auto maker = dialectOf(openSqlite(database("extras.sqlite")));
    ASSERT_TRUE(maker);
    struct Case
    {
        const char *name;
        bool needsQuotes;
    } const cases[] = {
        {"roads", false}, {"Roads", false}, {"road_axis", false}, {"roads2", true},
        {"road axis", true}, {"дороги", true}, {"a.b", true}, {"it\"s", true}, {"select", true}, {"Order", true},
    };
    // The rule is stricter than SQLite's own: "roads2" is quoted for its digit alone, while
    // capitals as in "Roads" pass. "Order" shows that keywords are matched without regard to case.
    // The names go through fromUtf8 because one of them is Cyrillic.
    for (const Case &c : cases)
        EXPECT_EQ(maker->needToQuoted(QString::fromUtf8(c.name)), c.needsQuotes) << c.name;
    // A quote inside the name is doubled and the whole is wrapped, so the four characters of it"s
    // become seven. unquotedName must undo exactly this, or names would change on a round trip.
    EXPECT_EQ(maker->quoteId(QStringLiteral("it\"s")), QStringLiteral("\"it\"\"s\""));
    EXPECT_EQ(maker->unquotedName(QStringLiteral("\"it\"\"s\"")), QStringLiteral("it\"s"));
    EXPECT_EQ(maker->quoteValue(QStringLiteral("it's")), QStringLiteral("'it''s'"));
    EXPECT_EQ(maker->quoteSymbol(dp::SqlMaker::Quote_Identifier), QLatin1Char('"'));
    EXPECT_EQ(maker->quoteSymbol(dp::SqlMaker::Quote_Value), QLatin1Char('\''));
    // The size and both ends pin the list, so adding or dropping a keyword means changing these
    // expectations too.
    EXPECT_EQ(maker->keyWords().size(), 145);
    EXPECT_EQ(maker->keyWords().first(), QStringLiteral("abort"));
    EXPECT_EQ(maker->keyWords().last(), QStringLiteral("without"));
    for (const char *table : {"twin", "twin_unkeyed", "keyed", ""})
        EXPECT_EQ(maker->systemRowidFieldName(QString::fromLatin1(table)), QStringLiteral("_rowid_"));
    // SQLite accepts an offset only after a limit. A negative limit means no upper bound, so -1
    // stands for "all rows from the fourth on".
    EXPECT_EQ(maker->makeRangeSql(QStringLiteral("select 1"), utils::PageRange(3, utils::PageRange::All)),
              QStringLiteral("select * from (select 1) limit -1 offset 3"));
}

TEST(AmbrelSqlObjects, namesThatNeedQuotesOpenAndAnswerQueries)
{
    const dp::DataSourcePtr source = openSqlite(database("extras.sqlite"));
    // The name is passed as it is, inner quotes included; quoting it for SQL is left to the
    // source, and name() must return it unquoted.
    const dp::TablePtr odd = openSqliteTable(source, QStringLiteral("odd \"name\""));
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->name(), QStringLiteral("odd \"name\""));
    QStringList internalNames;
    for (const auto &attribute : odd->tableSchema().attributes())
        internalNames << attribute->internalName();
    EXPECT_EQ(internalNames, QStringList({"id", "select", "Это поле"}));
    EXPECT_EQ(idsOf(*odd, dp::QuerySelectAll()), QList<qlonglong>({1, 2}));
    EXPECT_EQ(idsOf(*odd, dp::QuerySelectById({2})), QList<qlonglong>({2}));
    // A filter is SQL text, so here the caller does the quoting: "select" in double quotes is the
    // column, and 'it''s' is the text it's.
    EXPECT_EQ(idsOf(*odd, dp::QuerySelectWithFilter(QStringLiteral("\"select\" = 'it''s'"))), QList<qlonglong>({2}));
    EXPECT_EQ(idsOf(*odd, dp::QuerySelectWithFilter(QStringLiteral("\"Это поле\" = 'один' or id = 2"))),
              QList<qlonglong>({1, 2}));

    // Text ids are literals: an apostrophe in one selects nothing and breaks nothing.
    const dp::TablePtr pairs = openSqliteTable(source, "pairs");
    // Pasted unescaped between apostrophes and brackets, this id would read ('1') or ('1'='1'), a
    // condition true for every row. The empty answer shows that it was compared as one value.
    EXPECT_EQ(idsOf(*pairs, dp::QuerySelectById({QStringLiteral("1') or ('1'='1")})), QList<qlonglong>());
}

TEST(AmbrelSqlObjects, freeQueriesAndNamedObjectsOpenFromJson)
{
    const dp::DataSourcePtr source = openSqlite(database("extras.sqlite"));
    EXPECT_TRUE(source->canOpenJson());
    // A definition holding just an object name opens the table of that name.
    dp::JsonDefinition byName;
    dp::JsonController::setObject(byName, QStringLiteral("twin"));
    const auto twin = std::dynamic_pointer_cast<dp::Table>(source->openJson(byName));
    ASSERT_TRUE(twin);
    EXPECT_EQ(idsOf(*twin, dp::QuerySelectAll()), QList<qlonglong>({1, 2}));

    dp::JsonDefinition query;
    dp::JsonController::setObject(query, QStringLiteral("labels"));
    // With an "sql" value present, the object name is no longer looked up but only labels the
    // result: there, "labels" is the name of the query. The id column has to be among those
    // selected for the expected id 2 to come back.
    query.setValue(QStringLiteral("sql"), QStringLiteral("select id, label from twin where label like 's%'"));
    const auto labels = std::dynamic_pointer_cast<dp::Table>(source->openJson(query));
    ASSERT_TRUE(labels);
    EXPECT_EQ(labels->name(), QStringLiteral("labels"));
    EXPECT_EQ(idsOf(*labels, dp::QuerySelectAll()), QList<qlonglong>({2}));
}

TEST(AmbrelSqlObjects, anObjectDefinitionCanForceTheCoordinateSystem)
{
    useShippedOrvexFactory();
    const cs::CoordSystemPtr mercator = cs::OrvexFactory::defaultOrvexFactory()->createFromEpsg(3857);
    ASSERT_TRUE(mercator);
    const dp::DataSourcePtr source = openSqlite(database("layers.gpkg"));
    const auto forced = std::dynamic_pointer_cast<dp::Table>(
        source->openDataObject(std::make_shared<dp::DbObjectDefinition>(QStringLiteral("places"), mercator)));
    ASSERT_TRUE(forced);
    EXPECT_EQ(forced->coordSystem(), mercator);
    // The same table is opened again from the same source, so this also shows that the forced
    // system stays with its own definition: without one the table reports 4326.
    const auto own = std::dynamic_pointer_cast<dp::Table>(
        source->openDataObject(std::make_shared<dp::DbObjectDefinition>(QStringLiteral("places"))));
    ASSERT_TRUE(own);
    EXPECT_EQ(own->coordSystem()->epsg(), 4326);
}

class AmbrelMapcatalog : public ::testing::Test
{
protected:
    // GoogleTest runs SetUp and TearDown around every test, also when an ASSERT ends the test
    // early, so the registration does not leak into the next one. Both calls must name the same
    // instance.
    void SetUp() override { serviceLocator.add<render::TorvelStyleService>(&TorvelStyleServiceImpl::instance()); }
    void TearDown() override { serviceLocator.remove<render::TorvelStyleService>(&TorvelStyleServiceImpl::instance()); }
};

TEST_F(AmbrelMapcatalog, theCatalogueRowGivesSystemExtentAndStyleColumn)
{
    const dp::DataSourcePtr source = openSqlite(database("extras.sqlite"));
    // Matched without regard to the table name's case, the row's NULL owner matching any.
    const dp::TablePtr points = openSqliteTable(source, "cat_points");
    ASSERT_TRUE(points);
    ASSERT_TRUE(points->coordSystem());
    EXPECT_FALSE(points->coordSystem()->isNonEarth()) << "the catalogue's system replaces SRID 0";
    EXPECT_EQ(points->coordSystem()->epsg(), 4326);
    // Built from two corners, this is a box 10 wide and 10 high. The window further down uses the
    // other constructor, x, y, width and height, and so covers 34 to 35.5 by 54 to 55.5.
    EXPECT_EQ(points->getMBR(), QRectF(QPointF(30, 50), QPointF(40, 60)));
    const dp::TableSchema schema = points->tableSchema();
    const int look = schema.indexOf(QStringLiteral("look"));
    EXPECT_TRUE(dynamic_cast<const render::MapBasicRenditionAttributeDefinition *>(&schema.attribute(look)));
    const dp::CursorPtr cursor = points->select(dp::QuerySelectAll());
    const QVector<dp::FeaturePtr> features = readAll(*cursor);
    ASSERT_EQ(features.size(), 2);
    // The first row holds a style and the second none, yet both are read through the same style
    // attribute: a missing style is an empty pointer, not an error.
    EXPECT_TRUE(features[0]->getAttribute(look).value<serialization::SerializablePtr>());
    EXPECT_FALSE(features[1]->getAttribute(look).value<serialization::SerializablePtr>());
    EXPECT_EQ(idsOf(*points, dp::QuerySelectInMbr(dp::GeoRect(QRectF(34, 54, 1.5, 1.5), points->coordSystem()))),
              QList<qlonglong>({1}));

    // A row of another owner ("owner" is not "OWNER") is not the table's.
    const dp::TablePtr owned = openSqliteTable(source, "cat_owned");
    EXPECT_TRUE(owned->coordSystem()->isNonEarth());
    EXPECT_NE(owned->getMBR(), QRectF(QPointF(-5, -5), QPointF(5, 5)));
}

TEST_F(AmbrelMapcatalog, theCatalogueAnswersWithBoundNamesAndRefusesChanges)
{
    const auto catalogue = catalogueOf(openSqlite(database("extras.sqlite")));
    ASSERT_TRUE(catalogue);
    EXPECT_TRUE(catalogue->checkExist());
    EXPECT_EQ(catalogue->baseObjectType(), 22);
    struct Case
    {
        const char *owner, *table;
        bool found;
    } const cases[] = {
        {"OWNER", "cat_points", true}, {"anyone", "Cat_Points", true}, {"OWNER", "cat_owned", false},
        {"owner", "cat_owned", true},  {"OWNER", "twin", false},        {"OWNER", "x' or '1'='1", false},
    };
    // The table name matches in any case but the owner only exactly, unless the row's owner is
    // NULL, as with "anyone". "twin" is a real table without a catalogue row, so it is not found.
    // Both lookups must agree on every case.
    for (const Case &c : cases) {
        const QString owner = QString::fromLatin1(c.owner), table = QString::fromLatin1(c.table);
        EXPECT_EQ(catalogue->tableExists(owner, table), c.found) << c.owner << " " << c.table;
        EXPECT_EQ(catalogue->getSimpleValueCatalog(owner, table, QStringLiteral("spatialcolumn")).isValid(), c.found)
            << c.owner << " " << c.table;
    }
    EXPECT_EQ(catalogue->getSimpleValueCatalog("OWNER", "cat_points", "renditioncolumn"), QVariant(QStringLiteral("look")));
    EXPECT_FALSE(catalogue->getSimpleValueCatalog("OWNER", "cat_points", "no_such_column").isValid());

    // sqlDropString() refuses as well, although it is named for giving a text, while its
    // counterpart sqlCreateString() works and is used in the next test.
    const std::function<void()> refused[] = {
        [&] { catalogue->setUpFromMetadata(); },
        [&] { catalogue->setRect("OWNER", "cat_points", QRectF(0, 0, 1, 1)); },
        [&] { catalogue->setXYColumnNames("OWNER", "cat_points", {"x", "y"}); },
        [&] { catalogue->sqlDropString(); },
        [&] { catalogue->updateStringValue("OWNER", "cat_points", "symbol", "x"); },
        [&] { catalogue->setNames("OWNER", "cat_points", "OWNER", "other"); },
        [&] { catalogue->deleteTable("OWNER", "cat_points"); },
    };
    for (const auto &call : refused)
        EXPECT_THROW(call(), err::NotImplementedOperation);
    EXPECT_TRUE(catalogue->tableExists("OWNER", "cat_points")) << "refusals change nothing";
}

TEST_F(AmbrelMapcatalog, existenceIsCachedUntilCleared)
{
    // The test creates a catalogue in the database, so it works on a copy.
    const QString copy = QDir(newScratchDir()).filePath(QStringLiteral("plain.gpkg"));
    ASSERT_TRUE(QFile::copy(database("layers.gpkg"), copy));
    const dp::DataSourcePtr source = openSqlite(copy);
    const auto catalogue = catalogueOf(source);
    ASSERT_TRUE(catalogue);
    EXPECT_FALSE(catalogue->checkExist());
    // False means only that the statement returned no row. The table is created all the same, as
    // the check after clearExistStatus() shows; until then the earlier "no" is still the answer.
    EXPECT_FALSE(catalogue->execSimple(catalogue->sqlCreateString())) << "a statement without rows";
    EXPECT_FALSE(catalogue->checkExist()) << "cached";
    catalogue->clearExistStatus();
    EXPECT_TRUE(catalogue->checkExist());
    EXPECT_FALSE(catalogue->tableExists("OWNER", "places"));
    // An empty catalogue changes nothing of a table.
    EXPECT_EQ(openSqliteTable(source, "places")->coordSystem()->epsg(), 4326);
}

} // namespace
} // namespace norvia::testing
