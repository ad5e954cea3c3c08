// The style column's texts become styles through the TAB family's style
// service; texts that are NULL or empty give no style.

#include "AmbrelTestSupport.h"

#include <norvia/ServiceLocator.h>
#include <norvia/render/MapBasicRenditionAttributeDefinition.h>
#include <norvia/style/TorvelStyleServiceImpl.h>

namespace norvia::testing {
namespace {

// Reads a style column and checks which rows yield a style object. The fixture registers the style
// service before a test and removes it afterwards, naming the same instance both times; the test
// then opens the table, finds the column by name and looks at the values in reading order.
class AmbrelStyles : public ::testing::Test
{
protected:
    void SetUp() override { serviceLocator.add<render::TorvelStyleService>(&TorvelStyleServiceImpl::instance()); }
    void TearDown() override { serviceLocator.remove<render::TorvelStyleService>(&TorvelStyleServiceImpl::instance()); }
};

TEST_F(AmbrelStyles, storedStyleTextsBecomeStyles)
{
    const dp::TablePtr styled = openSqliteTable(openSqlite(database("extras.sqlite")), "styled");
    const int index = styled->tableSchema().indexOf("MI_STYLE");
    const dp::CursorPtr cursor = styled->select(dp::QuerySelectAll());
    const QVector<dp::FeaturePtr> features = readAll(*cursor);
    // An ASSERT, because the rows are indexed 0 to 2 below.
    ASSERT_EQ(features.size(), 3);
    const QVariant red = features[0]->getAttribute(index);
    // Checked first so that the conversion to text below works on a variant that does hold a
    // style.
    ASSERT_TRUE(red.value<serialization::SerializablePtr>());
    EXPECT_TRUE(render::MapBasicRenditionAttributeDefinition::variantToMbString(red).contains("16711680"))
        << render::MapBasicRenditionAttributeDefinition::variantToMbString(red).toStdString();
    EXPECT_FALSE(features[1]->getAttribute(index).value<serialization::SerializablePtr>()) << "NULL";
    EXPECT_FALSE(features[2]->getAttribute(index).value<serialization::SerializablePtr>()) << "empty text";
}

} // namespace
} // namespace norvia::testing
