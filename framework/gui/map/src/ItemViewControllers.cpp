/*
 * Base classes for action and tool controllers that need services before they can work. The two
 * widget-aware bases ask their dependency manager for the widget manager service while being
 * constructed and pass what arrives to a setter; onResolved() then runs setup(), where subclasses
 * put their own preparations. The drawing controller adds a style service lookup and limits its
 * tool to views that let objects be changed.
 */
#include <norvia/gui/ItemViewControllers.h>

#include <norvia/ServiceLocator.h>
#include <norvia/render/StyleService.h>

namespace norvia::gui {

ActionControllerWithDependencies::ActionControllerWithDependencies(QObject *parent)
    : ActionController(parent)
{
}

ActionControllerWithDependencies::~ActionControllerWithDependencies() = default;

bool ActionControllerWithDependencies::isEnabled() const
{
    return true;
}

bool ActionControllerWithDependencies::isChecked() const
{
    return false;
}

void ActionControllerWithDependencies::onTriggered()
{
}

void ActionControllerWithDependencies::onToggled(bool)
{
}

void ActionControllerWithDependencies::setup()
{
    updateEnabled();
}

void ActionControllerWithDependencies::onResolved()
{
    setup();
}

WidgetActionControllerBase::WidgetActionControllerBase(QObject *parent)
    : ActionControllerWithDependencies(parent)
{
    dependencyManager()->addDependency(&WidgetManagerService::staticMetaObject,
                                       QString::fromLatin1(WidgetManagerService::staticMetaObject.className()),
                                       [this](QObject *service) {
                                           // qobject_cast gives null for a null or foreign object,
                                           // so the setter has to accept null.
                                           setWidgetManagerService(qobject_cast<WidgetManagerService *>(service));
                                       });
}

WidgetActionControllerBase::~WidgetActionControllerBase() = default;

void WidgetActionControllerBase::setWidgetManagerService(WidgetManagerService *widgets)
{
    // The former connection goes first: a replaced service must not trigger updates any more, and
    // setting the same one twice must not connect twice.
    disconnect(m_connection);
    m_widgets = widgets;
    if (widgets)
        m_connection = connect(widgets, &WidgetManagerService::activeWidgetChanged, this,
                               &ActionController::updateEnabled);
    // Needed for null as well, since the enabled state may rest on m_widgets.
    updateEnabled();
}

ToolControllerTemplateBase::ToolControllerTemplateBase(QObject *parent)
    : ToolController(nullptr, parent)
{
    dependencyManager()->addDependency(&WidgetManagerService::staticMetaObject,
                                       QString::fromLatin1(WidgetManagerService::staticMetaObject.className()),
                                       [this](QObject *service) {
                                           setWidgetManagerService(qobject_cast<WidgetManagerService *>(service));
                                       });
}

ToolControllerTemplateBase::~ToolControllerTemplateBase() = default;

void ToolControllerTemplateBase::setWidgetManagerService(WidgetManagerService *widgets)
{
    m_widgets = widgets;
    // m_widgets is already set here, so whatever the base call triggers sees the new service.
    ToolController::setWidgetManagerService(widgets);
}

void ToolControllerTemplateBase::setup()
{
}

void ToolControllerTemplateBase::onResolved()
{
    setup();
}

DrawingToolController::DrawingToolController(QObject *parent)
    : ToolControllerTemplate<ItemView>(parent)
{
}

DrawingToolController::~DrawingToolController() = default;

render::StyleService *DrawingToolController::styleService() const
{
    // A service set on the controller wins over the locator. The located one is not kept, so each
    // call asks again.
    return m_styleService ? m_styleService : serviceLocator.get<render::StyleService>();
}

bool DrawingToolController::isEnabled(ItemView *view) const
{
    return view && view->canEdit(ChangeObjects);
}

} // namespace norvia::gui
