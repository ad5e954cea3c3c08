/*
 * Reads a table through several read-only connections at once and returns the rows in row id
 * order. start() takes the connections, checks that they see the same bounds in a file not in WAL
 * mode, cuts the id span into slices and starts one thread for each connection. A thread steps its
 * own slices and hands copied rows to its part's queue in batches; next() empties the queues in
 * slice order. One mutex guards the queues and flags, with one condition for filled queues and one
 * for room in them. Destruction joins the threads before the connections go back.
 */
#include "SqliteRangeRead.h"

#include "AmbrelDatabaseAccess.h"
#include "SqliteReadConnection.h"

#include <norvia/dp/SqliteDatabaseAccess.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <sqlite3.h>

namespace norvia {

namespace {

// Rows and bytes a batch holds at most (rows of big shapes fill one early), and
// batches a part copies ahead of the caller.
constexpr size_t BatchRows = 1024;
constexpr size_t BatchBytes = size_t(1) << 20;
// With four parts up to 16 batches can wait in the queues, about 16 MiB unless single rows are
// very large; finishAhead() lifts the limit.
constexpr size_t BatchesAhead = 4;
// Row ids a slice spans (fewer slices in a sparse table of wide ids):
// enough rows to pay for the seek, few enough that all parts stay busy.
constexpr qint64 RowIdsASlice = 2048;
constexpr qint64 MostSlices = 4096;

struct Batch
{
    std::vector<char> bytes;
    std::vector<size_t> rows;
    bool endsSlice = false;
};

// The bounds' one row; its reading takes the connection's shared lock, held until the read ends.
bool readBounds(SqliteReadConnection &connection, const QString &sql, qint64 &first, qint64 &last)
{
    sqlite3_stmt *bounds = connection.statement(sql);
    // The least id of an empty table is NULL, not an integer, so such a table is refused.
    // Resetting the statement does not free the lock: the transaction opened by begin() keeps it.
    const bool read = bounds && sqlite3_step(bounds) == SQLITE_ROW && sqlite3_column_type(bounds, 0) == SQLITE_INTEGER &&
                      sqlite3_column_type(bounds, 1) == SQLITE_INTEGER;
    if (read) {
        first = sqlite3_column_int64(bounds, 0);
        last = sqlite3_column_int64(bounds, 1);
    }
    if (bounds)
        sqlite3_reset(bounds);
    return read && first <= last;
}

bool inWalMode(SqliteReadConnection &connection)
{
    sqlite3_stmt *mode = connection.statement(QStringLiteral("pragma journal_mode"));
    // A mode that cannot be read counts as WAL, which makes start() refuse instead of reading
    // without a common state.
    if (!mode || sqlite3_step(mode) != SQLITE_ROW)
        return true;
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(mode, 0));
    const bool wal = !text || QByteArray(text).toLower() == "wal";
    sqlite3_reset(mode);
    return wal;
}

} // namespace

// The state shared by the caller and the threads. The public fields are set before the first
// thread starts and are then read without the mutex, except for the queues, end flags and failures
// inside the parts, which need it.
class SqliteRangeRead::Parts
{
public:
    struct Part
    {
        std::unique_ptr<SqliteReadConnection> connection;
        sqlite3_stmt *slice = nullptr;
        std::deque<Batch> full;
        std::vector<Batch> spare;
        // Every slice copied, or a failure; the connection's read has ended then.
        bool ended = false;
        std::exception_ptr failure;
        std::thread thread;
    };

