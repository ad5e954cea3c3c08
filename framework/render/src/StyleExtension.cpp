/*
 * Passes the parent to the plugin extension base and keeps the given display name.
 */
#include <norvia/render/StyleExtension.h>

namespace norvia::render {

StyleExtension::StyleExtension(const QString &displayName, QObject *parent)
    : plugin::Extension(parent), m_displayName(displayName)
{
}

StyleExtension::~StyleExtension() = default;

} // namespace norvia::render
