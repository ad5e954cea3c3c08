/*
 * Answers reads of a linked table from a local table, and builds the SQL text and schemas that
 * database objects need. The definitions carry the SQL text, the TAB file path and the linked flag
 * through archives. LinkedObject asks localTable() on each schema, bounds, select or count call
 * and gives an empty result when there is none, whereas saving throws. transformSnapshotToSchema()
 * rekeys pending edits from local ids to values of a key field and lays them out in another
 * schema. DatabaseObject composes its statements from small steps for field names, binds and id
 * literals.
 */
#include <norvia/dp/LinkedObject.h>

#include <norvia/serialization/Serialization.h>
#include <norvia/utils/Exceptions.h>

namespace norvia::dp {

namespace {

// The bool exists only so that the lambda runs during static initialization. The strings identify
// the types to the serializer, so renaming one would break the match with whatever uses the old
// name.
const bool registered = [] {
    serialization::Serializable::registerType("SqlObjectDefinition", [] { return new SqlObjectDefinition(); });
    serialization::Serializable::registerType("SqlTabObjectDefinition", [] { return new SqlTabObjectDefinition(); });
    return true;
}();

} // namespace

void SqlObjectDefinition::save(serialization::OutputArchive &archive, quint16 version) const
{
    // The base part goes first here and in load(); keep the two in the same order.
    NamedObjectDefinition::save(archive, version);
    serialization::saveItem(archive, {"sql", 1}, m_sqlText);
}

void SqlObjectDefinition::load(serialization::InputArchive &archive, quint16 version)
{
    NamedObjectDefinition::load(archive, version);
    serialization::loadItem(archive, {"sql", 1}, m_sqlText);
}

bool SqlObjectDefinition::isSame(const DataObjectDefinition &other) const
{
    // The cast also rejects other kinds of definition, so the SQL texts are compared only between
    // SQL definitions, and the base comparison has the last word.
    const auto *sql = dynamic_cast<const SqlObjectDefinition *>(&other);
    return sql && sql->m_sqlText == m_sqlText && NamedObjectDefinition::isSame(other);
}

void SqlTabObjectDefinition::save(serialization::OutputArchive &archive, quint16 version) const
{
    SqlObjectDefinition::save(archive, version);
    // The path is written as it was given, so a relative one stays relative; openTableLinked() and
    // properties() resolve it to an absolute path on use.
    serialization::saveItem(archive, {"tabFile", 1}, m_tabFile.filePath());
    serialization::saveItem(archive, {"linked", 1}, m_linked);
}

void SqlTabObjectDefinition::load(serialization::InputArchive &archive, quint16 version)
{
    SqlObjectDefinition::load(archive, version);
    QString path = m_tabFile.filePath();
    // m_tabFile is replaced only when the item was loaded, so an archive without it leaves the
    // present file in place.
    if (serialization::loadItem(archive, {"tabFile", 1}, path))
        m_tabFile = QFileInfo(path);
    serialization::loadItem(archive, {"linked", 1}, m_linked);
}

DataObjectMapcatalog::~DataObjectMapcatalog() = default;
DatabaseObject::TableSchemaFactory::~TableSchemaFactory() = default;
DatabaseObject::~DatabaseObject() = default;

bool DatabaseObject::fieldIsTextObject(const QString &) const
{
    return false;
}

QString DatabaseObject::prepareValueBind(int index) const
{
    // Index 3 gives ":3". prepareCommitSQL() passes the attribute's index in the feature, not its
    // place in the statement, so values must be bound by attribute index.
    return QLatin1Char(':') + QString::number(index);
}

QString DatabaseObject::realDbFieldName(const QString &name) const
{
    return name;
}

QString DatabaseObject::idLiteral(const QVariant &id) const
{
    // Integers are written bare, with a separate unsigned branch because values above the signed
    // 64-bit maximum would not survive toLongLong(). Everything else becomes a quoted string with
    // inner quotes doubled: O'Neil turns into 'O''Neil'. An invalid variant ends up as ''.
    switch (id.userType()) {
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return QString::number(id.toLongLong());
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return QString::number(id.toULongLong());
    default:
        return QLatin1Char('\'') + id.toString().replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\'');
    }
}

bool DatabaseObject::commitsAttribute(const Feature &feature, int index) const
{
    return !feature.schema().attribute(index).isReadOnly();
}

