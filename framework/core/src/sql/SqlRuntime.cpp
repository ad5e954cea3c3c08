/*
 * Converts between QString and std::wstring for the SQL runtime, whose own part here is a plain
 * QObject.
 */
#include <norvia/core/sql/SqlRuntime.h>

namespace norvia::sql {

SqlRuntime::SqlRuntime(QObject *parent) : QObject(parent) {}
SqlRuntime::~SqlRuntime() = default;

std::wstring toSqlString(const QString &text) { return text.toStdWString(); }
QString fromSqlString(const std::wstring &text) { return QString::fromStdWString(text); }

} // namespace norvia::sql
