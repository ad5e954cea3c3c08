// Selection by the user in the built program on a display of its own: the
// toolbar's "SelectAll" on the one layer of the map, then a polygon clicked inside a commune selects it, a circle dragged with
// Shift adds another and a polygon with Ctrl takes the first out again. The
// highlight's outline on the screen shows which communes are selected: the
// screen places of the communes follow from the outline of all of them.
// With snap mode on ("S") a rectangle drawn from near the westmost node
// starts on a node of the communes, as GDAL reads the saved file.

#include <norvia/testing/TestSupport.h>
#include <norvia/testing/XvfbSession.h>
#include <norvia/testing/XvfbTest.h>

#include "CommuneGround.h"

#include <gtest/gtest.h>

#include <algorithm>

using norvia::testing::XvfbSession;

namespace {

const QString MainTitle = QStringLiteral("ГИС Норвия");
constexpr int StartMs = 120000;

using namespace norvia::testing::screen;

class SelectionStart : public norvia::testing::XvfbTest
{
protected:
};

void expectEdges(const QRect &actual, const QRect &expected, const char *what)
{
    SCOPED_TRACE(what);
    const int slack = 4;
    EXPECT_NEAR(actual.left(), expected.left(), slack);
    EXPECT_NEAR(actual.right(), expected.right(), slack);
    EXPECT_NEAR(actual.top(), expected.top(), slack);
    EXPECT_NEAR(actual.bottom(), expected.bottom(), slack);
}

TEST_F(SelectionStart, PolygonRadiusShiftAndCtrlSelectTheCommunesTheShapesMeet)
{
    Program started({norvia::testing::sampleTabCopy(QStringLiteral("polygon_without_index"))});
    ASSERT_TRUE(started.x().isRunning()) << started.x().error().toStdString();
    const unsigned long window = started.x().waitForWindow(QLatin1Char('^') + MainTitle + QLatin1Char('$'), StartMs);
    ASSERT_NE(window, 0u) << started.program().readAllStandardError().toStdString();
    const QRect frame = started.x().windowGeometry(window);
    const QRect body = frame.adjusted(0, 70, 0, -40);
    const QPoint away(frame.left() + 5, frame.bottom() - 8);
    started.run({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(window)});
    const QImage first = started.settled();
    const auto log = [&] { return started.program().readAllStandardError().toStdString(); };
    const auto button = [&](const char *icon) {
        const std::optional<QPoint> found = findIcon(first, QString::fromLatin1(icon));
        EXPECT_TRUE(found) << "no " << icon << " button on the screen";
        return found.value_or(away);
    };
    const QPoint selectAll = button("select_all"), polygon = button("select_in_polygon"),
                 radius = button("select_in_radius");
    ASSERT_FALSE(HasFailure());
    const auto shown = [&] {
        started.moveTo(away);
        return started.settled();
    };
    EXPECT_LT(pixelsOf(first, body, Highlight), 20);

    started.click(selectAll);
    const QImage all = shown();
    const QRect allBounds = highlightBounds(all, body);
    ASSERT_GT(allBounds.width(), 100) << "SelectAll highlights the communes\n" << log();
    ASSERT_GT(allBounds.height(), 100);
    // The outline's pen is three pixels wide.
    const Ground ground(allBounds.adjusted(1, 1, -1, -1));

    // A small triangle inside the western commune, the last node a double click.
    started.click(polygon);
    const QPoint west = ground.at(WestInside);
    started.click(west + QPoint(-5, -4));
    started.click(west + QPoint(5, -4));
    started.moveTo(west + QPoint(0, 5));
    started.run({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("--delay"),
                 QStringLiteral("80"), QStringLiteral("1")});
    expectEdges(highlightBounds(shown(), body), ground.rect(West), "the polygon selects the western commune alone");

    // Shift and a small circle in the eastern commune: both are selected.
    started.click(radius);
    const QPoint east = ground.at(EastInside);
    started.run({QStringLiteral("keydown"), QStringLiteral("shift")});
    started.drag(1, east, east + QPoint(6, 0));
    started.run({QStringLiteral("keyup"), QStringLiteral("shift")});
    expectEdges(highlightBounds(shown(), body), ground.rect(West).united(ground.rect(East)),
                "Shift adds the eastern commune");

    // Ctrl and a polygon in the western commune again: the eastern one stays alone.
    started.click(polygon);
    started.run({QStringLiteral("keydown"), QStringLiteral("ctrl")});
    started.click(west + QPoint(-5, -4));
    started.click(west + QPoint(5, -4));
    started.moveTo(west + QPoint(0, 5));
    started.run({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("--delay"),
                 QStringLiteral("80"), QStringLiteral("1")});
    started.run({QStringLiteral("keyup"), QStringLiteral("ctrl")});
    expectEdges(highlightBounds(shown(), body), ground.rect(East), "Ctrl takes the western commune out");

    const int code = started.closeAndWait(window);
    const QString errors = QString::fromLocal8Bit(started.program().readAllStandardError());
    EXPECT_EQ(code, 0) << errors.toStdString();
    EXPECT_TRUE(norvia::testing::missedNameLookups(errors).isEmpty()) << errors.toStdString();
}

TEST_F(SelectionStart, InSnapModeADrawnRectangleStartsOnACommunesNode)
{
    const QString path = norvia::testing::sampleTabCopy(QStringLiteral("polygon_without_index"));
    const QList<QPolygonF> communes = polygonNodes(path);
    ASSERT_EQ(communes.size(), 4);
    Program started({path}, {{QStringLiteral("ToggleEdit"), QStringLiteral("Ctrl+Shift+E")},
                             {QStringLiteral("RectangleDraw"), QStringLiteral("Ctrl+Shift+R")},
                             {QStringLiteral("SaveTables"), QStringLiteral("Ctrl+Shift+S")}});
    ASSERT_TRUE(started.x().isRunning()) << started.x().error().toStdString();
    const unsigned long window = started.x().waitForWindow(QLatin1Char('^') + MainTitle + QLatin1Char('$'), StartMs);
    ASSERT_NE(window, 0u) << started.program().readAllStandardError().toStdString();
    const QRect frame = started.x().windowGeometry(window);
    const QRect body = frame.adjusted(0, 70, 0, -40);
    const QPoint away(frame.left() + 5, frame.bottom() - 8);
    started.run({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(window)});
    const QImage first = started.settled();
    const std::optional<QPoint> selectAll = findIcon(first, QStringLiteral("select_all"));
    const std::optional<QPoint> unselect = findIcon(first, QStringLiteral("unselect_all"));
    ASSERT_TRUE(selectAll && unselect);
    started.click(*selectAll);
    started.moveTo(away);
    const QRect allBounds = highlightBounds(started.settled(), body);
    ASSERT_GT(allBounds.width(), 100);
    const Ground ground(allBounds.adjusted(1, 1, -1, -1));
    started.click(*unselect);

    const auto key = [&](const char *keys) {
        started.run({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QString::fromLatin1(keys)});
        QThread::msleep(400);
    };
    const QPoint press = ground.at(Westmost) + QPoint(2, -2);
    // A click on the map gives it the focus the keys go to.
    started.click(ground.at(QPointF(800615.8, 6874798.5)));
    key("ctrl+shift+e");
    key("s");
    key("ctrl+shift+r");
    // Up and to the west: the far corner lies off the communes, where nothing snaps.
    started.drag(1, press, press + QPoint(-40, -60));
    key("ctrl+shift+s");

    QList<QPolygonF> saved;
    const bool written = XvfbSession::waitUntil(
        [&] {
            saved = polygonNodes(path);
            return saved.size() == 5;
        },
        60000);
    ASSERT_TRUE(written) << started.program().readAllStandardError().toStdString();
    const QPolygonF rectangle = saved.last();
    ASSERT_GE(rectangle.size(), 4);
    const int onNodes = int(std::count_if(rectangle.cbegin(), rectangle.cbegin() + 4,
                                          [&](const QPointF &corner) { return onANode(corner, communes); }));
    EXPECT_EQ(onNodes, 1) << "the pressed corner lies on a node, the others do not";

    const int code = started.closeAndWait(window);
    EXPECT_EQ(code, 0) << started.program().readAllStandardError().toStdString();
}

} // namespace
