/*
 * Gives tests a SQLite database that can be read as tables and filled by an export, with geometry
 * kept in SpatiaLite form. The provider opens a source for a definition with the SQLITE driver.
 * The source reads a named table or a query fully into memory, and exports by passing DDL to a
 * statement sink and then binding records to one prepared insert. Database work takes the
 * connection's recursive mutex, so a method may lock again on a thread that already holds it. The
 * TAB extension goes the other way, from an opened table to a file.
 */
#include <norvia/testing/SqliteDestination.h>

#include "AmbrelDatabaseAccess.h"
#include "SqliteSqlMaker.h"

#include <norvia/cs/OrvexFactory.h>
#include <norvia/decimal/QDecNumber.h>
#include <norvia/dp/AttributeDefinition.h>
#include <norvia/render/TableExport.h>
#include <norvia/tab/provider/TabLinkedObject.h>
#include <norvia/utils/Exceptions.h>

#include <QDateTime>
#include <QDir>
#include <QJsonObject>

#include <sqlite3.h>

#include <mutex>

namespace norvia::testing {

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;
using Options = dp::DatabaseProviderExportSupport;

// The rows of one query, read at opening.
class QueryTable : public dp::Table, public dp::TableImpl<QueryTable, dp::QuerySelectAll>
{
public:
    QueryTable(std::shared_ptr<dp::DataSource> source, const QString &name) : dp::Table(std::move(source))
    {
        setName(name);
    }

    // Builds the schema from the statement's columns, one attribute per column in the same order,
    // and then copies all rows. The column index therefore serves as the attribute index in the
    // row loop. Later changes in the database do not show in a loaded table.
    void load(AmbrelDatabaseAccess &access, const QString &sql)
    {
        const Lock lock(access.databaseMutex());
        auto statement = access.prepare(sql);
        dp::AttributeList attributes;
        QVector<int> geometryColumns;
        for (int i = 0; i < statement->columnCount(); ++i) {
            const QString name = statement->columnName(i);
            const QString table = statement->tableForColumnName(i);
            auto geometry = geometryColumn(access, table, name);
            if (geometry) {
                geometryColumns << i;
                attributes << dp::AttributeDefinitionPtr(geometry.release());
            } else {
                // SQLite reports a declared type for plain table columns but null for expressions
                // such as count(*), which are treated as TEXT here. A declaration that yields type
                // 0 becomes a string attribute.
                const char *declared = sqlite3_column_decltype(statement->handle(), i);
                const SqliteFieldInfo info(QString::fromUtf8(declared ? declared : "TEXT"));
                attributes << dp::AttributeDefinitionPtr(new dp::SimpleAttributeDefinitionImpl(
                    name, info.type ? info.type : int(QMetaType::QString), info.length, info.precision));
            }
        }
        m_schema = dp::TableSchema(attributes);
        while (statement->moveNext()) {
            QVector<QVariant> values(m_schema.count());
            for (int i = 0; i < m_schema.count(); ++i) {
                const QVariant stored = statement->read(i);
                if (geometryColumns.contains(i)) {
                    // The cast relies on geometryColumns holding just the indexes whose attribute
                    // came from geometryColumn().
                    const auto &definition = static_cast<const SqliteGeometryAttributeDefinition &>(m_schema.attribute(i));
                    values[i] = QVariant::fromValue(access.readGeometry(stored, definition.formatGeometry(),
                                                                        definition.coordSystem()));
                } else {
                    values[i] = stored;
                }
            }
            // Ids are row numbers starting at 1, taken from the size before the append; they are
            // not the table's key values.
            m_rows << std::make_shared<dp::Feature>(m_schema, m_rows.size() + 1, values);
        }
    }

