/*
 * Takes a feature's style from its own rendition attribute and falls back to the simple provider
 * when there is none.
 */
#include <norvia/ogr/OgrFeatureStyleProvider.h>

#include <norvia/ogr/OgrFieldSupport.h>

#include <norvia/dp/AttributeDefinition.h>
#include <norvia/dp/Table.h>

namespace norvia {

OgrFeatureStyleProvider::OgrFeatureStyleProvider(dp::Table *table) : m_table(table) {}

OgrFeatureStyleProvider::~OgrFeatureStyleProvider() = default;

render::StylePtr OgrFeatureStyleProvider::style(const dp::FeaturePtr &feature, const render::MapContext &ctx) const
{
    // The name match is case-sensitive, and a null feature counts as one without the attribute.
    const int index = feature ? feature->schema().tryIndexOf(OgrRenditionFieldName, Qt::CaseSensitive) : -1;
    if (index < 0 || feature->getAttribute(index).isNull())
        return SimpleFeatureStyleProvider::style(feature, ctx);
    QVariant value = feature->getAttribute(index);
    // A non-null value that cannot be converted, or that holds something other than a style, gives
    // a null style, not the base class's.
    if (!value.convert(dp::serializableMetaType()))
        return nullptr;
    return std::dynamic_pointer_cast<render::Style>(value.value<serialization::SerializablePtr>());
}

QStringList OgrFeatureStyleProvider::requiredAttributes() const
{
    // Requests the column only if the table has it.
    if (m_table && m_table->tableSchema().tryIndexOf(OgrRenditionFieldName, Qt::CaseSensitive) >= 0)
        return {OgrRenditionFieldName};
    return {};
}

} // namespace norvia
