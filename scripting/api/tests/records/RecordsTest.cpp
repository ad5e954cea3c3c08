// What scripts read of features and tables: records, ids, reads over a
// table, query arguments, the barrier and the catalogs behind the service.

#include <norvia/core/sql/QueryTable.h>
#include <norvia/dp/DataCatalog.h>
#include <norvia/python/CallWithTrace.h>
#include <norvia/python/core/ShadowIO.h>
#include <norvia/python/core/dp/Feature.h>
#include <norvia/python/core/dp/Reads.h>
#include <norvia/python/core/dp/ShadowDataCatalog.h>

#include <gtest/gtest.h>

#include <memory>

namespace dp = norvia::python::core::dp;
using norvia::python::core::ShadowIO;

namespace {

// Geometry comes first and the style sits between two attributes on purpose, so a record that
// simply kept the schema's order would fail the key check.
norvia::dp::TableSchema schemaWithGeometryFirst()
{
    return norvia::dp::TableSchema(norvia::dp::AttributeList{
        norvia::dp::AttributeDefinitionPtr(new norvia::dp::GeometryAttributeDefinitionImpl(QStringLiteral("obj"))),
        norvia::dp::AttributeDefinitionPtr(new norvia::dp::SimpleAttributeDefinitionImpl(QStringLiteral("name"), QMetaType::QString)),
        norvia::dp::AttributeDefinitionPtr(new norvia::dp::RenditionAttributeDefinitionImpl(QStringLiteral("style"))),
        norvia::dp::AttributeDefinitionPtr(new norvia::dp::SimpleAttributeDefinitionImpl(QStringLiteral("pop"), QMetaType::Int))});
}

norvia::dp::TableSchema plainSchema()
{
    return norvia::dp::TableSchema(norvia::dp::AttributeList{
        norvia::dp::AttributeDefinitionPtr(new norvia::dp::SimpleAttributeDefinitionImpl(QStringLiteral("name"), QMetaType::QString)),
        norvia::dp::AttributeDefinitionPtr(new norvia::dp::SimpleAttributeDefinitionImpl(QStringLiteral("pop"), QMetaType::Int))});
}

// Each call builds a new table with its rows given directly; the statement and the source names
// are only stored beside them. The reads below find the rows under ids 1 to 3 in this order.
std::shared_ptr<norvia::sql::QueryTable> towns()
{
    return std::make_shared<norvia::sql::QueryTable>(
        QStringLiteral("towns"), plainSchema(),
        QVector<QVector<QVariant>>{{QStringLiteral("Reims"), 180000}, {QStringLiteral("Épernay"), 23000},
                                   {QStringLiteral("Sedan"), 16000}},
        norvia::sql::DialectQuery{QStringLiteral("select * from t"), norvia::sql::SqliteDialect},
        QStringList{QStringLiteral("t"), QStringLiteral("u")});
}

QStringList names(dp::ShadowFeatureIterator iterator)
{
    QStringList result;
    // An item is read only after moveNext has succeeded, so an iterator without rows gives an
    // empty list. The iterator is taken by value and used up here.
    while (!iterator.atEnd() && iterator.moveNext())
        result.append(iterator.item().value(QStringLiteral("name")).toString());
    return result;
}

template <class Call>
std::string errorOf(Call &&call)
{
    try {
        call();
    } catch (const std::exception &e) {
        return e.what();
    }
    return "no error";
}

} // namespace

