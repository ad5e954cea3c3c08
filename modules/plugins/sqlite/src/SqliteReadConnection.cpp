/*
 * Opens a file read-only with the SQL functions its reads need and caches prepared statements by
 * their text. The statements belong to the connection; end() resets them and closes the
 * transaction, so the next user finds no open read or old binding.
 */
#include "SqliteReadConnection.h"

#include "AmbrelDatabaseAccess.h"

#include <norvia/dp/SqliteDatabaseAccess.h>

#include <sqlite3.h>

#include <spatialite.h>

namespace norvia {

namespace {

// Statement texts a connection keeps: a full read and a map's windows need a few.
constexpr std::size_t KeptStatements = 8;

} // namespace

SqliteReadConnection::SqliteReadConnection(const QString &file, bool gpkgMode)
{
    sqlite3 *raw = nullptr;
    const int rc = sqlite3_open_v2(file.toUtf8().constData(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    // SQLite can hand back a handle even when opening fails, so it is owned before the result is
    // tested.
    m_database.reset(raw);
    if (rc != SQLITE_OK)
        throw err::SqliteException(raw, QStringLiteral("Cannot open \"%1\"").arg(file));
    m_spatialite = spatialite_alloc_connection();
    spatialite_init_ex(raw, m_spatialite, 0);
    AmbrelDatabaseAccess::addOwnFunctions(raw);
    sqlite3_exec(raw, "pragma mmap_size = 1073741824", nullptr, nullptr, nullptr);
    if (gpkgMode)
        sqlite3_exec(raw, "SELECT EnableGpkgMode()", nullptr, nullptr, nullptr);
}

SqliteReadConnection::~SqliteReadConnection()
{
    // Statements go before their database, and SpatiaLite's cache is freed once the database is
    // closed.
    m_statements.clear();
    m_database.reset();
    spatialite_cleanup_ex(m_spatialite);
}

bool SqliteReadConnection::begin()
{
    return sqlite3_exec(handle(), "begin", nullptr, nullptr, nullptr) == SQLITE_OK;
}

void SqliteReadConnection::end()
{
    for (auto &[sql, statement] : m_statements) {
        sqlite3_reset(statement.get());
        sqlite3_clear_bindings(statement.get());
    }
    if (!sqlite3_get_autocommit(handle()))
        sqlite3_exec(handle(), "commit", nullptr, nullptr, nullptr);
}

sqlite3_stmt *SqliteReadConnection::statement(const QString &sql)
{
    const auto found = m_statements.find(sql);
    if (found != m_statements.end())
        return found->second.get();
    // The whole cache is dropped when a ninth text comes, which finalises statements handed out
    // earlier; their pointers must not be used after that.
    if (m_statements.size() >= KeptStatements)
        m_statements.clear();
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt *raw = nullptr;
    sqlite3_prepare_v2(handle(), text.constData(), int(text.size()), &raw, nullptr);
    if (!raw)
        return nullptr;
    return m_statements.emplace(sql, handles::SqliteStatement(raw)).first->second.get();
}

} // namespace norvia
