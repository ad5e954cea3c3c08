/*
 * Turns spatial and id queries into SQL condition text. The shared steps are done here: a shape is
 * moved into the column's coordinate system and ids are written as literals, and then an _impl
 * method puts the result into the dialect's own form. Without a geometry attribute the spatial
 * conditions are empty strings.
 */
#include <norvia/dp/SqlTable.h>

#include <norvia/dp/AttributeDefinition.h>
#include <norvia/geometry/GeometryFactory.h>
#include <norvia/utils/ToString.h>

#include <stdexcept>

namespace norvia::dp {

SqlTable::~SqlTable() = default;

QString SqlTable::makeSqlConditionBox(const GeoRect &rect, const GeometryAttributeDefinition *attribute) const
{
    if (!attribute)
        return QString();
    const GeoRect inColumn = rect.transformedToCoordSystem(attribute->coordSystem());
    // A rectangle that cannot be transformed has to fail here, since comparing it with the column
    // would mix two coordinate systems.
    if (inColumn.isUnknown())
        throw std::runtime_error("the query rectangle has no place in the table's coordinate system");
    return makeSqlConditionBox_impl(attribute, inColumn.rect().normalized());
}

QString SqlTable::makeSqlConditionObject(const QuerySelectInObject &query, const GeometryAttributeDefinition *attribute) const
{
    if (!attribute)
        return QString();
    if (!query.geometry())
        throw std::invalid_argument("no geometry to select with");
    const geometry::GeometryUPtr inColumn = query.geometry()->transformed(attribute->coordSystem());
    if (!inColumn)
        throw std::runtime_error("the query object has no place in the table's coordinate system");
    // The object travels as WKT, so the _impl method needs no geometry type of its own.
    return makeSqlConditionObject_impl(attribute, geometry::GeometryFactory::toWkt(*inColumn));
}

QString SqlTable::makeSqlConditionId(const QuerySelectById &query) const
{
    QStringList values;
    for (const FeatureId &id : query.ids()) {
        switch (id.userType()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
            // Whole numbers go in without quotes; text ids are quoted below with inner quotes
            // doubled. The ids 3 and a'b give 3,'a''b'.
            values << id.toString();
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            values << utils::toString(id.toDouble());
            break;
        default: {
            QString text = id.toString();
            values << QLatin1Char('\'') + text.replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\'');
        }
        }
    }
    // An empty id list gives an empty string, and makeSqlConditionId_impl is not called.
    return values.isEmpty() ? QString() : makeSqlConditionId_impl(values.join(QLatin1Char(',')));
}

} // namespace norvia::dp
