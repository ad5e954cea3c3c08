#pragma once
// Non-modal news for the user. Anyone may push from any thread; the
// manager delivers each notification on its own (the GUI) thread through
// the signal pushed(), which the interface shows. The text is plain text:
// displays must not read markup in it.

#include <QMetaType>
#include <QObject>
#include <QString>

namespace norvia {

class Notification
{
public:
    enum Role { Information = 0, Warning = 1, Error = 2 };

    Notification() = default;
    Notification(const QString &title, const QString &text, Role role, int msec)
        : m_title(title), m_text(text), m_role(role), m_msec(msec) {}

    QString title() const { return m_title; }
    QString text() const { return m_text; }
    Role role() const { return m_role; }
    int msec() const { return m_msec; }

private:
    QString m_title;
    QString m_text;
    Role m_role = Information;
    int m_msec = 0;
};

class NotificationManager : public QObject
{
    Q_OBJECT
public:
    // The process-wide manager, living on the application's thread; also
    // in the service locator.
    static NotificationManager *instance();

    void push(const Notification &notification);
    // role 0 information, 1 warning, 2 error; another number counts as information.
    static void staticPush(const QString &title, const QString &text, int role, int msec);

signals:
    void pushed(const norvia::Notification &notification);

private:
    NotificationManager();
};

} // namespace norvia

Q_DECLARE_METATYPE(norvia::Notification)