// Builds an insert ('I') or update ('U') covering just the modified attributes that
// commitsAttribute() lets through. With attributes 1 (NAME) and 2 (AGE) modified, unique field ID
// and id 7, an update reads "update T set NAME = :1, AGE = :2 where ID = 7". An insert leaves the
// id argument unused.
QString DatabaseObject::prepareCommitSQL(char kind, const FeaturePtr &feature, const QString &table,
                                         const QVariant &id) const
{
    if (!feature)
        throw err::NullArgument("feature");
    if (kind != 'U' && kind != 'I')
        throw err::UnexpectedValue(QStringLiteral("No save statement of kind %1").arg(QLatin1Char(kind)));
    QStringList columns;
    QStringList binds;
    // Both counts bound the loop, since a feature may hold fewer or more values than its schema
    // has attributes.
    for (int i = 0; i < feature->count() && i < feature->schema().count(); ++i) {
        if (!feature->isModified(i) || !commitsAttribute(*feature, i))
            continue;
        columns << realDbFieldName(feature->schema().attribute(i).name());
        binds << prepareValueBind(i);
    }
    // An empty string tells the caller there is nothing to execute. This comes before the unique
    // field check, so an unchanged feature does not throw on a table without such a field.
    if (columns.isEmpty())
        return QString();
    if (kind == 'I')
        return QStringLiteral("insert into %1 (%2) values (%3)")
            .arg(table, columns.join(QStringLiteral(", ")), binds.join(QStringLiteral(", ")));
    // Without a unique field there is no where clause to single out the row, so an update is
    // refused; an insert has already returned above.
    if (m_uniqueField.isEmpty())
        throw err::UnexpectedValue(QStringLiteral("%1 has no unique field to update its rows by").arg(table));
    QStringList assignments;
    for (int k = 0; k < columns.size(); ++k)
        assignments << columns[k] + QStringLiteral(" = ") + binds[k];
    // The multi-argument arg() substitutes all places in one pass, so a "%1" inside a column name
    // is not expanded again.
    return QStringLiteral("update %1 set %2 where %3 = %4")
        .arg(table, assignments.join(QStringLiteral(", ")), realDbFieldName(m_uniqueField), idLiteral(id));
}

// Asks the factory for one attribute per column, taking the style column named by the map catalog
// entry, matched without regard to case, from rendition() instead. With no entry, or one that
// keeps no style in a column, the name stays empty and the match is skipped.
TableSchema DatabaseObject::initTableSchemaNative(const TableSchemaFactory &factory, int columns) const
{
    const TorvelMapcatalogPointer *entry = torvelMapcatalogPointer();
    const QString styleColumn = entry && entry->styleInColumnTable() ? entry->styleAttributeName() : QString();
    AttributeList attributes;
    bool textObjects = false;
    for (int column = 0; column < columns; ++column) {
        const QString name = factory.attributeName(column);
        std::unique_ptr<AttributeDefinition> definition =
            !styleColumn.isEmpty() && name.compare(styleColumn, Qt::CaseInsensitive) == 0
                ? factory.rendition(name)
                : factory.attributeDefinition(column);
        // A column without a definition is left out, so the schema can be shorter than the column
        // count and attribute indexes need not equal column indexes.
        if (!definition)
            continue;
        textObjects = textObjects || fieldIsTextObject(name);
        attributes.append(AttributeDefinitionPtr(definition.release()));
    }
    // One text style attribute is added after all the columns, however many text object fields
    // were found, so the earlier indexes do not shift.
    if (textObjects) {
        if (std::unique_ptr<AttributeDefinition> style = factory.textRendition())
            attributes.append(AttributeDefinitionPtr(style.release()));
    }
    return TableSchema(attributes);
}

// The base class is initialized before the members, so it receives a copy of source before the
// pointer is moved into m_source. The name is read from m_definition because the parameter has
// been moved from by then.
LinkedObject::LinkedObject(std::shared_ptr<const SqlTabObjectDefinition> definition, std::shared_ptr<DatabaseSource> source)
    : EditableTable(source), m_definition(std::move(definition)), m_source(std::move(source))
{
    if (m_definition)
        setName(m_definition->name());
}

LinkedObject::~LinkedObject() = default;

// Opens the TAB file as a data source of its own and returns its preferred object. The result is
// null when the provider gives no source; a null definition throws.
DataObjectPtr LinkedObject::openTableLinked(const std::shared_ptr<const SqlTabObjectDefinition> &definition,
                                            DataProvider &provider)
{
    if (!definition)
        throw err::NullArgument("definition");
    const DataSourcePtr source = provider.openDataSource(
        std::make_shared<FileDefinition>(definition->tabFileInfo().absoluteFilePath()));
    return source ? source->openDataObject(source->preferredObjectDefinition()) : nullptr;
}

DataObjectPropertiesPtr LinkedObject::properties() const
{
    const DataObjectPropertiesPtr own = DataObject::properties();
    // The properties are copied before the TAB path is set, so the object returned by the base
    // class is not altered.
    auto result = own ? std::make_shared<DataObjectProperties>(*own) : std::make_shared<TableProperties>();
    result->setTabFile(m_definition->tabFileInfo().absoluteFilePath());
    return result;
}

