/*
 * Finds the property page and the node tree that fit a geometry's type. One registry, a child of
 * the extension manager, collects both kinds of extension and is reachable through the service
 * locator once registerItemPropertiesWidgets has run. Lookups go by the geometry's dynamic type
 * and give null when nothing matches. createGeometryWidgetForMap uses them to build a single
 * filled pane without a dialog.
 */
#include <norvia/gui/ItemPropertiesWidgetExtension.h>

#include <norvia/ServiceLocator.h>
#include <norvia/geometry/ViewTransform.h>
#include <norvia/gui/EditorExtensions.h>
#include <norvia/plugin/ExtensionManager.h>
#include <norvia/render/MapProperties.h>

namespace norvia::gui {

ItemPropertiesWidgetExtension::ItemPropertiesWidgetExtension(QObject *parent)
    : plugin::Extension(parent)
{
}

ItemPropertiesWidgetExtension::~ItemPropertiesWidgetExtension() = default;

ItemPropertiesWidgetRegistry::ItemPropertiesWidgetRegistry(QObject *parent)
    : QObject(parent)
{
}

ItemPropertiesWidgetRegistry::~ItemPropertiesWidgetRegistry()
{
    // Keeps instance() from handing out a destroyed registry.
    serviceLocator.remove<ItemPropertiesWidgetRegistry>(this);
}

void ItemPropertiesWidgetRegistry::registerExtension(ItemPropertiesWidgetExtension *extension)
{
    if (extension && !m_extensions.contains(extension))
        m_extensions.append(extension);
}

ItemPropertiesWidgetExtension *ItemPropertiesWidgetRegistry::extensionFor(std::type_index type) const
{
    // Extensions are asked in the order they were registered, so the first that supports the type
    // wins; null entries are skipped.
    for (const auto &extension : m_extensions)
        if (extension && extension->supports(type))
            return extension;
    return nullptr;
}

void ItemPropertiesWidgetRegistry::registerExtension(GeometryWidgetExtension *extension)
{
    if (extension && !m_trees.contains(extension))
        m_trees.append(extension);
}

// Unlike extensionFor, this compares for the exact type, so an extension for a base class does not
// match a derived geometry.
GeometryWidgetExtension *ItemPropertiesWidgetRegistry::treeExtensionFor(std::type_index type) const
{
    for (const auto &each : m_trees)
        if (auto *extension = qobject_cast<GeometryWidgetExtension *>(each.data());
            extension && extension->geometryType() == type)
            return extension;
    return nullptr;
}

ItemPropertiesWidgetRegistry *ItemPropertiesWidgetRegistry::instance()
{
    return serviceLocator.get<ItemPropertiesWidgetRegistry>();
}

ItemPropertiesWidgetRegistry *registerItemPropertiesWidgets(plugin::ExtensionManager &manager)
{
    // A second call with the same manager returns the first registry, so nothing is registered
    // twice.
    if (auto *existing = manager.findChild<ItemPropertiesWidgetRegistry *>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    auto *registry = new ItemPropertiesWidgetRegistry(&manager);
    serviceLocator.add<ItemPropertiesWidgetRegistry>(registry);
    // Pages and trees are separate extension types, each with its own registerExtension overload,
    // so each needs its own adapter.
    manager.registerExtensionConsumer(
        new plugin::ExtensionConsumerAdapter<ItemPropertiesWidgetExtension, ItemPropertiesWidgetRegistry>(registry));
    manager.registerExtensionConsumer(
        new plugin::ExtensionConsumerAdapter<GeometryWidgetExtension, ItemPropertiesWidgetRegistry>(registry));
    return registry;
}

GeometryInformation *createGeometryWidgetForMap(const ItemPtr &item, const render::MapProperties &mapProperties,
                                                const cs::LinearUnit &unit)
{
    const geometry::GeometryPtr geometry = item ? item->geometry() : nullptr;
    ItemPropertiesWidgetRegistry *registry = ItemPropertiesWidgetRegistry::instance();
    if (!geometry || !registry)
        return nullptr;
    const geometry::Geometry &kind = *geometry;
    ItemPropertiesWidgetExtension *extension = registry->extensionFor(std::type_index(typeid(kind)));
    if (!extension)
        return nullptr;
    // No parent is given, so the caller has to take the pane over.
    GeometryInformation *pane = extension->createGeometryWidget(nullptr);
    if (!pane)
        return nullptr;
    pane->setShowUnits(cs::MapUnits(unit, mapProperties.mapCalcUnits()));
    pane->setGeometry(geometry::tryConvertGeomToView(geometry, unit), geometry);
    return pane;
}

} // namespace norvia::gui
