/*
 * Checks a line style from its packed pattern code through pen definitions, width conversion, text
 * archives and drawing. Styles look up their stroke patterns in a manager, normally the shared
 * instance that the fixture reloads once before its first test, so a pattern number means the same
 * pen in every fixture test. Drawing tests send a style through a render context onto a recording
 * device, then examine the recorded paint calls instead of pixels. Archive tests go through plain
 * text, which lets them check both the exact output and what a partial input leaves untouched.
 */
#include <norvia/style/TorvelLineStyle.h>
#include <norvia/testing/ArchiveSupport.h>

#include "../support/RecordingDevice.h"

#include <norvia/Logger.h>
#include <norvia/geometry/LineString.h>
#include <norvia/render/Context.h>
#include <norvia/render/SimpleStyles.h>
#include <norvia/serialization/TextArchive.h>

#include <QPainter>
#include <QTextStream>

#include <gtest/gtest.h>

#include <cmath>

using namespace norvia;
using norvia::testing::PaintCall;
using norvia::testing::RecordingDevice;

namespace {

render::UnitValue px(double v)
{
    return render::UnitValue(render::Unit::pixel(), v);
}

render::UnitValue pt(double v)
{
    return render::UnitValue(render::Unit::point(), v);
}

// Base for the tests that need real pens. Tests of pure number packing and width conversion use
// plain TEST, since they look up no pattern.
class LineStyle : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { TorvelPatternManager::instance().reloadPatterns(QDir(":/TorvelStyles/Pen")); }
};

// Draws on a recording device through a render context.
class Drawing
{
public:
    // Source and target rectangles are equal, so coordinates given by a test can be compared
    // directly with the recorded ones.
    Drawing() : m_painter(&m_device), m_viewport(QRectF(0, 0, 200, 200), QRectF(0, 0, 200, 200)), m_context(&m_painter, &m_viewport, 96) {}
    const render::Context &context() const { return m_context; }
    QVector<PaintCall> &calls() { return m_device.calls(); }

private:
    // The order of these members matters: the painter takes the device's address, and the context
    // takes those of painter and viewport. Destruction runs in reverse, so the painter ends while
    // its device still exists.
    RecordingDevice m_device;
    QPainter m_painter;
    render::ViewportImpl m_viewport;
    render::Context m_context;
};

// Calls save directly, without an object wrapper, so the text holds the style's own fields and
// nothing else. The inner block destroys the archive before the text is returned, so nothing it
// writes at its end can be missed.
QString saveText(const TorvelLineStyle &style)
{
    QString text;
    QTextStream stream(&text);
    {
        serialization::TextOutputArchive archive(stream);
        style.save(archive, 0);
    }
    return text;
}

// Takes the text by value because QTextStream needs a modifiable QString to work on. The style is
// loaded in place, so a field absent from the text keeps the value it had.
void loadText(TorvelLineStyle &style, QString text)
{
    QTextStream stream(&text);
    serialization::TextInputArchive archive(stream);
    style.load(archive, 0);
}

} // namespace

TEST(PatternCode, PacksNumberAndCrossroadFlag)
{
    // Bit 128 is the crossroad flag, the seven bits below it are the low part of the number, and
    // the bits above it move down by one. So 500 = 256 + 128 + 116 has the flag set and the number
    // 128 + 116 = 244, while 256 is number 128 without the flag.
    struct Case
    {
        int code, number;
        bool crossroad;
    };
    // Negative codes come from damaged files: they pack and unpack alike.
    const Case cases[] = {{2, 2, false},     {130, 2, true},   {200, 72, true},     {500, 244, true},
                          {256, 128, false}, {127, 127, false}, {-1, -1, true},     {-256, -128, false}};
    for (const Case &c : cases) {
        const PatternCode code(c.code);
        EXPECT_EQ(code.number(), c.number) << c.code;
        EXPECT_EQ(code.crossroad(), c.crossroad) << c.code;
        EXPECT_EQ(PatternCode::fromNumber(c.number, c.crossroad).code(), c.code) << c.code;
    }
    // The constructor takes a packed code, not a number: 244 is 128 + 116, so the flag is already
    // set. Setting it again changes nothing, and clearing it leaves 116.
    PatternCode code(244);
    code.setCrossroad(true);
    EXPECT_EQ(code.code(), 244 | 128);
    code.setCrossroad(false);
    EXPECT_EQ(code.code(), 244 & ~128);
}

