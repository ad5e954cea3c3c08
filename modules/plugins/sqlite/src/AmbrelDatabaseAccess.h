#pragma once
// The connection of one SQLite data source: the framework's SQLite access
// with a SpatiaLite connection on the same handle (its SQL functions, never
// extension loading) and the decoding of stored geometries in their five
// storage forms. SQLite's own per-call locking is left out: the access's
// lock serialises the connection (every statement call, and a row's values
// read as one hold), so SpatiaLite's per-connection state is never used by
// two threads.

#include "SqliteGeometryAttributeDefinition.h"

#include <norvia/dp/SqliteDatabaseAccess.h>
#include <norvia/serialization/Serializable.h>

#include <QVariant>

#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace norvia {

class SqliteRangeRead;
class SqliteReadConnection;

class AmbrelDatabaseAccess : public dp::SqliteDatabaseAccess
{
public:
    AmbrelDatabaseAccess(const QString &path, OpenMode mode);
    ~AmbrelDatabaseAccess();

    std::recursive_mutex &databaseMutex() { return lock(); }

    // The provider's own SQL functions, on this connection and on the others of its file.
    static void addOwnFunctions(sqlite3 *database);
    // SpatiaLite's GeoPackage mode, here and on the connections handed out later.
    void enableGpkgMode();

    // A prepared statement of the text: one a finished cursor gave back, else
    // a new one. Called, like keepStatement, under the database mutex.
    std::unique_ptr<dp::SqliteStatementAccess> takeStatement(const QString &sql);
    // Keeps a statement whose rows are done for the next cursor of the same
    // text (windows of a map differ in their bound numbers only); a few texts at most.
    void keepStatement(const QString &sql, std::unique_ptr<dp::SqliteStatementAccess> statement);

    // The geometry of a stored value; null for NULL or an empty shape. Throws
    // std::runtime_error for a value that is no geometry of the format.
    serialization::SerializablePtr readGeometry(const QVariant &stored,
                                                SqliteGeometryAttributeDefinition::FormatGeometry format,
                                                const cs::CoordSystemPtr &system) const;
    // Binds a geometry in the column's storage form and dimensions (1-based
    // index), with the heights and measures of `stored`, the row's value
    // before the edit; only a null value binds NULL, a value that cannot be stored throws.
    static void bindGeometry(dp::SqliteStatementAccess &statement, int index,
                             const SqliteGeometryAttributeDefinition &definition, const QVariant &value,
                             const QVariant &stored = QVariant());
    // Binds a style as its MapBasic text, an empty one as NULL.
    static void bindStyle(dp::SqliteStatementAccess &statement, int index, const QVariant &value);

    // Reads of the file on connections of their own. A write of this
    // connection that finds the file busy first has them finish ahead of
    // their callers, so their shared locks never keep it waiting.
    void addRangeRead(SqliteRangeRead *read);
    void removeRangeRead(SqliteRangeRead *read);
    // A read-only connection of the file, kept from an earlier read or new;
    // null for a file of no name (in memory, temporary). Throws when it cannot open.
    std::unique_ptr<SqliteReadConnection> takeReadConnection();
    // Back once its read transaction ended; a few are kept.
    void giveBackReadConnection(std::unique_ptr<SqliteReadConnection> connection);

private:
    static int busy(void *access, int tries);
    // Whether any reader had connections to let go.
    bool finishRangeReads();

    std::mutex m_rangeReadsMutex;
    std::vector<SqliteRangeRead *> m_rangeReads;
    bool m_gpkgMode = false;
    std::mutex m_readConnectionsMutex;
    std::vector<std::unique_ptr<SqliteReadConnection>> m_readConnections;
    void *m_spatialite = nullptr;
    // Destroyed before the connection closes.
    std::map<QString, std::unique_ptr<dp::SqliteStatementAccess>> m_kept;
};

} // namespace norvia
