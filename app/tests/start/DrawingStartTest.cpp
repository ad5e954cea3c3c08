// A drawing's entities selected by the user in the built program: the
// toolbar's polygon selection over a drawing shown on a map highlights the
// entities it meets and no other; with Shift a circle adds more, and a new
// polygon replaces them.

#include <norvia/testing/DrawingFixtures.h>
#include <norvia/testing/TestSupport.h>
#include <norvia/testing/XvfbSession.h>
#include <norvia/testing/XvfbTest.h>

#include "StartScreen.h"

#include <gtest/gtest.h>

#include <QDir>

using norvia::testing::XvfbSession;

namespace {

const QString MainTitle = QStringLiteral("ГИС Норвия");
constexpr int StartMs = 120000;
const QRgb Highlight = qRgb(0, 200, 255);
const QRgb Red = qRgb(255, 0, 0);

using namespace norvia::testing::screen;

QRect boundsOf(const QImage &screen, const QRect &area, QRgb colour)
{
    QRect bounds;
    const QRect inside = area.intersected(screen.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (near(screen.pixel(x, y), colour, 30))
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

class DrawingStart : public norvia::testing::XvfbTest
{
protected:
};

TEST_F(DrawingStart, APolygonOverADrawingHighlightsTheEntitiesItMeetsAndShiftAddsMore)
{
    // Two red squares side by side, 20 units apart.
    const QString drawing = norvia::testing::drawings::ezdxfDrawing(
        QDir(norvia::testing::newScratchDir()).filePath(QStringLiteral("squares.dxf")),
        QStringLiteral("msp.add_lwpolyline([(0,0),(40,0),(40,40),(0,40)], close=True, dxfattribs={'color':1})\n"
                       "msp.add_lwpolyline([(60,0),(100,0),(100,40),(60,40)], close=True, dxfattribs={'color':1})\n"));
    Program started({drawing});
    ASSERT_TRUE(started.x().isRunning()) << started.x().error().toStdString();
    const unsigned long window = started.x().waitForWindow(QLatin1Char('^') + MainTitle + QLatin1Char('$'), StartMs);
    ASSERT_NE(window, 0u) << started.program().readAllStandardError().toStdString();
    const auto log = [&] { return started.program().readAllStandardError().toStdString(); };
    const QRect frame = started.x().windowGeometry(window);
    const QRect body = frame.adjusted(0, 70, 0, -40);
    const QPoint away(frame.left() + 5, frame.bottom() - 8);
    started.run({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(window)});
    QImage first;
    QRect squares;
    // Without a .prj the drawing asks its view and system first: the view from above.
    const unsigned long options = started.x().waitForWindow(QStringLiteral("^Norvia.GIS$"), StartMs);
    ASSERT_NE(options, 0u) << "the drawing's open options are asked\n" << log();
    started.run({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(options)});
    started.run({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("Return")});
    ASSERT_TRUE(XvfbSession::waitUntil(
        [&] {
            first = started.settled();
            // Right of the panels.
            squares = boundsOf(first, body.adjusted(frame.width() / 4, 0, 0, 0), Red);
            return squares.width() > 100;
        },
        StartMs))
        << "the drawing is shown\n"
        << log();
    EXPECT_LT(pixelsOf(first, body, Highlight), 20);
    const std::optional<QPoint> polygon = findIcon(first, QStringLiteral("select_in_polygon"));
    const std::optional<QPoint> radius = findIcon(first, QStringLiteral("select_in_radius"));
    ASSERT_TRUE(polygon && radius) << "no selection buttons on the screen";
    // Drawing units to the screen, from where the squares show (0..100 by 0..40).
    const auto at = [&](double x, double y) {
        return QPoint(squares.left() + int(x / 100 * squares.width()),
                      squares.bottom() - int(y / 40 * squares.height()));
    };
    const QRect left(at(0, 40), at(40, 0)), right(at(60, 40), at(100, 0));
    // A box from x0 to x1 across the squares' middle: the map shows no more than the drawing.
    const auto across = [&](double x0, double x1) {
        started.click(*polygon);
        started.click(at(x0, 10));
        started.click(at(x1, 10));
        started.click(at(x1, 30));
        started.moveTo(at(x0, 30));
        started.run({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
                     QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")});
        started.moveTo(away);
    };
    const auto expectHighlight = [&](const QRect &expected, const char *what) {
        QRect shown;
        const bool came = XvfbSession::waitUntil(
            [&] {
                shown = boundsOf(started.settled(), body, Highlight);
                const int slack = 5;
                return std::abs(shown.left() - expected.left()) <= slack
                    && std::abs(shown.right() - expected.right()) <= slack
                    && std::abs(shown.top() - expected.top()) <= slack
                    && std::abs(shown.bottom() - expected.bottom()) <= slack;
            },
            30000);
        EXPECT_TRUE(came) << what << ": highlight at " << shown.x() << "," << shown.y() << " " << shown.width() << "x"
                          << shown.height() << ", expected " << expected.x() << "," << expected.y() << " "
                          << expected.width() << "x" << expected.height() << "\n"
                          << log();
    };

    // Across the left square's right edge alone.
    across(20, 50);
    expectHighlight(left, "the polygon selects the left square");
    // With Shift, a small circle on the right one's left edge: both.
    started.click(*radius);
    started.run({QStringLiteral("keydown"), QStringLiteral("shift")});
    started.drag(1, at(60, 20), at(65, 20));
    started.run({QStringLiteral("keyup"), QStringLiteral("shift")});
    started.moveTo(away);
    expectHighlight(left.united(right), "Shift adds the right square");
    // Without Shift, across the right one again: it alone.
    across(50, 80);
    expectHighlight(right, "a new polygon replaces the selection");

    EXPECT_EQ(started.closeAndWait(window), 0) << log();
}

} // namespace
