/*
 * Checks what a stroke pattern sends to the painter: lines, dashes, outlines and markers along a
 * polyline. A recording device keeps each paint call with its shape, pen, brush and opacity, so
 * the tests compare calls and coordinates, not pixels. Recorder sets up device, painter and
 * context together, and each draw() adds to the same list of calls. Since y grows down the screen,
 * the left side of a line running right has the smaller y, and offsets and markers are worked out
 * from that.
 */
#include <norvia/style/StrokePainter.h>

#include "../support/RecordingDevice.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

using namespace norvia;
using norvia::testing::PaintCall;
using norvia::testing::RecordingDevice;

namespace {

QPolygonF poly(std::initializer_list<QPointF> points)
{
    return QPolygonF(QVector<QPointF>(points));
}

// Draws a pattern on a recording device with the given style width in pixels.
class Recorder
{
public:
    explicit Recorder(double width = 1, double startDistance = 0, double opacity = 1)
    {
        // begin() resets the painter, so the opacity has to be set after it.
        m_painter.begin(&m_device);
        m_painter.setOpacity(opacity);
        m_context.painter = &m_painter;
        m_context.dpi = 96;
        // A colour that no pattern here sets itself, so blue in a call means the style's colour
        // was used.
        m_context.color = Qt::blue;
        m_context.width = render::UnitValue(render::Unit::pixel(), width);
        m_context.startDistance = startDistance;
    }

    QVector<PaintCall> &draw(const StrokePattern &pattern, const QPolygonF &polyline)
    {
        // The context keeps only the address. A temporary pattern is fine, because it lives to the
        // end of the calling expression and the next draw() replaces the pointer.
        m_context.pattern = &pattern;
        StrokePainter(m_context).draw(polyline);
        // This is the device's own list, so the reference is valid only as long as the Recorder
        // and grows with later draws.
        return m_device.calls();
    }

    // Lets a test look at the state that drawing leaves behind.
    QPainter &painter() { return m_painter; }

private:
    // Declared before the painter so that it is destroyed after it: the painter must end while its
    // device still exists.
    RecordingDevice m_device;
    QPainter m_painter;
    StrokePainterContext m_context;
};

StrokePattern linePattern()
{
    StrokePattern pattern;
    pattern.line->enabled = true;
    return pattern;
}

StrokePattern markerRow(const char *path, QVector<double> gaps, double dashOffset, bool bend = false)
{
    StrokePattern pattern;
    pattern.continuousMarker->enabled = true;
    pattern.continuousMarker->path = pathFromText(path);
    pattern.continuousMarker->dashPattern = std::move(gaps);
    pattern.continuousMarker->dashOffset = dashOffset;
    pattern.continuousMarker->bend = bend;
    pattern.setCurrentAttr(pattern.continuousMarker);
    return pattern;
}

QVector<double> markerPositions(const QVector<PaintCall> &calls)
{
    QVector<double> xs;
    // The centre of the box is the marker's place only for figures symmetric about their origin,
    // such as the upright bar from -2 to 2.
    for (const PaintCall &call : calls)
        xs << call.path.boundingRect().center().x();
    return xs;
}

// Starts at x = 0 and runs right, so a distance along the line is also the x coordinate.
const QPolygonF Horizontal = poly({QPointF(0, 0), QPointF(100, 0)});

} // namespace

TEST(OffsetPolyline, ShiftsToTheLeftOfTheDirection)
{
    EXPECT_EQ(parallel(QLineF(0, 0, 10, 0), 2), QLineF(0, -2, 10, -2));
    EXPECT_EQ(parallel(QLineF(0, 0, 0, 10), 2), QLineF(2, 0, 2, 10));
    // A line of no length has no direction to shift from and comes back unchanged.
    EXPECT_EQ(parallel(QLineF(3, 3, 3, 3), 2), QLineF(3, 3, 3, 3));
    // An offset this small counts as none, and the points stay exactly equal.
    EXPECT_EQ(offsetPolyline(Horizontal, 1e-13), Horizontal);
}