    dp::TableSchema tableSchema() const override { return m_schema; }
    dp::CursorPtr select_impl(const dp::QuerySelectAll &, const utils::PageRange &range) const
    {
        // The range is cropped to the rows present before mid() takes its part, so a page reaching
        // past the end comes back shorter.
        const utils::PageRange page = range.croppedToSize(quint64(m_rows.size()));
        return std::make_unique<dp::InMemorySequence>(m_rows.mid(int(page.first), int(page.count)));
    }
    quint64 count_impl(const dp::QuerySelectAll &) const { return quint64(m_rows.size()); }

private:
    // Returns a geometry definition if the column is registered in geometry_columns, otherwise
    // null, which makes load() treat it as a plain value. Names are compared in lower case because
    // SQLite identifiers ignore case.
    static std::unique_ptr<SqliteGeometryAttributeDefinition> geometryColumn(AmbrelDatabaseAccess &access,
                                                                             const QString &table, const QString &column)
    {
        // A column computed by an expression belongs to no table, so there is nothing to look up.
        if (table.isEmpty())
            return nullptr;
        auto lookup = access.prepare(QStringLiteral(
            "select srid from geometry_columns where lower(f_table_name) = lower(?) and lower(f_geometry_column) = lower(?)"));
        lookup->bind(1, table);
        lookup->bind(2, column);
        if (!lookup->moveNext())
            return nullptr;
        auto geometry = std::make_unique<SqliteGeometryAttributeDefinition>(column);
        geometry->setFormatGeometry(SqliteGeometryAttributeDefinition::FormatSpatialite);
        geometry->setSrid(lookup->read(0).toInt());
        // An SRID of 0 or below names no EPSG system, so the definition is left without a
        // coordinate system.
        if (geometry->srid() > 0)
            geometry->setCoordSystem(cs::OrvexFactory::defaultOrvexFactory()->createFromEpsg(geometry->srid()));
        return geometry;
    }

    dp::TableSchema m_schema;
    QVector<dp::FeaturePtr> m_rows;
};

// Chooses the column type written in the create table statement. SQLite keeps this text as the
// declared type, and QueryTable::load() reads it back to pick attribute types, so a change here
// also affects reading.
QString declaredType(const dp::SimpleAttributeDefinition &column)
{
    switch (column.type()) {
    case QMetaType::Bool:
        return QStringLiteral("BOOLEAN");
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::UChar:
        return QStringLiteral("INTEGER");
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return QStringLiteral("BIGINT");
    case QMetaType::Double:
    case QMetaType::Float:
        return QStringLiteral("DOUBLE");
    case QMetaType::QDate:
        return QStringLiteral("DATE");
    case QMetaType::QTime:
        return QStringLiteral("TIME");
    case QMetaType::QDateTime:
        return QStringLiteral("DATETIME");
    default:
        // The id of QDecNumber is known at run time only, so it cannot be a case label. Other
        // types become text: length 30 gives VARCHAR(30), length 0 gives TEXT.
        if (column.type() == QDecNumber::registerMetaType())
            return QStringLiteral("DOUBLE");
        return column.length() > 0 ? QStringLiteral("VARCHAR(%1)").arg(column.length()) : QStringLiteral("TEXT");
    }
}

// Values as SQLite and GDAL's SQLite driver read them back.
QVariant storedValue(const QVariant &value)
{
    // Null and invalid values both become an invalid QVariant, the same value the export uses for
    // a column without a source.
    if (!value.isValid() || value.isNull())
        return QVariant();
    switch (value.userType()) {
    case QMetaType::QDate:
        return value.toDate().toString(Qt::ISODate);
    case QMetaType::QTime:
        // SQLite has no date or time storage class, so these values are stored as text. Fractions
        // of a second are dropped: 14:05:09.250 is stored as 14:05:09.
        return value.toTime().toString(QStringLiteral("HH:mm:ss"));
    case QMetaType::QDateTime:
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    default:
        if (value.userType() == QDecNumber::registerMetaType())
            return value.value<QDecNumber>().toDouble();
        return value;
    }
}

} // namespace

SqliteDestinationProvider::SqliteDestinationProvider(QString id, dp::DataProvider *linked)
    : m_id(std::move(id)), m_linked(linked)
{
}

std::shared_ptr<dp::DatabaseDefinition> SqliteDestinationProvider::definitionOf(const QString &path)
{
    // A file database has no host or port; the path goes in as the database name, which the source
    // opens.
    return std::make_shared<dp::DatabaseDefinition>(QStringLiteral("SQLITE"), QString(), 0, path);
}

dp::DataSourcePtr SqliteDestinationProvider::openDataSource_impl(const dp::DataSourceDefinitionPtr &definition)
{
    auto database = std::dynamic_pointer_cast<dp::DatabaseDefinition>(definition);
    if (!database || database->driver() != QLatin1String("SQLITE"))
        return nullptr;
    // The source gets its own copy, so later changes to the caller's definition object do not
    // reach it. Definitions of another kind or driver were answered with null above.
    return std::make_shared<SqliteDestinationSource>(this, std::make_shared<dp::DatabaseDefinition>(*database));
}

