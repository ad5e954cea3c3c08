/*
 * Runs an in-memory SQLite database behind a Qt connection and extends it with SpatiaLite, a
 * collation and the engine's SQL functions. The constructor works in a fixed order: driver,
 * connection, open, SQLite switches, SpatiaLite, then collation, functions and metadata; teardown
 * closes the connection before it frees SpatiaLite's cache. One inner object holds the connection
 * and the per-table records, and is also the cache handed to the SQL functions, so it has to live
 * as long as the connection. Query text passes through the parser and a string builder, which
 * yields either SQLite text or a list of errors.
 */
#include <norvia/engine/Engine.h>

#include <norvia/engine/EngineExpression.h>
#include <norvia/engine/EngineFunctions.h>
#include <norvia/engine/EngineIndices.h>
#include <norvia/engine/EngineQueryService.h>
#include <norvia/engine/QtSqliteDriver.h>
#include <norvia/engine/SqliteStringBuilder.h>

#include <norvia/Core.h>
#include <norvia/Logger.h>
#include <norvia/PathSettings.h>
#include <norvia/dp/SqliteDatabaseAccess.h>
#include <norvia/handles/Handles.h>
#include <norvia/plugin/ExtensionManager.h>
#include <norvia/core/sql/SqlRuntime.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <spatialite.h>
#include <sqlite3.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <stdexcept>

namespace norvia {

namespace engine {
TableManagement::~TableManagement() = default;
}

namespace {

const QString ConnectionName = QStringLiteral("NORVIAENGINE");

// The first engine takes the service's connection name; engines made
// beside it (tests) get names of their own.
QString freshConnectionName()
{
    // Atomic, so engines made on different threads get different numbers. Numbers are not given
    // back when an engine goes: the first is NORVIAENGINE, the next NORVIAENGINE-1, then
    // NORVIAENGINE-2.
    static std::atomic<int> count{0};
    const int n = count++;
    return n == 0 ? ConnectionName : ConnectionName + QLatin1Char('-') + QString::number(n);
}

// One common bit is enough: an entry with mask 3 matches a request for 1 or for 2, while an entry
// with mask 8 matches neither.
bool sharesBit(QFlags<sql::FunctionInfo::TypeMask> a, int b) { return (int(a) & b) != 0; }

} // namespace

// Derives from EngineCache so that cache() and the SQL functions work on this very object. SQLite
// is given its raw address in setupEnvironment, which is why the destructor closes the connection
// before any member goes.
struct Engine::Internal : engine::EngineCache
{
    ~Internal() override
    {
        // Statements go with their queries; SpatiaLite's cache after the connection.
        if (database.isOpen())
            database.close();
        releaseSpatialite();
        managements.clear();
        indices.clear();
        // Qt reports a connection as still in use while a QSqlDatabase refers to it, so the member
        // lets go first and the name is removed after.
        database = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
    }

    // Tries the exact name first, then scans with letter case ignored, since SQL may spell a table
    // differently from its registration. If several names differ just in case, the scan takes the
    // first in map order. Null when no table matches.
    cs::CoordSystemPtr tableCoordSystem(const QString &name) override
    {
        auto found = managements.find(name);
        if (found == managements.end()) {
            found = std::find_if(managements.begin(), managements.end(), [&name](const auto &entry) {
                return entry.first.compare(name, Qt::CaseInsensitive) == 0;
            });
        }
        return found == managements.end() ? nullptr : found->second->coordSystem();
    }

    // The driver hands out its handle as a QVariant holding a sqlite3*. The type name is compared
    // before the cast, so another driver's handle gives null instead of a misread pointer. A
    // closed connection gives null too, which callers use as the test for "not initialised".
    sqlite3 *handle() const
    {
        if (!database.isOpen())
            return nullptr;
        const QVariant value = database.driver()->handle();
        return qstrcmp(value.typeName(), "sqlite3*") == 0 ? *static_cast<sqlite3 *const *>(value.constData()) : nullptr;
    }

    // Setting the pointer to null makes a second call do nothing, so unload and the destructor can
    // both run it. Call it with the connection closed, except when start-up has failed.
    void releaseSpatialite()
    {
        if (spatialiteCache) {
            spatialite_cleanup_ex(spatialiteCache);
            spatialiteCache = nullptr;
        }
    }