TEST_F(LineStyle, DefaultStyle)
{
    const TorvelLineStyle style;
    EXPECT_EQ(style.color(), QColor(Qt::black));
    EXPECT_EQ(style.width(), px(1));
    EXPECT_EQ(style.pattern(), 2);
    EXPECT_TRUE(style.isVisible());
    EXPECT_EQ(style.toOgrString(), "PEN(w:1px,c:#000000,id:\"torvel-pen-2\")");
    const mimap::TABPenDef pen = style.mitabStyle();
    EXPECT_EQ(pen.pixelWidth, 1);
    EXPECT_EQ(pen.pointWidth, 0);
    EXPECT_EQ(pen.linePattern, 2);
    EXPECT_EQ(pen.rgbColor, 0);
    EXPECT_EQ(style.class_id(), "TorvelLineStyle");
    EXPECT_EQ(style.subpatternsCount(), 1);
}

TEST_F(LineStyle, PenDefinitionsBothWays)
{
    // The point width counts tenths, so 15 is 1.5 pt. Pattern 130 is 128 + 2: number 2 with the
    // crossroad flag, and the OGR id carries the packed 130, not the 2.
    struct Case
    {
        int pixelWidth, pattern, pointWidth, color;
        render::UnitValue width;
        int number;
        bool crossroad;
        const char *ogr;
    };
    const Case cases[] = {
        {0, 2, 15, 0x00FF00, pt(1.5), 2, false, "PEN(w:1.5pt,c:#00ff00,id:\"torvel-pen-2\")"},
        {3, 130, 0, 0x123456, px(3), 2, true, "PEN(w:3px,c:#123456,id:\"torvel-pen-130\")"},
        {1, 59, 0, 0xFF0000, px(1), 59, false, "PEN(w:1px,c:#ff0000,id:\"torvel-pen-59\")"},
    };
    for (const Case &c : cases) {
        mimap::TABPenDef def;
        def.pixelWidth = uint8_t(c.pixelWidth);
        def.linePattern = uint8_t(c.pattern);
        def.pointWidth = c.pointWidth;
        def.rgbColor = c.color;
        const TorvelLineStyle style(def);
        EXPECT_EQ(style.width(), c.width) << c.ogr;
        EXPECT_EQ(style.pattern().number(), c.number);
        EXPECT_EQ(style.crossroad(), c.crossroad);
        EXPECT_EQ(style.pattern(), c.pattern);
        EXPECT_EQ(style.color().alpha(), 255);
        EXPECT_EQ(style.toOgrString(), c.ogr);
        const mimap::TABPenDef back = style.mitabStyle();
        // Only one width field is filled on the way back, so a point width must leave the pixel
        // width at 0.
        EXPECT_EQ(back.pixelWidth, c.pointWidth ? 0 : c.pixelWidth);
        EXPECT_EQ(back.pointWidth, c.pointWidth);
        EXPECT_EQ(back.linePattern, c.pattern);
        EXPECT_EQ(back.rgbColor, c.color);
    }
}

TEST(LineStyleWidths, Conversions)
{
    // Pixel widths lose their fraction and are held to 0 to 7: 9.7 gives 7, 2.9 gives 2 and -1
    // gives 0. A width in the other kind of unit gives 0, which tells the caller to use the other
    // field.
    EXPECT_EQ(TorvelLineStyle::pixelWidthToInt(px(9.7)), 7);
    EXPECT_EQ(TorvelLineStyle::pixelWidthToInt(px(-1)), 0);
    EXPECT_EQ(TorvelLineStyle::pixelWidthToInt(px(2.9)), 2);
    EXPECT_EQ(TorvelLineStyle::pixelWidthToInt(pt(3)), 0);
    EXPECT_EQ(TorvelLineStyle::pointWidthToInt(px(3)), 0);
    EXPECT_EQ(TorvelLineStyle::pointWidthToInt(pt(1.5)), 15);
    // 25.4 mm is one inch, or 72 points, hence 720 tenths.
    EXPECT_EQ(TorvelLineStyle::pointWidthToInt(render::UnitValue(render::Unit::millimeter(), 25.4)), 720);
    // Tenths have mostly no exact binary form, so cutting off the fraction could lose one on the
    // way back. The loop proves that each code from 1 to 1999 survives.
    for (int n = 1; n < 2000; ++n)
        ASSERT_EQ(TorvelLineStyle::pointWidthToInt(TorvelLineStyle::intToPointWidth(n)), n) << n;
    EXPECT_EQ(TorvelLineStyle::intToPixelWidth(5), px(5));
}