TEST(ScriptRecord, PutsGeometryAndStyleAfterTheAttributesWhereverTheSchemaHasThem)
{
    // The values follow the schema's order, with empty ones in the geometry and style places.
    const auto feature = std::make_shared<norvia::dp::Feature>(
        schemaWithGeometryFirst(), norvia::dp::FeatureId(7),
        QVector<QVariant>{QVariant(), QStringLiteral("Reims"), QVariant(), 180000});
    const dp::Feature record(feature);
    // The attributes close up: pop is fourth in the schema but second in the record, and the two
    // special keys follow in a fixed order.
    EXPECT_EQ(record.keys(), (QStringList{"name", "pop", "+geometry", "+style"}));
    EXPECT_EQ(record.value(QStringLiteral("pop")).toInt(), 180000);
    // Both answers are true although the values are empty, so they tell that the schema has the
    // attribute and not that the feature carries a geometry or a style.
    EXPECT_TRUE(record.hasGeometry());
    EXPECT_TRUE(record.hasStyle());
    EXPECT_EQ(record.id(), 7);
    // A record over no feature is an empty record, not an error.
    EXPECT_EQ(dp::Feature(nullptr).size(), 0);
}

TEST(ScriptRecord, KeysAndIndexesAnswerAsTheMappingProtocolNeeds)
{
    const dp::Feature record(std::make_shared<norvia::dp::Feature>(
        plainSchema(), norvia::dp::FeatureId(1), QVector<QVariant>{QStringLiteral("Sedan"), 16000}));
    struct Case
    {
        const char *key;
        int index;
        bool contained;
    };
    // A key that isn't found gives the record's size, here 2, as its index. The match is
    // case-sensitive, so Name misses name, and the geometry key is missing because this schema has
    // no geometry.
    for (const Case &c : {Case{"name", 0, true}, Case{"pop", 1, true}, Case{"Name", 2, false}, Case{"", 2, false},
                          Case{"+geometry", 2, false}}) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(record.keyToIndex(QString::fromUtf8(c.key)), c.index);
        EXPECT_EQ(record.contains(QString::fromUtf8(c.key)), c.contained);
    }
    // Valid indexes run from 0 to size - 1. A negative index doesn't count from the end as it
    // would in a Python list.
    for (int index : {-1, 0, 1, 2})
        EXPECT_EQ(record.contains(index), index == 0 || index == 1) << index;
    EXPECT_EQ(record.indexToKey(1), QStringLiteral("pop"));
    // The index that keyToIndex gives for a missing key is 2 here, and it throws when passed back
    // in, so callers must compare it with the size first.
    EXPECT_EQ(errorOf([&] { record.indexToKey(2); }), "Index out of bounds.");
    EXPECT_EQ(errorOf([&] { record.indexToKey(-1); }), "Index out of bounds.");
}

TEST(ScriptRecord, CopiesShareOneRecordAndANewKeyIsAppended)
{
    // Both records are const and can still be written, because setValue changes the shared data
    // behind them. Constness of a record doesn't protect its contents.
    const dp::Feature record;
    const dp::Feature copy = record; // NOLINT(performance-unnecessary-copy-initialization)
    copy.setValue(QStringLiteral("name"), QStringLiteral("Reims"));
    record.setValue(QStringLiteral("pop"), 1);
    // Overwrites the value written through the copy. The key keeps its place, so name still comes
    // before pop and the size stays 2.
    record.setValue(QStringLiteral("name"), QStringLiteral("Sedan"));
    EXPECT_EQ(record.keys(), (QStringList{"name", "pop"}));
    EXPECT_EQ(copy.value(QStringLiteral("name")).toString(), QStringLiteral("Sedan"));
    EXPECT_EQ(copy.size(), 2);
}

