/*
 * Runs SQL queries as read-only SQLite statements and returns the results as typed tables held in
 * memory. A query becomes SQLite text, is prepared while an authorizer notes the tables read and
 * refuses actions outside its short list, and is then stepped row by row. Column types are
 * adjusted from the values met, so the attributes are built only after the last row. Checking a
 * query takes the same path but stops after preparation. Expressions over single features go
 * through a dialect object that creates an evaluator, which needs its expression set before it can
 * evaluate.
 */
#include <norvia/engine/EngineQueryService.h>

#include <norvia/engine/Engine.h>
#include <norvia/engine/EngineConversions.h>
#include <norvia/engine/EngineExpression.h>
#include <norvia/engine/SqliteStringBuilder.h>

#include <norvia/core/sql/SqlRuntime.h>
#include <norvia/engine/TableAdaptor.h>

#include <norvia/Core.h>
#include <norvia/Logger.h>
#include <norvia/dp/AttributeDefinition.h>
#include <norvia/dp/DataCatalog.h>
#include <norvia/dp/TableSchema.h>
#include <norvia/di/DependencyContainer.h>
#include <norvia/handles/Handles.h>
#include <norvia/plugin/ExtensionManager.h>
#include <norvia/geometry/Geometry.h>
#include <norvia/serialization/Serializable.h>

#include <sqlite3.h>

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <stdexcept>

