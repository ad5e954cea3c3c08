/*
 * Exercises the table layer's data model in memory: queries dispatched by their class, schemas
 * that cache lists of their attributes by kind, features that mark which attributes changed,
 * cursors that replay, and schemas saved as JSON. Several tests build on one mixed schema whose
 * attribute positions are written into the expectations, so reordering it breaks them. Errors are
 * judged through two helpers that walk nested exceptions, because a select wraps its cause while a
 * count throws it plainly. Each test makes its own objects, and the tests can run in any order.
 */
#include "../dp_support/MemoryTable.h"

#include <norvia/decimal/QDecNumber.h>
#include <norvia/dp/TableSchemaDriver.h>
#include <norvia/testing/TestSupport.h>
#include <norvia/utils/Exceptions.h>

#include <QDate>

#include <gtest/gtest.h>

#include <future>
#include <thread>

using namespace norvia;
using namespace norvia::dp;
using norvia::dp::fixtures::MemoryTable;
using norvia::dp::fixtures::all;

namespace {

// The messages of an exception and of every exception nested in it, outermost first.
QStringList chain(const std::exception &e)
{
    QStringList messages{QString::fromStdString(e.what())};
    try {
        // Without a nested cause rethrow_if_nested simply returns, and that ends the recursion. A
        // cause not derived from std::exception would pass this handler and leave the function.
        std::rethrow_if_nested(e);
    } catch (const std::exception &nested) {
        messages += chain(nested);
    }
    return messages;
}

// Looks one level down: true if the direct cause of e is a Nested or derives from it. Any other
// cause is swallowed and gives false, as does an exception without a cause; a match deeper in the
// chain is not found.
template <class Nested>
bool nests(const std::exception &e)
{
    try {
        std::rethrow_if_nested(e);
    } catch (const Nested &) {
        return true;
    } catch (...) {
    }
    return false;
}

TEST(TableImpl, dispatchesByQueryKindAndNestsErrors)
{
    MemoryTable table(norvia::testing::newScratchDir() + "/t.tab");
    EXPECT_EQ(table.supportedQueries(),
              (std::set<std::type_index>{typeid(QuerySelectAll), typeid(QuerySelectById)}));

    const QuerySelectAll selectAll({"value"});
    // The ids mix a repeat (2), text that is no row number ("x") and a number past the three rows
    // (9). The last two match nothing, while the repeat counts twice, so the count below is 3, for
    // 2, 0, 2.
    const QuerySelectById byId({2, "x", 0, 2, 9}, {"name"});
    const QuerySelectInMbr inMbr(GeoRect(QRectF(0, 0, 1, 1), nullptr));
    EXPECT_TRUE(table.isSupported(selectAll));
    EXPECT_TRUE(table.isSupported(byId));
    EXPECT_FALSE(table.isSupported(inMbr));

    EXPECT_EQ(table.count(selectAll), 3u);
    EXPECT_EQ(table.count(byId), 3u);
    // The page skips one matching row and takes up to two: of 2, 0, 2 it leaves 0, 2. Order and
    // repeats follow the id list, not the table.
    auto cursor = table.select(byId, utils::PageRange(1, 2));
    const auto features = all(*cursor);
    ASSERT_EQ(features.size(), 2);
    EXPECT_EQ(features[0]->id(), 0);
    EXPECT_EQ(features[1]->id(), 2);
    EXPECT_EQ(features[0]->schema().names(), QStringList{"name"});
    EXPECT_EQ(features[0]->getAttribute(0), "row 0");

    // An unsupported kind: a plain error from count, a nested one from select.
    EXPECT_THROW(table.count(inMbr), err::UnsupportedQuery);
    // FAIL() returns from the test at once, so a select that does not throw ends it here. The
    // chain must have exactly two messages: the failure is wrapped once, with the outer text
    // naming the table's kind.
    try {
        table.select(inMbr);
        FAIL() << "no error";
    } catch (const err::QueryRuntimeError &e) {
        EXPECT_TRUE(nests<err::UnsupportedQuery>(e));
        EXPECT_EQ(chain(e).size(), 2);
        EXPECT_TRUE(chain(e)[0].contains("memory"));
    }
    // A failure inside the table's own query reaches the caller with its cause.
    table.failSelect = "disk gone";
    try {
        table.select(selectAll);
        FAIL() << "no error";
    } catch (const err::QueryRuntimeError &e) {
        EXPECT_TRUE(nests<std::runtime_error>(e));
        EXPECT_EQ(chain(e).last(), "disk gone");
    }
    // Nothing here clears failSelect, so this holds because the failure is spent by the one select
    // above; the table is usable again afterwards.
    EXPECT_EQ(all(*table.select(selectAll)).size(), 3);
}

// Plain attributes stand at 0, 2 and 4, the geometry at 1 and the rendition at 3. A place in the
// schema thus differs from a place among the attributes of one kind: "b" is 2 in the schema but 1
// among the plain ones.
TableSchema mixedSchema()
{
    return TableSchema({AttributeDefinitionPtr(new SimpleAttributeDefinitionImpl("a", QMetaType::Int)),
                        AttributeDefinitionPtr(new GeometryAttributeDefinitionImpl("object")),
                        AttributeDefinitionPtr(new SimpleAttributeDefinitionImpl("b", QMetaType::QString)),
                        AttributeDefinitionPtr(new RenditionAttributeDefinitionImpl("tr$$_rendition")),
                        AttributeDefinitionPtr(new SimpleAttributeDefinitionImpl("c", QMetaType::Double))});
}

TEST(TableSchema, attributePlansAreComputedOnceUnderConcurrentReaders)
{
    // A schema whose cache is filled can no longer show a race on the first computation, so each
    // round starts from a new one.
    for (int round = 0; round < 20; ++round) {
        const TableSchema schema = mixedSchema();
        constexpr int Threads = 8;
        // Sized before the threads start, so that each thread writes its own element without a
        // lock and nothing reallocates. These are addresses, not owners: comparing them means
        // something because the cache shared with schema keeps the plans alive after the threads'
        // own pointers are gone.
        std::vector<const void *> plans(Threads);
        std::vector<const void *> names(Threads);
        std::promise<void> start;
        // The threads wait on one shared future, so their first requests for a plan come as close
        // together as possible instead of in the order the threads were started.
        const std::shared_future<void> gate = start.get_future().share();
        std::vector<std::thread> threads;
        for (int t = 0; t < Threads; ++t) {
            // t is captured by value because the loop changes it while the threads run. The rest
            // is captured by reference, which holds because the threads are joined before these
            // locals go out of scope.
            threads.emplace_back([&, t] {
                const TableSchema copy = schema; // copies share the cache
                gate.wait();
                plans[t] = attributePlan<SimpleAttributeDefinition>(copy).get();
                names[t] = attributeNames<SimpleAttributeDefinition>(copy).get();
                attributePlan<GeometryAttributeDefinition>(copy);
            });
        }
        start.set_value();
        for (auto &thread : threads)
            thread.join();
        for (int t = 1; t < Threads; ++t) {
            // Equal addresses show one shared object; equal contents would also pass if each
            // thread had computed its own.
            EXPECT_EQ(plans[t], plans[0]);
            EXPECT_EQ(names[t], names[0]);
        }
        const auto plan = attributePlan<SimpleAttributeDefinition>(schema);
        ASSERT_EQ(plan->size(), 3u);
        // Entry 1 of the plain plan is the second plain attribute, and its position is the one in
        // the whole schema: 2, not 1.
        EXPECT_EQ((*plan)[1].position, 2);
        EXPECT_EQ((*plan)[1].definition->name(), "b");
        EXPECT_EQ(*attributeNames<SimpleAttributeDefinition>(schema), (QStringList{"a", "b", "c"}));
        EXPECT_EQ(attributePlan<GeometryAttributeDefinition>(schema)->front().position, 1);
        EXPECT_EQ(attributePlan<RenditionAttributeDefinition>(schema)->front().position, 3);
    }
    // A changed schema gets a cache of its own; an empty one stores nothing.
    TableSchema changed = mixedSchema();
    // The plan is held across the change to show that it is not rewritten. Replacing the geometry
    // at 1 by a plain attribute makes the plain ones 0, 1, 2 and 4, hence four in the new plan,
    // while the held one keeps its three.
    const auto before = attributePlan<SimpleAttributeDefinition>(changed);
    changed.setAttribute(1, AttributeDefinitionPtr(new SimpleAttributeDefinitionImpl("g", QMetaType::Int)));
    EXPECT_EQ(attributePlan<SimpleAttributeDefinition>(changed)->size(), 4u);
    EXPECT_EQ(before->size(), 3u);
    const TableSchema empty;
    EXPECT_TRUE(attributePlan<SimpleAttributeDefinition>(empty)->empty());
    EXPECT_FALSE(empty.cacheFindAttributePlan(typeid(SimpleAttributeDefinition)));
}

TEST(TableSchema, findsNamesAndProjects)
{
    const TableSchema schema = mixedSchema();
    // Lookup ignores case unless told otherwise. A missing name gives -1 from the try variants and
    // an exception from indexOf.
    EXPECT_EQ(schema.tryIndexOf("B"), 2);
    EXPECT_EQ(schema.tryIndexOf("B", Qt::CaseSensitive), -1);
    EXPECT_THROW(schema.indexOf("zz"), err::UnexpectedValue);
    // The answer has one entry for each name asked, in the order asked, with -1 keeping the place
    // of the unknown one.
    EXPECT_EQ(schema.tryIndexesOfNames({"c", "none", "A"}), (QVector<int>{4, -1, 0}));

    // A projection follows the order of the requested names but keeps the source's spelling, so
    // "C" becomes "c". The missing name leaves no gap: "object" moves up to index 1, and index 2
    // is already past the end, which gives -1 rather than an error.
    const ModifiedTableSchema projected(schema, {"C", "missing", "object"}, Qt::CaseInsensitive);
    EXPECT_EQ(projected.names(), (QStringList{"c", "object"}));
    EXPECT_EQ(projected.indexInSource(0), 4);
    EXPECT_EQ(projected.indexInSource(1), 1);
    EXPECT_EQ(projected.indexInSource(2), -1);
    EXPECT_EQ(ModifiedTableSchema(schema, {"C"}, Qt::CaseSensitive).count(), 0);
}

TEST(Feature, validatesValuesAndTracksChanges)
{
    const TableSchema schema = mixedSchema();
    Feature feature(schema, 7);
    EXPECT_FALSE(feature.isModified());
    // The text is converted on the way in, so the feature holds an int and readers need not
    // convert it themselves.
    feature.setAttribute("a", QStringLiteral("42"));
    EXPECT_EQ(feature.getAttribute(0).userType(), QMetaType::Int);
    EXPECT_EQ(feature.getAttribute(0), 42);
    EXPECT_TRUE(feature.isModified(0));
    EXPECT_FALSE(feature.isModified(2));
    EXPECT_THROW(feature.setAttribute("object", 5), err::UnexpectedType);
    // With true as the third argument the very value refused above is stored as it comes; the
    // caller then answers for its type.
    feature.setAttribute(1, 5, true); // a reader that knows what it stores
    EXPECT_EQ(feature.getAttribute(1), 5);
    feature.resetModified();
    EXPECT_FALSE(feature.isModified());

    // Each call gives a new transient id, and an ordinary number such as 3 is not taken for one.
    const FeatureId transient = makeTransientFeatureId();
    EXPECT_TRUE(isTransientFeatureId(transient));
    EXPECT_FALSE(isTransientFeatureId(3));
    EXPECT_NE(transient, makeTransientFeatureId());
}

// An integer that its field cannot hold is refused, naming field and value,
// instead of wrapping around.
TEST(Feature, integersThatDoNotFitTheirFieldAreRefused)
{
    // The cases sit on the edges of the types. For Int, -2147483648 is the smallest value and
    // fits, while 2147483648 is one past the largest. Cast without a check, 18446744073709551615
    // would become -1 in a signed 64-bit field, and -1 would become 4294967295 in a UInt. Numbers,
    // text and doubles must meet the same limits.
    const struct
    {
        int type;
        QVariant value;
        bool fits;
    } cases[] = {
        {QMetaType::Int, QVariant(qlonglong(5000000000)), false},
        {QMetaType::Int, QVariant(qlonglong(-2147483648LL)), true},
        {QMetaType::Int, QVariant(qlonglong(2147483648LL)), false},
        {QMetaType::Int, QVariant(QStringLiteral("5000000000")), false},
        {QMetaType::Int, QVariant(5e9), false},
        {QMetaType::Int, QVariant(12.0), true},
        {QMetaType::Short, QVariant(40000), false},
        {QMetaType::UInt, QVariant(-1), false},
        {QMetaType::LongLong, QVariant(qlonglong(5000000000)), true},
        {QMetaType::LongLong, QVariant(QStringLiteral("5000000000")), true},
        {QMetaType::LongLong, QVariant(qulonglong(18446744073709551615ULL)), false},
        {QMetaType::LongLong, QVariant(1e19), false},
        {QMetaType::Double, QVariant(qlonglong(5000000000)), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(QMetaType::typeName(c.type)) + " " + c.value.toString().toStdString());
        const TableSchema schema({AttributeDefinitionPtr(new SimpleAttributeDefinitionImpl("n", c.type, 0, 0))});
        Feature feature(schema, 1);
        if (c.fits) {
            EXPECT_NO_THROW(feature.setAttribute(0, c.value));
            // Compared as 64-bit integers, because the stored type may differ from the one
            // offered: the text "5000000000" ends up as a number.
            EXPECT_EQ(feature.getAttribute(0).toLongLong(), c.value.toLongLong());
        } else {
            try {
                feature.setAttribute(0, c.value);
                ADD_FAILURE() << "stored as " << feature.getAttribute(0).toString().toStdString();
            } catch (const err::UnexpectedType &e) {
                EXPECT_TRUE(QString::fromUtf8(e.what()).contains("'n'")) << e.what();
                EXPECT_TRUE(QString::fromUtf8(e.what()).contains(c.value.toString())) << e.what();
            }
        }
    }
}

// A reused feature is what a new one is, for any number of attributes; a copy
// taken before keeps its values and its changes.
TEST(Feature, resetMakesANewFeatureAndLeavesCopiesAlone)
{
    // With 1 attribute the first, middle and last are the same one; 8, 9 and 17 lie on or just
    // past a multiple of eight.
    for (const int count : {1, 8, 9, 17}) {
        SCOPED_TRACE(count);
        AttributeList definitions;
        for (int i = 0; i < count; ++i)
            definitions.push_back(
                AttributeDefinitionPtr(new SimpleAttributeDefinitionImpl(QStringLiteral("f%1").arg(i), QMetaType::QString)));
        const TableSchema schema(definitions);
        Feature feature(schema, 1);
        for (int i = 0; i < count; i += 2)
            feature.setAttribute(i, QStringLiteral("v%1").arg(i));
        // A null string also counts as a change, though it brings no text. This is why position 1
        // is expected to be marked along with the even ones; with one attribute there is no such
        // position.
        if (count > 1)
            feature.setAttribute(1, QVariant(QVariant::String));
        const Feature copy = feature;
        feature.reset(2);
        EXPECT_EQ(feature.id(), 2);
        EXPECT_FALSE(feature.isModified());
        for (int i = 0; i < count; ++i) {
            EXPECT_FALSE(feature.getAttribute(i).isValid()) << i;
            EXPECT_EQ(copy.isModified(i), i % 2 == 0 || i == 1) << i;
        }
        EXPECT_EQ(copy.getAttribute(0), QStringLiteral("v0"));

        // Values swapped in by position are marked changed, in the feature only.
        const Feature cleared = feature;
        // A position of -1 means that its value is passed over. With 9 attributes "last" goes to 8
        // and "middle" to 4; with 1 both aim at 0 and the later entry wins, so "middle" remains.
        const int positions[] = {count - 1, -1, count / 2};
        QVariant values[] = {QStringLiteral("last"), QStringLiteral("skipped"), QStringLiteral("middle")};
        feature.exchangeAttributes(positions, values, 3);
        EXPECT_EQ(feature.getAttribute(count - 1), count / 2 == count - 1 ? QStringLiteral("middle") : QStringLiteral("last"));
        EXPECT_EQ(feature.getAttribute(count / 2), QStringLiteral("middle"));
        EXPECT_EQ(values[1], QStringLiteral("skipped"));
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(feature.isModified(i), i == count - 1 || i == count / 2) << i;
            EXPECT_FALSE(cleared.isModified(i)) << i;
        }

        // A reset that keeps some values: those stay and count as changed, the rest is new.
        for (int i = 0; i < count; ++i)
            feature.setAttribute(i, QStringLiteral("w%1").arg(i));
        const Feature before = feature;
        // The positions need not be sorted, and -1 and count, both outside the feature, must be
        // ignored. With 9 attributes 8 and 0 keep "w8" and "w0" and stay marked; the seven between
        // become invalid and unmarked.
        const int kept[] = {count - 1, -1, 0, count};
        feature.resetKeeping(3, kept, 4);
        EXPECT_EQ(feature.id(), 3);
        for (int i = 0; i < count; ++i) {
            const bool keeps = i == 0 || i == count - 1;
            EXPECT_EQ(feature.isModified(i), keeps) << i;
            EXPECT_EQ(feature.getAttribute(i), keeps ? QVariant(QStringLiteral("w%1").arg(i)) : QVariant()) << i;
            EXPECT_EQ(before.getAttribute(i), QStringLiteral("w%1").arg(i)) << i;
            EXPECT_TRUE(before.isModified(i)) << i;
        }
    }
}

