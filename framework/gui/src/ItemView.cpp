/*
 * A widget that offers mouse, wheel and key press events to the current tool before handling them
 * itself. An event the tool reports as used is accepted and goes no further; the others reach
 * QWidget. Changing the tool deactivates the former one before the new one is activated.
 */
#include <norvia/gui/ItemView.h>

#include <norvia/gui/Tool.h>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

namespace norvia::gui {

ItemView::ItemView(QWidget *parent) : QWidget(parent)
{
    // Without tracking, move events would reach the tool only while a button is held. Strong focus
    // lets key presses arrive after a click or a tab.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
}

ItemView::~ItemView()
{
    if (Tool *current = tool())
        current->deactivate();
}

void ItemView::setSnapMode(bool on)
{
    if (m_snap == on)
        return;
    m_snap = on;
    emit snapModeChanged(on);
}

Tool *ItemView::tool() const
{
    return static_cast<Tool *>(m_tool.data());
}

void ItemView::setTool(Tool *tool)
{
    // Setting the same tool again neither restarts it nor emits toolChanged.
    if (m_tool == tool)
        return;
    if (Tool *former = this->tool())
        former->deactivate();
    m_tool = tool;
    if (tool)
        tool->activate();
    update();
    emit toolChanged(tool);
}

bool ItemView::event(QEvent *event)
{
    if (Tool *tool = this->tool()) {
        bool used = false;
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            used = tool->mousePressEvent(static_cast<QMouseEvent *>(event));
            break;
        case QEvent::MouseMove:
            used = tool->mouseMoveEvent(static_cast<QMouseEvent *>(event));
            break;
        case QEvent::MouseButtonRelease:
            used = tool->mouseReleaseEvent(static_cast<QMouseEvent *>(event));
            break;
        case QEvent::MouseButtonDblClick:
            used = tool->mouseDoubleClickEvent(static_cast<QMouseEvent *>(event));
            break;
        case QEvent::Wheel:
            used = tool->wheelEvent(static_cast<QWheelEvent *>(event));
            break;
        case QEvent::KeyPress:
            used = tool->keyPressEvent(static_cast<QKeyEvent *>(event));
            break;
        // Other event types leave used false and go on to QWidget.
        default:
            break;
        }
        if (used) {
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

} // namespace norvia::gui