    // Stops the threads (within their batch) and gives the connections back, their reads ended.
    void stop(AmbrelDatabaseAccess &database)
    {
        {
            // Set under the mutex, so a thread that has just tested its condition in hand() cannot
            // miss the wake-up that follows.
            const std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        room.notify_all();
        for (const std::unique_ptr<Part> &part : parts) {
            // A started thread ends its own read on the way out. A part whose thread was not
            // started, as when start() refuses, has its read ended here.
            if (part->thread.joinable())
                part->thread.join();
            else
                part->connection->end();
            database.giveBackReadConnection(std::move(part->connection));
        }
    }

    void run(Part &part, qint64 first)
    {
        sqlite3_stmt *statement = part.slice;
        try {
            // Slices are dealt in turn: of four parts, part 1 copies slices 1, 5, 9 and so on.
            // next() finds the part by the same remainder, so the two must change together.
            for (qint64 own = first; own < slices; own += qint64(parts.size())) {
                const __int128 low = __int128(firstId) + __int128(own) * width;
                const __int128 high = std::min<__int128>(low + width - 1, lastId);
                sqlite3_bind_int64(statement, 1, qint64(low));
                sqlite3_bind_int64(statement, 2, qint64(high));
                Batch batch = spare(part);
                for (;;) {
                    const int rc = sqlite3_step(statement);
                    if (rc == SQLITE_DONE)
                        break;
                    if (rc != SQLITE_ROW) {
                        // The error is captured before the rows copied so far are handed over, so
                        // the caller gets those rows first and the failure after them.
                        const err::SqliteException failure(part.connection->handle(),
                                                           QStringLiteral("Cannot run \"%1\"").arg(sqlite3_sql(statement)));
                        hand(part, std::move(batch), false);
                        throw failure;
                    }
                    batch.rows.push_back(batch.bytes.size());
                    copySqliteRow(statement, kinds, columns, batch.bytes);
                    // Tested after the row is added, so one large row can carry a batch past
                    // BatchBytes.
                    if (batch.rows.size() == BatchRows || batch.bytes.size() >= BatchBytes) {
                        if (!hand(part, std::move(batch), false))
                            return end(part, nullptr);
                        batch = spare(part);
                    }
                }
                // SQLite refuses new bindings on a statement that was stepped and not reset.
                sqlite3_reset(statement);
                // The last batch goes over even with no rows, as in a gap between ids: next()
                // moves to the following slice on its endsSlice flag.
                if (!hand(part, std::move(batch), true))
                    return end(part, nullptr);
            }
            end(part, nullptr);
        } catch (...) {
            end(part, std::current_exception());
        }
    }

    const char *next()
    {
        // No lock is needed here, since the batch in taken belongs to the caller. A returned
        // pointer holds until the call that recycles that batch.
        if (nextRow < taken.rows.size())
            return taken.bytes.data() + taken.rows[nextRow++];
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            if (holding) {
                const bool endsSlice = taken.endsSlice;
                taken.rows.clear();
                taken.bytes.clear();
                // Clearing keeps the buffers' capacity, so the part can often refill them without
                // allocating.
                parts[size_t(slice % qint64(parts.size()))]->spare.push_back(std::move(taken));
                taken = Batch();
                holding = false;
                room.notify_all();
                if (endsSlice)
                    ++slice;
            }
            if (slice >= slices)
                return nullptr;
            Part &part = *parts[size_t(slice % qint64(parts.size()))];
            filled.wait(lock, [&part] { return !part.full.empty() || part.ended; });
            // An ended part with an empty queue has nothing more to give. Setting slice to the end
            // makes later calls return null, and a failure is thrown once.
            if (part.full.empty()) {
                slice = slices;
                if (part.failure)
                    std::rethrow_exception(std::exchange(part.failure, nullptr));
                return nullptr;
            }
            taken = std::move(part.full.front());
            part.full.pop_front();
            holding = true;
            nextRow = 0;
            if (!taken.rows.empty()) {
                nextRow = 1;
                return taken.bytes.data() + taken.rows[0];
            }
        }
    }

    bool finishAhead()
    {
        std::unique_lock<std::mutex> lock(mutex);
        const bool open =
            std::any_of(parts.begin(), parts.end(), [](const std::unique_ptr<Part> &part) { return !part->ended; });
        // hand() stops waiting for room from now on, so each part runs to its end whether or not
        // the caller takes rows. Without this the wait below could last forever.
        unbounded = true;
        room.notify_all();
        filled.wait(lock, [this] {
            return std::all_of(parts.begin(), parts.end(), [](const std::unique_ptr<Part> &part) { return part->ended; });
        });
        return open;
    }

