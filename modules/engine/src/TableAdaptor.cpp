// Every callback runs inside SQLite's C frames: no exception leaves one,
// each failure becomes SQLite's error text. The tables are full scans.

#include <norvia/engine/TableAdaptor.h>
#include <norvia/handles/Handles.h>

#include <norvia/engine/Engine.h>
#include <norvia/engine/EngineCache.h>
#include <norvia/engine/EngineConversions.h>

#include <norvia/Core.h>
#include <norvia/di/DependencyContainer.h>
#include <norvia/dp/Cursor.h>
#include <norvia/dp/DataCatalog.h>
#include <norvia/dp/Feature.h>
#include <norvia/dp/Query.h>
#include <norvia/dp/Table.h>
#include <norvia/dp/TableSchema.h>
#include <norvia/plugin/ExtensionManager.h>

#include <QPointer>

#include <sqlite3.h>

#include <exception>
#include <memory>
#include <stdexcept>
#include <string>

namespace norvia {

namespace {

const char *const ModuleName = "tableAdaptor";

// User data that SQLite hands to connect(). The QPointer turns null when the catalogue is
// destroyed, so a later connect() reports a missing table; the cache isn't owned and has to
// outlive the connection.
struct Module
{
    QPointer<dp::DataCatalog> catalog;
    engine::EngineCache *cache = nullptr;
};

// SQLite sees only base, and the callbacks cast its pointer back to Vtab, so base has to stay the
// first member. The weak pointer lets a table close while SQLite still knows it; the schema taken
// at connect time fixes the column numbers.
struct Vtab
{
    sqlite3_vtab base{};
    std::weak_ptr<dp::Table> table;
    dp::TableSchema schema;
    engine::EngineCache *cache = nullptr;
};

// One scan: rows is the provider's cursor and current the row SQLite is reading. A null current
// means the end, which is what eof() tests.
struct Cursor
{
    sqlite3_vtab_cursor base{};
    dp::CursorPtr rows;
    dp::FeaturePtr current;
};

// Works only inside a catch block: the bare throw raises the exception being handled again to find
// its type, and would end the program if none were active.
std::string currentError()
{
    try {
        throw;
    } catch (const std::exception &e) {
        return e.what();
    } catch (...) {
        return "Unknown exception";
    }
}

void setError(sqlite3_vtab *vtab, const std::string &text)
{
    // Takes over the message of an earlier failure before the next line overwrites the only
    // pointer to it.
    const handles::SqliteText former(vtab->zErrMsg);
    vtab->zErrMsg = sqlite3_mprintf("%s", text.c_str());
}

Vtab *tableOf(sqlite3_vtab_cursor *cursor) { return reinterpret_cast<Vtab *>(cursor->pVtab); }

std::shared_ptr<dp::Table> openTable(const Vtab &vtab)
{
    auto table = vtab.table.lock();
    if (!table)
        throw std::runtime_error(Engine::tr("Таблица закрыта").toStdString());
    return table;
}

int connect(sqlite3 *db, void *data, int argc, const char *const *argv, sqlite3_vtab **out, char **error)
{
    const auto *module = static_cast<const Module *>(data);
    bool ok = false;
    // argv starts with the module, database and table names, so one argument makes four. With
    // another count ok stays false; " 17 " gives 17, "abc" fails.
    const quint64 id = argc == 4 ? QByteArray(argv[3]).trimmed().toULongLong(&ok) : 0;
    if (!ok) {
        *error = sqlite3_mprintf("%s: one argument expected, the table's id in the catalogue", ModuleName);
        return SQLITE_ERROR;
    }
    try {
        const auto table = module->catalog
                               ? std::dynamic_pointer_cast<dp::Table>(module->catalog->findDataObject(id))
                               : nullptr;
        if (!table)
            throw std::runtime_error(Engine::tr("Нет открытой таблицы %1").arg(id).toStdString());
        auto vtab = std::make_unique<Vtab>();
        vtab->table = table;
        vtab->schema = table->tableSchema();
        vtab->cache = module->cache;
        QString sql = QStringLiteral("Create Table x(");
        // One state serves all columns, because toString() gives the first geometry and the first
        // style a fixed column name and lets later ones keep their own.
        engine::SchemaState state;
        for (int i = 0; i < vtab->schema.count(); ++i)
            sql += (i == 0 ? QString() : QStringLiteral(","))
                   + engine::toString(vtab->schema.attributePtr(i), state, module->cache);
        const QByteArray declaration = (sql + QStringLiteral(");")).toUtf8();
        // Until SQLite accepts the declaration the unique_ptr owns the Vtab, so a refusal frees
        // it; afterwards SQLite holds it and gives it back through disconnect().
        const int rc = sqlite3_declare_vtab(db, declaration.constData());
        if (rc != SQLITE_OK) {
            *error = sqlite3_mprintf("%s: %s", ModuleName, sqlite3_errmsg(db));
            return rc;
        }
        *out = &vtab.release()->base;
    } catch (...) {
        *error = sqlite3_mprintf("%s: %s", ModuleName, currentError().c_str());
        return SQLITE_ERROR;
    }
    return SQLITE_OK;
}

int bestIndex(sqlite3_vtab *base, sqlite3_index_info *info)
{
    try {
        // Row count plus one, so an empty table costs 1. No constraint is marked as used, which
        // leaves SQLite to test the WHERE terms itself. A closed table only spoils the estimate
        // here; filter() reports it.
        info->estimatedCost = double(openTable(*reinterpret_cast<Vtab *>(base))->count(dp::QuerySelectAll())) + 1;
    } catch (...) {
        info->estimatedCost = 1e6;
    }
    info->idxNum = 0;
    return SQLITE_OK;
}

int disconnect(sqlite3_vtab *vtab)
{
    delete reinterpret_cast<Vtab *>(vtab);
    return SQLITE_OK;
}

int open(sqlite3_vtab *, sqlite3_vtab_cursor **out)
{
    auto *cursor = new (std::nothrow) Cursor;
    if (!cursor)
        return SQLITE_NOMEM;
    *out = &cursor->base;
    return SQLITE_OK;
}

int close(sqlite3_vtab_cursor *cursor)
{
    delete reinterpret_cast<Cursor *>(cursor);
    return SQLITE_OK;
}

// Shared by filter() and next(). On failure current is cleared, so the cursor is at its end as
// well as in error.
int advance(Cursor *cursor)
{
    try {
        cursor->current = cursor->rows && cursor->rows->moveNext() ? cursor->rows->item() : nullptr;
    } catch (...) {
        cursor->current.reset();
        setError(cursor->base.pVtab, currentError());
        return SQLITE_ERROR;
    }
    return SQLITE_OK;
}

int filter(sqlite3_vtab_cursor *base, int, const char *, int, sqlite3_value **)
{
    auto *cursor = reinterpret_cast<Cursor *>(base);
    try {
        const Vtab *vtab = tableOf(base);
        // Selecting by the declared names lets column() use one index for both row and schema.
        // SQLite may call filter() again on an open cursor, which starts a new scan.
        cursor->rows = openTable(*vtab)->select(dp::QuerySelectAll(vtab->schema.names()));
    } catch (...) {
        cursor->rows.reset();
        cursor->current.reset();
        setError(base->pVtab, currentError());
        return SQLITE_ERROR;
    }
    return advance(cursor);
}

int next(sqlite3_vtab_cursor *base) { return advance(reinterpret_cast<Cursor *>(base)); }

int eof(sqlite3_vtab_cursor *base) { return reinterpret_cast<Cursor *>(base)->current == nullptr; }

int column(sqlite3_vtab_cursor *base, sqlite3_context *context, int index)
{
    const auto *cursor = reinterpret_cast<Cursor *>(base);
    const Vtab *vtab = tableOf(base);
    try {
        if (index < 0 || index >= cursor->current->count() || index >= vtab->schema.count())
            sqlite3_result_null(context);
        else
            engine::resultValue(context, vtab->schema.attributePtr(index), cursor->current->getAttribute(index),
                                vtab->cache);
    } catch (...) {
        const std::string text = currentError();
        sqlite3_result_error(context, text.c_str(), int(text.size()));
        return SQLITE_ERROR;
    }
    return SQLITE_OK;
}

// A rowid must be an integer while a feature id may be text or a date, so the cache numbers the
// ids; scans that share it give a feature the same rowid.
int rowid(sqlite3_vtab_cursor *base, sqlite3_int64 *out)
{
    try {
        *out = tableOf(base)->cache->assignIdToInt(reinterpret_cast<Cursor *>(base)->current->id());
    } catch (...) {
        setError(base->pVtab, currentError());
        return SQLITE_ERROR;
    }
    return SQLITE_OK;
}

int rename(sqlite3_vtab *, const char *) { return SQLITE_OK; }

sqlite3_module makeModule()
{
    sqlite3_module module{};
    module.iVersion = 1;
    // Creating and connecting are one, as nothing is stored in the database. Equal pointers also
    // let SQL use the module's name as a table; connect() then gets three arguments and answers
    // with its error.
    module.xCreate = connect;
    module.xConnect = connect;
    module.xBestIndex = bestIndex;
    module.xDisconnect = disconnect;
    module.xDestroy = disconnect;
    module.xOpen = open;
    module.xClose = close;
    module.xFilter = filter;
    module.xNext = next;
    module.xEof = eof;
    module.xColumn = column;
    module.xRowid = rowid;
    module.xRename = rename;
    return module;
}

// SQLite keeps the address and not a copy, hence static storage.
const sqlite3_module AdaptorModule = makeModule();

dp::DataCatalog *catalogOf(Core *core)
{
    return core ? qobject_cast<dp::DataCatalog *>(
                      core->dependencyContainer()->service(QStringLiteral("norvia::dp::DataCatalog")))
                : nullptr;
}

} // namespace

int sqlite3_tableadaptor_init(sqlite3 *db, char **error, Core *core, engine::EngineCache *cache)
{
    auto *module = new Module{catalogOf(core), cache};
    // SQLite runs the deleter also when the registration fails, so deleting module after an error
    // would free it twice.
    const int rc = sqlite3_create_module_v2(db, ModuleName, &AdaptorModule, module,
                                            [](void *data) { delete static_cast<Module *>(data); });
    if (rc != SQLITE_OK && error)
        *error = sqlite3_mprintf("%s: %s", ModuleName, sqlite3_errmsg(db));
    return rc;
}

QString TableAdaptorExtension::acceptingModule(const dp::DataObject &object, QList<QVariant> &args)
{
    if (!dynamic_cast<const dp::Table *>(&object))
        return {};
    // The adaptor serves what the providers' own modules leave.
    if (core()) {
        for (plugin::Extension *extension : core()->extensionManager()->extensions()) {
            auto *other = qobject_cast<EngineExtension *>(extension);
            // A separate list for each question, so that arguments of another extension don't end
            // up in args.
            QList<QVariant> ignored;
            if (other && other != this && !other->acceptingModule(object, ignored).isEmpty())
                return {};
        }
    }
    args.append(QVariant(object.dataObjectId()));
    return QString::fromLatin1(ModuleName);
}

void TableAdaptorExtension::connectDataObject(const dp::DataObject &object)
{
    const quint64 id = object.dataObjectId();
    // Only the id is captured and the object is looked up again, so the handler doesn't keep the
    // table alive. In this class connect and disconnect are QObject's, not the callbacks above.
    connect(&object, &dp::DataObject::closeRequested, this, [this, id] {
        dp::DataCatalog *catalog = dataCatalog();
        const dp::DataObjectPtr closing = catalog ? catalog->findDataObject(id) : nullptr;
        if (!closing)
            return;
        disconnect(closing.get(), nullptr, this, nullptr);
        unregisterName(closing->name());
    }, Qt::DirectConnection);
}

} // namespace norvia
