/*
 * Manages the panel that a tool shows while it is active. A handler owns a panel built from the
 * tool's widget and offers it to the shared mediator on activation, taking it back on deactivation
 * if it is still the current one. A state observer may enable or disable the panel, and the
 * acceptable variant adds OK and Cancel buttons around the widget.
 */
#include <norvia/gui/ToolPanelHandlers.h>

#include <norvia/Core.h>
#include <norvia/ServiceLocator.h>
#include <norvia/core/StateObserver.h>
#include <norvia/gui/Mediators.h>

#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

namespace norvia::gui {

ActiveToolPanelHandlerBase::ActiveToolPanelHandlerBase(ActiveToolPanelMediator *mediator, QObject *parent)
    : QObject(parent), m_mediator(mediator)
{
}

ActiveToolPanelHandlerBase::~ActiveToolPanelHandlerBase()
{
    // The mediator must let go before the panel is deleted below. The comparison leaves another
    // handler's panel in place.
    if (m_mediator && m_panel && m_mediator->panel() == m_panel)
        m_mediator->setPanel(nullptr);
    // One the dock has taken goes with the dock's window.
    if (m_panel && !m_panel->parent())
        delete m_panel.data();
}

void ActiveToolPanelHandlerBase::setObserver(const QString &observerId)
{
    // Cuts the link to the previous observer, or its changes would go on triggering updates here.
    if (m_observer)
        disconnect(m_observer, nullptr, this, nullptr);
    core::StateObserver *state = core::StateObserver::of(serviceLocator.get<Core>());
    m_observer = state ? state->find(observerId) : nullptr;
    if (m_observer)
        connect(m_observer, &core::ValueObserver::changed, this, &ActiveToolPanelHandlerBase::followObserver);
    followObserver();
}

void ActiveToolPanelHandlerBase::followObserver()
{
    // Without an observer, also when the id is not found, the panel is enabled.
    if (m_panel)
        m_panel->setEnabled(!m_observer || m_observer->value().toBool());
}

void ActiveToolPanelHandlerBase::setWidget(QWidget *widget)
{
    // This must be worked out before m_panel changes. An active handler without a panel counts as
    // shown when the mediator has none either, so its first widget appears at once.
    const bool shown = m_active && m_mediator && m_mediator->panel() == m_panel;
    QWidget *old = m_panel;
    m_widget = widget;
    m_panel = widget ? framePanel(widget) : nullptr;
    if (m_panel)
        m_panel->setWindowTitle(m_title);
    followObserver();
    if (shown)
        m_mediator->setPanel(m_panel);
    // The old panel goes last, after the mediator has switched to the new one. Setting the same
    // widget again may return the same panel, which must not be deleted.
    if (old != m_panel)
        delete old;
}

QWidget *ActiveToolPanelHandlerBase::framePanel(QWidget *widget)
{
    return widget;
}

void ActiveToolPanelHandlerBase::setPanelTitle(const QString &title)
{
    m_title = title;
    if (m_panel)
        m_panel->setWindowTitle(title);
}

void ActiveToolPanelHandlerBase::activate()
{
    m_active = true;
    if (m_mediator)
        m_mediator->setPanel(m_panel);
    // Needed because deactivate hides the panel explicitly.
    if (m_panel)
        m_panel->show();
    emit activated();
}

void ActiveToolPanelHandlerBase::deactivate()
{
    m_active = false;
    // Another handler may have put its own panel there since; that one must stay.
    if (m_mediator && m_mediator->panel() == m_panel)
        m_mediator->setPanel(nullptr);
    // The dock only lets go of it.
    if (m_panel)
        m_panel->hide();
    emit deactivated();
}

void ActiveToolPanelHandlerBase::beginBeActive()
{
    // Calls may nest: two begins need two ends, and just the first and the last of them switch the
    // panel.
    if (m_depth++ == 0)
        activate();
}

void ActiveToolPanelHandlerBase::endBeActive()
{
    if (m_depth == 0)
        return;
    if (--m_depth == 0)
        deactivate();
}

void ActiveToolPanelHandlerBase::reset()
{
    // Open begins are forgotten, so ends that still follow are ignored by endBeActive.
    m_depth = 0;
    if (m_active)
        deactivate();
}

AcceptableToolPanelHandler::AcceptableToolPanelHandler(ActiveToolPanelMediator *mediator, QObject *parent)
    : ActiveToolPanelHandlerBase(mediator, parent)
{
    setFlags(ToolPanelHandlerType::WithAcceptButtonBox);
}

QWidget *AcceptableToolPanelHandler::framePanel(QWidget *widget)
{
    // The layout makes the widget a child of the frame, so deleting the frame in setWidget or the
    // destructor also deletes the widget and buttons.
    auto *frame = new QWidget;
    auto *layout = new QVBoxLayout(frame);
    layout->addWidget(widget);
    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, frame);
    layout->addWidget(m_buttons);
    // enable or disable may have been called before there was a panel; the remembered state is
    // applied here.
    m_buttons->button(QDialogButtonBox::Ok)->setEnabled(m_enabled);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &AcceptableToolPanelHandler::accepted);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &AcceptableToolPanelHandler::rejected);
    return frame;
}

void AcceptableToolPanelHandler::enable()
{
    m_enabled = true;
    if (m_buttons)
        m_buttons->button(QDialogButtonBox::Ok)->setEnabled(true);
}

void AcceptableToolPanelHandler::disable()
{
    m_enabled = false;
    if (m_buttons)
        m_buttons->button(QDialogButtonBox::Ok)->setEnabled(false);
}

ActiveToolPanelHandlerBase *ActiveToolPanelMediator::makeHandler(ToolPanelHandlerType type)
{
    // Every other type gets the custom handler. The mediator is also the parent, so it deletes the
    // handlers it made.
    if (type == ToolPanelHandlerType::WithAcceptButtonBox)
        return new AcceptableToolPanelHandler(this, this);
    return new CustomToolPanelHandler(this, this);
}

} // namespace norvia::gui