SqliteDestinationSource::SqliteDestinationSource(dp::DatabaseProvider *provider,
                                                 std::shared_ptr<dp::DatabaseDefinition> definition)
    : dp::DatabaseSource(provider, provider->linkedProvider()), m_definition(std::move(definition)),
      m_access(std::make_unique<AmbrelDatabaseAccess>(m_definition->database(), AmbrelDatabaseAccess::ReadWrite)),
      m_dialect(std::make_shared<SqliteSqlMaker>())
{
}

SqliteDestinationSource::~SqliteDestinationSource() = default;

std::shared_ptr<dp::SqlMaker> SqliteDestinationSource::sqlMaker() const
{
    return m_dialect;
}

QList<dp::DataObjectDefinitionPtr> SqliteDestinationSource::contents() const
{
    const Lock lock(m_access->databaseMutex());
    QList<dp::DataObjectDefinitionPtr> result;
    // Tables are found through SpatiaLite's registry, so a table without a registered geometry
    // column is not listed, although it can still be opened by name.
    auto tables = m_access->prepare(QStringLiteral("select f_table_name from geometry_columns order by 1"));
    while (tables->moveNext())
        result << std::make_shared<dp::NamedObjectDefinition>(tables->read(0).toString());
    return result;
}

QStringList SqliteDestinationSource::listOwners() const
{
    const Lock lock(m_access->databaseMutex());
    QStringList owners;
    auto list = m_access->prepare(QStringLiteral("pragma database_list"));
    while (list->moveNext()) {
        const QString name = list->read(1).toString();
        if (name != QLatin1String("temp"))
            owners << name;
    }
    return owners;
}

// Tries the definition kinds from special to general: a linked TAB object, then query text, then a
// table name. A TAB definition that is not linked, or a source without a linked provider, falls
// through to the later checks. Null or an unknown kind gives null.
dp::DataObjectPtr SqliteDestinationSource::openDataObject_impl(const dp::DataObjectDefinitionPtr &definition)
{
    auto self = std::static_pointer_cast<dp::DatabaseSource>(shared_from_this());
    if (auto linked = std::dynamic_pointer_cast<const dp::SqlTabObjectDefinition>(definition);
        linked && linked->isLinked() && linkedProvider())
        return std::make_shared<dp::TabLinkedObject>(linked, *linkedProvider(), self);
    QString sql;
    QString name;
    if (auto query = std::dynamic_pointer_cast<const dp::SqlObjectDefinition>(definition)) {
        sql = query->sqlText();
        name = query->name();
    } else if (auto named = std::dynamic_pointer_cast<const dp::NamedObjectDefinition>(definition)) {
        sql = QStringLiteral("select * from ") + m_dialect->quoteId(named->name());
        name = named->name();
    } else {
        return nullptr;
    }
    auto table = std::make_shared<QueryTable>(self, name);
    // Loading happens before the table is handed out, so an error in the SQL surfaces at opening
    // and not at the first select.
    table->load(*m_access, sql);
    return table;
}

