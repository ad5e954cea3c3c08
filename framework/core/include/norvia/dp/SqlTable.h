#pragma once
// The condition makers of a table over SQL. The framework brings what a
// query holds into the terms of the table's column (the rectangle and the
// object into the column's coordinate system, the ids into one SQL list) and
// the table's hooks write the database's own condition with them. The same
// makers serve counts and selections, so both always agree.

#include <norvia/dp/Query.h>

#include <QRectF>
#include <QString>

namespace norvia::dp {

class GeometryAttributeDefinition;

class SqlTable
{
public:
    virtual ~SqlTable();

    // Rows whose geometry's envelope meets the rectangle. Throws
    // std::runtime_error when the rectangle has no place in the column's system.
    QString makeSqlConditionBox(const GeoRect &rect, const GeometryAttributeDefinition *attribute) const;
    // Rows whose geometry meets the query's object. Throws std::invalid_argument without an object.
    QString makeSqlConditionObject(const QuerySelectInObject &query, const GeometryAttributeDefinition *attribute) const;
    // Rows of the ids; empty for no ids. Numbers are written as numbers,
    // anything else as a string literal with its apostrophes doubled.
    QString makeSqlConditionId(const QuerySelectById &query) const;

protected:
    // The rectangle is normalized and in the attribute's system.
    virtual QString makeSqlConditionBox_impl(const GeometryAttributeDefinition *attribute, const QRectF &rect) const = 0;
    // The WKT is in the attribute's system.
    virtual QString makeSqlConditionObject_impl(const GeometryAttributeDefinition *attribute, const QString &wkt) const = 0;
    // ids: "1,2,3" or "'a','b'".
    virtual QString makeSqlConditionId_impl(const QString &ids) const = 0;
};

} // namespace norvia::dp
