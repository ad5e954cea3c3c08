#include <norvia/gui/StatusBar.h>

#include <norvia/gui/MapView.h>

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>

namespace norvia::gui {

StatusBar::StatusBar(QWidget *parent) : QStatusBar(parent), m_coordinates(new QLabel(this))
{
    setObjectName(QStringLiteral("statusBar"));
    addPermanentWidget(m_coordinates);
}

StatusBar::~StatusBar() = default;

void StatusBar::setBarForWidget(QWidget *widget)
{
    if (m_widget == widget)
        return;
    if (m_widget)
        m_widget->removeEventFilter(this);
    m_widget = widget;
    m_coordinates->clear();
    if (qobject_cast<MapView *>(widget))
        widget->installEventFilter(this);
}

QString StatusBar::coordinateText() const
{
    return m_coordinates->text();
}

bool StatusBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_widget && event->type() == QEvent::MouseMove)
        if (auto *view = qobject_cast<MapView *>(m_widget.data()))
            m_coordinates->setText(
                view->getSceneCoordString(view->mapToScene(static_cast<QMouseEvent *>(event)->localPos())));
    return QStatusBar::eventFilter(watched, event);
}

} // namespace norvia::gui
