/*
 * Keeps a tool button as visible as its default action, by watching the button's ActionChanged and
 * Polish events. The filter returns false, so the button still handles these events itself.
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
    if (event->type() == QEvent::ActionChanged || event->type() == QEvent::Polish) {
        if (auto *button = qobject_cast<QToolButton *>(watched)) {
            if (QAction *action = button->defaultAction())
                button->setVisible(action->isVisible());
        }
    }
    return false;
}

} // namespace norvia::gui
