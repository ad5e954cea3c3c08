#include <norvia/python/render/ShadowLayer.h>

#include <norvia/dp/Table.h>
#include <norvia/python/ShadowInnerProtector.h>
#include <norvia/render/Layer.h>
#include <norvia/render/TableLayer.h>

#include <stdexcept>

namespace norvia::python::render {

using norvia::render::Layer;
using norvia::render::TableLayer;

ShadowLayer::ShadowLayer(Layer *layer) : ShadowLayer(layer, false) {}

ShadowLayer::ShadowLayer(Layer *layer, bool owned) : m_layer(layer, owned) {}

ShadowLayer::~ShadowLayer() = default;

std::unique_ptr<ShadowLayer> ShadowLayer::create(Layer *layer)
{
    if (!layer)
        return nullptr;
    if (qobject_cast<TableLayer *>(layer))
        return std::make_unique<ShadowVectorLayer>(layer);
    return std::make_unique<ShadowLayer>(layer);
}

Layer &ShadowLayer::alive() const
{
    if (!layer())
        innerObjectGone<Layer>();
    return *layer();
}

Layer *ShadowLayer::forTaking() const
{
    if (!layer())
        return nullptr;
    // A layer of a map stays there; the map that takes one gets a copy.
    return m_layer.owns() ? layer() : layer()->clone();
}

void ShadowLayer::taken(Layer *given)
{
    if (given == layer())
        m_layer.release();
}

QString ShadowLayer::name() const
{
    return alive().name();
}

void ShadowLayer::setName(const QString &name)
{
    alive().setName(name);
}

bool ShadowLayer::isVisible() const
{
    return alive().isVisible();
}

void ShadowLayer::setVisible(bool visible)
{
    alive().setVisible(visible);
}

QRectF ShadowLayer::bounds() const
{
    return alive().boundingRect();
}

cs::CoordSystemPtr ShadowLayer::coordSystem() const
{
    return alive().coordSystem();
}

std::shared_ptr<dp::DataObject> ShadowLayer::dataObject() const
{
    const auto *table = qobject_cast<const TableLayer *>(&alive());
    return table ? table->table() : nullptr;
}

namespace {

Layer *newTableLayer(const std::shared_ptr<dp::DataObject> &object)
{
    const auto table = std::dynamic_pointer_cast<dp::Table>(object);
    if (!table)
        throw std::runtime_error("Not a table");
    auto *layer = new TableLayer(table);
    layer->setName(table->name());
    return layer;
}

} // namespace

ShadowVectorLayer::ShadowVectorLayer(Layer *layer) : ShadowLayer(layer) {}

ShadowVectorLayer::ShadowVectorLayer(const std::shared_ptr<dp::DataObject> &table)
    : ShadowLayer(newTableLayer(table), true)
{
}

} // namespace norvia::python::render
