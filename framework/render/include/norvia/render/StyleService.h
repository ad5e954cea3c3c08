#pragma once
// The program-wide style settings: the style that new objects get, one
// style per geometry class. Drawing threads may read it while the GUI
// thread changes it.

#include <norvia/render/CollectionStyle.h>

#include <mutex>

namespace norvia::render {

class StyleService
{
public:
    // New objects start with the default style of each geometry class.
    explicit StyleService(GeometryStyleManager &manager = GeometryStyleManager::instance());
    virtual ~StyleService();

    // A copy of the style of new objects; its part under "Text" styles new texts.
    std::shared_ptr<CollectionStyle> newObjectStyle() const;
    void setNewObjectStyle(const CollectionStyle &style);

private:
    mutable std::mutex m_mutex;
    std::shared_ptr<const CollectionStyle> m_newObjectStyle;
};

} // namespace norvia::render
