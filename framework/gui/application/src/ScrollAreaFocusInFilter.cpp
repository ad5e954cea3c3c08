/*
 * Scrolls a widget into view when it gets the focus, for widgets this filter is installed on. The
 * event is not consumed.
 */
#include <norvia/gui/ScrollAreaFocusInFilter.h>

#include <QEvent>
#include <QScrollArea>
#include <QWidget>

namespace norvia::gui {

ScrollAreaFocusInFilter::ScrollAreaFocusInFilter(QObject *parent) : QObject(parent) {}

bool ScrollAreaFocusInFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn && watched->isWidgetType()) {
        auto *widget = static_cast<QWidget *>(watched);
        for (QWidget *parent = widget->parentWidget(); parent; parent = parent->parentWidget()) {
            if (auto *area = qobject_cast<QScrollArea *>(parent)) {
                // Scroll bars and corner widgets are children of the area but not of its content,
                // and need no scrolling.
                if (area->widget() && area->widget()->isAncestorOf(widget))
                    area->ensureWidgetVisible(widget);
                // The nearest area ends the search; outer ones stay put.
                break;
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace norvia::gui
