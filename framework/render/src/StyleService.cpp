/*
 * Keeps the style given to new objects, built at first from the manager's class defaults and
 * exchanged as a whole under a mutex.
 */
#include <norvia/render/StyleService.h>

namespace norvia::render {

StyleService::StyleService(GeometryStyleManager &manager)
{
    auto style = std::make_shared<CollectionStyle>();
    style->setStyleManager(&manager);
    // The multi geometry class gets no entry, nor does a class without a default style.
    for (const auto &cls : manager.classes())
        if (cls->id() != QLatin1String(MultiGeometryClass::Id))
            if (StylePtr part = manager.defaultStyle(cls->id()))
                style->setStyle(cls, part);
    m_newObjectStyle = std::move(style);
}

StyleService::~StyleService() = default;

std::shared_ptr<CollectionStyle> StyleService::newObjectStyle() const
{
    std::lock_guard lock(m_mutex);
    return std::shared_ptr<CollectionStyle>(m_newObjectStyle->clone());
}

void StyleService::setNewObjectStyle(const CollectionStyle &style)
{
    // Cloned before locking, which keeps the locked section to a pointer move.
    std::shared_ptr<const CollectionStyle> copy(style.clone());
    std::lock_guard lock(m_mutex);
    m_newObjectStyle = std::move(copy);
}

} // namespace norvia::render
