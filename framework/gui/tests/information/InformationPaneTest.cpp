/*
 * Checks the widgets that show and edit the place of a geometry, from the single number field up
 * to the pane around them. A coordinate field turns text into a number and back; the point and
 * rectangle widgets compare what was given with what is shown and express the difference as a
 * transform. A geometry pane passes this on from its inner widget, and the properties widget
 * relays the signals of the pane and of a style wrapper. Giving a position or rectangle is no
 * edit, while moving it or changing its fields is.
 */
#include <norvia/gui/CoordinateLineEdit.h>
#include <norvia/gui/GeometryInformation.h>
#include <norvia/gui/InformationWidgets.h>
#include <norvia/gui/ItemPropertiesWidget.h>

#include <norvia/geometry/PointImpl.h>
#include <norvia/render/SimpleStyles.h>

#include <QLocale>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>

using namespace norvia;

TEST(CoordinateLineEdit, ParsesDecimalAndDegreeTexts)
{
    struct Case { const char *text; bool ok; double value; };
    // Degree texts add up as degrees + minutes / 60 + seconds / 3600: 55°45'30" is 55 + 0.75 +
    // 0.00833 = 55.75833. A minus sign, W or S turns the whole sum, so -55°30' is -55.5 and not
    // -54.5. Minutes and seconds stay below 60, hence 61' and 60" fail.
    const Case cases[] = {
        {"12.5", true, 12.5},
        {" -3 ", true, -3},
        {"12,5", true, 12.5},
        {"1e3", true, 1000},
        {"55°45'30\"", true, 55 + 45 / 60.0 + 30 / 3600.0},
        {"55 45 30", true, 55 + 45 / 60.0 + 30 / 3600.0},
        {"55°45.5'", true, 55 + 45.5 / 60.0},
        {"-55°30'", true, -55.5},
        {"37°30'W", true, -37.5},
        {"37°30′15″ s", true, -(37.5 + 15 / 3600.0)},
        {"55°61'", false, 0},
        {"55°10'60\"", false, 0},
        {"abc", false, 0},
        {"", false, 0},
        {"nan", false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        double value = 0;
        // The C locale has a point as its decimal sign, so the case "12,5" shows that a comma is
        // taken as well.
        EXPECT_EQ(gui::CoordinateLineEdit::parse(QString::fromUtf8(c.text), QLocale::c(), value), c.ok);
        // The number is compared after a success alone; what a failed parse leaves in it is not
        // fixed here.
        if (c.ok) {
            EXPECT_NEAR(value, c.value, 1e-12);
        }
    }
}

TEST(CoordinateLineEdit, KeepsTheExactValueBehindItsRoundedText)
{
    gui::CoordinateLineEdit edit;
    edit.setLocale(QLocale::c());
    edit.setDecimals(3);
    edit.setValue(37.123456789);
    EXPECT_EQ(edit.text(), QStringLiteral("37.123"));
    // Compared exactly: reading the text back would give 37.123.
    EXPECT_EQ(edit.value(), 37.123456789) << "an untouched text must not read as an edit";

    edit.setText(QStringLiteral("1,5"));
    EXPECT_EQ(edit.value(), 1.5);
    edit.setText(QStringLiteral("oops"));
    // The last valid value is the one from setValue. The 1,5 typed in between was read from the
    // text but did not replace it.
    EXPECT_EQ(edit.value(), 37.123456789) << "no number reads as the last valid value";

    edit.setRange(0, 10);
    // A new range clamps the held value at once, from 37.123456789 down to 10, and the text
    // follows with its three decimals.
    EXPECT_EQ(edit.value(), 10);
    EXPECT_EQ(edit.text(), QStringLiteral("10.000"));
    edit.setValue(-4);
    // A value below the range is moved to its lower end, not refused.
    EXPECT_EQ(edit.value(), 0);

    // Widened first, or the negative value below would be clamped to 0.
    edit.setRange(-180, 180);
    edit.setDecimals(6);
    edit.setDegreeAsDDMMSS(true);
    edit.setValue(-(55 + 45 / 60.0 + 30.25 / 3600.0));
    // The sign stands once before the degrees, and 30.25 seconds keep two decimals.
    EXPECT_EQ(edit.text(), QStringLiteral("-55°45'30.25\""));
    edit.setValue(0.5);
    // Minutes and seconds are padded to two digits, degrees are not.
    EXPECT_EQ(edit.text(), QStringLiteral("0°30'00.00\""));
}

TEST(PointInformationWidget, AMoveIsAnEditAndATranslation)
{
    gui::PointInformationWidget widget;
    QSignalSpy changed(&widget, &gui::GeometryInformationWidget::geometryChanged);
    // Six decimals, so that a rounded display, if taken for the value, would show up as a false
    // edit.
    widget.setPos(QPointF(100.123456, -5));
    EXPECT_FALSE(widget.geometryIsChanged());
    EXPECT_EQ(changed.count(), 0) << "setting the point is no edit";
    EXPECT_TRUE(widget.affineTransform().isIdentity());

    // Both coordinates change, yet a single signal is expected.
    widget.moveBy(QPointF(10, 2));
    EXPECT_TRUE(widget.geometryIsChanged());
    ASSERT_EQ(changed.count(), 1);
    EXPECT_TRUE(changed.at(0).at(0).toBool());
    // The given position stays where it was; the transform is the way from it to the shown one.
    EXPECT_EQ(widget.givenPos(), QPointF(100.123456, -5));
    const geometry::TransformPtr move = widget.geometryTransform(nullptr);
    ASSERT_TRUE(move);
    // A point away from the shown one proves a plain shift: (1, 1) + (10, 2) = (11, 3).
    QPointF p(1, 1);
    ASSERT_TRUE(move->mapPoint(p));
    EXPECT_NEAR(p.x(), 11, 1e-9);
    EXPECT_NEAR(p.y(), 3, 1e-9);

    widget.setEditable(false);
    for (auto *edit : widget.findChildren<gui::CoordinateLineEdit *>())
        EXPECT_TRUE(edit->isReadOnly());
}

TEST(BoundingRectInformationWidget, TransformMapsTheGivenRectangleOntoTheShownOne)
{
    // The transform must take from to to; both are unused where hasTransform is false.
    struct Case {
        const char *name;
        QRectF given;
        QRectF shown;
        gui::DegenerateTransform mode;
        bool hasTransform;
        QPointF from, to;
    };
    // Rectangles are x, y, width, height. "wider" scales x by 20 / 10 = 2, so (10, 20) goes to
    // (20, 20). The flat line has no height to scale by: x doubles from 5 to 10, and y just moves
    // by 7 - 3 = 4, from 3 to 7. A width of -5 puts the maximum below the minimum, which gives no
    // transform.
    const Case cases[] = {
        {"wider", {0, 0, 10, 20}, {0, 0, 20, 20}, gui::DegenerateTransform::MoveOnly, true, {10, 20}, {20, 20}},
        {"moved", {0, 0, 10, 20}, {5, -5, 10, 20}, gui::DegenerateTransform::MoveOnly, true, {1, 1}, {6, -4}},
        {"a flat line moves its zero side", {0, 3, 10, 0}, {0, 7, 20, 0}, gui::DegenerateTransform::MoveOnly, true, {5, 3}, {10, 7}},
        {"refused for a flat line", {0, 3, 10, 0}, {0, 7, 20, 0}, gui::DegenerateTransform::Refuse, false, {}, {}},
        {"turned inside out", {0, 0, 10, 20}, {0, 0, -5, 20}, gui::DegenerateTransform::MoveOnly, false, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        gui::BoundingRectInformationWidget widget;
        widget.enableDegenerateTransform(c.mode);
        widget.setBoundingRect(c.given);
        EXPECT_FALSE(widget.geometryIsChanged());
        auto edits = widget.findChildren<gui::CoordinateLineEdit *>();
        ASSERT_EQ(edits.size(), 4);
        // Minimum x, minimum y, maximum x, maximum y in the order they are made.
        edits[0]->setValue(c.shown.left());
        edits[1]->setValue(c.shown.top());
        // Set as text, unlike its neighbours, so typed input is covered along with set values.
        edits[2]->setText(QString::number(c.shown.left() + c.shown.width()));
        edits[3]->setValue(c.shown.top() + c.shown.height());
        // Holds for the refused cases too: a changed geometry doesn't promise a transform, so
        // callers have to test the pointer.
        EXPECT_TRUE(widget.geometryIsChanged());
        const geometry::TransformPtr transform = widget.geometryTransform(nullptr);
        ASSERT_EQ(bool(transform), c.hasTransform);
        if (!transform)
            continue;
        // A copy, because mapPoint writes its result into its argument.
        QPointF p = c.from;
        ASSERT_TRUE(transform->mapPoint(p));
        EXPECT_NEAR(p.x(), c.to.x(), 1e-9);
        EXPECT_NEAR(p.y(), c.to.y(), 1e-9);
    }
}

namespace {

// A pane of points that records how it was filled.
class PointPane : public gui::TypedGeometryInformation<geometry::PointImpl>
{
public:
    // Member initialisers run before this body, so position already exists. The connection makes
    // an edit of the inner widget an edit of the pane.
    PointPane()
    {
        connect(position, &gui::GeometryInformationWidget::geometryChanged, this,
                &gui::GeometryInformationWidget::onGeometryChanged);
    }

    int inits = 0;
    gui::PointInformationWidget *position = new gui::PointInformationWidget(this);

    bool geometryIsChanged() const override { return position->geometryIsChanged(); }
    geometry::TransformPtr geometryTransform(const cs::CoordSystemPtr &system) const override
    {
        return position->geometryTransform(system);
    }

protected:
    // Counts each call, even one where typedGeometry gives null and the position stays as it was.
    void init_impl() override
    {
        ++inits;
        if (auto point = typedGeometry())
            position->setPos(point->point());
    }
};

class RecordingWrapper : public gui::StyleWrapper
{
public:
    // The flag lives outside the wrapper, as it is read after the wrapper is gone, and must
    // outlive it.
    explicit RecordingWrapper(bool *destroyed) : m_destroyed(destroyed) {}
    ~RecordingWrapper() override { *m_destroyed = true; }
    render::StylePtr style() const override { return m_style; }
    // Stores the style before notifying, so a listener that asks for style() in the callback gets
    // the new one.
    void change(render::StylePtr style)
    {
        m_style = std::move(style);
        notifyChanged();
    }

private:
    bool *m_destroyed;
    render::StylePtr m_style;
};

} // namespace

TEST(GeometryInformation, FillsFromTheShownGeometryOfItsKind)
{
    PointPane pane;
    // NaN and not (0, 0), which would be a real place.
    EXPECT_TRUE(std::isnan(pane.centroid().x())) << "no geometry, no centroid";
    const auto point = std::make_shared<geometry::PointImpl>(nullptr, 3, 4);
    pane.setGeometry(point, point);
    EXPECT_EQ(pane.inits, 1);
    EXPECT_EQ(pane.typedGeometry(), point);
    EXPECT_EQ(pane.position->pos(), QPointF(3, 4));
    EXPECT_EQ(pane.centroid(), QPointF(3, 4));
    EXPECT_FALSE(pane.transformedGeometry());
    EXPECT_FALSE(pane.style());
    EXPECT_FALSE(pane.flags(gui::RoleFlags::EditsOwnStyle).isValid());

    QSignalSpy units(&pane, &gui::GeometryInformationWidget::geometryChanged);
    pane.position->setShowUnits(cs::MapUnits());
    // Other units change how the numbers look, not the geometry, so no edit is reported.
    EXPECT_EQ(units.count(), 0);
}

TEST(ItemPropertiesWidget, RelaysThePaneAndOwnsTheWrapper)
{
    bool destroyed = false;
    {
        // Neither the pane nor the wrapper is deleted here: the widget takes both over.
        auto *pane = new PointPane;
        auto *wrapper = new RecordingWrapper(&destroyed);
        gui::ItemPropertiesWidget widget(pane, wrapper);
        EXPECT_EQ(pane->parentWidget(), &widget);
        EXPECT_TRUE(wrapper->hasChangeCallback());

        QSignalSpy styles(&widget, &gui::ItemPropertiesWidget::styleChanged);
        QSignalSpy geometries(&widget, &gui::ItemPropertiesWidget::geometryChanged);
        const auto style = std::make_shared<render::PointStyleImpl>(Qt::red);
        wrapper->change(style);
        EXPECT_EQ(styles.count(), 1);
        EXPECT_EQ(widget.style(), style);
        pane->position->moveBy(QPointF(1, 0));
        // The move passes from the position widget through the pane to the properties widget and
        // must come out as one signal.
        ASSERT_EQ(geometries.count(), 1);
        EXPECT_TRUE(geometries.at(0).at(0).toBool());
        // Checked before the block ends, so that the flag below can be set by nothing but the
        // widget's end.
        EXPECT_FALSE(destroyed);
    }
    EXPECT_TRUE(destroyed);

    // Both parts may be missing; the style is then null.
    gui::ItemPropertiesWidget empty(nullptr, nullptr);
    EXPECT_FALSE(empty.style());
}
