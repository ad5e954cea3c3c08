/*
 * Connects map tools written in a script to the application's tool framework. An extension
 * supplies the ribbon action and holds a controller; the controller asks the script's factory for
 * a tool, puts it behind an adapter and chains it after a snapping tool. Events then pass from the
 * adapter to the tool's virtual handlers, whose defaults do nothing. Script objects are watched
 * through QPointers because they can be destroyed separately from the framework's side.
 */
#include <norvia/python/gui/ShadowMapTool.h>

#include <norvia/Gui.h>
#include <norvia/ServiceLocator.h>
#include <norvia/gui/ChainTool.h>
#include <norvia/gui/ItemViewControllers.h>
#include <norvia/gui/MapView.h>
#include <norvia/gui/Mediators.h>

#include <QAction>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QReadLocker>
#include <QWheelEvent>

namespace norvia::python::gui {

namespace ngui = norvia::gui;

namespace {

// The framework's side of a script's tool.
class PythonToolAdapter : public ngui::Tool
{
    Q_OBJECT
public:
    // The tool becomes a child of the adapter and is deleted with it. It may also go earlier,
    // hence the guarded pointer.
    explicit PythonToolAdapter(ShadowMapTool *tool) : Tool(nullptr), m_tool(tool) { tool->setParent(this); }

    void paintEvent(QPaintEvent *event, QPainter *painter) override
    {
        if (m_tool)
            m_tool->paintEvent(event, painter);
    }
    void deactivate() override
    {
        if (m_tool)
            m_tool->deactivate_impl();
    }
    // Once the tool is gone the adapter agrees to deactivation, so a dead tool cannot block a
    // switch to another one; events then count as not handled.
    bool canDeactivate(ngui::InteractionType type) override { return !m_tool || m_tool->canDeactivate_impl(type); }
    bool handleEvent(QWidget *, QEvent *event) override { return m_tool && m_tool->handleEvent_impl(event); }

private:
    QPointer<ShadowMapTool> m_tool;
};

// Makes a fresh tool for a map view on request and decides whether the tool is available. It
// becomes the parent of the factory, which therefore lives no longer than the controller.
class PythonMapToolController : public ngui::ToolControllerTemplate<ngui::MapView>
{
    Q_OBJECT
public:
    PythonMapToolController(ShadowToolFactory *factory, ToolGate gate) : m_factory(factory), m_gate(std::move(gate))
    {
        factory->setParent(this);
        // The tools it makes are asked through the mediator before another tool takes over.
        const QMetaObject &mediator = ngui::UserInteractionMediator::staticMetaObject;
        dependencyManager()->addDependency(&mediator, QString::fromLatin1(mediator.className()));
    }

