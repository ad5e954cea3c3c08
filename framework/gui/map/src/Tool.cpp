/*
 * Keeps a checkable action and an interactive tool in step: while the action is checked and the
 * active view is accepted, the controller has its tool on that view. The action's toggled signal
 * and a change of the active widget both lead to install() or uninstall(), which create and delete
 * the tool. An extension makes its controller on first demand and connects it to the action it
 * creates. The manager gathers the controllers' actions in one exclusive group, so switching one
 * tool on switches the previous one off, unless the mediator refuses first.
 */
#include <norvia/gui/Tool.h>

#include <norvia/gui/ItemView.h>
#include <norvia/gui/MapView.h>
#include <norvia/gui/Mediators.h>
#include <norvia/gui/WidgetManagerService.h>
#include <norvia/render/Map.h>

#include <QAction>
#include <QActionGroup>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

namespace norvia::gui {

// The view is also the QObject parent, so a tool still alive when its view is destroyed goes with
// it.
Tool::Tool(ItemView *view) : QObject(view), m_view(view) {}

Tool::~Tool() = default;

void Tool::setView(ItemView *view)
{
    m_view = view;
    // A tool made without a view becomes a child of the first view it gets. Later calls change
    // m_view but leave the parent as it is, and a null view doesn't release the tool from its
    // parent.
    if (view && !parent())
        setParent(view);
}

// Dispatches on the event type, which in Qt fixes the event's class and so makes the static casts
// valid. The handler's answer is returned unchanged; a type not listed gives false.
bool Tool::handleEvent(QWidget *, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        return mousePressEvent(static_cast<QMouseEvent *>(event));
    case QEvent::MouseMove:
        return mouseMoveEvent(static_cast<QMouseEvent *>(event));
    case QEvent::MouseButtonRelease:
        return mouseReleaseEvent(static_cast<QMouseEvent *>(event));
    case QEvent::MouseButtonDblClick:
        return mouseDoubleClickEvent(static_cast<QMouseEvent *>(event));
    case QEvent::Wheel:
        return wheelEvent(static_cast<QWheelEvent *>(event));
    case QEvent::KeyPress:
        return keyPressEvent(static_cast<QKeyEvent *>(event));
    default:
        return false;
    }
}

void Tool::paintEvent(QPaintEvent *, QPainter *painter)
{
    if (painter)
        paint(*painter);
}

// The defaults decline each event, so a subclass overrides just the ones its tool needs.
bool Tool::mousePressEvent(QMouseEvent *) { return false; }
bool Tool::mouseMoveEvent(QMouseEvent *) { return false; }
bool Tool::mouseReleaseEvent(QMouseEvent *) { return false; }
bool Tool::mouseDoubleClickEvent(QMouseEvent *) { return false; }
bool Tool::wheelEvent(QWheelEvent *) { return false; }
bool Tool::keyPressEvent(QKeyEvent *) { return false; }
void Tool::paint(QPainter &) {}
void Tool::activate() {}
void Tool::deactivate() {}
bool Tool::canDeactivate(InteractionType) { return true; }

ToolController::ToolController(WidgetManagerService *widgets, QObject *parent) : QObject(parent)
{
    setWidgetManagerService(widgets);
}

void ToolController::setWidgetManagerService(WidgetManagerService *widgets)
{
    if (m_widgets == widgets)
        return;
    // Drop the old service's signals, or a change of its active widget would still move the tool.
    if (m_widgets)
        disconnect(m_widgets, nullptr, this, nullptr);
    m_widgets = widgets;
    if (widgets)
        connect(widgets, &WidgetManagerService::activeWidgetChanged, this, &ToolController::onActiveWidgetChanged);
    // Without an action there is nothing to enable yet; connectAction() does the first evaluation
    // itself.
    if (m_action)
        onActiveWidgetChanged();
}

ToolController::~ToolController()
{
    uninstall();
}

void ToolController::connectAction(QAction *action)
{
    m_action = action;
    action->setCheckable(true);
    connect(action, &QAction::toggled, this, &ToolController::onToggled);
    // Without its switch the tool has no business on the view.
    connect(action, &QObject::destroyed, this, [this] { uninstall(); });
    // Brings the new action in line with the current view at once: it may be disabled here, or, if
    // it is already checked, get its tool without a toggled signal. This runs before
    // actionConnected, so listeners see the action in its settled state.
    onActiveWidgetChanged();
    emit actionConnected(action);
}