TEST(OffsetPolyline, CutsInnerCornersAndBridgesOuterOnes)
{
    // Right, then down the screen: the left side is the outer side.
    const QPolygonF corner = poly({QPointF(0, 0), QPointF(10, 0), QPointF(10, 10)});
    // The shifted segments end at (10, -1) and begin at (11, 0); the corner joins the two points
    // directly, without running out to (11, -1).
    EXPECT_EQ(offsetPolyline(corner, 1), poly({QPointF(0, -1), QPointF(10, -1), QPointF(11, 0), QPointF(11, 10)}));
    // On the inner side the shifted lines y = 1 and x = 9 cross, and both are cut at (9, 1).
    EXPECT_EQ(offsetPolyline(corner, -1), poly({QPointF(0, 1), QPointF(9, 1), QPointF(9, 10)}));
}

TEST(StrokePainter, LineOffsetMovesTheDrawnLine)
{
    StrokePattern pattern = linePattern();
    pattern.line->offset = 2;
    Recorder recorder;
    const auto &calls = recorder.draw(pattern, Horizontal);
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].kind, PaintCall::Polyline);
    EXPECT_EQ(calls[0].points, poly({QPointF(0, -2), QPointF(100, -2)}));
    EXPECT_EQ(calls[0].pen.color(), QColor(Qt::blue));
    EXPECT_TRUE(calls[0].pen.capStyle() == Qt::FlatCap && calls[0].pen.joinStyle() == Qt::BevelJoin);
}

TEST(StrokePainter, NothingForShortLinesOrDisabledComponents)
{
    Recorder recorder;
    // A single point makes no segment to draw.
    EXPECT_TRUE(recorder.draw(linePattern(), poly({QPointF(1, 1)})).isEmpty());
    StrokePattern disabled = linePattern();
    disabled.line->enabled = false;
    EXPECT_TRUE(recorder.draw(disabled, Horizontal).isEmpty());
    // An empty marker path and a period of no length draw nothing.
    StrokePattern emptyEnd;
    emptyEnd.endMarker->enabled = true;
    emptyEnd.setCurrentAttr(emptyEnd.endMarker);
    EXPECT_TRUE(recorder.draw(emptyEnd, Horizontal).isEmpty());
    // The figure is 0 wide and has no gaps, so each step would be 0 and the walk would never get
    // along the line.
    EXPECT_TRUE(recorder.draw(markerRow("M 0 -2 L 0 2 ", {}, 0), Horizontal).isEmpty());
}

TEST(StrokePainter, DashedLinesByPenWidth)
{
    struct Case
    {
        double width;
        bool dashed;
        PaintCall::Kind kind;
        double penWidth;
    };
    // A dashed pen of exactly 1 is widened by a hair, while 2 stays as it is. Width 0.5 turns into
    // shapes only when dashed; the solid line keeps its pen.
    const Case cases[] = {
        {0.5, true, PaintCall::Path, 0.5}, // thin dashes become filled shapes
        {1, true, PaintCall::Polyline, 1.00001},
        {2, true, PaintCall::Polyline, 2},
        {0.5, false, PaintCall::Polyline, 0.5},
    };
    for (const Case &c : cases) {
        StrokePattern pattern = linePattern();
        if (c.dashed)
            pattern.line->dashPattern = {4, 2};
        // A new recorder for each case, so that exactly one call is expected each time.
        Recorder recorder(c.width);
        const auto &calls = recorder.draw(pattern, Horizontal);
        ASSERT_EQ(calls.size(), 1) << c.width;
        const PaintCall &call = calls[0];
        EXPECT_EQ(call.kind, c.kind) << c.width;
        if (call.kind == PaintCall::Path) {
            EXPECT_EQ(call.pen.style(), Qt::NoPen);
            EXPECT_EQ(call.brush.color(), QColor(Qt::blue));
            // Dashes of 4 × 0.5 with gaps of 2 × 0.5 along 100: 34 pieces.
            int pieces = 0;
            // Each dash is a part of its own and begins with a move. The period is 2 + 1 = 3, so
            // dashes start at 0, 3 and so on up to 99, which makes 34.
            for (int i = 0; i < call.path.elementCount(); ++i)
                pieces += call.path.elementAt(i).isMoveTo();
            EXPECT_EQ(pieces, 34);
            EXPECT_NEAR(call.path.boundingRect().height(), 0.5, 1e-9);
        } else {
            EXPECT_DOUBLE_EQ(call.pen.widthF(), c.penWidth) << c.width;
            EXPECT_EQ(call.pen.style(), c.dashed ? Qt::CustomDashLine : Qt::SolidLine);
            // QPen counts dashes in pen widths, so the pattern arrives unscaled, whereas the
            // filled shapes had to be multiplied by the width.
            if (c.dashed) {
                EXPECT_EQ(call.pen.dashPattern(), QVector<double>({4, 2}));
            }
        }
    }
}