TEST(Cursors, deliverInOrderAndReplayFromTheBuffer)
{
    const TableSchema schema = mixedSchema();
    QVector<FeaturePtr> features;
    for (int i = 0; i < 3; ++i)
        features.append(std::make_shared<Feature>(schema, i));
    InMemorySequence empty;
    EXPECT_FALSE(empty.moveNext());
    EXPECT_TRUE(empty.atEnd());

    CursorWithBuffer buffered(std::make_unique<InMemorySequence>(features));
    EXPECT_FALSE(buffered.atEnd());
    ASSERT_TRUE(buffered.moveNext());
    EXPECT_EQ(buffered.item()->id(), 0);
    // Rewinding after one item makes the next pass take that item from the buffer and the other
    // two from the source; three in all shows that none is lost or repeated at the seam.
    buffered.rewind();
    EXPECT_EQ(all(buffered).size(), 3);
    EXPECT_TRUE(buffered.atEnd());
    // Past the end there is no current item, so a caller must check moveNext before using it.
    EXPECT_FALSE(buffered.item());
    buffered.rewind();
    const auto again = all(buffered);
    ASSERT_EQ(again.size(), 3);
    // Pointers are compared: the replay hands out the same feature objects, not copies. The count
    // below shows that replaying does not buffer them again.
    EXPECT_EQ(again[2], features[2]);
    EXPECT_EQ(buffered.bufferedCount(), 3);
}

