/*
 * Reads from tables by whole content, rectangle, id or shape, runs SQL over catalog tables, and
 * reports where a data object came from. The selecting functions build a query with the names of
 * all attributes and wrap the table's cursor in an iterator. SQL text is first sorted by kind:
 * updates and deletes are handled as edits, anything else goes to the SQL engine, which is started
 * on demand. Checking a statement follows the same split without running it.
 */
#include <norvia/python/core/dp/Reads.h>

#include <norvia/Core.h>
#include <norvia/Gui.h>
#include <norvia/ServiceLocator.h>
#include <norvia/core/sql/QueryService.h>
#include <norvia/core/sql/QueryTable.h>
#include <norvia/dp/DataCatalog.h>
#include <norvia/dp/DataProvider.h>
#include <norvia/dp/DataSource.h>
#include <norvia/dp/Definitions.h>
#include <norvia/dp/GeoRect.h>
#include <norvia/dp/TableSchema.h>
#include <norvia/engine/EngineQueryService.h>
#include <norvia/python/CallWithTrace.h>
#include <norvia/python/core/ShadowIO.h>
#include <norvia/python/core/dp/StatementEdits.h>

#include <QJsonArray>

#include <stdexcept>

namespace norvia::python::core::dp {

namespace {

using norvia::dp::Table;

// Passed to each select here, so that the result is not cut into pages.
const utils::PageRange everything(0, utils::PageRange::All);

// The statement sees the running catalog's tables under their catalog names,
// so each table named must be one of them.
void checkTables(const DataObjectList &tables)
{
    if (tables.isEmpty())
        throw std::runtime_error("Query context is empty");
    // Without a Gui there is no catalog to compare with, so only the test for being a table
    // applies.
    auto *gui = dynamic_cast<Gui *>(serviceLocator.get<Core>());
    for (const auto &object : tables) {
        if (!std::dynamic_pointer_cast<Table>(object))
            throw std::runtime_error("Data object is not a table");
        if (gui && !gui->dataCatalog()->exists(object.get()))
            throw std::runtime_error(
                QStringLiteral("Table %1 is not in the data catalog").arg(object->name()).toStdString());
    }
}

} // namespace

// The program starts the engine with its first table; a Python process that
// made its own Gui starts it the same way at its first query.
sql::QueryService &runningQueryService()
{
    Core *core = nullptr;
    {
        QReadLocker lock(&serviceLocator.lock());
        core = serviceLocator.get<Core>();
    }
    sql::QueryService *service = sql::QueryService::of(core);
    // An engine that is already running is reused. A core that is not a Gui has no catalog to
    // start one on, so the call ends in the exception.
    if (!service)
        if (auto *gui = dynamic_cast<Gui *>(core))
            service = engine::EngineQueryService::start(gui, gui->dataCatalog());
    if (!service)
        throw std::runtime_error("The SQL engine is not running");
    return *service;
}

namespace {

// Takes the first geometry attribute in schema order and throws when there is none; the function
// below depends on that exception.
QString geometryAttributeName(const Table &table)
{
    const norvia::dp::TableSchema schema = table.tableSchema();
    for (int i = 0; i < schema.count(); ++i)
        if (dynamic_cast<const norvia::dp::GeometryAttributeDefinition *>(&schema.attribute(i)))
            return schema.attribute(i).name();
    throw std::runtime_error(QStringLiteral("Table %1 has no geometry attribute").arg(table.name()).toStdString());
}

norvia::dp::QuerySelectInMbr mbrQuery(const Table &table, const QRectF &rect, const QStringList &names)
{
    // Called for its exception alone: a table without geometry is refused with its name before a
    // spatial query is built.
    geometryAttributeName(table);
    // The rectangle is taken to be in the table's own coordinate system; no conversion is made, so
    // the caller has to supply it that way.
    return norvia::dp::QuerySelectInMbr(norvia::dp::GeoRect(rect, table.coordSystem()), names);
}

QStringList schemaAttributeNames(const Table &table)
{
    return *norvia::dp::attributeNames<norvia::dp::AttributeDefinition>(table.tableSchema());
}

} // namespace

// The result is null after an update or delete, because such a statement changes tables and yields
// no rows. Callers must expect this and not treat it as a failure.
std::shared_ptr<norvia::dp::DataObject> makeQuery(const QString &sql, const DataObjectList &tables,
                                                  const QString &dialect)
{
    checkTables(tables);
    const StatementKind kind = statementKind(sql);
    if (kind == StatementKind::Delete || kind == StatementKind::Update) {
        runEditStatement(sql, tables, ShadowIO::sqlDialectForName(dialect));
        return nullptr;
    }
    return callWithTrace([&] {
        return std::shared_ptr<norvia::dp::DataObject>(
            runningQueryService().run(sql::DialectQuery{sql, ShadowIO::sqlDialectForName(dialect)}, QStringLiteral("Query")));
    });
}

// An empty complaint means that the statement is accepted. Problems with the tables themselves,
// such as an empty list, are thrown and not returned, and checking a select may start the engine.
QPair<bool, QString> checkQuery(const QString &sql, const DataObjectList &tables, const QString &dialect)
{
    checkTables(tables);
    const StatementKind kind = statementKind(sql);
    const QString complaint = kind == StatementKind::Delete || kind == StatementKind::Update
                                  ? checkEditStatement(sql, tables, ShadowIO::sqlDialectForName(dialect))
                                  : runningQueryService().check(sql::DialectQuery{sql, ShadowIO::sqlDialectForName(dialect)});
    return {complaint.isEmpty(), complaint};
}

QString sqlQueryText(const sql::QueryTable &table)
{
    return table.query().text;
}

int size(const Table &table)
{
    return int(table.count(norvia::dp::QuerySelectAll()));
}

ShadowFeatureIterator selectAll(const Table &table)
{
    return ShadowFeatureIterator(table.select(norvia::dp::QuerySelectAll(schemaAttributeNames(table)), everything));
}

ShadowFeatureIterator itemsInMbr(const Table &table, const QRectF &rect)
{
    return ShadowFeatureIterator(table.select(mbrQuery(table, rect, schemaAttributeNames(table)), everything));
}

// No attribute names are passed, since only the number of hits is wanted and no values are read.
int countInMbr(const Table &table, const QRectF &rect)
{
    return int(table.count(mbrQuery(table, rect, {})));
}

// Negative ids reach unsaved features through toFeatureId. Nothing here compares the result with
// the ids asked for, so a caller that needs every one of them has to check.
ShadowFeatureIterator itemsById(const Table &table, const QVector<int> &ids)
{
    QList<norvia::dp::FeatureId> featureIds;
    for (int id : ids)
        featureIds.append(Feature::toFeatureId(id));
    return ShadowFeatureIterator(
        table.select(norvia::dp::QuerySelectById(featureIds, schemaAttributeNames(table)), everything));
}

ShadowFeatureIterator itemsInObject(const Table &table, const std::shared_ptr<const norvia::geometry::Geometry> &geometry)
{
    // Refused here, because without a shape there is nothing to compare the features with.
    if (!geometry)
        throw std::runtime_error("No geometry to select by");
    return ShadowFeatureIterator(
        table.select(norvia::dp::QuerySelectInObject(geometry, schemaAttributeNames(table)), everything));
}

QJsonObject properties(const norvia::dp::DataObject &object)
{
    QJsonObject result;
    // A query result returns early with its text and its source names, joined as in "roads;towns".
    // It therefore never has the file keys below, and a reader can tell the two kinds apart by
    // "sqlText".
    if (const auto *query = qobject_cast<const sql::QueryTable *>(&object)) {
        result.insert(QStringLiteral("sqlText"), query->query().text);
        result.insert(QStringLiteral("tables"), query->sourceNames().join(QLatin1Char(';')));
        return result;
    }
    // "tabFile" is present whenever the object has properties, even if its value is empty, while
    // "metadata" appears only when there are items.
    if (const norvia::dp::DataObjectPropertiesPtr props = object.properties()) {
        result.insert(QStringLiteral("tabFile"), props->tabFile());
        if (!props->metadata().isEmpty()) {
            QJsonObject metadata;
            for (const auto &item : props->metadata().items())
                metadata.insert(item.first, item.second);
            result.insert(QStringLiteral("metadata"), metadata);
        }
    }
    // Only a source defined by a file has a path to report; for a database or a service the key is
    // missing.
    if (const auto source = object.originalSource())
        if (const auto file = std::dynamic_pointer_cast<const norvia::dp::FileDefinition>(source->dataSourceDefinition()))
            result.insert(QStringLiteral("fileName"), file->path());
    return result;
}

// An object without a source, or whose source has no provider, gives an empty string and no error.
QString dataproviderId(const norvia::dp::DataObject &object)
{
    const auto source = object.originalSource();
    return source && source->provider() ? source->provider()->id() : QString();
}

} // namespace norvia::python::core::dp
