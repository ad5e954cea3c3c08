// "ShowLog" shows the records of this run at or above the chosen level and
// copies the shown ones as text.

#include <norvia/Logger.h>
#include <norvia/gui/RunLog.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QTableWidget>

#include <gtest/gtest.h>

namespace norvia::gui {
namespace {

TEST(RunLog, ShowsTheRecordsAtOrAboveTheChosenLevelAndCopiesThem)
{
    RunLog::start();
    RunLog::start();
    LOG_INFO("run-log probe: an info");
    LOG_WARNING("run-log probe: a warning");
    LOG_ERROR("run-log probe: an error");
    int probes = 0;
    for (const RunLogRecord &record : RunLog::records())
        probes += record.text.contains(QLatin1String("run-log probe")) ? 1 : 0;
    EXPECT_EQ(probes, 3) << "each record kept once";

    RunLogDialog dialog;
    // LogLevel's default (information) is the lowest level offered.
    ASSERT_EQ(dialog.levelChooser()->count(), 3);
    EXPECT_TRUE(dialog.shownText().contains(QLatin1String("an info")));
    dialog.levelChooser()->setCurrentIndex(1);
    EXPECT_FALSE(dialog.shownText().contains(QLatin1String("an info")));
    EXPECT_TRUE(dialog.shownText().contains(QLatin1String("a warning")));
    EXPECT_TRUE(dialog.shownText().contains(QLatin1String("an error")));
    dialog.levelChooser()->setCurrentIndex(2);
    EXPECT_FALSE(dialog.shownText().contains(QLatin1String("a warning")));
    dialog.copyShown();
    EXPECT_EQ(QApplication::clipboard()->text(), dialog.shownText());
    EXPECT_TRUE(QApplication::clipboard()->text().contains(RunLog::levelName(4)));
}

} // namespace
} // namespace norvia::gui
