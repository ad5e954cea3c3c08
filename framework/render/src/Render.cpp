/*
 * Extends the core with the making of layers for data objects. The constructor registers consumers
 * for layer and style extensions; layer extensions are kept here, and styles are handed on to the
 * shared GeometryStyleManager.
 */
#include <norvia/Render.h>

#include <norvia/dp/Table.h>
#include <norvia/plugin/ExtensionManager.h>
#include <norvia/render/GeometryStyleClass.h>
#include <norvia/render/LayerExtension.h>
#include <norvia/render/StyleExtension.h>
#include <norvia/render/TableLayer.h>

namespace norvia {

Render::Render(QObject *parent) : Core(parent)
{
    extensionManager()->registerExtensionConsumer(
        new plugin::ExtensionConsumerAdapter<render::LayerExtension, Render>(this));
    extensionManager()->registerExtensionConsumer(
        new plugin::ExtensionConsumerAdapter<render::StyleExtension, Render>(this));
}

Render::~Render() = default;

void Render::registerExtension(render::LayerExtension *extension)
{
    m_layerExtensions.append(extension);
}

void Render::registerExtension(render::StyleExtension *extension)
{
    render::GeometryStyleManager::instance().registerStyleExtension(extension);
}

// Tries the object itself before its original, and for both the extension registered last goes
// first. The layer is built from the object passed in even when just its original was accepted. An
// extension that accepts but returns null lets the search go on. The caller owns the result.
render::Layer *Render::createLayerForDataObject(const std::shared_ptr<dp::DataObject> &object) const
{
    if (!object)
        return nullptr;
    for (const dp::DataObject *candidate : {object.get(), object->originalObject()})
        for (auto it = m_layerExtensions.crbegin(); it != m_layerExtensions.crend(); ++it)
            if (*it && candidate && (*it)->accepts(*candidate))
                if (render::Layer *layer = (*it)->createLayer(object))
                    return layer;
    auto table = std::dynamic_pointer_cast<dp::Table>(object);
    return table && table->isSpatial() ? new render::TableLayer(table) : nullptr;
}

} // namespace norvia
