// The line of an issue and the notifications of a check at opening.

#include "CheckSupport.h"

#include <limits>

namespace norvia::checktest {
namespace {

using C = TabDbfFeatureChecker;

// Pins the exact Russian text that issueText() builds from an issue's code, level and details,
// then what checkAtOpening() returns and pushes. The first test compares a table of hand-made
// issues with their full lines. The second redirects a block address in a copied table set, runs
// the check with NORVIA_CHECK_MI_FILES unset and then set, and matches the recorded notifications
// one to one, in order, with the returned issues.
TEST(IssueText, LevelMessageAndDetailsInKeyOrder)
{
    // Corners at both int limits span hi - lo + 1 = 4294967296 units, more than an int holds, so
    // the size in the text has to be computed in a wider type.
    const int lo = std::numeric_limits<int>::min();
    const int hi = std::numeric_limits<int>::max();
    const struct
    {
        // Details may stand here in any order, but the text lists them by key: code 8 gives keys
        // 3, 1, 2 and expects 1, 2, 3. QRect corners are inclusive, so -10 to 30 reads as 41 wide.
        Issue issue;
        const char *text;
    } cases[] = {
        {{10, C::Error, {}}, "Ошибка: отсутствует пространственный индекс"},
        {{19, C::Error, {{8, 1000}}}, "Ошибка: некорректный размер блока в .map-файле. Сведения: размер блока: 1000"},
        {{1, C::Warning, {{0, 4}}},
         "Предупреждение: в .id-файле отсутствует запись, присутствующая в .dat-файле. Сведения: идентификатор: 4"},
        {{8, C::Warning, {{3, QRect(QPoint(0, 0), QPoint(9, 4))}, {1, 1536}, {2, QRect(QPoint(-10, -20), QPoint(30, 40))}}},
         "Предупреждение: охват объектного блока не соответствует охвату его объектов. Сведения: смещение узла: 1536, "
         "охват: (-10, -20) - (30, 40) (41x61), ожидаемый охват: (0, 0) - (9, 4) (10x5)"},
        {{7, C::Error, {{2, QRect(QPoint(lo, lo), QPoint(hi, hi))}}},
         "Ошибка: охват объектного блока не входит в индексный. Сведения: охват: (-2147483648, -2147483648) - "
         "(2147483647, 2147483647) (4294967296x4294967296)"},
        {{18, C::Error, {{7, 2048}, {5, 3072}, {1, 1024}}},
         "Ошибка: блок координат присутствует в нескольких объектах. Сведения: смещение узла: 1024, смещение дочернего "
         "узла: 3072, смещение предыдущего узла: 2048"},
        {{21, C::Information, {{9, 3}, {4, 1}}},
         "Информация: блок используется повторно. Сведения: тип: 1, ранее указанный тип: 3"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(issueText(c.issue).toStdString(), c.text);
}

TEST(CheckAtOpening, RunsOnlyWhenAskedAndPushesEachIssueWithItsRole)
{
    const QString stem = copySet(fixtureDir(), "lines_512");
    // Walk has to read the set before the patch below: it supplies the root address to write and
    // the list of tool blocks that the patched header no longer leads to.
    const Walk walk(stem);
    // An error (block reused by the tool chain) and warnings (the lost tool blocks).
    Patcher(stem + ".map").int32(HeaderFirstTool, walk.root.address);
    const QString tab = QFileInfo(stem + ".tab").absoluteFilePath();

    qunsetenv("NORVIA_CHECK_MI_FILES");
    {
        Recorder recorder;
        map::MapReadFile map = openMap(stem);
        EXPECT_TRUE(TabDbfFeatureChecker::checkAtOpening(tab, map).empty());
        EXPECT_TRUE(recorder.pushed.empty());
    }
    qputenv("NORVIA_CHECK_MI_FILES", "1");
    Recorder recorder;
    map::MapReadFile map = openMap(stem);
    const auto issues = TabDbfFeatureChecker::checkAtOpening(tab, map);
    // Cleared before the assertions, since a failing ASSERT leaves the test at once and would keep
    // the check switched on for later tests in this process.
    qunsetenv("NORVIA_CHECK_MI_FILES");
    ASSERT_EQ(issues.size(), 1 + walk.toolBlocks.size());
    ASSERT_EQ(recorder.pushed.size(), issues.size());
    for (size_t i = 0; i < issues.size(); ++i) {
        const Notification &n = recorder.pushed[i];
        EXPECT_EQ(n.title(), "Проверка " + tab);
        EXPECT_EQ(n.text(), issueText(issues[i]));
        // The two enums run in opposite directions, so an issue's level and its notification's
        // role add up to 2.
        EXPECT_EQ(int(n.role()), 2 - issues[i].level);
        EXPECT_EQ(n.msec(), 5000);
    }
    // The error comes first and the warnings after it. The size check above guarantees at least
    // one entry, so front() and back() are valid.
    EXPECT_EQ(recorder.pushed.front().role(), Notification::Error);
    EXPECT_EQ(recorder.pushed.back().role(), Notification::Warning);
}

} // namespace
} // namespace norvia::checktest
