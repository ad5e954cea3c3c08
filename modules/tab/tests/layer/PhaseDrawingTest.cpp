// Lines of composite pens drawn phase by phase, watched through a paint
// engine that records every drawing call, and their grouping by pen.

#include <norvia/tab/layer/TorvelFeatureLayer.h>

#include <norvia/geometry/LineString.h>
#include <norvia/render/Context.h>
#include <norvia/style/TorvelLineStyle.h>
#include <norvia/style/TorvelPatternManager.h>

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>

#include <gtest/gtest.h>

namespace norvia {
namespace {

// Turns what a painter is told to draw into a list of colour, width and direction, so that drawing
// order can be compared as plain data. The fixture registers two pens in its own pattern manager
// and holds two lines that cross; its record() runs a drawing lambda on a fresh recording device
// and returns the strokes in the order they came. The tests pass groups of style and line pairs to
// TorvelFeatureLayer and compare that list. One paints a real image instead and reads pixels at
// the crossing, and the last checks only how groups are built.
struct Call
{
    QColor color;
    double width;
    char line; // 'A' horizontal, 'B' vertical, '?' other

    bool operator==(const Call &o) const { return color == o.color && width == o.width && line == o.line; }
};

// GoogleTest prints failed comparisons through this operator; it has to stay in the namespace of
// Call to be found.
std::ostream &operator<<(std::ostream &os, const Call &c)
{
    return os << "{" << c.color.name().toStdString() << " w" << c.width << " " << c.line << "}";
}

// Records pen and shape of every stroke.
class RecordingEngine : public QPaintEngine
{
public:
    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    Type type() const override { return User; }
    // The changed state carries a meaningful pen only when DirtyPen is set, so the last one is
    // kept for the strokes that follow.
    void updateState(const QPaintEngineState &changed) override
    {
        if (changed.state() & DirtyPen)
            m_pen = changed.pen();
    }
    void drawPath(const QPainterPath &path) override { record(path.boundingRect()); }
    // Plain line calls end up here as well, because the base class's drawLines passes each line on
    // as a two-point polygon.
    void drawPolygon(const QPointF *points, int count, PolygonDrawMode) override
    {
        record(QPolygonF(QVector<QPointF>(points, points + count)).boundingRect());
    }
    void drawPixmap(const QRectF &rect, const QPixmap &, const QRectF &) override { record(rect); }

    std::vector<Call> calls;

private:
    void record(const QRectF &bounds)
    {
        // Shapes filled without an outline leave no entry.
        if (m_pen.style() == Qt::NoPen)
            return;
        // The bounds are those of the bare geometry, not widened by the pen. The line from (20,50)
        // to (180,50) has height 0 and gives 'A'; the one from (100,20) to (100,180) has width 0
        // and gives 'B'. Height is tested first, so a shape tiny in both directions counts as 'A'.
        const char line = bounds.height() < 1 ? 'A' : bounds.width() < 1 ? 'B' : '?';
        calls.push_back({m_pen.color(), m_pen.widthF(), line});
    }
    QPen m_pen;
};

class RecordingDevice : public QPaintDevice
{
public:
    QPaintEngine *paintEngine() const override { return &engine; }
    // Mutable because paintEngine() is const yet has to return a pointer through which the painter
    // changes the engine.
    mutable RecordingEngine engine;

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
        case PdmHeight:
            return 200;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDepth:
            return 32;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            // A ratio of 1 in Qt's fixed-point form, which is divided by this same scale when
            // read.
            return int(devicePixelRatioFScale());
        default:
            return QPaintDevice::metric(metric);
        }
    }
};

std::shared_ptr<StrokePattern> solidLine(bool styleColor, double pixels)
{
    auto sub = std::make_shared<StrokePattern>();
    sub->line->enabled = true;
    sub->line->useStyleColor = styleColor;
    sub->line->defaultColor = Qt::black;
    // With the style's width switched off, the pattern's own width holds: a style of width 1 still
    // draws strokes of 6 and 2 pixels.
    sub->line->useStyleWidth = false;
    sub->line->defaultWidth = render::UnitValue(render::Unit::pixel(), pixels);
    sub->setCurrentAttr(sub->line);
    return sub;
}

