#pragma once
// Plug-ins offer the geometry page of the item properties dialog through
// these extensions, one per set of geometry kinds. The registry holds the
// extensions the extension manager offers; createGeometryWidgetForMap asks
// it for the pane of an item's geometry.

#include <norvia/gui/ItemPropertiesWidget.h>
#include <norvia/gui/ItemSelectionModel.h>
#include <norvia/plugin/Extension.h>

#include <QList>
#include <QPointer>

#include <typeindex>

namespace norvia::plugin {
class ExtensionManager;
}

namespace norvia::render {
class GeometryStyleManager;
class MapProperties;
} // namespace norvia::render

namespace norvia::gui {

class GeometryWidgetExtension;

class ItemPropertiesWidgetExtension : public plugin::Extension
{
    Q_OBJECT
public:
    explicit ItemPropertiesWidgetExtension(QObject *parent = nullptr);
    ~ItemPropertiesWidgetExtension() override;

    // A new, empty pane of the extension's kinds.
    virtual GeometryInformation *createGeometryWidget(QWidget *parent) const = 0;

    // Whether the extension serves geometries of that dynamic type.
    bool supports(std::type_index type) const { return supports_impl(type); }
    // The page for the item, owned by the caller; null when there is none.
    ItemPropertiesWidget *create(const ItemPtr &item, const render::MapProperties &mapProperties,
                                 const cs::LinearUnit &unit, const render::GeometryStyleManager &styles) const
    {
        return create_impl(item, mapProperties, unit, styles);
    }

protected:
    virtual bool supports_impl(std::type_index type) const = 0;
    virtual ItemPropertiesWidget *create_impl(const ItemPtr &item, const render::MapProperties &mapProperties,
                                              const cs::LinearUnit &unit,
                                              const render::GeometryStyleManager &styles) const = 0;
};

class ItemPropertiesWidgetRegistry : public QObject
{
    Q_OBJECT
public:
    explicit ItemPropertiesWidgetRegistry(QObject *parent = nullptr);
    ~ItemPropertiesWidgetRegistry() override;

    void registerExtension(ItemPropertiesWidgetExtension *extension);
    // The property-tree editors of the dialog.
    void registerExtension(GeometryWidgetExtension *extension);
    // The first extension registered that serves the type; null for none.
    ItemPropertiesWidgetExtension *extensionFor(std::type_index type) const;
    GeometryWidgetExtension *treeExtensionFor(std::type_index type) const;

    // The registry of the service locator; null before registration.
    static ItemPropertiesWidgetRegistry *instance();

private:
    QList<QPointer<ItemPropertiesWidgetExtension>> m_extensions;
    QList<QPointer<plugin::Extension>> m_trees;
};

// Makes the registry a consumer of the manager's extensions (panes and
// property-tree editors) and a service
// of the locator; the registry lives as long as the manager. A second call
// for the same manager changes nothing.
ItemPropertiesWidgetRegistry *registerItemPropertiesWidgets(plugin::ExtensionManager &manager);

// A pane for the item's geometry from the registered extension that serves
// its kind, showing the geometry in the display unit (lengths and areas in
// the map's units); null without an item, a geometry or such an extension.
GeometryInformation *createGeometryWidgetForMap(const ItemPtr &item, const render::MapProperties &mapProperties,
                                                const cs::LinearUnit &unit);

} // namespace norvia::gui
