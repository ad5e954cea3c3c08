/*
 * Lets the user edit a geometry's position or bounding rectangle as numbers and turns the edit
 * into a transform. Both widgets remember the values they were given and compare them with what
 * the fields show: the point widget derives a shift, the rectangle widget a scale and shift for
 * each axis. Setting new given values therefore starts a new comparison, while typing changes just
 * the fields. A change of unit updates the labels and the number of decimals.
 */
#include <norvia/gui/InformationWidgets.h>

#include <norvia/gui/CoordinateLineEdit.h>

#include <norvia/utils/Numbers.h>

#include <QGridLayout>
#include <QLabel>

namespace norvia::gui {

namespace {

constexpr double Precision = 1e12;

CoordinateLineEdit *addRow(QGridLayout *grid, int row, int column, const QString &label, QList<QLabel *> &units,
                           GeometryInformationWidget *owner)
{
    // A row takes three grid columns, for label, field and unit, so a second group beside the
    // first starts at column 3.
    grid->addWidget(new QLabel(label, owner), row, column);
    auto *edit = new CoordinateLineEdit(owner);
    grid->addWidget(edit, row, column + 1);
    auto *unit = new QLabel(owner);
    grid->addWidget(unit, row, column + 2);
    units.append(unit);
    // textEdited reports the user's typing and not text set by code, so filling the fields does
    // not count as an edit.
    QObject::connect(edit, &QLineEdit::textEdited, owner, &GeometryInformationWidget::onGeometryChanged);
    return edit;
}

void showUnitName(const QList<QLabel *> &labels, const cs::MapUnits &units)
{
    const QString name = units.coordUnit().isValid() ? units.coordUnit().localizedName() : QString();
    for (QLabel *label : labels)
        label->setText(name);
}

bool sameRect(const QRectF &a, const QRectF &b)
{
    return utils::fuzzyEq(a.left(), b.left(), Precision) && utils::fuzzyEq(a.top(), b.top(), Precision)
        && utils::fuzzyEq(a.right(), b.right(), Precision) && utils::fuzzyEq(a.bottom(), b.bottom(), Precision);
}

// One axis of the map from [from0, from0 + fromSize] onto [to0, to0 + toSize].
bool axis(double from0, double fromSize, double to0, double toSize, DegenerateTransform mode, double &scale, double &shift)
{
    // A zero size gives no ratio to scale by. Unless that is refused, the scale stays 1 and the
    // start is moved: from 10 to 12 gives a shift of 2.
    if (fromSize == 0.0) {
        if (mode == DegenerateTransform::Refuse)
            return false;
        scale = 1.0;
        shift = to0 - from0;
        return true;
    }
    // Example: from 10 with size 5 to 20 with size 10 gives scale 2 and shift 20 - 10 * 2 = 0, so
    // 10 maps to 20 and 15 to 30.
    scale = toSize / fromSize;
    shift = to0 - from0 * scale;
    return true;
}

} // namespace

PointInformationWidget::PointInformationWidget(QWidget *parent)
    : GeometryInformationWidget(parent)
{
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    QList<QLabel *> units;
    m_x = addRow(grid, 0, 0, tr("X:"), units, this);
    m_y = addRow(grid, 1, 0, tr("Y:"), units, this);
    m_xUnit = units.at(0);
    m_yUnit = units.at(1);
    showPos(QPointF(0, 0));
}

PointInformationWidget::~PointInformationWidget() = default;

void PointInformationWidget::showPos(const QPointF &pos)
{
    m_x->setValue(pos.x());
    m_y->setValue(pos.y());
}

void PointInformationWidget::setPos(const QPointF &pos)
{
    // This is the reference for geometryIsChanged() and affineTransform(). showPos() leaves it
    // alone, which is what lets moveBy() register as a change.
    m_given = pos;
    showPos(pos);
}

QPointF PointInformationWidget::pos() const
{
    return QPointF(m_x->value(), m_y->value());
}

void PointInformationWidget::moveBy(const QPointF &offset)
{
    // Offsets add up because m_given stays put: from (10, 10), two moves by (2, 0) give a
    // transform that shifts by (4, 0).
    showPos(pos() + offset);
    // Reported by hand, since fields filled by code do not send textEdited.
    onGeometryChanged();
}

QTransform PointInformationWidget::affineTransform() const
{
    const QPointF offset = pos() - m_given;
    return QTransform::fromTranslate(offset.x(), offset.y());
}

bool PointInformationWidget::geometryIsChanged() const
{
    return !utils::fuzzyEq(pos(), m_given, Precision);
}

geometry::TransformPtr PointInformationWidget::geometryTransform(const cs::CoordSystemPtr &coordSystem) const
{
    return std::make_shared<geometry::TransformQt>(affineTransform(), coordSystem);
}

void PointInformationWidget::onEditableChanged()
{
    m_x->setReadOnly(!isEditable());
    m_y->setReadOnly(!isEditable());
}

void PointInformationWidget::onUnitChanged()
{
    showUnitName({m_xUnit, m_yUnit}, showUnits());
    const bool degrees = showUnits().coordUnit().isValid() && showUnits().coordUnit().isDegree();
    // Degrees need more digits: 0.001 of a degree of latitude is roughly 111 m on the ground,
    // while 8 decimals reach about a millimetre.
    m_x->setDecimals(degrees ? 8 : 3);
    m_y->setDecimals(degrees ? 8 : 3);
}

BoundingRectInformationWidget::BoundingRectInformationWidget(QWidget *parent)
    : GeometryInformationWidget(parent)
{
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    m_left = addRow(grid, 0, 0, tr("Мин. X:"), m_units, this);
    m_bottom = addRow(grid, 1, 0, tr("Мин. Y:"), m_units, this);
    m_right = addRow(grid, 0, 3, tr("Макс. X:"), m_units, this);
    m_top = addRow(grid, 1, 3, tr("Макс. Y:"), m_units, this);
    setBoundingRect(QRectF());
}

BoundingRectInformationWidget::~BoundingRectInformationWidget() = default;

void BoundingRectInformationWidget::setBoundingRect(const QRectF &rect)
{
    // Normalizing makes width and height non-negative, so left and top are the minimums.
    m_given = rect.normalized();
    m_left->setValue(m_given.left());
    // QRectF calls the smaller y top, while on a map it is the lower edge. For a rectangle from y
    // 0 to y 20, the minimum field gets top(), 0, and the maximum field gets bottom(), 20.
    m_bottom->setValue(m_given.top());
    m_right->setValue(m_given.right());
    m_top->setValue(m_given.bottom());
}

QRectF BoundingRectInformationWidget::boundingRect() const
{
    // Deliberately not normalized: a minimum typed above its maximum gives a negative size, which
    // geometryTransform() detects.
    return QRectF(QPointF(m_left->value(), m_bottom->value()), QPointF(m_right->value(), m_top->value()));
}

void BoundingRectInformationWidget::enableDegenerateTransform(DegenerateTransform mode)
{
    m_degenerate = mode;
}

bool BoundingRectInformationWidget::geometryIsChanged() const
{
    return !sameRect(boundingRect(), m_given);
}

geometry::TransformPtr BoundingRectInformationWidget::geometryTransform(const cs::CoordSystemPtr &coordSystem) const
{
    // Null means that the fields describe no usable transform: a minimum exceeds its maximum, or a
    // size is zero, before or after the edit, while degenerate transforms are refused.
    const QRectF shown = boundingRect();
    if (shown.width() < 0 || shown.height() < 0)
        return nullptr;
    if (m_degenerate == DegenerateTransform::Refuse && (shown.width() == 0 || shown.height() == 0))
        return nullptr;
    double sx = 1, dx = 0, sy = 1, dy = 0;
    if (!axis(m_given.left(), m_given.width(), shown.left(), shown.width(), m_degenerate, sx, dx)
        || !axis(m_given.top(), m_given.height(), shown.top(), shown.height(), m_degenerate, sy, dy))
        return nullptr;
    // The axes are independent, so the rotation and shear terms are 0. An x range of 0 to 10
    // edited to 5 to 25 gives sx 2 and dx 5.
    return std::make_shared<geometry::TransformQt>(QTransform(sx, 0, 0, sy, dx, dy), coordSystem);
}

void BoundingRectInformationWidget::onEditableChanged()
{
    for (CoordinateLineEdit *edit : {m_left, m_bottom, m_right, m_top})
        edit->setReadOnly(!isEditable());
}

void BoundingRectInformationWidget::onUnitChanged()
{
    showUnitName(m_units, showUnits());
    const bool degrees = showUnits().coordUnit().isValid() && showUnits().coordUnit().isDegree();
    for (CoordinateLineEdit *edit : {m_left, m_bottom, m_right, m_top})
        edit->setDecimals(degrees ? 8 : 3);
}

} // namespace norvia::gui
