// The rectangle, ellipse, rounded rectangle and arc tools driven by the
// mouse on a map view, their figures saved through our provider and read
// back by GDAL and by our reader.

#include "DrawSupport.h"

#include <norvia/tabgui/ShapeDrawTools.h>

#include <norvia/tab/geometry/ArcImpl.h>
#include <norvia/tab/geometry/EllipseImpl.h>
#include <norvia/tab/geometry/RectangleImpl.h>

#include <norvia/DefaultSettingsList.h>
#include <norvia/ServiceLocator.h>
#include <norvia/TypedSettings.h>
#include <norvia/cs/CoordSystem.h>
#include <norvia/utils/Numbers.h>
#include <norvia/utils/ToString.h>

#include <QLocale>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace norvia;
using namespace norvia::testing;
using gui::ArcDrawTool;
using gui::RectangleDrawTool;

namespace {

// Checks the drawing tools at three levels: static functions that turn a drag line into a
// rectangle or an arc, whole mouse drags on a view, and tooltip texts. Kind picks the figure,
// makeTool builds its tool, sameKind and rectOf judge the geometry that came out, and expectRect
// compares it within a slack. The mouse tests set a tool on the view of a DrawingSession, let a
// signal spy catch the created geometry, and take the tool off the view before it is destroyed.
// The static functions are tested against literal tables and also supply the expected figures for
// the drags.
enum class Kind { Rectangle, Ellipse, RoundRectangle, Arc };

// The caller owns the tool, while the view passed in is merely used by it. A caller that hands the
// tool to setTool therefore has to call setTool(nullptr) before the returned pointer goes out of
// scope.
std::unique_ptr<gui::PressReleaseDrawingTool> makeTool(Kind kind, gui::ItemView *view)
{
    switch (kind) {
    case Kind::Rectangle: return std::make_unique<gui::RectangleDrawTool>(view, nullptr);
    case Kind::Ellipse: return std::make_unique<gui::EllipseDrawTool>(view, nullptr);
    case Kind::RoundRectangle: return std::make_unique<gui::RoundRectangleDrawTool>(view, nullptr);
    case Kind::Arc: return std::make_unique<gui::ArcDrawTool>(view, nullptr);
    }
    // Reached just for a value outside the enumeration. The switch has no default, so a compiler
    // that warns about unhandled enumerators can point here when a kind is added.
    return nullptr;
}

const char *kindName(Kind kind)
{
    switch (kind) {
    case Kind::Rectangle: return "rectangle";
    case Kind::Ellipse: return "ellipse";
    case Kind::RoundRectangle: return "rounded rectangle";
    case Kind::Arc: return "arc";
    }
    return "";
}

// Brings the different figures down to one comparable rectangle. A rounded rectangle has no branch
// of its own: it is caught by the RectangleImpl cast. A null pointer or another kind of geometry
// fails all the casts and gives an empty rectangle at the origin.
QRectF rectOf(const geometry::GeometryPtr &g)
{
    if (auto r = std::dynamic_pointer_cast<geometry::RectangleImpl>(g))
        return r->rect();
    // An ellipse is kept as centre and semi-axes, so its box is rebuilt from them: centre (15.5,
    // 45.5) with semi-axes 0.5 and 0.5 gives the corner (15, 45) and the size 1 by 1.
    if (auto e = std::dynamic_pointer_cast<geometry::EllipseImpl>(g))
        return QRectF(e->center().x() - e->majorSemiAxis(), e->center().y() - e->minorSemiAxis(),
                      2 * e->majorSemiAxis(), 2 * e->minorSemiAxis());
    // This is the box of the whole ellipse the arc is cut from, four times the area of the box
    // around a drawn quarter. Compare it with another ellipse box, not with the box of the drag.
    if (auto a = std::dynamic_pointer_cast<geometry::ArcImpl>(g))
        return a->ellipseRect();
    return QRectF();
}

// Tells whether a geometry, freshly drawn or read back, is of the asked kind. A null pointer is of
// no kind and gives false.
bool sameKind(Kind kind, const geometry::GeometryPtr &g)
{
    switch (kind) {
    case Kind::Rectangle:
        // A rounded rectangle also passes the cast to RectangleImpl, so it has to be ruled out
        // explicitly. Without the second condition a rounded figure would be accepted as a plain
        // rectangle.
        return std::dynamic_pointer_cast<geometry::RectangleImpl>(g)
               && !std::dynamic_pointer_cast<geometry::RoundRectangleImpl>(g);
    case Kind::Ellipse: return bool(std::dynamic_pointer_cast<geometry::EllipseImpl>(g));
    case Kind::RoundRectangle: return bool(std::dynamic_pointer_cast<geometry::RoundRectangleImpl>(g));
    case Kind::Arc: return bool(std::dynamic_pointer_cast<geometry::ArcImpl>(g));
    }
    return false;
}

// Compares the four edges rather than position and size, so an error at one edge is reported at
// that edge. Both rectangles must be normalised, as left is compared with left and top with top.
// The slack is absolute and in the units of the coordinates, metres or degrees.
void expectRect(const QRectF &actual, const QRectF &expected, double slack)
{
    EXPECT_NEAR(actual.left(), expected.left(), slack);
    EXPECT_NEAR(actual.top(), expected.top(), slack);
    EXPECT_NEAR(actual.right(), expected.right(), slack);
    EXPECT_NEAR(actual.bottom(), expected.bottom(), slack);
}

// The tools' own settings, isolated per test.
class SettingsInLocator
{
public:
    // The locator gets a pointer to the member, which is already constructed when this body runs.
    // The destructor body in turn runs before the member is destroyed, so the pointer is withdrawn
    // while it is still valid.
    SettingsInLocator() { serviceLocator.add<TypedSettings>(&settings); }
    ~SettingsInLocator() { serviceLocator.remove<TypedSettings>(&settings); }
    TypedSettings settings;
};

} // namespace

