/*
 * Passes events of the listed types to the handler, whose result true stops the event; other
 * events, or an empty handler, get QObject's default treatment.
 */
#include "norvia/utils/EventFilter.h"

namespace norvia::utils::details {

MultiEventFilterObject::MultiEventFilterObject(QVector<QEvent::Type> types, Handler handler, QObject *parent)
    : QObject(parent), m_types(std::move(types)), m_handler(std::move(handler))
{
}

bool MultiEventFilterObject::eventFilter(QObject *watched, QEvent *event)
{
    if (m_handler && m_types.contains(event->type()))
        return m_handler(watched, event);
    return QObject::eventFilter(watched, event);
}

} // namespace norvia::utils::details
