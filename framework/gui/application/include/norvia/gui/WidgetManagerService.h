#pragma once
// The registry of document views, in registration order, with the one that
// is active. Views leave it when they are destroyed.

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

namespace norvia::gui {

class WidgetManagerService : public QObject
{
    Q_OBJECT
public:
    explicit WidgetManagerService(QObject *parent = nullptr);
    ~WidgetManagerService() override;

    void registerWidget(QWidget *view);
    void unregisterWidget(QWidget *view);

    QList<QWidget *> allWidgets() const;
    // The active view, or the active view of that class (none when the
    // active view is of another class).
    QWidget *activeWidget() const;
    QWidget *activeWidget(const QMetaObject &metaObject) const;
    QWidget *activeWidget(const QMetaObject *metaObject) const { return metaObject ? activeWidget(*metaObject) : activeWidget(); }
    template <class T>
    T *activeWidget() const
    {
        return qobject_cast<T *>(activeWidget());
    }
    // Null activates none.
    void activateWidget(QWidget *view);
    int count(const QMetaObject &metaObject) const;
    // The handler hears every change of the active view with the active view
    // of that class (null when the active one is of another class or none),
    // as long as the context lives.
    QMetaObject::Connection addWidgetChangedConnection(const QMetaObject &metaObject, QObject *context,
                                                       std::function<void(QWidget *)> handler);
    int count(const QMetaObject *metaObject) const { return metaObject ? count(*metaObject) : allWidgets().size(); }
    template <class T>
    int count() const
    {
        return count(T::staticMetaObject);
    }

signals:
    void widgetAdded(QWidget *view);
    void widgetRemoved(QWidget *view);
    void activeWidgetChanged(QWidget *view);

private:
    QList<QPointer<QWidget>> m_widgets;
    QPointer<QWidget> m_active;
};

} // namespace norvia::gui