// Pins down the arithmetic of the modifiers without a view. Shift makes both sides as long as the
// longer one, and Ctrl takes the press point as the centre and the release as a corner. For the
// line (0, 0) to (2, 1) with both keys, Shift moves the release to (2, 2) and Ctrl mirrors it
// about the press, giving (-2, -2) to (2, 2).
TEST(DragRectangle, ModifiersShapeTheRectangle)
{
    struct Case { const char *name; QLineF line; Qt::KeyboardModifiers modifiers; QRectF expected; };
    // The cases with a zero or equal extent fix the ties. A vertical Shift drag has no horizontal
    // direction, so the table settles it: (0, 0) to (0, 5) grows to x = -5, not to x = 5.
    const Case cases[] = {
        {"plain drag, normalised", {3, 4, 1, 1}, Qt::NoModifier, QRectF(QPointF(1, 1), QPointF(3, 4))},
        {"a click", {2, 2, 2, 2}, Qt::NoModifier, QRectF(2, 2, 0, 0)},
        {"shift, vertical: towards smaller x", {0, 0, 0, 5}, Qt::ShiftModifier, QRectF(QPointF(-5, 0), QPointF(0, 5))},
        {"shift, horizontal: towards smaller y", {0, 0, 5, 0}, Qt::ShiftModifier, QRectF(QPointF(0, -5), QPointF(5, 0))},
        {"shift keeps the drag's direction", {0, 0, -4, 1}, Qt::ShiftModifier, QRectF(QPointF(-4, 0), QPointF(0, 4))},
        {"shift with equal sides", {0, 0, 3, -3}, Qt::ShiftModifier, QRectF(QPointF(0, -3), QPointF(3, 0))},
        {"shift and ctrl: square, then centred", {0, 0, 2, 1}, Qt::ShiftModifier | Qt::ControlModifier,
         QRectF(QPointF(-2, -2), QPointF(2, 2))},
        {"ctrl alone: from the centre", {1, 1, 3, 2}, Qt::ControlModifier, QRectF(QPointF(-1, 0), QPointF(3, 2))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RectangleDrawTool::makeRect(c.line, c.modifiers), c.expected);
    }
}

