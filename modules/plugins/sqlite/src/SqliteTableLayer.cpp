/*
 * Chooses the style each row is drawn with. The layer builds one immutable provider over its table
 * and hands it out for every map context; the provider first names the columns a query must fetch,
 * then takes the style object out of each fetched feature, leaving the choice to the inherited
 * provider when there is none.
 */
#include "SqliteTableLayer.h"

#include <norvia/dp/TableSchema.h>

namespace norvia {

QStringList SqliteFeatureStyleProvider::requiredAttributes() const
{
    return m_table ? *dp::attributeNames<dp::RenditionAttributeDefinition>(m_table->tableSchema()) : QStringList();
}

render::StylePtr SqliteFeatureStyleProvider::featureStyle(const dp::FeaturePtr &feature,
                                                          const render::MapContext &ctx) const
{
    if (feature) {
        const auto plan = dp::attributePlan<dp::RenditionAttributeDefinition>(feature->schema());
        if (!plan->empty()) {
            QVariant value = feature->getAttribute(plan->front().position);
            const int type = dp::serializableMetaType();
            // The conversion changes only the local copy, never the feature. A value that does not
            // convert, or converts to something other than a Style, falls through to the inherited
            // style.
            if (value.userType() == type || value.convert(type)) {
                if (auto own = std::dynamic_pointer_cast<render::Style>(value.value<serialization::SerializablePtr>()))
                    return own;
            }
        }
    }
    return render::SimpleFeatureStyleProvider::style(feature, ctx);
}

SqliteTableLayer::SqliteTableLayer(const std::shared_ptr<dp::Table> &table, QObject *parent)
    : render::OverridenStyleTableLayer(table, parent)
    , m_styleProvider(std::make_shared<const SqliteFeatureStyleProvider>(table.get()))
{
}

SqliteTableLayer::SqliteTableLayer(const SqliteTableLayer &other) = default;

SqliteTableLayer::~SqliteTableLayer() = default;

SqliteTableLayer *SqliteTableLayer::clone() const
{
    return new SqliteTableLayer(*this);
}

const render::FeatureStyleProvider *SqliteTableLayer::featureStyleProvider_impl(const render::MapContext &) const
{
    return m_styleProvider.get();
}

} // namespace norvia
