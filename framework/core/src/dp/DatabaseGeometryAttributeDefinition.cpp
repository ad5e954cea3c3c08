/*
 * Writes any value as the SQL literal NULL, ignoring its content.
 */
#include <norvia/dp/DatabaseGeometryAttributeDefinition.h>

namespace norvia::dp {

QString DatabaseGeometryAttributeDefinition::variantToDBText(const QVariant &) const
{
    return QStringLiteral("NULL");
}

} // namespace norvia::dp
