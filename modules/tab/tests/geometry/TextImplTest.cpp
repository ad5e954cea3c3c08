/*
 * Exercises a text box described by a base line, from a start point to a base end, and a signed
 * width-to-height proportion. The helpers start from a 30 x 10 text at the origin, apply one
 * operation and compare those three values, from which the remaining corners follow. The checks
 * run from placing and comparing, through scaling, flipping and defining by points, to transforms,
 * text layout and stored forms. A separate line end point may lie on or off the box, and a rule
 * passed to each move or turn decides whether it follows.
 */
#include "KindsTestSupport.h"

#include <norvia/tab/geometry/RectangleImpl.h>
#include <norvia/tab/geometry/TextImpl.h>

#include <norvia/style/TorvelTextStyleData.h>

#include <norvia/geometry/Transform.h>

#include <gtest/gtest.h>

#include <QtMath>

#include <cmath>
#include <limits>

using namespace norvia;
using namespace norvia::geometry;
using kinds_test::FixedTextSize;
using kinds_test::roundTrip;

namespace {

// Natural size 30 x 10: proportion 3.
const FixedTextSize style(30, 10);

// Compares x and y separately, so a failure names the coordinate that is off. The default
// tolerance absorbs rounding from sines, cosines and square roots.
void expectPoint(const QPointF &actual, const QPointF &expected, double tolerance = 1e-9)
{
    EXPECT_NEAR(actual.x(), expected.x(), tolerance);
    EXPECT_NEAR(actual.y(), expected.y(), tolerance);
}

// A text of box 30 x 10 from (0, 0) along +x, the box at +y when
// `up` (negative proportion), else at -y.
TextImpl text(bool up = false)
{
    TextImpl t(nullptr, "Abc", QPointF(0, 0), style);
    if (up)
        t.toggleOrientation();
    return t;
}

// Expected state: p0 is the start point, p1 the other end of the base line and k the signed
// proportion. The height follows as the distance from p0 to p1 divided by |k|, so {0,0}, {60,0}, 6
// means a height of 10.
struct Box
{
    QPointF p0, p1;
    double k;
};

// Does not look at the line end, so tests that care about it must check it themselves.
void expectBox(const TextImpl &t, const Box &b)
{
    expectPoint(t.startPoint(), b.p0);
    expectPoint(t.bottomRight(), b.p1);
    EXPECT_NEAR(t.proportion(), b.k, 1e-12);
}

} // namespace

TEST(TextKind, PlacesTheBoxAtTheNaturalSize)
{
    const TextImpl t(nullptr, "Abc", QPointF(1, 2), style);
    // The width of 30 is added to the start x, giving 1 + 30 = 31. The box extends towards smaller
    // y, so the top edge lies at 2 - 10 = -8 and the centre at ((1 + 31) / 2, (2 - 8) / 2) = (16,
    // -3).
    expectBox(t, {{1, 2}, {31, 2}, 3});
    EXPECT_EQ(t.lineEndPoint(), QPointF(1, 2));
    EXPECT_EQ(t.topLeft(), QPointF(1, -8));
    EXPECT_EQ(t.topRight(), QPointF(31, -8));
    EXPECT_EQ(t.center(), QPointF(16, -3));
    EXPECT_EQ(t.centroid(), QPointF(16, -3));
    EXPECT_EQ(t.boundingRect(), QRectF(1, -8, 30, 10));
    EXPECT_DOUBLE_EQ(t.height(), 10);
    EXPECT_DOUBLE_EQ(t.diagonal(), std::hypot(30, 10));
    EXPECT_EQ(t.orientationSign(), 1);
    EXPECT_FALSE(t.isMirrored());
    // The outline is a closed ring of five points: along the base line, back along the top edge,
    // then the start point again.
    EXPECT_EQ(t.toVector(), (QVector<QPointF>{{1, 2}, {31, 2}, {31, -8}, {1, -8}, {1, 2}}));
    EXPECT_DOUBLE_EQ(t.area(PlanarAreaCalculator()), 300);

    TextImpl up = text(true);
    EXPECT_TRUE(up.isMirrored());
    EXPECT_EQ(up.orientationSign(), -1);
    EXPECT_EQ(up.boundingRect(), QRectF(0, 0, 30, 10));

    // Without a callout the line end is the start point and lies on the box.
    EXPECT_TRUE(t.isInnerCallout());
    EXPECT_TRUE(TextImpl(nullptr).isDegenerated()); // the empty text has no width
    EXPECT_TRUE(TextImpl(nullptr).text().isEmpty());
}

