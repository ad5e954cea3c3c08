/*
 * Keeps one list of geometry extensions for the process and finds them by type name. Readers share
 * the lock and registration takes it alone. The entries are QPointers, so the list does not own
 * the extensions, and a destroyed one reads as null and is skipped.
 */
#include <norvia/render/GeometryExtensionRegistry.h>

#include <QList>
#include <QPointer>

#include <mutex>
#include <shared_mutex>

namespace norvia::render {

namespace {

struct Registry
{
    std::shared_mutex lock;
    QList<QPointer<geometry::GeometryExtension>> extensions;
};

Registry &registry()
{
    static Registry instance;
    return instance;
}

} // namespace

void registerGeometryExtension(geometry::GeometryExtension *extension)
{
    if (!extension)
        return;
    std::unique_lock lock(registry().lock);
    registry().extensions.append(extension);
}

geometry::GeometryExtension *geometryExtension(const QString &typeName)
{
    std::shared_lock lock(registry().lock);
    // With equal type names the one registered first wins.
    for (const auto &extension : registry().extensions)
        if (extension && extension->typeName() == typeName)
            return extension;
    return nullptr;
}

} // namespace norvia::render
