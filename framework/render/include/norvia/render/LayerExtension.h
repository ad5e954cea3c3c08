#pragma once
// Extensions that make layers for data objects of one kind. Render asks
// them when a data object is to be shown on a map.

#include <norvia/dp/Table.h>
#include <norvia/plugin/Extension.h>

#include <functional>
#include <type_traits>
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

// Layers of kind LayerT for tables of kind TableT. A layer kind that takes
// the object too gets the table shown (maybe an editing wrapper) and the
// TableT behind it: LayerT(table, object); others get the table alone.
template <class TableT, class LayerT>
class TableLayerExtensionTemplate : public LayerExtensionTemplate<TableT>
{
public:
    explicit TableLayerExtensionTemplate(QObject *parent = nullptr)
        : LayerExtensionTemplate<TableT>(
              [](const std::shared_ptr<dp::DataObject> &object) -> Layer * {
                  auto table = std::dynamic_pointer_cast<dp::Table>(object);
                  if (!table)
                      return nullptr;
                  if constexpr (std::is_constructible_v<LayerT, const std::shared_ptr<dp::Table> &,
                                                        const std::shared_ptr<TableT> &>) {
                      auto typed = std::dynamic_pointer_cast<TableT>(object);
                      if (!typed && object->originalObject())
                          typed = std::dynamic_pointer_cast<TableT>(object->originalObject()->weak_from_this().lock());
                      return new LayerT(table, typed);
                  } else {
                      return new LayerT(table);
                  }
              },
              parent)
    {
    }
};

} // namespace norvia::render