TEST(TextKind, UnusableProportions)
{
    const double NaN = std::numeric_limits<double>::quiet_NaN();
    const double Inf = std::numeric_limits<double>::infinity();
    // Dividing the width of 30 by these heights gives proportions of 0, NaN and infinity. None
    // yields a usable height, so the height must read 0, the diagonal shrinks to the width and the
    // top corners fall onto the base line.
    for (double sh : {Inf, NaN, 0.0}) {
        SCOPED_TRACE(sh);
        const TextImpl t(nullptr, "Abc", QPointF(0, 0), FixedTextSize(30, sh));
        EXPECT_FALSE(t.isHeightValid());
        EXPECT_EQ(t.height(), 0);
        EXPECT_EQ(t.diagonal(), 30);
        EXPECT_EQ(t.topLeft(), t.startPoint());
        EXPECT_TRUE(t.isDegenerated());
    }
    TextImpl a(nullptr, "Abc", QPointF(0, 0), FixedTextSize(30, NaN));
    const TextImpl b(nullptr, "Abc", QPointF(0, 0), FixedTextSize(30, Inf));
    // The proportions here are NaN and 0. Plain comparison would call them different, and NaN
    // different even from itself, yet two texts without a valid height count as equal when the
    // rest matches.
    EXPECT_TRUE(a.isEqual(b));
    EXPECT_FALSE(a.isEqual(text()));
    a.setText("Abd");
    EXPECT_FALSE(a.isEqual(b));
    // The same outline is not enough for equal geometry: a rectangle covering exactly the text's
    // bounds is still another kind.
    EXPECT_FALSE(text().isGeometryEqual(RectangleImpl(nullptr, text().boundingRect())));
    EXPECT_TRUE(text().isGeometryEqual(text()));
}

TEST(TextKind, ProportionsAreEqualUpToRounding)
{
    // A box kept by its corners gives its proportion back only to the last bits.
    const auto withProportion = [](double k) {
        TextImpl t(nullptr, "Abc", QPointF(0, 0), style);
        t.setToggledRect(QRectF(0, 0, 30, 30 / k), 0);
        return t;
    };
    // The factor 1 + 4e-16 shifts 3 by a few units in the last place, which must be tolerated. A
    // relative difference of 1e-9 is far above rounding and must still count as a change, as must
    // the opposite sign.
    EXPECT_TRUE(withProportion(3).isEqual(withProportion(3 * (1 + 4e-16))));
    EXPECT_FALSE(withProportion(3).isEqual(withProportion(3 * (1 + 1e-9))));
    TextImpl mirrored = withProportion(3);
    mirrored.toggleOrientation();
    EXPECT_FALSE(withProportion(3).isEqual(mirrored));
}

TEST(TextKind, CastsControlCharacters)
{
    TextImpl t = text();
    t.setText(QString::fromUtf8("a\tb\rc\nd\x01\x1f\u00e9"));
    // The tab becomes a space, the line feed and the accented letter stay, and the carriage return
    // and the other two control characters are dropped without a replacement.
    EXPECT_EQ(t.text(), QString::fromUtf8("a bc\nd\u00e9"));
    // Constructors store the text as given.
    EXPECT_EQ(TextImpl(nullptr, "a\rb", QPointF(), style).text(), "a\rb");
}

TEST(TextKind, NamedPoints)
{
    TextImpl t = text();
    t.setLineEndPoint(QPointF(50, 50));
    struct Case { int index; QPointF want; };
    // The last two indices name no point, one past the named ones and one negative, and both fall
    // back to the start point.
    const Case cases[] = {{TextImpl::BottomLeft, {0, 0}}, {TextImpl::BottomRight, {30, 0}},
                          {TextImpl::LineEndPoint, {50, 50}}, {TextImpl::TopLeft, {0, -10}},
                          {TextImpl::TopRight, {30, -10}}, {TextImpl::Center, {15, -5}},
                          {7, {0, 0}}, {-1, {0, 0}}};
    for (const Case &c : cases)
        EXPECT_EQ(t.at(c.index), c.want) << c.index;
    // The box covers x from 0 to 30 and y from -10 to 0, so a line end at (50, 50) lies outside
    // it.
    EXPECT_TRUE(t.isExternalCallout());
}

