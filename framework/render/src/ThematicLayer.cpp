#include <norvia/render/ThematicLayer.h>

#include <norvia/render/CollectionStyle.h>
#include <norvia/render/GeometryStyleClass.h>
#include <norvia/render/Legend.h>
#include <norvia/render/PolygonStyle.h>
#include <norvia/render/SimpleStyles.h>

namespace norvia::render {

// Shared by the layer and the copies drawing threads work on; never changed
// after it is made.
class IndividualThematicLayer::Provider : public FeatureStyleProvider
{
public:
    Provider(QString attribute, QString expression, FeatureValues values, ValueStyles styles)
        : m_attribute(std::move(attribute)), m_expression(std::move(expression)), m_values(std::move(values)),
          m_styles(std::move(styles))
    {
    }

    StylePtr style(const dp::FeaturePtr &feature, const MapContext &) const override
    {
        if (!feature)
            return nullptr;
        const QVariant *value = nullptr;
        if (m_expression.isEmpty()) {
            const int index = feature->schema().tryIndexOf(m_attribute);
            if (index < 0)
                return nullptr;
            value = &feature->getAttribute(index);
        } else {
            const auto found = m_values.find(feature->id());
            if (found == m_values.end())
                return nullptr;
            value = &found->second;
        }
        for (const auto &[known, style] : m_styles)
            if (known == *value)
                return style;
        return nullptr;
    }
    QStringList requiredAttributes() const override
    {
        return m_expression.isEmpty() ? QStringList{m_attribute} : QStringList();
    }

    const QString m_attribute;
    const QString m_expression;
    const FeatureValues m_values;
    const ValueStyles m_styles;
};

IndividualThematicLayer::IndividualThematicLayer(const std::shared_ptr<dp::Table> &table, const QString &attribute,
                                                 const ValueStyles &styles, QObject *parent)
    : ThematicLayer(table, parent), m_provider(std::make_shared<Provider>(attribute, QString(), FeatureValues(), styles))
{
    setName(tr("%1 по %2").arg(table ? table->name() : QString(), attribute));
}

IndividualThematicLayer::IndividualThematicLayer(const std::shared_ptr<dp::Table> &table, const QString &expression,
                                                 FeatureValues values, const ValueStyles &styles, QObject *parent)
    : ThematicLayer(table, parent),
      m_provider(std::make_shared<Provider>(QString(), expression, std::move(values), styles))
{
    setName(tr("%1 по %2").arg(table ? table->name() : QString(), expression));
}

IndividualThematicLayer::IndividualThematicLayer(const IndividualThematicLayer &other) = default;

IndividualThematicLayer::~IndividualThematicLayer() = default;

IndividualThematicLayer *IndividualThematicLayer::clone() const
{
    return new IndividualThematicLayer(*this);
}

QString IndividualThematicLayer::attributeName() const
{
    return m_provider->m_attribute;
}

QString IndividualThematicLayer::expression() const
{
    return m_provider->m_expression;
}

const IndividualThematicLayer::ValueStyles &IndividualThematicLayer::valueStyles() const
{
    return m_provider->m_styles;
}

const IndividualThematicLayer::FeatureValues &IndividualThematicLayer::featureValues() const
{
    return m_provider->m_values;
}

LegendItem *ThematicLayer::legendOf(const QList<LegendItemComponent> &rows) const
{
    auto *legend = new LegendItem(name());
    legend->setStyleItems(rows);
    connect(this, &QObject::destroyed, legend, &QObject::deleteLater);
    return legend;
}

LegendItem *IndividualThematicLayer::createLegend() const
{
    QList<LegendItemComponent> rows;
    for (const auto &[value, style] : m_provider->m_styles)
        rows.append({true, value.isNull() ? tr("(пусто)") : value.toString(), style});
    return legendOf(rows);
}

StylePtr IndividualThematicLayer::colourStyle(const QColor &colour)
{
    auto collection = std::make_shared<CollectionStyle>();
    const GeometryStyleManager &classes = GeometryStyleManager::instance();
    collection->setStyle(classes.geometryStyleClass(QString::fromLatin1(PointGeometryClass::Id)),
                         std::make_shared<PointStyleImpl>(colour));
    collection->setStyle(classes.geometryStyleClass(QString::fromLatin1(LinearGeometryClass::Id)),
                         std::make_shared<LineStringStyleImpl>(colour, UnitValue(Unit::pixel(), 2)));
    collection->setStyle(classes.geometryStyleClass(QString::fromLatin1(PolygonalGeometryClass::Id)),
                         std::make_shared<PolygonStyleImpl>(std::make_shared<LineStringStyleImpl>(Qt::black),
                                                            std::make_shared<PolygonFillStyleImpl>(colour)));
    return collection;
}

const FeatureStyleProvider *IndividualThematicLayer::featureStyleProvider_impl(const MapContext &) const
{
    return m_provider.get();
}

} // namespace norvia::render
