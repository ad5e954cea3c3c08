#pragma once
// The interface side of notifications: the area shows each pushed
// notification for its time (NotificationManager delivers them on the GUI
// thread, whichever thread pushed) and keeps a log of them; the button
// shows the number of notices not read yet.

#include <norvia/NotificationManager.h>

#include <QFrame>
#include <QList>
#include <QToolButton>

class QTimer;
class QVBoxLayout;
class QListWidget;
class QDockWidget;

namespace norvia::gui {

class NotificationArea : public QFrame
{
    Q_OBJECT
public:
    explicit NotificationArea(QWidget *parent = nullptr);
    ~NotificationArea() override;

    // The notices being shown now, oldest first.
    QList<Notification> shown() const;
    int unreadCount() const { return m_unread; }
    // While disabled (the notification dock is open) notices are counted
    // as read and not popped up.
    void setDisabled(bool disabled);

public slots:
    void onParentRectChanged(const QRect &rect);
    void markAllRead();

signals:
    void unreadMessagesChanged(int count);
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    void onPushed(const Notification &notification);
    void expire(QWidget *entry);
    void place();

    struct Entry
    {
        QWidget *widget;
        Notification notification;
    };
    QList<Entry> m_entries;
    QVBoxLayout *m_layout;
    QRect m_parentRect;
    int m_unread = 0;
};

class NotificationButton : public QToolButton
{
    Q_OBJECT
public:
    explicit NotificationButton(QWidget *parent = nullptr);

    int count() const { return m_count; }

public slots:
    void setCount(int count);

private:
    int m_count = 0;
};

// The log of every notification, the content of the notification dock.
class NotificationLogWidget : public QWidget
{
    Q_OBJECT
public:
    explicit NotificationLogWidget(QWidget *parent = nullptr);
    int count() const;

private:
    QListWidget *m_list;
};

// The main window's wiring of the notification dock: the area stays
// disabled while the dock is open, a click on the area acts as a click on
// the button, and the button toggles the dock (raising it when it opens
// under another tab).
void bindNotificationDock(NotificationArea *area, NotificationButton *button, QDockWidget *dock);

} // namespace norvia::gui