bool ToolController::accepts(ItemView *view) const
{
    return view != nullptr;
}

bool ToolController::isChecked() const
{
    return m_action && m_action->isChecked();
}

// Runs the full evaluation again, so a changed answer from accepts() takes effect while the active
// widget stays the same. It can also install or remove the tool.
void ToolController::updateEnabled()
{
    onActiveWidgetChanged();
}

void ToolController::resetTool()
{
    if (!isChecked())
        return;
    // install() returns early when the tool is already on the same view, so the old tool has to go
    // first for a fresh one to be made.
    uninstall();
    install(m_widgets ? qobject_cast<ItemView *>(m_widgets->activeWidget()) : nullptr);
}

void ToolController::onToggled(bool on)
{
    if (!on) {
        uninstall();
        return;
    }
    // Switched back while the switch on was under way (a refused change of tools).
    if (!isChecked())
        return;
    // An active widget that isn't an ItemView casts to null, and install() then ends with no tool.
    install(m_widgets ? qobject_cast<ItemView *>(m_widgets->activeWidget()) : nullptr);
}

void ToolController::onActiveWidgetChanged()
{
    auto *view = m_widgets ? qobject_cast<ItemView *>(m_widgets->activeWidget()) : nullptr;
    // A map view's edits may start or end while it stays active.
    disconnect(m_editableWatch);
    if (auto *mapView = qobject_cast<MapView *>(view); mapView && mapView->map())
        m_editableWatch = connect(mapView->map(), &render::Map::editableLayerChanged, this,
                                  &ToolController::onActiveWidgetChanged, Qt::QueuedConnection);
    const bool accepted = accepts(view);
    if (m_action)
        m_action->setEnabled(accepted);
    // Disabling the action leaves it checked. When an accepted view becomes active again, the
    // isChecked() branch therefore puts a new tool on it without another click.
    if (!accepted)
        uninstall();
    else if (isChecked())
        install(view);
}

void ToolController::install(ItemView *view)
{
    // Same view: keep the tool and whatever state it holds. Repeated activations and layer changes
    // pass through here.
    if (m_tool && m_tool->view() == view)
        return;
    uninstall();
    if (!view || !accepts(view))
        return;
    m_tool = createTool(view);
    // createTool() may return a tool with no view yet; it gets one before setTool(), because
    // uninstall() finds the view through the tool.
    if (m_tool && !m_tool->view())
        m_tool->setView(view);
    view->setTool(m_tool);
}

void ToolController::uninstall()
{
    if (!m_tool)
        return;
    Tool *tool = m_tool;
    // Cleared before the view is touched, so a nested call of uninstall() from setTool() finds
    // nothing left to do and the tool is deleted once.
    m_tool = nullptr;
    // The view may carry another controller's tool by now; that one is left in place.
    if (ItemView *view = tool->view(); view && view->tool() == tool)
        view->setTool(nullptr);
    delete tool;
}

ToolControllerExtension::ToolControllerExtension(ToolController *controller, const QString &actionId,
                                                 const RibbonActionInfo &info, QObject *parent)
    : ActionExtension(actionId, info, parent), m_controller(controller)
{
    if (controller && !controller->parent())
        controller->setParent(this);
}

ToolControllerExtension::~ToolControllerExtension() = default;

// Creates the controller on the first call and keeps it. A container that arrived earlier is
// handed over here; one that arrives later is forwarded by connectDependencyContainer(). A null
// result is not remembered, so the next call tries again.
ToolController *ToolControllerExtension::controller() const
{
    if (!m_controller) {
        m_controller = createController_impl();
        if (m_controller && !m_controller->parent())
            m_controller->setParent(const_cast<ToolControllerExtension *>(this));
        if (auto *dependent = dynamic_cast<di::HasDependencies *>(m_controller.data()); dependent && m_container)
            dependent->connectDependencyContainer(m_container);
    }
    return m_controller;
}

void ToolControllerExtension::connectDependencyContainer(di::DependencyContainer *container)
{
    ActionExtension::connectDependencyContainer(container);
    m_container = container;
    if (auto *dependent = dynamic_cast<di::HasDependencies *>(m_controller.data()))
        dependent->connectDependencyContainer(container);
}

ToolController *ToolControllerExtension::createController_impl() const
{
    return nullptr;
}