    // Needs SpatiaLite already loaded, because the metadata call is one of its SQL functions. A
    // missing collation or function throws, since table definitions and translated queries name
    // them; a metadata failure is just logged.
    void setupEnvironment(sqlite3 *db)
    {
        // While this is Off, decoded foreign geometries are neither looked up nor stored, and
        // EngineCache::save ignores geometries.
        setUseGaiaCache(Off);
        if (!engine::registerLocaleCollation(db))
            throw err::SqliteException(db, tr("Инициализация %0").arg(QStringLiteral("Locale")));
        if (!engine::registerFunctions(db, this))
            throw err::SqliteException(db, tr("Инициализация %0").arg(QStringLiteral("functions")));
        // A second run answers 0 (the tables exist): a warning, the engine works on.
        QSqlQuery query(database);
        if (!query.exec(QStringLiteral("Select InitSpatialMetaDataFull()")))
            LOG_WARNING().noquote() << "Error initializing spatialite metadata: " << query.lastError().text();
        else if (!query.next() || query.value(0).toInt() != 1)
            LOG_WARNING().noquote() << "Error initializing spatialite metadata: " << QString::fromUtf8(sqlite3_errmsg(db));
    }

    QString connectionName;
    QSqlDatabase database;
    void *spatialiteCache = nullptr;
    // A QObject child of the engine, which deletes it. The QPointer turns null at that point, and
    // sqlParser checks for it.
    QPointer<sql::SqlRuntime> runtime;
    // Filled on demand by Engine::indices. A slot may be empty if construction threw, so readers
    // check the pointer as well as the key.
    std::map<QString, std::unique_ptr<engine::EngineIndices>> indices;
    std::map<QString, std::unique_ptr<engine::TableManagement>> managements;
    std::map<QString, engine::TableLayout> layouts;
};

// A throw from any step destroys d, whose destructor closes the connection and removes its name,
// so a failed start leaves no connection behind.
Engine::Engine(QObject *parent) : QObject(parent), d(std::make_shared<Internal>())
{
    QCoreApplication::addLibraryPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../../third-party/out/qtplugins"));
    engine::registerQtSqliteDriver();
    d->connectionName = freshConnectionName();
    d->database = QSqlDatabase::addDatabase(engine::QtSqliteDriverName, d->connectionName);
    if (!d->database.isValid())
        throw std::runtime_error(tr("Не загружен драйвер %0").arg(engine::QtSqliteDriverName).toStdString());
    // An in-memory database belongs to its one connection: two engines share no tables, and
    // closing the connection discards everything in it.
    d->database.setDatabaseName(QStringLiteral(":memory:"));
    if (!d->database.open())
        throw std::runtime_error(
            tr("Инициализация %0 в оперативной памяти").arg(engine::QtSqliteDriverName).toStdString());
    d->runtime = new sql::SqlRuntime(this);
    sqlite3 *db = d->handle();
    // This switch opens the C call sqlite3_load_extension that loadDatabaseModule relies on, and
    // leaves the SQL function load_extension() as it was. The handle is tested first because the
    // call needs a live connection.
    if (!db || sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 1, nullptr) != SQLITE_OK)
        throw err::SqliteException(db, tr("Поддержка расширений %0").arg(QStringLiteral("SQLITE")));
    // A double-quoted token is always a name, never a string.
    if (sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr) != SQLITE_OK
        || sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr) != SQLITE_OK)
        throw err::SqliteException(db, tr("Поддержка расширений %0").arg(QStringLiteral("SQLITE")));
    // The cache block is allocated separately and tied to this connection by the init call, so it
    // has to be kept and released by us. On an exception it is released here, before the error is
    // turned into a SqliteException.
    try {
        d->spatialiteCache = spatialite_alloc_connection();
        spatialite_init_ex(db, d->spatialiteCache, 0);
    } catch (...) {
        d->releaseSpatialite();
        throw err::SqliteException(db, tr("Инициализация %0").arg(QStringLiteral("spatialite")));
    }
    d->setupEnvironment(db);
}

Engine::~Engine() = default;

// Returns the engine already registered with this core, or registers the shared one. The shared
// engine is a child of the core that caused its creation, so it is deleted with that core and the
// QPointer becomes null. A null core gives null.
Engine *Engine::load(Core *core)
{
    if (!core)
        return nullptr;
    if (auto *engine = qobject_cast<Engine *>(core->findService(&staticMetaObject, QStringLiteral("norvia::Engine"))))
        return engine;
    static std::once_flag once;
    static QPointer<Engine> instance;
    static std::mutex remake;
    // If the constructor throws, the flag stays unset and the next call tries again.
    std::call_once(once, [core] { instance = new Engine(core); });
    {
        // The first core took the engine with it: the next core gets a new one.
        std::lock_guard<std::mutex> lock(remake);
        // Tested under the lock, so two threads arriving after the old engine has gone make one
        // replacement between them.
        if (!instance)
            instance = new Engine(core);
    }
    Engine *engine = instance;
    core->registerService(engine);
    core->extensionManager()->registerExtensionConsumer(
        new plugin::ExtensionConsumerAdapter<geometry::ResemblanceExtension, Engine>(engine));
    return engine;
}

