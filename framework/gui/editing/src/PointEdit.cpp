/*
 * Lays out a point editor as two coordinate fields in a row, with optional action buttons on
 * either side and a drop-down menu at the far end. The base widget holds the layouts and places
 * the actions; the derived one puts its fields into the inner layout and routes their Return key
 * to the base's finish. Values and display settings pass straight through to the fields, so the
 * point is not stored separately.
 */
#include <norvia/gui/PointEdit.h>

#include <norvia/gui/CoordinateLineEdit.h>

#include <QAction>
#include <QHBoxLayout>
#include <QMenu>
#include <QToolButton>

namespace norvia::gui {

CoordinateEditImpl::CoordinateEditImpl(QWidget *parent)
    : QWidget(parent)
    , m_layout(new QHBoxLayout(this))
    , m_fields(new QHBoxLayout)
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(1);
    m_fields->setSpacing(1);
    // The stretch of 1 gives spare width to the fields rather than to the buttons beside them.
    m_layout->addLayout(m_fields, 1);
    setAutoFillBackground(true);
}

CoordinateEditImpl::~CoordinateEditImpl() = default;

void CoordinateEditImpl::addAction(QAction *action, ActionPosition position)
{
    if (!action)
        return;
    if (position == MenuPosition) {
        // The menu and its button are made with the first menu action, so an editor without one
        // shows no arrow.
        if (!m_menu) {
            m_menu = new QMenu(this);
            m_menuButton = new QToolButton(this);
            m_menuButton->setPopupMode(QToolButton::InstantPopup);
            m_menuButton->setArrowType(Qt::DownArrow);
            m_menuButton->setMenu(m_menu);
            m_layout->addWidget(m_menuButton);
        }
        m_menu->addAction(action);
        return;
    }
    auto *button = new QToolButton(this);
    button->setDefaultAction(action);
    button->setAutoRaise(true);
    // Leading buttons go in at index 0, so adding A and then B shows B, A, fields. Other buttons
    // go before the menu button, which keeps it last.
    if (position == LeadingPosition)
        m_layout->insertWidget(0, button);
    else
        m_layout->insertWidget(m_layout->indexOf(m_menuButton) >= 0 ? m_layout->indexOf(m_menuButton) : m_layout->count(),
                               button);
}

QList<QAction *> CoordinateEditImpl::menuActions() const
{
    return m_menu ? m_menu->actions() : QList<QAction *>();
}

void CoordinateEditImpl::finish()
{
    emit editingFinished();
}

PointEdit::PointEdit(QWidget *parent)
    : CoordinateEditImpl(parent)
    , m_x(new CoordinateLineEdit(this))
    , m_y(new CoordinateLineEdit(this))
{
    fieldLayout()->addWidget(m_x);
    fieldLayout()->addWidget(m_y);
    setFocusProxy(m_x);
    // Return in either field ends the edit; leaving one for the other does not.
    connect(m_x, &QLineEdit::returnPressed, this, &CoordinateEditImpl::finish);
    connect(m_y, &QLineEdit::returnPressed, this, &CoordinateEditImpl::finish);
}

PointEdit::~PointEdit() = default;

QPointF PointEdit::value() const
{
    return QPointF(m_x->value(), m_y->value());
}

void PointEdit::setValue(const QPointF &point)
{
    m_x->setValue(point.x());
    m_y->setValue(point.y());
}

void PointEdit::setDecimals(int decimals)
{
    m_x->setDecimals(decimals);
    m_y->setDecimals(decimals);
}

void PointEdit::setDegreeAsDDMMSS(bool dms)
{
    m_x->setDegreeAsDDMMSS(dms);
    m_y->setDegreeAsDDMMSS(dms);
}

} // namespace norvia::gui