TableSchema LinkedObject::tableSchema() const
{
    const TablePtr local = localTable();
    return local ? local->tableSchema() : TableSchema();
}

cs::CoordSystemPtr LinkedObject::coordSystem() const
{
    const TablePtr local = localTable();
    return local ? local->coordSystem() : nullptr;
}

void LinkedObject::cleanCache(bool) {}

QRectF LinkedObject::getMBR_impl() const
{
    const TablePtr local = localTable();
    return local ? local->getMBR() : QRectF();
}

// Rewrites a snapshot for a table with a different schema. Modifications and deletions are keyed
// by the value of keyField instead of the local id: an edit stored under id 12 whose key is 501
// moves to entry 501. Inserted features have no entry in that map and keep their order.
HistorySnapshot LinkedObject::transformSnapshotToSchema(const HistorySnapshot &snapshot, const TableSchema &schema,
                                                        const QString &keyField) const
{
    const auto mapped = [&](const Feature &feature) {
        auto result = std::make_shared<Feature>(schema, feature.id());
        for (int i = 0; i < schema.count(); ++i) {
            // Attributes are paired by name, ignoring case; one that the source lacks, or holds no
            // value for, is left as the new feature was created.
            const int from = feature.schema().tryIndexOf(schema.attribute(i).name(), Qt::CaseInsensitive);
            if (from < 0 || from >= feature.count())
                continue;
            result->setAttribute(i, feature.getAttribute(from), true);
            // Set after the value, so the flag that remains is the one from the source feature.
            result->setModified(i, feature.isModified(from));
        }
        return result;
    };
    const TablePtr local = localTable();
    HistorySnapshot::Modifications modifications(FeatureIdLess{});
    for (const auto &[id, feature] : snapshot.modifications()) {
        if (feature) {
            // The key is read from the original feature, so the target schema does not have to
            // contain keyField.
            modifications[feature->getAttribute(keyField)] = mapped(*feature);
            continue;
        }
        // A null feature marks a deletion and carries no attributes, so its key has to be read
        // from the row still stored in the local table. This must therefore run before the
        // deletion is saved there; a missing row throws, because the deletion could not be
        // addressed.
        const CursorPtr stored = local ? local->select(QuerySelectById({id}, {keyField})) : nullptr;
        if (!stored || !stored->moveNext())
            throw err::UnexpectedValue(QStringLiteral("The deleted record %1 is not in the local table").arg(id.toString()));
        modifications[stored->item()->getAttribute(keyField)] = nullptr;
    }
    QList<FeaturePtr> inserted;
    for (const FeaturePtr &feature : snapshot.inserted())
        inserted << mapped(*feature);
    return HistorySnapshot(std::move(modifications), inserted);
}

CursorPtr LinkedObject::selectLocal(const TableQuery &query, const utils::PageRange &range) const
{
    const TablePtr local = localTable();
    return local ? local->select(query, range) : std::make_unique<InMemorySequence>();
}

quint64 LinkedObject::countLocal(const TableQuery &query) const
{
    const TablePtr local = localTable();
    return local ? local->count(query) : 0;
}

// The select and count overloads differ only in query type and all forward to selectLocal() or
// countLocal(), where a missing local table means no rows.
CursorPtr LinkedObject::select_impl(const QuerySelectAll &query, const utils::PageRange &range) const
{
    return selectLocal(query, range);
}

CursorPtr LinkedObject::select_impl(const QuerySelectInMbr &query, const utils::PageRange &range) const
{
    return selectLocal(query, range);
}

CursorPtr LinkedObject::select_impl(const QuerySelectInObject &query, const utils::PageRange &range) const
{
    return selectLocal(query, range);
}

CursorPtr LinkedObject::select_impl(const QuerySelectById &query, const utils::PageRange &range) const
{
    return selectLocal(query, range);
}

quint64 LinkedObject::count_impl(const QuerySelectAll &query) const
{
    return countLocal(query);
}

quint64 LinkedObject::count_impl(const QuerySelectInMbr &query) const
{
    return countLocal(query);
}

quint64 LinkedObject::count_impl(const QuerySelectInObject &query) const
{
    return countLocal(query);
}

quint64 LinkedObject::count_impl(const QuerySelectById &query) const
{
    return countLocal(query);
}

FeatureIdMap LinkedObject::save_impl(const SaveInfo &info)
{
    // The cast gives null both for a missing local table and for one that is not editable, so
    // either case is reported as unsupported.
    const auto local = std::dynamic_pointer_cast<EditableTable>(localTable());
    if (!local)
        throw err::UnsupportedOperation(QStringLiteral("The linked table '%1' has no local table to save into").arg(name()));
    return local->save(info);
}

} // namespace norvia::dp
