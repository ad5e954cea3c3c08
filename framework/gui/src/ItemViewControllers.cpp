/*
 * Base classes for action and tool controllers whose set-up waits until their dependencies are
 * there: onResolved() calls setup(). For actions, setup() refreshes the enabled state, and the
 * widget-based kind refreshes it again whenever the active widget changes. The drawing controller
 * ties its enabled state to the map having an editable layer.
 */
#include <norvia/gui/ItemViewControllers.h>

#include <norvia/gui/MapView.h>

#include <norvia/render/Map.h>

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
    // The callback receives a plain QObject; one of another type becomes null in the cast and is
    // handled as no service.
    dependencyManager()->addDependency(&WidgetManagerService::staticMetaObject,
                                       QString::fromLatin1(WidgetManagerService::staticMetaObject.className()),
                                       [this](QObject *service) {
                                           setWidgetManagerService(qobject_cast<WidgetManagerService *>(service));
                                       });
}

WidgetActionControllerBase::~WidgetActionControllerBase() = default;

// The old connection is dropped first, so a replaced service can no longer trigger updates here.
// With null nothing is connected, but the enabled state is still refreshed to match the loss.
void WidgetActionControllerBase::setWidgetManagerService(WidgetManagerService *widgets)
{
    disconnect(m_connection);
    m_widgets = widgets;
    if (widgets)
        m_connection = connect(widgets, &WidgetManagerService::activeWidgetChanged, this,
                               &ActionController::updateEnabled);
    updateEnabled();
}

ToolControllerTemplateBase::ToolControllerTemplateBase(WidgetManagerService *widgets, QObject *parent)
    : ToolController(widgets, parent)
    , m_widgets(widgets)
{
}

ToolControllerTemplateBase::~ToolControllerTemplateBase() = default;

void ToolControllerTemplateBase::setup()
{
}

void ToolControllerTemplateBase::onResolved()
{
    setup();
}

DrawingToolController::DrawingToolController(WidgetManagerService *widgets, render::StyleService *styleService,
                                             QObject *parent)
    : ToolControllerTemplate<ItemView>(widgets, parent)
    , m_styleService(styleService)
{
}

DrawingToolController::~DrawingToolController() = default;

// Without a view the tool is disabled. A map view needs both a map and an editable layer in it,
// while another kind of item view is enough by itself.
bool DrawingToolController::isEnabled(ItemView *view) const
{
    if (!view)
        return false;
    if (auto *map = qobject_cast<MapView *>(view))
        return map->map() && map->map()->editableLayer();
    return true;
}

} // namespace norvia::gui
