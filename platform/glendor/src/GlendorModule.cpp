// The "Glendor" virtual-table module over GlendorTable. Every callback runs
// inside SQLite's C frames: no exception leaves one, each failure becomes
// SQLite's error text. The tables are read-only full scans.

#include "GlendorTable.h"

#include <norvia/dp/Feature.h>
#include <norvia/engine/EngineExpression.h>

#include <QCoreApplication>
#include <QLoggingCategory>

#include <sqlite3ext.h>
SQLITE_EXTENSION_INIT1

#include <exception>
#include <memory>
#include <string>

namespace {

using norvia::glendor::GlendorTable;

// base must stay the first member: SQLite holds a pointer to it, and the callbacks cast that
// pointer back to the whole struct. Cursor follows the same rule.
struct Vtab
{
    sqlite3_vtab base{};
    std::unique_ptr<GlendorTable> table;
};

// current is the row under the cursor, and null means the scan has ended; eof tests nothing else.
struct Cursor
{
    sqlite3_vtab_cursor base{};
    norvia::dp::CursorPtr rows;
    norvia::dp::FeaturePtr current;
};

// Rethrows the exception being handled to get at its text, so it may be called only from inside a
// catch block. Elsewhere the bare throw would end the program.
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

// SQLite frees zErrMsg itself, so the text must come from sqlite3_mprintf, and an earlier one is
// freed first. The "%s" keeps percent signs in a path from being read as a format.
void setError(sqlite3_vtab *vtab, const std::string &text)
{
    sqlite3_free(vtab->zErrMsg);
    vtab->zErrMsg = sqlite3_mprintf("%s", text.c_str());
}

Vtab *tableOf(sqlite3_vtab_cursor *cursor) { return reinterpret_cast<Vtab *>(cursor->pVtab); }

int connect(sqlite3 *db, void *, int argc, const char *const *argv, sqlite3_vtab **out, char **error)
{
    // SQLite puts the module, database and table names in argv[0] to argv[2], so one argument
    // makes argc 4 and the path is argv[3].
    if (argc != 4) {
        *error = sqlite3_mprintf("Glendor: one argument expected, the TAB file's path");
        return SQLITE_ERROR;
    }
    // Ownership passes to SQLite only at the release on success. On an early return the unique_ptr
    // deletes the table, as SQLite does not disconnect a table that failed to connect.
    auto vtab = std::make_unique<Vtab>();
    try {
        vtab->table = std::make_unique<GlendorTable>(norvia::glendor::pathFromArgument(argv[3]));
        const QByteArray declaration = vtab->table->declaration();
        const int rc = sqlite3_declare_vtab(db, declaration.constData());
        if (rc != SQLITE_OK) {
            *error = sqlite3_mprintf("Glendor: %s", sqlite3_errmsg(db));
            return rc;
        }
    } catch (...) {
        *error = sqlite3_mprintf("Glendor: %s", currentError().c_str());
        return SQLITE_ERROR;
    }
    *out = &vtab.release()->base;
    return SQLITE_OK;
}

// No constraint is marked as used, so SQLite tests the Where conditions itself on the rows of the
// full scan. A table of 4 rows gets the cost 5; a failed count gets a fixed cost instead of
// stopping the planning.
int bestIndex(sqlite3_vtab *vtab, sqlite3_index_info *info)
{
    try {
        info->estimatedCost = double(reinterpret_cast<Vtab *>(vtab)->table->rowCount()) + 1;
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
    // The nothrow form turns a lack of memory into a null pointer, so no exception passes into
    // SQLite.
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

// Shared by filter and next. A missing or finished cursor leaves current null, and so does a
// failure, after which eof reports the end.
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

// SQLite may call this again on the same cursor to restart the scan, so rows is replaced. It asks
// for eof right afterwards, hence the step to the first row here.
int filter(sqlite3_vtab_cursor *base, int, const char *, int, sqlite3_value **)
{
    auto *cursor = reinterpret_cast<Cursor *>(base);
    try {
        cursor->rows = tableOf(base)->table->scan();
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

// current is dereferenced unchecked: SQLite asks for columns and rowids only while eof returns 0.
int column(sqlite3_vtab_cursor *base, sqlite3_context *context, int index)
{
    const auto *cursor = reinterpret_cast<Cursor *>(base);
    try {
        tableOf(base)->table->deliver(*cursor->current, index, context);
    } catch (...) {
        const std::string text = currentError();
        sqlite3_result_error(context, text.c_str(), int(text.size()));
        return SQLITE_ERROR;
    }
    return SQLITE_OK;
}

int rowid(sqlite3_vtab_cursor *base, sqlite3_int64 *out)
{
    try {
        *out = GlendorTable::rowid(*reinterpret_cast<Cursor *>(base)->current);
    } catch (...) {
        setError(base->pVtab, currentError());
        return SQLITE_ERROR;
    }
    return SQLITE_OK;
}

// The members not set here stay null, and a null xUpdate is what makes SQLite refuse writes.
// Dropping a table runs disconnect, which deletes the object and leaves the TAB files in place.
sqlite3_module makeModule()
{
    sqlite3_module module{};
    module.iVersion = 1;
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
    return module;
}

// SQLite keeps the pointer given to sqlite3_create_module and does not copy the struct, so it has
// to be a static object.
const sqlite3_module GlendorModule = makeModule();

} // namespace

// The entry point SQLite derives from the file name "glendor.so".
extern "C" __attribute__((visibility("default"))) int sqlite3_glendor_init(sqlite3 *db, char **error,
                                                                           const sqlite3_api_routines *api)
{
    // Sets the routine pointer, so it must come before the first sqlite3_ call.
    SQLITE_EXTENSION_INIT2(api);
    // A host without our application (the sqlite3 shell) hears warnings and errors only.
    if (!QCoreApplication::instance() && qEnvironmentVariableIsEmpty("QT_LOGGING_RULES"))
        QLoggingCategory::setFilterRules(QStringLiteral("norvia*.debug=false\nnorvia*.info=false"));
    // Text columns are declared with the engine's collation; the engine has it, another host gets it here.
    norvia::engine::registerLocaleCollation(db);
    const int rc = sqlite3_create_module(db, "Glendor", &GlendorModule, nullptr);
    if (rc != SQLITE_OK && error)
        *error = sqlite3_mprintf("Glendor: %s", sqlite3_errmsg(db));
    return rc;
}

// SQLite looks for this name first, and a lookup through our handle also
// searches the libraries we link: GDAL exports one of its own, which would
// register GDAL's functions instead of the module.
extern "C" __attribute__((visibility("default"))) int sqlite3_extension_init(sqlite3 *db, char **error,
                                                                             const sqlite3_api_routines *api)
{
    return sqlite3_glendor_init(db, error, api);
}
