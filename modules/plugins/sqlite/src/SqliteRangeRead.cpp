#include "SqliteRangeRead.h"

#include "AmbrelDatabaseAccess.h"

#include <norvia/dp/SqliteDatabaseAccess.h>
#include <norvia/handles/Handles.h>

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

// Rows a batch holds at most, and batches a part copies ahead of the caller.
constexpr size_t BatchRows = 1024;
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

// A read-only connection inside a read transaction that has not read yet.
handles::SqliteDatabase openPart(const QByteArray &file)
{
    sqlite3 *raw = nullptr;
    const int rc = sqlite3_open_v2(file.constData(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    handles::SqliteDatabase database(raw);
    if (rc != SQLITE_OK || sqlite3_exec(raw, "pragma mmap_size = 1073741824", nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_exec(raw, "begin", nullptr, nullptr, nullptr) != SQLITE_OK)
        return handles::SqliteDatabase();
    return database;
}

handles::SqliteStatement prepare(sqlite3 *database, const QString &sql)
{
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt *raw = nullptr;
    sqlite3_prepare_v2(database, text.constData(), int(text.size()), &raw, nullptr);
    return handles::SqliteStatement(raw);
}

// The bounds' one row; its reading takes the connection's shared lock, held until the connection closes.
bool readBounds(sqlite3 *database, const QString &sql, qint64 &first, qint64 &last)
{
    const handles::SqliteStatement bounds = prepare(database, sql);
    if (!bounds || sqlite3_step(bounds.get()) != SQLITE_ROW || sqlite3_column_type(bounds.get(), 0) != SQLITE_INTEGER ||
        sqlite3_column_type(bounds.get(), 1) != SQLITE_INTEGER)
        return false;
    first = sqlite3_column_int64(bounds.get(), 0);
    last = sqlite3_column_int64(bounds.get(), 1);
    return first <= last;
}

bool inWalMode(sqlite3 *database)
{
    const handles::SqliteStatement mode = prepare(database, QStringLiteral("pragma journal_mode"));
    if (!mode || sqlite3_step(mode.get()) != SQLITE_ROW)
        return true;
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(mode.get(), 0));
    return !text || QByteArray(text).toLower() == "wal";
}

} // namespace

class SqliteRangeRead::Parts
{
public:
    struct Part
    {
        handles::SqliteDatabase database;
        handles::SqliteStatement slice;
        std::deque<Batch> full;
        std::vector<Batch> spare;
        // Every slice copied, or a failure; the connection is closed then.
        bool ended = false;
        std::exception_ptr failure;
        std::thread thread;
    };

    ~Parts()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        room.notify_all();
        for (const std::unique_ptr<Part> &part : parts)
            if (part->thread.joinable())
                part->thread.join();
    }

    void run(Part &part, qint64 first)
    {
        sqlite3_stmt *statement = part.slice.get();
        try {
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
                        const err::SqliteException failure(part.database.get(),
                                                           QStringLiteral("Cannot run \"%1\"").arg(sqlite3_sql(statement)));
                        hand(part, std::move(batch), false);
                        throw failure;
                    }
                    batch.rows.push_back(batch.bytes.size());
                    copySqliteRow(statement, kinds, columns, batch.bytes);
                    if (batch.rows.size() == BatchRows) {
                        if (!hand(part, std::move(batch), false))
                            return end(part, nullptr);
                        batch = spare(part);
                    }
                }
                sqlite3_reset(statement);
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
        if (nextRow < taken.rows.size())
            return taken.bytes.data() + taken.rows[nextRow++];
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            if (holding) {
                const bool endsSlice = taken.endsSlice;
                taken.rows.clear();
                taken.bytes.clear();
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
        // The shared lock goes with the connection.
        part.slice.reset();
        part.database.reset();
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
    const QByteArray file = plan.file.toUtf8();
    for (int i = 0; i < plan.connections; ++i) {
        auto part = std::make_unique<Parts::Part>();
        part->database = openPart(file);
        qint64 first = 0;
        qint64 last = 0;
        if (!part->database || !readBounds(part->database.get(), plan.boundsSql, first, last))
            return nullptr;
        if (i == 0) {
            if (inWalMode(part->database.get()))
                return nullptr;
            parts->firstId = first;
            parts->lastId = last;
        } else if (first != parts->firstId || last != parts->lastId) {
            return nullptr;
        }
        part->slice = prepare(part->database.get(), plan.sliceSql);
        if (!part->slice)
            return nullptr;
        parts->columns = std::min(sqlite3_column_count(part->slice.get()), int(plan.kinds.size()));
        parts->parts.push_back(std::move(part));
    }
    if (parts->parts.empty())
        return nullptr;
    const __int128 span = __int128(parts->lastId) - parts->firstId + 1;
    parts->slices = qint64(std::clamp<__int128>((span + RowIdsASlice - 1) / RowIdsASlice, 1, MostSlices));
    parts->width = qint64((span + parts->slices - 1) / parts->slices);
    for (size_t i = 0; i < parts->parts.size(); ++i) {
        Parts::Part &part = *parts->parts[i];
        Parts *owner = parts.get();
        part.thread = std::thread([owner, &part, i] { owner->run(part, qint64(i)); });
    }
    return std::unique_ptr<SqliteRangeRead>(new SqliteRangeRead(plan.database, std::move(parts)));
}

SqliteRangeRead::SqliteRangeRead(AmbrelDatabaseAccess *database, std::unique_ptr<Parts> parts)
    : m_database(database), m_parts(std::move(parts))
{
    if (m_database)
        m_database->addRangeRead(this);
}

SqliteRangeRead::~SqliteRangeRead()
{
    // Out of the connection's list (waiting for a finishing it runs) before the parts stop.
    if (m_database)
        m_database->removeRangeRead(this);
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