TEST(ScriptRecord, TransientIdsReadAsNegativeNumbersThatLeadBackToThem)
{
    const norvia::dp::FeatureId first = norvia::dp::makeTransientFeatureId();
    const norvia::dp::FeatureId second = norvia::dp::makeTransientFeatureId();
    // Showing an id is what ties it to its number, and toFeatureId can lead back only to ids shown
    // before.
    const int shownFirst = dp::Feature::fromFeatureId(first);
    const int shownSecond = dp::Feature::fromFeatureId(second);
    EXPECT_LT(shownFirst, 0);
    EXPECT_LT(shownSecond, 0);
    EXPECT_NE(shownFirst, shownSecond);
    // Showing the same id again gives the same number, so a script can compare the numbers or keep
    // them as keys.
    EXPECT_EQ(dp::Feature::fromFeatureId(first), shownFirst);
    EXPECT_EQ(dp::Feature::toFeatureId(shownFirst), first);
    EXPECT_EQ(dp::Feature::toFeatureId(shownSecond), second);

    // A number no feature was shown under names none, and reads back as itself.
    const norvia::dp::FeatureId unknown = dp::Feature::toFeatureId(-987654);
    // The unknown number keeps the transient type without counting as a transient id, so it can't
    // be mistaken for a live feature.
    EXPECT_EQ(unknown.userType(), QMetaType::type("norvia::dp::TransientInteger"));
    EXPECT_FALSE(norvia::dp::isTransientFeatureId(unknown));
    EXPECT_EQ(dp::Feature::fromFeatureId(unknown), -987654);
    // Stored ids stay what they are.
    EXPECT_EQ(dp::Feature::toFeatureId(7), norvia::dp::FeatureId(7));
    // A stored negative id is read as its own number, and an id held as text is converted, so "12"
    // reads as 12.
    EXPECT_EQ(dp::Feature::fromFeatureId(norvia::dp::FeatureId(-3)), -3);
    EXPECT_EQ(dp::Feature::fromFeatureId(norvia::dp::FeatureId(QStringLiteral("12"))), 12);
}

TEST(ScriptReads, ReadAllByIdAndCountOverATable)
{
    const auto table = towns();
    EXPECT_EQ(dp::size(*table), 3);
    EXPECT_EQ(names(dp::selectAll(*table)), (QStringList{"Reims", "Épernay", "Sedan"}));
    // Rows come in the order of the ids asked for, not in table order: 3 and 1 give Sedan, then
    // Reims. An id without a row, like 9 below, is skipped without an error.
    EXPECT_EQ(names(dp::itemsById(*table, {3, 1})), (QStringList{"Sedan", "Reims"}));
    EXPECT_TRUE(names(dp::itemsById(*table, {9})).isEmpty());
}

TEST(ScriptReads, ARectangleOverATableWithoutGeometryAndNoGeometryAreRefused)
{
    const auto table = towns();
    const std::string expected = "Table towns has no geometry attribute";
    EXPECT_EQ(errorOf([&] { dp::itemsInMbr(*table, QRectF(0, 0, 1, 1)); }), expected);
    EXPECT_EQ(errorOf([&] { dp::countInMbr(*table, QRectF(0, 0, 1, 1)); }), expected);
    // This table has no geometry attribute either, yet the message is about the missing argument,
    // so the argument is checked first.
    EXPECT_EQ(errorOf([&] { dp::itemsInObject(*table, nullptr); }), "No geometry to select by");
}

TEST(ScriptReads, AQueryTableTellsItsStatementAndSourcesOnly)
{
    const auto table = towns();
    const QJsonObject properties = dp::properties(*table);
    // The exact key list also guards against extra entries. QJsonObject returns its keys sorted,
    // so the order doesn't depend on how they were inserted.
    EXPECT_EQ(properties.keys(), (QStringList{"sqlText", "tables"}));
    EXPECT_EQ(properties.value(QStringLiteral("sqlText")).toString(), QStringLiteral("select * from t"));
    // The source names are joined into one string with a semicolon, not given as an array.
    EXPECT_EQ(properties.value(QStringLiteral("tables")).toString(), QStringLiteral("t;u"));
    EXPECT_EQ(dp::sqlQueryText(*table), QStringLiteral("select * from t"));
    EXPECT_TRUE(dp::dataproviderId(*table).isEmpty());
}