    // The gate counts only when it has both an observer and a value function; if either is missing
    // the tool is enabled. The value is asked on each call, not remembered.
    bool isEnabled(ngui::MapView *) const override { return !m_gate.observer || !m_gate.value || m_gate.value(); }
    using ToolControllerTemplate<ngui::MapView>::isEnabled;

protected:
    ngui::Tool *createTool(ngui::ItemView *itemView) override
    {
        auto *view = qobject_cast<ngui::MapView *>(itemView);
        // A factory that is gone, a view that is not a map view and a factory that returns null
        // all end in no tool, before anything else is built.
        ShadowMapTool *tool = m_factory && view ? m_factory->create() : nullptr;
        if (!tool)
            return nullptr;
        // Ties the script's tool to the controller as well as to its adapter; deleteLater() puts
        // the deletion off to the event loop.
        connect(this, &QObject::destroyed, tool, &QObject::deleteLater);
        auto *chain = new ngui::ChainTool;
        auto *snap = new ngui::SnapTool(view);
        // Snapping joins the chain ahead of the script's tool, which gets the same snap object
        // through init() to read the snapped point from.
        chain->addSubtool(snap);
        tool->init(snap, ShadowView::wrap(view));
        ngui::Tool *adapter = ShadowMapTool::adopt(tool);
        chain->addSubtool(adapter);
        const QString mediatorName = QString::fromLatin1(ngui::UserInteractionMediator::staticMetaObject.className());
        if (auto *mediator = qobject_cast<ngui::UserInteractionMediator *>(dependencyManager()->getService(mediatorName)))
            mediator->registerHandler(adapter, view);
        chain->bindView(view);
        // Comes last, so the script's activation code finds the view, snapping and chain already
        // set up. In the tool's own thread it runs at once, before this method returns; from
        // another thread it is queued, and dropped if the tool is destroyed first.
        QMetaObject::invokeMethod(tool, [tool] { tool->onActivate_impl(); }, Qt::AutoConnection);
        return chain;
    }

private:
    QPointer<ShadowToolFactory> m_factory;
    ToolGate m_gate;
};

class ToolExtension : public ngui::ToolControllerExtension
{
    Q_OBJECT
public:
    ToolExtension(QAction *action, PythonMapToolController *controller, const ngui::RibbonActionInfo &info)
        : ToolControllerExtension(controller, action->objectName(), info), m_action(action)
    {
    }

protected:
    QAction *createAction_impl(QObject *parent) const override
    {
        // An action made earlier is handed back, so the setup below is not repeated. Otherwise the
        // script's own action is given the new parent and connected, or null is returned if it has
        // been destroyed.
        if (QAction *made = action())
            return made;
        if (!m_action)
            return nullptr;
        m_action->setParent(parent);
        customizeAction(m_action);
        return connectToController(m_action);
    }

private:
    QPointer<QAction> m_action;
};

} // namespace

ShadowMapTool::ShadowMapTool() = default;

ShadowMapTool::~ShadowMapTool() = default;

// Runs before the tool is adopted and activated. Until then isSnapped() is false, snapPoint() is a
// null point and shadow_view() is null.
void ShadowMapTool::init(ngui::SnapTool *snap, std::unique_ptr<ShadowView> view)
{
    m_snap = snap;
    m_view = std::move(view);
}

ngui::Tool *ShadowMapTool::adopt(ShadowMapTool *tool)
{
    return new PythonToolAdapter(tool);
}

bool ShadowMapTool::isSnapped() const
{
    return m_snap && m_snap->isSnapped();
}

QPointF ShadowMapTool::snapPoint() const
{
    return m_snap ? m_snap->snapPoint() : QPointF();
}

std::unique_ptr<ShadowView> ShadowMapTool::shadow_view() const
{
    // Wraps the widget anew on each call, so the caller owns its wrapper and m_view stays with the
    // tool.
    return m_view ? ShadowView::wrap(m_view->widget()) : nullptr;
}

void ShadowMapTool::paintEvent(QPaintEvent *, QPainter *) {}

// The event type fixes the Qt class, which makes the static casts valid; a new case must pair them
// correctly. Types not listed return false without reaching the script.
bool ShadowMapTool::handleEvent_impl(QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        return mousePressEvent_impl(static_cast<QMouseEvent *>(event));
    case QEvent::MouseButtonRelease:
        return mouseReleaseEvent_impl(static_cast<QMouseEvent *>(event));
    case QEvent::MouseButtonDblClick:
        return mouseDoubleClickEvent_impl(static_cast<QMouseEvent *>(event));
    case QEvent::MouseMove:
        return mouseMoveEvent_impl(static_cast<QMouseEvent *>(event));
    case QEvent::KeyPress:
        return keyPressEvent_impl(static_cast<QKeyEvent *>(event));
    case QEvent::KeyRelease:
        return keyReleaseEvent_impl(static_cast<QKeyEvent *>(event));
    case QEvent::Wheel:
        return wheelEvent_impl(static_cast<QWheelEvent *>(event));
    default:
        return false;
    }
}

bool ShadowMapTool::mousePressEvent_impl(QMouseEvent *) { return false; }
bool ShadowMapTool::mouseReleaseEvent_impl(QMouseEvent *) { return false; }
bool ShadowMapTool::mouseDoubleClickEvent_impl(QMouseEvent *) { return false; }
bool ShadowMapTool::mouseMoveEvent_impl(QMouseEvent *) { return false; }
bool ShadowMapTool::keyPressEvent_impl(QKeyEvent *) { return false; }
bool ShadowMapTool::keyReleaseEvent_impl(QKeyEvent *) { return false; }
bool ShadowMapTool::wheelEvent_impl(QWheelEvent *) { return false; }
void ShadowMapTool::deactivate_impl() {}
bool ShadowMapTool::canDeactivate_impl(ngui::InteractionType) { return true; }
void ShadowMapTool::onActivate_impl() {}

ShadowToolFactory::ShadowToolFactory() = default;

ShadowToolFactory::~ShadowToolFactory() = default;

void ShadowToolFactory::requestReset()
{
    Gui *gui = nullptr;
    {
        // The lock covers only the lookup and is released at the end of this block, so the reset
        // below runs without holding it. If the core is not a Gui, the request does nothing.
        QReadLocker lock(&serviceLocator.lock());
        gui = dynamic_cast<Gui *>(serviceLocator.get<Core>());
    }
    if (gui)
        gui->toolControllerManager()->requestReset();
}

std::unique_ptr<ngui::ToolControllerExtension> makeToolExtension(QAction *action, ShadowToolFactory *factory,
                                                                 const QString &tabId, const QString &groupId,
                                                                 ToolGate gate)
{
    // Both checks come before the controller is made, because its constructor takes over the
    // factory as a child; a refused call leaves the action and the factory untouched.
    if (!action)
        throw std::runtime_error("Action is not defined for button");
    if (!factory)
        throw std::runtime_error("Tool factory is not defined for button");
    auto *controller = new PythonMapToolController(factory, std::move(gate));
    return std::make_unique<ToolExtension>(action, controller, ngui::RibbonActionInfo{tabId, groupId, QString()});
}

} // namespace norvia::python::gui

#include "ShadowMapTool.moc"
