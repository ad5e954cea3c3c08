#include <norvia/tab/TabFamily.h>

#include <norvia/style/StyleRegistration.h>
#include <norvia/tab/geometry/KindRegistration.h>
#include <norvia/tab/provider/TabFileDefinition.h>

#include <norvia/serialization/Serializable.h>

namespace norvia::tab {

void registerTabFamily()
{
    geometry::registerTabGeometryKinds();
    registerTorvelStyles();
    serialization::Serializable::registerType(QStringLiteral("TabFileDefinition"), [] { return new TabFileDefinition(); });
}

} // namespace norvia::tab