// Pen 200: phase 0 a 6 pixel black line, phase 1 a 2 pixel line in the style's colour.
// Pen 201: one phase, a 4 pixel line in the style's colour.
class PhaseDrawing : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto twoPhases = std::make_shared<TorvelStrokePattern>();
        twoPhases->addSubPattern(solidLine(false, 6));
        twoPhases->addSubPattern(solidLine(true, 2));
        // Phase 0 is drawn first and lies underneath, so the 6 pixel black line shows as an edge
        // of (6 - 2) / 2 = 2 pixels on each side of the coloured one.
        twoPhases->appendPhase(0);
        twoPhases->appendPhase(1);
        manager.addPattern(200, twoPhases);
        auto onePhase = std::make_shared<TorvelStrokePattern>();
        onePhase->addSubPattern(solidLine(true, 4));
        onePhase->appendPhase(0);
        manager.addPattern(201, onePhase);
    }

    std::shared_ptr<TorvelLineStyle> style(int number, const QColor &color, double width = 1)
    {
        auto s = std::make_shared<TorvelLineStyle>(&manager);
        s->setPattern(PatternCode::fromNumber(number, false));
        s->setColor(color);
        s->setWidth(render::UnitValue(render::Unit::pixel(), width));
        return s;
    }

    // The device lives only as long as this call, so the strokes are returned as a copy, and two
    // recordings never mix.
    template <class Draw>
    std::vector<Call> record(Draw draw)
    {
        RecordingDevice device;
        QPainter painter(&device);
        // Scene and device rectangles are equal, so scene coordinates can be read as pixels.
        const render::ContextHelper ctx(
            &painter, render::ViewportImpl(QRectF(0, 0, 200, 200), QRectF(0, 0, 200, 200), render::ViewportImpl::KeepY), 96);
        draw(ctx);
        painter.end();
        return device.engine.calls;
    }

    TorvelPatternManager manager;
    const std::shared_ptr<geometry::LineString> a =
        std::make_shared<geometry::LineStringImpl>(nullptr, QPolygonF(QVector<QPointF>{{20, 50}, {180, 50}}));
    const std::shared_ptr<geometry::LineString> b =
        std::make_shared<geometry::LineStringImpl>(nullptr, QPolygonF(QVector<QPointF>{{100, 20}, {100, 180}}));
};

TEST_F(PhaseDrawing, EveryLineOfAGroupGetsAPhaseBeforeAnyGetsTheNext)
{
    const auto red = style(200, Qt::red);
    const auto blue = style(201, Qt::blue);
    ASSERT_EQ(red->phaseCount(), 2);
    // The second group lists b before a, which shows that lines keep their order in the list
    // within a phase.
    const TorvelFeatureLayer::LineGroups groups{{{red, a}, {red, b}}, {{blue, b}, {blue, a}}};
    const std::vector<Call> calls = record([&](const render::Context &ctx) { TorvelFeatureLayer::drawGeometries(groups, ctx); });
    const std::vector<Call> expected{
        {Qt::black, 6, 'A'}, {Qt::black, 6, 'B'}, {Qt::red, 2, 'A'}, {Qt::red, 2, 'B'}, // the first group's two phases
        {Qt::blue, 4, 'B'},  {Qt::blue, 4, 'A'},                                       // then the second group
    };
    EXPECT_EQ(calls, expected);

    // Each line drawn whole in turn would differ: the order above is the point.
    const std::vector<Call> lineByLine = record([&](const render::Context &ctx) {
        red->drawPhase(0, a.get(), ctx);
        red->drawPhase(1, a.get(), ctx);
    });
    EXPECT_EQ(lineByLine, (std::vector<Call>{{Qt::black, 6, 'A'}, {Qt::red, 2, 'A'}}));
}

