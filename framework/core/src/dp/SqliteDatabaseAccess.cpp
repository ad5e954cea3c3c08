/*
 * Wraps an SQLite connection and its prepared statements, turning result codes into exceptions and
 * converting between QVariant and SQLite's storage classes. The connection is opened and checked
 * in the constructor, and prepare hands out statements that work on it. A statement is bound,
 * stepped with moveNext, read row by row and reset before it is used with new values. Depending on
 * the locking mode, calls are guarded either by one recursive mutex shared by the connection and
 * its statements or by SQLite's own mutex.
 */
#include <norvia/dp/SqliteDatabaseAccess.h>

#include <norvia/handles/Handles.h>

#include <QCoreApplication>
#include <QFileInfo>

#include <cmath>
#include <limits>

namespace norvia::err {

// The message of the connection's latest failure is appended. It must be fetched before another
// call on the same connection replaces it.
SqliteException::SqliteException(sqlite3 *database, const QString &message)
    : std::runtime_error((message + QStringLiteral(": ") + QString::fromUtf8(sqlite3_errmsg(database))).toStdString())
{
}

SqliteException::SqliteException(const QString &message) : std::runtime_error(message.toStdString()) {}

} // namespace norvia::err

namespace norvia::dp {

namespace {

// How long SQLite keeps retrying on a locked database before it reports it as busy.
constexpr int busyTimeoutMs = 5000;

QString quoted(const QString &text, QChar quote)
{
    QString inner = text;
    // Inner quotes are doubled, so a"b becomes "a""b" when quoted as an identifier.
    inner.replace(quote, QString(2, quote));
    return quote + inner + quote;
}

} // namespace

// The statement's lock over one call, when it has one.
class SqliteStatementAccess::Hold
{
public:
    // A null lock makes the guard do nothing; that is the case when SQLite does the locking
    // itself.
    explicit Hold(std::recursive_mutex *lock) : m_lock(lock)
    {
        if (m_lock)
            m_lock->lock();
    }
    ~Hold()
    {
        if (m_lock)
            m_lock->unlock();
    }
    // A copy would unlock the same mutex a second time.
    Hold(const Hold &) = delete;
    Hold &operator=(const Hold &) = delete;

private:
    std::recursive_mutex *m_lock;
};

SqliteStatementAccess::SqliteStatementAccess(sqlite3 *database, const QString &sql, std::recursive_mutex *lock)
    : m_database(database), m_lock(lock)
{
    const Hold hold(m_lock);
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt *raw = nullptr;
    const int rc = sqlite3_prepare_v2(database, text.constData(), text.size(), &raw, nullptr);
    // Owns the raw statement until release below. The destructor does not run when a constructor
    // throws, so without this guard the statement could leak.
    handles::SqliteStatement statement(raw);
    if (rc != SQLITE_OK)
        throw err::SqliteException(database, QStringLiteral("Cannot prepare \"%1\"").arg(sql));
    // Empty text or a mere comment compiles without an error but yields no statement.
    if (!statement)
        throw err::SqliteException(QStringLiteral("No statement in \"%1\"").arg(sql));
    m_statement = statement.release();
}

// The statement goes with the access.
SqliteStatementAccess::~SqliteStatementAccess()
{
    // Locals are destroyed in reverse order, so the statement is finalized while the lock is still
    // held. Swapping these two lines would finalize it after unlocking.
    const Hold hold(m_lock);
    const handles::SqliteStatement statement(m_statement);
}

// Parameter indexes start at 1, as in SQLite, whereas the column numbers in read start at 0.
void SqliteStatementAccess::bind(int index, const QVariant &value)
{
    const Hold hold(m_lock);
    int rc = SQLITE_OK;
    if (!value.isValid() || value.isNull()) {
        rc = sqlite3_bind_null(m_statement, index);
    } else {
        switch (value.userType()) {
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar:
        case QMetaType::Long:
            rc = sqlite3_bind_int64(m_statement, index, value.toLongLong());
            break;
        case QMetaType::ULongLong:
        case QMetaType::ULong:
            // SQLite integers are signed 64-bit. A value from 9223372036854775808 up would turn
            // negative, so it is stored as a double and may lose its last digits.
            if (value.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
                rc = sqlite3_bind_double(m_statement, index, value.toDouble());
            else
                rc = sqlite3_bind_int64(m_statement, index, value.toLongLong());
            break;
        case QMetaType::Double:
        case QMetaType::Float: {
            const double x = value.toDouble();
            // SQLite has no stored form for NaN, so it becomes NULL.
            rc = std::isnan(x) ? sqlite3_bind_null(m_statement, index) : sqlite3_bind_double(m_statement, index, x);
            break;
        }
        case QMetaType::QByteArray: {
            const QByteArray bytes = value.toByteArray();
            // SQLITE_TRANSIENT makes SQLite take its own copy; bytes is gone before the statement
            // runs.
            rc = sqlite3_bind_blob64(m_statement, index, bytes.constData(), sqlite3_uint64(bytes.size()),
                                     SQLITE_TRANSIENT);
            break;
        }
        default: {
            const QString text = value.toString();
            // The length is in bytes, two for each UTF-16 unit: "abc" is passed as 6. Types
            // without a case of their own, such as dates, arrive here as text.
            rc = sqlite3_bind_text16(m_statement, index, text.utf16(), text.size() * 2, SQLITE_TRANSIENT);
        }
        }
    }
    if (rc != SQLITE_OK)
        throw err::SqliteException(m_database, QStringLiteral("Cannot bind parameter %1").arg(index));
}

// True means a row is ready for read, false that the statement has finished. A statement without
// rows does its work in the first call and returns false.
bool SqliteStatementAccess::moveNext()
{
    const Hold hold(m_lock);
    const int rc = sqlite3_step(m_statement);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    throw err::SqliteException(m_database, QStringLiteral("Cannot run \"%1\"").arg(sqlite3_sql(m_statement)));
}

// The type comes from the value in the current row, not from the column's declaration. Text and
// blobs are copied, because SQLite's buffers do not outlast the next step or reset. NULL gives an
// invalid QVariant.
QVariant SqliteStatementAccess::read(int column) const
{
    const Hold hold(m_lock);
    switch (sqlite3_column_type(m_statement, column)) {
    case SQLITE_INTEGER:
        return qlonglong(sqlite3_column_int64(m_statement, column));
    case SQLITE_FLOAT:
        return sqlite3_column_double(m_statement, column);
    case SQLITE_TEXT:
        return QString(reinterpret_cast<const QChar *>(sqlite3_column_text16(m_statement, column)),
                       sqlite3_column_bytes16(m_statement, column) / 2);
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char *>(sqlite3_column_blob(m_statement, column)),
                          sqlite3_column_bytes(m_statement, column));
    default:
        return QVariant();
    }
}

void SqliteStatementAccess::bindText(int index, const QString &text) { bind(index, text); }

int SqliteStatementAccess::columnCount() const
{
    const Hold hold(m_lock);
    return sqlite3_column_count(m_statement);
}

QString SqliteStatementAccess::columnName(int column) const
{
    const Hold hold(m_lock);
    return QString::fromUtf8(sqlite3_column_name(m_statement, column));
}

QString SqliteStatementAccess::tableForColumnName(int column) const
{
    const Hold hold(m_lock);
    // SQLite returns null for a column that is an expression, and the result is then a null
    // string.
    return QString::fromUtf8(sqlite3_column_table_name(m_statement, column));
}

void SqliteStatementAccess::reset()
{
    const Hold hold(m_lock);
    // Resetting keeps the bound values, so they are cleared separately. The return code only
    // repeats the failure of the last step, which moveNext has already thrown.
    sqlite3_reset(m_statement);
    sqlite3_clear_bindings(m_statement);
}

sqlite3_stmt *SqliteStatementAccess::handle() const { return m_statement; }

struct SqliteDatabaseAccess::Handle
{
    handles::SqliteDatabase database;
};

SqliteDatabaseAccess::SqliteDatabaseAccess(const QString &path, OpenMode mode, Locking locking)
    : m_handle(new Handle), m_path(path), m_locking(locking)
{
    // SQLite's own answer for a missing file is a bare "unable to open database file".
    if (mode != CreateReadWrite && !QFileInfo(path).isFile())
        throw err::SqliteException(
            QCoreApplication::translate("SqliteDatabaseAccess", "Не удалось открыть \"%1\": файл не существует").arg(path));
    // With LockedByAccess SQLite's own connection mutex is turned off, so use from several threads
    // relies on m_lock.
    int flags = locking == LockedByAccess ? SQLITE_OPEN_NOMUTEX : SQLITE_OPEN_FULLMUTEX;
    if (mode == ReadOnly)
        flags |= SQLITE_OPEN_READONLY;
    else
        flags |= SQLITE_OPEN_READWRITE | (mode == CreateReadWrite ? SQLITE_OPEN_CREATE : 0);
    sqlite3 *raw = nullptr;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &raw, flags, nullptr);
    // SQLite usually hands out a connection even when opening fails. It is stored before rc is
    // tested, because it must be closed and still supplies the error message.
    m_handle->database.reset(raw);
    if (rc != SQLITE_OK)
        throw err::SqliteException(raw, QCoreApplication::translate("SqliteDatabaseAccess", "Не удалось открыть \"%1\"").arg(path));
    // Set before the check below, so that the check also waits for a database locked by another
    // process.
    sqlite3_busy_timeout(raw, busyTimeoutMs);
    if (mode != CreateReadWrite) {
        // SQLite reads the header lazily: a file that is no database fails here, not on first use.
        const int check = sqlite3_exec(raw, "select count(*) from sqlite_master", nullptr, nullptr, nullptr);
        if (check != SQLITE_OK)
            throw err::SqliteException(raw, QCoreApplication::translate("SqliteDatabaseAccess", "Не удалось открыть \"%1\"").arg(path));
    }
}

