#pragma once
// Layers as scripts hold them: a map's layer, watched (once it is gone the
// calls raise the inner-object message), or a new layer of a table, the
// script's until a map takes it.

#include <norvia/cs/CoordSystem.h>
#include <norvia/python/render/LooseObject.h>
#include <norvia/render/Layer.h>

#include <QRectF>
#include <QString>

#include <memory>

namespace norvia::dp {
class DataObject;
}
namespace norvia::python::render {

class ShadowLayer
{
public:
    // Watches the layer.
    explicit ShadowLayer(norvia::render::Layer *layer);
    virtual ~ShadowLayer();
    // The wrapper of the layer's kind (a table's layer gives a
    // ShadowVectorLayer); null for none.
    static std::unique_ptr<ShadowLayer> create(norvia::render::Layer *layer);

    // Null once the layer is gone.
    norvia::render::Layer *layer() const { return m_layer.get(); }
    bool isValid() const { return layer() != nullptr; }
    // The layer for a map to take: the wrapper's own (then the map's when
    // it takes it), else a copy; null when it is gone.
    norvia::render::Layer *forTaking() const;
    // After a map took what forTaking() gave.
    void taken(norvia::render::Layer *layer);

    QString name() const;
    void setName(const QString &name);
    bool isVisible() const;
    void setVisible(bool visible);
    QRectF bounds() const;
    cs::CoordSystemPtr coordSystem() const;
    // The data object the layer shows; null for a layer of none.
    std::shared_ptr<norvia::dp::DataObject> dataObject() const;

protected:
    ShadowLayer(norvia::render::Layer *layer, bool owned);
    norvia::render::Layer &alive() const;

private:
    LooseObject<norvia::render::Layer> m_layer;
};

class ShadowVectorLayer : public ShadowLayer
{
public:
    explicit ShadowVectorLayer(norvia::render::Layer *layer);
    // A new layer of the table; "Not a table" for another object.
    explicit ShadowVectorLayer(const std::shared_ptr<norvia::dp::DataObject> &table);
};

} // namespace norvia::python::render
