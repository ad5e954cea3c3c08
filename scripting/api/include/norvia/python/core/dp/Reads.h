#pragma once
// Reads and queries of scripts over tables and data objects.

#include <norvia/dp/Table.h>
#include <norvia/python/core/dp/ShadowFeatureIterator.h>

#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QRectF>
#include <QVector>

#include <memory>

namespace norvia::sql {
class QueryService;
class QueryTable;
} // namespace norvia::sql
namespace norvia::geometry {
class Geometry;
}

namespace norvia::python::core::dp {

using DataObjectList = QList<std::shared_ptr<norvia::dp::DataObject>>;

// The running program's SQL service; a Python process that made its own Gui
// starts the program's engine over its catalog here.
sql::QueryService &runningQueryService();

// The rows of a Select over the tables (each one of the running data
// catalog, named as there) in the dialect ("norvia" or "sqlite"); a Delete
// or Update changes one of them (StatementEdits.h) and gives null.
std::shared_ptr<norvia::dp::DataObject> makeQuery(const QString &sql, const DataObjectList &tables,
                                                  const QString &dialect);
// Whether the statement parses, and the dialect's complaint; runs nothing.
QPair<bool, QString> checkQuery(const QString &sql, const DataObjectList &tables, const QString &dialect);
QString sqlQueryText(const norvia::sql::QueryTable &table);

int size(const norvia::dp::Table &table);
ShadowFeatureIterator selectAll(const norvia::dp::Table &table);
// The rectangle in the table's coordinates; a table without geometry is refused.
ShadowFeatureIterator itemsInMbr(const norvia::dp::Table &table, const QRectF &rect);
int countInMbr(const norvia::dp::Table &table, const QRectF &rect);
ShadowFeatureIterator itemsById(const norvia::dp::Table &table, const QVector<int> &ids);
// The features the table's select-in-object finds for the geometry; none is refused.
ShadowFeatureIterator itemsInObject(const norvia::dp::Table &table,
                                    const std::shared_ptr<const norvia::geometry::Geometry> &geometry);

QJsonObject properties(const norvia::dp::DataObject &object);
// Empty when the object came from no provider.
QString dataproviderId(const norvia::dp::DataObject &object);

} // namespace norvia::python::core::dp