namespace norvia::engine {

namespace {

// Functions that read or write files, load code or run stored SQL.
bool touchesOutside(const char *function)
{
    // SQLite matches function names without regard to case, so the name is lowered and both lists
    // are kept in lower case. A null name becomes an empty string, which matches neither list.
    const QString name = QString::fromUtf8(function ? function : "").toLower();
    static const QStringList exact{QStringLiteral("load_extension"), QStringLiteral("writefile"),
                                   QStringLiteral("readfile"), QStringLiteral("edit"), QStringLiteral("fts3_tokenizer")};
    // These refuse a whole family by its beginning: "ImportSHP" is lowered to "importshp" and
    // caught by "import". The list above is compared whole, so a longer name that merely begins
    // with "edit" is admitted.
    static const QStringList prefixes{QStringLiteral("import"),       QStringLiteral("export"),
                                      QStringLiteral("blobtofile"),   QStringLiteral("blobfromfile"),
                                      QStringLiteral("xb_load"),      QStringLiteral("xb_store"),
                                      QStringLiteral("sqlproc_"),     QStringLiteral("storedproc_"),
                                      QStringLiteral("storedvar_"),   QStringLiteral("createstylingtables"),
                                      QStringLiteral("dropgeotable"), QStringLiteral("initspatialmetadata")};
    return exact.contains(name)
           || std::any_of(prefixes.begin(), prefixes.end(), [&name](const QString &p) { return name.startsWith(p); });
}

// What the authorizer saw while a statement was prepared and run.
struct Admission
{
    QSet<QString> tables;
    // Empty while nothing is denied, otherwise a function name or an action code as text. The
    // callers test it only for emptiness.
    QString refused;
};

// SQLite calls this while it compiles a statement, and SQLITE_DENY makes that preparation fail.
// The strings depend on the action: for a read they are table and column, for a function the first
// is null and the second is the name.
int admitReadsOnly(void *data, int action, const char *first, const char *second, const char *, const char *)
{
    auto *admission = static_cast<Admission *>(data);
    switch (action) {
    case SQLITE_SELECT:
    case SQLITE_RECURSIVE:
        return SQLITE_OK;
    case SQLITE_READ:
        if (first)
            admission->tables.insert(QString::fromUtf8(first));
        return SQLITE_OK;
    case SQLITE_FUNCTION:
        if (!touchesOutside(second))
            return SQLITE_OK;
        admission->refused = QString::fromUtf8(second);
        return SQLITE_DENY;
    default:
        if (admission->refused.isEmpty())
            admission->refused = QString::number(action);
        return SQLITE_DENY;
    }
}

// The authorizer for the lifetime of the guard: statements prepared meanwhile
// (also those a function prepares) are checked.
class ReadOnlyGuard
{
public:
    // The connection keeps the address of the Admission, so that object must outlive the guard.
    // The callers declare it first, and destruction runs in reverse order.
    ReadOnlyGuard(sqlite3 *db, Admission &admission) : m_db(db) { sqlite3_set_authorizer(db, admitReadsOnly, &admission); }
    // A connection has one authorizer and the previous one is not put back, so guards on the same
    // connection must not overlap.
    ~ReadOnlyGuard() { sqlite3_set_authorizer(m_db, nullptr, nullptr); }
    // A copy would clear the authorizer at its own end, while the original guard is still in
    // scope.
    ReadOnlyGuard(const ReadOnlyGuard &) = delete;
    ReadOnlyGuard &operator=(const ReadOnlyGuard &) = delete;

private:
    sqlite3 *m_db;
};

using Statement = handles::SqliteStatement;

QString onlySelects() { return Engine::tr("Выполняется только запрос Select"); }

// Prepares exactly one statement under the guard; throws with the reason when it cannot.
Statement prepareOne(sqlite3 *db, const QString &text, Admission &admission)
{
    // Kept in a variable because SQLite's tail pointer points into this buffer and is read below.
    const QByteArray utf8 = text.toUtf8();
    sqlite3_stmt *raw = nullptr;
    const char *tail = nullptr;
    const int rc = sqlite3_prepare_v2(db, utf8.constData(), utf8.size(), &raw, &tail);
    // The raw pointer goes into its handle before the checks, since several of them throw.
    Statement statement(raw);
    if (rc != SQLITE_OK) {
        // SQLite reports a refused function as an ordinary error, not as SQLITE_AUTH, so the
        // recorded refusal is looked at as well.
        if (rc == SQLITE_AUTH || !admission.refused.isEmpty())
            throw std::runtime_error(onlySelects().toStdString());
        throw std::runtime_error(QString::fromUtf8(sqlite3_errmsg(db)).toStdString());
    }
    // Blank text or a lone comment compiles without error but yields no statement.
    if (!statement)
        throw std::runtime_error(Engine::tr("Запрос пуст").toStdString());
    // Only the first statement is compiled, and the tail is what follows it. "SELECT 1;" leaves
    // nothing and "SELECT 1;;" leaves one semicolon, which is accepted. "SELECT 1; SELECT 2"
    // leaves "SELECT 2" and throws, as does a comment after the semicolon.
    const QString rest = tail ? QString::fromUtf8(tail).trimmed() : QString();
    if (!rest.isEmpty() && rest != QLatin1String(";"))
        throw std::runtime_error(Engine::tr("Запрос должен состоять из одного оператора").toStdString());
    // This cannot replace the authorizer: SQLite counts BEGIN and COMMIT as read-only too, and
    // those are stopped in admitReadsOnly.
    if (!sqlite3_stmt_readonly(statement.get()))
        throw std::runtime_error(onlySelects().toStdString());
    return statement;
}

// A column of the result as it is read: its name, and what its values are.
struct Column
{
    QString name;
    int type = QMetaType::UnknownType;
    // Set by the first geometry blob and never reset; run() then publishes a geometry column
    // whatever the type says.
    bool geometry = false;
};

// Searches for parts of the declared name, so "VARCHAR(20)" gives a string and "NUMERIC(10,2)" a
// double; the order of the tests settles names that match several. For an expression SQLite
// returns a null declaration, and the type is left for readValue to find.
int declaredType(const char *declared)
{
    const QString type = QString::fromUtf8(declared ? declared : "").toUpper();
    if (type.isEmpty())
        return QMetaType::UnknownType;
    // Must come before DATE and TIME, since "DATETIME" holds both words and "TIMESTAMP" holds
    // "TIME".
    if (type.contains(QLatin1String("DATETIME")) || type.contains(QLatin1String("TIMESTAMP")))
        return QMetaType::QDateTime;
    if (type.contains(QLatin1String("DATE")))
        return QMetaType::QDate;
    if (type.contains(QLatin1String("TIME")))
        return QMetaType::QTime;
    if (type.contains(QLatin1String("BOOL")) || type.contains(QLatin1String("LOGICAL")))
        return QMetaType::Bool;
    // "POINT" also holds "INT", so a column declared that way gets an integer type. Its geometries
    // are still recognised, because readValue looks at blobs before it looks at the type.
    if (type.contains(QLatin1String("INT")))
        return QMetaType::LongLong;
    if (type.contains(QLatin1String("REAL")) || type.contains(QLatin1String("FLOA")) || type.contains(QLatin1String("DOUB"))
        || type.contains(QLatin1String("DEC")) || type.contains(QLatin1String("NUM")))
        return QMetaType::Double;
    if (type.contains(QLatin1String("CHAR")) || type.contains(QLatin1String("TEXT")) || type.contains(QLatin1String("CLOB")))
        return QMetaType::QString;
    return QMetaType::UnknownType;
}

// A value as the column's type holds it; a blob that is a geometry becomes the geometry.
QVariant readValue(sqlite3_stmt *statement, int column, Column &info, EngineCache *cache)
{
    sqlite3_value *value = sqlite3_column_value(statement, column);
    switch (sqlite3_value_type(value)) {
    case SQLITE_NULL:
        return {};
    case SQLITE_BLOB: {
        const void *data = sqlite3_value_blob(value);
        const int size = sqlite3_value_bytes(value);
        if (data && size > 0 && cache) {
            if (const auto g = cache->geometryInfo(data, unsigned(size), EngineGeometryBase::UseCache::No,
                                                   FunctionGeometryKinds)
                                   .geometry()) {
                info.geometry = true;
                return QVariant::fromValue(serialization::SerializablePtr(std::const_pointer_cast<geometry::Geometry>(g)));
            }
        }
        if (info.type == QMetaType::UnknownType)
            info.type = QMetaType::QByteArray;
        // A deep copy, since SQLite's own blob memory does not outlast the next step.
        return QByteArray(static_cast<const char *>(data), size);
    }
    default:
        break;
    }
    switch (info.type) {
    case QMetaType::QDate:
        return toDate(value);
    case QMetaType::QTime:
        return toTime(value);
    case QMetaType::QDateTime:
        return toDateTime(value);
    case QMetaType::Bool:
        return toInt64(value) != 0;
    case QMetaType::LongLong:
        // One real value turns an integer column into doubles. For 1, 2.5, 3 without a declared
        // type, the first row sets LongLong, the second switches to Double and the third is read
        // as 3.0; settle() later makes the first 1.0.
        if (sqlite3_value_type(value) == SQLITE_FLOAT)
            info.type = QMetaType::Double;
        return info.type == QMetaType::Double ? QVariant(toDouble(value)) : QVariant(toInt64(value));
    case QMetaType::Double:
        return toDouble(value);
    case QMetaType::QString:
        return toQString(value);
    default:
        break;
    }
    // Reached when the switch above has no case for the column's type, as with an unknown one: the
    // value then decides the type for the rows that follow.
    switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER:
        info.type = QMetaType::LongLong;
        return QVariant(qlonglong(sqlite3_value_int64(value)));
    case SQLITE_FLOAT:
        info.type = QMetaType::Double;
        return sqlite3_value_double(value);
    default:
        info.type = QMetaType::QString;
        return toQString(value);
    }
}

// The column's values in its final type (a column that turned from integers to reals).
void settle(QVector<QVector<QVariant>> &rows, int column, const Column &info)
{
    // Only the change to double is handled here. NULL cells are invalid variants and stay so
    // instead of becoming 0.
    if (info.geometry || info.type != QMetaType::Double)
        return;
    for (QVector<QVariant> &row : rows)
        if (row[column].isValid() && row[column].type() != QVariant::Double)
            row[column] = row[column].toDouble();
}

// Makes names unique without regard to case; taken carries the lowered names from call to call.
// The columns "id", "ID", "id" become "id", "ID_2" and "id_3", because "id_2" is already taken
// when the third one arrives.
QString columnName(const char *name, int index, QSet<QString> &taken)
{
    QString shown = QString::fromUtf8(name ? name : "");
    if (shown == GeometryColumnName)
        shown = QStringLiteral("obj");
    if (shown.trimmed().isEmpty())
        shown = QStringLiteral("Col%1").arg(index + 1);
    const QString base = shown;
    for (int n = 2; taken.contains(shown.toLower()); ++n)
        shown = QStringLiteral("%1_%2").arg(base).arg(n);
    taken.insert(shown.toLower());
    return shown;
}

// The per-feature table with geometries in the engine's own blob, as the
// virtual tables give them to the functions.
class GeometryExpression : public EngineExpression
{
public:
    GeometryExpression(QSqlDatabase database, const dp::TableSchema &schema, EngineCache *cache)
        : EngineExpression(std::move(database), schema, cache), m_cache(cache)
    {
    }

protected:
    // Has two kinds of empty answer: an invalid variant for a value that is no serializable
    // object, and a null byte array for one that yields no geometry blob.
    QVariant toExtensionValue(const QVariant &value) override
    {
        if (value.userType() != qMetaTypeId<serialization::SerializablePtr>())
            return {};
        // A feature without a shape: NULL, not a text.
        const auto geometry = std::dynamic_pointer_cast<const geometry::Geometry>(value.value<serialization::SerializablePtr>());
        const QByteArray blob = geometry ? toNorGeo(geometry, m_cache) : QByteArray();
        return blob.isEmpty() ? QVariant(QVariant::ByteArray) : QVariant(blob);
    }

private:
    EngineCache *m_cache;
};

// A dialect expression over the engine's per-feature table: the norvia
// dialect translated as one expression, prepared under the read-only guard.
class EngineFeatureEvaluator : public sql::FeatureExpressionEvaluator
{
public:
    // Throws when the expression object is not valid for the schema. The engine is held as a plain
    // pointer and must outlive the evaluator.
    EngineFeatureEvaluator(Engine *engine, const dp::TableSchema &schema, int dialectId)
        : m_engine(engine), m_dialectId(dialectId), m_expression(engine->engineDatabase(), schema, engine->cache())
    {
        if (!m_expression.isValid())
            throw std::runtime_error(m_expression.lastError().toStdString());
    }