// Closes the database before freeing SpatiaLite's cache, the same order as in the destructor. The
// engine object itself stays; from then on handle() is null, module loading throws and cancelQuery
// does nothing.
void Engine::unload(Core *core)
{
    if (!core)
        return;
    if (auto *engine = qobject_cast<Engine *>(core->findService(&staticMetaObject, QStringLiteral("norvia::Engine")))) {
        engine->d->database.close();
        engine->d->releaseSpatialite();
    }
}

// The returned object refers to the same connection. Drop such copies before the engine goes, or
// Qt finds the connection in use when its name is removed.
QSqlDatabase Engine::engineDatabase() const { return d->database; }
sqlite3 *Engine::handle() const { return d->handle(); }
engine::EngineCache *Engine::cache() const { return d.get(); }
sql::SqlParser Engine::sqlParser() const { return sql::SqlParser(d->runtime ? d->runtime->parseContext() : nullptr); }
// Empties the decoded geometries alone. Coordinate systems, feature numbers, indices and layouts
// stay, so numbers already given out remain valid.
void Engine::clearCache() { d->clear(); }
void Engine::registerExtension(geometry::ResemblanceExtension *extension) { d->addResemblanceExtension(extension); }

// Meant to be called from another thread while a query runs: SQLite ends the running statements
// with SQLITE_INTERRUPT. The connection must not be closed while this call is under way.
void Engine::cancelQuery()
{
    if (sqlite3 *db = d->handle())
        sqlite3_interrupt(db);
}

std::shared_ptr<const sql::ExpressionDialect> Engine::create(int type) const
{
    return engine::EngineQueryService::dialect(const_cast<Engine *>(this), type);
}

namespace {

// A bare module name beside the framework's libraries: the loader's search
// does not look there when the program is another's (a Python process).
QByteArray besideLibraries(const char *name)
{
    // An empty result means "do not try here". The suffix is added to whatever name comes, so
    // "geo" becomes geo.so in the library folder, while "geo.so" becomes geo.so.so, which normally
    // does not exist and leaves the work to the loader's search.
    const QString folder = PathSettings::libraryFolder();
    if (std::strchr(name, '/') || folder.isEmpty())
        return {};
    return QFile::encodeName(QDir(folder).filePath(QString::fromLocal8Bit(name) + QStringLiteral(".so")));
}

} // namespace

// Tries the library folder first and then SQLite's own search. Success is the return value 0;
// failures arrive as exceptions, a logic_error when the database is closed and a SqliteException
// with SQLite's message otherwise.
int Engine::loadDatabaseModule(const char *path)
{
    sqlite3 *db = d->handle();
    if (!db)
        throw std::logic_error(tr("Не инициализировано").toStdString());
    char *error = nullptr;
    const QByteArray beside = besideLibraries(path);
    if (!beside.isEmpty() && QFileInfo::exists(QFile::decodeName(beside))) {
        // A failure there falls back to the loader's search below.
        char *besideError = nullptr;
        const int code = sqlite3_load_extension(db, beside.constData(), nullptr, &besideError);
        const handles::SqliteText released(besideError);
        if (code == SQLITE_OK)
            return 0;
    }
    // With no entry point named, SQLite looks for the default one and then for one derived from
    // the file name.
    if (sqlite3_load_extension(db, path, nullptr, &error) != SQLITE_OK) {
        // SQLite allocates the message and the caller must free it. The holder is set up before
        // the throw, so the text is still readable while the exception is built and is released as
        // the function is left.
        const handles::SqliteText text(error);
        throw err::SqliteException(db, tr("Загрузка расширения %0: %1")
                                           .arg(QString::fromUtf8(path), QString::fromUtf8(error ? error : "")));
    }
    return 0;
}

// Calls an entry point shaped like that of an SQLite extension, but passes the core and the cache
// instead of the API table. The cache is a raw pointer into this engine, so whatever the module
// registers must not use it after the engine has gone.
int Engine::loadTableAdapterModule(Core *core, int (*init)(sqlite3 *, char **, Core *, engine::EngineCache *))
{
    sqlite3 *db = d->handle();
    if (!db)
        throw std::logic_error(tr("Не инициализировано").toStdString());
    char *error = nullptr;
    if (init(db, &error, core, cache()) != SQLITE_OK) {
        const handles::SqliteText text(error);
        throw err::SqliteException(db, tr("Загрузка расширения %0: %1")
                                           .arg(QStringLiteral("tableAdaptor"), QString::fromUtf8(error ? error : "")));
    }
    return 0;
}