TEST(StrokePainter, DashPhaseFollowsTheStartDistance)
{
    StrokePattern pattern = linePattern();
    pattern.line->dashPattern = {4, 2};
    pattern.line->dashOffset = 1;
    Recorder recorder(2, 30);
    const auto &calls = recorder.draw(pattern, Horizontal);
    ASSERT_EQ(calls.size(), 1);
    // The start distance is in pixels and the dash offset in pen widths, so 30 is divided by the
    // width 2 before the 1 is added: 16.
    EXPECT_DOUBLE_EQ(calls[0].pen.dashOffset(), 30 / 2.0 + 1);
}

TEST(StrokePainter, OutlineRunsAlongTheLineShape)
{
    StrokePattern pattern = linePattern();
    pattern.line->baseWidth = 4;
    pattern.line->useStyleColor = false;
    pattern.line->defaultColor = Qt::yellow;
    pattern.line->outline.enabled = true;
    pattern.line->outline.useStyleWidth = false;
    pattern.line->outline.defaultWidth = render::UnitValue(render::Unit::pixel(), 2);
    Recorder recorder;
    const auto &calls = recorder.draw(pattern, Horizontal);
    // The outline comes first and the fill goes over it. The outline pen is centred on the edge of
    // the shape, so of its 2 pixels the outer one stays visible.
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0].kind, PaintCall::Path);
    EXPECT_DOUBLE_EQ(calls[0].pen.widthF(), 2);
    EXPECT_EQ(calls[0].pen.color(), QColor(Qt::blue));
    EXPECT_EQ(calls[0].brush.style(), Qt::NoBrush);
    EXPECT_EQ(calls[1].pen.style(), Qt::NoPen);
    EXPECT_EQ(calls[1].brush.color(), QColor(Qt::yellow));
    EXPECT_EQ(calls[0].path, calls[1].path);
    EXPECT_NEAR(calls[0].path.boundingRect().height(), 4, 1e-9);
}

TEST(StrokePainter, OpacityIsMultipliedAndRestored)
{
    StrokePattern pattern = linePattern();
    pattern.line->opacity = 0.4;
    pattern.line->outline.enabled = true;
    pattern.line->outline.opacity = 0.5;
    Recorder recorder(1, 0, 0.5);
    const auto &calls = recorder.draw(pattern, Horizontal);
    ASSERT_EQ(calls.size(), 2);
    // Each part multiplies the painter's 0.5 by its own opacity: 0.5 × 0.5 for the outline and 0.5
    // × 0.4 for the line. The line's 0.4 does not reach the outline.
    EXPECT_DOUBLE_EQ(calls[0].opacity, 0.25);
    EXPECT_DOUBLE_EQ(calls[1].opacity, 0.2);
    EXPECT_DOUBLE_EQ(recorder.painter().opacity(), 0.5);

    // The marker row changes the opacity too and has to put it back as well.
    StrokePattern row = markerRow("M 0 -2 L 0 2 ", {10}, 0);
    row.continuousMarker->opacity = 0.5;
    recorder.draw(row, Horizontal);
    EXPECT_DOUBLE_EQ(recorder.painter().opacity(), 0.5);
}

