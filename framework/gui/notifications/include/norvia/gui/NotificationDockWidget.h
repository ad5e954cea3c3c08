#pragma once
// The notification dock: the log of the notifications pushed since it was
// made, under the title "Уведомления" (object name "notificationDock").

#include <QDockWidget>

namespace norvia::gui {

class NotificationLogWidget;

class NotificationDockWidget : public QDockWidget
{
    Q_OBJECT
public:
    explicit NotificationDockWidget(QWidget *parent = nullptr);
    ~NotificationDockWidget() override;

    NotificationLogWidget *log() const { return m_log; }

private:
    NotificationLogWidget *m_log;
};

} // namespace norvia::gui
