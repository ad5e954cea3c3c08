/*
 * Keeps a QToolButton it watches hidden or shown in step with its default action's visibility.
 */
#include <norvia/gui/ActionFilter.h>

#include <QAction>
#include <QEvent>
#include <QToolButton>

namespace norvia::gui {

ActionFilter::ActionFilter(QObject *parent) : QObject(parent) {}

ActionFilter::~ActionFilter() = default;

bool ActionFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::ActionChanged)
        return false;
    if (auto *button = qobject_cast<QToolButton *>(watched)) {
        QAction *action = button->defaultAction();
        if (action && button->isHidden() == action->isVisible())
            button->setHidden(!action->isVisible());
    }
    // The event is not consumed, so the button still handles the change itself.
    return false;
}

} // namespace norvia::gui