TEST_F(LineStyle, UnknownPatternsFallBackToSolid)
{
    TorvelLineStyle style;
    // Code 200 is accepted because it is number 72 with the crossroad flag, and the lookup goes by
    // number.
    style.setPattern(200);
    EXPECT_EQ(style.pattern(), 200);
    EXPECT_EQ(style.pattern().number(), 72);

    log::LogCapture capture;
    // Code 500 is number 244, which the manager lacks. The warning names the code as it was passed
    // in, not the unpacked number.
    style.setPattern(500);
    EXPECT_TRUE(capture.contains(log::Level::Warning, QString::fromUtf8("Стиль линии с номером 500 не найден. Установлен 2")));
    EXPECT_EQ(style.pattern(), 2);

    // Only the code is read from the archive; colour and width stay.
    capture.clear();
    TorvelLineStyle loaded;
    loadText(loaded, "pattern : 999\n");
    EXPECT_TRUE(capture.contains(log::Level::Warning, QString::fromUtf8("с номером 999 не найден")));
    EXPECT_EQ(loaded.pattern(), 2);
    EXPECT_EQ(loaded.color(), QColor(Qt::black));
    EXPECT_EQ(loaded.width(), px(1));
}

TEST_F(LineStyle, Visibility)
{
    struct Case
    {
        int code;
        double width;
        bool visible;
    };
    // Number 1 is the invisible pen, with the flag (129) or without it. A width of 0 also hides
    // the line, but 0.1 pixel does not, although pixelWidthToInt would cut it to 0.
    for (const Case &c : {Case{1, 1, false}, Case{129, 1, false}, Case{2, 0, false}, Case{130, 2, true}, Case{5, 0.1, true}}) {
        const TorvelLineStyle style(px(c.width), c.code, Qt::red);
        EXPECT_EQ(style.isVisible(), c.visible) << c.code << " " << c.width;
    }
}

TEST_F(LineStyle, EqualityRules)
{
    // The operator ignores the width and compares pattern and colour, while isEqual demands the
    // same width too. Code that must notice a width change therefore has to use isEqual.
    const TorvelLineStyle thin(px(1), 5, Qt::red);
    const TorvelLineStyle thick(px(4), 5, Qt::red);
    EXPECT_TRUE(thin == thick);
    EXPECT_FALSE(thin.isEqual(&thick));
    // clone hands over an owning raw pointer, so it is wrapped to be freed after the comparison.
    EXPECT_TRUE(thin.isEqual(std::unique_ptr<TorvelLineStyle>(thin.clone()).get()));
    EXPECT_FALSE(thin == TorvelLineStyle(px(1), 6, Qt::red));
    EXPECT_FALSE(thin == TorvelLineStyle(px(1), 5, Qt::blue));
    // Same colour and width but another style class, which isEqual must reject.
    const render::LineStringStyleImpl other(Qt::red, px(1));
    EXPECT_FALSE(thin.isEqual(&other));
}

