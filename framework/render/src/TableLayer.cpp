#include <norvia/render/TableLayer.h>

#include <norvia/render/MapContext.h>

#include "DeviceGeometry.h"

#include <norvia/dp/AttributeDefinition.h>
#include <norvia/geometry/Geometry.h>

namespace norvia::render {

namespace {

geometry::GeometryConstPtr geometryOf(const dp::Feature &feature, int index)
{
    return std::dynamic_pointer_cast<const geometry::Geometry>(
        feature.getAttribute(index).value<serialization::SerializablePtr>());
}

} // namespace

TableLayer::TableLayer(const std::shared_ptr<dp::Table> &table, QObject *parent)
    : Layer(parent), m_table(table), m_styleProvider(std::make_shared<SimpleFeatureStyleProvider>())
{
    if (m_table)
        setName(m_table->name());
    setProperties(std::make_shared<FeatureLayerProperties>());
    followTable();
}

TableLayer::TableLayer(const TableLayer &other)
    : Layer(other), HasStyles(other), m_table(other.m_table), m_styleProvider(other.m_styleProvider),
      m_hotLink(other.m_hotLink)
{
    followTable();
}

void TableLayer::followTable()
{
    // An edit, undo or save of the table shows at once.
    if (auto *editable = qobject_cast<dp::EditableTable *>(m_table.get()))
        connect(editable, &dp::EditableTable::dataChanged, this, [this] { needRedraw(0); });
    if (m_table)
        connect(m_table.get(), &dp::Table::dataWasReset, this, [this] { needRedraw(0); });
}

TableLayer::~TableLayer() = default;

TableLayer *TableLayer::clone() const
{
    return new TableLayer(*this);
}

QString TableLayer::defaultName() const
{
    return m_table ? m_table->name() : QString();
}

cs::CoordSystemPtr TableLayer::coordSystem() const
{
    return m_table ? m_table->coordSystem() : nullptr;
}

QRectF TableLayer::boundingRect() const
{
    return m_table ? m_table->getMBR() : QRectF();
}

dp::TableSchema TableLayer::tableSchema() const
{
    return m_table ? m_table->tableSchema() : dp::TableSchema();
}

QString TableLayer::geometryAttributeName() const
{
    for (const auto &attribute : tableSchema().attributes())
        if (dynamic_cast<const dp::GeometryAttributeDefinition *>(attribute.constData()))
            return attribute->name();
    return {};
}

std::shared_ptr<FeatureLayerProperties> TableLayer::featureLayerProperties() const
{
    if (auto properties = std::dynamic_pointer_cast<FeatureLayerProperties>(mapItemProperties()))
        return properties;
    // Settings given by someone who knew only the plain ones keep what they hold.
    auto properties = std::make_shared<FeatureLayerProperties>();
    static_cast<LayerProperties &>(*properties) = *currentProperties();
    return properties;
}

namespace {

const UniformStyleProvider *uniformProvider(const std::shared_ptr<const LayerProperties> &properties)
{
    const auto *feature = dynamic_cast<const FeatureLayerProperties *>(properties.get());
    return feature && feature->showUniformly() ? feature->uniformStyleProvider().get() : nullptr;
}

} // namespace

const FeatureStyleProvider *TableLayer::featureStyleProvider(const MapContext &ctx) const
{
    if (const FeatureStyleProvider *uniform = uniformProvider(currentProperties()))
        return uniform;
    return featureStyleProvider_impl(ctx);
}

const FeatureStyleProvider *TableLayer::overridenStyleProvider() const
{
    return uniformProvider(currentProperties());
}

StylePtr TableLayer::overridenStyle() const
{
    const UniformStyleProvider *uniform = uniformProvider(currentProperties());
    return uniform ? uniform->defaultStyle() : nullptr;
}

void TableLayer::setOverridenStyle(const StylePtr &style)
{
    const std::shared_ptr<FeatureLayerProperties> properties = featureLayerProperties();
    if (style)
        properties->setUniformStyle(style);
    properties->setShowUniformly(style != nullptr);
    setProperties(properties);
}

const FeatureStyleProvider *TableLayer::featureStyleProvider_impl(const MapContext &) const
{
    return m_styleProvider.get();
}

StyleWithDataList TableLayer::usedStyles_impl() const
{
    if (const auto *styled = m_table ? dynamic_cast<const HasStyles *>(m_table->originalObject()) : nullptr)
        return styled->usedStyles();
    return {};
}

bool TableLayer::canBeEditable(int operation) const
{
    return operation == 2 && m_table && m_table->accessMode() == dp::Access_ReadWrite;
}

void TableLayer::render_impl(const MapContext &ctx) const
{
    const QString geometryName = geometryAttributeName();
    // Held for the pass: a change of the settings meanwhile leaves this provider whole.
    const std::shared_ptr<const LayerProperties> properties = currentProperties();
    const FeatureStyleProvider *uniform = uniformProvider(properties);
    const FeatureStyleProvider *provider = uniform ? uniform : featureStyleProvider_impl(ctx);
    if (!m_table || geometryName.isEmpty() || !provider)
        return;
    QStringList names{geometryName};
    names += provider->requiredAttributes();
    names.removeDuplicates();

    const MapViewport &viewport = ctx.mapViewport();
    const dp::GeoRect view = dp::GeoRect(viewport.sceneRect(), viewport.coordSystem()).transformedToCoordSystem(coordSystem());
    const dp::QuerySelectInMbr inView(view, names);
    const dp::CursorPtr cursor = !view.isUnknown() && m_table->isSupported(inView)
                                     ? m_table->select(inView)
                                     : m_table->select(dp::QuerySelectAll(names));
    detail::SystemCheck systems(viewport.coordSystem());
    while (!ctx.isCanceled() && cursor->moveNext()) {
        const dp::FeaturePtr feature = cursor->item();
        const int index = feature ? feature->schema().tryIndexOf(geometryName) : -1;
        const geometry::GeometryConstPtr geometry = index >= 0 ? geometryOf(*feature, index) : nullptr;
        if (!geometry)
            continue;
        const StylePtr style = provider->style(feature, ctx);
        if (!style)
            continue;
        style->draw(detail::toDevice(*geometry, viewport, systems), ctx);
        ctx.featureDrawn();
    }
}

} // namespace norvia::render
