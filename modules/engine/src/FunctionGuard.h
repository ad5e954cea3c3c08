/*
 * Runs a function body and turns whatever it throws into an error result on its SQLite context,
 * with small helpers for text, errors and nulls.
 */
#pragma once
// The boundary between SQL functions and SQLite: no exception crosses it.

#include <QString>

#include <sqlite3.h>

#include <exception>
#include <new>

namespace norvia::engine::detail {

template <class Body>
void guarded(sqlite3_context *context, Body &&body) noexcept
{
    // bad_alloc comes first because it is a std::exception too.
    try {
        body();
    } catch (const std::bad_alloc &) {
        sqlite3_result_error_nomem(context);
    } catch (const std::exception &e) {
        sqlite3_result_error(context, e.what(), -1);
    } catch (...) {
        sqlite3_result_error(context, "Unknown exception", -1);
    }
}

inline void resultText(sqlite3_context *context, const QString &text)
{
    // The size is in bytes, two per QChar. SQLITE_TRANSIENT makes SQLite copy the text before this
    // returns.
    sqlite3_result_text16(context, text.utf16(), text.size() * int(sizeof(QChar)), SQLITE_TRANSIENT);
}

inline void resultError(sqlite3_context *context, const char *text) { sqlite3_result_error(context, text, -1); }

inline bool isNull(sqlite3_value *value) { return sqlite3_value_type(value) == SQLITE_NULL; }

} // namespace norvia::engine::detail