TEST(StrokePainter, ContinuousMarkerPhase)
{
    struct Case
    {
        double width, start, dashOffset;
        QVector<double> expected;
    };
    // The first marker stands where start distance plus offset next reaches a multiple of the
    // period 10. Offset 6 leaves 4; start 12 with offset 6 makes 18 and leaves 2; offset -3 gives
    // 3. A marker that would fall on the end point 100 is not drawn.
    const Case cases[] = {
        {1, 0, 6, {4, 14, 24, 34, 44, 54, 64, 74, 84, 94}},
        {1, 12, 6, {2, 12, 22, 32, 42, 52, 62, 72, 82, 92}},
        {1, 0, -3, {3, 13, 23, 33, 43, 53, 63, 73, 83, 93}},
        {1, 0, 0, {0, 10, 20, 30, 40, 50, 60, 70, 80, 90}},
        // Gaps scale with the style width, but not below 1.
        {0.5, 0, 6, {4, 14, 24, 34, 44, 54, 64, 74, 84, 94}},
        {2.5, 0, 0, {0, 25, 50, 75}},
    };
    for (const Case &c : cases) {
        Recorder recorder(c.width, c.start);
        const auto &calls = recorder.draw(markerRow("M 0 -2 L 0 2 ", {10}, c.dashOffset), Horizontal);
        const QVector<double> xs = markerPositions(calls);
        ASSERT_EQ(xs.size(), c.expected.size()) << c.width << " " << c.start << " " << c.dashOffset;
        for (int i = 0; i < xs.size(); ++i)
            EXPECT_NEAR(xs[i], c.expected[i], 1e-9) << i;
        // The figure, 4 high, grows with the same factor as the gaps: 10 at width 2.5, but still 4
        // at width 0.5.
        EXPECT_NEAR(calls[0].path.boundingRect().height(), 4 * std::max(1.0, c.width), 1e-9);
    }
}

TEST(StrokePainter, MarkerWidthAndGapsMakeTheSteps)
{
    // A figure 2 wide with gaps 3 and 1 in turn: steps 5 and 3.
    Recorder recorder;
    // The gaps start over after the second one. After 16 the next step of 5 would reach 21, beyond
    // the end at 20.
    const auto &calls = recorder.draw(markerRow("M -1 0 L 1 0 ", {3, 1}, 0), poly({QPointF(0, 0), QPointF(20, 0)}));
    EXPECT_EQ(markerPositions(calls), QVector<double>({0, 5, 8, 13, 16}));
}

TEST(StrokePainter, RigidMarkersTurnWithTheSegment)
{
    Recorder recorder;
    const QPolygonF down = poly({QPointF(0, 0), QPointF(0, 30)});
    const auto &calls = recorder.draw(markerRow("M 0 0 L 2 0 ", {8}, 0), down);
    // The step is the figure's width 2 plus the gap 8, so markers stand at 0, 10 and 20, and none
    // at the end point 30.
    ASSERT_EQ(calls.size(), 3);
    // The figure's x axis runs along the line, down the screen.
    EXPECT_EQ(QPointF(calls[1].path.elementAt(0)), QPointF(0, 10));
    EXPECT_NEAR(calls[1].path.elementAt(1).x, 0, 1e-9);
    EXPECT_NEAR(calls[1].path.elementAt(1).y, 12, 1e-9);
}

TEST(StrokePainter, BentMarkersFollowTheCorner)
{
    // The first segment is shorter than the figure, so its 4 pixels reach past the corner. With
    // the gap of 20 there is room for only one marker.
    const QPolygonF corner = poly({QPointF(0, 0), QPointF(2, 0), QPointF(2, 10)});
    Recorder rigid, bent;
    const auto &straight = rigid.draw(markerRow("M 0 -1 L 4 -1 ", {20}, 0), corner);
    const auto &bending = bent.draw(markerRow("M 0 -1 L 4 -1 ", {20}, 0, true), corner);
    ASSERT_EQ(straight.size(), 1);
    ASSERT_EQ(bending.size(), 1);
    // Without bending, the figure goes straight on over the corner.
    EXPECT_EQ(QPointF(straight[0].path.elementAt(1)), QPointF(4, -1));
    // The figure's far end lies 2 along the second segment, 1 to its left
    // (the normal of the segment the walk stood on before that element).
    const QPainterPath &p = bending[0].path;
    EXPECT_EQ(QPointF(p.elementAt(0)), QPointF(0, -1));
    EXPECT_NEAR(p.elementAt(1).x, 2, 1e-9);
    // Four along the line is 2 past the corner, at (2, 2). The figure's y of -1 then shifts it by
    // the normal of the first segment, up the screen, to (2, 1).
    EXPECT_NEAR(p.elementAt(1).y, 1, 1e-9);
}

