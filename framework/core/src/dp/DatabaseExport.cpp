/*
 * Exports features into a database table and translates the database address and export options to
 * and from JSON. DatabaseProvider::exportFeatures_impl() drives the work: it reads the definition,
 * reuses a matching open source or opens one, splits the object name and passes the cursor to the
 * source's exportFeaturesSql() inside a transaction. The source hands its SQL back through a sink,
 * which writes the text to the command file and, when told to, runs it on that same source. The
 * throwing DatabaseSource and DatabaseProvider methods are defaults for databases that lack the
 * operation.
 */
#include <norvia/dp/DatabaseJson.h>
#include <norvia/dp/DataCatalog.h>
#include <norvia/dp/DatabaseTorvelMapcatalog.h>
#include <norvia/dp/LinkedObject.h>

#include <norvia/Logger.h>
#include <norvia/utils/Exceptions.h>

#include <QCoreApplication>
#include <QFile>
#include <QJsonObject>
#include <QTextStream>

namespace norvia::dp {

namespace {

const QString DatabaseKey = QStringLiteral("database");
const QString ExportParamsKey = QStringLiteral("exportParams");

// The command file (every statement) and the error-record file (the texts
// of refused records) an export was asked for; each starts empty.
class ExportFiles
{
public:
    explicit ExportFiles(const QJsonObject &options)
    {
        open(m_commands, options.value(DatabaseProviderExportSupport::logFileTag));
        open(m_errors, options.value(DatabaseProviderExportSupport::errorFileTag));
    }

    void writeCommand(const QString &text) { write(m_commands, text); }
    bool hasErrorFile() const { return m_errors.isOpen(); }
    void writeError(const QString &text) { write(m_errors, text); }

private:
    static void open(QFile &file, const QJsonValue &path)
    {
        // Only an absent key means that no file was asked for. A null or a number turns into an
        // empty file name, which cannot be opened and so throws.
        if (path.isUndefined())
            return;
        file.setFileName(path.toString());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
            throw err::FileError(QStringLiteral("Cannot write the file '%1': %2").arg(path.toString(), file.errorString()));
    }

    static void write(QFile &file, const QString &text)
    {
        // A closed file means its option was absent, so callers can write without asking first.
        if (!file.isOpen())
            return;
        // The size is taken after encoding, since QFile counts bytes and Cyrillic text has more
        // bytes than characters. Flushing each entry makes a write error surface at the entry that
        // caused it, not when the file is closed.
        const QByteArray bytes = (text + QLatin1Char('\n')).toUtf8();
        if (file.write(bytes) != bytes.size() || !file.flush())
            throw err::FileError(QStringLiteral("Cannot write the file '%1': %2").arg(file.fileName(), file.errorString()));
    }