// Line b's black phase covers x 97 to 103 and its red one 99 to 101; line a's cover y 47 to 53 and
// 49 to 51. Pixel (102,50) is therefore in b's black and a's red. If b were drawn whole after a,
// that pixel would be black.
TEST_F(PhaseDrawing, WhereLinesOfOnePenCrossTheLastPhaseLiesOnTop)
{
    QImage image(200, 200, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    const render::ContextHelper ctx(
        &painter, render::ViewportImpl(QRectF(0, 0, 200, 200), QRectF(0, 0, 200, 200), render::ViewportImpl::KeepY), 96);
    const auto red = style(200, Qt::red);
    TorvelFeatureLayer::drawGeometries({{{red, a}, {red, b}}}, ctx);
    painter.end();
    // On A's middle, within B's black phase but beside B's red one: A's red
    // phase came after B's black one.
    EXPECT_EQ(image.pixelColor(102, 50), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(102, 60), QColor(Qt::black)); // B's black phase off line A
    EXPECT_EQ(image.pixelColor(50, 52), QColor(Qt::black));  // A's black phase beside its red one
}

TEST_F(PhaseDrawing, MissingAndNonPlainLinesAreSkipped)
{
    const auto red = style(200, Qt::red);
    // Has the same end points as line a, so drawing it by mistake would add 'A' strokes to the
    // record.
    const auto segment = std::make_shared<geometry::LineImpl>(nullptr, QLineF(20, 50, 180, 50));
    // Both groups begin with a null line, so a missing first line must not end the drawing of its
    // group.
    const TorvelFeatureLayer::LineGroups groups{
        {{red, nullptr}, {red, nullptr}},       // nothing to draw
        {{red, nullptr}, {red, segment}, {red, b}}, // only b
    };
    const std::vector<Call> calls = record([&](const render::Context &ctx) { TorvelFeatureLayer::drawGeometries(groups, ctx); });
    EXPECT_EQ(calls, (std::vector<Call>{{Qt::black, 6, 'B'}, {Qt::red, 2, 'B'}}));
    EXPECT_TRUE(record([](const render::Context &ctx) { TorvelFeatureLayer::drawGeometries({}, ctx); }).empty());
}

TEST_F(PhaseDrawing, LinesAreFiledUnderEqualPens)
{
    // Pens are equal by pattern and colour; the width does not count.
    const auto red = style(200, Qt::red);
    const auto redWide = style(200, Qt::red, 5);
    const auto blue = style(200, Qt::blue);
    const auto otherPattern = style(201, Qt::red);
    TorvelFeatureLayer::LineGroups groups;
    TorvelFeatureLayer::appendLineStyle(groups, red, a);
    TorvelFeatureLayer::appendLineStyle(groups, blue, a);
    // The last group is blue's by now, so the search has to go back to an earlier group instead of
    // comparing only with the newest.
    TorvelFeatureLayer::appendLineStyle(groups, redWide, b);
    TorvelFeatureLayer::appendLineStyle(groups, otherPattern, b);
    TorvelFeatureLayer::appendLineStyle(groups, blue, b);
    // Five lines give three groups; the check stops the test before the indexing below could run
    // past the end.
    ASSERT_EQ(groups.size(), 3);
    // The second pair still holds redWide, so sharing a group does not replace a line's own style.
    EXPECT_EQ(groups[0], (QList<TorvelFeatureLayer::LinePair>{{red, a}, {redWide, b}}));
    EXPECT_EQ(groups[1], (QList<TorvelFeatureLayer::LinePair>{{blue, a}, {blue, b}}));
    EXPECT_EQ(groups[2], (QList<TorvelFeatureLayer::LinePair>{{otherPattern, b}}));

    // An empty group left in the list does not take new lines.
    TorvelFeatureLayer::LineGroups withEmpty{{}};
    // An empty group has no pen to compare with, so the line opens a new group at index 1.
    TorvelFeatureLayer::appendLineStyle(withEmpty, red, a);
    ASSERT_EQ(withEmpty.size(), 2);
    EXPECT_EQ(withEmpty[1].size(), 1);
}

} // namespace
} // namespace norvia
