/*
 * Shows rectangles, ellipses, rounded rectangles and arcs as editable numbers and turns the edited
 * numbers back into geometry. In each pane init_impl loads the item into the fields,
 * geometryIsChanged tells whether the fields have moved away from it, and transformedGeometry
 * builds a new geometry, which fromView converts from display units to the item's coordinate
 * system. Apart from the rectangle pane, they keep m_copy, a clone taken at loading, as the
 * baseline for comparison and for giving back unedited values exactly. geometryTransform is the
 * other route: it hands out the transform of the bounding box.
 */
#include <norvia/tabgui/GeometryInformationPanes.h>

#include "ui_ArcGeometryInformationWidget.h"
#include "ui_EllipseGeometryInformationWidget.h"
#include "ui_RectangleGeometryInformationWidget.h"
#include "ui_RoundRectangleGeometryInformationWidget.h"

#include "PaneSupport.h"

#include <norvia/geometry/ViewTransform.h>

#include <QSignalBlocker>

namespace norvia {

namespace {

using panes::ChildSignalsBlocked;

// The geometry turned from the display unit into the system's coordinates.
geometry::GeometryPtr fromView(const geometry::Geometry &shown, const cs::CoordSystemPtr &coordSystem,
                               const cs::MapUnits &units)
{
    // Without a transform the result is null, so whoever calls transformedGeometry has to check
    // what comes back.
    const std::unique_ptr<geometry::Transform> transform = geometry::transformFromView(coordSystem, units.coordUnit());
    if (!transform)
        return nullptr;
    // Units that need no scaling leave the values exact.
    if (const auto *qt = dynamic_cast<const geometry::TransformQt *>(transform.get()); qt && qt->transform().isIdentity())
        return shown.clone();
    return shown.transformed(*transform);
}

// A private copy of the shown geometry.
template <class T>
std::shared_ptr<T> copyOf(const std::shared_ptr<T> &geometry)
{
    // The clone keeps the baseline fixed even if the item's own geometry is altered later. The
    // cast is needed because the clone is held through the base type.
    return std::dynamic_pointer_cast<T>(geometry::GeometryPtr(geometry->clone()));
}

// Without a geometry the system is null, and transformedGeometry passes that null on to both the
// new geometry and fromView.
cs::CoordSystemPtr systemOf(const geometry::GeometryPtr &geometry)
{
    return geometry ? geometry->coordSystem() : nullptr;
}

// The rectangle the box shows; the one it was given while it is untouched,
// so that edges far from 0 do not come back through their difference.
QRectF shownRect(const gui::BoundingRectInformationWidget &box)
{
    return box.geometryIsChanged() ? box.boundingRect() : box.givenRect();
}

// A rectangle the transform can scale: both sides longer than 0.
bool hasArea(const QRectF &rect)
{
    // A 10 by 0 box fails, and so does one with a negative or NaN side.
    return rect.width() > 0 && rect.height() > 0;
}

void showUnitsOn(const cs::MapUnits &units, gui::GeometryWidget &rect, gui::GeometryWidget &centre)
{
    rect.setShowUnits(units);
    centre.setShowUnits(units);
}

} // namespace

// Rectangle.

RectangleGeometryInformationWidget::RectangleGeometryInformationWidget(QWidget *parent)
    : RectGeometryInformation(parent)
    , m_ui(std::make_unique<Ui::RectangleGeometryInformationWidget>())
{
    m_ui->setupUi(this);
    // The box is told to refuse flat rectangles itself; geometryTransform also checks hasArea
    // before asking it.
    m_ui->boundingRectWidget->enableDegenerateTransform(gui::DegenerateTransform::Refuse);
}

RectangleGeometryInformationWidget::~RectangleGeometryInformationWidget() = default;

void RectangleGeometryInformationWidget::init_impl()
{
    // If there is no item of the pane's type, the fields keep what they last showed.
    const auto rect = typedGeometry();
    if (!rect)
        return;
    // Held until the function returns, so that filling the fields does not pass for an edit by the
    // user.
    const ChildSignalsBlocked blocked(*this);
    m_ui->boundingRectWidget->setBoundingRect(rect->boundingRect());
    m_ui->centerPosWidget->setPos(centroid());
}

// Works without a copy, since the box remembers the rectangle it was given and shownRect returns
// that one while nothing is edited. If the item is not a RectangleImpl, the coordinate system is
// null.
geometry::GeometryPtr RectangleGeometryInformationWidget::transformedGeometry()
{
    const auto item = std::dynamic_pointer_cast<geometry::RectangleImpl>(itemGeometry());
    const cs::CoordSystemPtr system = systemOf(item);
    return fromView(geometry::RectangleImpl(system, shownRect(*m_ui->boundingRectWidget)), system, showUnits());
}

// Null means there is no transform to apply. A shape squeezed to zero width or height could not be
// stretched back by a later scaling.
geometry::TransformPtr RectangleGeometryInformationWidget::geometryTransform(const cs::CoordSystemPtr &coordSystem) const
{
    if (!hasArea(m_ui->boundingRectWidget->boundingRect()))
        return nullptr;
    return m_ui->boundingRectWidget->geometryTransform(coordSystem);
}

bool RectangleGeometryInformationWidget::geometryIsChanged() const
{
    return m_ui->boundingRectWidget->geometryIsChanged();
}

void RectangleGeometryInformationWidget::onEditableChanged()
{
    m_ui->boundingRectWidget->setEditable(isEditable());
    // The centre follows from the rectangle, so it stays read-only even while the rest of the pane
    // can be edited.
    m_ui->centerPosWidget->setEditable(false);
}

void RectangleGeometryInformationWidget::onUnitChanged()
{
    showUnitsOn(showUnits(), *m_ui->boundingRectWidget, *m_ui->centerPosWidget);
}

// Ellipse.

EllipseGeometryInformationWidget::EllipseGeometryInformationWidget(QWidget *parent)
    : RectGeometryInformation(parent)
    , m_ui(std::make_unique<Ui::EllipseGeometryInformationWidget>())
{
    m_ui->setupUi(this);
    m_ui->boundingRectWidget->enableDegenerateTransform(gui::DegenerateTransform::Refuse);
}

EllipseGeometryInformationWidget::~EllipseGeometryInformationWidget() = default;

void EllipseGeometryInformationWidget::init_impl()
{
    const auto ellipse = typedGeometry();
    if (!ellipse)
        return;
    const ChildSignalsBlocked blocked(*this);
    // Until this is set, geometryIsChanged stays false and transformedGeometry has no exact values
    // to fall back on.
    m_copy = copyOf(ellipse);
    m_ui->boundingRectWidget->setBoundingRect(ellipse->boundingRect());
    m_ui->centerPosWidget->setPos(ellipse->center());
}

geometry::GeometryPtr EllipseGeometryInformationWidget::transformedGeometry()
{
    const cs::CoordSystemPtr system = systemOf(m_copy);
    // An untouched box gives the ellipse back exactly, not through its rounded edges.
    if (m_copy && !m_ui->boundingRectWidget->geometryIsChanged())
        return fromView(geometry::EllipseImpl(system, m_copy->center(), m_copy->majorSemiAxis(), m_copy->minorSemiAxis()),
                        system, showUnits());
    // The edited box supplies centre and semi-axes: x 10, y 20, width 40 and height 10 become
    // centre (30, 25) with semi-axes 20 and 5.
    const QRectF r = m_ui->boundingRectWidget->boundingRect();
    const geometry::EllipseImpl ellipse(system, QPointF(r.x() + 0.5 * r.width(), r.y() + 0.5 * r.height()),
                                        0.5 * r.width(), 0.5 * r.height());
    return fromView(ellipse, system, showUnits());
}

geometry::TransformPtr EllipseGeometryInformationWidget::geometryTransform(const cs::CoordSystemPtr &coordSystem) const
{
    if (!hasArea(m_ui->boundingRectWidget->boundingRect()))
        return nullptr;
    return m_ui->boundingRectWidget->geometryTransform(coordSystem);
}

bool EllipseGeometryInformationWidget::geometryIsChanged() const
{
    // Before an item is loaded there is nothing to compare with, so the pane counts as unchanged.
    return m_copy && m_ui->boundingRectWidget->geometryIsChanged();
}

void EllipseGeometryInformationWidget::onEditableChanged()
{
    m_ui->boundingRectWidget->setEditable(isEditable());
    m_ui->centerPosWidget->setEditable(false);
}

void EllipseGeometryInformationWidget::onUnitChanged()
{
    showUnitsOn(showUnits(), *m_ui->boundingRectWidget, *m_ui->centerPosWidget);
}

// Rounded rectangle.

RoundRectangleGeometryInformationWidget::RoundRectangleGeometryInformationWidget(QWidget *parent)
    : RectGeometryInformation(parent)
    , m_ui(std::make_unique<Ui::RoundRectangleGeometryInformationWidget>())
{
    m_ui->setupUi(this);
    m_ui->centerPosWidget->setEditable(false);
    m_ui->boundingRectWidget->enableDegenerateTransform(gui::DegenerateTransform::Refuse);
    // Only the lower limits are fixed here; the upper ones depend on the box and come from
    // setRadiusLimits.
    m_ui->radiusXValue->setMinimum(0);
    m_ui->radiusYValue->setMinimum(0);
    // Only a report of an actual change is passed on; geometryChanged(false) is dropped.
    connect(m_ui->boundingRectWidget, &gui::GeometryInformationWidget::geometryChanged, this, [this](bool changed) {
        if (changed)
            onGeometryChanged();
    });
    // textChanged also fires when code changes the text, not just for typing, which is why
    // init_impl sets the radii with the child signals blocked.
    connect(m_ui->radiusXValue, &QLineEdit::textChanged, this, &RoundRectangleGeometryInformationWidget::onRadiusChange);
    connect(m_ui->radiusYValue, &QLineEdit::textChanged, this, &RoundRectangleGeometryInformationWidget::onRadiusChange);
}

RoundRectangleGeometryInformationWidget::~RoundRectangleGeometryInformationWidget() = default;

void RoundRectangleGeometryInformationWidget::init_impl()
{
    const auto rect = typedGeometry();
    if (!rect)
        return;
    const ChildSignalsBlocked blocked(*this);
    m_copy = copyOf(rect);
    m_ui->boundingRectWidget->setBoundingRect(rect->boundingRect());
    m_ui->centerPosWidget->setPos(centroid());
    m_ui->radiusXValue->setValue(rect->xRadius());
    m_ui->radiusYValue->setValue(rect->yRadius());
}

// Picks its source field by field: shownRect gives the original rectangle while the box is
// untouched, and takenValue is handed the copy's radius along with the field. Without a copy the
// radius fields are read directly.
geometry::GeometryPtr RoundRectangleGeometryInformationWidget::transformedGeometry()
{
    const cs::CoordSystemPtr system = systemOf(m_copy);
    const double rx = m_copy ? panes::takenValue(*m_ui->radiusXValue, m_copy->xRadius()) : m_ui->radiusXValue->value();
    const double ry = m_copy ? panes::takenValue(*m_ui->radiusYValue, m_copy->yRadius()) : m_ui->radiusYValue->value();
    return fromView(geometry::RoundRectangleImpl(system, shownRect(*m_ui->boundingRectWidget), rx, ry), system,
                    showUnits());
}

geometry::TransformPtr RoundRectangleGeometryInformationWidget::geometryTransform(
    const cs::CoordSystemPtr &coordSystem) const
{
    if (!hasArea(m_ui->boundingRectWidget->boundingRect()))
        return nullptr;
    return m_ui->boundingRectWidget->geometryTransform(coordSystem);
}

// One edited field is enough. The radii are compared with the copy, while the box keeps track of
// its own edits.
bool RoundRectangleGeometryInformationWidget::geometryIsChanged() const
{
    if (!m_copy)
        return false;
    return panes::shownDiffers(*m_ui->radiusXValue, m_copy->xRadius())
        || panes::shownDiffers(*m_ui->radiusYValue, m_copy->yRadius()) || m_ui->boundingRectWidget->geometryIsChanged();
}

// A radius may reach half its side, the point where two corner arcs meet: a 40 by 10 box allows 20
// across and 5 down.
void RoundRectangleGeometryInformationWidget::setRadiusLimits(double width, double height)
{
    m_ui->radiusXValue->setMaximum(width / 2);
    m_ui->radiusYValue->setMaximum(height / 2);
}

// Brings the limits in line with the current box first, then reports the edit.
void RoundRectangleGeometryInformationWidget::onRadiusChange()
{
    {
        // Lowering a maximum can clamp a radius and change its text, which would call
        // onRadiusChange again from inside itself. The inner scope lifts the blocking before
        // onGeometryChanged runs.
        const QSignalBlocker x(m_ui->radiusXValue);
        const QSignalBlocker y(m_ui->radiusYValue);
        setRadiusLimits(m_ui->boundingRectWidget->boundingRect().size());
    }
    onGeometryChanged();
}

void RoundRectangleGeometryInformationWidget::onEditableChanged()
{
    m_ui->boundingRectWidget->setEditable(isEditable());
    // Read-only fields, unlike disabled ones, still let the user select and copy the numbers.
    m_ui->radiusXValue->setReadOnly(!isEditable());
    m_ui->radiusYValue->setReadOnly(!isEditable());
    m_ui->centerPosWidget->setEditable(false);
}

void RoundRectangleGeometryInformationWidget::onUnitChanged()
{
    showUnitsOn(showUnits(), *m_ui->boundingRectWidget, *m_ui->centerPosWidget);
    const cs::LinearUnit &unit = showUnits().coordUnit();
    // An invalid unit leaves both radius labels blank.
    const QString name = unit.isValid() ? unit.localizedName() : QString();
    m_ui->radiusXUnits->setText(name);
    m_ui->radiusYUnits->setText(name);
}

// Arc.

ArcGeometryInformationWidget::ArcGeometryInformationWidget(QWidget *parent)
    : TypedGeometryInformation(parent)
    , m_ui(std::make_unique<Ui::ArcGeometryInformationWidget>())
{
    m_ui->setupUi(this);
    for (gui::DoubleSpinBox *box : {m_ui->startAngleValue, m_ui->endAngleValue}) {
        // The range is set before connecting, so a value it clamps is not reported as an edit.
        box->setRange(0, 360);
        connect(box, &gui::DoubleSpinBox::textChanged, this, [this] { onGeometryChanged(); });
    }
    m_ui->centerPosWidget->setEditable(false);
}

ArcGeometryInformationWidget::~ArcGeometryInformationWidget() = default;

// Loads the full ellipse rather than the extent of the arc. A quarter arc from 0 to 90 degrees on
// a circle of radius 10 spans only 10 by 10, while its ellipse rectangle is 20 by 20; rebuilding
// from the smaller box would shrink the arc.
void ArcGeometryInformationWidget::init_impl()
{
    const auto arc = typedGeometry();
    if (!arc)
        return;
    const ChildSignalsBlocked blocked(*this);
    m_copy = copyOf(arc);
    // The rectangle of the arc's ellipse: the one the rebuilt arc is made from.
    m_ui->boundingRectWidget->setBoundingRect(arc->ellipseRect());
    m_ui->startAngleValue->setValue(arc->startAngle());
    m_ui->endAngleValue->setValue(arc->endAngle());
    m_ui->centerPosWidget->setPos(centroid());
}

// Angles and ellipse are taken separately. If only an angle was edited, the copy's centre and
// radii are used, so the ellipse does not drift by going through a box and back.
geometry::GeometryPtr ArcGeometryInformationWidget::transformedGeometry()
{
    const cs::CoordSystemPtr system = systemOf(m_copy);
    const double start = m_copy ? panes::takenValue(*m_ui->startAngleValue, m_copy->startAngle())
                                : m_ui->startAngleValue->value();
    const double end = m_copy ? panes::takenValue(*m_ui->endAngleValue, m_copy->endAngle()) : m_ui->endAngleValue->value();
    if (m_copy && !m_ui->boundingRectWidget->geometryIsChanged())
        return fromView(geometry::ArcImpl(system, m_copy->center(), m_copy->xRadius(), m_copy->yRadius(), start, end),
                        system, showUnits());
    return fromView(geometry::ArcImpl(system, m_ui->boundingRectWidget->boundingRect(), start, end), system,
                    showUnits());
}

// A flat box is left to the box widget to judge; the other three panes check hasArea first.
geometry::TransformPtr ArcGeometryInformationWidget::geometryTransform(const cs::CoordSystemPtr &coordSystem) const
{
    return m_ui->boundingRectWidget->geometryTransform(coordSystem);
}

// Either angle or the box can mark the arc as changed; with no copy the answer is false.
bool ArcGeometryInformationWidget::geometryIsChanged() const
{
    if (!m_copy)
        return false;
    return panes::shownDiffers(*m_ui->startAngleValue, m_copy->startAngle())
        || panes::shownDiffers(*m_ui->endAngleValue, m_copy->endAngle()) || m_ui->boundingRectWidget->geometryIsChanged();
}

void ArcGeometryInformationWidget::onEditableChanged()
{
    m_ui->boundingRectWidget->setEditable(isEditable());
    m_ui->startAngleValue->setReadOnly(!isEditable());
    m_ui->endAngleValue->setReadOnly(!isEditable());
    m_ui->centerPosWidget->setEditable(false);
}

void ArcGeometryInformationWidget::onUnitChanged()
{
    showUnitsOn(showUnits(), *m_ui->boundingRectWidget, *m_ui->centerPosWidget);
}

} // namespace norvia