// Matches letter case exactly, unlike tableCoordSystem. The pointer is borrowed and dies when the
// name is registered again or unregistered.
engine::TableManagement *Engine::findManagement(const QString &name) const
{
    const auto found = d->managements.find(name);
    return found == d->managements.end() ? nullptr : found->second.get();
}

// Takes ownership. A second management with the same name replaces and destroys the first; a null
// one or one without a table name is dropped silently.
void Engine::registerManagement(std::unique_ptr<engine::TableManagement> management)
{
    if (!management)
        return;
    const QString name = management->tableName();
    if (name.isEmpty())
        return;
    d->managements[name] = std::move(management);
}

void Engine::unRegisterManagement(const QString &name) { d->managements.erase(name); }

// False covers both an unknown table and a refused detach. The management stays registered;
// removing it is up to unRegisterManagement.
bool Engine::detachTable(const QString &name)
{
    engine::TableManagement *management = findManagement(name);
    return management && management->detach();
}

// An unknown name gives a default layout, so a caller cannot tell "none stored" from "stored as
// default". The builder in tryToTranslate uses this as its lookup.
engine::TableLayout Engine::tableLayout(const QString &name) const
{
    const auto found = d->layouts.find(name);
    return found == d->layouts.end() ? engine::TableLayout() : found->second;
}

void Engine::setTableLayout(const QString &name, const engine::TableLayout &layout) { d->layouts[name] = layout; }
void Engine::removeTableLayout(const QString &name) { d->layouts.erase(name); }

// Built on the first request and kept by table name, so another table object with the same name
// gets the same indices. If construct throws, the slot stays empty and the next call tries again.
// The engine keeps ownership.
engine::EngineIndices *Engine::indices(const std::shared_ptr<dp::Table> &table)
{
    if (!table)
        return nullptr;
    auto &slot = d->indices[table->name()];
    if (!slot) {
        engine::EngineIndicesSetup setup;
        // The same collation that setupEnvironment registers and tryToTranslate sets: SQLite uses
        // an index for a text comparison only if both have the same collation.
        setup.values["Collate"] = QStringLiteral("Locale");
        setup.values["UseCaseInsensitiveGlob"] = true;
        setup.values["UseCaseInsensitiveLike"] = true;
        slot = engine::EngineIndicesFactory::instance().construct(setup, *d);
    }
    return slot.get();
}

// Drops the stored indices but keeps the object in its slot, so pointers from indices() stay
// valid. The table's management, if registered, drops its own as well.
void Engine::clearIndices(const std::shared_ptr<dp::Table> &table)
{
    if (!table)
        return;
    const QString name = table->name();
    const auto found = d->indices.find(name);
    if (found != d->indices.end() && found->second)
        found->second->dropStorage();
    if (engine::TableManagement *management = findManagement(name))
        management->dropIndices();
}

// Packs the number into the low 10 bits and the mask into the bits above. Number 43 has mask 2 and
// gives 43 + 2048 = 2091; unpacking reads 2091 & 0x3ff = 43 and 2091 >> 10 = 2. Numbers must stay
// below 1024, or they would run into the mask. Built once, on first use.
const std::vector<unsigned short> &Engine::functionTable()
{
    static const std::vector<unsigned short> table = [] {
        std::vector<unsigned short> entries;
        // The sets are tried in order and the first hit decides, so a number should stand in one
        // set. 45 gets 3, which answers requests for 1 and for 2; 89 gets 8; a number in no set
        // gets 1.
        auto maskOf = [](int id) {
            static const std::set<int> aggregate{43, 44, 47, 75, 76, 87, 102, 148, 221, 348, 446, 455, 484, 497, 652};
            static const std::set<int> both{45, 46, 235, 267, 549, 619, 620};
            static const std::set<int> window{89, 95, 96, 98, 111, 112, 121, 122, 126, 127, 130};
            return aggregate.count(id) ? 2 : both.count(id) ? 3 : window.count(id) ? 8 : 1;
        };
        for (int id = 1; id <= sql::LastFunctionName; ++id)
            entries.push_back(static_cast<unsigned short>(id | (maskOf(id) << 10)));
        return entries;
    }();
    return table;
}

