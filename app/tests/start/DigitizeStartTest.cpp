// Digitizing and node editing by the user in the built program on a display
// of its own, into a copy of the communes' TAB file: with snap mode on ("S")
// a polygon clicked from near the westmost node starts exactly on it, a
// polyline and a point follow; "Select" picks the new polygon and one of its
// nodes is dragged away; a commune picked, copied and pasted comes back as a
// new row of the same values and nodes; the point's buffer erases the
// polygon's part inside it. GDAL reads what "SaveTables" wrote.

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

class DigitizeStart : public norvia::testing::XvfbTest
{
protected:
    // Zooms out to half the scale for room around the communes, then learns
    // where their ground shows from the highlight of all of them.
    static std::optional<Ground> learnGround(Program &started, const QRect &body, const QPoint &away)
    {
        const QImage first = started.settled();
        const std::optional<QPoint> selectAll = findIcon(first, QStringLiteral("select_all"));
        const std::optional<QPoint> unselect = findIcon(first, QStringLiteral("unselect_all"));
        const std::optional<QPoint> zoomOut = findIcon(first, QStringLiteral("zoom_out"));
        if (!selectAll || !unselect || !zoomOut) {
            ADD_FAILURE() << "the map toolbar's icons";
            return std::nullopt;
        }
        started.click(*selectAll);
        started.moveTo(away);
        const QRect whole = highlightBounds(started.settled(), body);
        if (whole.width() <= 100) {
            ADD_FAILURE() << "the highlight of all communes";
            return std::nullopt;
        }
        started.click(*zoomOut);
        started.click(whole.center());
        started.settled();
        started.click(*selectAll);
        started.moveTo(away);
        const QRect allBounds = highlightBounds(started.settled(), body);
        if (allBounds.width() <= 100) {
            ADD_FAILURE() << "the highlight at half the scale";
            return std::nullopt;
        }
        started.click(*unselect);
        return Ground(allBounds.adjusted(1, 1, -1, -1));
    }
};

// Whether one of the nodes lies within the distance of the ground point.
bool hasNodeNear(const QPolygonF &nodes, const QPointF &ground, double distance)
{
    return std::any_of(nodes.cbegin(), nodes.cend(), [&](const QPointF &node) {
        return std::hypot(node.x() - ground.x(), node.y() - ground.y()) <= distance;
    });
}

