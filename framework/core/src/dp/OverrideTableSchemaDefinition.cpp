/*
 * Puts a given coordinate system on the geometry attributes of a schema copy, or returns the
 * schema unchanged when none is set.
 */
#include <norvia/dp/OverrideTableSchemaDefinition.h>

#include <norvia/dp/AttributeDefinition.h>

namespace norvia::dp {

TableSchema OverrideTableSchemaDefinition::overrideSchema(const TableSchema &schema) const
{
    if (!m_coordSystem)
        return schema;
    TableSchema result = schema;
    for (int i = 0; i < result.count(); ++i) {
        if (!dynamic_cast<const GeometryAttributeDefinition *>(&result.attribute(i)))
            continue;
        AttributeDefinitionPtr attribute = result.attributePtr(i);
        // The dynamic_cast above has established the type, which is what permits this static_cast.
        static_cast<GeometryAttributeDefinition *>(attribute.data())->setCoordSystem(m_coordSystem);
        result.setAttribute(i, attribute);
    }
    return result;
}

} // namespace norvia::dp
