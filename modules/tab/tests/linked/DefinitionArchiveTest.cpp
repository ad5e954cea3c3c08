// Definitions of TAB sources and of linked query objects re-created from
// archives by their type names.

#include <norvia/tab/provider/TabFileDefinition.h>
#include <norvia/testing/ArchiveSupport.h>

#include <norvia/dp/LinkedObject.h>

#include <gtest/gtest.h>

namespace norvia {
namespace {

// Sends definition objects through a text archive and checks that each field comes back unchanged.
// The first case also asks the type registry for a new object by name, while the second covers a
// linked query definition and then a plain one.
TEST(DefinitionArchive, TabFileDefinitionComesBackByItsTypeName)
{
    ASSERT_TRUE(serialization::Serializable::isRegistered("TabFileDefinition"));
    // Type names are matched with their case, so the lower-case spelling has to stay unknown.
    EXPECT_FALSE(serialization::Serializable::isRegistered("tabfiledefinition"));
    const auto made = serialization::Serializable::create("TabFileDefinition");
    const auto *fresh = dynamic_cast<TabFileDefinition *>(made.get());
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->tabVersion(), 800);
    EXPECT_TRUE(fresh->path().isEmpty());

    TabFileDefinition definition(QStringLiteral("/data/roads.tab"));
    // 450 differs from the 800 a fresh object starts with, so a version dropped by the archive
    // would show up as 800.
    definition.setTabVersion(450);
    definition.setAccessMode(dp::Access_ReadOnly);
    const auto loaded = testing::throughTextArchive<TabFileDefinition>(definition);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->path(), definition.path());
    EXPECT_EQ(loaded->tabVersion(), 450);
    EXPECT_EQ(loaded->accessMode(), dp::Access_ReadOnly);
}

TEST(DefinitionArchive, LinkedQueryDefinitionsComeBackWhole)
{
    const dp::SqlTabObjectDefinition linked(QStringLiteral("select * from roads"), QStringLiteral("roads"),
                                           QFileInfo(QStringLiteral("/data/roads.tab")), true);
    const auto loaded = testing::throughTextArchive<dp::SqlTabObjectDefinition>(linked);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->sqlText(), linked.sqlText());
    EXPECT_EQ(loaded->name(), "roads");
    EXPECT_EQ(loaded->tabFileInfo().filePath(), "/data/roads.tab");
    EXPECT_TRUE(loaded->isLinked());
    // Checks the pair as a whole as well, with the comparison the definitions themselves offer.
    EXPECT_TRUE(loaded->isSame(linked));

    const dp::SqlObjectDefinition query(QStringLiteral("select 1"), QString());
    const auto plain = testing::throughTextArchive<dp::SqlObjectDefinition>(query);
    ASSERT_TRUE(plain);
    // A plain query must not come back as the linked kind, so the cast has to give null.
    EXPECT_FALSE(std::dynamic_pointer_cast<dp::SqlTabObjectDefinition>(plain));
    EXPECT_EQ(plain->sqlText(), "select 1");
    // Same name, other query: another object.
    EXPECT_FALSE(dp::SqlObjectDefinition(QStringLiteral("select 2"), QString()).isSame(query));
}

} // namespace
} // namespace norvia