TEST_F(LineStyle, StyledWidth)
{
    // A begin marker from y = -2 to 2, scaled with the style, with a pen of its own width.
    auto marker = std::make_shared<StrokePattern>();
    marker->beginMarker->enabled = true;
    marker->beginMarker->useStyleWidth = false;
    marker->beginMarker->path = pathFromText("M 0 -2 L 0 2 ");
    marker->setCurrentAttr(marker->beginMarker);
    auto pattern = std::make_shared<TorvelStrokePattern>();
    pattern->addSubPattern(marker);
    pattern->appendPhase(0);
    TorvelPatternManager manager;
    // A local manager keeps pen 7 out of the shared one. It also needs pen 2, which a new style
    // starts with and falls back to. The manager is declared before the style because the style is
    // given its address.
    manager.addPattern(2, TorvelPatternManager::instance().pattern(2));
    manager.addPattern(7, pattern);
    TorvelLineStyle style(&manager);
    style.setPattern(7);
    // The marker is 4 units high, from -2 to 2, and grows with the style width: 4 * 2 = 8 pixels.
    style.setWidth(px(2));
    EXPECT_EQ(style.styledWidth(), px(8));

    EXPECT_EQ(TorvelLineStyle(pt(3), 2, Qt::black).styledWidth(), pt(3));
    // Twin lines at offsets -2 and 2, each one style width wide.
    EXPECT_EQ(TorvelLineStyle(px(1), 118, Qt::black).styledWidth(), px(5));
}

TEST_F(LineStyle, ArchiveRoundTrip)
{
    const TorvelLineStyle style(pt(0.5), 130, QColor(1, 2, 3));
    const QString text = saveText(style);
    // The colour is the ARGB value in decimal: 0xFF010203 is 4278256131. The pattern is stored as
    // the packed code, so the crossroad flag in 130 survives.
    EXPECT_EQ(text, "color {\n\tcolor : 4278256131\n}\nwidth {\n\tunit : \"pt\"\n\tvalue : 0.5\n}\npattern : 130\n");
    TorvelLineStyle back;
    loadText(back, text);
    EXPECT_TRUE(back.isEqual(&style));

    // As a polymorphic object, found by its type name.
    const auto object = norvia::testing::throughTextArchive<TorvelLineStyle>(style);
    ASSERT_TRUE(object);
    EXPECT_TRUE(object->isEqual(&style));
}

TEST_F(LineStyle, PlainSolidLinesTakeTheFastPath)
{
    const QLineF segment(10, 10, 90, 10);
    struct Case
    {
        int code;
        double width;
        PaintCall::Kind kind;
    };
    // Only the solid pen at 1 pixel without the flag goes out as plain lines. The flag alone (130)
    // or a width of 2 is enough to switch to a polyline.
    for (const Case &c : {Case{2, 1, PaintCall::Lines}, Case{130, 1, PaintCall::Polyline}, Case{2, 2, PaintCall::Polyline}}) {
        // A new device for each case, so the call count starts from zero.
        Drawing drawing;
        TorvelLineStyle(px(c.width), c.code, Qt::red).drawLine(segment, drawing.context());
        ASSERT_EQ(drawing.calls().size(), 1) << c.code << " " << c.width;
        EXPECT_EQ(drawing.calls()[0].kind, c.kind) << c.code << " " << c.width;
        EXPECT_EQ(drawing.calls()[0].pen.color(), QColor(Qt::red));
        EXPECT_DOUBLE_EQ(drawing.calls()[0].pen.widthF(), c.width);
    }
    Drawing drawing;
    EXPECT_THROW(TorvelLineStyle().drawLineString(nullptr, drawing.context()), std::invalid_argument);
    // The bend must arrive as one call with three points; two separate segments would lose the
    // join.
    const auto line = std::make_shared<geometry::LineStringImpl>(nullptr, QPolygonF(QVector<QPointF>{{0, 0}, {50, 50}, {100, 0}}));
    TorvelLineStyle(px(1), 2, Qt::red).drawLineString(line, drawing.context());
    ASSERT_EQ(drawing.calls().size(), 1);
    EXPECT_EQ(drawing.calls()[0].points.size(), 3);
}

