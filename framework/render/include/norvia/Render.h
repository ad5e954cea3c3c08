#pragma once
// The rendering side of the application core: it collects the layer and
// style extensions of the plug-ins and makes layers for data objects.

#include <norvia/Core.h>
#include <norvia/render/UnitManager.h>

#include <QList>
#include <QPointer>

#include <memory>

namespace norvia::dp {
class DataObject;
}

namespace norvia {

namespace render {
class Layer;
class LayerExtension;
class StyleExtension;
} // namespace render

class Render : public Core
{
    Q_OBJECT
public:
    explicit Render(QObject *parent = nullptr);
    ~Render() override;

    // A new layer for the object (the caller owns it): made by the latest
    // registered extension that accepts the object or, for a wrapper, its
    // original object; a spatial table no extension serves gets a plain
    // table layer. Null when nothing can show the object.
    render::Layer *createLayerForDataObject(const std::shared_ptr<dp::DataObject> &object) const;

    void registerExtension(render::LayerExtension *extension);
    // Style extensions go to the process's geometry style manager.
    void registerExtension(render::StyleExtension *extension);

    // The units new maps start with.
    render::UnitManager &unitManager() { return m_units; }
    const render::UnitManager &unitManager() const { return m_units; }

private:
    render::UnitManager m_units;
    QList<QPointer<render::LayerExtension>> m_layerExtensions;
};

} // namespace norvia