TEST(TextKind, ScalesOneMeasure)
{
    using T = TextImpl;
    // Twice this length doubles the box when the scaling runs between opposite corners. From the
    // start to the centre is half the diagonal, so there a target of one full diagonal already
    // means a factor of 2.
    const double diag = std::hypot(30, 10);
    // Point a stays fixed, b moves away from or towards it, and x is the wanted distance between
    // them. It is an absolute length, not a factor.
    struct Case { const char *name; bool up; T::PointIndex a, b; double x; Box want; };
    // Points along the base direction change the width alone (60 / 10 = 6), points across it the
    // height alone (30 / 20 = 1.5), and diagonal pairs scale both and keep 3. With the top fixed
    // at y = -10, a height of 20 puts the base line at y = 10. A line end or a pair of equal
    // points defines no measure, so the box stays.
    const Case cases[] = {
        {"width, left fixed", false, T::BottomLeft, T::BottomRight, 60, {{0, 0}, {60, 0}, 6}},
        {"width from the top", false, T::TopLeft, T::TopRight, 60, {{0, 0}, {60, 0}, 6}},
        {"width, right fixed", false, T::BottomRight, T::BottomLeft, 60, {{-30, 0}, {30, 0}, 6}},
        {"height, base fixed", false, T::BottomLeft, T::TopLeft, 20, {{0, 0}, {30, 0}, 1.5}},
        {"height, top fixed", false, T::TopLeft, T::BottomLeft, 20, {{0, 10}, {30, 10}, 1.5}},
        {"height, top fixed, mirrored", true, T::TopLeft, T::BottomLeft, 20, {{0, -10}, {30, -10}, -1.5}},
        {"about the start", false, T::BottomLeft, T::TopRight, 2 * diag, {{0, 0}, {60, 0}, 3}},
        {"about the start by the centre", false, T::BottomLeft, T::Center, diag, {{0, 0}, {60, 0}, 3}},
        {"about the base end", false, T::BottomRight, T::TopLeft, 2 * diag, {{-30, 0}, {30, 0}, 3}},
        {"about the top end", false, T::TopRight, T::BottomLeft, 2 * diag, {{-30, 10}, {30, 10}, 3}},
        {"about the top start", false, T::TopLeft, T::BottomRight, 2 * diag, {{0, 10}, {60, 10}, 3}},
        {"line end", false, T::LineEndPoint, T::TopLeft, 5, {{0, 0}, {30, 0}, 3}},
        {"same point", false, T::TopLeft, T::TopLeft, 5, {{0, 0}, {30, 0}, 3}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TextImpl t = text(c.up);
        t.scale(c.a, c.b, c.x);
        expectBox(t, c.want);
    }
    // The top edge stays where it was when the height is set from the top.
    TextImpl up = text(true);
    up.scale(T::TopLeft, T::BottomLeft, 20);
    // In the mirrored box the top edge starts at y = 10, and it is the base line that moves, from
    // 0 to -10.
    expectPoint(up.topLeft(), QPointF(0, 10));
    // Rotated-rectangle corners name the same points.
    TextImpl byCorner = text();
    byCorner.scale(RectRotated::TopLeft, RectRotated::BottomLeft, 20);
    expectBox(byCorner, {{0, 10}, {30, 10}, 1.5});
}

TEST(TextKind, FlipsAndToggles)
{
    TextImpl t = text();
    t.flip();
    // Flipping moves the base line to the opposite edge and changes the sign together, so the
    // covered area stays the same. Toggling changes the sign alone and throws the box to the other
    // side of its base line.
    expectBox(t, {{0, -10}, {30, -10}, -3});
    EXPECT_EQ(t.boundingRect(), text().boundingRect());
    t.flip();
    expectBox(t, {{0, 0}, {30, 0}, 3});
    t.toggleOrientation();
    t.toggleOrientation();
    EXPECT_EQ(t.proportion(), 3);
    TextImpl zero(nullptr, "Abc", QPointF(), FixedTextSize(0, 10));
    zero.toggleOrientation();
    // The proportion is 0 / 10 = 0 before toggling. Since -0.0 < 0 is false, the orientation has
    // to come from the sign bit, or a text without width would lose it.
    EXPECT_TRUE(zero.isMirrored()); // -0.0
}

TEST(TextKind, DefinesTheBoxByPoints)
{
    struct Case { const char *name; QVector<QPointF> points; TextImpl::DefineRule rule; Box want; QPointF lineEnd; };
    // One point takes its width and proportion from the style, two points give the base line. A
    // third sets the height and the side: as given, 60 / 10 = 6, while by style the width shrinks
    // to 3 x 10 = 30. A fourth becomes the line end, which otherwise sits at the start. Repeated
    // points must go before counting, or the base line would have no length.
    const Case cases[] = {
        {"one point as given", {{5, 5}}, TextImpl::AsGiven, {{5, 5}, {35, 5}, 3}, {5, 5}},
        {"two points", {{0, 0}, {0, 12}}, TextImpl::AsGiven, {{0, 0}, {0, 12}, 3}, {0, 0}},
        {"three points as given", {{0, 0}, {60, 0}, {0, -10}}, TextImpl::AsGiven, {{0, 0}, {60, 0}, 6}, {0, 0}},
        {"three points by style", {{0, 0}, {60, 0}, {0, -10}}, TextImpl::ByStyle, {{0, 0}, {30, 0}, 3}, {0, 0}},
        {"box above the base line", {{0, 0}, {60, 0}, {0, 10}}, TextImpl::ByStyle, {{0, 0}, {30, 0}, -3}, {0, 0}},
        {"four points", {{0, 0}, {60, 0}, {0, -10}, {9, 9}}, TextImpl::ByStyle, {{0, 0}, {30, 0}, 3}, {9, 9}},
        {"duplicates removed", {{0, 0}, {0, 0}, {60, 0}, {0, -10}}, TextImpl::AsGiven, {{0, 0}, {60, 0}, 6}, {0, 0}},
        // A tall box: the base line turns towards the third point, the box
        // lies towards the second (it used to land on the far side).
        {"tall box below", {{0, 0}, {10, 0}, {0, -60}}, TextImpl::ByStyle, {{0, 0}, {0, -30}, -3}, {0, 0}},
        {"tall box above", {{0, 0}, {10, 0}, {0, 60}}, TextImpl::AsGiven, {{0, 0}, {0, 60}, 6}, {0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TextImpl t = text();
        t.defineByPoints(c.points, style, c.rule);
        expectBox(t, c.want);
        EXPECT_EQ(t.lineEndPoint(), c.lineEnd);
        // The first letter of the name selects the cases, so renaming one can switch this check on
        // or off. "two points" also begins with t, and the size condition keeps it out because its
        // box extends beyond the span of its points.
        if (c.points.size() >= 3 && c.name[0] == 't') {
            // The box lies within the rectangle the points span.
            const QRectF span = QPolygonF(c.points).boundingRect().adjusted(-1e-9, -1e-9, 1e-9, 1e-9);
            for (const QPointF &p : t.toVector())
                EXPECT_TRUE(span.contains(p)) << p.x() << "," << p.y();
        }
    }
    TextImpl none = text();
    none.defineByPoints({}, style, TextImpl::ByStyle);
    // An empty list leaves the text as it was.
    expectBox(none, {{0, 0}, {30, 0}, 3});

    // By the style's font size: 32 points are twice the natural width at 16.
    TextImpl byPoint = text();
    byPoint.defineByPoint(QPointF(1, 1), FixedTextSize(30, 10, 32));
    expectBox(byPoint, {{1, 1}, {61, 1}, 3});
}

TEST(TextKind, DefinesTheBoxByItsBoundingRectangle)
{
    for (double angle : {0.0, 30.0, 135.0}) {
        SCOPED_TRACE(angle);
        TextImpl t = text();
        // The bounding rectangle of a 30 x 10 box turned by the angle.
        const double c = std::abs(std::cos(qDegreesToRadians(angle))), s = std::abs(std::sin(qDegreesToRadians(angle)));
        // At 135 degrees the sine and cosine have equal size, so both sides are (30 + 10) x 0.7071
        // = 28.28. Such a rectangle reveals just the sum of the box's sides, and the height of 10
        // passed along is what separates 30 from 10.
        const QRectF mbr(100, 200, 30 * c + 10 * s, 30 * s + 10 * c);
        t.defineByMBR(mbr, angle, 10);
        EXPECT_NEAR(t.width(), 30, 1e-9);
        EXPECT_NEAR(t.height(), 10, 1e-9);
        EXPECT_GT(t.proportion(), 0);
        EXPECT_NEAR(t.angle(), angle, 1e-9);
        // Size and angle alone would also pass for a box in the wrong place, so all four edges are
        // compared.
        const QRectF r = t.boundingRect();
        EXPECT_NEAR(r.left(), mbr.left(), 1e-9);
        EXPECT_NEAR(r.top(), mbr.top(), 1e-9);
        EXPECT_NEAR(r.right(), mbr.right(), 1e-9);
        EXPECT_NEAR(r.bottom(), mbr.bottom(), 1e-9);
        if (angle == 0) {
            EXPECT_EQ(t.startPoint(), mbr.bottomLeft()); // the corner of smaller x and larger y
        }
    }
}

TEST(TextKind, FitsToTheNaturalAspect)
{
    TextImpl wide = text();
    wide.setTextSize(QSizeF(60, 10));
    // Fitting shortens whichever side is too long for the style: here the width goes from 60 to
    // 30, while for the 30 x 30 box below the height goes from 30 to 10. The start point and the
    // sign of the proportion are kept.
    expectBox(*wide.fitToStyle(style), {{0, 0}, {30, 0}, 3});
    TextImpl tall = text(true);
    tall.setTextSize(QSizeF(30, 30));
    expectBox(tall, {{0, 0}, {30, 0}, -1});
    expectBox(*tall.fitToStyle(style), {{0, 0}, {30, 0}, -3});
}

TEST(TextKind, MovesAndTurnsWithItsCallout)
{
    TextImpl t = text();
    t.setLineEndPoint(QPointF(100, 100));
    struct Case { TextImpl::TransformRule rule; QPointF lineEnd; };
    // The line end is far outside the box, so the rule for inner callouts leaves it in place just
    // as the keeping rule does. Translation and a general transform must agree on this.
    for (const Case &c : {Case{TextImpl::TransformCallout, {101, 102}}, Case{TextImpl::KeepCallout, {100, 100}},
                          Case{TextImpl::TransformInnerCallout, {100, 100}}}) {
        SCOPED_TRACE(c.rule);
        auto moved = t.translateImpl(QPointF(1, 2), c.rule);
        EXPECT_EQ(moved->startPoint(), QPointF(1, 2));
        EXPECT_EQ(moved->lineEndPoint(), c.lineEnd);
        auto mapped = t.transformImpl(TransformQt(QTransform::fromTranslate(1, 2), nullptr), c.rule);
        EXPECT_EQ(mapped->lineEndPoint(), c.lineEnd);
    }
    // An inner line end moves with the text.
    TextImpl inner = text();
    // This point lies within the box, so the same rule now carries it along by (1, 1).
    inner.setLineEndPoint(QPointF(10, -5));
    EXPECT_EQ(inner.translateImpl(QPointF(1, 1), TextImpl::TransformInnerCallout)->lineEndPoint(), QPointF(11, -4));

    TextImpl turned = text();
    turned.setLineEndPoint(QPointF(10, 0));
    turned.rotate(90, TextImpl::KeepCallout);
    // Turning is about the start point, and positive angles go from +x towards +y, which takes
    // (30, 0) to (0, 30).
    expectPoint(turned.bottomRight(), QPointF(0, 30));
    EXPECT_EQ(turned.lineEndPoint(), QPointF(10, 0));
    EXPECT_NEAR(turned.angle(), 90, 1e-12);
    turned.setAngle(45, TextImpl::TransformCallout);
    EXPECT_NEAR(turned.angle(), 45, 1e-12);
    // Going from 90 to 45 degrees is a turn by -45, and the line end is carried by that difference
    // rather than by the new absolute angle: (10, 0) goes to about (7.07, -7.07).
    expectPoint(turned.lineEndPoint(), QPointF(10 * std::cos(M_PI / 4), -10 * std::sin(M_PI / 4)));
    EXPECT_EQ(turned.startPoint(), QPointF(0, 0));
}

TEST(TextKind, TransformsKeepTheBox)
{
    struct Case { const char *name; QTransform t; };
    const Case cases[] = {
        {"turn", QTransform().rotate(30)},
        {"scale", QTransform::fromScale(2, 2)},
        {"mirror", QTransform::fromScale(1, -1)},
    };
    for (bool up : {false, true}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << (up ? " up" : ""));
            const TextImpl t = text(up);
            GeometryUPtr g = t.transformed(c.t);
            auto *mapped = dynamic_cast<TextImpl *>(g.get());
            ASSERT_TRUE(mapped);
            // Every corner of the box is the mapped corner.
            const QVector<QPointF> before = t.toVector(), after = mapped->toVector();
            // Comparing by index also fixes the order of the corners. A mirroring transform takes
            // the box to the other side of its base line, so the match holds only if the
            // proportion changes sign with it.
            for (int i = 0; i < 5; ++i)
                expectPoint(after[i], c.t.map(before[i]));
            EXPECT_EQ(mapped->text(), "Abc");
        }
    }
}

TEST(TextKind, LaidOutTextIsNeverReflected)
{
    TextImpl turned = text();
    turned.rotate(40, TextImpl::TransformCallout);
    struct Case { const char *name; TextImpl text; RectRotated source; };
    const Case cases[] = {
        {"wide source", text(), RectRotated(QRectF(0, 0, 100, 20))},
        {"tall source", text(), RectRotated(QRectF(5, 5, 20, 20))},
        {"mirrored box", text(true), RectRotated(QRectF(0, 0, 100, 20))},
        {"turned box", turned, RectRotated(QRectF(0, 0, 10, 20))},
        // A layout rectangle whose across side points down.
        {"reflected source", text(true), RectRotated(QPointF(0, -20), QPointF(0, 0), QPointF(100, 0))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        bool ok = false;
        const QTransform m = c.text.makeTransform(c.source, &ok);
        ASSERT_TRUE(ok);
        // A positive determinant means the mapping has no reflection, so the letters stay readable
        // even if the box is mirrored or the source runs the other way round.
        EXPECT_GT(m.determinant(), 0);
        // The layout lands inside the box with the source's aspect.
        const RectRotated box = c.text.rotatedRect();
        RectRotated image = c.source;
        image.transform(m);
        for (int i = 0; i < 4; ++i) {
            const QPointF p = image[i];
            EXPECT_TRUE(box.contains(p)) << i << ": " << p.x() << "," << p.y();
        }
        // An unchanged aspect rules out stretching to fill the box. A 100 x 20 source in a 30 x 10
        // box takes the smaller factor, 0.3, and becomes 30 x 6.
        EXPECT_NEAR(image.width() / image.height(), c.source.width() / c.source.height(), 1e-9);
        // The image must touch the limit in one direction, otherwise a needlessly small text would
        // pass. Each image side is compared with both box sides, so a layout placed at a quarter
        // turn is accepted too.
        const bool fullWidth = std::abs(image.width() - box.width()) < 1e-9 || std::abs(image.height() - box.width()) < 1e-9;
        const bool fullHeight = std::abs(image.height() - box.height()) < 1e-9 || std::abs(image.width() - box.height()) < 1e-9;
        EXPECT_TRUE(fullWidth || fullHeight);
    }
    bool ok = false;
    EXPECT_GT(text(true).makeTransform(QRectF(0, 0, 50, 10), &ok).determinant(), 0);
    EXPECT_TRUE(ok);
}

TEST(TextKind, GeosFormsAndMinimumBox)
{
    const TextImpl t = text(true);
    EXPECT_TRUE(t.exportToWkt().startsWith("POLYGON"));
    TextImpl fromWkt = text();
    fromWkt.setLineEndPoint(QPointF(3, 3));
    // A rectangle of 4√2 by 2√2 turned by 45 degrees.
    fromWkt.initCoordsFromWkt("POLYGON((0 0,4 4,2 6,-2 2,0 0))");
    // 4√2 x 2√2 = 16, so the box has the area of the polygon that was read.
    EXPECT_NEAR(fromWkt.area(PlanarAreaCalculator()), 16, 1e-9);
    const RectRotated box = fromWkt.rotatedRect();
    for (const QPointF &p : {QPointF(0, 0), QPointF(4, 4), QPointF(2, 6), QPointF(-2, 2)}) {
        bool corner = false;
        // Any corner of the box may match, because the polygon does not say which of its corners
        // begins the base line.
        for (int i = 0; i < 4; ++i)
            corner = corner || (std::abs(box[i].x() - p.x()) < 1e-9 && std::abs(box[i].y() - p.y()) < 1e-9);
        EXPECT_TRUE(corner) << p.x() << "," << p.y();
    }
    // Reading coordinates replaces the box alone; the text and the line end survive.
    EXPECT_EQ(fromWkt.text(), "Abc");
    EXPECT_EQ(fromWkt.lineEndPoint(), QPointF(3, 3));
}

TEST(TextKind, ArchiveRoundTrip)
{
    TextImpl t = text(true);
    t.rotate(33, TextImpl::KeepCallout);
    t.setLineEndPoint(QPointF(-4, 9));
    t.setText("two\nlines");
    const auto loaded = roundTrip(t);
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded->isEqual(t));
    // Exact on purpose of the format: equality above tolerates rounding, whereas a stored
    // proportion has to come back bit for bit.
    EXPECT_EQ(loaded->proportion(), t.proportion());
}

TEST(TextKind, DefaultStyleIsTheTextStyleData)
{
    const TorvelTextStyleData data;
    const QSizeF natural = data.textSize("Abc", TextImpl::PlacingFontSize);
    // With no width the comparisons below would hold trivially and prove nothing about the style.
    ASSERT_GT(natural.width(), 0);
    const TextImpl t(nullptr, "Abc", QPointF(1, 2));
    expectPoint(t.bottomRight(), QPointF(1 + natural.width(), 2));
    EXPECT_DOUBLE_EQ(t.proportion(), natural.width() / natural.height());
    EXPECT_TRUE(t.isEqual(TextImpl(nullptr, "Abc", QPointF(1, 2), data)));
}

TEST(TextKind, ReadsTheOlderFormWithAStyle)
{
    render::TextRenderer renderer;
    renderer.setLetterSpacing(true); // wider than the default style
    TorvelTextStyleData stored;
    stored.setTextRenderer(renderer);
    const QSizeF natural = stored.textSize("Abc", 16);
    // The stored style must measure differently from the default one, or the test could not tell
    // which of them loading used.
    ASSERT_GT(natural.width(), TorvelTextStyleData().textSize("Abc", 16).width());

    QByteArray bytes;
    {
        QDataStream stream(&bytes, QIODevice::WriteOnly);
        serialization::BinaryOutputArchive a(stream);
        using serialization::ItemKey;
        a.openBase("Geometry");
        a.saveVersion(0);
        a.closeBase();
        a.openItem(ItemKey("TextStyle", 8));
        a.saveVersion(0);
        serialization::saveNestedItem(a, ItemKey("textRenderer", 0), std::make_shared<render::TextRenderer>(renderer));
        // The stored size is 30, yet the expected box is measured at 16, so this value must not
        // affect the geometry.
        serialization::saveItem(a, ItemKey("fontSize", 4), 30.0);
        a.closeItem();
        serialization::saveNestedItem(a, ItemKey("StartPoint", 1), QPointF(1, 2));
        serialization::saveItem(a, ItemKey("Angle", 4), 90.0);
        serialization::saveNestedItem(a, ItemKey("LineEndPoint", 5), QPointF(7, 8));
        serialization::saveItem(a, ItemKey("Txt", 6), QString("Abc"));
        // This proportion and the base end below contradict the style. Loading has to derive both
        // from the stored style instead, so neither 99 nor (100, 100) may show up in the result.
        serialization::saveItem(a, ItemKey("Proportion", 7), 99.0);
        serialization::saveNestedItem(a, ItemKey("BottomRight", 9), QPointF(100, 100));
        a.finish();
    }
    QDataStream stream(bytes);
    serialization::BinaryInputArchive archive(stream);
    TextImpl t(nullptr);
    t.load(archive, 0);
    EXPECT_EQ(t.text(), "Abc");
    EXPECT_EQ(t.startPoint(), QPointF(1, 2));
    // The stored angle of 90 degrees points the base line along +y, so the natural width is added
    // to y and x stays 1.
    expectPoint(t.bottomRight(), QPointF(1, 2 + natural.width()));
    EXPECT_DOUBLE_EQ(t.proportion(), natural.width() / natural.height());
    // The stored line end stays where it was (turning the box used to move it).
    EXPECT_EQ(t.lineEndPoint(), QPointF(7, 8));
}
