#pragma once
// Extensions that make layers for data objects of one kind. Render asks
// them when a data object is to be shown on a map.

#include <norvia/dp/Table.h>
#include <norvia/plugin/Extension.h>

#include <functional>
#include <typeindex>

namespace norvia::render {

class Layer;

class LayerExtension : public plugin::Extension
{
    Q_OBJECT
public:
    using LayerFactory = std::function<Layer *(const std::shared_ptr<dp::DataObject> &)>;

    using plugin::Extension::Extension;

    // The kind of data object served.
    virtual std::type_index objectType() const = 0;
    virtual bool accepts(const dp::DataObject &object) const = 0;
    // A new layer for the object, owned by the caller.
    virtual Layer *createLayer(const std::shared_ptr<dp::DataObject> &object) const = 0;
};

template <class ObjectT>
class LayerExtensionTemplate : public LayerExtension
{
public:
    explicit LayerExtensionTemplate(LayerFactory factory, QObject *parent = nullptr)
        : LayerExtension(parent), m_factory(std::move(factory))
    {
    }

    std::type_index objectType() const override { return typeid(ObjectT); }
    bool accepts(const dp::DataObject &object) const override { return dynamic_cast<const ObjectT *>(&object); }
    Layer *createLayer(const std::shared_ptr<dp::DataObject> &object) const override { return m_factory(object); }

private:
    LayerFactory m_factory;
};

// Layers of kind LayerT, made from the table alone, for tables of kind TableT.
template <class TableT, class LayerT>
class TableLayerExtensionTemplate : public LayerExtensionTemplate<TableT>
{
public:
    explicit TableLayerExtensionTemplate(QObject *parent = nullptr)
        : LayerExtensionTemplate<TableT>(
              [](const std::shared_ptr<dp::DataObject> &object) -> Layer * {
                  auto table = std::dynamic_pointer_cast<dp::Table>(object);
                  return table ? new LayerT(table) : nullptr;
              },
              parent)
    {
    }
};

} // namespace norvia::render
