/*
 * Routes geometry conversion to registered extensions. On the way out, toMxp picks an extension by
 * class id, lets it build an element, adds the coordinate system name and flattens the result with
 * toEntry. On the way back, fromMxp rebuilds the element with fromEntry and offers it to the
 * extensions in turn. Registration order therefore decides which extension wins when several could
 * handle the same geometry.
 */
#include <norvia/gui/mxp/MxpGeometryExtension.h>

#include <norvia/gui/mxp/CoordSystemNames.h>

#include <norvia/ServiceLocator.h>
#include <norvia/geometry/Geometry.h>
#include <norvia/plugin/ExtensionManager.h>

namespace norvia::gui::mxp {

MxpGeometryExtension::MxpGeometryExtension(QObject *parent) : plugin::Extension(parent) {}

MxpGeometryExtension::~MxpGeometryExtension() = default;

// The registry calls this form with a style. This version drops the style and forwards to the
// element-only conversion.
std::unique_ptr<geometry::Geometry> MxpGeometryExtension::convertFromMxp(GeometryElement *element,
                                                                         const std::shared_ptr<const render::Style> &) const
{
    return convertFromMxp(element);
}

MxpGeometryExtensionRegistry::MxpGeometryExtensionRegistry(QObject *parent) : QObject(parent) {}

MxpGeometryExtensionRegistry::~MxpGeometryExtensionRegistry()
{
    // Withdraws the registry from the locator so that instance() cannot hand out a pointer to a
    // destroyed object.
    serviceLocator.remove<MxpGeometryExtensionRegistry>(this);
}

MxpGeometryExtensionRegistry *MxpGeometryExtensionRegistry::instance()
{
    return serviceLocator.get<MxpGeometryExtensionRegistry>();
}

void MxpGeometryExtensionRegistry::registerExtension(MxpGeometryExtension *extension)
{
    // Null and repeated extensions are ignored; a repeat would also connect a second destroyed
    // handler.
    if (!extension || m_extensions.contains(extension))
        return;
    m_extensions.append(extension);
    // The extension manager owns it; forget it when it goes.
    connect(extension, &QObject::destroyed, this, [this, extension] { m_extensions.removeAll(extension); });
}

// The first registered extension that supports the class id is returned, or null if none does.
MxpGeometryExtension *MxpGeometryExtensionRegistry::extensionFor(const QString &classId) const
{
    for (MxpGeometryExtension *extension : m_extensions)
        if (extension->supportConvertByClassId(classId))
            return extension;
    return nullptr;
}

// Gives no value if no extension supports the class or if the chosen one returns no element; later
// extensions are not tried. Errors thrown by toEntry reach the caller.
std::optional<Geometry> MxpGeometryExtensionRegistry::toMxp(const geometry::Geometry &geometry) const
{
    MxpGeometryExtension *extension = extensionFor(geometry.class_id());
    if (!extension)
        return std::nullopt;
    // The extension only looks at the geometry during the call: it is lent, not shared.
    const GeometryElementUPtr element =
        extension->convertToMxp(std::shared_ptr<const geometry::Geometry>(std::shared_ptr<void>(), &geometry));
    if (!element)
        return std::nullopt;
    // Set after the conversion, so it replaces any name the extension put there. A geometry
    // without a coordinate system gets an empty name.
    element->srsName = csToString(geometry.coordSystem());
    return toEntry(*element);
}

// Null means the entry is not an element or that no extension converted it. Malformed values in a
// known element throw from fromEntry instead.
std::unique_ptr<geometry::Geometry> MxpGeometryExtensionRegistry::fromMxp(const Geometry &entry,
                                                                          const std::shared_ptr<const render::Style> &style) const
{
    const GeometryElementUPtr element = fromEntry(entry);
    if (!element)
        return nullptr;
    // There is no class id to select by here, so a null result from one extension passes the
    // element on to the next.
    for (MxpGeometryExtension *extension : m_extensions)
        if (std::unique_ptr<geometry::Geometry> geometry = extension->convertFromMxp(element.get(), style))
            return geometry;
    return nullptr;
}

// Can be called repeatedly for one manager: the registry is its direct child, so later calls find
// it and add neither a second service nor a second consumer. As a child, it is also deleted along
// with the manager.
MxpGeometryExtensionRegistry *registerMxpGeometryExtensions(plugin::ExtensionManager &manager)
{
    if (auto *existing = manager.findChild<MxpGeometryExtensionRegistry *>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    auto *registry = new MxpGeometryExtensionRegistry(&manager);
    serviceLocator.add<MxpGeometryExtensionRegistry>(registry);
    manager.registerExtensionConsumer(
        new plugin::ExtensionConsumerAdapter<MxpGeometryExtension, MxpGeometryExtensionRegistry>(registry));
    return registry;
}

} // namespace norvia::gui::mxp
