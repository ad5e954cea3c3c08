// The built program on a display of its own, worked as a user does: keys,
// the wheel and drags move the map's features, the toolbar's "ZoomExtend"
// brings the first view back, and a rectangle selection is drawn over the
// features and counted in the status bar. Toolbar buttons are found on the
// screen by their icon, as a user finds them.

#include <norvia/testing/TestSupport.h>
#include <norvia/testing/XvfbSession.h>
#include <norvia/testing/XvfbTest.h>

#include "StartScreen.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QThread>

#include <cstdlib>
#include <optional>

using norvia::testing::XvfbSession;

namespace {

const QString MainTitle = QStringLiteral("ГИС Норвия");
constexpr int StartMs = 120000;

using norvia::testing::sampleTabCopy;
using namespace norvia::testing::screen;

class NavigationStart : public norvia::testing::XvfbTest
{
protected:
};

TEST_F(NavigationStart, KeysWheelAndDragsMoveTheMapZoomExtendBringsItBackAndASelectionIsShownAndCounted)
{
    Program started({sampleTabCopy(QStringLiteral("all_geoms"))});
    ASSERT_TRUE(started.x().isRunning()) << started.x().error().toStdString();
    const unsigned long window = started.x().waitForWindow(QLatin1Char('^') + MainTitle + QLatin1Char('$'), StartMs);
    ASSERT_NE(window, 0u) << "state " << started.program().state() << ", exit " << started.program().exitCode() << "\n"
                          << started.program().readAllStandardError().toStdString();
    const QRect frame = started.x().windowGeometry(window);
    // Below the menu and tool bars (whose buttons come on with the map) and above the status bar.
    const QRect body = frame.adjusted(0, 70, 0, -40);
    const QRect statusRow(frame.left(), frame.bottom() - 30, frame.width(), 31);
    started.run({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(window)});
    const QImage first = started.settled();

    // "+" zooms the map that has the focus: what changes is the map.
    started.run({QStringLiteral("key"), QStringLiteral("plus")});
    const QImage zoomed = started.settled();
    const QRect map = changedBounds(first, zoomed, body);
    ASSERT_GT(map.width(), 100) << "the key moved no features";
    ASSERT_GT(map.height(), 100);
    const QPoint centre = map.center();

    started.moveTo(centre + QPoint(map.width() / 5, 0));
    started.run({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("4")});
    const QImage wheeled = started.settled();
    EXPECT_GT(changedPixels(zoomed, wheeled, map), 200) << "the wheel moved no features";

    started.drag(1, centre, centre + QPoint(60, 40));
    const QImage panned = started.settled();
    EXPECT_GT(changedPixels(wheeled, panned, map), 200) << "a drag with Pan moved no features";

    started.drag(2, centre, centre - QPoint(50, 30));
    const QImage middle = started.settled();
    EXPECT_GT(changedPixels(panned, middle, map), 200) << "a middle drag moved no features";

    const std::optional<QPoint> extend = findIcon(middle, QStringLiteral("zoom_extend"));
    ASSERT_TRUE(extend) << "no ZoomExtend button on the screen";
    started.click(*extend);
    const QImage whole = started.settled();
    EXPECT_GT(changedPixels(middle, whole, map), 200);
    EXPECT_LT(changedPixels(first, whole, map), map.width() * map.height() / 100) << "the first view came back";

    const QRgb highlight = qRgb(0, 200, 255);
    EXPECT_LT(pixelsOf(whole, map, highlight), 20);
    const std::optional<QPoint> selectInRect = findIcon(whole, QStringLiteral("select_in_rect"));
    ASSERT_TRUE(selectInRect) << "no SelectInRect button on the screen";
    started.click(*selectInRect);
    started.drag(1, map.topLeft() + QPoint(2, 2), map.bottomRight() - QPoint(2, 2));
    const std::optional<QPoint> unselect = findIcon(whole, QStringLiteral("unselect_all"));
    ASSERT_TRUE(unselect);
    // Off the map, so that the cursor's coordinates stay as they are.
    started.moveTo(*unselect);
    const QImage selected = started.settled();
    EXPECT_GT(pixelsOf(selected, map, highlight), 300) << "no highlight over the selected features";

    started.click(*unselect);
    const QImage cleared = started.settled();
    EXPECT_LT(pixelsOf(cleared, map, highlight), 20);
    EXPECT_GT(changedPixels(selected, cleared, statusRow), 10) << "the status bar showed no count";

    // No tooltip or pressed button in the way of the close.
    started.moveTo(frame.bottomRight() + QPoint(50, 50));
    started.settled();
    const int code = started.closeAndWait(window);
    const QString log = QString::fromLocal8Bit(started.program().readAllStandardError());
    EXPECT_EQ(code, 0) << started.x().xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                QStringLiteral("--name"), QStringLiteral(".")})
                              .toStdString()
                       << "\n"
                       << log.toStdString();
    EXPECT_TRUE(norvia::testing::missedNameLookups(log).isEmpty()) << log.toStdString();
}

} // namespace
