/*
 * Checks that looking up attributes by name on a constant TableSchema gives the right positions
 * without copying the shared definitions, first on one thread, then on eight at once. Both tests
 * build a SharedSchema, run their look-ups through const access and finally compare the definition
 * pointers of the schema with those of the list it was made from.
 */
#include <norvia/dp/AttributeDefinition.h>
#include <norvia/dp/TableSchema.h>
#include <norvia/utils/Exceptions.h>

#include <gtest/gtest.h>

#include <future>
#include <vector>

using namespace norvia::dp;

namespace {

// The caller keeps its own list, so the schema's list and every definition
// in it are shared: any detaching access would copy them.
struct SharedSchema
{
    AttributeList list{AttributeDefinitionPtr(new SimpleAttributeDefinitionImpl("id", QMetaType::Int)),
                       AttributeDefinitionPtr(new GeometryAttributeDefinitionImpl("object")),
                       AttributeDefinitionPtr(new SimpleAttributeDefinitionImpl("Name", QMetaType::QString)),
                       AttributeDefinitionPtr(new SimpleAttributeDefinitionImpl("area", QMetaType::Double))};
    // Built from list, which must stay declared above it: members are initialised in declaration
    // order.
    TableSchema schema{list};

    bool definitionsStillShared() const
    {
        // Equal content would not reveal a copy, so the addresses are compared; constData() reads
        // them without detaching.
        for (int i = 0; i < list.size(); ++i)
            if (schema.attributePtr(i).constData() != list.at(i).constData())
                return false;
        return true;
    }
};

TEST(SchemaLookup, LooksUpWithoutCopyingDefinitions)
{
    const SharedSchema s;
    EXPECT_EQ(s.schema.tryIndexOf(QStringLiteral("name")), 2);
    EXPECT_EQ(s.schema.tryIndexOf(QStringLiteral("name"), Qt::CaseSensitive), -1);
    EXPECT_EQ(s.schema.indexOf(QStringLiteral("AREA")), 3);
    EXPECT_THROW(s.schema.indexOf(QStringLiteral("missing")), norvia::err::UnexpectedValue);
    EXPECT_EQ(s.schema.names(), QStringList({"id", "object", "Name", "area"}));
    EXPECT_TRUE(s.definitionsStillShared());
}

TEST(SchemaLookup, ConcurrentLookUpsOnOneSchemaAgree)
{
    const SharedSchema s;
    const TableSchema &schema = s.schema;
    // Returns a count of wrong answers instead of asserting on the worker thread; each comparison
    // adds 1 when it fails.
    const auto reader = [&schema] {
        int wrong = 0;
        for (int round = 0; round < 200; ++round) {
            wrong += schema.tryIndexOf(QStringLiteral("ID")) != 0;
            wrong += schema.tryIndexOf(QStringLiteral("object"), Qt::CaseSensitive) != 1;
            wrong += schema.indexOf(QStringLiteral("name")) != 2;
            wrong += schema.tryIndexOf(QStringLiteral("missing")) != -1;
            wrong += schema.names().size() != 4;
            try {
                schema.indexOf(QStringLiteral("missing"));
                ++wrong;
            } catch (const norvia::err::UnexpectedValue &) {
            }
        }
        return wrong;
    };
    // launch::async gives each reader a thread of its own; the default policy could run them one
    // after another inside get().
    std::vector<std::future<int>> readers;
    for (int i = 0; i < 8; ++i)
        readers.push_back(std::async(std::launch::async, reader));
    for (auto &r : readers)
        EXPECT_EQ(r.get(), 0);
    EXPECT_TRUE(s.definitionsStillShared());
}

} // namespace
