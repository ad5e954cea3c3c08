/*
 * Opens a SQLite database with SpatiaLite attached and gives the connection two SQL functions that
 * test a stored geometry blob against a box. It keeps used statements by their text and spare read
 * connections for reuse, and turns geometries and styles into column values. Range reads are
 * registered here; when SQLite finds the database locked, the busy handler first has them finish
 * and otherwise waits in growing steps, for five seconds at most.
 */
#include "AmbrelDatabaseAccess.h"

#include "SqliteGeometryCodec.h"
#include "SqliteRangeRead.h"
#include "SqliteReadConnection.h"

#include <norvia/render/MapBasicRenditionAttributeDefinition.h>

#include <sqlite3.h>

#include <spatialite.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace norvia {

namespace {

// NorviaGpkgMeetsBox(blob, x1, y1, x2, y2): 1 when the GeoPackage blob's
// vertices meet the box, else 0; what SpatiaLite's MBR test over
// GeomFromGPB answers, without building the geometry.
void gpkgMeetsBox(sqlite3_context *context, int, sqlite3_value **arguments)
{
    if (sqlite3_value_type(arguments[0]) != SQLITE_BLOB) {
        sqlite3_result_int(context, 0);
        return;
    }
    const QRectF box(QPointF(sqlite3_value_double(arguments[1]), sqlite3_value_double(arguments[2])),
                     QPointF(sqlite3_value_double(arguments[3]), sqlite3_value_double(arguments[4])));
    const bool meets = SqliteGeometryCodec::gpkgMeetsBox(static_cast<const char *>(sqlite3_value_blob(arguments[0])),
                                                         sqlite3_value_bytes(arguments[0]), box);
    sqlite3_result_int(context, meets ? 1 : 0);
}

// NorviaSpatialiteMeetsBox(blob, x1, y1, x2, y2): MbrIntersects(blob,
// BuildMbr(x1, y1, x2, y2)) = 1 from the blob's header without making either
// geometry; NULL where SpatiaLite's own test must answer.
void spatialiteMeetsBox(sqlite3_context *context, int, sqlite3_value **arguments)
{
    if (sqlite3_value_type(arguments[0]) != SQLITE_BLOB)
        return sqlite3_result_null(context);
    double corners[4];
    for (int i = 0; i < 4; ++i) {
        const int type = sqlite3_value_type(arguments[i + 1]);
        if (type != SQLITE_FLOAT && type != SQLITE_INTEGER)
            return sqlite3_result_null(context);
        corners[i] = sqlite3_value_double(arguments[i + 1]);
    }
    // The corners may come in either order, so they are sorted: 10, 20, 0, 5 becomes the box from
    // (0, 5) to (10, 20).
    const QRectF box(QPointF(std::min(corners[0], corners[2]), std::min(corners[1], corners[3])),
                     QPointF(std::max(corners[0], corners[2]), std::max(corners[1], corners[3])));
    const std::optional<bool> meets = SqliteGeometryCodec::spatialiteMeetsBox(
        static_cast<const char *>(sqlite3_value_blob(arguments[0])), sqlite3_value_bytes(arguments[0]), box);
    if (!meets)
        return sqlite3_result_null(context);
    sqlite3_result_int(context, *meets ? 1 : 0);
}

} // namespace

AmbrelDatabaseAccess::AmbrelDatabaseAccess(const QString &path, OpenMode mode)
    : dp::SqliteDatabaseAccess(path, mode, LockedByAccess)
{
    m_spatialite = spatialite_alloc_connection();
    spatialite_init_ex(handle(), m_spatialite, 0);
    // Windows read rows scattered over the file: pages come from a mapping
    // instead of one read call each.
    exec(QStringLiteral("pragma mmap_size = 1073741824"));
    addOwnFunctions(handle());
    // SQLite keeps one busy handler per connection, so setting a busy timeout later would replace
    // this one. It holds this object's address until the destructor takes it out.
    sqlite3_busy_handler(handle(), &AmbrelDatabaseAccess::busy, this);
}