TEST_F(DigitizeStart, SnappedPolygonPolylineAndPointAreSavedAndADraggedNodeMoves)
{
    const QString path = norvia::testing::sampleTabCopy(QStringLiteral("polygon_without_index"));
    const QList<QPolygonF> communes = polygonNodes(path);
    ASSERT_EQ(communes.size(), 4);
    Program started({path}, {{QStringLiteral("ToggleEdit"), QStringLiteral("Ctrl+Shift+E")},
                             {QStringLiteral("PolygonDraw"), QStringLiteral("Ctrl+Shift+G")},
                             {QStringLiteral("PolylineDraw"), QStringLiteral("Ctrl+Shift+Y")},
                             {QStringLiteral("PointDraw"), QStringLiteral("Ctrl+Shift+U")},
                             {QStringLiteral("Select"), QStringLiteral("Ctrl+Shift+L")},
                             {QStringLiteral("BufferZoneItems"), QStringLiteral("Ctrl+Shift+B")},
                             {QStringLiteral("SetTarget"), QStringLiteral("Ctrl+Shift+T")},
                             {QStringLiteral("EraseInnerTarget"), QStringLiteral("Ctrl+Shift+I")},
                             {QStringLiteral("SaveTables"), QStringLiteral("Ctrl+Shift+S")}});
    ASSERT_TRUE(started.x().isRunning()) << started.x().error().toStdString();
    const unsigned long window = started.x().waitForWindow(QLatin1Char('^') + MainTitle + QLatin1Char('$'), StartMs);
    ASSERT_NE(window, 0u) << started.program().readAllStandardError().toStdString();
    const QRect frame = started.x().windowGeometry(window);
    const QRect body = frame.adjusted(0, 70, 0, -40);
    const QPoint away(frame.left() + 5, frame.bottom() - 8);
    started.run({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(window)});
    const std::optional<Ground> learnt = learnGround(started, body, away);
    ASSERT_TRUE(learnt);
    const Ground &ground = *learnt;

    const auto key = [&](const char *keys) {
        started.run({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QString::fromLatin1(keys)});
        QThread::msleep(400);
    };
    const auto doubleClick = [&](const QPoint &at) {
        started.moveTo(at);
        started.run({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
                     QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")});
        QThread::msleep(400);
    };
    // Everything new lies west of the westmost node, off the communes.
    const QPoint a = ground.at(Westmost) + QPoint(2, -2);
    const QPoint b = a + QPoint(-60, -10), c = a + QPoint(-30, -70);
    const QPoint line1 = a + QPoint(-70, 30), line2 = a + QPoint(-20, 50);
    const QPoint point = a + QPoint(-55, -55);
    const QPoint dragTo = b + QPoint(0, 30);

    // Off the zoom tool, then a click gives the map the focus the keys go to.
    key("ctrl+shift+l");
    started.click(ground.at(WestInside));
    key("ctrl+shift+e");
    key("s");
    key("ctrl+shift+g");
    started.click(a);
    started.click(b);
    doubleClick(c);
    key("ctrl+shift+y");
    started.click(line1);
    started.click(line2);
    key("Return");
    key("ctrl+shift+u");
    started.click(point);
    // The polygon is picked inside, then its node b dragged south.
    key("ctrl+shift+l");
    started.click((a + b + c) / 3);
    started.settled();
    started.drag(1, b, dragTo);
    started.settled();
    started.click(ground.at(WestInside));
    started.settled();
    key("ctrl+c");
    key("ctrl+v");
    // A buffer of the point, typed into the dialog, then the polygon as the
    // target loses what lies inside the buffer.
    started.click(point);
    key("ctrl+shift+b");
    started.settled();
    key("ctrl+a");
    started.run({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("50"), QStringLiteral("2000")});
    key("Return");
    started.click((a + b + c) / 3);
    key("ctrl+shift+t");
    started.run({QStringLiteral("keydown"), QStringLiteral("shift")});
    started.click(point);
    started.run({QStringLiteral("keyup"), QStringLiteral("shift")});
    key("ctrl+shift+i");
    key("ctrl+shift+s");

    QList<SavedFeature> saved;
    const bool written = XvfbSession::waitUntil(
        [&] {
            saved = savedFeatures(path);
            return saved.size() == 9;
        },
        60000);
    const auto kinds = [&] {
        QStringList listed;
        for (const SavedFeature &feature : qAsConst(saved))
            listed << QStringLiteral("%1/%2").arg(OGRGeometryTypeToName(feature.type)).arg(feature.nodes.size());
        return listed.join(' ').toStdString();
    };
    ASSERT_TRUE(written) << "features: " << kinds() << "\n" << started.program().readAllStandardError().toStdString();
    const SavedFeature &polygon = saved[4];
    const SavedFeature &polyline = saved[5];
    const SavedFeature &lone = saved[6];
    const double slack = 3 * ground.pixel();
    ASSERT_EQ(polygon.type, wkbPolygon);
    EXPECT_TRUE(hasNodeNear(polygon.nodes, ground.ground(a), slack));
    EXPECT_TRUE(std::any_of(polygon.nodes.cbegin(), polygon.nodes.cend(),
                            [&](const QPointF &node) { return onANode(node, communes); }))
        << "the first node snapped onto the westmost node";
    EXPECT_TRUE(hasNodeNear(polygon.nodes, ground.ground(dragTo), slack)) << "the dragged node moved";
    EXPECT_FALSE(hasNodeNear(polygon.nodes, ground.ground(b), slack)) << "nothing stayed where it was";
    EXPECT_TRUE(hasNodeNear(polygon.nodes, ground.ground(c), slack));
    ASSERT_EQ(polyline.type, wkbLineString);
    ASSERT_EQ(polyline.nodes.size(), 2);
    EXPECT_TRUE(hasNodeNear(polyline.nodes, ground.ground(line1), slack));
    EXPECT_TRUE(hasNodeNear(polyline.nodes, ground.ground(line2), slack));
    ASSERT_EQ(lone.type, wkbPoint);
    EXPECT_TRUE(hasNodeNear(lone.nodes, ground.ground(point), slack));
    const SavedFeature &pasted = saved[7];
    const auto source = std::find_if(saved.cbegin(), saved.cbegin() + 4,
                                     [&](const SavedFeature &commune) { return commune.values == pasted.values; });
    ASSERT_NE(source, saved.cbegin() + 4) << "the pasted row has a commune's values: "
                                          << pasted.values.join(' ').toStdString();
    EXPECT_EQ(pasted.type, source->type);
    EXPECT_EQ(pasted.nodes, source->nodes) << "and its nodes";

    // The buffer: a circle of 2 km about the point, of 32 segments.
    const SavedFeature &buffer = saved[8];
    ASSERT_EQ(buffer.type, wkbPolygon);
    const double circle = 0.5 * 32 * 2000.0 * 2000.0 * std::sin(2 * M_PI / 32);
    EXPECT_NEAR(buffer.area, circle, 0.01 * circle);
    const QRectF round = buffer.nodes.boundingRect();
    EXPECT_NEAR(round.center().x(), lone.nodes.first().x(), 1);
    EXPECT_NEAR(round.center().y(), lone.nodes.first().y(), 1);
    // The erased polygon keeps its nodes but no longer reaches into the buffer.
    EXPECT_EQ(polygon.type, wkbPolygon);
    EXPECT_GT(polygon.nodes.size(), 4) << "the erase cut its edge";
    EXPECT_GT(polygon.area, 0);
    EXPECT_LT(polygon.overlap(buffer), 1.0);

    const int code = started.closeAndWait(window);
    EXPECT_EQ(code, 0) << started.program().readAllStandardError().toStdString();
}

// A square drawn west of the communes gets a notch along a drawn line
// ("ShapeGeometry"), becomes the target and is split in two by a line
// ("PolylineSplitTarget"); the table window then sets its first column to
// 77 in every row ("ColumnUpdate"). GDAL reads the pieces' areas and values.
TEST_F(DigitizeStart, ANotchedSquareSplitByALineAndAColumnSetInTheTableWindowAreSaved)
{
    const QString path = norvia::testing::sampleTabCopy(QStringLiteral("polygon_without_index"));
    Program started({path}, {{QStringLiteral("ToggleEdit"), QStringLiteral("Ctrl+Shift+E")},
                             {QStringLiteral("PolygonDraw"), QStringLiteral("Ctrl+Shift+G")},
                             {QStringLiteral("PolylineDraw"), QStringLiteral("Ctrl+Shift+Y")},
                             {QStringLiteral("Select"), QStringLiteral("Ctrl+Shift+L")},
                             {QStringLiteral("ShapeGeometry"), QStringLiteral("Ctrl+Shift+H")},
                             {QStringLiteral("SetTarget"), QStringLiteral("Ctrl+Shift+T")},
                             {QStringLiteral("PolylineSplitTarget"), QStringLiteral("Ctrl+Shift+J")},
                             {QStringLiteral("ColumnUpdate"), QStringLiteral("Ctrl+Shift+K")},
                             {QStringLiteral("SaveTables"), QStringLiteral("Ctrl+Shift+S")}});
    ASSERT_TRUE(started.x().isRunning()) << started.x().error().toStdString();
    const unsigned long window = started.x().waitForWindow(QLatin1Char('^') + MainTitle + QLatin1Char('$'), StartMs);
    ASSERT_NE(window, 0u) << started.program().readAllStandardError().toStdString();
    const QRect frame = started.x().windowGeometry(window);
    const QRect body = frame.adjusted(0, 70, 0, -40);
    const QPoint away(frame.left() + 5, frame.bottom() - 8);
    started.run({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(window)});
    const std::optional<Ground> learnt = learnGround(started, body, away);
    ASSERT_TRUE(learnt);
    const Ground &ground = *learnt;
    const auto key = [&](const char *keys) {
        started.run({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QString::fromLatin1(keys)});
        QThread::msleep(400);
    };
    const auto doubleClick = [&](const QPoint &at) {
        started.moveTo(at);
        started.run({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
                     QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")});
        QThread::msleep(400);
    };
    // The square's lower left corner; 60 pixels a side, west of the communes' extent.
    const QPoint o = ground.at(QPointF(Extent.left(), Extent.bottom())) + QPoint(-80, 80);
    key("ctrl+shift+l");
    started.click(ground.at(WestInside));
    key("ctrl+shift+e");
    key("ctrl+shift+g");
    started.click(o);
    started.click(o + QPoint(60, 0));
    started.click(o + QPoint(60, -60));
    doubleClick(o + QPoint(0, -60));
    // Picked, then a notch of 20 by 20 pixels into its lower side.
    key("ctrl+shift+l");
    started.click(o + QPoint(10, -40));
    started.settled();
    key("ctrl+shift+h");
    started.click(o + QPoint(20, 10));
    started.click(o + QPoint(20, -20));
    started.click(o + QPoint(40, -20));
    started.click(o + QPoint(40, 10));
    key("Return");
    key("ctrl+shift+t");
    // A line down through it ten pixels from its east side cuts it.
    key("ctrl+shift+y");
    started.click(o + QPoint(50, 15));
    started.click(o + QPoint(50, -75));
    key("Return");
    key("ctrl+shift+l");
    started.click(o + QPoint(10, -40));
    started.run({QStringLiteral("keydown"), QStringLiteral("shift")});
    started.click(o + QPoint(50, 12));
    started.run({QStringLiteral("keyup"), QStringLiteral("shift")});
    key("ctrl+shift+j");
    // The table window of the one table (F3), its first column for all rows.
    key("F3");
    started.settled();
    key("ctrl+shift+k");
    started.settled();
    started.run({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("50"), QStringLiteral("77")});
    key("Return");
    // The closed dialog leaves the display's focus nowhere.
    started.run({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(window)});
    key("ctrl+shift+s");

    QList<SavedFeature> saved;
    const bool written = XvfbSession::waitUntil(
        [&] {
            saved = savedFeatures(path);
            return saved.size() == 7;
        },
        60000);
    const auto kinds = [&] {
        QStringList listed;
        for (const SavedFeature &feature : qAsConst(saved))
            listed << QStringLiteral("%1/%2/%3")
                          .arg(OGRGeometryTypeToName(feature.type))
                          .arg(feature.nodes.size())
                          .arg(feature.values.value(0));
        return listed.join(' ').toStdString();
    };
    ASSERT_TRUE(written) << "features: " << kinds() << "\n" << started.program().readAllStandardError().toStdString();
    for (const SavedFeature &feature : qAsConst(saved))
        EXPECT_EQ(feature.values.value(0), QStringLiteral("77")) << kinds();
    // The communes, the line, then the two pieces in place of the square.
    EXPECT_EQ(saved[4].type, wkbLineString) << kinds();
    QList<double> pieces;
    for (int i = 5; i < 7; ++i) {
        EXPECT_EQ(saved[i].type, wkbPolygon) << kinds();
        pieces.append(saved[i].area / (ground.pixel() * ground.pixel()));
    }
    std::sort(pieces.begin(), pieces.end());
    // In square pixels: east of the line 10 by 60, west of it 50 by 60 less the notch.
    EXPECT_NEAR(pieces[0], 600, 80);
    EXPECT_NEAR(pieces[1], 3000 - 400, 250);
    EXPECT_LT(saved[5].overlap(saved[6]), 1.0) << "the pieces do not overlap";

    const int code = started.closeAndWait(window);
    EXPECT_EQ(code, 0) << started.program().readAllStandardError().toStdString();
}

} // namespace
