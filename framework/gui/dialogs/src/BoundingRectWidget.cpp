/*
 * Four line edits hold a rectangle as C-locale text, and that text is the only store of the
 * corners: setRect() writes it and resultRect() parses it anew on each call. Any change of the
 * text emits rectChanged, typed or set by the program. In square mode, finishing an edit makes
 * keepSquare() move the maximum of the other axis so that both sides match.
 */
#include <norvia/gui/BoundingRectWidget.h>

#include <QDoubleValidator>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

#include <cmath>

namespace norvia::gui {

namespace {

QLineEdit *coordinateEdit(QWidget *parent, const QString &name)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(name);
    auto *validator = new QDoubleValidator(edit);
    validator->setNotation(QDoubleValidator::ScientificNotation);
    validator->setLocale(QLocale::c());
    edit->setValidator(validator);
    return edit;
}

// False for empty, unparsable or non-finite text ("inf" and "nan" parse but are refused). The
// value is overwritten even then, so callers test the result before using it.
bool number(const QLineEdit *edit, double &value)
{
    bool ok = false;
    value = QLocale::c().toDouble(edit->text().trimmed(), &ok);
    return ok && std::isfinite(value);
}

} // namespace

BoundingRectWidget::BoundingRectWidget(QWidget *parent)
    : QWidget(parent),
      m_xMin(coordinateEdit(this, QStringLiteral("xMin"))),
      m_yMin(coordinateEdit(this, QStringLiteral("yMin"))),
      m_xMax(coordinateEdit(this, QStringLiteral("xMax"))),
      m_yMax(coordinateEdit(this, QStringLiteral("yMax"))),
      m_unitLabel(new QLabel(this))
{
    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(tr("X мин."), this), 0, 0);
    layout->addWidget(m_xMin, 0, 1);
    layout->addWidget(new QLabel(tr("X макс."), this), 0, 2);
    layout->addWidget(m_xMax, 0, 3);
    layout->addWidget(new QLabel(tr("Y мин."), this), 1, 0);
    layout->addWidget(m_yMin, 1, 1);
    layout->addWidget(new QLabel(tr("Y макс."), this), 1, 2);
    layout->addWidget(m_yMax, 1, 3);
    layout->addWidget(m_unitLabel, 0, 4, 2, 1);
    setFocusProxy(m_xMin);
    for (QLineEdit *edit : {m_xMin, m_xMax, m_yMin, m_yMax}) {
        connect(edit, &QLineEdit::textChanged, this, &BoundingRectWidget::rectChanged);
        // Squaring waits for the end of an edit; tied to textChanged it would follow half-typed
        // numbers.
        connect(edit, &QLineEdit::editingFinished, this, [this, edit] { keepSquare(edit); });
    }
}

BoundingRectWidget::~BoundingRectWidget() = default;

// Each corner whose text changes emits rectChanged separately, so a listener can be called up to
// four times and see old and new corners mixed until the last one.
void BoundingRectWidget::setRect(const QRectF &rect)
{
    const auto text = [](double value) { return QLocale::c().toString(value, 'g', 15); };
    m_xMin->setText(text(rect.left()));
    m_yMin->setText(text(rect.top()));
    m_xMax->setText(text(rect.left() + rect.width()));
    m_yMax->setText(text(rect.top() + rect.height()));
}

void BoundingRectWidget::setUnit(const cs::LinearUnit &unit)
{
    m_unit = unit;
    m_unitLabel->setText(unit.localizedName().isEmpty() ? unit.name() : unit.localizedName());
}

QString BoundingRectWidget::unitName() const
{
    return m_unitLabel->text();
}

void BoundingRectWidget::setUnitName(const QString &name)
{
    m_unitLabel->setText(name);
}

void BoundingRectWidget::setIsSquare(bool square)
{
    m_square = square;
    // Naming an X edit makes X the leading axis, so switching the mode on resizes Y. When
    // switching off, keepSquare() returns at once.
    keepSquare(m_xMax);
}

// The edited axis gives the side length and the other axis keeps its minimum: X from 10 to 30 with
// Y starting at 5 sets the Y maximum to 25. Nothing changes while a needed field holds no number
// or the edited axis is empty or reversed. Setting text from code does not raise editingFinished,
// so this does not call itself again.
void BoundingRectWidget::keepSquare(const QLineEdit *edited)
{
    const bool alongX = edited == m_xMin || edited == m_xMax;
    double from0, from1, to0;
    const QLineEdit *source0 = alongX ? m_xMin : m_yMin;
    const QLineEdit *source1 = alongX ? m_xMax : m_yMax;
    QLineEdit *target0 = alongX ? m_yMin : m_xMin;
    QLineEdit *target1 = alongX ? m_yMax : m_xMax;
    if (!m_square || !number(source0, from0) || !number(source1, from1) || !number(target0, to0) || from1 <= from0)
        return;
    target1->setText(QLocale::c().toString(to0 + (from1 - from0), 'g', 15));
}

void BoundingRectWidget::setReadOnly(bool readOnly)
{
    for (QLineEdit *edit : {m_xMin, m_xMax, m_yMin, m_yMax})
        edit->setReadOnly(readOnly);
}

QRectF BoundingRectWidget::resultRect() const
{
    double x0, y0, x1, y1;
    if (!number(m_xMin, x0) || !number(m_yMin, y0) || !number(m_xMax, x1) || !number(m_yMax, y1) || x1 <= x0 ||
        y1 <= y0)
        return QRectF();
    return QRectF(x0, y0, x1 - x0, y1 - y0);
}

bool BoundingRectWidget::resultIsValidSquared() const
{
    const QRectF rect = resultRect();
    if (rect.isNull())
        return false;
    // The tolerance is relative because the sides are differences of rounded decimal text: for a
    // side of 1000 the limit is 1e-6, so 1000 against 1000.0000005 still counts as square.
    return std::abs(rect.width() - rect.height()) <= 1e-9 * std::max(rect.width(), rect.height());
}

} // namespace norvia::gui
