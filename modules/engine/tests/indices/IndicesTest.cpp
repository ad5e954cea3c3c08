// Attribute indices in real SQLite files: choosing an index, filling it and
// finding rows, compared with a plain scan of the same features in a table
// without any index.

#include "../support/FunctionTestSupport.h"

#include <norvia/engine/EngineExpression.h>
#include <norvia/engine/EngineIndices.h>

#include <norvia/ServiceLocator.h>
#include <norvia/TypedSettings.h>
#include <norvia/utils/Paths.h>

#include <QDir>
#include <QFileInfo>

#include <cmath>

namespace norvia::engine::testing {
namespace {

using Indices = EngineIndices;

// name (text), value (integer), x (real), shape (geometry)
dp::TableSchema tableSchema()
{
    // Column and constant lists name attributes by their position here: 0 is name, 1 value, 2 x
    // and 3 shape. Another order would change the meaning of the number lists in the tests.
    dp::AttributeList attributes;
    attributes << dp::AttributeDefinitionPtr(new dp::SimpleAttributeDefinitionImpl(QStringLiteral("name"), QMetaType::QString, 40))
               << dp::AttributeDefinitionPtr(new dp::SimpleAttributeDefinitionImpl(QStringLiteral("value"), QMetaType::LongLong))
               << dp::AttributeDefinitionPtr(new dp::SimpleAttributeDefinitionImpl(QStringLiteral("x"), QMetaType::Double))
               << dp::AttributeDefinitionPtr(new dp::GeometryAttributeDefinitionImpl(QStringLiteral("shape")));
    return dp::TableSchema(attributes);
}

// One feature as both the store and the plain table receive it. An invalid name stands for NULL, a
// NaN x for a missing number, and id ties the two copies together when results are compared.
struct Row
{
    qlonglong id;
    QVariant name;
    QVariant value;
    QVariant x;
};

// Gives 240 rows with ids 1000 to 1239. The cycles of name and value are 13 and 17 long, so a pair
// comes back after 13 * 17 = 221 rows: the last 19 rows repeat the pairs of the first 19, which
// makes groups of more than one row.
std::vector<Row> sampleRows()
{
    // The same word in different letter case, Latin beside Cyrillic, and Ё, whose code point lies
    // outside the run from А to я: comparing bytes would order these differently from a language's
    // alphabet.
    const QStringList names{QStringLiteral("Москва"), QStringLiteral("москва"), QStringLiteral("МОСКВА-2"),
                            QStringLiteral("Мурманск"), QStringLiteral("мытищи"), QStringLiteral("Abc"),
                            QStringLiteral("abd"), QStringLiteral("ABE"), QStringLiteral("Ёлки"),
                            QStringLiteral("ежи"), QStringLiteral("яблоко"), QStringLiteral("Я")};
    std::vector<Row> rows;
    for (int i = 0; i < 240; ++i) {
        // Remainder 12 gives NULL, so row 12 has no name and row 13 starts again with the first
        // one. Remainders 0 to 11 pick the twelve names directly.
        const QVariant name = i % 13 == 12 ? QVariant() : QVariant(names.at(i % 13 % names.size()));
        // Multiples of 11, with 0 among them, get NaN, which makes 22 rows; the others get half
        // their number, up to 119.5.
        const QVariant x = i % 11 == 0 ? QVariant(std::nan("")) : QVariant(i * 0.5);
        rows.push_back({1000 + i, name, QVariant(qlonglong(i % 17)), x});
    }
    return rows;
}

// The store, with the typed setting of the cache directory pointed at a folder of the test.
class IndicesTest : public ::testing::Test
{
protected:
    IndicesTest() : m_settings(QDir(norvia::testing::newScratchDir()).filePath(QStringLiteral("settings.ini")), nullptr)
    {
        m_settings.setValue(DefaultSettingsList::DefaultPathCache, m_cacheDir);
        // The locator gets a pointer to a member, so the destructor has to take it out again. The
        // entry must be in place before newStore, because the store's file goes to the folder this
        // setting names.
        serviceLocator.add<TypedSettings>(&m_settings);
        m_setup.values = {{"Collate", QStringLiteral("Locale")},
                          {"UseCaseInsensitiveLike", true},
                          {"UseCaseInsensitiveGlob", true}};
        for (const Row &row : m_rows)
            m_db.cache().assignIdToInt(row.id);
        // A method of its own because ASSERT_TRUE returns from the function around it, which a
        // constructor does not allow.
        makePlainTable();
    }
    ~IndicesTest() override { serviceLocator.remove<TypedSettings>(&m_settings); }

