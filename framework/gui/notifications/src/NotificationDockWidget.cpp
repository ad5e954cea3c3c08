#include <norvia/gui/NotificationDockWidget.h>

#include <norvia/gui/Notifications.h>

#include <QAction>
#include <QIcon>

namespace norvia::gui {

NotificationDockWidget::NotificationDockWidget(QWidget *parent)
    : QDockWidget(tr("Уведомления"), parent), m_log(new NotificationLogWidget(this))
{
    setObjectName(QStringLiteral("notificationDock"));
    // The icon theme names each dock's picture after the dock.
    toggleViewAction()->setIcon(QIcon::fromTheme(objectName()));
    setWidget(m_log);
}

NotificationDockWidget::~NotificationDockWidget() = default;

} // namespace norvia::gui
