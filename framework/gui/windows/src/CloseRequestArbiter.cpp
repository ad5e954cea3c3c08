/*
 * Holds back closing while the user is in the middle of an interaction. Requests to close data go
 * out again as doClose and close events of filtered objects go through, both on the same
 * mayClose() test.
 */
#include <norvia/gui/CloseRequestArbiter.h>

#include <norvia/gui/Mediators.h>
#include <norvia/gui/WidgetManagerService.h>

#include <QDockWidget>
#include <QEvent>

namespace norvia::gui {

DataObjectExporter::~DataObjectExporter() = default;

CloseRequestArbiter::CloseRequestArbiter(WidgetManagerService *widgets, QObject *parent)
    : QObject(parent), m_widgets(widgets)
{
}

CloseRequestArbiter::~CloseRequestArbiter() = default;

void CloseRequestArbiter::setInteractionFilter(UserInteractionMediator *mediator)
{
    m_interaction = mediator;
}

void CloseRequestArbiter::addHiddenPanel(QDockWidget *dock)
{
    if (!dock)
        return;
    m_hidden.append(dock);
    dock->hide();
}

QList<QDockWidget *> CloseRequestArbiter::hiddenPanels() const
{
    QList<QDockWidget *> result;
    for (const auto &dock : m_hidden)
        if (dock)
            result.append(dock);
    return result;
}

bool CloseRequestArbiter::mayClose() const
{
    // Without a mediator nothing counts as an interaction, so closing is allowed.
    return !(m_interaction && m_interaction->isInteracting());
}

void CloseRequestArbiter::onCloseRequest(const QList<std::shared_ptr<dp::DataObjectRef>> &refs)
{
    if (mayClose())
        emit doClose(refs);
}

bool CloseRequestArbiter::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true keeps the event from the watched object; ignoring it as well tells the sender
    // that the close was refused.
    if (event->type() == QEvent::Close && !mayClose()) {
        event->ignore();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace norvia::gui