    std::unique_ptr<EngineIndices> newStore()
    {
        auto store = EngineIndicesFactory::instance().construct(m_setup, m_db.cache());
        EXPECT_TRUE(store->createStorage(tableSchema()));
        return store;
    }

    // An index over the attributes, filled with the sample rows.
    int filledIndex(EngineIndices &store, const std::vector<int> &attributes)
    {
        // The order of attributes becomes the column order of the index. They must lie in 0 to 2,
        // as the array of row values below has no entry for shape.
        Indices::ColumnList columns;
        for (const int a : attributes)
            columns.push_back({a, Indices::Equal});
        const int id = store.addIndex(columns);
        auto inserter = store.getInserter(id);
        const dp::TableSchema schema = tableSchema();
        for (const Row &row : m_rows) {
            const QVariant all[] = {row.name, row.value, row.x};
            QVector<QVariant> values;
            for (const int a : attributes)
                values << all[a];
            dp::AttributeList projected;
            for (const int a : attributes)
                projected << schema.attributePtr(a);
            // The feature carries the row id, which is what findRows gives back. A NaN is passed
            // on as it is, and the "NaN stored as NULL" case depends on that.
            inserter->addFeature(dp::Feature(dp::TableSchema(projected), QVariant(row.id), values));
        }
        // The inserter is handed over for good, and the index is queried only after this call has
        // finished the fill.
        store.flushInserter(std::move(inserter));
        return id;
    }

