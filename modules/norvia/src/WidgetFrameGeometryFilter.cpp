/*
 * Reports a watched widget's geometry through geometryChanged when it is moved, resized or shown,
 * and a null rectangle when it is hidden, leaving the event itself to the base class.
 */
#include <norvia/app/WidgetFrameGeometryFilter.h>

#include <QEvent>
#include <QWidget>

WidgetFrameGeometryFilter::WidgetFrameGeometryFilter(QObject *parent) : QObject(parent) {}

bool WidgetFrameGeometryFilter::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
        if (auto *widget = qobject_cast<QWidget *>(watched))
            emit geometryChanged(widget->geometry());
        break;
    case QEvent::Hide:
        emit geometryChanged(QRect());
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
