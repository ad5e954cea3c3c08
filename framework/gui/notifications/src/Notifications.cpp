/*
 * Shows pushed notifications as short-lived labels, keeps a text log of them and ties both to a
 * dock. The area and the log listen to NotificationManager separately, so a notice the disabled
 * area ignores still reaches the log. In the area each notice becomes a label with its own timer,
 * and expire() removes it; the unread count runs apart from this and drops to zero only in
 * markAllRead(). bindNotificationDock() disables the area while the dock is open, which also marks
 * everything read.
 */
#include <norvia/gui/Notifications.h>

#include <QAction>
#include <QDockWidget>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace norvia::gui {

namespace {

QString roleName(Notification::Role role)
{
    switch (role) {
    case Notification::Warning:
        return NotificationArea::tr("Предупреждение");
    case Notification::Error:
        return NotificationArea::tr("Ошибка");
    case Notification::Information:
        break;
    }
    // Information and any value outside the enum end here.
    return NotificationArea::tr("Информация");
}

// Title and text on separate lines, or the text alone when the title is empty, so no blank first
// line appears. The popup and the log share this form.
QString plainText(const Notification &notification)
{
    return notification.title().isEmpty() ? notification.text()
                                          : notification.title() + QLatin1Char('\n') + notification.text();
}

} // namespace

NotificationArea::NotificationArea(QWidget *parent) : QFrame(parent), m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("notificationArea"));
    setWindowFlags(windowFlags() | Qt::WindowDoesNotAcceptFocus);
    m_layout->setContentsMargins(4, 4, 4, 4);
    m_layout->setSpacing(4);
    hide();
    connect(NotificationManager::instance(), &NotificationManager::pushed, this, &NotificationArea::onPushed);
}

NotificationArea::~NotificationArea() = default;

QList<Notification> NotificationArea::shown() const
{
    QList<Notification> result;
    for (const Entry &entry : m_entries)
        result.append(entry.notification);
    return result;
}

// QWidget::setDisabled() is not virtual, so marking as read happens only when called through
// NotificationArea. Labels already showing stay until their timers run out.
void NotificationArea::setDisabled(bool disabled)
{
    QFrame::setDisabled(disabled);
    if (disabled)
        markAllRead();
}

void NotificationArea::onParentRectChanged(const QRect &rect)
{
    // Expected in global coordinates, since place() maps the corner from global to the parent's.
    m_parentRect = rect;
    place();
}

void NotificationArea::markAllRead()
{
    // No signal when nothing was unread.
    if (m_unread == 0)
        return;
    m_unread = 0;
    emit unreadMessagesChanged(0);
}

void NotificationArea::mousePressEvent(QMouseEvent *event)
{
    emit clicked();
    event->accept();
}

void NotificationArea::onPushed(const Notification &notification)
{
    if (!isEnabled())
        return;
    auto *label = new QLabel(this);
    // Notification texts are plain: no markup is read from them.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setText(plainText(notification));
    label->setToolTip(roleName(notification.role()));
    label->setFrameShape(QFrame::StyledPanel);
    m_layout->addWidget(label);
    m_entries.append({label, notification});
    // A duration of zero or less becomes 5000 ms. The label is the timer's context object, so if
    // it is destroyed earlier the callback doesn't run with a dangling pointer.
    QTimer::singleShot(notification.msec() > 0 ? notification.msec() : 5000, label, [this, label] { expire(label); });
    // Expiry doesn't lower this count: a notice that vanished by itself is still unread.
    ++m_unread;
    emit unreadMessagesChanged(m_unread);
    place();
    show();
    raise();
}

void NotificationArea::expire(QWidget *entry)
{
    for (int i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].widget == entry) {
            m_entries.removeAt(i);
            break;
        }
    // Deferred, because this runs from a timer callback bound to that same label.
    entry->deleteLater();
    if (m_entries.isEmpty())
        hide();
    else
        place();
}

void NotificationArea::place()
{
    // The size must be settled first, as the move below uses width() and height().
    adjustSize();
    if (m_parentRect.isValid() && parentWidget()) {
        const QPoint corner = parentWidget()->mapFromGlobal(m_parentRect.bottomRight());
        // Puts the bottom right corner of the area on that of the rectangle: if the corner maps to
        // (799, 599) and the area is 200 by 100, it moves to (599, 499). Without a valid rectangle
        // or a parent the position stays as it is.
        move(corner - QPoint(width(), height()));
    }
}

NotificationButton::NotificationButton(QWidget *parent) : QToolButton(parent)
{
    setObjectName(QStringLiteral("notificationButton"));
    setAutoRaise(true);
    setIcon(QIcon::fromTheme(QStringLiteral("notifications")));
    setCount(0);
}

void NotificationButton::setCount(int count)
{
    m_count = count;
    // Zero clears the text, leaving the bare icon instead of a "0".
    setText(count > 0 ? QString::number(count) : QString());
    setToolTip(count > 0 ? tr("Непрочитанных уведомлений: %1").arg(count) : tr("Уведомления"));
}

NotificationLogWidget::NotificationLogWidget(QWidget *parent) : QWidget(parent), m_list(new QListWidget(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list);
    connect(NotificationManager::instance(), &NotificationManager::pushed, this,
            [this](const Notification &notification) {
                auto *item = new QListWidgetItem(plainText(notification));
                item->setToolTip(roleName(notification.role()));
                m_list->addItem(item);
            });
}

int NotificationLogWidget::count() const
{
    return m_list->count();
}

void bindNotificationDock(NotificationArea *area, NotificationButton *button, QDockWidget *dock)
{
    QAction *toggle = dock->toggleViewAction();
    area->setDisabled(toggle->isChecked());
    // The signal's own argument is ignored: it is also false when the dock is merely covered by
    // another tab. The toggle action tells whether the dock is open.
    QObject::connect(dock, &QDockWidget::visibilityChanged, area,
                     [area, toggle](bool) { area->setDisabled(toggle->isChecked()); });
    QObject::connect(area, &NotificationArea::clicked, button, &QToolButton::click);
    QObject::connect(button, &QToolButton::clicked, dock, [dock, toggle] {
        toggle->trigger();
        // Open but with nothing visible means the dock lies under another tab, so it is brought to
        // the front. After a click that closed the dock the first test fails.
        if (toggle->isChecked() && dock->visibleRegion().isEmpty())
            dock->raise();
    });
}

} // namespace norvia::gui
