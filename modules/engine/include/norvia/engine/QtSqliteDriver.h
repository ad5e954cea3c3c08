#pragma once
// The Qt SQL driver "QTSQLITE": Qt's own SQLite driver plug-in ("QSQLITE"),
// loaded from Qt's plug-in path and registered under our name. It links the
// distribution's SQLite, as SpatiaLite and the engine do, so its handle() is
// a sqlite3* our own calls may use.

#include <QString>

namespace norvia::engine {

inline const QString QtSqliteDriverName = QStringLiteral("QTSQLITE");

// Registers the driver once per process; later calls do nothing.
void registerQtSqliteDriver();

} // namespace norvia::engine
