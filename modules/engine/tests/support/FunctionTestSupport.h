/*
 * Turns one SQL text into a value that a test can compare and print. eval, query and evalOn all
 * end in queryOn, which prepares the text, steps once and converts the first column of the row
 * into an Outcome. The small builders integer, real, text, null and error make the same type for
 * the expected side. FunctionDb registers the functions with the address of its own cache, the one
 * that cache() hands out to a test. DefaultLocale swaps the process-wide locale around a check.
 */
#pragma once
// A fresh in-memory SQLite database with the engine's function library
// registered (an engine cache as user data), and the outcome of one SQL
// expression: its storage class and value, or the statement's error text.

#include "EngineTestSupport.h"

#include <norvia/engine/EngineFunctions.h>

#include <QLocale>
#include <QString>
#include <QVariant>

#include <ostream>

namespace norvia::engine::testing {

// What a case expects; Error carries the exact message.
enum class Storage { Integer = SQLITE_INTEGER, Real = SQLITE_FLOAT, Text = SQLITE_TEXT, Null = SQLITE_NULL, Error = 0 };

struct Outcome
{
    Storage storage = Storage::Null;
    QVariant value; // qlonglong, double, QString or the error text

    bool operator==(const Outcome &other) const
    {
        // The storage class goes first, so integer(1) and real(1.0) differ although the numbers
        // agree.
        if (storage != other.storage)
            return false;
        // There is no tolerance: a result of 0.30000000000000004 does not equal real(0.3).
        if (storage == Storage::Real)
            return value.toDouble() == other.value.toDouble();
        return storage == Storage::Null || value == other.value;
    }
};

inline std::ostream &operator<<(std::ostream &out, const Outcome &o)
{
    // Indexed by the number of the SQLite storage class, with Error at 0. "blob" holds place 4 so
    // that SQLITE_NULL, which is 5, finds "null".
    static const char *const names[] = {"error", "integer", "real", "text", "blob", "null"};
    return out << names[int(o.storage)] << " " << o.value.toString().toStdString();
}

inline Outcome integer(qlonglong n) { return {Storage::Integer, n}; }
inline Outcome real(double x) { return {Storage::Real, x}; }
inline Outcome text(const QString &t) { return {Storage::Text, t}; }
inline Outcome text(const char *t) { return {Storage::Text, QString::fromUtf8(t)}; }
inline Outcome null() { return {Storage::Null, {}}; }
inline Outcome error(const char *message) { return {Storage::Error, QString::fromUtf8(message)}; }

class FunctionDb
{
public:
    FunctionDb()
    {
        sqlite3 *raw = nullptr;
        sqlite3_open(":memory:", &raw);
        m_db.reset(raw);
        if (!registerFunctions(raw, &m_cache))
            ADD_FAILURE() << "registration failed: " << sqlite3_errmsg(raw);
    }

    sqlite3 *db() const { return m_db.get(); }
    EngineCache &cache() { return m_cache; }

    // "Select <expression>" on this database.
    Outcome eval(const QString &expression) const { return query(QStringLiteral("Select ") + expression); }

    Outcome query(const QString &sql) const { return queryOn(m_db.get(), sql); }
    static Outcome evalOn(sqlite3 *db, const QString &expression) { return queryOn(db, QStringLiteral("Select ") + expression); }

    static Outcome queryOn(sqlite3 *db, const QString &sql)
    {
        sqlite3_stmt *raw = nullptr;
        const QByteArray utf8 = sql.toUtf8();
        if (sqlite3_prepare_v2(db, utf8.constData(), -1, &raw, nullptr) != SQLITE_OK)
            return {Storage::Error, QString::fromUtf8(sqlite3_errmsg(db))};
        const handles::SqliteStatement statement(raw);
        const int rc = sqlite3_step(raw);
        // A statement that ends without a row gives null(), the same as a row that holds NULL;
        // other codes carry the connection's message.
        if (rc != SQLITE_ROW)
            return rc == SQLITE_DONE ? null() : Outcome{Storage::Error, QString::fromUtf8(sqlite3_errmsg(db))};
        switch (sqlite3_column_type(raw, 0)) {
        case SQLITE_INTEGER:
            return integer(sqlite3_column_int64(raw, 0));
        case SQLITE_FLOAT:
            return real(sqlite3_column_double(raw, 0));
        case SQLITE_TEXT:
            return text(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(raw, 0))));
        case SQLITE_NULL:
            return null();
        default:
            return {Storage::Error, QStringLiteral("unexpected blob")};
        }
    }

private:
    // Declared before m_db and so destroyed after it: the registered functions were given this
    // address and need it for as long as the connection lives.
    TestCache m_cache;
    handles::SqliteDatabase m_db;
};

// Sets the default locale for the scope.
class DefaultLocale
{
public:
    explicit DefaultLocale(const QLocale &locale) { QLocale::setDefault(locale); }
    ~DefaultLocale() { QLocale::setDefault(m_old); }
    DefaultLocale(const DefaultLocale &) = delete;
    DefaultLocale &operator=(const DefaultLocale &) = delete;

private:
    // Default construction copies the current default locale, and it happens before the
    // constructor's body sets the new one.
    QLocale m_old;
};

} // namespace norvia::engine::testing
