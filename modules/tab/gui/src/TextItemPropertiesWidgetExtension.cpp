/*
 * Supplies the properties pane for text items and ties its style to the item's. create_impl builds
 * the geometry pane, wraps it in a TextGeometryStyleWrapper and hands both to an
 * ItemPropertiesWidget. The wrapper gives the pane its starting style and passes on its later
 * style changes.
 */
#include <norvia/tabgui/TextItemPropertiesWidgetExtension.h>

#include <norvia/render/GeometryStyleClass.h>
#include <norvia/style/TorvelTextStyleClass.h>
#include <norvia/tab/geometry/TextImpl.h>
#include <norvia/tabgui/TextGeometryInformationWidget.h>

namespace norvia::gui {

namespace {

// The default style of the class the manager finds for the geometry.
render::StylePtr defaultStyleFor(const geometry::GeometryPtr &geometry, const render::GeometryStyleManager &manager)
{
    if (!geometry)
        return nullptr;
    const render::GeometryStyleClassPtr cls = manager.geometryStyleClass(*geometry);
    if (!cls)
        return nullptr;
    // The text class supplies its own override style; other classes get the manager's default for
    // their id.
    if (const auto *text = dynamic_cast<const TorvelTextStyleClass *>(cls.get()))
        return text->defaultOverrideStyle();
    return manager.defaultStyle(cls->id());
}

} // namespace

TextGeometryStyleWrapper::TextGeometryStyleWrapper(GeometryInformation *pane, render::StylePtr style,
                                                   const render::GeometryStyleManager &manager)
    : m_pane(qobject_cast<TextGeometryInformationWidget *>(pane))
{
    // A pane of another type leaves m_pane null: nothing is connected and style() returns null.
    if (!m_pane)
        return;
    // An item without a style starts from the default for its geometry, which may itself be null.
    if (!style)
        style = defaultStyleFor(m_pane->itemGeometry(), manager);
    m_pane->setGeometryStyle(style);
    // Connected after the starting style is set, so setting it is not reported as a change by the
    // user.
    QObject::connect(m_pane, &GeometryInformation::styleChanged, m_pane, [this] { notifyChanged(); });
}

TextGeometryStyleWrapper::~TextGeometryStyleWrapper() = default;

render::StylePtr TextGeometryStyleWrapper::style() const
{
    return m_pane ? m_pane->style() : nullptr;
}

TextItemPropertiesWidgetExtension::TextItemPropertiesWidgetExtension(QObject *parent)
    : ItemPropertiesWidgetExtension(parent)
{
}

TextItemPropertiesWidgetExtension::~TextItemPropertiesWidgetExtension() = default;

GeometryInformation *TextItemPropertiesWidgetExtension::createGeometryWidget(QWidget *parent) const
{
    return new TextGeometryInformationWidget(parent);
}

bool TextItemPropertiesWidgetExtension::supports_impl(std::type_index type) const
{
    // Compares the exact type, so a class derived from TextImpl does not match.
    return type == std::type_index(typeid(geometry::TextImpl));
}

ItemPropertiesWidget *TextItemPropertiesWidgetExtension::create_impl(const ItemPtr &item,
                                                                     const render::MapProperties &mapProperties,
                                                                     const cs::LinearUnit &unit,
                                                                     const render::GeometryStyleManager &styles) const
{
    // The item is dereferenced below for its style, so it must not be null.
    GeometryInformation *pane = createGeometryWidgetForMap(item, mapProperties, unit);
    if (!pane)
        return nullptr;
    auto *wrapper = new TextGeometryStyleWrapper(pane, item->style(), styles);
    return new ItemPropertiesWidget(pane, wrapper, nullptr);
}

} // namespace norvia::gui