SqliteDatabaseAccess::~SqliteDatabaseAccess() = default;

sqlite3 *SqliteDatabaseAccess::handle() const { return m_handle->database.get(); }

bool SqliteDatabaseAccess::isReadOnly() const
{
    const std::lock_guard<std::recursive_mutex> hold(m_lock);
    // Asks SQLite rather than the open mode: a write-protected file opened for writing can end up
    // read-only.
    return sqlite3_db_readonly(handle(), "main") == 1;
}

QString SqliteDatabaseAccess::quoteId(const QString &name) { return quoted(name, QLatin1Char('"')); }

QString SqliteDatabaseAccess::quoteLiteral(const QString &text) { return quoted(text, QLatin1Char('\'')); }

// Savepoints carry names and can be nested, which a plain Begin does not allow.
void SqliteDatabaseAccess::beginTransaction(const QString &name) { exec(QStringLiteral("Savepoint ") + quoteId(name)); }

void SqliteDatabaseAccess::commitTransaction(const QString &name) { exec(QStringLiteral("Release ") + quoteId(name)); }

void SqliteDatabaseAccess::rollbackTransaction(const QString &name)
{
    exec(QStringLiteral("Rollback To ") + quoteId(name));
    // Rolling back to a savepoint undoes the changes but leaves it open, so it still has to be
    // released.
    exec(QStringLiteral("Release ") + quoteId(name));
}

void SqliteDatabaseAccess::exec(const QString &sql)
{
    const std::lock_guard<std::recursive_mutex> hold(m_lock);
    char *message = nullptr;
    const int rc = sqlite3_exec(handle(), sql.toUtf8().constData(), nullptr, nullptr, &message);
    // Frees the message when the function ends, which is after the exception text has been built
    // from it.
    handles::SqliteText owned(message);
    if (rc != SQLITE_OK)
        throw err::SqliteException(QStringLiteral("Cannot run \"%1\": %2").arg(sql, QString::fromUtf8(message)));
}

std::unique_ptr<SqliteStatementAccess> SqliteDatabaseAccess::prepare(const QString &sql)
{
    // The statement borrows the connection and perhaps its mutex, so it must be destroyed before
    // this object.
    return std::make_unique<SqliteStatementAccess>(handle(), sql, m_locking == LockedByAccess ? &m_lock : nullptr);
}

} // namespace norvia::dp