TEST_F(LineStyle, LinesAreCutToTheViewWithTheirPhase)
{
    // Down into the view, out below it, back in: two pieces.
    const QVector<QPointF> points{{10, 150}, {10, 250}, {50, 250}, {50, 150}};
    Drawing drawing;
    TorvelLineStyle(px(2), 5, Qt::black).draw(points, drawing.context());
    // One call for each visible piece: the part below the view is dropped, not drawn as a
    // connecting line.
    ASSERT_EQ(drawing.calls().size(), 2);
    const PaintCall &first = drawing.calls()[0];
    const PaintCall &second = drawing.calls()[1];
    // The view is 200 high, widened by the pen's reach (2 pixels).
    EXPECT_EQ(first.points.last(), QPointF(10, 202));
    EXPECT_EQ(second.points.first(), QPointF(50, 202));
    // QPen counts the dash offset in pen widths, not pixels, so distances along the line are
    // divided by the width of 2 here.
    EXPECT_DOUBLE_EQ(first.pen.dashOffset(), 0);
    // Along the whole line the second piece starts at 52 + 48 + 40 + 48 = 188, that is 94 pen widths.
    EXPECT_DOUBLE_EQ(second.pen.dashOffset(), 94);

    // Ticks every 8 along the line (pen 26) reach 4 beyond it: the second
    // piece starts at 54 + 46 + 40 + 46 = 186 and its ticks stay on the grid.
    Drawing ticks;
    TorvelLineStyle(px(1), 26, Qt::black).draw(points, ticks.context());
    int secondPieceTicks = 0;
    for (const PaintCall &call : ticks.calls()) {
        const QPointF centre = call.path.boundingRect().center();
        if (call.kind != PaintCall::Path || std::abs(centre.x() - 50) > 1e-9)
            continue;
        // Ticks of the first piece are centred on x = 10 and have been skipped above.
        ++secondPieceTicks;
        // The second piece enters at y = 204, 186 along the line. A tick at y = 198 lies at 186 +
        // 6 = 192 = 24 * 8. std::remainder measures to the nearest multiple, so a value just under
        // 8 also counts as close to 0.
        const double along = 186 + (204 - centre.y());
        EXPECT_NEAR(std::remainder(along, 8.0), 0, 1e-9) << centre.y();
    }
    EXPECT_EQ(secondPieceTicks, 6); // at y = 198, 190, ..., 158
}

TEST_F(LineStyle, DrawingByPhases)
{
    // This pen puts three subpatterns into a single phase, so one drawPhase call has to produce
    // all three.
    const TorvelLineStyle style(px(1), 96, Qt::black);
    ASSERT_EQ(style.phaseCount(), 1);
    ASSERT_EQ(style.subpatternsCount(), 3);
    geometry::LineStringImpl line(nullptr, QPolygonF(QVector<QPointF>{{-50, 10}, {300, 10}}));
    Drawing phase0;
    style.drawPhase(0, &line, phase0.context());
    // Line, begin and end marker, none of them cut to the view.
    ASSERT_EQ(phase0.calls().size(), 3);
    EXPECT_EQ(phase0.calls()[0].points.first(), QPointF(-50, 10));
    Drawing phase1;
    // Phase 1 is past the last one and must draw nothing rather than fail.
    style.drawPhase(1, &line, phase1.context());
    EXPECT_TRUE(phase1.calls().isEmpty());
    geometry::LineImpl segment(nullptr, QLineF(0, 0, 10, 10));
    // A LineImpl is not a line string, and drawPhase draws nothing for it even in a phase that
    // exists.
    style.drawPhase(0, &segment, phase1.context());
    EXPECT_TRUE(phase1.calls().isEmpty());
}

TEST(LineStyleExtension, DescribesTheStyleClass)
{
    TorvelLineStyleExtension extension;
    EXPECT_EQ(extension.displayName(), QString::fromUtf8("Стиль линий Torvel"));
    EXPECT_EQ(extension.styleClassName(), "TorvelLineStyle");
    EXPECT_EQ(extension.geometryClassName(), "Linear");
    EXPECT_TRUE(extension.isUserSelectable());
    // The cast proves the dynamic class of the default style, which a comparison of names would
    // not.
    EXPECT_TRUE(std::dynamic_pointer_cast<TorvelLineStyle>(extension.createDefaultStyle()));
    EXPECT_TRUE(extension.styleType() == typeid(TorvelLineStyle));
}
