#pragma once
// Templates through which a plug-in offers its editors and controllers:
//
// StyleWidgetExtensionTemplate<S, W>: the style page W edits styles of class S.
// GeometryWidgetExtensionBase<G, W>: the property-tree editor W of geometry
//   kind G, loaded with an item's geometry through W's operator<<.
// GenericItemPropertyWidgetExtension<G, W>: the information pane W of kind G
//   (exactly G, not kinds derived from it).
// ActionControllerExtension and ControllerExtensionTemplate<E, C>: an
//   action with its controller C; the template hands every new action to
//   the plug-in's set-up callable (a template made without one throws
//   std::bad_function_call when it makes an action).

#include <norvia/gui/ActionManager.h>
#include <norvia/gui/GeometryEditorWidget.h>
#include <norvia/gui/ItemPropertiesWidgetExtension.h>
#include <norvia/gui/ItemViewControllers.h>
#include <norvia/gui/StyleWidget.h>
#include <norvia/gui/Tool.h>

#include <functional>
#include <type_traits>
#include <typeindex>
#include <utility>

namespace norvia::gui {

class StyleWidgetExtension : public plugin::Extension
{
    Q_OBJECT
public:
    using Factory = std::function<StyleWidget *(QWidget *parent)>;

    using plugin::Extension::Extension;
    ~StyleWidgetExtension() override;

    // The style class served and how to make its page.
    virtual std::pair<std::type_index, Factory> createMethod() const = 0;
};

template <class S, class W>
class StyleWidgetExtensionTemplate : public StyleWidgetExtension
{
public:
    using StyleWidgetExtension::StyleWidgetExtension;

    std::pair<std::type_index, Factory> createMethod() const override
    {
        return {std::type_index(typeid(S)), [](QWidget *parent) -> StyleWidget * { return new W(parent); }};
    }
};

class GeometryWidgetExtension : public plugin::Extension
{
    Q_OBJECT
public:
    using plugin::Extension::Extension;
    ~GeometryWidgetExtension() override;

    virtual std::type_index geometryType() const = 0;
    // A new editor with the parent, loaded with the item's geometry.
    virtual GeometryEditorWidget *create(QWidget *parent, const ItemPtr &item) const = 0;
    // Loads the item's geometry into an editor the extension made.
    virtual void update(GeometryEditorWidget *widget, const ItemPtr &item) const = 0;
};

template <class G, class W>
class GeometryWidgetExtensionBase : public GeometryWidgetExtension
{
public:
    using GeometryWidgetExtension::GeometryWidgetExtension;

    std::type_index geometryType() const override { return std::type_index(typeid(G)); }

    GeometryEditorWidget *create(QWidget *parent, const ItemPtr &item) const override
    {
        auto *widget = new W(parent);
        update(widget, item);
        return widget;
    }

    // A geometry of another kind (or none) leaves the editor without one.
    void update(GeometryEditorWidget *widget, const ItemPtr &item) const override
    {
        auto *editor = dynamic_cast<W *>(widget);
        if (!editor)
            return;
        const geometry::GeometryPtr geometry = item ? item->geometry() : nullptr;
        if (const auto *typed = dynamic_cast<const G *>(geometry.get()))
            *editor << *typed;
        else
            editor->setMapGeometry(nullptr);
    }
};

template <class G, class W>
class GenericItemPropertyWidgetExtension : public ItemPropertiesWidgetExtension
{
public:
    using ItemPropertiesWidgetExtension::ItemPropertiesWidgetExtension;

    GeometryInformation *createGeometryWidget(QWidget *parent) const override { return new W(parent); }

protected:
    bool supports_impl(std::type_index type) const override { return type == std::type_index(typeid(G)); }

    ItemPropertiesWidget *create_impl(const ItemPtr &item, const render::MapProperties &mapProperties,
                                      const cs::LinearUnit &unit, const render::GeometryStyleManager &) const override
    {
        GeometryInformation *pane = createGeometryWidgetForMap(item, mapProperties, unit);
        return pane ? new ItemPropertiesWidget(pane, nullptr) : nullptr;
    }
};

// An action whose logic is an ActionControllerWithDependencies; the
// controller gets the extension's dependency container and belongs to the
// first action made.
class ActionControllerExtension : public ActionExtension
{
    Q_OBJECT
public:
    using ActionExtension::ActionExtension;
    ~ActionControllerExtension() override;

    ActionControllerWithDependencies *controller() const;
    void connectDependencyContainer(di::DependencyContainer *container) override;

protected:
    virtual ActionControllerWithDependencies *createController_impl() const = 0;
    QAction *createAction_impl(QObject *parent) const override;

private:
    mutable QPointer<ActionControllerWithDependencies> m_controller;
    mutable std::unique_ptr<ActionControllerWithDependencies> m_unowned;
    di::DependencyContainer *m_container = nullptr;
};

template <class E, class C>
class ControllerExtensionTemplate : public E
{
    static constexpr bool IsTool = std::is_base_of_v<ToolControllerExtension, E>;
    using ControllerBase = std::conditional_t<IsTool, ToolController, ActionControllerWithDependencies>;

public:
    using Setup = std::function<void(QAction *)>;

    ControllerExtensionTemplate(const QString &actionId, const RibbonActionInfo &info, Setup setup = {},
                                QObject *parent = nullptr)
        : ControllerExtensionTemplate(std::bool_constant<IsTool>(), actionId, info, std::move(setup), parent)
    {
    }

protected:
    void customizeAction(QAction *action) const override
    {
        E::customizeAction(action);
        m_setup(action); // an empty callable throws std::bad_function_call
    }

    ControllerBase *createController_impl() const override { return new C(); }

private:
    ControllerExtensionTemplate(std::true_type, const QString &actionId, const RibbonActionInfo &info, Setup setup,
                                QObject *parent)
        : E(nullptr, actionId, info, parent), m_setup(std::move(setup))
    {
    }
    ControllerExtensionTemplate(std::false_type, const QString &actionId, const RibbonActionInfo &info, Setup setup,
                                QObject *parent)
        : E(actionId, info, parent), m_setup(std::move(setup))
    {
    }

    Setup m_setup;
};

} // namespace norvia::gui
