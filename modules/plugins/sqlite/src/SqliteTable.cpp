/*
 * Presents a SQLite table, view or free query as a table of the framework. The constructor builds
 * the base SQL, derives the schema from its columns, picks or adds an id column and looks for a
 * spatial index. Counts and selections turn their query into a condition, insert it into that SQL
 * and run it through countWhere() or selectWhere() under the database's mutex. A full read of a
 * plain table with a wide id span may go to SqliteRangeRead instead. An empty condition means the
 * whole table to the two helpers, so callers that could not build one return nothing.
 */
#include "SqliteTable.h"

#include "AmbrelDatabaseAccess.h"
#include "SqliteCursor.h"
#include "SqliteDataSource.h"
#include "SqliteGeometryAttributeDefinition.h"
#include "SqliteMetadata.h"
#include "SqliteRangeRead.h"
#include "SqliteSqlMaker.h"

#include <norvia/cs/CoordSystem.h>
#include <norvia/cs/OrvexRect.h>
#include <norvia/dp/DatabaseTorvelMapcatalog.h>
#include <norvia/dp/DbObjectDefinition.h>
#include <norvia/dp/LinkedObject.h>
#include <norvia/geometry/GeometryFactory.h>
#include <norvia/render/MapBasicRenditionAttributeDefinition.h>

#include <QCoreApplication>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <sqlite3.h>

