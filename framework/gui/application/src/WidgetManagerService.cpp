/*
 * Keeps a list of registered widgets and at most one active widget, and announces changes to
 * either by signals. Both are held through guarded pointers, so a destroyed widget reads as null.
 * Activation accepts registered widgets only, so registration comes first; destruction unregisters
 * a widget by itself.
 */
#include <norvia/gui/WidgetManagerService.h>

#include <QWidget>

#include <algorithm>

namespace norvia::gui {

WidgetManagerService::WidgetManagerService(QObject *parent) : QObject(parent) {}

WidgetManagerService::~WidgetManagerService() = default;

void WidgetManagerService::registerWidget(QWidget *view)
{
    // A second registration would also connect the destroyed signal twice.
    if (!view || m_widgets.contains(view))
        return;
    m_widgets.append(view);
    connect(view, &QObject::destroyed, this, [this, view] { unregisterWidget(view); });
    emit widgetAdded(view);
}

void WidgetManagerService::unregisterWidget(QWidget *view)
{
    const int before = m_widgets.size();
    // Null entries go too: when destroyed is emitted, the guarded pointer has already been cleared
    // and no longer equals view.
    m_widgets.erase(std::remove_if(m_widgets.begin(), m_widgets.end(),
                                   [view](const QPointer<QWidget> &w) { return w.isNull() || w.data() == view; }),
                    m_widgets.end());
    if (m_widgets.size() == before)
        return;
    // After destruction, receivers may compare this pointer but not dereference it.
    emit widgetRemoved(view);
    if (m_active.isNull() || m_active.data() == view) {
        m_active = nullptr;
        emit activeWidgetChanged(nullptr);
    }
}

QList<QWidget *> WidgetManagerService::allWidgets() const
{
    QList<QWidget *> result;
    for (const auto &widget : m_widgets)
        if (widget)
            result.append(widget);
    return result;
}

QWidget *WidgetManagerService::activeWidget() const
{
    return m_active;
}

QWidget *WidgetManagerService::activeWidget(const QMetaObject &metaObject) const
{
    return m_active && metaObject.cast(m_active.data()) ? m_active.data() : nullptr;
}

void WidgetManagerService::activateWidget(QWidget *view)
{
    // Null passes this check and clears the active widget.
    if (view && !m_widgets.contains(view))
        return;
    if (m_active.data() == view)
        return;
    m_active = view;
    emit activeWidgetChanged(view);
}

QMetaObject::Connection WidgetManagerService::addWidgetChangedConnection(const QMetaObject &metaObject,
                                                                        QObject *context,
                                                                        std::function<void(QWidget *)> handler)
{
    // Only the address is captured, so the meta-object must outlive the connection.
    const QMetaObject *type = &metaObject;
    // The handler runs on every change and gets null when the new active widget is not of this
    // type.
    return connect(this, &WidgetManagerService::activeWidgetChanged, context,
                   [this, type, handler = std::move(handler)](QWidget *) { handler(activeWidget(*type)); });
}

int WidgetManagerService::count(const QMetaObject &metaObject) const
{
    int n = 0;
    for (const auto &widget : m_widgets)
        if (widget && metaObject.cast(widget.data()))
            ++n;
    return n;
}

} // namespace norvia::gui