namespace {

// Name → (number, mask) of the function table, letter case ignored; a later
// entry of the same name replaces an earlier one.
std::map<QString, std::pair<sql::FunctionName, int>, Engine::CaseInsensitiveLess> tableByName()
{
    std::map<QString, std::pair<sql::FunctionName, int>, Engine::CaseInsensitiveLess> names;
    for (const unsigned short entry : Engine::functionTable()) {
        const auto id = sql::FunctionName(entry & 0x3ff);
        const QString name = QString::fromStdString(sql::FunctionNameInfo::name(id));
        if (!name.isEmpty())
            names[name] = {id, (entry >> 10) & 0xf};
    }
    return names;
}

template <class Visit>
void forEachListedFunction(const QSqlDatabase &database, Visit visit)
{
    QSqlQuery query(database);
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("Pragma function_list;"))) {
        LOG_WARNING().noquote() << query.lastQuery() << ": " << query.lastError().text();
        return;
    }
    while (query.next())
        visit(query.value(0).toString());
}

} // namespace

// Keeps the functions that the connection offers, the table knows and the mask selects. The
// spelling inserted is the table's, not the one SQLite reports.
Engine::FunctionNames Engine::functionSet(QFlags<sql::FunctionInfo::TypeMask> mask) const
{
    const auto names = tableByName();
    FunctionNames result;
    forEachListedFunction(d->database, [&](const QString &name) {
        if (result.count(name))
            return;
        const auto found = names.find(name);
        if (found != names.end() && sharesBit(mask, found->second.second))
            result.insert(found->first);
    });
    return result;
}

QStringList Engine::functionList(QFlags<sql::FunctionInfo::TypeMask> mask) const
{
    QStringList list;
    for (const QString &name : functionSet(mask))
        list << name;
    return list;
}

// Stores the entry's whole mask, not just the requested bits: asking for 2 records number 45 with
// 3.
sql::FunctionSet Engine::sqlFunctionSet(QFlags<sql::FunctionInfo::TypeMask> mask) const
{
    const auto names = tableByName();
    sql::FunctionSet result;
    forEachListedFunction(d->database, [&](const QString &name) {
        const auto found = names.find(name);
        if (found != names.end() && sharesBit(mask, found->second.second))
            result.addMask(found->second.first, sql::FunctionInfo::TypeMasks(found->second.second));
    });
    return result;
}

// Bit 0 stays clear because the loop starts at 1. Codes 10 and 31 are left out; the other codes
// below the count are offered.
sql::OperatorSet Engine::operatorList() const
{
    QBitArray codes(sql::OperationCodeCount);
    for (int code = 1; code < sql::OperationCodeCount; ++code)
        codes.setBit(code, code != 10 && code != 31);
    return sql::OperatorSet(codes);
}

// Success is judged by whether the builder holds query text; the reasons for a failure are left in
// its errors. A parse failure, a result that is no expression when one is expected, and errors met
// while building all skip setQuery.
bool Engine::tryToTranslate(const std::string &sql, engine::SqliteStringBuilder &builder, CheckParseResults check) const
{
    sql::SqlParser parser = sqlParser();
    // A lookup set by the caller is kept. The one set here captures this, so the builder must not
    // outlive the engine.
    if (!builder.hasLayoutLookup())
        builder.setLayoutLookup([this](const QString &name) { return tableLayout(name); });
    if (!parser.parse(sql)) {
        builder.setError(std::make_shared<sql::GeneralSyntaxError>(
            sql::toSqlString(tr("проверьте корректность выражений в запросе"))));
        // The parser's own error says where.
        builder.addErrors(parser.errors());
    } else if (check == ExpectExpression && !parser.root().isExpression()) {
        builder.addError(std::make_shared<sql::UnexpectedParseResult>(sql::toSqlString(tr("Выражение"))));
    } else {
        // Set before buildString, which writes the query text.
        builder.setCollate(QStringLiteral("Locale"));
        const std::wstring text = builder.buildString(parser.root());
        if (builder.hasErrors())
            builder.addTranslateErrors();
        else
            builder.setQuery(text);
    }
    return !builder.query().empty();
}

// Logs each error separately and then throws a runtime_error with the builder's combined text, so
// a caller gets usable SQL or an exception, not an empty string.
QString Engine::translate(const std::string &sql, const dp::Selection &selection) const
{
    engine::SqliteStringBuilder builder(d->database, QString(), nullptr);
    if (!selection.isEmpty())
        builder.setSelection(selection, cache());
    if (tryToTranslate(sql, builder, NoCheck))
        return sql::fromSqlString(builder.query());
    for (const auto &error : builder.errors())
        LOG_INFO().noquote() << QString::fromStdString(error->message());
    // Text the dialect refuses never runs as it is.
    throw std::runtime_error(builder.errorText().toStdString());
}

QString Engine::translate(const QString &sql, const dp::Selection &selection) const
{
    return translate(sql.toStdString(), selection);
}

} // namespace norvia