// The drag gives two neighbouring axis ends of an ellipse, and the arc is the quarter between
// them. For (10, 0) to (0, 5) with y up the centre is (0, 0) and the radii are 10 and 5, so the
// press lies at 0 degrees and the release at 90. An end angle of 0 after a start of 270 stands for
// the full turn.
TEST(DragArc, QuarterRunsFromThePressToTheRelease)
{
    struct Case { const char *name; QLineF line; bool yUp; QRectF rect; double start; double end; };
    const Case cases[] = {
        // Map views: scene y grows upwards.
        {"left and up", {10, 0, 0, 5}, true, QRectF(-10, -5, 20, 10), 0, 90},
        {"left and down", {10, 5, 0, 0}, true, QRectF(0, -5, 20, 10), 90, 180},
        {"right and down", {0, 5, 10, 0}, true, QRectF(0, 0, 20, 10), 180, 270},
        {"right and up", {0, 0, 10, 5}, true, QRectF(-10, 0, 20, 10), 270, 0},
        // Views whose scene y grows downwards mirror the rule.
        {"mirrored: left, y growing", {10, 0, 0, 5}, false, QRectF(0, 0, 20, 10), 180, 270},
        {"mirrored: left, y shrinking", {10, 5, 0, 0}, false, QRectF(-10, 0, 20, 10), 270, 0},
        {"mirrored: right, y shrinking", {0, 5, 10, 0}, false, QRectF(-10, -5, 20, 10), 0, 90},
        {"mirrored: right, y growing", {0, 0, 10, 5}, false, QRectF(0, -5, 20, 10), 90, 180},
        {"a click: zero radii", {3, 3, 3, 3}, true, QRectF(3, 3, 0, 0), 270, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The cast result is asserted before use, since the angles and the rectangle are read
        // straight from it. The null argument leaves the arc without a coordinate system, which
        // the pure geometry here does not need.
        const auto arc = std::dynamic_pointer_cast<geometry::ArcImpl>(ArcDrawTool::makeArc(c.line, nullptr, c.yUp));
        ASSERT_TRUE(arc);
        EXPECT_EQ(arc->ellipseRect(), c.rect);
        EXPECT_DOUBLE_EQ(arc->startAngle(), c.start);
        EXPECT_DOUBLE_EQ(arc->endAngle(), c.end);
        // A click has zero radii and thus no curve whose ends could be compared. Its rectangle and
        // angles are still checked above.
        if (c.rect.width() > 0) {
            // Counter-clockwise with y up; a y-down view shows it mirrored,
            // so there it runs from the release back to the press.
            const QVector<QPointF> points = arc->toVector();
            ASSERT_GE(points.size(), 2);
            const QPointF first = c.yUp ? c.line.p1() : c.line.p2();
            const QPointF last = c.yUp ? c.line.p2() : c.line.p1();
            EXPECT_NEAR(QLineF(points.first(), first).length(), 0, 1e-9);
            EXPECT_NEAR(QLineF(points.last(), last).length(), 0, 1e-9);
        }
    }
}

// Runs the same drags into a layer in the system of the view and into one in degrees. Each figure
// is checked three times: as the tool emits it, as GDAL reads the saved file, and as our reader
// returns it. Ending a drag where it began is a case too: it still has to yield one object.
TEST(DrawOnMap, EachToolDrawsItsKindWhereTheMouseWent)
{
    struct Case { Kind kind; QPoint press; QPoint release; Qt::KeyboardModifiers modifiers; };
    const Case cases[] = {
        {Kind::Rectangle, {50, 40}, {150, 90}, Qt::NoModifier},
        {Kind::Rectangle, {120, 100}, {80, 60}, Qt::ShiftModifier},
        {Kind::Ellipse, {200, 50}, {260, 140}, Qt::NoModifier},
        {Kind::Ellipse, {200, 150}, {230, 170}, Qt::ControlModifier},
        {Kind::RoundRectangle, {60, 200}, {160, 260}, Qt::NoModifier},
        {Kind::RoundRectangle, {300, 200}, {300, 240}, Qt::ShiftModifier | Qt::ControlModifier},
        {Kind::Arc, {300, 50}, {350, 20}, Qt::NoModifier},
        {Kind::Arc, {350, 120}, {300, 150}, Qt::ShiftModifier | Qt::ControlModifier},
        {Kind::Rectangle, {10, 10}, {10, 10}, Qt::NoModifier},
    };
    for (int layerEpsg : {32633, 4326}) {
        SCOPED_TRACE(layerEpsg);
        DrawingSession session(layerEpsg);
        ASSERT_TRUE(session.created.table);
        // The scene coordinates of the view are in EPSG:32633 in both rounds, so the lat/long
        // layer is the one that needs its expected points converted.
        const bool sameSystem = layerEpsg == 32633;
        QList<geometry::GeometryPtr> drawn;
        std::vector<QRectF> expected;
        for (const Case &c : cases) {
            SCOPED_TRACE(kindName(c.kind));
            auto tool = makeTool(c.kind, session.view.get());
            // Checked before the tool is set on the view: the cross has to be there once the tool
            // is built.
            EXPECT_EQ(session.view->cursor().shape(), Qt::CrossCursor);
            session.view->setTool(tool.get());
            // The spy has to exist before the drag, as it records nothing emitted earlier.
            QSignalSpy created(tool.get(), &gui::PressReleaseDrawingTool::geometryCreated);
            session.drag(c.press, c.release, c.modifiers);
            ASSERT_EQ(created.count(), 1);
            const auto g = created.at(0).at(0).value<geometry::GeometryPtr>();
            ASSERT_TRUE(sameKind(c.kind, g));
            QLineF line(session.scene(c.press), session.scene(c.release));
            // The two drag ends are converted first and the figure is built from them afterwards.
            // Shift and Ctrl thus work in degrees on this layer: a square has equal sides in
            // degrees, not in metres. Converting a finished square instead would give another
            // figure. The cs2cs helper supplies the points independently of the tool.
            if (!sameSystem) {
                const auto p1 = cs2cs(line.p1(), QStringLiteral("EPSG:32633"), QStringLiteral("EPSG:4326"));
                const auto p2 = cs2cs(line.p2(), QStringLiteral("EPSG:32633"), QStringLiteral("EPSG:4326"));
                ASSERT_TRUE(p1 && p2);
                line = QLineF(*p1, *p2);
            }
            // The arc is built without the modifiers, so the case with Shift and Ctrl held also
            // shows that the arc tool ignores them. The other kinds share makeRect, and their
            // rectangle is the box of the figure.
            const QRectF figure = c.kind == Kind::Arc ? rectOf(ArcDrawTool::makeArc(line, nullptr, true))
                                                      : RectangleDrawTool::makeRect(line, c.modifiers);
            expectRect(rectOf(g), figure, sameSystem ? 1e-6 : 1e-9);
            // GDAL's envelope: the figure's box, the arc's the box of its two ends.
            expected.push_back(c.kind == Kind::Arc ? QRectF(line.p1(), line.p2()).normalized() : figure);
            // The tool dies at the end of this pass of the loop, and the view must not keep
            // pointing to it.
            session.view->setTool(nullptr);
            drawn.append(g);
        }
        session.save(drawn);

        const std::vector<GdalRow> rows = gdalRows(session.path);
        // The rows are matched to the cases by index below, so the counts must agree first. This
        // also relies on the file keeping the order in which the figures were saved.
        ASSERT_EQ(rows.size(), expected.size());
        // The file's grid: a millimetre in UTM, a millionth of a degree in lat/long.
        const double grid = sameSystem ? 2e-3 : 1.5e-6;
        for (size_t i = 0; i < rows.size(); ++i) {
            SCOPED_TRACE(kindName(cases[i].kind));
            // An arc is open and arrives as a line, while the other three are closed areas, the
            // rectangle of zero size included.
            const char *type = cases[i].kind == Kind::Arc ? "LINESTRING" : "POLYGON";
            EXPECT_TRUE(rows[i].wkt.startsWith(QLatin1String(type))) << rows[i].wkt.toStdString();
            const OGREnvelope &e = rows[i].envelope;
            // GDAL reads an ellipse as a polygon of its points: a little inside.
            const double slack = cases[i].kind == Kind::Ellipse
                                     ? std::max(grid, 2e-4 * std::max(expected[i].width(), expected[i].height()))
                                     : grid;
            expectRect(QRectF(QPointF(e.MinX, e.MinY), QPointF(e.MaxX, e.MaxY)), expected[i], slack);
        }
        // The envelopes cannot tell a rounded rectangle from a plain one, so the kinds are checked
        // once more on what our reader returns.
        const QList<geometry::GeometryPtr> reopened = session.reopened();
        ASSERT_EQ(reopened.size(), int(expected.size()));
        for (int i = 0; i < reopened.size(); ++i) {
            SCOPED_TRACE(kindName(cases[i].kind));
            EXPECT_TRUE(sameKind(cases[i].kind, reopened[i]));
        }
    }
}

// Shows that the press and the release snap independently of each other, and that neither does
// with the mode off. The near offsets lie about 3.6 pixels from the node and the far one about 36,
// well on either side of the snapping distance.
TEST(DrawOnMap, InSnapModeTheDragEndsOnTheNearestNode)
{
    DrawingSession session(32633);
    ASSERT_TRUE(session.created.table);
    const QPoint nodePixel(220, 140);
    // The helper returns the position of the node, and the expected corners use it rather than the
    // requested scene point. The two may differ by more than the 1e-6 allowed below.
    const std::optional<QPointF> node = addNodeLayer(*session.map, session.scene(nodePixel));
    ASSERT_TRUE(node);
    const struct
    {
        const char *name;
        bool snapMode;
        QPoint press;
        QPoint release;
        bool pressSnaps;
        bool releaseSnaps;
    } cases[] = {
        {"release near the node", true, {100, 60}, nodePixel + QPoint(3, -2), false, true},
        {"press near the node", true, nodePixel + QPoint(-2, 3), {320, 240}, true, false},
        {"far from it", true, {100, 60}, nodePixel + QPoint(30, 20), false, false},
        {"no snap mode", false, {100, 60}, nodePixel + QPoint(3, -2), false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        session.view->setSnapMode(c.snapMode);
        gui::RectangleDrawTool tool(session.view.get(), nullptr);
        session.view->setTool(&tool);
        QSignalSpy created(&tool, &gui::PressReleaseDrawingTool::geometryCreated);
        session.drag(c.press, c.release, Qt::NoModifier);
        // The tool lives on the stack, and the assertion that follows leaves the function when it
        // fails. Taking the tool off first means the view is released on that path too.
        session.view->setTool(nullptr);
        ASSERT_EQ(created.count(), 1);
        const QPointF from = c.pressSnaps ? *node : session.scene(c.press);
        const QPointF to = c.releaseSnaps ? *node : session.scene(c.release);
        // The corners are normalised because a drag may run in any direction, and expectRect
        // compares edge with edge.
        expectRect(rectOf(created.at(0).at(0).value<geometry::GeometryPtr>()), QRectF(from, to).normalized(), 1e-6);
    }
}

// Grabs the view as an image while the button is held and again after the release, and looks at
// single pixels. The background must be plain white for this, as anything else counts as drawn.
TEST(DrawOnMap, RubberBandShowsDuringTheDragOnly)
{
    DrawingSession session(32633);
    for (Kind kind : {Kind::Rectangle, Kind::Ellipse, Kind::RoundRectangle, Kind::Arc}) {
        SCOPED_TRACE(kindName(kind));
        auto tool = makeTool(kind, session.view.get());
        session.view->setTool(tool.get());
        const QPoint press(100, 80), release(300, 220);
        auto changed = [](const QImage &image, const QPoint &at) { return image.pixelColor(at) != Qt::white; };
        // On the figure's outline, where each kind has one: the rectangle's
        // left side, the ellipse's leftmost point, the rounded rectangle's
        // top side's middle, the arc's quarter at its 45 degrees.
        QPoint onOutline;
        // The drag box spans x from 100 to 300 and y from 80 to 220, so (100, 150) is the middle
        // of its left side. The rounded rectangle is probed at the middle of its top because its
        // corners are cut away. For the arc, 300 - 200 * 0.707 and 80 + 140 * 0.707 round to (159,
        // 179).
        switch (kind) {
        case Kind::Rectangle: onOutline = QPoint(100, 150); break;
        case Kind::Ellipse: onOutline = QPoint(100, 150); break;
        case Kind::RoundRectangle: onOutline = QPoint(200, 80); break;
        case Kind::Arc: {
            // Right and down on the screen: the quarter from the left to the
            // bottom of the ellipse centred at (300, 80) with radii 200 and 140.
            const double c = std::cos(M_PI / 4);
            onOutline = QPoint(int(std::lround(300 - 200 * c)), int(std::lround(80 + 140 * c)));
            break;
        }
        }
        // The centre of the drag box, which is far from all four outlines. For the arc it also
        // lies inside the ellipse, about 50 pixels above the curve, so a filled sector would be
        // noticed.
        const QPoint inside(200, 150);
        // The callback runs inside the drag, before the release, which is the moment when the band
        // is visible.
        session.drag(press, release, Qt::NoModifier, [&] {
            const QImage grab = session.view->grab().toImage();
            bool near = false;
            // The dashes leave gaps: look a few pixels around.
            for (int dx = -3; dx <= 3 && !near; ++dx)
                for (int dy = -3; dy <= 3 && !near; ++dy)
                    near = changed(grab, onOutline + QPoint(dx, dy));
            EXPECT_TRUE(near) << "the dashed outline";
            EXPECT_FALSE(changed(grab, inside)) << "no fill";
        });
        const QImage after = session.view->grab().toImage();
        EXPECT_FALSE(changed(after, onOutline)) << "nothing after the release";
        session.view->setTool(nullptr);
    }
}

// The release still arrives after Escape, as a user has to let go of the button at some point. It
// must not complete the dropped drag, hence the count is taken after it.
TEST(DrawOnMap, EscapeDropsTheDrag)
{
    DrawingSession session(32633);
    gui::RectangleDrawTool tool(session.view.get(), nullptr);
    session.view->setTool(&tool);
    QSignalSpy created(&tool, &gui::PressReleaseDrawingTool::geometryCreated);
    QTest::mousePress(session.view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    // Built by hand so that the held left button is among the buttons of the event, while the
    // button that caused it is none, as for a real move. The tool then sees a drag and not a
    // hovering mouse.
    QMouseEvent move(QEvent::MouseMove, QPoint(60, 60), session.view->mapToGlobal(QPoint(60, 60)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(session.view.get(), &move);
    QTest::keyClick(session.view.get(), Qt::Key_Escape);
    QTest::mouseRelease(session.view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(60, 60));
    EXPECT_EQ(created.count(), 0);
    session.view->setTool(nullptr);
}

// Calls the step behind the mouse handling directly, with points already in the coordinates of the
// layer. They are used as they are, with no conversion from the system of the map.
TEST(DrawOnMap, LayerPointsGiveTheFigureInTheLayerSystem)
{
    DrawingSession session(4326);
    gui::EllipseDrawTool tool(session.view.get(), nullptr);
    EXPECT_FALSE(tool.createLayerGeometry(QPolygonF(), Qt::NoModifier)) << "no points, no object";
    // The middle point (15.5, 45.2) is there to be ignored: the box must span the first and the
    // last point, (15, 45) to (16, 46).
    const auto g = tool.createLayerGeometry(QPolygonF(QVector<QPointF>{{15, 45}, {15.5, 45.2}, {16, 46}}), Qt::NoModifier);
    ASSERT_TRUE(std::dynamic_pointer_cast<geometry::EllipseImpl>(g));
    EXPECT_EQ(rectOf(g), QRectF(QPointF(15, 45), QPointF(16, 46))) << "the first and the last point";
    EXPECT_TRUE(g->coordSystem()->isLatLong());
}

// Compares whole tooltip texts, line breaks included, for a drag of 300 m by 400 m. The handler is
// fed scene points directly, so no mouse events or pixel rounding disturb the numbers.
TEST(DrawOnMap, ToolTipsFollowTheSetting)
{
    // The expected numbers come from QString::number, which writes in the C locale whatever the
    // default is. With a decimal comma as the default the texts could differ.
    QLocale::setDefault(QLocale::c());
    SettingsInLocator settings;
    DrawingSession session(32633);
    session.view->setDisplayPrecision(1);
    const cs::LinearUnit unit = session.view->distanceUnit();

    // The using declarations bring the constructors along and make toolTipText callable from the
    // test. The probes add no behaviour.
    struct Probe : gui::EllipseDrawTool
    {
        using gui::EllipseDrawTool::EllipseDrawTool;
        using gui::EllipseDrawTool::toolTipText;
    };
    struct RectProbe : gui::RectangleDrawTool
    {
        using gui::RectangleDrawTool::RectangleDrawTool;
        using gui::RectangleDrawTool::toolTipText;
    };
    struct ArcProbe : gui::ArcDrawTool
    {
        using gui::ArcDrawTool::ArcDrawTool;
        using gui::ArcDrawTool::toolTipText;
    };
    Probe ellipse(session.view.get(), nullptr);
    RectProbe rectangle(session.view.get(), nullptr);
    ArcProbe arc(session.view.get(), nullptr);
    gui::MousePressReleaseHandler handler;
    handler.press(QPointF(500000, 5000000), Qt::NoModifier);
    handler.move(QPointF(500300, 5000400), Qt::NoModifier);
    const QString coordinates = session.view->getSceneCoordString(QPointF(500300, 5000400));

    settings.settings.setValue(DefaultSettingsList::ShowDrawingToolTip, false);
    EXPECT_EQ(ellipse.toolTipText(session.view.get(), &handler), QString());
    // A value that is no boolean has to count as off and must not lead to a tooltip or a failure.
    settings.settings.setValue(QStringLiteral("ShowDrawingToolTip"), QStringLiteral("not a flag"));
    EXPECT_EQ(rectangle.toolTipText(session.view.get(), &handler), QString());

    settings.settings.setValue(DefaultSettingsList::ShowDrawingToolTip, true);
    // Press and release at one point leave a finished handler without any extent, so there is no
    // figure to measure.
    gui::MousePressReleaseHandler idle;
    idle.press(QPointF(500300, 5000400), Qt::NoModifier);
    idle.release(QPointF(500300, 5000400), Qt::NoModifier);
    EXPECT_EQ(ellipse.toolTipText(session.view.get(), &idle), coordinates) << "no drag: the coordinates alone";

    EXPECT_EQ(rectangle.toolTipText(session.view.get(), &handler),
              coordinates + "\r\n"
                  + gui::widthHeightToolTipRound(QRectF(500000, 5000000, 300, 400),
                                                 session.map->coordSystem(), unit, 1));
    const QString name = unit.localizedName();
    // The semi-axes are half the sides, 150 m and 200 m, divided by the metres in one unit of the
    // view. In kilometres this would be 0.15 and 0.2.
    EXPECT_EQ(ellipse.toolTipText(session.view.get(), &handler),
              coordinates + "\r\nПолуось X:\r\n" + QString::number(150.0 / unit.conversion()) + name
                  + "\r\nПолуось Y:\r\n" + QString::number(200.0 / unit.conversion()) + name);
    const QStringList arcLines = arc.toolTipText(session.view.get(), &handler).split(QStringLiteral("\r\n"));
    ASSERT_EQ(arcLines.size(), 7);
    EXPECT_EQ(arcLines[1], QStringLiteral("Начальный угол:"));
    EXPECT_EQ(arcLines[2], QStringLiteral("270"));
    EXPECT_EQ(arcLines[4], QStringLiteral("0"));
    EXPECT_EQ(arcLines[5], QStringLiteral("Длина:"));
    EXPECT_TRUE(arcLines[6].endsWith(name));
    QLocale::setDefault(QLocale::system());
}

namespace {

// The geodesic length `geod -I` gives between two lat/long points, in metres.
std::optional<double> geodLength(const QPointF &from, const QPointF &to)
{
    // An independent reference for the tooltip. A program that does not start, runs over ten
    // seconds, fails or prints something unexpected gives no value, and the caller has to check
    // for that.
    QProcess process;
    process.start(QStringLiteral("geod"), {QStringLiteral("-I"), QStringLiteral("+ellps=WGS84"), QStringLiteral("-f"),
                                           QStringLiteral("%.6f")});
    if (!process.waitForStarted(10000))
        return std::nullopt;
    // The program expects latitude before longitude, so y goes first. The numbers are written with
    // six significant digits, which is enough for the whole degrees passed here.
    process.write(QStringLiteral("%1 %2 %3 %4\n").arg(from.y()).arg(from.x()).arg(to.y()).arg(to.x()).toLatin1());
    // Ends the input, so that the program finishes instead of waiting for another line until the
    // timeout.
    process.closeWriteChannel();
    if (!process.waitForFinished(10000) || process.exitCode() != 0)
        return std::nullopt;
    // The answer holds two azimuths and then the distance, which is why three parts are required
    // and the last one is taken. With another count ok stays false and no value is returned.
    const QStringList parts = QString::fromLatin1(process.readAllStandardOutput()).simplified().split(QLatin1Char(' '));
    bool ok = false;
    const double metres = parts.size() == 3 ? parts[2].toDouble(&ok) : 0;
    return ok ? std::optional<double>(metres) : std::nullopt;
}

} // namespace

// In degrees the sides of the box are no lengths, so the tooltip has to measure them on the
// ellipsoid. One degree is about 79 km along latitude 45 but about 111 km along a meridian.
TEST(DrawOnMap, EllipseToolTipOnALatLongMapMeasuresOnTheEllipsoid)
{
    QLocale::setDefault(QLocale::c());
    SettingsInLocator settings;
    settings.settings.setValue(DefaultSettingsList::ShowDrawingToolTip, true);
    DrawingSession session(4326);
    session.view->setCoordSystem(shippedFactory()->createFromEpsg(4326));
    const cs::LinearUnit km = cs::LinearUnitValue(1, cs::LinearUnit::Kilometers).unit();
    session.view->setDistanceUnit(km);
    session.view->setDisplayPrecision(3);

    struct Probe : gui::EllipseDrawTool
    {
        using gui::EllipseDrawTool::EllipseDrawTool;
        using gui::EllipseDrawTool::toolTipText;
    };
    Probe ellipse(session.view.get(), nullptr);
    gui::MousePressReleaseHandler handler;
    // The drag starts at the upper right corner and runs backwards, so the rectangle has to be
    // normalised before its edges are measured. The upper edge along 46 degrees is over a
    // kilometre shorter than the lower one, which shows in the result if the wrong edge is taken.
    handler.press(QPointF(16, 46), Qt::NoModifier);
    handler.move(QPointF(15, 45), Qt::NoModifier);
    // The drag rectangle runs from (15, 45) to (16, 46): its bottom edge along 45 degrees, its left edge along 15.
    const auto bottom = geodLength(QPointF(15, 45), QPointF(16, 45));
    const auto left = geodLength(QPointF(15, 45), QPointF(15, 46));
    ASSERT_TRUE(bottom && left);
    // Halves the edge, turns metres into kilometres and rounds to the three places set as the
    // display precision: 78800 m would give 39.4.
    auto semiAxis = [&](double metres) {
        return utils::toString(utils::getRound(0.5 * metres / 1000, 3)) + km.localizedName();
    };
    // The coordinates belong to the current mouse position, (15, 45), and not to the press.
    EXPECT_EQ(ellipse.toolTipText(session.view.get(), &handler),
              session.view->getSceneCoordString(QPointF(15, 45)) + "\r\nПолуось X:\r\n" + semiAxis(*bottom)
                  + "\r\nПолуось Y:\r\n" + semiAxis(*left));
    QLocale::setDefault(QLocale::system());
}
