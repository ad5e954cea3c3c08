/*
 * Styles each feature by the individual value its attribute or expression yields, and builds the
 * matching legend. The provider holds the value source and a list of params pairing a value with a
 * style; the layer holds the provider as a shared constant and passes it to drawing, the legend
 * and the getters. To fill a provider from a table, initValuesFromTable has to run first, since it
 * collects the distinct values, and reallocateColorByValues then turns them into params. A changed
 * provider reaches a layer as a whole, through setStyleProvider.
 */
#include <norvia/render/ThematicLayer.h>

#include <norvia/render/CollectionStyle.h>
#include <norvia/render/GeometryStyleClass.h>
#include <norvia/render/Legend.h>
#include <norvia/render/PolygonStyle.h>
#include <norvia/render/SimpleStyles.h>
#include <norvia/render/ThematicColors.h>

#include <norvia/dp/AttributeDefinition.h>

#include <QPointer>

#include <algorithm>
#include <memory>

namespace norvia::render {

namespace {

// Styles handed in by a caller are marked as assigned (the true flag), so a later recolouring with
// keepStyles retains them and resetStylesForParams replaces only those that are null.
IndividualThematicStyleProvider providerOf(ThematicValueSource source,
                                           const IndividualThematicLayer::ValueStyles &styles)
{
    QList<ThematicIndividualStyleParam> params;
    for (const auto &[value, style] : styles)
        params.append({value, style, true});
    return IndividualThematicStyleProvider(std::move(source), std::move(params));
}

// Numbers by value before texts by text; a number never equals a text.
bool valueLess(const QVariant &a, const QVariant &b)
{
    double x = 0;
    double y = 0;
    const bool aNumber = dp::SimpleAttributeDefinition::isNumberType(a.userType());
    const bool bNumber = dp::SimpleAttributeDefinition::isNumberType(b.userType());
    // Mixed pairs are settled by type alone, which keeps the order consistent for sorting: 10
    // comes before "2" because it is a number, while "10" comes before "2" as text.
    if (aNumber != bNumber)
        return aNumber;
    if (aNumber) {
        x = a.toDouble();
        y = b.toDouble();
        return x < y;
    }
    return a.toString() < b.toString();
}

// Equality is derived from valueLess so that std::unique merges exactly the values which the sort
// has placed side by side.
bool sameValue(const QVariant &a, const QVariant &b)
{
    return !valueLess(a, b) && !valueLess(b, a);
}

} // namespace

void ThematicLayer::setParentLayer(TableLayer *layer)
{
    m_parentLayer = layer;
    // A null parent only clears the link; the table adopted earlier stays in use.
    if (layer)
        adoptTable(layer->table());
}

// m_parentLayer is not taken over from the other layer; a clone gets its parent through
// setParentLayer.
ThematicLayer::ThematicLayer(const ThematicLayer &other) : TableLayer(other) {}

IndividualThematicStyleProvider::IndividualThematicStyleProvider(ThematicValueSource source,
                                                                 QList<ThematicIndividualStyleParam> params)
    : SingleExpressionThematic(std::move(source)), m_params(std::move(params))
{
}

StylePtr IndividualThematicStyleProvider::style(const dp::FeaturePtr &feature, const MapContext &) const
{
    if (!feature)
        return nullptr;
    const QVariant value = m_source.value(*feature);
    // A null style means that this thematic has nothing for the feature: there is no feature, no
    // valid value, or no param for the value.
    if (!value.isValid())
        return nullptr;
    // The scan is linear and the first match wins, so with duplicate values the later params have
    // no effect here.
    for (const ThematicIndividualStyleParam &param : m_params)
        if (param.value == value)
            return param.style;
    return nullptr;
}

void IndividualThematicStyleProvider::initValuesFromTable(const dp::Table &table,
                                                          const std::shared_ptr<concurrent::ProgressHandler> &progress)
{
    // The base call has to come first, because the loop below reads the feature values held by
    // m_source.
    SingleExpressionThematic::initValuesFromTable(table, progress);
    QList<QVariant> values;
    for (const auto &[id, value] : m_source.featureValues())
        if (value.isValid() && !value.isNull())
            values.append(value);
    std::sort(values.begin(), values.end(), valueLess);
    // std::unique drops only neighbouring duplicates and therefore relies on the sort above. For
    // example 10, "b", 2, 10, "a" is sorted to 2, 10, 10, "a", "b" and ends as 2, 10, "a", "b".
    // The params stay as they were until reallocateColorByValues is called.
    values.erase(std::unique(values.begin(), values.end(), sameValue), values.end());
    m_distinct = std::move(values);
}

// Rebuilds the params from m_distinct, one for each value and in its order. With keepStyles, an
// old param whose style was assigned replaces the newly coloured one of equal value; old params
// whose value is no longer among the distinct ones are dropped in either case.
void IndividualThematicStyleProvider::reallocateColorByValues(bool keepStyles,
                                                              const std::shared_ptr<concurrent::ProgressHandler> &)
{
    QList<ThematicIndividualStyleParam> params;
    for (int i = 0; i < m_distinct.size(); ++i) {
        ThematicIndividualStyleParam param{m_distinct[i], IndividualThematicLayer::colourStyle(colourOf(i)), false};
        if (keepStyles)
            for (const ThematicIndividualStyleParam &old : m_params)
                if (old.styleAssigned && old.value == param.value)
                    param = old;
        params.append(param);
    }
    // The new list is swapped in only at the end, as the loop still searches the old params for
    // styles to keep.
    m_params = std::move(params);
}

void IndividualThematicStyleProvider::resetStylesForParams(const std::shared_ptr<concurrent::ProgressHandler> &)
{
    // Assigned styles survive unless they are null. The styleAssigned flag is left alone, so a
    // colour filled in here for an unassigned param can still be replaced by the next reset.
    for (int i = 0; i < m_params.size(); ++i)
        if (!m_params[i].styleAssigned || !m_params[i].style)
            m_params[i].style = IndividualThematicLayer::colourStyle(colourOf(i));
}

void IndividualThematicStyleProvider::setThematicStyleParam(int index, const ThematicIndividualStyleParam &param)
{
    // An index outside the list is ignored; this method replaces params but does not add them.
    if (index >= 0 && index < m_params.size())
        m_params[index] = param;
}

void IndividualThematicStyleProvider::resetColorGenerator(std::shared_ptr<const ThematicColorGenerator> generator)
{
    m_generator = std::move(generator);
}

QColor IndividualThematicStyleProvider::colourOf(int index) const
{
    // A generator that has been set takes precedence; setting a null one returns to the predefined
    // colours.
    return m_generator ? m_generator->color(index) : PredefinedPriorityColorMode(m_params.size()).generateColor(index);
}

IndividualThematicLayer::IndividualThematicLayer(const std::shared_ptr<dp::Table> &table, const QString &attribute,
                                                 const ValueStyles &styles, QObject *parent)
    : ThematicLayer(table, parent),
      m_provider(std::make_shared<const IndividualThematicStyleProvider>(providerOf(ThematicValueSource(attribute), styles)))
{
    setName(tr("%1 по %2").arg(table ? table->name() : QString(), attribute));
}

IndividualThematicLayer::IndividualThematicLayer(const std::shared_ptr<dp::Table> &table, const QString &expression,
                                                 FeatureValues values, const ValueStyles &styles, QObject *parent)
    : ThematicLayer(table, parent),
      m_provider(std::make_shared<const IndividualThematicStyleProvider>(
          providerOf(ThematicValueSource(expression, std::move(values)), styles)))
{
    setName(tr("%1 по %2").arg(table ? table->name() : QString(), expression));
}

IndividualThematicLayer::IndividualThematicLayer(const std::shared_ptr<dp::Table> &table,
                                                 IndividualThematicStyleProvider provider, QObject *parent)
    : ThematicLayer(table, parent), m_provider(std::make_shared<const IndividualThematicStyleProvider>(std::move(provider)))
{
    // The name is read through m_provider because the provider argument has already been moved
    // from.
    setName(nameFor(table.get(), m_provider->source().text()));
}

// The copy shares the constant provider with the original. A later setStyleProvider on one of them
// swaps only its own pointer, so the other keeps its styles.
IndividualThematicLayer::IndividualThematicLayer(const IndividualThematicLayer &other) = default;

IndividualThematicLayer::~IndividualThematicLayer() = default;

IndividualThematicLayer *IndividualThematicLayer::clone() const
{
    return new IndividualThematicLayer(*this);
}

QString IndividualThematicLayer::attributeName() const
{
    return m_provider->source().attributeName();
}

QString IndividualThematicLayer::expression() const
{
    return m_provider->source().expression();
}

IndividualThematicLayer::ValueStyles IndividualThematicLayer::valueStyles() const
{
    ValueStyles styles;
    // The styleAssigned flag is lost here: a layer built again from these pairs treats all of its
    // styles as assigned.
    for (const ThematicIndividualStyleParam &param : m_provider->params())
        styles.append({param.value, param.style});
    return styles;
}

const IndividualThematicLayer::FeatureValues &IndividualThematicLayer::featureValues() const
{
    return m_provider->source().featureValues();
}

void IndividualThematicLayer::setStyleProvider(IndividualThematicStyleProvider provider)
{
    m_provider = std::make_shared<const IndividualThematicStyleProvider>(std::move(provider));
    needRedraw(0);
}

// Makes a legend that can outlive a single state of the layer: it starts with the given rows and
// can ask the layer for current ones later. The caller receives a raw pointer and may delete the
// legend earlier, as the row source itself does with its temporary one.
LegendItem *ThematicLayer::legendOf(const QList<LegendItemComponent> &rows) const
{
    auto *legend = new LegendItem(name());
    legend->setStyleItems(rows);
    // Refreshed, the rows are those of a new legend of the thematic as it is then.
    legend->setRowSource([layer = QPointer<const ThematicLayer>(this)]() -> std::optional<QList<LegendItemComponent>> {
        // The QPointer turns null once the layer is destroyed, so a refresh that comes before the
        // deferred deletion of the legend yields no rows instead of using a dead layer.
        if (!layer)
            return std::nullopt;
        // The temporary legend serves only to carry the rows, which are copied out before it is
        // deleted. Its own row source is not called, so a refresh does not recurse.
        const std::unique_ptr<LegendItem> fresh(layer->createLegend());
        return fresh ? std::optional(fresh->styleItems()) : std::nullopt;
    });
    connect(this, &QObject::destroyed, legend, &QObject::deleteLater);
    return legend;
}

LegendItem *IndividualThematicLayer::createLegend() const
{
    QList<LegendItemComponent> rows;
    // Rows follow the order of the params. Null values are skipped when values are collected from
    // a table, so the row for an empty value comes from a param supplied by a caller.
    for (const ThematicIndividualStyleParam &param : m_provider->params())
        rows.append({true, param.value.isNull() ? tr("(пусто)") : param.value.toString(), param.style});
    return legendOf(rows);
}

// One colour has to serve whatever geometry a feature has, so the collection gets a point, a line
// and a polygon style. Lines are 2 pixels wide; polygons are filled with the colour and keep a
// black border.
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
    // The layer keeps ownership. The pointer should not be held across setStyleProvider, which
    // releases this layer's hold on the provider.
    return m_provider.get();
}

} // namespace norvia::render
