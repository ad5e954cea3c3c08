/*
 * Reads an Oracle table or query as features and answers counts, selections and saves over it.
 * Construction settles the schema and the row key: a single-column unique index if there is one,
 * else ROWID, else row numbers, which make the table read-only. A count or selection turns its
 * query into a SQL condition and puts it into the statement; a selection then loads the resulting
 * rows into memory. When a spatial query fails on the server, the rows are read whole and tested
 * on the client instead. The methods share m_schema and m_internalSql, which therefore have to
 * agree on the key column.
 */
#include <norvia/oracle/OracleTable.h>

#include <norvia/oracle/OracleDataSource.h>
#include <norvia/oracle/OracleField.h>
#include <norvia/oracle/OracleMetadata.h>

#include <norvia/Logger.h>
#include <norvia/dp/DataSource.h>
#include <norvia/geometry/BoundingHit.h>
#include <norvia/geometry/Operations.h>
#include <norvia/geometry/PolygonImpl.h>
#include <norvia/render/MapBasicRenditionAttributeDefinition.h>
#include <norvia/render/TextRenditionAttributeDefinition.h>
#include <norvia/utils/Compare.h>
#include <norvia/utils/Exceptions.h>
#include <norvia/utils/ToString.h>

#include <QCoreApplication>

namespace norvia {

namespace {

QString trText(const char *text)
{
    return QCoreApplication::translate("QObject", text);
}

// %1 is the column, %2 its SRID, %3 the element info and %4 the ordinates. SDO_FILTER is Oracle's
// primary filter: it compares approximations, so the rows it passes are candidates and may lie
// slightly outside the shape.
const QString FilterTemplate = QStringLiteral(
    "SDO_FILTER(%1, mdsys.sdo_geometry(2003,%2,NULL,mdsys.sdo_elem_info_array(%3), mdsys.sdo_ordinate_array(%4)), "
    "'querytype=WINDOW') = 'TRUE'");

serialization::SerializablePtr serializableOf(const QVariant &value)
{
    // The type is compared first so that a QVariant holding anything else, or nothing, comes out
    // as null and the caller has one case to test.
    return value.userType() == qMetaTypeId<serialization::SerializablePtr>()
               ? value.value<serialization::SerializablePtr>()
               : nullptr;
}

} // namespace

OracleTable::OracleTable(const std::shared_ptr<const dp::NamedObjectDefinition> &definition,
                         const std::shared_ptr<OracleDataSource> &source)
    : dp::EditableTable(source), OracleDatabaseObject(definition, source)
{
    // The order matters: detectUniqueIndex looks its columns up in m_schema, and
    // extraCheckForUnique acts only if no unique field was set, in which case it replaces
    // m_internalSql and extends m_schema.
    m_schema = initTableSchemaFromSql(sqlText());
    m_internalSql = sqlText();
    detectUniqueIndex();
    extraCheckForUnique();
}

OracleTable::~OracleTable() = default;

void OracleTable::detectUniqueIndex()
{
    // A feature id is one value, so only a unique set of one column that the query also returns
    // will do. Given (A, B), (CODE) and (ID), with CODE not in the schema, ID is taken. Without a
    // base table name the key is left to extraCheckForUnique.
    const dp::DbTableName &table = baseTableName();
    if (table.table.isEmpty())
        return;
    const QString owner = table.schema.isEmpty() ? dataSource()->oracleMetadata()->currentSchema() : table.schema;
    for (const QStringList &columns : dataSource()->oracleMetadata()->tableUniqueFields(owner, table.table)) {
        if (columns.size() == 1 && m_schema.tryIndexOf(columns.first(), Qt::CaseSensitive) >= 0) {
            setUniqueField(columns.first());
            return;
        }
    }
}

void OracleTable::extraCheckForUnique()
{
    if (!uniqueField().isEmpty())
        return;
    const QString rowid = sqlMaker()->systemRowidFieldName(QString());
    LOG_TRACE().noquote() << trText("Добавим в запрос системное поле %1").arg(rowid);
    QString key = rowid;
    try {
        // The schema returned by the trial below is dropped; what counts is whether the call
        // throws, which sends control to the row numbers. m_internalSql takes the ROWID form only
        // once the trial has passed.
        const QString withRowid = sqlMaker()->insertSelectField(sqlText(), rowid, Qt::CaseSensitive);
        // Views over joins, GROUP BY or DISTINCT have no ROWID (ORA-01445, ORA-01446).
        initTableSchemaFromSql(withRowid);
        m_internalSql = withRowid;
    } catch (const std::exception &e) {
        LOG_TRACE().noquote() << e.what();
        key = RowNumberField;
        // The original query is nested whole, so its own grouping or ordering is done before rows
        // are numbered. Oracle numbers them afresh on each execution, so a number identifies a row
        // only as long as the query returns the same rows in the same order.
        m_internalSql = QStringLiteral("select rownum as %1, q.* from (%2) q").arg(RowNumberField, sqlText());
        m_numberedRows = true;
    }
    // The key is marked unique because detectUniqueField finds it by that mark; setUniqueField is
    // not called here. It goes at the end of the list, which leaves the positions of the existing
    // attributes unchanged.
    auto id = std::make_unique<dp::SimpleAttributeDefinitionImpl>(
        key, m_numberedRows ? QMetaType::LongLong : QMetaType::QByteArray, 254, 0);
    id->setUnique(true);
    id->setReadOnly(true);
    dp::AttributeList attributes = m_schema.attributes();
    attributes.append(dp::AttributeDefinitionPtr(id.release()));
    m_schema = dp::TableSchema(attributes);
}

// A field set by setUniqueField wins; otherwise the first attribute marked unique, in schema
// order, is used. An empty result means that rows have no key: accessMode then reports read-only
// and cursorFromQueryString gives features the id -1.
QString OracleTable::detectUniqueField() const
{
    if (!uniqueField().isEmpty())
        return uniqueField();
    for (const auto &item : *dp::attributePlan<dp::SimpleAttributeDefinition>(m_schema)) {
        if (item.definition->isUnique()) {
            LOG_TRACE().noquote() << trText("Используем %1 как идентификатор").arg(item.definition->name());
            return item.definition->name();
        }
    }
    return QString();
}

dp::AccessMode OracleTable::accessMode() const
{
    // Numbered rows have no key to write them back by.
    return m_numberedRows || detectUniqueField().isEmpty() ? dp::Access_ReadOnly : dp::Access_ReadWrite;
}

bool OracleTable::isSpatial() const
{
    return !dp::attributePlan<dp::DatabaseGeometryAttributeDefinition>(m_schema)->empty();
}

cs::CoordSystemPtr OracleTable::coordSystem() const
{
    const OracleGeometryAttributeDefinition *column = geometryColumn();
    return column ? column->coordSystem() : nullptr;
}

QRectF OracleTable::getMBR_impl() const
{
    const OracleGeometryAttributeDefinition *column = geometryColumn();
    return column ? column->boundingRectF() : QRectF();
}

QString OracleTable::defaultName_impl() const
{
    return baseTableName().table.isEmpty() ? dbDefinition()->displayName() : baseTableName().table;
}

dp::FeatureIdMap OracleTable::save_impl(const dp::SaveInfo &info)
{
    if (accessMode() == dp::Access_ReadOnly)
        throw err::UnsupportedOperation(trText("Таблица %1 открыта только для чтения").arg(name()));
    // The check above also rules out a missing key, so detectUniqueField has a name to give here.
    // The field is still empty when the key is one that the constructor added to the schema, such
    // as ROWID.
    if (uniqueField().isEmpty())
        setUniqueField(detectUniqueField());
    return commitChanges(info.snapshot.inserted(), info.snapshot.modifications());
}

dp::AttributeDefinitionPtr OracleTable::getDefinitionOracleField(const dp::TableSchema *schema,
                                                                 const QString &name) const
{
    const int index = schema ? schema->tryIndexOf(name, Qt::CaseSensitive) : -1;
    return index < 0 ? dp::AttributeDefinitionPtr() : schema->attributePtr(index);
}

// With several geometry columns, the first one serves all the spatial queries here. Null means
// that there is none, which callers have to allow for; the pointer is not theirs to delete.
const OracleGeometryAttributeDefinition *OracleTable::geometryColumn() const
{
    const auto plan = dp::attributePlan<OracleGeometryAttributeDefinition>(m_schema);
    return plan->empty() ? nullptr : plan->front().definition;
}

// Lists the geometry kinds present, each once and in the order met. An empty list comes from a
// table with no geometry column, no statement to run or no rows.
QVector<int> OracleTable::contentTypes() const
{
    QVector<int> kinds;
    const OracleGeometryAttributeDefinition *column = geometryColumn();
    if (!column)
        return kinds;
    const QString sql = sqlMaker()->geometryTypesSql(
        sqlText(), QStringLiteral("treat(%1 as sdo_geometry).GET_GTYPE()").arg(column->name()));
    if (sql.isEmpty())
        return kinds;
    ora::Statement statement = dataSource()->ociStatement();
    statement.execute(sql);
    ora::Resultset rows = statement.resultset();
    while (rows.next()) {
        const int type = OracleField::readSimpleValue(rows, 1).toInt();
        // The multi-part codes 5, 6 and 7 fold into 1, 2 and 3, and a code outside these, such as
        // 4, counts as all three kinds. Codes 5, 1, 7 thus give {1, 3}.
        const QVector<int> met = type == 1 || type == 5   ? QVector<int>{1}
                                 : type == 2 || type == 6 ? QVector<int>{2}
                                 : type == 3 || type == 7 ? QVector<int>{3}
                                                          : QVector<int>{1, 2, 3};
        for (int kind : met)
            if (!kinds.contains(kind))
                kinds.append(kind);
    }
    return kinds;
}

// An empty result means that no row can match. Callers must test for it, since selectWithCondition
// and countWithCondition take an empty condition to mean all rows.
QString OracleTable::makeSqlConditionId(const dp::QuerySelectById &query) const
{
    QStringList items;
    for (const QVariant &id : query.ids()) {
        const QString item = OracleDatabaseObject::idItem(id);
        if (!item.isEmpty())
            items << item;
    }
    const QString key = detectUniqueField();
    if (items.isEmpty() || key.isEmpty())
        return QString();
    // Quoted, ROWID would name a column instead of the pseudo-column (ORA-00904).
    const QString quoted = key == sqlMaker()->systemRowidFieldName(QString()) ? key : sqlMaker()->quoteName(key);
    // Oracle limits the number of items in one IN list, so the ids are cut into lists of at most
    // IdsPerList. If that were 1000, then 2500 ids would make lists of 1000, 1000 and 500 joined
    // by "or".
    QStringList lists;
    for (int i = 0; i < items.size(); i += IdsPerList)
        lists << QStringLiteral("%1 in (%2)").arg(quoted, items.mid(i, IdsPerList).join(QLatin1Char(',')));
    // The brackets keep the "or" parts together when the condition is combined with others by
    // "and", which binds tighter.
    return lists.size() == 1 ? lists.first() : QLatin1Char('(') + lists.join(QLatin1String(" or ")) + QLatin1Char(')');
}

QString OracleTable::makeSqlConditionBox(const dp::GeoRect &rect) const
{
    const OracleGeometryAttributeDefinition *column = geometryColumn();
    if (!column || !column->coordSystem() || column->srid() == cs::CoordSystem::EPSG_UNDEFINDED)
        return QString();
    // The window has to be in the column's own system, as its ordinates are sent under the
    // column's SRID.
    QRectF window = rect.transformedToCoordSystem(column->coordSystem()).rect();
    // Transforming can push the window past the valid degrees. One of x -200 to -170 and y 80 to
    // 95 is cut to x -180 to -170 and y 80 to 90, giving the ordinates -180,80,-170,90.
    if (column->coordSystem()->isLatLong())
        window = window.intersected(QRectF(-180, -90, 360, 180));
    const QStringList ordinates{utils::toString(window.x()), utils::toString(window.y()),
                                utils::toString(window.x() + window.width()),
                                utils::toString(window.y() + window.height())};
    // Element info 1,1003,3 describes a rectangle by two opposite corners, which is why four
    // ordinates are enough.
    return FilterTemplate.arg(column->name(), QString::number(column->srid()), QStringLiteral("1,1003, 3"),
                              ordinates.join(QLatin1Char(',')));
}

// Gives the query's geometry itself when it has no system or already shares the column's, and
// otherwise a new transformed one. Null means that there is no geometry or no column system to
// bring it to; objectTest and makeSqlConditionObject treat that case differently.
std::shared_ptr<const geometry::Geometry> OracleTable::inColumnSystem(const dp::QuerySelectInObject &query) const
{
    const OracleGeometryAttributeDefinition *column = geometryColumn();
    if (!column || !column->coordSystem() || !query.geometry())
        return nullptr;
    const cs::CoordSystemPtr system = query.geometry()->coordSystem();
    if (!system || column->coordSystem()->isEqual(system, cs::CoordSystem::CheckInternalRect))
        return query.geometry();
    return std::shared_ptr<const geometry::Geometry>(query.geometry()->transformed(column->coordSystem()));
}

QString OracleTable::makeSqlConditionObject(const dp::QuerySelectInObject &query) const
{
    const OracleGeometryAttributeDefinition *column = geometryColumn();
    const auto geometry = inColumnSystem(query);
    const auto *polygon = dynamic_cast<const geometry::PolygonImpl *>(geometry.get());
    // The column needs no null test of its own: inColumnSystem returns null without one, and the
    // cast of null leaves polygon null too.
    if (!polygon || column->srid() == cs::CoordSystem::EPSG_UNDEFINDED)
        return QString();
    QStringList ordinates;
    for (const QPointF &p : polygon->exteriorPoints())
        ordinates << utils::toString(p.x()) << utils::toString(p.y());
    // Element info 1,1003,1 is a ring of straight segments, so the points are listed in full, x
    // before y, in the order the polygon gives them.
    return FilterTemplate.arg(column->name(), QString::number(column->srid()), QStringLiteral("1,1003,1"),
                              ordinates.join(QLatin1Char(',')));
}

// A query that names no attributes asks for all of them, including a key added by the constructor.
dp::TableSchema OracleTable::requestedSchema(const dp::TableQuery &query) const
{
    if (query.names().isEmpty())
        return dp::ModifiedTableSchema(m_schema);
    return dp::ModifiedTableSchema(m_schema, query.names(), Qt::CaseSensitive);
}

// Counts by fetching the result row by row, so the time taken grows with the number of matching
// rows.
quint64 OracleTable::countWithCondition(const QString &condition) const
{
    ora::Statement statement = dataSource()->ociStatement();
    statement.execute(sqlMaker()->insertCondition(sqlText(), condition));
    ora::Resultset rows = statement.resultset();
    quint64 count = 0;
    while (rows.next())
        ++count;
    return count;
}

dp::CursorPtr OracleTable::selectWithCondition(const QString &condition, const dp::TableQuery &query,
                                               const utils::PageRange &range) const
{
    // The condition goes in before the range so that a page is cut from the matching rows. In the
    // opposite order, a page of 10 could lose rows to the filter and come back short.
    const QString sql = sqlMaker()->makeRangeSql(sqlMaker()->insertCondition(m_internalSql, condition), range);
    return cursorFromQueryString(sql, requestedSchema(query));
}

// The window is computed once and captured by value, so the test stays valid after the query has
// gone. If either side lacks a coordinate system, the rectangle is compared as it stands.
OracleTable::GeometryTest OracleTable::windowTest(const dp::GeoRect &rect) const
{
    const OracleGeometryAttributeDefinition *column = geometryColumn();
    const QRectF window = column && column->coordSystem() && rect.coordSystem()
                              ? rect.transformedToCoordSystem(column->coordSystem()).rect()
                              : rect.rect();
    return [window](const geometry::Geometry &g) { return geometry::isHitByBoundingRect(g, window); };
}

OracleTable::GeometryTest OracleTable::objectTest(const dp::QuerySelectInObject &query) const
{
    // Without a column system to convert to, the query's geometry is used as given. The shared
    // pointer captured below keeps it alive for as long as the test exists.
    std::shared_ptr<const geometry::Geometry> object = inColumnSystem(query);
    if (!object)
        object = query.geometry();
    return [object](const geometry::Geometry &g) {
        // The bounding boxes are compared first because that is cheap and spares most distant
        // shapes the exact intersection. A query with no geometry matches nothing.
        return object && geometry::isHitByBoundingRect(g, object->boundingRect()) && geometry::Intersects(*object, g);
    };
}

std::vector<dp::FeaturePtr> OracleTable::filteredRows(const GeometryTest &test, const dp::TableSchema &schema) const
{
    std::vector<dp::FeaturePtr> kept;
    const OracleGeometryAttributeDefinition *column = geometryColumn();
    if (!column)
        return kept;
    // The whole table is read with its geometry, whatever was asked for, and the asked attributes kept.
    const dp::ModifiedTableSchema whole(m_schema);
    const int geometryAt = whole.tryIndexOf(column->name(), Qt::CaseSensitive);
    const dp::ModifiedTableSchema asked(m_schema, schema.names(), Qt::CaseSensitive);
    const dp::CursorPtr rows = cursorFromQueryString(m_internalSql, whole);
    while (rows->moveNext()) {
        const dp::FeaturePtr row = rows->item();
        const auto geometry = std::dynamic_pointer_cast<geometry::Geometry>(serializableOf(row->getAttribute(geometryAt)));
        if (!geometry || !test(*geometry))
            continue;
        // Values move from positions in the full schema to positions in the asked one. With the
        // schema ID, NAME, GEOM and only NAME asked for, values[0] comes from position 1. The row
        // keeps its id even when the key was not asked for.
        QVector<QVariant> values(asked.count());
        for (int i = 0; i < asked.count(); ++i)
            values[i] = row->getAttribute(asked.indexInSource(i));
        kept.push_back(std::make_shared<dp::Feature>(asked, row->id(), std::move(values)));
    }
    return kept;
}

namespace {

dp::CursorPtr pageOf(const std::vector<dp::FeaturePtr> &rows, const utils::PageRange &range)
{
    // Cropping to the number of rows keeps the indexes below in bounds when a page reaches past
    // the end. 25 rows asked for as 20 to 30 give rows 20 to 24.
    const utils::PageRange page = range.croppedToSize(rows.size());
    QVector<dp::FeaturePtr> features;
    for (quint64 i = page.first; i < page.end(); ++i)
        features.append(rows[size_t(i)]);
    return std::make_unique<dp::InMemorySequence>(std::move(features));
}

} // namespace

quint64 OracleTable::count_impl(const dp::QuerySelectAll &) const
{
    return countWithCondition(QString());
}

quint64 OracleTable::count_impl(const dp::QuerySelectWithFilter &query) const
{
    return countWithCondition(query.filter());
}

quint64 OracleTable::count_impl(const dp::QuerySelectById &query) const
{
    // No usable id means 0; running the empty condition would count the whole table.
    const QString condition = makeSqlConditionId(query);
    return condition.isEmpty() ? 0 : countWithCondition(condition);
}

quint64 OracleTable::count_impl(const dp::QuerySelectInMbr &query) const
{
    // The server can refuse a spatial condition, for instance where it demands an index that the
    // column lacks. The error is logged and the count taken on the client, where the window is
    // tested against bounding boxes.
    try {
        return countWithCondition(makeSqlConditionBox(query.rect()));
    } catch (const std::exception &e) {
        LOG_ERROR().noquote() << QString::fromUtf8(e.what());
        return filteredRows(windowTest(query.rect()), m_schema).size();
    }
}

quint64 OracleTable::count_impl(const dp::QuerySelectInObject &query) const
{
    try {
        return countWithCondition(makeSqlConditionObject(query));
    } catch (const std::exception &e) {
        LOG_ERROR().noquote() << QString::fromUtf8(e.what());
        // This path applies the exact intersection, so it can count fewer rows than SDO_FILTER,
        // which compares approximations.
        return filteredRows(objectTest(query), m_schema).size();
    }
}

dp::CursorPtr OracleTable::select_impl(const dp::QuerySelectAll &query, const utils::PageRange &range) const
{
    return selectWithCondition(QString(), query, range);
}

dp::CursorPtr OracleTable::select_impl(const dp::QuerySelectWithFilter &query, const utils::PageRange &range) const
{
    return selectWithCondition(query.filter(), query, range);
}

dp::CursorPtr OracleTable::select_impl(const dp::QuerySelectById &query, const utils::PageRange &range) const
{
    const QString condition = makeSqlConditionId(query);
    if (condition.isEmpty())
        return std::make_unique<dp::InMemorySequence>();
    return selectWithCondition(condition, query, range);
}

dp::CursorPtr OracleTable::select_impl(const dp::QuerySelectInMbr &query, const utils::PageRange &range) const
{
    try {
        return selectWithCondition(makeSqlConditionBox(query.rect()), query, range);
    } catch (const std::exception &e) {
        LOG_ERROR().noquote() << QString::fromUtf8(e.what());
        // The page is cut only after filtering, so it counts matching rows just as the SQL path
        // does.
        return pageOf(filteredRows(windowTest(query.rect()), requestedSchema(query)), range);
    }
}

dp::CursorPtr OracleTable::select_impl(const dp::QuerySelectInObject &query, const utils::PageRange &range) const
{
    try {
        return selectWithCondition(makeSqlConditionObject(query), query, range);
    } catch (const std::exception &e) {
        LOG_ERROR().noquote() << QString::fromUtf8(e.what());
        return pageOf(filteredRows(objectTest(query), requestedSchema(query)), range);
    }
}

// Runs the statement and loads the whole result into memory, so large selections should be paged
// through the SQL range. A column that is missing or whose index can't be found is logged and left
// unset in the features rather than failing the read.
dp::CursorPtr OracleTable::cursorFromQueryString(const QString &sql, const dp::TableSchema &schema) const
{
    // The key comes from the table's own schema and not from the one passed in, so features get
    // their ids even when the key column was not asked for.
    const QString key = detectUniqueField();
    LOG_TRACE().noquote() << trText("Измененный запрос: %1").arg(sql);
    ora::Statement statement = dataSource()->ociStatement();
    statement.execute(sql);
    ora::Resultset rows = statement.resultset();

    // Each read points its own copies of the definitions at the columns of its result.
    dp::AttributeList attributes = schema.attributes();
    QVector<bool> found(attributes.size(), false);
    for (int i = 0; i < attributes.size(); ++i) {
        // Skipped attributes keep found at false, so the loops below do not read them.
        if (dynamic_cast<const render::TextRenditionAttributeDefinition *>(attributes[i].constData()))
            continue;
        try {
            const unsigned column = rows.columnIndex(attributes[i]->name());
            if (dynamic_cast<const OracleField *>(attributes[i].constData()))
                dynamic_cast<OracleField *>(attributes[i].data())->setUpdateIndex(column);
            found[i] = true;
        } catch (const std::exception &e) {
            LOG_ERROR().noquote()
                << trText("Ошибка получения индекса поля %1: %2").arg(attributes[i]->name(), QString::fromUtf8(e.what()));
        }
    }
    // Built only after the column indexes are set, because the plans below take their definitions
    // from this schema and read through those indexes.
    const dp::TableSchema cursorSchema(attributes);
    // Result columns are numbered from 1, which leaves 0 free to mean that there is no key. The
    // rows are still read then, but all share the id -1.
    unsigned keyColumn = 0;
    try {
        keyColumn = key.isEmpty() ? 0 : rows.columnIndex(key);
    } catch (const std::exception &e) {
        LOG_ERROR().noquote() << QString::fromUtf8(e.what());
    }
    if (keyColumn == 0)
        LOG_ERROR().noquote() << trText("Не определен индекс поля для %1").arg(key);

    const auto simple = dp::attributePlan<OracleSimpleAttributeDefinition>(cursorSchema);
    const auto geometries = dp::attributePlan<OracleGeometryAttributeDefinition>(cursorSchema);
    const auto texts = dp::attributePlan<OracleGeometryTextAttributeDefinition>(cursorSchema);
    const auto styles = dp::attributePlan<OracleRenditionAttributeDefinition>(cursorSchema);
    QVector<dp::FeaturePtr> features;
    while (rows.next()) {
        const QVariant id = keyColumn ? OracleField::readSimpleValue(rows, int(keyColumn)) : QVariant(-1);
        auto feature = std::make_shared<dp::Feature>(cursorSchema, id);
        for (const auto &item : *simple)
            if (found[item.position])
                feature->setAttribute(item.position, item.definition->readValue(rows), true);
        for (const auto &item : *geometries) {
            if (!found[item.position])
                continue;
            feature->setAttribute(item.position, item.definition->readValue(rows), true);
        }
        for (const auto &item : *texts)
            if (found[item.position])
                feature->setAttribute(item.position, item.definition->readValue(rows), true);
        // Styles are stored as MapBasic text and have to be parsed into a style value before they
        // go into the feature.
        for (const auto &item : *styles)
            if (found[item.position])
                feature->setAttribute(item.position,
                                      render::MapBasicRenditionAttributeDefinition::mbStringToVariant(
                                          item.definition->readValue(rows).toString()),
                                      true);
        features.append(std::move(feature));
    }
    return std::make_unique<dp::InMemorySequence>(std::move(features));
}

} // namespace norvia