TEST(TableSchemaDriver, attributesTravelAsJson)
{
    // The plain pointers are kept so that the setters can be called before the schema takes the
    // definitions over. geometry is read again further down, which is valid while schema lives.
    // The decimal type's number comes from its registration, so it is asked for rather than
    // written as a constant.
    auto *decimal = new SimpleAttributeDefinitionImpl("amount", QDecNumber::registerMetaType(), 12, 2);
    decimal->setReadOnly(true);
    decimal->setAlias("Сумма");
    auto *geometry = new GeometryAttributeDefinitionImpl("object");
    geometry->setBoundingRectF(QRectF(QPointF(-10, -20), QPointF(30, 40)));
    const TableSchema schema({AttributeDefinitionPtr(decimal),
                              AttributeDefinitionPtr(new SimpleAttributeDefinitionImpl("day", QMetaType::QDate, 4)),
                              AttributeDefinitionPtr(geometry),
                              AttributeDefinitionPtr(new RenditionAttributeDefinitionImpl("tr$$_rendition"))});
    const TableSchemaDriver &driver = TableSchemaDriver::instance();
    const QJsonArray json = driver.saveSchemaToJson(schema);
    const TableSchema back(driver.makeAttributesFromJson(json));
    ASSERT_EQ(back.names(), schema.names());
    // The cast to a reference throws if the attribute came back as another kind, which fails the
    // test before its properties are read.
    const auto &amount = dynamic_cast<const SimpleAttributeDefinition &>(back.attribute(0));
    EXPECT_EQ(amount.type(), QDecNumber::registerMetaType());
    EXPECT_EQ(amount.length(), 12);
    EXPECT_EQ(amount.precision(), 2);
    EXPECT_TRUE(amount.isReadOnly());
    EXPECT_EQ(amount.alias(), "Сумма");
    EXPECT_EQ(back.attribute(1).type(), QMetaType::QDate);
    EXPECT_EQ(dynamic_cast<const GeometryAttributeDefinition &>(back.attribute(2)).boundingRectF(),
              geometry->boundingRectF());
    EXPECT_NE(dynamic_cast<const RenditionAttributeDefinition *>(&back.attribute(3)), nullptr);
    // Saving the restored schema must give the same JSON, which also covers saved properties not
    // compared one by one above.
    EXPECT_EQ(driver.saveSchemaToJson(back), json);

    // Bad entries are left out; bad schemas are named.
    EXPECT_TRUE(driver.makeAttributesFromJson(QJsonArray{QJsonObject{{"class", "nonsense"}, {"name", "x"}}}).isEmpty());
    const TableSchema bad({AttributeDefinitionPtr(new SimpleAttributeDefinitionImpl("x", QMetaType::Int)),
                           AttributeDefinitionPtr(new SimpleAttributeDefinitionImpl("X", QMetaType::QPoint)),
                           AttributeDefinitionPtr(new SimpleAttributeDefinitionImpl("", QMetaType::Int))});
    // "X" repeats "x" if case is ignored and has a type of its own, QPoint; the last attribute has
    // no name. Normalizing drops the one at 1 and keeps the nameless one, so the second attribute
    // of the result points back to 2 in the source.
    EXPECT_EQ(driver.schemaErrors(bad).size(), 3);
    const ModifiedTableSchema normalized = driver.normalizeSchema(bad);
    EXPECT_EQ(normalized.count(), 2);
    EXPECT_EQ(normalized.indexesInSource(), (QVector<int>{0, 2}));
}

} // namespace