    // Must succeed before evaluate() is used, since that executes what is prepared here. On false,
    // the reason is in error().
    bool setExpression(const QString &expression) override
    {
        m_error.clear();
        // Kept as the caller wrote it: expression() returns this text, not the SQLite translation.
        m_text = expression;
        QString text = expression;
        if (m_dialectId == sql::NorviaDialect) {
            SqliteStringBuilder builder(m_engine->engineDatabase(), QString(), nullptr);
            if (!m_engine->tryToTranslate(expression.toStdString(), builder, Engine::ExpectExpression)) {
                m_error = builder.errorText();
                return false;
            }
            text = sql::fromSqlString(builder.query());
        } else if (m_dialectId != sql::SqliteDialect) {
            m_error = Engine::tr("Неизвестный диалект SQL %1").arg(m_dialectId);
            return false;
        }
        Admission admission;
        const ReadOnlyGuard guard(m_engine->handle(), admission);
        if (!m_expression.setExpression(text)) {
            m_error = admission.refused.isEmpty() ? m_expression.lastError() : Engine::tr("Выражение не может изменять данные и файлы");
            return false;
        }
        return true;
    }

    // A translation, dialect or preparation error comes first. After a successful setExpression()
    // m_error is empty, so errors met during evaluation come from the expression object.
    QString error() const override { return m_error.isEmpty() ? m_expression.lastError() : m_error; }
    QString expression() const override { return m_text; }

