/*
 * Registers the geometry kinds, styles, file definition type and rectangle extension that the tab
 * family adds to the program's shared registries.
 */
#include <norvia/tab/TabFamily.h>

#include <norvia/render/GeometryExtensionRegistry.h>
#include <norvia/style/StyleRegistration.h>
#include <norvia/tab/geometry/GeometryExtensions.h>
#include <norvia/tab/geometry/KindRegistration.h>
#include <norvia/tab/provider/TabFileDefinition.h>

#include <norvia/serialization/Serializable.h>

#include <mutex>

namespace norvia::tab {

void registerTabFamily()
{
    geometry::registerTabGeometryKinds();
    registerTorvelStyles();
    serialization::Serializable::registerType(QStringLiteral("TabFileDefinition"), [] { return new TabFileDefinition(); });
    // Readers of other stores make the family's kinds through these (a database's rectangles).
    static std::once_flag once;
    // The registry gets a bare address, so the extension is static and outlives this call; the
    // flag keeps a second call from registering it again.
    std::call_once(once, [] {
        static RectangleExtension rectangle;
        render::registerGeometryExtension(&rectangle);
    });
}

} // namespace norvia::tab
