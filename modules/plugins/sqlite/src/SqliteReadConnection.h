#pragma once
// A read-only connection to a data source's file beside its own, set up
// as that one is for reading (pages through a mapping, SpatiaLite's
// functions and the provider's own, GeoPackage mode where the source has
// it), keeping the statements it ran for the next read. Used by one thread
// at a time; between reads a data source keeps a few for later ones.

#include <norvia/handles/Handles.h>

#include <QString>

#include <map>
#include <memory>

namespace norvia {

class SqliteReadConnection
{
public:
    // Throws err::SqliteException when the file does not open.
    SqliteReadConnection(const QString &file, bool gpkgMode);
    ~SqliteReadConnection();
    SqliteReadConnection(const SqliteReadConnection &) = delete;
    SqliteReadConnection &operator=(const SqliteReadConnection &) = delete;

    sqlite3 *handle() const { return m_database.get(); }
    // A read transaction (its shared lock comes with its first read); false when it cannot begin.
    bool begin();
    // Ends the read transaction, letting its lock go.
    void end();
    // The prepared statement of the text, made once; null when it does not prepare.
    sqlite3_stmt *statement(const QString &sql);

private:
    handles::SqliteDatabase m_database;
    void *m_spatialite = nullptr;
    std::map<QString, handles::SqliteStatement> m_statements;
};

} // namespace norvia