    QVariant evaluate(const dp::Feature &feature) override
    {
        if (!m_expression.fill(feature))
            return {};
        return m_expression.exec();
    }

private:
    Engine *m_engine;
    int m_dialectId;
    GeometryExpression m_expression;
    QString m_error;
    QString m_text;
};

// The engine is checked when an evaluator is requested, not in the constructor, so a dialect can
// be created before the engine has a database handle.
class EngineDialect : public sql::ExpressionDialect
{
public:
    EngineDialect(Engine *engine, int type) : m_engine(engine), m_type(type) {}
    int type() const override { return m_type; }
    std::unique_ptr<sql::FeatureExpressionEvaluator> evaluator(const dp::TableSchema &schema) const override
    {
        if (!m_engine || !m_engine->handle())
            throw std::logic_error(Engine::tr("Не инициализировано").toStdString());
        return std::make_unique<EngineFeatureEvaluator>(m_engine, schema, m_type);
    }

private:
    // Turns null when the engine is destroyed, so a dialect that outlives it throws from
    // evaluator() instead of using a dead object.
    QPointer<Engine> m_engine;
    int m_type;
};

} // namespace

EngineQueryService::EngineQueryService(Engine *engine, dp::DataCatalog *catalog, QObject *parent)
    : sql::QueryService(parent), m_engine(engine), m_catalog(catalog)
{
}