void AmbrelDatabaseAccess::addOwnFunctions(sqlite3 *database)
{
    sqlite3_create_function_v2(database, "NorviaGpkgMeetsBox", 5, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                               gpkgMeetsBox, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(database, "NorviaSpatialiteMeetsBox", 5, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                               spatialiteMeetsBox, nullptr, nullptr, nullptr);
}

void AmbrelDatabaseAccess::enableGpkgMode()
{
    exec(QStringLiteral("SELECT EnableGpkgMode()"));
    // The kept read connections were opened in the former mode, so they are dropped under the same
    // lock that sets the flag; the next takeReadConnection() then opens one in the new mode.
    const std::lock_guard<std::mutex> lock(m_readConnectionsMutex);
    m_gpkgMode = true;
    m_readConnections.clear();
}

std::unique_ptr<SqliteReadConnection> AmbrelDatabaseAccess::takeReadConnection()
{
    bool gpkgMode = false;
    {
        const std::lock_guard<std::mutex> lock(m_readConnectionsMutex);
        if (!m_readConnections.empty()) {
            std::unique_ptr<SqliteReadConnection> kept = std::move(m_readConnections.back());
            m_readConnections.pop_back();
            return kept;
        }
        // The flag is copied under the lock, but the file is opened after its release, so other
        // threads need not wait for that.
        gpkgMode = m_gpkgMode;
    }
    const char *file = sqlite3_db_filename(handle(), "main");
    // An in-memory or temporary database has no file name, and a second connection could not see
    // its data; the caller must be ready for null.
    if (!file || !*file)
        return nullptr;
    return std::make_unique<SqliteReadConnection>(QString::fromUtf8(file), gpkgMode);
}

void AmbrelDatabaseAccess::giveBackReadConnection(std::unique_ptr<SqliteReadConnection> connection)
{
    constexpr std::size_t kept = 8;
    const std::lock_guard<std::mutex> lock(m_readConnectionsMutex);
    if (connection && m_readConnections.size() < kept)
        m_readConnections.push_back(std::move(connection));
}

AmbrelDatabaseAccess::~AmbrelDatabaseAccess()
{
    // The handler goes first because it points at this object. The kept statements are freed here
    // while the connection of the base class still exists.
    sqlite3_busy_handler(handle(), nullptr, nullptr);
    m_readConnections.clear();
    m_kept.clear();
    spatialite_cleanup_ex(m_spatialite);
}

std::unique_ptr<dp::SqliteStatementAccess> AmbrelDatabaseAccess::takeStatement(const QString &sql)
{
    const auto found = m_kept.find(sql);
    if (found == m_kept.end())
        return prepare(sql);
    std::unique_ptr<dp::SqliteStatementAccess> statement = std::move(found->second);
    // The statement leaves the map while in use, so two users of one text do not share it: the
    // second finds nothing and prepares its own.
    m_kept.erase(found);
    return statement;
}

void AmbrelDatabaseAccess::keepStatement(const QString &sql, std::unique_ptr<dp::SqliteStatementAccess> statement)
{
    constexpr std::size_t keptTexts = 8;
    // Nothing is evicted: a second copy of a text, or a ninth text, is simply freed.
    if (!statement || m_kept.count(sql) || m_kept.size() >= keptTexts)
        return;
    // A statement stopped midway would keep its read transaction open while it lies unused.
    statement->reset();
    m_kept.emplace(sql, std::move(statement));
}

serialization::SerializablePtr AmbrelDatabaseAccess::readGeometry(const QVariant &stored,
                                                                  SqliteGeometryAttributeDefinition::FormatGeometry format,
                                                                  const cs::CoordSystemPtr &system) const
{
    return SqliteGeometryCodec::decode(stored, format, system);
}

void AmbrelDatabaseAccess::bindGeometry(dp::SqliteStatementAccess &statement, int index,
                                        const SqliteGeometryAttributeDefinition &definition, const QVariant &value,
                                        const QVariant &stored)
{
    statement.bind(index, SqliteGeometryCodec::encode(value, definition.formatGeometry(), definition.srid(),
                                                      definition.dimension(), stored));
}

void AmbrelDatabaseAccess::bindStyle(dp::SqliteStatementAccess &statement, int index, const QVariant &value)
{
    const QString text = render::MapBasicRenditionAttributeDefinition::variantToMbString(value);
    // A value without style text is bound as NULL, not as an empty string.
    statement.bind(index, text.isEmpty() ? QVariant() : QVariant(text));
}

// The pointer is not owned: the read must be removed before it is destroyed, or finishRangeReads()
// would call a dead object.
void AmbrelDatabaseAccess::addRangeRead(SqliteRangeRead *read)
{
    const std::lock_guard<std::mutex> lock(m_rangeReadsMutex);
    m_rangeReads.push_back(read);
}

void AmbrelDatabaseAccess::removeRangeRead(SqliteRangeRead *read)
{
    const std::lock_guard<std::mutex> lock(m_rangeReadsMutex);
    m_rangeReads.erase(std::remove(m_rangeReads.begin(), m_rangeReads.end(), read), m_rangeReads.end());
}

// True when at least one finishAhead() returned true. The call stands before the || so that it
// runs for each read even after an earlier one succeeded. It runs under the mutex, so it must not
// call removeRangeRead(), which would lock it again.
bool AmbrelDatabaseAccess::finishRangeReads()
{
    const std::lock_guard<std::mutex> lock(m_rangeReadsMutex);
    bool finished = false;
    for (SqliteRangeRead *read : m_rangeReads)
        finished = read->finishAhead() || finished;
    return finished;
}

// SQLite calls this while a lock blocks it; 1 means try again, 0 means give up with SQLITE_BUSY.
// tries counts the earlier calls for the same lock, from 0.
int AmbrelDatabaseAccess::busy(void *access, int tries)
{
    // A range read may have been what held the lock, so after finishing one SQLite tries again at
    // once without a sleep.
    if (static_cast<AmbrelDatabaseAccess *>(access)->finishRangeReads())
        return 1;
    // Otherwise waits as SQLite's own busy timeout does, as long as the framework's connections wait.
    constexpr int timeoutMs = 5000;
    static constexpr int delays[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
    static constexpr int totals[] = {0, 1, 3, 8, 18, 33, 53, 78, 103, 128, 178, 228};
    constexpr int known = int(sizeof delays / sizeof delays[0]);
    int delay = delays[std::min(tries, known - 1)];
    // totals[i] is the sum of the delays before step i, so the time is computed from tries and not
    // measured. For tries = 12 it is 228 + 100 * (12 - 11) = 328 ms.
    const int waited = tries < known ? totals[tries] : totals[known - 1] + delay * (tries - (known - 1));
    // The last sleep is cut to fit: at tries = 58 waited is 4928, so the delay shrinks from 100 to
    // 72; at 59 waited is 5028, the delay becomes negative and the handler gives up.
    if (waited + delay > timeoutMs)
        delay = timeoutMs - waited;
    if (delay <= 0)
        return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    return 1;
}

} // namespace norvia