TEST(ScriptReads, QueriesNeedTablesAndARunningEngine)
{
    // The calls follow the order of the checks: first an empty table list, then an entry that is
    // no table, and last the engine. Each later case has to pass the earlier checks to reach its
    // own message.
    EXPECT_EQ(errorOf([] { dp::makeQuery(QStringLiteral("select 1"), {}, QStringLiteral("sqlite")); }),
              "Query context is empty");
    EXPECT_EQ(errorOf([] { dp::checkQuery(QStringLiteral("select 1"), {}, QStringLiteral("norvia")); }),
              "Query context is empty");
    EXPECT_EQ(errorOf([] { dp::makeQuery(QStringLiteral("select 1"), {nullptr}, QStringLiteral("sqlite")); }),
              "Data object is not a table");
    // The table is valid here, so the engine that no one started is the one thing left to fail.
    EXPECT_EQ(errorOf([] { dp::makeQuery(QStringLiteral("select * from towns"), {towns()}, QStringLiteral("sqlite")); }),
              "The SQL engine is not running");
}

TEST(ScriptBarrier, TheWholeChainReachesTheScriptAsOneError)
{
    const std::string error = errorOf([] {
        norvia::python::callWithTrace([]() -> int {
            try {
                throw std::runtime_error("file is locked");
            } catch (...) {
                // Thrown inside the handler, so the file error is kept as the nested cause and
                // ends up on the second line.
                std::throw_with_nested(std::runtime_error("Table towns did not open"));
            }
        });
    });
    EXPECT_EQ(error, "Table towns did not open\nfile is locked");
    // Without an exception the barrier hands the result through unchanged.
    EXPECT_EQ(norvia::python::callWithTrace([] { return 5; }), 5);
}

TEST(ScriptIO, NamesTheDialectsAndKeepsOneLiveDefaultCatalog)
{
    struct Case
    {
        const char *name;
        int dialect;
    };
    // Only norvia, in either case, gives 0. The other names fall back to 1, so a misspelt dialect
    // is treated as sqlite without an error.
    for (const Case &c : {Case{"norvia", 0}, Case{"NORVIA", 0}, Case{"sqlite", 1}, Case{"", 1}, Case{"oracle", 1}})
        EXPECT_EQ(ShadowIO::sqlDialectForName(QString::fromUtf8(c.name)), c.dialect) << c.name;

    // Built without a service behind it: the dialect falls back to sqlite and the provider list is
    // empty, with no exception.
    ShadowIO io(nullptr);
    EXPECT_EQ(io.currentSqlDialect(), QStringLiteral("sqlite"));
    EXPECT_TRUE(io.providers().isEmpty());
    auto first = std::make_unique<norvia::dp::DataCatalog>();
    // Only a bare pointer is handed over and the test keeps ownership, so the service has to
    // notice by itself when the catalog is destroyed.
    io.setDefaultCatalog(first.get());
    norvia::dp::DataCatalog second;
    // While the first catalog lives it can't be replaced, even though it holds no tables. The
    // message is about the occupied slot, not the catalog's contents.
    EXPECT_EQ(errorOf([&] { io.setDefaultCatalog(&second); }), "DataCatalog is not empty.");
    first.reset();
    // Destroying the first catalog freed the slot, so the same call now succeeds.
    EXPECT_EQ(errorOf([&] { io.setDefaultCatalog(&second); }), "no error");
}

TEST(ScriptCatalog, AGoneCatalogIsReportedNotReached)
{
    auto catalog = std::make_unique<norvia::dp::DataCatalog>();
    dp::ShadowDataCatalog shadow(catalog.get());
    shadow.add(towns());
    EXPECT_EQ(shadow.count(), 1);
    // Destroys the catalog under the wrapper, which must not keep using the old pointer.
    catalog.reset();
    // Questions get a plain answer once the catalog has gone: nothing counted, nothing found.
    // Adding throws instead, because a silent return would hide that the table was not stored.
    EXPECT_EQ(shadow.count(), 0);
    EXPECT_FALSE(shadow.exists(towns()));
    EXPECT_EQ(errorOf([&] { shadow.add(towns()); }),
              "The inner object of norvia::dp::DataCatalog is already destroyed");
}