EngineQueryService::~EngineQueryService() = default;

// A later call for the same core returns the running service and does not use the catalogue it was
// given. A null core gives null, and an engine that does not load throws.
EngineQueryService *EngineQueryService::start(Core *core, dp::DataCatalog *catalog)
{
    if (!core)
        return nullptr;
    if (auto *running = qobject_cast<EngineQueryService *>(sql::QueryService::of(core)))
        return running;
    // The engine's extensions wait for the catalogue under its base name.
    if (catalog)
        core->dependencyContainer()->registerService(catalog, QStringLiteral("norvia::dp::DataCatalog"));
    Engine *engine = Engine::load(core);
    if (!engine)
        throw std::logic_error(Engine::tr("Не инициализировано").toStdString());
    // Tables no provider module serves are read through their own queries.
    engine->loadTableAdapterModule(core, sqlite3_tableadaptor_init);
    core->extensionManager()->addExtension(new TableAdaptorExtension);
    // The engine is also the QObject parent, so the service is deleted along with it.
    auto *service = new EngineQueryService(engine, catalog, engine);
    core->dependencyContainer()->registerService(service, QStringLiteral("norvia::sql::QueryService"));
    LOG_INFO() << "SQL engine started";
    return service;
}

QString EngineQueryService::sqliteText(const sql::DialectQuery &query) const
{
    if (!m_engine)
        throw std::logic_error(Engine::tr("Не инициализировано").toStdString());
    if (query.dialectId == sql::SqliteDialect)
        return query.text;
    if (query.dialectId != sql::NorviaDialect)
        throw std::runtime_error(Engine::tr("Неизвестный диалект SQL %1").arg(query.dialectId).toStdString());
    return m_engine->translate(query.text, selection());
}

