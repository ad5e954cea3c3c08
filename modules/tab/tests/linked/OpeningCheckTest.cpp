// The consistency check a TAB table runs while it opens, when the
// environment asks for it: one notification per issue, in order.

#include "../check/CheckSupport.h"
#include "../tabread/TabReadSupport.h"

#include <gtest/gtest.h>

namespace norvia::checktest {
namespace {

// Sets the variable for one scope.
struct CheckVariable
{
    explicit CheckVariable(bool set)
    {
        if (set)
            qputenv("NORVIA_CHECK_MI_FILES", "1");
        else
            qunsetenv("NORVIA_CHECK_MI_FILES");
    }
    ~CheckVariable() { qunsetenv("NORVIA_CHECK_MI_FILES"); }
};

std::vector<Notification> notificationsAtOpening(const QString &tab, bool checkSet)
{
    const CheckVariable variable(checkSet);
    Recorder recorder;
    const auto opened = testing::openTab(tab);
    EXPECT_TRUE(opened.table) << "the table opens whatever the check finds";
    return recorder.pushed;
}

TEST(OpeningCheck, ACleanFileGivesNoNotification)
{
    const QString stem = copySet(fixtureDir(), "lines_512");
    EXPECT_TRUE(notificationsAtOpening(stem + ".tab", true).empty());
}

TEST(OpeningCheck, ACorruptFileGivesOneNotificationPerIssueOnlyWhenAsked)
{
    const QString stem = copySet(fixtureDir(), "lines_512");
    const Walk walk(stem);
    // The tool chain starts at the index root: the root is reused (an
    // error) and the real tool blocks are lost (warnings).
    Patcher(stem + ".map").int32(HeaderFirstTool, walk.root.address);
    const QString tab = QFileInfo(stem + ".tab").absoluteFilePath();

    EXPECT_TRUE(notificationsAtOpening(tab, false).empty());

    const auto pushed = notificationsAtOpening(tab, true);
    map::MapReadFile map = openMap(stem);
    const auto issues = TabDbfFeatureChecker(TabDbfFeatureChecker::CheckAll).check(map, nullptr);
    ASSERT_EQ(issues.size(), 1 + walk.toolBlocks.size());
    ASSERT_EQ(pushed.size(), issues.size());
    for (size_t i = 0; i < issues.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pushed[i].title(), "Проверка " + tab);
        EXPECT_EQ(pushed[i].text(), issueText(issues[i]));
        EXPECT_EQ(int(pushed[i].role()), 2 - issues[i].level);
        EXPECT_EQ(pushed[i].msec(), 5000);
    }
    EXPECT_EQ(pushed.front().role(), Notification::Error);
    EXPECT_EQ(pushed.back().role(), Notification::Warning);
}

TEST(OpeningCheck, ATableWithoutGraphicsIsNotChecked)
{
    const QString dir = testing::newScratchDir();
    testing::copyTestDataSet(QStringLiteral("tab"), QStringLiteral("aspatial-table"), dir);
    EXPECT_TRUE(notificationsAtOpening(dir + "/aspatial-table.tab", true).empty());
}

TEST(OpeningCheck, AMissingMapFileIsNoFinding)
{
    // The table reads as having no objects; the closed reader holds nothing to check.
    const QString stem = copySet(fixtureDir(), "lines_512");
    ASSERT_TRUE(QFile::remove(stem + ".map"));
    EXPECT_TRUE(notificationsAtOpening(stem + ".tab", true).empty());
}

} // namespace
} // namespace norvia::checktest