    QFile m_commands;
    QFile m_errors;
};

// The driver holds the transaction itself: a source's own commit or
// rollback text is written to the command file but never run.
bool isTransactionEnd(const QString &text)
{
    // The whole text has to be the one word: " COMMIT; " is trimmed, lowered and cut to "commit"
    // and matches, while an insert that merely contains the word does not.
    QString word = text.trimmed().toLower();
    if (word.endsWith(QLatin1Char(';')))
        word.chop(1);
    return word == QLatin1String("commit") || word == QLatin1String("rollback");
}

// Finds a source already open on the same database, so that the export need not open another.
// Sources behind open objects are searched as well as the catalogue's own; one source may turn up
// twice, which is harmless because the first match is returned. Null tells the caller to open one.
std::shared_ptr<DatabaseSource> findOpenSource(const DataCatalog *catalog, const DataProvider *provider,
                                               const DatabaseDefinition &database)
{
    if (!catalog)
        return nullptr;
    QList<DataSourcePtr> sources = catalog->dataSources();
    for (const DataObjectPtr &object : catalog->openObjects())
        sources.append(object->originalSource());
    for (const DataSourcePtr &source : sources) {
        auto typed = std::dynamic_pointer_cast<DatabaseSource>(source);
        // The cast gives null for sources that are not databases, and the test below then stops at
        // its first term. The provider is compared separately because isSameSource() knows nothing
        // of it.
        const DataSourceDefinitionPtr definition = typed ? typed->dataSourceDefinition() : nullptr;
        if (typed && typed->provider() == provider && definition && definition->isSameSource(database))
            return typed;
    }
    return nullptr;
}

// The prefix before the first point is a schema only when the source lists it.
DatabaseSource::TableNameParams splitObjectName(const DatabaseSource &source, const QString &object)
{
    const DatabaseMetadata *metadata = source.metadata();
    // The whole name in the current schema is the fallback. With a listed owner "PUBLIC", the
    // object "public.roads" becomes schema "PUBLIC", in the source's spelling, and table "roads";
    // without such an owner it stays one table name with a point in it.
    DatabaseSource::TableNameParams names{object, metadata ? metadata->currentSchema() : QString(), object};
    const int point = object.indexOf(QLatin1Char('.'));
    // A point at position 0 has no prefix before it, so that name stays whole.
    if (point > 0 && metadata) {
        const QString prefix = object.left(point);
        for (const QString &owner : metadata->listOwners()) {
            if (owner.compare(prefix, Qt::CaseInsensitive) == 0) {
                names.schema = owner;
                names.tableName = object.mid(point + 1);
                break;
            }
        }
    }
    return names;
}

// The target columns: the mapping with the geometry and style columns under
// the names the options give.
ModifiedTableSchema targetColumns(const ModifiedTableSchema &mapping, const QJsonObject &options)
{
    const QString geometryName = options.value(DatabaseProviderExportSupport::geometryColumnNameTag).toString();
    const QString styleName = options.value(DatabaseProviderExportSupport::renditonColumnNameTag).toString();
    // Columns are replaced in place and keep their positions, so column i of the result still
    // corresponds to column i of the mapping. The mapping itself must stay unchanged, because
    // exportFeaturesSql() receives both.
    ModifiedTableSchema target = mapping;
    for (int i = 0; i < target.count(); ++i) {
        const AttributeDefinition &attribute = target.attribute(i);
        if (const auto *geometry = dynamic_cast<const GeometryAttributeDefinition *>(&attribute);
            geometry && !geometryName.isEmpty()) {
            // The geometry definition is copied before renaming, so its other properties carry
            // over.
            auto *renamed = new GeometryAttributeDefinitionImpl(*geometry);
            renamed->setName(geometryName);
            target.setAttribute(i, AttributeDefinitionPtr(renamed));
        } else if (dynamic_cast<const RenditionAttributeDefinition *>(&attribute) && !styleName.isEmpty()) {
            // The style column is built afresh from its name alone.
            target.setAttribute(i, AttributeDefinitionPtr(new RenditionAttributeDefinitionImpl(styleName)));
        }
    }
    return target;
}

// The new table's row of the map catalogue, when the source keeps one: its
// spatial column and extent; an earlier row of the same name goes first.
void registerInCatalogue(DatabaseSource &source, const DatabaseSource::TableNameParams &names,
                         const ModifiedTableSchema &target)
{
    // A source offers the catalogue by also implementing this interface. Where it is missing the
    // export still succeeds, with no more than a warning.
    const auto *support = dynamic_cast<const DatabaseTorvelMapcatalogSupport *>(&source);
    const std::shared_ptr<DatabaseTorvelMapcatalog> catalogue = support ? support->torvelMapcatalog() : nullptr;
    if (!catalogue || !catalogue->checkExist()) {
        LOG_WARNING("The database keeps no map catalogue: %s is not registered", qPrintable(names.givenName));
        return;
    }
    const GeometryAttributeDefinition *geometry = nullptr;
    // The first geometry column wins. A table without one is still registered, with a null column
    // name and no extent.
    for (int i = 0; i < target.count() && !geometry; ++i)
        geometry = dynamic_cast<const GeometryAttributeDefinition *>(&target.attribute(i));
    const DatabaseMetadata *metadata = source.metadata();
    const QString owner = names.schema.isEmpty() && metadata ? metadata->currentSchema() : names.schema;
    const std::shared_ptr<SqlMaker> dialect = source.sqlMaker();
    // The same owner and table spelling serves the check, the deletion and both writes below, so
    // that they all address one row.
    const QString table = dialect ? dialect->unquotedName(names.tableName) : names.tableName;
    if (catalogue->tableExists(owner, table))
        catalogue->deleteTable(owner, table);
    catalogue->setNames(owner, table, QStringLiteral("%1.3").arg(catalogue->baseObjectType()),
                        geometry ? geometry->name() : QString());
    // The extent follows the names because the default sqlSetRectString() is an update, which
    // changes nothing until the row exists.
    if (geometry && geometry->boundingRectF().isValid())
        catalogue->setRect(owner, table, geometry->boundingRectF());
}

} // namespace

// The connection name and access mode stay out of the JSON. isSameSource() looks at neither, so
// the definition that dbDef() reads back can still match an open source.
void DatabaseJsonController::setDbDef(JsonDefinition &definition, const DatabaseDefinition &database)
{
    QJsonObject object{{QStringLiteral("driver"), database.driver()},
                       {QStringLiteral("port"), database.port()},
                       {QStringLiteral("database"), database.database()},
                       {QStringLiteral("user"), database.user()}};
    // A host never set stays apart from an empty one: the key is left out.
    if (!database.host().isNull())
        object.insert(QStringLiteral("host"), database.host());
    definition.setValue(DatabaseKey, object);
}

std::shared_ptr<DatabaseDefinition> DatabaseJsonController::dbDef(const JsonDefinition &definition)
{
    const QJsonValue value = definition.value(DatabaseKey);
    // Null means that the definition names no database; exportFeatures_impl() turns it into an
    // error.
    if (!value.isObject())
        return nullptr;
    const QJsonObject object = value.toObject();
    QString host = object.value(QStringLiteral("host")).toString();
    // The counterpart of the rule in setDbDef(): a key that is present must give a host that is
    // empty but not null.
    if (object.contains(QStringLiteral("host")) && host.isNull())
        host = QLatin1String("");
    auto database = std::make_shared<DatabaseDefinition>(object.value(QStringLiteral("driver")).toString(), host,
                                                         object.value(QStringLiteral("port")).toInt(),
                                                         object.value(QStringLiteral("database")).toString());
    database->setUser(object.value(QStringLiteral("user")).toString());
    return database;
}

void DatabaseExportJsonController::setExportParams(JsonDefinition &definition, const QJsonObject &parameters)
{
    definition.setValue(ExportParamsKey, parameters);
}

QJsonObject DatabaseExportJsonController::exportParams(const JsonDefinition &definition)
{
    // A missing key gives an empty object, so the options read as undefined: no files, no renamed
    // columns and no catalogue row.
    return definition.value(ExportParamsKey).toObject();
}

DatabaseMetadata::~DatabaseMetadata() = default;

QList<DataObjectDefinitionPtr> DatabaseSource::contents() const
{
    QList<DataObjectDefinitionPtr> objects;
    // Names come out as owner.table, the form that splitObjectName() takes apart again. A source
    // without metadata lists nothing.
    if (const DatabaseMetadata *database = metadata())
        for (const DbTableParam &table : database->listTables())
            objects << std::make_shared<NamedObjectDefinition>(table.owner + QLatin1Char('.') + table.name);
    return objects;
}

// To be called before m_linkedProvider is used: it returns only if the provider is set.
void DatabaseSource::checkLinkedProvider() const
{
    if (!m_linkedProvider)
        throw err::UnsupportedOperation(QCoreApplication::translate(
            "QObject", "Связанная таблица не открыта: не загружен поставщик TAB-файлов, где лежат её данные"));
}

// The default for databases that report no columns is an empty list, not an error.
AttributeList DatabaseMetadata::tableAttributes(const QString &, const QString &) const
{
    return {};
}

// A source that takes exports has to override this method together with the three transaction
// methods and executeExportStatement(), since exportFeatures_impl() relies on all five. Without
// them the export already stops at beginExportTransaction().
void DatabaseSource::exportFeaturesSql(utils::Iterator<FeaturePtr> &, const QJsonObject &, const ModifiedTableSchema &,
                                       const ModifiedTableSchema &, unsigned long long &, StatementSink, ErrorSink,
                                       TableNameParams &) const
{
    throw err::NotImplementedOperation(QStringLiteral("The database takes no exported tables"));
}

void DatabaseSource::beginExportTransaction()
{
    throw err::NotImplementedOperation(QStringLiteral("The database takes no exported tables"));
}

void DatabaseSource::commitExportTransaction()
{
    throw err::NotImplementedOperation(QStringLiteral("The database takes no exported tables"));
}

void DatabaseSource::rollbackExportTransaction()
{
    throw err::NotImplementedOperation(QStringLiteral("The database takes no exported tables"));
}

void DatabaseSource::executeExportStatement(const QString &)
{
    throw err::NotImplementedOperation(QStringLiteral("The database takes no exported tables"));
}

// A definition of another kind gives null, not an exception. The copy gives openDatabase_impl() an
// object it may change without touching the caller's definition.
DataSourcePtr DatabaseProvider::openDataSource_impl(const DataSourceDefinitionPtr &definition)
{
    const auto database = std::dynamic_pointer_cast<const DatabaseDefinition>(definition);
    if (!database)
        return nullptr;
    return openDatabase_impl(std::make_shared<DatabaseDefinition>(*database));
}

DataSourcePtr DatabaseProvider::openDatabase_impl(const std::shared_ptr<DatabaseDefinition> &)
{
    throw err::NotImplementedOperation(QStringLiteral("The provider opens no database"));
}

// The provider's id serves as the driver name, and the null host counts as never set.
std::shared_ptr<DatabaseDefinition> DatabaseProvider::createDatabaseDefinition() const
{
    return std::make_shared<DatabaseDefinition>(id(), QString(), 0, QString());
}

int DatabaseProvider::canAcceptDestination(const JsonDefinition &) const
{
    return 0;
}

// Returns null on success as well as on cancellation; the outcome shows in count, which stays 0
// until the commit has gone through, and in the exceptions thrown.
EditableTablePtr DatabaseProvider::exportFeatures_impl(Cursor &cursor, const ProviderExportContext &context,
                                                       const JsonDefinition &json, quint64 &count)
{
    count = 0;
    const std::shared_ptr<DatabaseDefinition> database = DatabaseJsonController::dbDef(json);
    if (!database)
        throw err::NullArgument(QStringLiteral("The export names no database"));
    std::shared_ptr<DatabaseSource> source = findOpenSource(context.dataCatalog, this, *database);
    if (!source)
        source = std::dynamic_pointer_cast<DatabaseSource>(openDataSource(database));
    if (!source)
        throw err::UnexpectedValue(QStringLiteral("The database %1 cannot be opened").arg(database->description()));

    DatabaseSource::TableNameParams names = splitObjectName(*source, JsonController::object(json));
    if (names.tableName.isEmpty())
        throw err::NullArgument(QStringLiteral("The export names no table"));
    const QJsonObject options = DatabaseExportJsonController::exportParams(json);
    // An empty target schema means no mapping was given, so the source columns are used as they
    // are.
    const ModifiedTableSchema mapping =
        context.targetSchema.isEmpty() ? ModifiedTableSchema(context.sourceSchema) : context.targetSchema;
    const ModifiedTableSchema target = targetColumns(mapping, options);
    // The files are opened before the transaction begins, so a bad path fails the export while the
    // database is still untouched by it.
    ExportFiles files(options);

    // The text is written before it is run, so a statement that fails is the last entry in the
    // command file. A commit or rollback run from here would end the transaction early and leave
    // the rollback below with nothing to undo.
    const DatabaseSource::StatementSink statements = [&](const QString &text, bool run) {
        files.writeCommand(text);
        if (run && !isTransactionEnd(text))
            source->executeExportStatement(text);
    };
    // The sink is filled only when an error file was asked for; otherwise the source receives it
    // default-constructed.
    DatabaseSource::ErrorSink errors;
    if (files.hasErrorFile()) {
        errors = [&](const QString &text) {
            files.writeError(text);
            return true;
        };
    }

    unsigned long long written = 0;
    // This stands outside the try block: if the transaction does not begin, there is none to roll
    // back.
    source->beginExportTransaction();
    try {
        source->exportFeaturesSql(cursor, options, mapping, target, written, statements, errors, names);
        const auto *cancelable = dynamic_cast<const utils::SignalingIteratorBase *>(&cursor);
        // Registration comes before the commit, so an exception from it takes the rollback path
        // below. The source takes names by reference and may have changed them, and the row uses
        // the result.
        if (options.value(DatabaseProviderExportSupport::mapCatalogTag).toBool() && cursor.atEnd() &&
            !(cancelable && cancelable->isCanceled()))
            registerInCatalogue(*source, names, target);
    } catch (...) {
        // A failed rollback is only logged, so that the rethrow passes on the first error, the one
        // that tells why the export failed.
        try {
            source->rollbackExportTransaction();
        } catch (const std::exception &e) {
            LOG_ERROR("The export into %s was not rolled back: %s", qPrintable(names.givenName), e.what());
        }
        throw;
    }
    // A cancelled cursor also ends: only a cursor read to its end commits.
    const auto *signaling = dynamic_cast<const utils::SignalingIteratorBase *>(&cursor);
    // Stopping early is not treated as an error: the work is rolled back and the caller sees a
    // count of 0.
    if (!cursor.atEnd() || (signaling && signaling->isCanceled())) {
        source->rollbackExportTransaction();
        return nullptr;
    }
    source->commitExportTransaction();
    count = written;
    return nullptr;
}

} // namespace norvia::dp
