// The information panes of rectangles, rounded rectangles, ellipses and
// arcs on the kinds read from a MIF file and on made-up cases, edited as a
// user types, and the rebuilt geometries as GDAL reads them.

#include <norvia/tabgui/GeometryInformationPanes.h>

#include "../../../tests/mif/MifKindsSupport.h"

#include <norvia/geometry/PointImpl.h>
#include <norvia/gui/CoordinateLineEdit.h>
#include <norvia/gui/InformationWidgets.h>
#include <norvia/gui/SpinBox.h>
#include <norvia/testing/GdalPeer.h>
#include <norvia/testing/TestSupport.h>

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace norvia;
using geometry::ArcImpl;
using geometry::EllipseImpl;
using geometry::RectangleImpl;
using geometry::RoundRectangleImpl;
using mif_test::FamilyMifService;

namespace {

// The objects of all_geoms.mif of the kind, in file order.
template <class T>
std::vector<std::shared_ptr<T>> readKind()
{
    // Reads the shared test data file, takes the first entry of each object and keeps it only when
    // its exact type is T. Empty objects and entries that are no geometry become null and are
    // skipped, so a missing kind gives an empty vector rather than a failure.
    const FamilyMifService mif;
    const geometry::MifDocument doc = mif.service().readFile(norvia::testing::testDataPath(QStringLiteral("tab/all_geoms.mif")));
    std::vector<std::shared_ptr<T>> found;
    for (const auto &object : doc.objects) {
        auto g = object.empty() ? nullptr : std::dynamic_pointer_cast<geometry::Geometry>(object[0]);
        // A rounded rectangle is a rectangle too; each kind is taken as itself.
        if (g && typeid(*g) == typeid(T))
            found.push_back(std::dynamic_pointer_cast<T>(g));
    }
    return found;
}

// The pane of a kind.
gui::GeometryInformation *paneFor(const geometry::Geometry &g)
{
    // The types are compared exactly, so the order of the tests does not matter, although a
    // rounded rectangle is also a RectangleImpl. A new kind needs its own branch: it would
    // otherwise get null, which shownIn dereferences.
    if (typeid(g) == typeid(RectangleImpl))
        return new RectangleGeometryInformationWidget;
    if (typeid(g) == typeid(RoundRectangleImpl))
        return new RoundRectangleGeometryInformationWidget;
    if (typeid(g) == typeid(EllipseImpl))
        return new EllipseGeometryInformationWidget;
    if (typeid(g) == typeid(ArcImpl))
        return new ArcGeometryInformationWidget;
    return nullptr;
}

// Expects a non-null geometry of one of the four kinds above. The caller owns the pane, which has
// no parent widget and goes away with the returned pointer.
std::unique_ptr<gui::GeometryInformation> shownIn(const geometry::GeometryPtr &g)
{
    std::unique_ptr<gui::GeometryInformation> pane(paneFor(*g));
    pane->show();
    pane->setGeometry(g, g);
    return pane;
}

// Looks the widget up by object name at any depth. A non-void function cannot use ASSERT, so a
// wrong name is recorded as a failure here and null still goes back to the caller, which will
// dereference it.
template <class T>
T *child(QWidget &pane, const char *name)
{
    auto *found = pane.findChild<T *>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// With the old text selected, the first key replaces it. The keys arrive one by one, so the edit
// passes through partial values: typing 100 goes through 1 and 10, and change signals may come for
// those too.
void typeInto(QLineEdit *edit, const QString &text)
{
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

// Types the rectangle into the bounding box edits (left, bottom, right, top).
void typeRect(QWidget &pane, const QRectF &r)
{
    // The edits are told apart only by the order in which findChildren returns them, so a change
    // in how the box widget creates its children would swap coordinates here. A failed ASSERT
    // leaves this helper only; the calling test runs on.
    const auto edits = child<gui::BoundingRectInformationWidget>(pane, "boundingRectWidget")
                           ->findChildren<gui::CoordinateLineEdit *>();
    ASSERT_EQ(edits.size(), 4);
    // The top of a QRectF is its smaller y, which is the bottom edge on the map. QRectF(10, 20,
    // 100, 50) is therefore typed as 10, 20, 110, 70.
    const double values[] = {r.left(), r.top(), r.right(), r.bottom()};
    // QString::number keeps six significant digits by default, so rectangles passed to this helper
    // should have edges that fit in six digits, or the exact comparisons in the tests would fail.
    for (int i = 0; i < 4; ++i)
        typeInto(edits[i], QString::number(values[i]));
}

// Types into the line edit inside the spin box instead of calling setValue, so that the box's own
// validation and range take part.
void typeAngle(QWidget &pane, const char *box, const QString &text)
{
    typeInto(child<gui::DoubleSpinBox>(pane, box)->findChild<QLineEdit *>(), text);
}

// A pane that has not been edited must return the geometry it was given, not one rebuilt from the
// rounded text in its boxes. The cases therefore use values that a short decimal cannot hold.
TEST(GeometryPanes, UntouchedPaneGivesTheGeometryBack)
{
    std::vector<geometry::GeometryPtr> kinds;
    for (const auto &g : readKind<RectangleImpl>())
        kinds.push_back(g);
    for (const auto &g : readKind<RoundRectangleImpl>())
        kinds.push_back(g);
    for (const auto &g : readKind<EllipseImpl>())
        kinds.push_back(g);
    for (const auto &g : readKind<ArcImpl>())
        kinds.push_back(g);
    // Guards against an empty or shortened read, with which the loops above would pass without
    // testing the file's objects.
    ASSERT_EQ(kinds.size(), 5u);
    // Values the boxes round.
    kinds.push_back(std::make_shared<ArcImpl>(nullptr, QRectF(0.123456789, -3.3, 10, 4), 33.333, 120.56789));
    kinds.push_back(std::make_shared<ArcImpl>(nullptr, QRectF(0, 0, 10, 4), 0, 90));
    kinds.push_back(std::make_shared<RoundRectangleImpl>(nullptr, QRectF(1, 2, 40, 10), 3.14159265, 1.2345678));
    kinds.push_back(std::make_shared<EllipseImpl>(nullptr, QPointF(5e5 / 3, 6.2e6 / 7), 1234.5678, 987.654321));
    kinds.push_back(std::make_shared<RectangleImpl>(nullptr, QRectF(1.0 / 3, 2.0 / 3, 10.0 / 7, 1e-3)));
    // Small boxes far from 0.
    kinds.push_back(std::make_shared<RectangleImpl>(nullptr, QRectF(5e6 / 3, 6e6 / 7, 1e-3, 2e-3)));
    // The coordinates are in the millions while the sides are thousandths, so rebuilding the box
    // from rounded edges would lose much of its size, and the radii with it.
    kinds.push_back(std::make_shared<RoundRectangleImpl>(nullptr, QRectF(5e6 / 3, 6e6 / 7, 1e-3, 2e-3), 1e-4, 3e-4));
    kinds.push_back(std::make_shared<ArcImpl>(nullptr, QPointF(5e6 / 3, 6e6 / 7), 1e-3 / 3, 2e-3 / 7, 10, 100));
    for (const auto &g : kinds) {
        SCOPED_TRACE(g->name().toStdString());
        const auto pane = shownIn(g);
        EXPECT_FALSE(pane->geometryIsChanged());
        const geometry::GeometryPtr back = pane->transformedGeometry();
        ASSERT_NE(back, nullptr);
        // Comparing the exact type catches a rounded rectangle that comes back as a plain
        // rectangle, which a cast to RectangleImpl would let through.
        EXPECT_EQ(typeid(*back), typeid(*g));
        EXPECT_TRUE(back->isGeometryEqual(*g));
    }
}

TEST(GeometryPanes, EllipseRebuildsFromTheTypedBox)
{
    const auto pane = shownIn(readKind<EllipseImpl>().front());
    // The spy is attached after the geometry is set, so it records only what the typing causes.
    QSignalSpy changes(pane.get(), &gui::GeometryInformationWidget::geometryChanged);
    typeRect(*pane, QRectF(10, 20, 100, 50));
    EXPECT_FALSE(changes.isEmpty());
    // Typing sends several signals on the way to the final box; the last one must report the
    // geometry as changed.
    EXPECT_TRUE(changes.last().first().toBool());
    EXPECT_TRUE(pane->geometryIsChanged());
    const auto ellipse = std::dynamic_pointer_cast<EllipseImpl>(pane->transformedGeometry());
    ASSERT_NE(ellipse, nullptr);
    // The typed box runs from 10 to 110 and from 20 to 70. Its middle is (60, 45), and half its
    // sides are 50 and 25.
    EXPECT_EQ(ellipse->center(), QPointF(60, 45));
    EXPECT_EQ(ellipse->majorSemiAxis(), 50);
    EXPECT_EQ(ellipse->minorSemiAxis(), 25);
}

TEST(GeometryPanes, CentreShowsTheKindsOwnCentre)
{
    // The arc is the upper half of the unit circle about the origin. Its expected centre (0, 1) is
    // the point on the curve at 90 degrees, neither the centre of the circle (0, 0) nor the middle
    // of the arc's extent (0, 0.5).
    const std::pair<geometry::GeometryPtr, QPointF> cases[] = {
        {std::make_shared<RectangleImpl>(nullptr, QRectF(0, 0, 10, 4)), QPointF(5, 2)},
        {std::make_shared<RoundRectangleImpl>(nullptr, QRectF(0, 0, 10, 4), 1, 1), QPointF(5, 2)},
        {std::make_shared<EllipseImpl>(nullptr, QPointF(3, 4), 2, 1), QPointF(3, 4)},
        {std::make_shared<ArcImpl>(nullptr, QRectF(-1, -1, 2, 2), 0, 180), QPointF(0, 1)},
    };
    for (const auto &[g, centre] : cases) {
        SCOPED_TRACE(g->name().toStdString());
        const auto pane = shownIn(g);
        const QPointF shown = child<gui::PointInformationWidget>(*pane, "centerPosWidget")->pos();
        EXPECT_NEAR(shown.x(), centre.x(), 1e-12);
        EXPECT_NEAR(shown.y(), centre.y(), 1e-12);
        EXPECT_EQ(shown, g->centroid());
        // The centre follows from the other values, so it must stay read-only even when the pane
        // as a whole is made editable.
        pane->setEditable(true);
        EXPECT_FALSE(child<gui::PointInformationWidget>(*pane, "centerPosWidget")->isEditable());
    }
}

TEST(GeometryPanes, RadiusLimitsComeWithTheFirstRadiusEdit)
{
    // The radius of 30 is more than half the width of 40, so this rectangle also shows how the
    // pane deals with a radius that the kind itself has cut down.
    const auto rect = std::make_shared<RoundRectangleImpl>(nullptr, QRectF(0, 0, 40, 10), 30, 8);
    const auto pane = shownIn(rect);
    auto *rx = child<gui::CoordinateLineEdit>(*pane, "radiusXValue");
    auto *ry = child<gui::CoordinateLineEdit>(*pane, "radiusYValue");
    // The radius shown is the rectangle's own (clamped by the kind, not by the edit).
    EXPECT_EQ(rx->value(), rect->xRadius());
    EXPECT_EQ(ry->value(), rect->yRadius());
    // Before the first radius edit the field has practically no upper limit.
    EXPECT_GT(rx->maximum(), 1e300);

    // One edit of the X radius sets both limits, each to half the side of the box at that moment:
    // 40 / 2 = 20 and 10 / 2 = 5.
    typeInto(rx, QStringLiteral("3"));
    EXPECT_EQ(rx->maximum(), 20);
    EXPECT_EQ(ry->maximum(), 5);
    EXPECT_TRUE(pane->geometryIsChanged());

    // Half of the new sides would be 50 and 30, but a box edit does not move the limits, so they
    // stay at 20 and 5.
    typeRect(*pane, QRectF(0, 0, 100, 60));
    EXPECT_EQ(rx->maximum(), 20);
    EXPECT_EQ(ry->maximum(), 5);
    const auto back = std::dynamic_pointer_cast<RoundRectangleImpl>(pane->transformedGeometry());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->xRadius(), 3);
    // Only the X radius was typed, so the Y radius must come through both edits as the original
    // rectangle had it.
    EXPECT_EQ(back->yRadius(), rect->yRadius());
    EXPECT_EQ(back->boundingRect(), QRectF(0, 0, 100, 60));
}

TEST(GeometryPanes, RoundRectangleUnitLabels)
{
    const auto pane = shownIn(std::make_shared<RoundRectangleImpl>(nullptr, QRectF(0, 0, 4, 2), 1, 1));
    cs::LinearUnit metre(QStringLiteral("m"), QStringLiteral("metre"), 1);
    metre.setUnitCode(cs::LinearUnit::Meters);
    // The Cyrillic letter differs from the Latin short name given above, so the labels can only
    // match if they show the localized name.
    metre.setLocalizedName(QStringLiteral("м"));
    pane->setShowUnits(cs::MapUnits(metre, cs::MapCalcUnits()));
    EXPECT_EQ(child<QLabel>(*pane, "radiusXUnits")->text(), QStringLiteral("м"));
    EXPECT_EQ(child<QLabel>(*pane, "radiusYUnits")->text(), QStringLiteral("м"));
    // Default units must clear the labels, not leave the previous name standing.
    pane->setShowUnits(cs::MapUnits());
    EXPECT_TRUE(child<QLabel>(*pane, "radiusXUnits")->text().isEmpty());
    EXPECT_TRUE(child<QLabel>(*pane, "radiusYUnits")->text().isEmpty());
}

TEST(GeometryPanes, ZeroWidthGivesNoTransformButTheArcDelegates)
{
    // The flag says whether a transform is still offered once the box has been typed to zero
    // width.
    const std::pair<geometry::GeometryPtr, bool> cases[] = {
        {std::make_shared<RectangleImpl>(nullptr, QRectF(0, 0, 10, 4)), false},
        {std::make_shared<RoundRectangleImpl>(nullptr, QRectF(0, 0, 10, 4), 1, 1), false},
        {std::make_shared<EllipseImpl>(nullptr, QPointF(5, 2), 5, 2), false},
        {std::make_shared<ArcImpl>(nullptr, QRectF(0, 0, 10, 4), 0, 90), true},
    };
    for (const auto &[g, transform] : cases) {
        SCOPED_TRACE(g->name().toStdString());
        const auto pane = shownIn(g);
        EXPECT_NE(pane->geometryTransform(nullptr), nullptr);
        // Left and right are both typed as 3. The first three kinds then give a null transform,
        // which callers have to check for, while the arc still returns one.
        typeRect(*pane, QRectF(3, 0, 0, 4));
        EXPECT_EQ(pane->geometryTransform(nullptr) != nullptr, transform);
    }
}

// A geometry of a kind the pane does not handle is ignored: the earlier geometry stays shown and
// the pane does not count as changed.
TEST(GeometryPanes, OtherKindLeavesThePaneAsItWas)
{
    const auto pane = shownIn(std::make_shared<RectangleImpl>(nullptr, QRectF(1, 2, 3, 4)));
    const auto point = std::make_shared<geometry::PointImpl>(nullptr, QPointF(7, 8));
    pane->setGeometry(point, point);
    EXPECT_EQ(child<gui::BoundingRectInformationWidget>(*pane, "boundingRectWidget")->boundingRect(), QRectF(1, 2, 3, 4));
    EXPECT_FALSE(pane->geometryIsChanged());

    for (const geometry::GeometryPtr &g : {geometry::GeometryPtr(std::make_shared<EllipseImpl>(nullptr, QPointF(5, 2), 5, 2)),
                                          geometry::GeometryPtr(std::make_shared<ArcImpl>(nullptr, QRectF(0, 0, 10, 4), 10, 20)),
                                          geometry::GeometryPtr(std::make_shared<RoundRectangleImpl>(nullptr, QRectF(0, 0, 10, 4), 1, 1))}) {
        const auto other = shownIn(g);
        other->setGeometry(point, point);
        EXPECT_FALSE(other->geometryIsChanged());
        // The earlier geometry must also still be the one handed back, so the ignored call may not
        // replace what the pane holds.
        EXPECT_TRUE(other->transformedGeometry()->isGeometryEqual(*g));
    }
}

TEST(GeometryPanes, ArcAngleEditKeepsItsEllipse)
{
    const auto quarter = std::make_shared<ArcImpl>(nullptr, QRectF(0, 0, 10, 4), 0, 90);
    const auto pane = shownIn(quarter);
    // A quarter arc covers only the part from 5 to 10 and from 2 to 4 of its ellipse's box. The
    // pane shows the box of the whole ellipse, 0 to 10 and 0 to 4.
    EXPECT_EQ(child<gui::BoundingRectInformationWidget>(*pane, "boundingRectWidget")->boundingRect(),
              quarter->ellipseRect());
    // The half degree shows that the fraction survives the spin box, and the checks below that the
    // start angle and the ellipse do not move with the end angle.
    typeAngle(*pane, "endAngleValue", QStringLiteral("135.5"));
    EXPECT_TRUE(pane->geometryIsChanged());
    const auto back = std::dynamic_pointer_cast<ArcImpl>(pane->transformedGeometry());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->ellipseRect(), quarter->ellipseRect());
    EXPECT_EQ(back->startAngle(), 0);
    EXPECT_EQ(back->endAngle(), 135.5);

    // The transform of a box edit maps the ellipse, as the rebuilt arc has it.
    typeRect(*pane, QRectF(0, 0, 20, 4));
    QRectF mapped;
    // The box was widened from 10 to 20, so the transform has to double x. Mapping the old ellipse
    // box must give the same box as rebuilding the arc, or the two ways of applying an edit would
    // disagree.
    ASSERT_TRUE(pane->geometryTransform(nullptr)->mapRect(quarter->ellipseRect(), mapped));
    EXPECT_EQ(mapped, std::dynamic_pointer_cast<ArcImpl>(pane->transformedGeometry())->ellipseRect());
}

TEST(GeometryPanes, ArcAnglesStayInTheirRange)
{
    const auto pane = shownIn(std::make_shared<ArcImpl>(nullptr, QRectF(0, 0, 10, 4), 10, 20));
    // Only the bounds are checked, so the box may either refuse the keys or clamp the value.
    typeAngle(*pane, "startAngleValue", QStringLiteral("-5"));
    EXPECT_GE(child<gui::DoubleSpinBox>(*pane, "startAngleValue")->value(), 0);
    typeAngle(*pane, "endAngleValue", QStringLiteral("400"));
    EXPECT_LE(child<gui::DoubleSpinBox>(*pane, "endAngleValue")->value(), 360);
}

TEST(GeometryPanes, ReadOnlyPanesRefuseEdits)
{
    const auto arc = shownIn(std::make_shared<ArcImpl>(nullptr, QRectF(0, 0, 10, 4), 10, 20));
    arc->setEditable(false);
    EXPECT_TRUE(child<gui::DoubleSpinBox>(*arc, "startAngleValue")->isReadOnly());
    EXPECT_FALSE(child<gui::BoundingRectInformationWidget>(*arc, "boundingRectWidget")->isEditable());
    const auto rounded = shownIn(std::make_shared<RoundRectangleImpl>(nullptr, QRectF(0, 0, 10, 4), 1, 1));
    rounded->setEditable(false);
    EXPECT_TRUE(child<gui::CoordinateLineEdit>(*rounded, "radiusYValue")->isReadOnly());
}

// Each pane rebuilt after an edit, written by our MIF writer and read by GDAL.
TEST(GeometryPanesAgainstGdal, RebuiltGeometriesHaveTheTypedExtents)
{
    struct Case
    {
        geometry::GeometryPtr shown;
        QRectF typed;
    };
    // The order matters: it decides the order of the clauses, the ids in the MID file and the rows
    // compared at the end.
    const Case cases[] = {
        {readKind<RectangleImpl>().front(), QRectF(2, 3, 10, 5)},
        {readKind<RoundRectangleImpl>().front(), QRectF(-4, -2, 8, 6)},
        {readKind<EllipseImpl>().front(), QRectF(10, 20, 100, 50)},
        {std::make_shared<ArcImpl>(nullptr, QRectF(0, 0, 10, 4), 0, 90), QRectF(0, 0, 30, 10)},
        {std::make_shared<ArcImpl>(nullptr, QRectF(0, 0, 10, 4), 30, 200), QRectF(-10, 5, 40, 20)},
    };
    const FamilyMifService mif;
    QStringList clauses;
    std::vector<QRectF> expected;
    for (const Case &c : cases) {
        const auto pane = shownIn(c.shown);
        typeRect(*pane, c.typed);
        const geometry::GeometryPtr rebuilt = pane->transformedGeometry();
        clauses << mif.service().save(rebuilt);
        // An arc covers its own part of the typed ellipse box.
        expected.push_back(typeid(*rebuilt) == typeid(ArcImpl) ? rebuilt->boundingRect() : c.typed);
    }
    const QString path = norvia::testing::newScratchDir() + QStringLiteral("/panes.mif");
    {
        // The inner block closes both files before GDAL opens them; otherwise buffered text might
        // not be on disk yet.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("Version 300\nCharset \"Neutral\"\nDelimiter \",\"\nColumns 1\n  id Integer\nData\n\n");
        file.write(clauses.join(QLatin1Char('\n')).toUtf8() + '\n');
        QFile midFile(QString(path).replace(QStringLiteral(".mif"), QStringLiteral(".mid")));
        ASSERT_TRUE(midFile.open(QIODevice::WriteOnly));
        // One id for each case. A new case needs another line here, as the MID file holds one
        // record per object.
        midFile.write("1\n2\n3\n4\n5\n");
    }
    const auto rows = norvia::testing::readGdalRows(path);
    ASSERT_TRUE(rows.has_value());
    ASSERT_EQ(rows->size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const OGREnvelope &e = (*rows)[i].envelope;
        const QRectF &r = expected[i];
        // GDAL reads curves as polylines: its envelope lies within a small part of the box.
        const double tolerance = 1e-3 * std::max(r.width(), r.height());
        EXPECT_NEAR(e.MinX, r.left(), tolerance);
        EXPECT_NEAR(e.MaxX, r.right(), tolerance);
        EXPECT_NEAR(e.MinY, r.top(), tolerance);
        EXPECT_NEAR(e.MaxY, r.bottom(), tolerance);
    }
}

} // namespace