QAction *ToolControllerExtension::createAction_impl(QObject *parent) const
{
    // A repeated request returns the existing action, and the given parent is not used. A second
    // action would connect the same controller twice.
    if (m_action)
        return m_action;
    return connectToController(ActionExtension::createAction_impl(parent));
}

QAction *ToolControllerExtension::connectToController(QAction *action) const
{
    m_action = action;
    if (!action)
        return nullptr;
    if (ToolController *tool = controller()) {
        tool->setObjectName(actionId());
        tool->connectAction(action);
        // Nothing took the controller yet: it lives as long as its action.
        if (tool->parent() == this)
            tool->setParent(action);
    }
    return action;
}

ToolControllerManager::ToolControllerManager(QObject *parent) : QObject(parent), m_group(new QActionGroup(this))
{
    // At most one action stays checked, and clicking the checked one switches it off, leaving no
    // tool.
    m_group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
}

ToolControllerManager::~ToolControllerManager() = default;

// Returns the controller in charge of the extension's action id, which need not be the extension's
// own: if another one is already registered under that id, that one is returned and the new one is
// not added.
ToolController *ToolControllerManager::registerExtension(ToolControllerExtension *extension)
{
    if (!extension)
        return nullptr;
    ToolController *controller = extension->controller();
    if (!controller)
        return nullptr;
    if (m_controllers.contains(controller))
        return controller;
    if (ToolController *known = controllerForAction(extension->actionId()))
        return known;
    // controllerForAction() searches by object name, so the name is needed for later duplicates to
    // be found.
    controller->setObjectName(extension->actionId());
    addController(controller);
    return controller;
}

void ToolControllerManager::addController(ToolController *controller)
{
    if (!controller)
        return;
    if (controller->parent() != this)
        controller->setParent(this);
    m_controllers.append(controller);
    // The action may exist already or come later through actionConnected; both ways end in
    // watch().
    if (controller->action())
        watch(controller, controller->action());
    connect(controller, &ToolController::actionConnected, m_group,
            [this, controller](QAction *action) { watch(controller, action); });
}

void ToolControllerManager::setUserInteractionMediator(UserInteractionMediator *mediator)
{
    m_mediator = mediator;
}

// Resetting deletes the current tool. Queuing it to the event loop lets a tool ask for this from
// its own event handler without being deleted while that handler runs.
void ToolControllerManager::requestReset()
{
    QMetaObject::invokeMethod(
        this,
        [this] {
            for (ToolController *controller : controllers())
                controller->resetTool();
        },
        Qt::QueuedConnection);
}

void ToolControllerManager::watch(ToolController *controller, QAction *action)
{
    // An action already in the group is fully wired; going on would connect the veto and the
    // deletion a second time.
    if (m_group->actions().contains(action))
        return;
    // Ahead of the group, which would switch the current tool off.
    connect(action, &QAction::changed, this, [this, action] { vetoSwitch(action); });
    m_group->addAction(action);
    // A removed action takes its tool kind along.
    connect(action, &QObject::destroyed, controller, &QObject::deleteLater);
}

// Called for any change of the action, such as its enabled state, so it first filters for an
// action just checked while another is current. The group has not handled the change yet, which is
// why checkedAction() still gives the old action.
void ToolControllerManager::vetoSwitch(QAction *action)
{
    QAction *current = m_group->checkedAction();
    if (!m_mediator || !action->isChecked() || !current || current == action)
        return;
    for (ToolController *controller : controllers()) {
        Tool *tool = controller->action() == current ? controller->currentTool() : nullptr;
        if (tool && !m_mediator->canDeactivate(tool->view(), InteractionType::ActionClick)) {
            // Example: A is current and B is clicked. B is unchecked here, so the group sees no
            // newly checked action and A keeps its tool. B's outer toggled(true) still follows,
            // and onToggled() drops it because isChecked() is false by then.
            action->setChecked(false);
            return;
        }
    }
}

// Returns a separate list without the deleted controllers, so callers can loop over it while
// m_controllers changes.
QList<ToolController *> ToolControllerManager::controllers() const
{
    QList<ToolController *> result;
    for (const auto &controller : m_controllers)
        if (controller)
            result.append(controller);
    return result;
}

ToolController *ToolControllerManager::controllerForAction(const QString &actionId) const
{
    if (actionId.isEmpty())
        return nullptr;
    for (const auto &controller : m_controllers)
        if (controller && controller->objectName() == actionId)
            return controller;
    return nullptr;
}

} // namespace norvia::gui