// Creates the target table and inserts the features one by one. The sink gets DDL and the final
// commit with true, and the text of inserts that have already run with false. It must have
// executed the DDL when it returns, because the geometry check and the prepared insert need the
// new table. Without an error sink the first failing record ends the export; with one, failing
// records are reported and skipped.
void SqliteDestinationSource::exportFeaturesSql(utils::Iterator<dp::FeaturePtr> &features, const QJsonObject &options,
                                                const dp::ModifiedTableSchema &mapping,
                                                const dp::ModifiedTableSchema &target, unsigned long long &written,
                                                StatementSink statements, ErrorSink errors,
                                                TableNameParams &names) const
{
    const QString schema = names.schema.isEmpty() ? currentSchema() : names.schema;
    const QString table = m_dialect->quoteId(schema) + QLatin1Char('.') + m_dialect->quoteId(names.tableName);
    // Geometry is registered with SpatiaLite just in the current schema, because the calls below
    // name a table without its schema. Elsewhere the geometry column is a plain BLOB.
    const bool spatialSchema = schema == currentSchema();
    const auto geometries = dp::attributePlan<dp::GeometryAttributeDefinition>(target);
    // The first geometry attribute is the one exported; -1 means the target has none.
    const int geometryIndex = geometries->empty() ? -1 : geometries->front().position;
    SqliteGeometryAttributeDefinition geometry(geometryIndex < 0 ? QString() : target.attribute(geometryIndex).name());
    geometry.setFormatGeometry(SqliteGeometryAttributeDefinition::FormatSpatialite);
    geometry.setSrid(options.value(Options::sridTag).toInt(0));

    QStringList ddl;
    if (options.value(Options::dropTableTag).toBool()) {
        // The registration is removed while the table still exists; dropping the table alone would
        // leave its row in geometry_columns.
        if (spatialSchema)
            ddl << QStringLiteral("select DiscardGeometryColumn(f_table_name, f_geometry_column) from geometry_columns "
                                  "where lower(f_table_name) = lower(%1)")
                       .arg(m_dialect->quoteValue(names.tableName));
        ddl << QStringLiteral("drop table if exists %1").arg(table);
    }
    QStringList columns{m_dialect->quoteId(Options::primaryKeyName) + QStringLiteral(" integer primary key")};
    QStringList inserted;
    QVector<int> insertedIndexes;
    for (int i = 0; i < target.count(); ++i) {
        const dp::AttributeDefinition &attribute = target.attribute(i);
        // A source's own name of the column (its attribute name may be made valid).
        const QString plain = attribute.internalName().isEmpty() ? attribute.name() : attribute.internalName();
        // The key column is already first in the list and SQLite numbers it itself, so a source
        // column of the same name, in whatever case, is left out.
        if (plain.compare(Options::primaryKeyName, Qt::CaseInsensitive) == 0)
            continue;
        const QString name = m_dialect->quoteId(plain);
        if (const auto *simple = dynamic_cast<const dp::SimpleAttributeDefinition *>(&attribute))
            columns << name + QLatin1Char(' ') + declaredType(*simple);
        else if (dynamic_cast<const dp::RenditionAttributeDefinition *>(&attribute))
            columns << name + QStringLiteral(" TEXT");
        else if (i != geometryIndex)
            continue;
        else if (!spatialSchema)
            columns << name + QStringLiteral(" BLOB");
        // In the current schema the geometry is absent from the create table list, as
        // AddGeometryColumn adds it afterwards, but it is still part of the insert. Both lists
        // must grow together: with targets name, key and shape at 0, 1 and 2, where key is the
        // primary key, insertedIndexes is {0, 2}.
        inserted << name;
        insertedIndexes << i;
    }
    ddl << QStringLiteral("create table %1 (%2)").arg(table, columns.join(QStringLiteral(", ")));
    if (geometryIndex >= 0 && spatialSchema) {
        ddl << QStringLiteral("select AddGeometryColumn(%1, %2, %3, 'GEOMETRY', 'XY')")
                   .arg(m_dialect->quoteValue(names.tableName), m_dialect->quoteValue(geometry.name()))
                   .arg(geometry.srid());
        if (options.value(Options::createIndexTag).toBool())
            ddl << QStringLiteral("select CreateSpatialIndex(%1, %2)")
                       .arg(m_dialect->quoteValue(names.tableName), m_dialect->quoteValue(geometry.name()));
    }

    const auto *signaling = dynamic_cast<const utils::SignalingIteratorBase *>(&features);
    for (const QString &statement : ddl) {
        // A cancel seen here leaves before the commit, with no record written.
        if (signaling && signaling->isCanceled())
            return;
        statements(statement, true);
    }
    if (geometryIndex >= 0 && spatialSchema) {
        // AddGeometryColumn answers 0 instead of failing.
        const Lock lock(m_access->databaseMutex());
        auto check = m_access->prepare(QStringLiteral(
            "select count(*) from geometry_columns where lower(f_table_name) = lower(?) and lower(f_geometry_column) = lower(?)"));
        check->bind(1, names.tableName);
        check->bind(2, geometry.name());
        if (!check->moveNext() || check->read(0).toInt() != 1)
            throw std::runtime_error(QStringLiteral("SpatiaLite did not register the geometry column of %1")
                                         .arg(names.tableName).toStdString());
    }

    QStringList marks;
    for (int i = 0; i < inserted.size(); ++i)
        marks << QStringLiteral("?");
    const QString insert = QStringLiteral("insert into %1 (%2) values (%3)")
                               .arg(table, inserted.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    std::unique_ptr<dp::SqliteStatementAccess> statement;
    {
        const Lock lock(m_access->databaseMutex());
        // Prepared after the DDL, since SQLite resolves table and column names when it compiles a
        // statement.
        statement = m_access->prepare(insert);
    }
    while (features.moveNext()) {
        const dp::FeaturePtr feature = features.item();
        try {
            const Lock lock(m_access->databaseMutex());
            // SQLite refuses new bindings on a statement that has been stepped and not reset, and
            // this also clears the state left by a failed record.
            statement->reset();
            for (int k = 0; k < insertedIndexes.size(); ++k) {
                const int i = insertedIndexes[k];
                // Parameters count from 1 and follow insertedIndexes: in the example above, k = 1
                // means target column 2 and parameter 2. A column with no source index, or one
                // beyond the feature's attributes, is written as null.
                const int from = mapping.indexInSource(i);
                const QVariant value = from >= 0 && from < feature->count() ? feature->getAttribute(from) : QVariant();
                if (i == geometryIndex && spatialSchema)
                    AmbrelDatabaseAccess::bindGeometry(*statement, k + 1, geometry, value);
                else if (dynamic_cast<const dp::RenditionAttributeDefinition *>(&target.attribute(i)))
                    AmbrelDatabaseAccess::bindStyle(*statement, k + 1, value);
                else
                    statement->bind(k + 1, storedValue(value));
            }
            // The insert takes effect in this step; the sink afterwards receives the text with its
            // question marks, not the bound values.
            statement->moveNext();
            statements(insert + QLatin1Char(';'), false);
        } catch (const std::exception &e) {
            // With no error sink the caller gets an exception that carries the original one nested
            // inside it.
            if (!errors) {
                statements(QStringLiteral("rollback;"), false);
                std::throw_with_nested(std::runtime_error(
                    QStringLiteral("Ошибка выполнения выражения.\t%1").arg(insert).toStdString()));
            }
            errors(QStringLiteral("\n\nЗапись %1").arg(feature->id().toLongLong()));
            errors(insert);
            errors(QString::fromStdString(e.what()));
            // Skips the increment below, so written counts successful records while the export
            // goes on.
            continue;
        }
        ++written;
    }
    statements(QStringLiteral("commit;"), true);
}

void SqliteDestinationSource::beginExportTransaction()
{
    const Lock lock(m_access->databaseMutex());
    // SQLite does not nest transactions opened with begin, so a commit or rollback has to come
    // before the next one.
    m_access->exec(QStringLiteral("begin"));
}

void SqliteDestinationSource::commitExportTransaction()
{
    const Lock lock(m_access->databaseMutex());
    m_access->exec(QStringLiteral("commit"));
}

void SqliteDestinationSource::rollbackExportTransaction()
{
    const Lock lock(m_access->databaseMutex());
    m_access->exec(QStringLiteral("rollback"));
}

void SqliteDestinationSource::executeExportStatement(const QString &sql)
{
    const Lock lock(m_access->databaseMutex());
    m_access->exec(sql);
}

// Returns 2 if the object does not come from a SqliteDestinationSource, 0 if it is not a table,
// and 1 after an export.
int SqliteDestinationTabExtension::exportToTabFile_impl(dp::DataObject *object, const QFileInfo &tabFile,
                                                        dp::DataProvider *provider)
{
    if (!object || !dynamic_cast<SqliteDestinationSource *>(object->originalSource().get()))
        return 2;
    auto table = std::dynamic_pointer_cast<dp::Table>(object->shared_from_this());
    if (!table)
        return 0;
    const QDir folder = tabFile.absoluteDir();
    // Removes the parts of an earlier TAB set under the same base name, so none of them outlives
    // the new export. For a.b.tab the base name is a.b.
    for (const char *suffix : {"tab", "dat", "map", "id", "ind"})
        QFile::remove(folder.filePath(tabFile.completeBaseName() + QLatin1Char('.') + QLatin1String(suffix)));
    render::TableExport exporter(provider);
    exporter.assignTable(table);
    for (const auto &attribute : table->tableSchema().attributes()) {
        if (dynamic_cast<const dp::GeometryAttributeDefinition *>(attribute.constData())) {
            // The exporter is given the first geometry attribute; a table without one is exported
            // without this call.
            exporter.withGeometry(attribute);
            break;
        }
    }
    exporter.exportToFile(tabFile.absoluteFilePath());
    // Reached after exportToFile() returns, so an export that throws is not counted.
    ++exported;
    return 1;
}

} // namespace norvia::testing