// Returns an empty string when the query can be prepared, otherwise the exception's message. No
// row is read, so errors that arise only while stepping are not found here.
QString EngineQueryService::check(const sql::DialectQuery &query) const
{
    try {
        sqlite3 *db = m_engine ? m_engine->handle() : nullptr;
        if (!db)
            throw std::logic_error(Engine::tr("Не инициализировано").toStdString());
        Admission admission;
        const ReadOnlyGuard guard(db, admission);
        // The translation is an argument of this call, so it already runs under the guard above.
        prepareOne(db, sqliteText(query), admission);
        return {};
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
}

std::shared_ptr<sql::QueryTable> EngineQueryService::run(const sql::DialectQuery &query, const QString &name)
{
    sqlite3 *db = m_engine ? m_engine->handle() : nullptr;
    if (!db)
        throw std::logic_error(Engine::tr("Не инициализировано").toStdString());
    // Cleared first, or a cancel() meant for an earlier query would make a later failure look like
    // an interruption.
    m_cancelled = false;
    // The translation prepares what it reads too: under the same guard.
    Admission admission;
    const ReadOnlyGuard guard(db, admission);
    const QString text = sqliteText(query);
    LOG_DEBUG().noquote() << "SQL query:" << text;
    const Statement statement = prepareOne(db, text, admission);

    // The style column is the table's drawing business: the result draws in the default style.
    QVector<int> read;
    // Maps result positions to statement columns: for id, the style column and name, it holds 0
    // and 2, and the result has two columns.
    for (int i = 0; i < sqlite3_column_count(statement.get()); ++i)
        if (QString::fromUtf8(sqlite3_column_name(statement.get(), i)) != StyleColumnName)
            read.append(i);
    const int count = read.size();
    QVector<Column> columns(count);
    QSet<QString> taken;
    for (int i = 0; i < count; ++i) {
        columns[i].name = columnName(sqlite3_column_name(statement.get(), read[i]), i, taken);
        columns[i].type = declaredType(sqlite3_column_decltype(statement.get(), read[i]));
    }
    QVector<QVector<QVariant>> rows;
    for (;;) {
        const int rc = sqlite3_step(statement.get());
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW) {
            // The flag is tested too, because a cancelled step may fail with another code, for
            // example when a function reports an error of its own.
            if (rc == SQLITE_INTERRUPT || m_cancelled)
                throw std::runtime_error(Engine::tr("Запрос прерван").toStdString());
            if (rc == SQLITE_AUTH)
                throw std::runtime_error(onlySelects().toStdString());
            throw std::runtime_error(QString::fromUtf8(sqlite3_errmsg(db)).toStdString());
        }
        QVector<QVariant> row(count);
        for (int i = 0; i < count; ++i)
            row[i] = readValue(statement.get(), read[i], columns[i], m_engine->cache());
        rows.append(std::move(row));
    }

    dp::AttributeList attributes;
    for (int i = 0; i < count; ++i) {
        const Column &column = columns[i];
        settle(rows, i, column);
        if (!column.geometry) {
            // The type is still unknown when no declaration was recognised and there were no rows
            // or only NULLs; the column is then published as a string.
            const int type = column.type == QMetaType::UnknownType ? int(QMetaType::QString) : column.type;
            attributes.append(dp::AttributeDefinitionPtr(new dp::SimpleAttributeDefinitionImpl(column.name, type)));
            continue;
        }
        cs::CoordSystemPtr system;
        QRectF bounds;
        // Makes the column uniform: a cell without a geometry, NULL included, becomes an empty
        // pointer of the same variant type. The coordinate system comes from the first geometry
        // that has one.
        for (QVector<QVariant> &row : rows) {
            const auto value = row[i].value<serialization::SerializablePtr>();
            const auto *g = dynamic_cast<const geometry::Geometry *>(value.get());
            if (!g) {
                row[i] = QVariant::fromValue(serialization::SerializablePtr());
                continue;
            }
            if (!system)
                system = g->coordSystem();
            bounds = bounds.isNull() ? g->boundingRect() : bounds.united(g->boundingRect());
        }
        auto *definition = new dp::GeometryAttributeDefinitionImpl(column.name, system);
        definition->setBoundingRectF(bounds);
        attributes.append(dp::AttributeDefinitionPtr(definition));
    }

    // Tables the catalogue does not know are left out, and without a catalogue the list stays
    // empty.
    QStringList sources;
    if (m_catalog)
        for (const QString &table : admission.tables)
            if (const dp::DataObjectPtr object = m_catalog->findDataObject(table))
                sources.append(object->name());
    // A QSet has no fixed order, so sorting gives the list a steady one.
    sources.sort(Qt::CaseInsensitive);
    return std::make_shared<sql::QueryTable>(name, dp::TableSchema(attributes), std::move(rows), query, sources);
}

std::unique_ptr<sql::FeatureExpressionEvaluator> EngineQueryService::evaluator(const dp::TableSchema &schema,
                                                                               int dialectId)
{
    return dialect(m_engine, dialectId)->evaluator(schema);
}

// Checks only the type; a null engine is accepted here and reported when an evaluator is
// requested.
std::shared_ptr<const sql::ExpressionDialect> EngineQueryService::dialect(Engine *engine, int type)
{
    if (type != sql::NorviaDialect && type != sql::SqliteDialect)
        throw std::runtime_error(Engine::tr("Неизвестный диалект SQL %1").arg(type).toStdString());
    return std::make_shared<EngineDialect>(engine, type);
}

void EngineQueryService::cancel()
{
    // Set before the query is interrupted, so that run() finds the flag raised when its step
    // fails.
    m_cancelled = true;
    if (m_engine)
        m_engine->cancelQuery();
}

QStringList EngineQueryService::functionNames() const
{
    if (!m_engine)
        return {};
    // Names a statement can write (not SpatiaLite's internal "*add-virtualtable+extent" and the like).
    static const QRegularExpression word(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    QStringList names;
    // The pattern covers the whole name: "ObjectArea" passes, while "LEFT$" is dropped for its
    // dollar sign.
    for (const QString &name : m_engine->functionList(sql::FunctionInfo::Scalar | sql::FunctionInfo::Aggregate))
        if (word.match(name).hasMatch())
            names.append(name);
    return names;
}

} // namespace norvia::engine