TEST(StrokePainter, BeginAndEndMarkers)
{
    StrokePattern arrow;
    arrow.endMarker->enabled = true;
    arrow.endMarker->path = pathFromText("M -3 -3 L 0 0 L -3 3 ");
    arrow.setCurrentAttr(arrow.endMarker);
    Recorder recorder(2);
    // The point in the middle must not get a marker; the end marker belongs to the last point
    // only.
    const QPolygonF line = poly({QPointF(0, 50), QPointF(40, 50), QPointF(100, 50)});
    {
        const auto &calls = recorder.draw(arrow, line);
        ASSERT_EQ(calls.size(), 1);
        // Tip on the last point, opening backwards, scaled by the style width.
        EXPECT_EQ(QPointF(calls[0].path.elementAt(1)), QPointF(100, 50));
        // At width 2 the 3 units become 6: x runs from 94 to 100, and y from 44 to 56.
        EXPECT_EQ(calls[0].path.boundingRect(), QRectF(94, 44, 6, 12));
        EXPECT_EQ(calls[0].brush.style(), Qt::NoBrush);
    }
    StrokePattern triangle;
    triangle.beginMarker->enabled = true;
    // The path begins at the tip, so its first element shows which way the figure was turned.
    triangle.beginMarker->path = pathFromText("M 0 -2 L -2 2 L 2 2 L 0 -2 ");
    triangle.beginMarker->enableFill(true);
    triangle.setCurrentAttr(triangle.beginMarker);
    Recorder second(1);
    const auto &calls = second.draw(triangle, poly({QPointF(10, 10), QPointF(10, 40)}));
    ASSERT_EQ(calls.size(), 1);
    // Running down the screen, the left of the line is +x: the tip points there.
    EXPECT_NEAR(calls[0].path.elementAt(0).x, 12, 1e-9);
    EXPECT_NEAR(calls[0].path.elementAt(0).y, 10, 1e-9);
    EXPECT_EQ(calls[0].brush.style(), Qt::SolidPattern);
    EXPECT_EQ(calls[0].brush.color(), QColor(Qt::blue));
}

TEST(StrokeSamples, FormPoints)
{
    // A tenth of the width stays free on each side, and the line runs at half the height.
    EXPECT_EQ(formPoints(QRectF(0, 0, 100, 20), StraightForm), QVector<QPointF>({QPointF(10, 10), QPointF(90, 10)}));
    EXPECT_TRUE(formPoints(QRectF(0, 0, 100, 20), StrokeForm(2)).isEmpty());
    const QVector<QPointF> wave = formPoints(QRectF(0, 0, 300, 40), WaveForm);
    // Fatal, because first() needs a point to return.
    ASSERT_FALSE(wave.isEmpty());
    EXPECT_EQ(wave.first(), QPointF(30, 20));
    for (const QPointF &p : wave) {
        EXPECT_TRUE(p.x() >= 30 && p.x() < 270);
        EXPECT_LE(std::abs(p.y() - 20), 14 + 1e-9);
    }
    // The first half runs in steps of W / 30, the second in steps of W / 50.
    EXPECT_EQ(wave.size(), 12 + 20);
}

TEST(StrokeSamples, PaintSampleDrawsWithAThinBlackCosmeticPen)
{
    RecordingDevice device;
    QPainter painter(&device);
    StrokePattern pattern = linePattern();
    paintSample(&painter, &pattern, QRectF(0, 0, 100, 20), StraightForm);
    paintSample(&painter, &pattern, QRectF(0, 0, 100, 20), StrokeForm(2));
    // The second form has no points, so it adds no call to the first.
    ASSERT_EQ(device.calls().size(), 1);
    const PaintCall &call = device.calls()[0];
    EXPECT_EQ(call.points, poly({QPointF(10, 10), QPointF(90, 10)}));
    EXPECT_EQ(call.pen.color(), QColor(Qt::black));
    // A cosmetic pen keeps its width of 1 whatever scale the painter has.
    EXPECT_TRUE(call.pen.isCosmetic());
    EXPECT_DOUBLE_EQ(call.pen.widthF(), 1);

    Marker marker;
    marker.path = pathFromText("M 0 -2 L 0 2 ");
    paintSampleMarker(&painter, &marker, QRectF(0, 0, 40, 40));
    ASSERT_EQ(device.calls().size(), 2);
    // The figure's origin is put at the centre (20, 20), so the bar runs from 18 to 22 at its own
    // size.
    EXPECT_EQ(device.calls()[1].path.boundingRect(), QRectF(20, 18, 0, 4));
}
