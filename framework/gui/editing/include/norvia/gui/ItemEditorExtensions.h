#pragma once
// Plug-in offers of item adapters and item editors for geometry kinds.
// GeometryItemAdapterExtensionTemplate<A>: a new adapter A, owned by the
// caller. ItemEditorExtensionTemplate<E>: a new shared editor E with no parent.

#include <norvia/gui/GeometryItemAdapter.h>
#include <norvia/gui/ItemEditor.h>
#include <norvia/plugin/Extension.h>

#include <memory>

namespace norvia::gui {

class GeometryItemAdapterExtension : public plugin::Extension
{
    Q_OBJECT
public:
    using plugin::Extension::Extension;
    ~GeometryItemAdapterExtension() override;

    virtual GenericGeometryItemAdapter *createAdapter() const = 0;
};

template <class A>
class GeometryItemAdapterExtensionTemplate : public GeometryItemAdapterExtension
{
public:
    using GeometryItemAdapterExtension::GeometryItemAdapterExtension;
    GenericGeometryItemAdapter *createAdapter() const override { return new A; }
};

class ItemEditorExtension : public plugin::Extension
{
    Q_OBJECT
public:
    using plugin::Extension::Extension;
    ~ItemEditorExtension() override;

    virtual std::shared_ptr<ItemEditor> createEditor() const = 0;
};

template <class E>
class ItemEditorExtensionTemplate : public ItemEditorExtension
{
public:
    using ItemEditorExtension::ItemEditorExtension;
    std::shared_ptr<ItemEditor> createEditor() const override { return std::make_shared<E>(nullptr); }
};

} // namespace norvia::gui
