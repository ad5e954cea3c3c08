#pragma once
// One SQLite database file, with named transactions (savepoints, so they
// nest), statements run at once and prepared statements read row by row.
// CreateReadWrite makes a missing file; the other modes never create one and
// refuse a file that is no database with SQLite's own text. A file the
// process may not write opens read-only (isReadOnly). Busy files are waited
// for a while before "database is locked".
//
// Failures throw err::SqliteException with SQLite's message. Statements
// must go before their database.
//
// Threads: by default SQLite locks the connection around each of its calls.
// A connection opened `LockedByAccess` leaves SQLite's lock out and is
// serialised by the access's own recursive lock instead: every call of the
// access and of its statements holds it, and a caller holds it over a run of
// raw calls on handle() (a row's columns, a save) that must not interleave
// with another thread's, paying for one lock where SQLite took one per column.

#include <QString>
#include <QVariant>

#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace norvia::err {

// An SQLite failure: SQLite's error message after ours.
class SqliteException : public std::runtime_error
{
public:
    SqliteException(sqlite3 *database, const QString &message);
    explicit SqliteException(const QString &message);
};

} // namespace norvia::err

namespace norvia::dp {

class SqliteStatementAccess
{
public:
    // `lock`: held by each call of the statement; null when SQLite locks the connection itself.
    SqliteStatementAccess(sqlite3 *database, const QString &sql, std::recursive_mutex *lock = nullptr);
    ~SqliteStatementAccess();
    SqliteStatementAccess(const SqliteStatementAccess &) = delete;
    SqliteStatementAccess &operator=(const SqliteStatementAccess &) = delete;

    // Binds a value to the 1-based parameter: integers, doubles (NaN binds
    // NULL), byte arrays as blobs, anything else as text; invalid is NULL.
    void bind(int index, const QVariant &value);
    // Steps to the next row; false once the rows end.
    bool moveNext();
    // Column of the current row: qlonglong, double, QString, QByteArray or invalid.
    QVariant read(int column) const;
    void bindText(int index, const QString &text);
    int columnCount() const;
    QString columnName(int column) const;
    // The table the column of the result comes from; empty for an expression.
    QString tableForColumnName(int column) const;
    // Makes the statement ready to run again with new bindings.
    void reset();
    sqlite3_stmt *handle() const;

private:
    class Hold;
    sqlite3 *m_database;
    sqlite3_stmt *m_statement = nullptr;
    std::recursive_mutex *m_lock;
};

class SqliteDatabaseAccess
{
public:
    enum OpenMode { CreateReadWrite, ReadWrite, ReadOnly };
    enum Locking { LockedBySqlite, LockedByAccess };

    explicit SqliteDatabaseAccess(const QString &path, OpenMode mode = CreateReadWrite,
                                  Locking locking = LockedBySqlite);
    ~SqliteDatabaseAccess();
    SqliteDatabaseAccess(const SqliteDatabaseAccess &) = delete;
    SqliteDatabaseAccess &operator=(const SqliteDatabaseAccess &) = delete;

    sqlite3 *handle() const;
    // The lock of a `LockedByAccess` connection (unused by one SQLite locks).
    std::recursive_mutex &lock() const { return m_lock; }
    QString path() const { return m_path; }
    bool isReadOnly() const;

    // "name" with inner quotes doubled; 'text' with inner apostrophes doubled.
    static QString quoteId(const QString &name);
    static QString quoteLiteral(const QString &text);

    // Savepoint of that name; commit releases it, rollback undoes and releases it.
    void beginTransaction(const QString &name);
    void commitTransaction(const QString &name);
    void rollbackTransaction(const QString &name);

    void exec(const QString &sql);
    std::unique_ptr<SqliteStatementAccess> prepare(const QString &sql);

private:
    struct Handle;
    mutable std::recursive_mutex m_lock;
    std::unique_ptr<Handle> m_handle;
    QString m_path;
    Locking m_locking;
};

} // namespace norvia::dp