    // The ids the plain table gives for a condition.
    VariantSet scan(const QString &where) const
    {
        VariantSet ids;
        sqlite3_stmt *raw = nullptr;
        const QByteArray sql = ("Select id From plain Where " + where).toUtf8();
        // A condition that does not compile fails the test, but ADD_FAILURE does not leave the
        // function, hence the return of an empty set.
        if (sqlite3_prepare_v2(m_db.db(), sql.constData(), -1, &raw, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << sql.constData() << ": " << sqlite3_errmsg(m_db.db());
            return ids;
        }
        const handles::SqliteStatement statement(raw);
        while (sqlite3_step(raw) == SQLITE_ROW)
            ids.insert(QVariant(qlonglong(sqlite3_column_int64(raw, 0))));
        return ids;
    }

    QString m_cacheDir = norvia::testing::newScratchDir();
    TypedSettings m_settings;
    EngineIndicesSetup m_setup;
    // Stores are built on the cache of this object and scan reads its database. Tests keep their
    // stores in local variables, which go before the fixture does.
    FunctionDb m_db;
    std::vector<Row> m_rows = sampleRows();

private:
    void makePlainTable()
    {
        ASSERT_TRUE(registerLocaleCollation(m_db.db()));
        // The collation belongs to the column, so the comparisons in scan and the Group By of the
        // statistics test follow it without naming it.
        m_db.query(QStringLiteral("Create Table plain(name Varchar(40) Collate Locale, value BigInt, x Double, id Int)"));
        for (const Row &row : m_rows) {
            // Names are quoted without escaping and go through chained arg calls, so a sample name
            // must hold neither an apostrophe nor a marker such as %2.
            const QString name = row.name.isValid() ? QStringLiteral("'%1'").arg(row.name.toString()) : QStringLiteral("NULL");
            // SQLite has no literal for NaN, so it becomes NULL; 17 significant digits carry a
            // double through text unchanged.
            const QString x = std::isnan(row.x.toDouble()) ? QStringLiteral("NULL") : QString::number(row.x.toDouble(), 'g', 17);
            m_db.query(QStringLiteral("Insert Into plain Values(%1, %2, %3, %4)").arg(name).arg(row.value.toLongLong()).arg(x).arg(row.id));
        }
    }
};

QStringList names(const VariantSet &ids)
{
    QStringList out;
    for (const QVariant &v : ids)
        out << v.toString();
    return out;
}

TEST_F(IndicesTest, FindRowsAgreesWithAPlainScanForEveryOperation)
{
    auto store = newStore();
    const int byName = filledIndex(*store, {0, 1});
    const int byValue = filledIndex(*store, {1});
    const int byX = filledIndex(*store, {2});
    ASSERT_GT(byName, 0);
    ASSERT_GT(byValue, 0);
    ASSERT_GT(byX, 0);
    // The second name differs from the sample only in letter case, so the store and SQLite have to
    // treat case alike inside lists too.
    const QVariantList inNames{QStringLiteral("Abc"), QStringLiteral("ЕЖИ")};
    struct Case
    {
        const char *what;
        int index;
        // A constant is an attribute number, an operation code and a value, and several are joined
        // by And. The table pairs the codes with SQL: 1 =, 2 Is, 3 >, 4 <=, 5 <, 6 >=, 7 <>, 8 Is
        // Not, 9 Like, 10 Glob, 11 Regexp, 12 Not Like, 13 Not Glob, 14 In, 15 Not In.
        Indices::ConstantList constants;
        const char *where;
    };
    // NULL departs from SQL: = with an invalid constant finds the rows without a name, while >
    // finds none. A constant on an attribute the index lacks is passed over, so {2, 1, 1.0} on
    // byName returns the whole table and leaves x unchecked. A list inside an In list is
    // flattened: 1 and {2, 3} match 1, 2 and 3.
    const std::vector<Case> cases{
        {"=", byName, {{0, 1, QStringLiteral("москва")}}, "name = 'москва'"},
        {"Is", byName, {{0, 2, QStringLiteral("abc")}}, "name Is 'abc'"},
        {">", byName, {{0, 3, QStringLiteral("М")}}, "name > 'М'"},
        {"<=", byName, {{0, 4, QStringLiteral("мурманск")}}, "name <= 'мурманск'"},
        {"<", byName, {{0, 5, QStringLiteral("Ё")}}, "name < 'Ё'"},
        {">=", byName, {{0, 6, QStringLiteral("abd")}}, "name >= 'abd'"},
        {"<>", byName, {{0, 7, QStringLiteral("москва")}}, "name <> 'москва'"},
        {"Is Not", byName, {{0, 8, QStringLiteral("Abc")}}, "name Is Not 'Abc'"},
        {"Like prefix", byName, {{0, 9, QStringLiteral("мО%")}}, "name Like 'мО%'"},
        {"Like upper prefix", byName, {{0, 9, QStringLiteral("МУР%")}}, "name Like 'МУР%'"},
        {"Like ё", byName, {{0, 9, QStringLiteral("ё%")}}, "name Like 'ё%'"},
        {"Like я", byName, {{0, 9, QStringLiteral("Я%")}}, "name Like 'Я%'"},
        {"Like inside", byName, {{0, 9, QStringLiteral("%СК%")}}, "name Like '%СК%'"},
        {"Like one", byName, {{0, 9, QStringLiteral("a_e")}}, "name Like 'a_e'"},
        {"Glob prefix", byName, {{0, 10, QStringLiteral("м*")}}, "name Glob 'м*'"},
        {"Glob set", byName, {{0, 10, QStringLiteral("Мос[кК]*")}}, "name Glob 'Мос[кК]*'"},
        {"Regexp", byName, {{0, 11, QStringLiteral("^[Мм]")}}, "name Regexp '^[Мм]'"},
        {"Not Like", byName, {{0, 12, QStringLiteral("мо%")}}, "name Not Like 'мо%'"},
        {"Not Glob", byName, {{0, 13, QStringLiteral("a*")}}, "name Not Glob 'a*'"},
        {"In", byName, {{0, 14, inNames}}, "name In ('Abc', 'ЕЖИ')"},
        {"Not In", byName, {{0, 15, inNames}}, "name Not In ('Abc', 'ЕЖИ')"},
        {"= NULL", byName, {{0, 1, QVariant()}}, "name Is Null"},
        {"Is Not NULL", byName, {{0, 8, QVariant()}}, "name Is Not Null"},
        {"> NULL", byName, {{0, 3, QVariant()}}, "0"},
        {"two columns", byName, {{0, 9, QStringLiteral("м%")}, {1, 5, 5}}, "name Like 'м%' And value < 5"},
        {"no condition on the index", byName, {{2, 1, 1.0}}, "1"},
        {"none at all", byValue, {}, "1"},
        {"value In", byValue, {{1, 14, QVariantList{1, QVariantList{2, 3}}}}, "value In (1, 2, 3)"},
        {"value >", byValue, {{1, 3, 10}}, "value > 10"},
        {"NaN stored as NULL", byX, {{2, 2, QVariant()}}, "x Is Null"},
        {"x range", byX, {{2, 6, 10.5}, {2, 5, 20.0}}, "x >= 10.5 And x < 20.0"},
    };
    for (const Case &c : cases) {
        const VariantSet found = store->findRows(c.index, c.constants);
        const VariantSet expected = scan(QString::fromUtf8(c.where));
        EXPECT_EQ(names(found), names(expected)) << c.what;
    }
}

TEST_F(IndicesTest, PrefixRangesNarrowLikeAndGlob)
{
    auto store = newStore();
    auto &sqlite = dynamic_cast<EngineIndicesSqlite &>(*store);
    const Indices::ConstantList widened = sqlite.prefixRanges({{0, 9, QStringLiteral("ab%")}, {0, 9, QStringLiteral("%ab")},
                                                               {0, 10, QStringLiteral("Мо?")}, {0, 12, QStringLiteral("ab%")}});
    // A pattern that starts with literal text gains two bounds and stays as the exact check: ab%
    // gives >= ab, < ac (the last character raised by one) and Like ab%. A leading wildcard offers
    // no bound, and Not Like is left alone because its matches lie outside the range. Four
    // constants thus become 3 + 1 + 3 + 1 = 8.
    const std::vector<std::pair<int, QString>> expected{{6, "ab"}, {5, "ac"}, {9, "ab%"},  {9, "%ab"},
                                                        {6, "Мо"}, {5, "Мп"}, {10, "Мо?"}, {12, "ab%"}};
    // Fatal, because the loop indexes widened by the size of expected.
    ASSERT_EQ(widened.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(widened[i].operation, expected[i].first) << i;
        EXPECT_EQ(widened[i].value.toString(), expected[i].second) << i;
    }
    EXPECT_EQ(sqlite.prefixRanges({{0, 12, QStringLiteral("ab%")}}).size(), 1u);
}

TEST_F(IndicesTest, ScoresOfIndicesForEqualitiesAndARange)
{
    const Indices::ColumnList request{{0, Indices::Equal}, {1, Indices::Is}, {2, Indices::Greater}};
    struct Case
    {
        const char *what;
        Indices::ColumnList index;
        double score;
        int id; // -1: not chosen
    };
    // The score is the share of the request that the index serves: (a) serves one condition of
    // three. The order of equality columns does not matter, so (b, a) gets 2/3. A range alone
    // counts for nothing: (c) scores 0 and is not chosen, although x is in the request.
    const std::vector<Case> cases{
        {"(a, b, c)", {{0, 1}, {1, 1}, {2, 3}}, 1.0, 1},
        {"(a)", {{0, 1}}, 1.0 / 3, 1},
        {"(b, a)", {{1, 1}, {0, 1}}, 2.0 / 3, 1},
        {"(c)", {{2, 3}}, 0.0, -1},
    };
    for (const Case &c : cases) {
        // A new store for each case, so that ids start at 1 and no index of an earlier case
        // competes.
        auto store = EngineIndicesFactory::instance().construct(m_setup, m_db.cache());
        ASSERT_TRUE(store->createStorage(tableSchema()));
        ASSERT_EQ(store->addIndex(c.index), 1) << c.what;
        Indices::Conformance conformance;
        EXPECT_EQ(store->findIndex(request, &conformance), c.id) << c.what;
        EXPECT_DOUBLE_EQ(conformance.score, c.score) << c.what;
        // False even for (a), an index on one equality column, because the request itself holds a
        // range.
        EXPECT_FALSE(conformance.equalityOnly) << c.what;
    }
    auto store = newStore();
    const int first = store->addIndex({{2, 3}});
    const int second = store->addIndex({{0, 1}, {1, 1}});
    EXPECT_EQ(store->addIndex({{1, 1}, {0, 2}, {0, 9}}), second) << "served fully: nothing is created";
    Indices::Conformance conformance;
    // Attribute 7 is not in the schema, and 0 and 16 lie outside the operation codes 1 to 15, so
    // the three conditions drop out. The empty request that remains takes the first index with the
    // full score.
    EXPECT_EQ(store->findIndex({{7, 1}, {0, 0}, {1, 16}}, &conformance), first) << "normalizes to nothing";
    EXPECT_DOUBLE_EQ(conformance.score, 1.0);
    EXPECT_TRUE(conformance.equalityOnly);
}

TEST_F(IndicesTest, StatisticsEqualAGroupByCount)
{
    auto store = newStore();
    const int id = filledIndex(*store, {0, 1});
    const Indices::Statistics &s = store->statistics(id);
    EXPECT_EQ(s.valid, 15u);
    const Outcome rows = m_db.query(QStringLiteral("Select Count(*) From plain"));
    // Group By puts the NULL names into one group and compares the others by Locale, so the index
    // has to tell its keys apart in the same way.
    const Outcome largest = m_db.query(QStringLiteral("Select Max(n) From (Select Count(*) n From plain Group By name, value)"));
    const Outcome smallest = m_db.query(QStringLiteral("Select Min(n) From (Select Count(*) n From plain Group By name, value)"));
    const Outcome keys = m_db.query(QStringLiteral("Select Count(*) From (Select 1 From plain Group By name, value)"));
    EXPECT_EQ(integer(s.rows), rows);
    EXPECT_EQ(integer(s.largestGroup), largest);
    EXPECT_EQ(integer(s.smallestGroup), smallest);
    EXPECT_EQ(integer(s.keys), keys);
    int unique = 0;
    // The callback returns a number above zero on each call, and the count can reach s.keys only
    // if such a result lets the enumeration go on to the end.
    store->enumUnique(id, [&](const QList<QVariant> &key) {
        EXPECT_EQ(key.size(), 2);
        return ++unique;
    });
    EXPECT_EQ(unique, s.keys);
    EXPECT_EQ(store->quantity(), quint64(s.rows));
    store->setQuantity(7);
    EXPECT_EQ(store->quantity(), 7u);
    // The estimates come from the index statistics, not from the quantity just set to 7: equality
    // on both columns gives the largest group, <> the rows less the smallest group, and > half the
    // rows, 120 of 240.
    EXPECT_EQ(store->estimateRows(id, {{0, 1}, {1, 1}}), s.largestGroup);
    EXPECT_EQ(store->estimateRows(id, {{0, 7}}), s.rows - s.smallestGroup);
    EXPECT_EQ(store->estimateRows(id, {{0, 3}}), s.rows / 2);
    store->clearIndex(id);
    EXPECT_EQ(store->statistics(id).valid, 0u);
    EXPECT_TRUE(store->findRows(id, {}).empty());
    EXPECT_EQ(store->statistics(99).valid, 0u);
}

TEST_F(IndicesTest, AFailedFillDropsTheIndex)
{
    auto store = newStore();
    const int id = store->addIndex({{1, 1}});
    auto inserter = store->getInserter(id);
    const dp::TableSchema schema(dp::AttributeList{tableSchema().attributePtr(1)});
    // Equal values under different ids are allowed, as filledIndex puts 240 rows on 17 values.
    // Here the id repeats as well, so the flush fails; the test sees this from the index being
    // gone.
    inserter->addFeature(dp::Feature(schema, QVariant(qlonglong(1000)), {QVariant(qlonglong(5))}));
    inserter->addFeature(dp::Feature(schema, QVariant(qlonglong(1000)), {QVariant(qlonglong(5))})); // same key twice
    store->flushInserter(std::move(inserter));
    EXPECT_EQ(store->findIndex({{1, 1}}, nullptr), -1);
    EXPECT_EQ(store->statistics(id).valid, 0u);

    const int empty = store->addIndex({{1, 1}});
    store->flushInserter(store->getInserter(empty));
    EXPECT_EQ(store->findIndex({{1, 1}}, nullptr), empty) << "an index without rows stays";
    EXPECT_EQ(store->statistics(empty).rows, 0);
}

TEST_F(IndicesTest, StorageFilesAndIds)
{
    auto store = newStore();
    auto &sqlite = dynamic_cast<EngineIndicesSqlite &>(*store);
    const QString path = sqlite.path();
    EXPECT_EQ(QFileInfo(path).absolutePath(), QDir(m_cacheDir).absolutePath());
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(QFileInfo(path).fileName().front(), QLatin1Char('{'));
    EXPECT_EQ(store->addIndex({{0, 1}}), 1);
    store->dropStorage();
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_FALSE(store->isCorrect());
    EXPECT_EQ(store->addIndex({{0, 1}}), -1);
    ASSERT_TRUE(store->createStorage(tableSchema()));
    EXPECT_NE(sqlite.path(), path);
    // The refused addIndex used up no id, and the counter is not reset with the file, so 2 follows
    // 1 and an id from the dropped storage cannot name a new index.
    EXPECT_EQ(store->addIndex({{0, 1}}), 2) << "ids rise across re-created storage";
    store->dropIndex(2);
    EXPECT_EQ(store->findIndex({{0, 1}}, nullptr), -1);

    // An empty setting falls back to the default cache folder. The setting is read when storage is
    // created, so the change reaches a store that already exists.
    m_settings.setValue(DefaultSettingsList::DefaultPathCache, QString());
    ASSERT_TRUE(store->createStorage(tableSchema()));
    EXPECT_EQ(QFileInfo(sqlite.path()).absolutePath(), utils::defaultPathCache(true).absolutePath());
    // Copied first, because sqlite refers to the object that reset destroys.
    const QString last = sqlite.path();
    store.reset();
    EXPECT_FALSE(QFileInfo::exists(last)) << "the store deletes its file when it goes";
}

} // namespace
} // namespace norvia::engine::testing