namespace norvia {

namespace {

// 17 significant digits are enough for the text to read back as the same double.
QString number(double x) { return QString::number(x, 'g', 17); }

// Row ids below which a table is read on the source's own connection: opening others costs more.
constexpr qint64 RangeReadFrom = 16384;

// Whether every column of the statement comes from the main database, which
// other connections of the file see too (not a temporary or attached one).
bool readsMainOnly(dp::SqliteDatabaseAccess &database, const QString &sql)
{
    const auto statement = database.prepare(sql);
    for (int i = 0; i < statement->columnCount(); ++i) {
        // SQLite gives no database name for a computed column, so a statement with one is turned
        // down too.
        const char *name = sqlite3_column_database_name(statement->handle(), i);
        if (!name || qstrcmp(name, "main") != 0)
            return false;
    }
    return true;
}

// Whether the statement reads its one table straight through its rows, in row id order.
bool scansRowsInOrder(dp::SqliteDatabaseAccess &database, const QString &sql)
{
    // Column 3 of the plan holds the text of a step. A single step such as SCAN roads keeps row id
    // order; SCAN roads USING INDEX follows an index, and a second step can mean a join, a
    // subquery or a sort.
    const auto plan = database.prepare(QStringLiteral("explain query plan ") + sql);
    if (!plan->moveNext())
        return false;
    const QString detail = plan->read(3).toString();
    return !plan->moveNext() && detail.startsWith(QLatin1String("SCAN ")) && !detail.contains(QLatin1String(" USING "));
}


} // namespace

SqliteTable::SqliteTable(std::shared_ptr<const dp::NamedObjectDefinition> definition,
                         std::shared_ptr<SqliteDataSource> source)
    : dp::EditableTable(source), m_definition(std::move(definition)), m_source(std::move(source))
{
    if (const auto *sql = dynamic_cast<const dp::SqlObjectDefinition *>(m_definition.get()))
        m_sql = sql->sqlText();
    else
        m_sql = QStringLiteral("select * from %1").arg(quoteId(m_definition->name()));
    const auto catalogue = m_source->torvelMapcatalog();
    if (catalogue->checkExist())
        m_mapcatalogEntry =
            std::make_unique<dp::TorvelMapcatalogPointer>(catalogue, QStringLiteral("OWNER"), m_definition->name());
    initTableSchema();
}

SqliteTable::~SqliteTable() = default;

QString SqliteTable::quoteId(const QString &name) const
{
    return m_source->sqlMaker()->quoteId(name);
}

dp::AccessMode SqliteTable::accessMode() const
{
    // Numbered rows are known by their place in a result and not by a key stored in the file, so
    // an edit would have no row to address.
    return m_numberedRows ? dp::Access_ReadOnly : m_source->accessMode();
}

// Builds one attribute for each result column, in the statement's order. The statement is prepared
// to learn its columns and is not stepped. A column that leads back to a known table takes that
// table's attribute; the others become a style or a text attribute.
void SqliteTable::initTableSchema()
{
    const auto &database = m_source->database();
    const auto statement = database->prepare(m_sql);
    if (statement->columnCount() == 0)
        throw std::logic_error(QCoreApplication::translate("QObject", "Список полей пуст").toStdString());
    QHash<QString, dp::TableSchema> tables;
    dp::AttributeList attributes;
    for (int i = 0; i < statement->columnCount(); ++i) {
        const QString table = statement->tableForColumnName(i);
        const QString column = statement->columnName(i);
        // A known table's metadata is kept for its later columns. A table without attributes is
        // not stored, so its columns are handled as unknown ones.
        if (!table.isEmpty() && !tables.contains(table)) {
            const dp::AttributeList known = m_source->metadata()->tableAttributes(table);
            if (!known.isEmpty())
                tables.insert(table, dp::TableSchema(known));
        }
        const auto found = tables.constFind(table);
        const int index = found == tables.cend() ? -1 : found->tryIndexOf(column, Qt::CaseSensitive);
        const bool catalogueStyle = m_mapcatalogEntry && m_mapcatalogEntry->exists() &&
                                    m_mapcatalogEntry->styleInColumnTable() &&
                                    m_mapcatalogEntry->styleAttributeName().compare(column, Qt::CaseInsensitive) == 0;
        if (index >= 0 && !catalogueStyle) {
            dp::AttributeDefinitionPtr attribute = found->attributePtr(index);
            const bool keepsName = dynamic_cast<const dp::GeometryAttributeDefinition *>(attribute.constData()) ||
                                   dynamic_cast<const dp::RenditionAttributeDefinition *>(attribute.constData());
            const bool firstGeometry =
                dynamic_cast<const SqliteGeometryAttributeDefinition *>(attribute.constData()) && m_geometryIndex < 0;
            // Other attributes get a name made valid for the framework, while the internal name
            // keeps the column as SQL must write it. Geometry and style attributes keep the name
            // they came with.
            if (!keepsName)
                attribute->setName(dp::DataObject::makeValidObjectName(column));
            attribute->setInternalName(column);
            if (firstGeometry) {
                m_geometryIndex = attributes.size();
                settleGeometry(attribute, table);
            }
            attributes.append(attribute);
            continue;
        }
        dp::AttributeDefinitionPtr attribute;
        if (catalogueStyle ||
            column.compare(render::MapBasicRenditionAttributeDefinition::DefaultRenditionDBFieldName,
                           Qt::CaseInsensitive) == 0)
            attribute = new render::MapBasicRenditionAttributeDefinition(column);
        else
            attribute = new dp::SimpleAttributeDefinitionImpl(dp::DataObject::makeValidObjectName(column),
                                                              QMetaType::QString, 254, 0);
        attribute->setInternalName(column);
        attributes.append(attribute);
    }
    // The first unique simple attribute becomes the id; the loop's own test ends it there.
    for (int i = 0; i < attributes.size() && m_idIndex < 0; ++i) {
        const auto *simple = dynamic_cast<const dp::SimpleAttributeDefinition *>(attributes[i].constData());
        if (simple && simple->isUnique())
            m_idIndex = i;
    }
    m_schema = dp::TableSchema(attributes);
    if (m_idIndex < 0)
        addRowIdColumn();
    // Index narrowing needs a stored key of a plain table. A table roads with the column geom is
    // looked up as rtree_roads_geom, then as idx_roads_geom. The ids in an R-tree are integers, so
    // a text key cannot be matched with them and leaves the index unused.
    if (m_geometryIndex >= 0 && !m_numberedRows && !dynamic_cast<const dp::SqlObjectDefinition *>(m_definition.get())) {
        const auto &geometry = static_cast<const SqliteGeometryAttributeDefinition &>(m_schema.attribute(m_geometryIndex));
        const QString table = m_definition->name();
        const QString column = geometry.internalName();
        const QString key = quoteId(m_schema.attribute(m_idIndex).internalName());
        const QString gpkgIndex = QStringLiteral("rtree_%1_%2").arg(table, column);
        const QString spatialiteIndex = QStringLiteral("idx_%1_%2").arg(table, column);
        const bool integerKey = m_schema.attribute(m_idIndex).type() == QMetaType::Int ||
                                m_schema.attribute(m_idIndex).type() == QMetaType::LongLong;
        if (integerKey && m_source->metadata()->tableExists(gpkgIndex))
            m_spatialIndex = {key, quoteId(gpkgIndex), QStringLiteral("id"), QStringLiteral("minx"), QStringLiteral("maxx"),
                              QStringLiteral("miny"), QStringLiteral("maxy")};
        else if (integerKey && m_source->metadata()->tableExists(spatialiteIndex))
            m_spatialIndex = {key, quoteId(spatialiteIndex), QStringLiteral("pkid"), QStringLiteral("xmin"),
                              QStringLiteral("xmax"), QStringLiteral("ymin"), QStringLiteral("ymax")};
    }
}

void SqliteTable::addRowIdColumn()
{
    // A table of its own name with a row id keeps it; views, free queries and
    // WITHOUT ROWID tables have none (NULL or an error), so their rows are numbered.
    bool hasRowId = false;
    if (!dynamic_cast<const dp::SqlObjectDefinition *>(m_definition.get())) {
        const auto query = m_source->database()->prepare(
            QStringLiteral("select sql from sqlite_master where type = 'table' and tbl_name = ? collate nocase"));
        query->bindText(1, m_definition->name());
        // Tied to the end of the stored statement, so the same words earlier in it, as in a
        // comment, do not match.
        static const QRegularExpression withoutRowId(QStringLiteral("without\\s+rowid\\s*$"),
                                                     QRegularExpression::CaseInsensitiveOption);
        hasRowId = query->moveNext() && !withoutRowId.match(query->read(0).toString().trimmed()).hasMatch();
    }
    const QString rowIdName = m_source->sqlMaker()->systemRowidFieldName(QString());
    if (hasRowId) {
        m_sql = m_source->sqlMaker()->insertSelectField(m_sql, rowIdName, Qt::CaseSensitive);
    } else {
        // A WHERE cannot name a window function's result at its own level. The outer select turns
        // the number into a plain column, which conditions added later can test.
        m_sql = QStringLiteral("select * from (select *, row_number() over () as %1 from (%2))").arg(quoteId(rowIdName), m_sql);
        m_numberedRows = true;
    }
    auto *rowId = new dp::SimpleAttributeDefinitionImpl(rowIdName, QMetaType::LongLong, 254, 0);
    rowId->setUnique(true);
    rowId->setReadOnly(true);
    rowId->setInternalName(rowIdName);
    dp::AttributeList attributes = m_schema.attributes();
    attributes.append(dp::AttributeDefinitionPtr(rowId));
    // The id goes last, so positions found earlier, such as m_geometryIndex, stay true.
    m_idIndex = attributes.size() - 1;
    m_schema = dp::TableSchema(attributes);
}

// Settles the coordinate system and bounds of the first geometry in a fixed order: the
// definition's override, then a measured extent for a non-earth system with default bounds, then
// the catalogue, which overwrites both where it has values.
void SqliteTable::settleGeometry(dp::AttributeDefinitionPtr &attribute, const QString &table) const
{
    auto *geometry = static_cast<SqliteGeometryAttributeDefinition *>(attribute.data());
    if (const auto *db = dynamic_cast<const dp::DbObjectDefinition *>(m_definition.get());
        db && db->overrideCoordSystem())
        geometry->setCoordSystem(db->overrideCoordSystem());
    const cs::CoordSystemPtr system = geometry->coordSystem();
    if (system && system->isNonEarth() && cs::OrvexRect::isDefaultRectNonEarth(geometry->boundingRectF())) {
        const QRectF extent = m_source->metadata()->calculateRect(*geometry, table);
        // The box grows to twice the data's size about the same centre. Data from (0, 0) to (100,
        // 50) has its centre at (50, 25), so the bounds run from (-50, -25) to (150, 75).
        if (extent.width() > 0 && extent.height() > 0)
            geometry->setBoundingRectF(QRectF(extent.center() - QPointF(extent.width(), extent.height()),
                                              extent.size() * 2));
    }
    if (!m_mapcatalogEntry || !m_mapcatalogEntry->exists())
        return;
    // The catalogue has the last word over the database's own parameters.
    if (m_mapcatalogEntry->coordSystem())
        geometry->setCoordSystem(m_mapcatalogEntry->coordSystem());
    const QRectF rect = m_mapcatalogEntry->rect();
    if (rect.width() > 0 && rect.height() > 0)
        geometry->setBoundingRectF(rect);
}

QRectF SqliteTable::getMBR_impl() const
{
    const dp::GeometryAttributeDefinition *geometry = geometryAttribute();
    if (!geometry)
        return QRectF();
    const QRectF opened = geometry->boundingRectF();
    // The result covers both rectangles: opened from 0 to 10 and saved from 5 to 20 gives 0 to 20
    // along that axis. The mutex spans the test and the reads, so a writer that holds it cannot
    // change the extent between them.
    std::lock_guard<std::mutex> lock(m_savedExtentMutex);
    if (!m_savedExtent)
        return opened;
    return QRectF(QPointF(qMin(opened.left(), m_savedExtent->left()), qMin(opened.top(), m_savedExtent->top())),
                  QPointF(qMax(opened.right(), m_savedExtent->right()), qMax(opened.bottom(), m_savedExtent->bottom())));
}


const dp::GeometryAttributeDefinition *SqliteTable::geometryAttribute() const
{
    return m_geometryIndex < 0 ? nullptr
                               : static_cast<const dp::GeometryAttributeDefinition *>(&m_schema.attribute(m_geometryIndex));
}

SqliteTable::BoxTerms SqliteTable::termsOf(const QRectF &rect)
{
    return {number(rect.left()), number(rect.top()), number(rect.right()), number(rect.bottom())};
}

QString SqliteTable::makeSqlConditionBox_impl(const dp::GeometryAttributeDefinition *attribute, const QRectF &rect) const
{
    return boxCondition(attribute, termsOf(rect));
}

// Builds the SQL test for rows whose geometry's box meets the given one. The terms are SQL text,
// either numbers from termsOf() or the parameters ?1 to ?4, which keep the statement the same from
// one window to the next. Their order is left, top, right, bottom, and left and top must be the
// smaller values. An attribute that is not a SQLite geometry gives an empty condition.
QString SqliteTable::boxCondition(const dp::GeometryAttributeDefinition *attribute, const BoxTerms &box) const
{
    const auto *geometry = dynamic_cast<const SqliteGeometryAttributeDefinition *>(attribute);
    if (!geometry)
        return QString();
    // GeoPackage blobs are tested by the connection's own function, without building each row's geometry.
    if (geometry->formatGeometry() == SqliteGeometryAttributeDefinition::FormatGpkg)
        return indexNarrowing(box) + QStringLiteral("NorviaGpkgMeetsBox(%1, %2, %3, %4, %5) = 1")
                                         .arg(quoteId(geometry->internalName()), box.left, box.top, box.right, box.bottom);
    // SpatiaLite blobs are tested on their header's MBR by the connection's own function where it can.
    if (geometry->formatGeometry() == SqliteGeometryAttributeDefinition::FormatSpatialite) {
        // coalesce falls back to SpatiaLite's own test when the connection's function answers
        // NULL.
        const QString column = quoteId(geometry->internalName());
        return indexNarrowing(box) +
               QStringLiteral("coalesce(NorviaSpatialiteMeetsBox(%1, %2, %3, %4, %5), MbrIntersects(%1, BuildMbr(%2, %3, %4, %5)) = 1)")
                   .arg(column, box.left, box.top, box.right, box.bottom);
    }
    // BuildMbr gives a SpatiaLite blob, so other forms are converted to one.
    const QString value = geometry->expressionToInternal(quoteId(geometry->internalName()));
    // SpatiaLite answers -1 for a NULL or unreadable geometry, which SQL takes as true.
    return indexNarrowing(box) + QStringLiteral("MbrIntersects(%1, BuildMbr(%2, %3, %4, %5)) = 1")
                                     .arg(value, box.left, box.top, box.right, box.bottom);
}

QString SqliteTable::makeSqlConditionObject_impl(const dp::GeometryAttributeDefinition *attribute, const QString &wkt) const
{
    const auto *geometry = dynamic_cast<const SqliteGeometryAttributeDefinition *>(attribute);
    if (!geometry)
        return QString();
    // In GeoPackage mode GeomFromText gives a GeoPackage blob, which pairs with the stored one as it is;
    // otherwise both sides are SpatiaLite geometries.
    const QString column = quoteId(geometry->internalName());
    const QString value = geometry->formatGeometry() == SqliteGeometryAttributeDefinition::FormatGpkg
                              ? column
                              : geometry->expressionToInternal(column);
    const geometry::GeometryUPtr object = geometry::GeometryFactory::fromWkt(wkt);
    // The bounds let the index drop rows before the exact test. Text that does not parse gives no
    // bounds, and Intersects alone then decides. Normalising makes left and top the smaller sides,
    // as the index test needs.
    const QRectF bounds = object ? object->boundingRect().normalized() : QRectF();
    const QString exact =
        QStringLiteral("Intersects(%1, GeomFromText(%2)) = 1").arg(value, m_source->sqlMaker()->quoteValue(wkt));
    return (object ? indexNarrowing(termsOf(bounds)) : QString()) + exact;
}

QString SqliteTable::makeSqlConditionId_impl(const QString &ids) const
{
    // The ids go in as written, so they must already form an SQL list: 3,7 gives a condition that
    // ends with in (3,7).
    return QStringLiteral("%1 in (%2)").arg(quoteId(m_schema.attribute(m_idIndex).internalName()), ids);
}

// Gives the start of a condition, ending in "and ", so a full test must follow it; without an
// index it is empty and the test stands alone.
QString SqliteTable::indexNarrowing(const BoxTerms &box) const
{
    if (m_spatialIndex.table.isEmpty())
        return QString();
    const SpatialIndex &index = m_spatialIndex;
    // Two boxes meet when each begins before the other ends. For a box from 10 to 20, a row from
    // 15 to 30 passes (15 <= 20 and 30 >= 10) and one from 21 to 30 fails; touching edges pass.
    // The parts are joined with +, so percent signs in names stay as they are.
    return index.key + QStringLiteral(" in (select ") + index.id + QStringLiteral(" from ") + index.table +
           QStringLiteral(" where ") + index.minX + QStringLiteral(" <= ") + box.right + QStringLiteral(" and ") +
           index.maxX + QStringLiteral(" >= ") + box.left + QStringLiteral(" and ") + index.minY + QStringLiteral(" <= ") +
           box.bottom + QStringLiteral(" and ") + index.maxY + QStringLiteral(" >= ") + box.top + QStringLiteral(") and ");
}

quint64 SqliteTable::countWhere(const QString &condition) const
{
    const auto &database = m_source->database();
    std::lock_guard<std::recursive_mutex> lock(database->databaseMutex());
    const QString sql = m_source->sqlMaker()->insertCondition(m_sql, condition);
    const auto query = database->prepare(dp::SqlMaker::countSql(sql));
    return query->moveNext() ? quint64(query->read(0).toLongLong()) : 0;
}

// Runs the base SQL with a condition and a page. numbers holds the values for the condition's
// parameters, the first going to ?1; empty means the SQL is complete as text.
dp::CursorPtr SqliteTable::selectWhere(const QString &condition, const utils::PageRange &range,
                                       const QVector<double> &numbers) const
{
    const auto &maker = m_source->sqlMaker();
    const QString sql = maker->makeRangeSql(maker->insertCondition(m_sql, condition), range);
    const auto &database = m_source->database();
    std::lock_guard<std::recursive_mutex> lock(database->databaseMutex());
    if (numbers.isEmpty())
        return std::make_unique<SqliteCursor>(database, database->prepare(sql), m_schema, m_idIndex, defaultName_impl());
    std::unique_ptr<dp::SqliteStatementAccess> statement = database->takeStatement(sql);
    for (int i = 0; i < numbers.size(); ++i)
        statement->bind(i + 1, numbers[i]);
    return std::make_unique<SqliteCursor>(database, std::move(statement), m_schema, m_idIndex, defaultName_impl(), sql);
}

// Tries to open a reader over several connections and gives null when the plain read should be
// used, so a refusal is not an error to the caller. The other connections are opened at the very
// end, once the checks on this one have passed.
std::unique_ptr<SqliteRangeRead> SqliteTable::rangeRead() const
{
    if (m_numberedRows || m_idIndex < 0 || dynamic_cast<const dp::SqlObjectDefinition *>(m_definition.get()))
        return nullptr;
    const auto &database = m_source->database();
    std::lock_guard<std::recursive_mutex> lock(database->databaseMutex());
    // Inside a transaction of this connection the rows it changed show only on it.
    if (!sqlite3_get_autocommit(database->handle()) || !keyIsRowId())
        return nullptr;
    const QString key = quoteId(m_schema.attribute(m_idIndex).internalName());
    SqliteRangeRead::Plan plan;
    // Two subselects let SQLite find each end with a seek; min and max in one select would scan
    // the table.
    plan.boundsSql = QStringLiteral("select (select min(%1) from (%2)), (select max(%1) from (%2))").arg(key, m_sql);
    // A file that fails these probes is read the plain way, which reports its fault where it always did.
    try {
        const auto bounds = database->prepare(plan.boundsSql);
        // The distance between ids is compared, not the number of rows. Ids 1 to 16384 are 16383
        // apart and are read the plain way; 1 to 16385 go on to the next checks. An empty table's
        // NULLs read as 0 and stop here as well.
        if (!bounds->moveNext() || bounds->read(1).toLongLong() - bounds->read(0).toLongLong() < RangeReadFrom ||
            !scansRowsInOrder(*database, m_sql) || !readsMainOnly(*database, m_sql))
            return nullptr;
    } catch (const std::exception &) {
        return nullptr;
    }
    plan.database = database.get();
    plan.sliceSql = m_source->sqlMaker()->insertCondition(m_sql, key + QStringLiteral(" between ?1 and ?2"));
    plan.kinds = SqliteCursor::columnKinds(m_schema);
    // Half the processor's threads, held between 2 and 4: 6 give 3, 16 give 4, and an unknown
    // count, reported as 0, gives 2.
    plan.connections = std::clamp(int(std::thread::hardware_concurrency()) / 2, 2, 4);
    return SqliteRangeRead::start(plan);
}

quint64 SqliteTable::count_impl(const dp::QuerySelectAll &) const { return countWhere(QString()); }

quint64 SqliteTable::count_impl(const dp::QuerySelectInMbr &query) const
{
    // countWhere() would count the whole table for an empty condition, so a table without geometry
    // answers 0 here.
    const QString condition = makeSqlConditionBox(query.rect(), geometryAttribute());
    return condition.isEmpty() ? 0 : countWhere(condition);
}

quint64 SqliteTable::count_impl(const dp::QuerySelectInObject &query) const
{
    const QString condition = makeSqlConditionObject(query, geometryAttribute());
    return condition.isEmpty() ? 0 : countWhere(condition);
}

quint64 SqliteTable::count_impl(const dp::QuerySelectWithFilter &query) const
{
    return countWhere(query.filter());
}

quint64 SqliteTable::count_impl(const dp::QuerySelectById &query) const
{
    const QString condition = makeSqlConditionId(query);
    return condition.isEmpty() ? 0 : countWhere(condition);
}

dp::CursorPtr SqliteTable::select_impl(const dp::QuerySelectAll &, const utils::PageRange &range) const
{
    // A page of rows goes the plain way, as the range reader takes no offset or limit. A null
    // reader falls through to it as well.
    if (range.isAll())
        if (std::unique_ptr<SqliteRangeRead> rows = rangeRead())
            return std::make_unique<SqliteCursor>(m_source->database(), std::move(rows), m_schema, m_idIndex,
                                                  defaultName_impl());
    return selectWhere(QString(), range);
}

dp::CursorPtr SqliteTable::select_impl(const dp::QuerySelectInMbr &query, const utils::PageRange &range) const
{
    // The box goes in as parameters: every window of a map then runs the one prepared statement.
    const dp::GeometryAttributeDefinition *attribute = geometryAttribute();
    const QString condition =
        attribute ? boxCondition(attribute, {QStringLiteral("?1"), QStringLiteral("?2"), QStringLiteral("?3"), QStringLiteral("?4")})
                  : QString();
    // A null attribute leaves the condition empty and returns here, so attribute can be used below
    // without a test.
    if (condition.isEmpty())
        return std::make_unique<dp::InMemorySequence>();
    const dp::GeoRect inColumn = query.rect().transformedToCoordSystem(attribute->coordSystem());
    if (inColumn.isUnknown())
        throw std::runtime_error("the query rectangle has no place in the table's coordinate system");
    // Normalised because the index and box tests need left and top as the smaller sides. The order
    // of the four values must follow ?1 to ?4 above.
    const QRectF rect = inColumn.rect().normalized();
    return selectWhere(condition, range, {rect.left(), rect.top(), rect.right(), rect.bottom()});
}

dp::CursorPtr SqliteTable::select_impl(const dp::QuerySelectInObject &query, const utils::PageRange &range) const
{
    const QString condition = makeSqlConditionObject(query, geometryAttribute());
    return condition.isEmpty() ? std::make_unique<dp::InMemorySequence>() : selectWhere(condition, range);
}

dp::CursorPtr SqliteTable::select_impl(const dp::QuerySelectWithFilter &query, const utils::PageRange &range) const
{
    return selectWhere(query.filter(), range);
}

dp::CursorPtr SqliteTable::select_impl(const dp::QuerySelectById &query, const utils::PageRange &range) const
{
    // No condition selects nothing here, where selectWhere() would read the whole table.
    const QString condition = makeSqlConditionId(query);
    return condition.isEmpty() ? std::make_unique<dp::InMemorySequence>() : selectWhere(condition, range);
}

} // namespace norvia
