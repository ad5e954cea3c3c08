#include <norvia/render/StyleExtension.h>

namespace norvia::render {

StyleExtension::StyleExtension(const QString &displayName, QObject *parent)
    : QObject(parent), m_displayName(displayName)
{
}

StyleExtension::~StyleExtension() = default;

} // namespace norvia::render