    std::vector<std::unique_ptr<Part>> parts;
    QVector<SqliteColumnKind> kinds;
    int columns = 0;
    qint64 firstId = 0;
    qint64 lastId = 0;
    qint64 width = 1;
    qint64 slices = 0;

private:
    Batch spare(Part &part)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (part.spare.empty())
            return Batch();
        Batch batch = std::move(part.spare.back());
        part.spare.pop_back();
        return batch;
    }

    // False once the reader is let go.
    bool hand(Part &part, Batch batch, bool endsSlice)
    {
        std::unique_lock<std::mutex> lock(mutex);
        room.wait(lock, [&] { return stopping || unbounded || part.full.size() < BatchesAhead; });
        if (stopping)
            return false;
        batch.endsSlice = endsSlice;
        part.full.push_back(std::move(batch));
        filled.notify_all();
        return true;
    }

    void end(Part &part, std::exception_ptr failure)
    {
        // The shared lock goes with the read.
        part.connection->end();
        // The flag is set after the transaction is closed, so when finishAhead() sees it on every
        // part the shared locks are gone.
        const std::lock_guard<std::mutex> lock(mutex);
        part.ended = true;
        part.failure = std::move(failure);
        filled.notify_all();
    }

    std::mutex mutex;
    std::condition_variable filled;
    std::condition_variable room;
    bool stopping = false;
    bool unbounded = false;
    // The caller's batch, the next row of it, and the slice it belongs to.
    Batch taken;
    bool holding = false;
    size_t nextRow = 0;
    qint64 slice = 0;
};

std::unique_ptr<SqliteRangeRead> SqliteRangeRead::start(const Plan &plan)
{
    auto parts = std::make_unique<Parts>();
    parts->kinds = plan.kinds;
    // A part that cannot read as the first does gives every connection back, reads ended.
    const auto refuse = [&plan, &parts]() -> std::unique_ptr<SqliteRangeRead> {
        parts->stop(*plan.database);
        return nullptr;
    };
    for (int i = 0; i < plan.connections; ++i) {
        auto part = std::make_unique<Parts::Part>();
        try {
            part->connection = plan.database->takeReadConnection();
        } catch (const std::exception &) {
        }
        if (!part->connection)
            return refuse();
        Parts::Part &added = *part;
        parts->parts.push_back(std::move(part));
        qint64 first = 0;
        qint64 last = 0;
        if (!added.connection->begin() || !readBounds(*added.connection, plan.boundsSql, first, last))
            return refuse();
        if (i == 0) {
            if (inWalMode(*added.connection))
                return refuse();
            parts->firstId = first;
            parts->lastId = last;
        } else if (first != parts->firstId || last != parts->lastId) {
            return refuse();
        }
        added.slice = added.connection->statement(plan.sliceSql);
        if (!added.slice)
            return refuse();
        parts->columns = std::min(sqlite3_column_count(added.slice), int(plan.kinds.size()));
    }
    if (parts->parts.empty())
        return nullptr;
    const __int128 span = __int128(parts->lastId) - parts->firstId + 1;
    // Both divisions round up. Ids 1 to 10000 give 5 slices of 2000 ids; a span of 100000000 would
    // need 48829 slices, is held to 4096 and gets a width of 24415.
    parts->slices = qint64(std::clamp<__int128>((span + RowIdsASlice - 1) / RowIdsASlice, 1, MostSlices));
    parts->width = qint64((span + parts->slices - 1) / parts->slices);
    try {
        for (size_t i = 0; i < parts->parts.size(); ++i) {
            Parts::Part &part = *parts->parts[i];
            Parts *owner = parts.get();
            part.thread = std::thread([owner, &part, i] { owner->run(part, qint64(i)); });
        }
    } catch (...) {
        parts->stop(*plan.database);
        throw;
    }
    return std::unique_ptr<SqliteRangeRead>(new SqliteRangeRead(*plan.database, std::move(parts)));
}

SqliteRangeRead::SqliteRangeRead(AmbrelDatabaseAccess &database, std::unique_ptr<Parts> parts)
    : m_database(database), m_parts(std::move(parts))
{
    m_database.addRangeRead(this);
}

SqliteRangeRead::~SqliteRangeRead()
{
    // Out of the connection's list (waiting for a finishing it runs) before the parts stop.
    m_database.removeRangeRead(this);
    m_parts->stop(m_database);
}

int SqliteRangeRead::columns() const
{
    return m_parts->columns;
}

const char *SqliteRangeRead::next()
{
    return m_parts->next();
}

bool SqliteRangeRead::finishAhead()
{
    return m_parts->finishAhead();
}

} // namespace norvia
