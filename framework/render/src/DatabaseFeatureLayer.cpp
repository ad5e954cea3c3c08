/*
 * Gives the features of a database table the styles stored in their own rows. The layer hands
 * drawing a provider, which reads the first rendition attribute of a feature as either a style
 * object or a text clause. Clauses are parsed once and cached by their text. Whenever the row
 * yields no style, the simple provider's style is used.
 */
#include <norvia/render/DatabaseFeatureLayer.h>

#include <norvia/dp/LinkedObject.h>
#include <norvia/dp/TableSchema.h>
#include <norvia/render/MapBasicRenditionAttributeDefinition.h>

namespace norvia::render {

namespace {

// Enough for the clauses of any styled table; past it the parsed ones are dropped.
constexpr int MaxClauses = 1024;

} // namespace

QStringList StyleColumnProvider::requiredAttributes() const
{
    // Names the rendition columns, so that featureStyle() finds them in the features it gets.
    return m_table ? *dp::attributeNames<dp::RenditionAttributeDefinition>(m_table->tableSchema()) : QStringList();
}

StylePtr StyleColumnProvider::featureStyle(const dp::FeaturePtr &feature, const MapContext &ctx) const
{
    if (feature) {
        const auto plan = dp::attributePlan<dp::RenditionAttributeDefinition>(feature->schema());
        if (!plan->empty()) {
            // Only the first rendition attribute is looked at, even if the schema has several.
            const QVariant value = feature->getAttribute(plan->front().position);
            if (value.userType() == dp::serializableMetaType()) {
                if (auto own = std::dynamic_pointer_cast<Style>(value.value<serialization::SerializablePtr>()))
                    return own;
            } else if (value.userType() == QMetaType::QString) {
                if (StylePtr own = styleOfClause(value.toString()))
                    return own;
            }
        }
    }
    return SimpleFeatureStyleProvider::style(feature, ctx);
}

StylePtr StyleColumnProvider::styleOfClause(const QString &clause) const
{
    if (clause.trimmed().isEmpty())
        return nullptr;
    // Guards the cache, which this const method changes. The lock also covers parsing, so two
    // threads do not parse the same clause at once.
    QMutexLocker lock(&m_mutex);
    // The key is the text as given: clauses that differ only in spaces are cached apart, while
    // equal ones share one style object.
    const auto found = m_clauses.constFind(clause);
    if (found != m_clauses.constEnd())
        return *found;
    const StylePtr style = std::dynamic_pointer_cast<Style>(
        MapBasicRenditionAttributeDefinition::mbStringToVariant(clause).value<serialization::SerializablePtr>());
    // A clause read while no style service is there is read again later.
    if (!style)
        return nullptr;
    // The whole cache goes at once: with 1024 entries, the next new clause leaves just itself.
    // Styles already handed out live on through their shared pointers.
    if (m_clauses.size() >= MaxClauses)
        m_clauses.clear();
    m_clauses.insert(clause, style);
    return style;
}

DatabaseFeatureLayer::DatabaseFeatureLayer(const std::shared_ptr<dp::Table> &table,
                                           const std::shared_ptr<dp::DatabaseObject> &object, QObject *parent)
    : DatabaseFeatureLayer(table, parent)
{
    m_object = object;
}

DatabaseFeatureLayer::DatabaseFeatureLayer(const std::shared_ptr<dp::Table> &table, QObject *parent)
    : OverridenStyleTableLayer(table, parent), m_styleProvider(std::make_shared<const StyleColumnProvider>(table.get()))
{
}

// Copies share the provider, and with it the clause cache, instead of parsing again.
DatabaseFeatureLayer::DatabaseFeatureLayer(const DatabaseFeatureLayer &other) = default;

DatabaseFeatureLayer::~DatabaseFeatureLayer() = default;

DatabaseFeatureLayer *DatabaseFeatureLayer::clone() const
{
    return new DatabaseFeatureLayer(*this);
}

const FeatureStyleProvider *DatabaseFeatureLayer::featureStyleProvider_impl(const MapContext &) const
{
    return m_styleProvider.get();
}

LinkedFeatureLayer::LinkedFeatureLayer(const std::shared_ptr<dp::Table> &table,
                                       const std::shared_ptr<dp::LinkedObject> &object, QObject *parent)
    : DatabaseFeatureLayer(table, parent), m_linked(object)
{
}

LinkedFeatureLayer::LinkedFeatureLayer(const LinkedFeatureLayer &other) = default;

LinkedFeatureLayer::~LinkedFeatureLayer() = default;

LinkedFeatureLayer *LinkedFeatureLayer::clone() const
{
    return new LinkedFeatureLayer(*this);
}

} // namespace norvia::render
