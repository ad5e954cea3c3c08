#include <norvia/tab/provider/TabCursor.h>

#include <norvia/tab/provider/ProducerThreads.h>

#include <norvia/Logger.h>
#include <norvia/dbf/DbfTable.h>
#include <norvia/map/MapReadFile.h>

#include <cpl_error.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

namespace norvia {

namespace {

quint64 pageCount(const utils::PageRange &range, int recordCount)
{
    return std::min<quint64>(range.count, quint64(std::max(recordCount, 0)));
}

// The id of the page's first object in MAP order.
qint64 firstMapId(map::MapReadFile &map, const utils::PageRange &range)
{
    return map.getNextFeatureId(-1, range.first + 1);
}

// A row that cannot be read becomes a blank feature; the reason is kept
// for the warning of the walk's end.
template <class Read>
dp::FeaturePtr readOrBlank(const TabDbfFeatureReader &reader, int row, QString &lastError, Read read)
{
    try {
        return read();
    } catch (const std::exception &error) {
        lastError = QString::fromUtf8(error.what());
    } catch (...) {
    }
    return reader.makeBlankFeature(row);
}

dp::FeaturePtr readOrBlank(const TabDbfFeatureReader &reader, map::MapReadFile &map, dbf::DbfTable &table, int row,
                           dp::FeaturePtr &spare, QString &lastError)
{
    return readOrBlank(reader, row, lastError, [&] { return reader.readData(map, table, row, spare); });
}

std::atomic<quint64> &readAheadAfterHits()
{
    static std::atomic<quint64> hits{TabTableReader::DefaultReadAheadAfter};
    return hits;
}

// A feature the caller has moved past can be read into again when no one else holds it.
dp::FeaturePtr unheld(dp::FeaturePtr feature)
{
    if (feature.use_count() != 1)
        return nullptr;
    // Pairs with the release of the last other holder: its reads are done before the rewrite.
    std::atomic_thread_fence(std::memory_order_acquire);
    return feature;
}

void reportReadError(QString &lastError)
{
    if (lastError.isEmpty())
        return;
    LOG_WARNING() << lastError;
    lastError.clear();
}

} // namespace

quint64 TabTableReader::readAheadAfter() { return readAheadAfterHits().load(std::memory_order_relaxed); }

void TabTableReader::setReadAheadAfter(quint64 hits) { readAheadAfterHits().store(hits, std::memory_order_relaxed); }

TabTableReader::TabTableReader(std::shared_ptr<dbf::DbfTable> table, std::shared_ptr<map::MapReadFile> map,
                               TabDbfFeatureReader reader, TabWalkOrder order)
    : m_map(std::move(map)), m_table(std::move(table)), m_reader(std::move(reader)), m_order(order),
      m_remaining(quint64(std::max(m_table->recordCount(), 0)))
{
}

void TabTableReader::startJob(const utils::PageRange &range)
{
    m_position = qint64(std::min<quint64>(range.first, quint64(std::numeric_limits<qint64>::max())));
    m_remaining = pageCount(range, m_table->recordCount());
    if (m_order == TabWalkOrder::Map)
        m_position = firstMapId(*m_map, range);
}

TabTableReader::~TabTableReader()
{
    reportReadError(m_lastError);
}

void TabTableReader::stopJob()
{
    m_remaining = 0;
    dropReadAhead();
    reportReadError(m_lastError);
}

dp::FeaturePtr TabTableReader::readData(int row) const
{
    dp::FeaturePtr none;
    return readData(row, none);
}

dp::FeaturePtr TabTableReader::readData(int row, dp::FeaturePtr &spare) const
{
    return readOrBlank(m_reader, *m_map, *m_table, row, spare, m_lastError);
}

void TabTableReader::produceNext()
{
    dp::FeaturePtr spare = unheld(std::move(m_current));
    m_current.reset();
    if (m_remaining == 0)
        return;
    if (m_order == TabWalkOrder::Map) {
        const bool producedAhead = readsAhead() && produceAhead(spare);
        while (!producedAhead && m_position >= 0 && !m_current) {
            m_current = readData(int(m_position - 1), spare);
            m_position = m_map->getNextFeatureId(int(m_position), 1);
            ++m_walkedAlone;
        }
    } else {
        while (m_position < m_table->recordCount() && !m_current) {
            m_current = readData(int(m_position), spare);
            ++m_position;
        }
    }
    --m_remaining;
}

bool TabTableReader::readsAhead()
{
    if (m_ahead)
        return true;
    if (m_aheadTried || m_walkedAlone < readAheadAfter())
        return false;
    m_aheadTried = true;
    if (m_reader.readsGraphicsFirst())
        m_ahead = dbf::DbfReadAhead::create(*m_table);
    if (m_ahead)
        m_aheadHits.resize(dbf::DbfReadAhead::Depth);
    return m_ahead != nullptr;
}

void TabTableReader::walkAhead()
{
    // Never past what reading one by one would walk: each hit gives a feature or none.
    const quint64 most = std::min<quint64>(dbf::DbfReadAhead::Depth, m_remaining);
    for (quint64 i = 0; i < most && m_position >= 0; ++i) {
        const int row = int(m_position - 1);
        AheadHit hit;
        try {
            hit.graphics = m_reader.takeGraphics(*m_map, *m_table, row);
        } catch (const std::exception &error) {
            hit.failed = true;
            hit.failure = QString::fromUtf8(error.what());
        } catch (...) {
            hit.failed = true;
        }
        m_aheadHits[size_t(m_ahead->post(row))] = std::move(hit);
        m_position = m_map->getNextFeatureId(int(m_position), 1);
    }
}

bool TabTableReader::produceAhead(dp::FeaturePtr &spare)
{
    while (!m_current) {
        if (m_ahead->pending() == 0) {
            if (m_position < 0)
                return true;
            // A window read again finds its rows kept: nothing to read ahead.
            const quint64 read = m_ahead->postedToRead() - m_batchToRead;
            if (m_ahead->posted() > 0 && read < quint64(dbf::DbfReadAhead::Depth / 8)) {
                dropReadAhead();
                return false;
            }
            m_batchToRead = m_ahead->postedToRead();
            walkAhead();
        }
        AheadHit &hit = m_aheadHits[size_t(m_ahead->oldestSlot())];
        const int row = m_ahead->take();
        m_current = readOrBlank(m_reader, row, m_lastError, [&] {
            dp::FeaturePtr feature = m_reader.readWithGraphics(*m_map, *m_table, row, spare, hit.graphics);
            if (!feature || !hit.failed)
                return feature;
            if (!hit.failure.isEmpty())
                m_lastError = hit.failure;
            return m_reader.makeBlankFeature(row);
        });
        hit = AheadHit();
    }
    return true;
}

void TabTableReader::dropReadAhead()
{
    m_ahead.reset();
    m_aheadHits.clear();
}

bool TabTableReader::exhausted() const
{
    if (m_remaining == 0 || !m_table)
        return true;
    if (m_order == TabWalkOrder::Dat)
        return m_position >= m_table->recordCount();
    return m_position < 0 && canHandOver();
}

bool TabTableReader::canHandOver() const { return !m_ahead || m_ahead->pending() == 0; }

std::unique_ptr<TabTableCursor> TabTableReader::handOver()
{
    dropReadAhead();
    auto job = std::make_unique<TabTableCursor>(std::move(m_table), std::move(m_map), m_reader, m_order);
    job->continueJob(m_position, m_remaining);
    reportReadError(m_lastError);
    return job;
}

bool TabTableReader::moveNext()
{
    if (!m_table)
        return false;
    produceNext();
    if (!m_current) {
        dropReadAhead();
        m_table.reset();
        m_map.reset();
        reportReadError(m_lastError);
        return false;
    }
    return true;
}

TabTableCursor::TabTableCursor(std::shared_ptr<dbf::DbfTable> table, std::shared_ptr<map::MapReadFile> map,
                               TabDbfFeatureReader reader, TabWalkOrder order)
    : m_map(std::move(map)), m_table(std::move(table)), m_reader(std::move(reader)), m_order(order)
{
}

TabTableCursor::~TabTableCursor()
{
    stopJob();
}

bool TabTableCursor::jobRunning() const
{
    if (m_job.valid())
        LOG_ERROR() << QStringLiteral("Задача уже запущена");
    return m_job.valid();
}

void TabTableCursor::startJob(const utils::PageRange &range)
{
    if (jobRunning())
        return;
    qint64 position = qint64(std::min<quint64>(range.first, quint64(std::numeric_limits<qint64>::max())));
    if (m_order == TabWalkOrder::Map)
        position = firstMapId(*m_map, range);
    continueJob(position, pageCount(range, m_table->recordCount()));
}

void TabTableCursor::continueJob(qint64 position, quint64 remaining)
{
    if (jobRunning())
        return;
    m_recordCount = m_table->recordCount();
    m_position = position;
    m_writeIndex = 0;
    m_remaining = remaining;
    m_readIndex = 0;
    m_available = remaining;
    m_failure = nullptr;
    m_verticesWritten = m_verticesConsumedSeen = m_verticesTaken = m_verticesReleased = 0;
    m_verticesConsumed.store(0);
    m_job = ProducerThreads::instance().run([this] { produce(); });
}

dp::FeaturePtr TabTableCursor::readData(int row, dp::FeaturePtr &spare)
{
    return readOrBlank(m_reader, *m_map, *m_table, row, spare, m_lastError);
}

namespace {

// Takes one token, and as many more as are there without waiting (kept in
// `taken`); `beforeWait` runs when the one would block. Up to `naps` short
// sleeps come before blocking: the side that would wake a blocked one pays
// for a wake-up across cores, far more than a nap costs the sleeper.
template <class BeforeWait>
void takeToken(QSemaphore &semaphore, int &taken, std::atomic<bool> &waits, BeforeWait beforeWait, int naps = 0)
{
    if (taken > 0) {
        --taken;
        return;
    }
    if (!semaphore.tryAcquire(1)) {
        waits.store(true);
        beforeWait();
        bool acquired = false;
        for (int nap = 0; nap < naps && !acquired; ++nap) {
            std::this_thread::sleep_for(std::chrono::microseconds(20));
            acquired = semaphore.tryAcquire(1);
        }
        if (!acquired)
            semaphore.acquire(1);
        waits.store(false);
    }
    const int more = semaphore.available();
    if (more > 0 && semaphore.tryAcquire(more))
        taken = more;
}

void giveBack(QSemaphore &semaphore, int &owed)
{
    if (owed > 0)
        semaphore.release(owed);
    owed = 0;
}

} // namespace

void TabTableCursor::takeFreeSlot()
{
    takeToken(m_free, m_freeTaken, m_producerWaits, [this] { releaseFilled(); });
}

void TabTableCursor::publishFilled()
{
    // A waiting consumer gets the first features one by one, later ones in
    // batches; heavy features go at once: a batch of large regions held the
    // memory of most of a file.
    ++m_filledOwed;
    const map::MapObjectReader *reader = m_map->reader();
    const quint64 vertices = reader ? reader->verticesRead() : 0;
    if (m_filledOwed >= FilledBatch || vertices - m_verticesPublished >= HeavyBatchVertices
        || (m_consumerWaits.load() && ++m_handedSingly <= HandOffBatch)) {
        m_verticesPublished = vertices;
        releaseFilled();
    }
}

// The counts make the slots' order visible to race checkers, which do not see the semaphores.
void TabTableCursor::releaseFilled()
{
    m_published.store(m_written, std::memory_order_release);
    giveBack(m_filled, m_filledOwed);
}

void TabTableCursor::releaseFree()
{
    m_verticesReleased = m_verticesTaken;
    m_verticesConsumed.store(m_verticesTaken, std::memory_order_release);
    m_consumed.store(m_read, std::memory_order_release);
    m_returnedIn.store(m_returnedCount, std::memory_order_release);
    giveBack(m_free, m_freeOwed);
}

void TabTableCursor::waitForConsumer()
{
    if (m_verticesWritten - m_verticesConsumedSeen <= InFlightVertices)
        return;
    // The consumer gives its slots back before it blocks, so the count comes down; naps grow to a few ms.
    releaseFilled();
    for (int nap = 1; m_remaining.load() != 0; nap = std::min(nap * 2, 64)) {
        dropReturned();
        m_verticesConsumedSeen = m_verticesConsumed.load(std::memory_order_acquire);
        if (m_verticesWritten - m_verticesConsumedSeen <= InFlightVertices)
            return;
        std::this_thread::sleep_for(std::chrono::microseconds(50 * nap));
    }
}

void TabTableCursor::produce()
{
    // A kept thread still holds GDAL's error state of its last walk: each walk starts as on a new thread.
    CPLErrorReset();
    try {
        produceMany();
    } catch (...) {
        // Handed to the consumer at the end of the features read so far.
        m_failure = std::current_exception();
    }
    endProduction();
}

void TabTableCursor::produceMany()
{
    m_freeTaken = 0;
    m_filledOwed = 0;
    m_handedSingly = 0;
    m_verticesPublished = m_map->reader() ? m_map->reader()->verticesRead() : 0;
    m_lastError.clear();
    dp::FeaturePtr spare;
    quint64 verticesBefore = m_verticesPublished;
    for (;;) {
        dropReturned(2, spare ? nullptr : &spare);
        waitForConsumer();
        dp::FeaturePtr feature;
        if (m_order == TabWalkOrder::Map) {
            while (m_position >= 0 && m_remaining != 0 && !feature) {
                feature = readData(int(m_position - 1), spare);
                m_position = m_map->getNextFeatureId(int(m_position), 1);
            }
        } else {
            if (m_remaining == 0) {
                takeFreeSlot();
                break;
            }
            while (m_position < m_recordCount && !feature) {
                feature = readData(int(m_position), spare);
                ++m_position;
            }
        }
        takeFreeSlot();
        if (!feature)
            break;
        // The semaphores order the slots; the counters make that order visible to race checkers too.
        m_consumed.load(std::memory_order_acquire);
        m_writeIndex = m_writeIndex + 1 >= quint64(RingSize) ? 0 : m_writeIndex + 1;
        m_ring[m_writeIndex] = std::move(feature);
        const quint64 vertices = m_map->reader() ? m_map->reader()->verticesRead() : 0;
        m_ringVertices[m_writeIndex] = vertices - verticesBefore;
        m_verticesWritten += vertices - verticesBefore;
        verticesBefore = vertices;
        ++m_written;
        // A stop may zero the count meanwhile: never step below zero.
        quint64 left = m_remaining.load();
        while (left != 0 && !m_remaining.compare_exchange_weak(left, left - 1)) {
        }
        publishFilled();
    }
}

void TabTableCursor::endProduction()
{
    releaseFilled();
    const quint64 available = m_available -= m_remaining.load();
    m_filled.release(int(std::min<quint64>(available + 1, quint64(std::numeric_limits<int>::max()))));
}

bool TabTableCursor::moveNext()
{
    // Past the end the handles are gone: a further step would wait for tokens no producer gives.
    if (!m_job.valid() || !m_table) {
        m_current.reset();
        releaseHandles();
        return false;
    }
    returnCurrent();
    takeToken(m_filled, m_filledTaken, m_consumerWaits, [this] { releaseFree(); }, ConsumerNaps);
    const bool taken = m_available != 0;
    if (taken) {
        m_published.load(std::memory_order_acquire);
        m_readIndex = m_readIndex + 1 >= quint64(RingSize) ? 0 : m_readIndex + 1;
        m_current = std::move(m_ring[m_readIndex]);
        m_verticesTaken += m_ringVertices[m_readIndex];
        --m_available;
        ++m_read;
    } else {
        m_current.reset();
    }
    // A waiting producer gets its slots back in small batches: one by one,
    // a consumer slower than the reading would wake it for every feature.
    ++m_freeOwed;
    if (m_freeOwed >= HandOffBatch || !taken || (m_producerWaits.load() && m_freeOwed >= WaitingProducerBatch)
        || m_verticesTaken - m_verticesReleased >= HeavyBatchVertices)
        releaseFree();
    if (!taken) {
        // The producer may still be finishing its last step: let it end before the handles go.
        m_job.wait();
        dropReturned();
        releaseHandles();
        if (m_failure)
            std::rethrow_exception(std::exchange(m_failure, nullptr));
    }
    return taken;
}

void TabTableCursor::returnCurrent()
{
    if (!m_current)
        return;
    const quint64 in = m_returnedCount;
    if (in - m_returnedOutSeen >= quint64(ReturnSize)) {
        m_returnedOutSeen = m_returnedOut.load(std::memory_order_acquire);
        if (in - m_returnedOutSeen >= quint64(ReturnSize)) {
            m_current.reset();
            return;
        }
    }
    m_returned[in % ReturnSize] = std::move(m_current);
    m_returnedCount = in + 1;
}

void TabTableCursor::dropReturned(quint64 most, dp::FeaturePtr *spare)
{
    const quint64 in = m_returnedIn.load(std::memory_order_acquire);
    quint64 out = m_returnedOut.load(std::memory_order_relaxed);
    if (out == in)
        return;
    const quint64 end = std::min(in, out + most);
    while (out != end) {
        dp::FeaturePtr returned = std::move(m_returned[out++ % ReturnSize]);
        if (spare && (*spare = unheld(std::move(returned))))
            break;
    }
    m_returnedOut.store(out, std::memory_order_release);
}

void TabTableCursor::releaseHandles()
{
    m_table.reset();
    m_map.reset();
}

void TabTableCursor::stopJob()
{
    m_remaining.exchange(0);
    m_free.release(RingSize + 1);
    // No job when the producer thread could not be started.
    if (m_job.valid())
        m_job.wait();
    m_returnedIn.store(m_returnedCount, std::memory_order_release);
    dropReturned();
    reportReadError(m_lastError);
}

TabTableAdaptiveCursor::TabTableAdaptiveCursor(std::shared_ptr<dbf::DbfTable> table, std::shared_ptr<map::MapReadFile> map,
                                               TabDbfFeatureReader reader, TabWalkOrder order,
                                               const utils::PageRange &range, std::chrono::nanoseconds budget)
    : m_reader(std::move(table), std::move(map), std::move(reader), order),
      m_deadline(std::chrono::steady_clock::now() + budget)
{
    m_reader.startJob(range);
}

bool TabTableAdaptiveCursor::moveNext()
{
    if (m_job) {
        // The reader's last feature has been seen: from now on the job delivers.
        m_jobDelivers = true;
        return m_job->moveNext();
    }
    const bool clockDue = m_steps++ % ClockStride == 0;
    std::chrono::steady_clock::time_point start;
    if (clockDue || m_sampled) {
        start = std::chrono::steady_clock::now();
        // The caller's own work on the feature read last, against that read.
        if (m_sampled) {
            ++m_samples;
            if (std::min<std::chrono::nanoseconds>(start - m_sampleEnd, m_lastRead) >= HandOffCost)
                ++m_gainingSamples;
        }
        m_sampled = false;
    }
    const bool more = m_reader.moveNext();
    if (!more || m_reader.exhausted())
        return more;
    if (clockDue) {
        m_sampleEnd = std::chrono::steady_clock::now();
        m_lastRead = m_sampleEnd - start;
        m_sampled = true;
        if (!m_handOverDue && !m_staysHere && m_sampleEnd >= m_deadline) {
            // Overlapping the caller's work with the reading saves the shorter of the two
            // per feature, the hand-off costs about HandOffCost (each feature moves between
            // cores): it must pay on most features (the first ones may cost the caller more,
            // once). Without a measure yet (a budget spent at the start) the walk moves.
            m_staysHere = m_samples > 0 && 2 * m_gainingSamples < m_samples;
            m_handOverDue = !m_staysHere;
        }
    }
    if (m_handOverDue && m_reader.canHandOver())
        m_job = m_reader.handOver();
    return more;
}

TabTableSimpleCursor::TabTableSimpleCursor(std::shared_ptr<dbf::DbfTable> table, const utils::PageRange &range,
                                           TabDbfFeatureReader reader)
    : m_table(std::move(table)), m_reader(std::move(reader))
{
    m_remaining = int(pageCount(range, m_table->recordCount())) + 1;
    for (quint64 i = 0; i < range.first && m_table && m_row < m_table->recordCount(); ++i)
        readRecord();
}

void TabTableSimpleCursor::readRecord()
{
    const int count = m_table->recordCount();
    do {
        ++m_row;
    } while (m_row < count && m_table->isRecordDeleted(m_row));
    if (m_remaining == 0 || m_row >= count)
        m_table.reset();
}

bool TabTableSimpleCursor::moveNext()
{
    if (m_remaining == 0 || !m_table || m_row >= m_table->recordCount())
        return false;
    readRecord();
    // The count was set one above the page: the step that uses it up delivers nothing.
    if (--m_remaining == 0) {
        m_table.reset();
        return false;
    }
    return m_table && m_row < m_table->recordCount();
}

bool TabTableSimpleCursor::atEnd() const
{
    if (m_remaining == 0 || !m_table)
        return true;
    const int count = m_table->recordCount();
    if (m_row >= 0)
        return m_row >= count;
    for (int row = 0; row < count; ++row) {
        if (!m_table->isRecordDeleted(row))
            return false;
    }
    return true;
}

TabTableParallelCursor::TabTableParallelCursor(std::vector<Handles> handles, const TabDbfFeatureReader &reader, int rows)
    : m_rows(std::max(rows, 0)), m_chunkCount((m_rows + ChunkRows - 1) / ChunkRows)
{
    for (Handles &pair : handles)
        m_producers.push_back(std::make_unique<Producer>(Producer{std::move(pair), reader, {}}));
    m_slots.resize(std::max<std::size_t>(m_producers.size(), 1) * ChunksPerProducer);
    try {
        for (auto &producer : m_producers) {
            Producer *own = producer.get();
            own->job = ProducerThreads::instance().run([this, own] { produce(*own); });
        }
    } catch (...) {
        stop();
        throw;
    }
}

TabTableParallelCursor::~TabTableParallelCursor()
{
    stop();
}

void TabTableParallelCursor::produce(Producer &producer)
{
    // A kept thread still holds GDAL's error state of its last walk.
    CPLErrorReset();
    for (;;) {
        Chunk *slot = nullptr;
        std::vector<dp::FeaturePtr> recycled;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_changed.wait(lock, [this] {
                return m_stopping || m_nextChunk >= m_chunkCount
                    || m_nextChunk < m_consumedChunks + int(m_slots.size());
            });
            if (m_stopping || m_nextChunk >= m_chunkCount)
                return;
            slot = &m_slots[std::size_t(m_nextChunk) % m_slots.size()];
            // What the caller gave back of this slot's last chunk.
            recycled = std::move(slot->features);
            *slot = Chunk();
            slot->number = m_nextChunk++;
        }
        Chunk chunk;
        chunk.number = slot->number;
        try {
            read(producer, chunk, recycled);
        } catch (...) {
            chunk.failure = std::current_exception();
        }
        recycled.clear();
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            *slot = std::move(chunk);
            slot->ready = true;
        }
        m_changed.notify_all();
    }
}

void TabTableParallelCursor::read(Producer &producer, Chunk &chunk, std::vector<dp::FeaturePtr> &recycled)
{
    const int first = chunk.number * ChunkRows;
    const int end = std::min(m_rows, first + ChunkRows);
    chunk.features.reserve(std::size_t(end - first));
    std::size_t nextSpare = 0;
    dp::FeaturePtr spare;
    map::MapReadFile &map = *producer.handles.map;
    dbf::DbfTable &table = *producer.handles.table;
    for (int row = first; row < end && !m_stopRequested.load(std::memory_order_relaxed); ++row) {
        while (!spare && nextSpare < recycled.size())
            spare = unheld(std::move(recycled[nextSpare++]));
        if (auto feature = readOrBlank(producer.reader, map, table, row, spare, chunk.lastError))
            chunk.features.push_back(std::move(feature));
    }
}

bool TabTableParallelCursor::takeChunk()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_holdsChunk) {
        // The features go back with the slot, for its next chunk to read into.
        m_slots[std::size_t(m_chunk - 1) % m_slots.size()].features = std::move(m_taken);
        ++m_consumedChunks;
        m_holdsChunk = false;
        m_changed.notify_all();
    }
    if (m_chunk >= m_chunkCount)
        return false;
    Chunk &slot = m_slots[std::size_t(m_chunk) % m_slots.size()];
    m_changed.wait(lock, [&] { return slot.ready && slot.number == m_chunk; });
    m_taken = std::move(slot.features);
    slot.features.clear();
    slot.ready = false;
    m_failure = std::exchange(slot.failure, nullptr);
    if (!slot.lastError.isEmpty())
        m_lastError = slot.lastError;
    m_index = 0;
    ++m_chunk;
    m_holdsChunk = true;
    return true;
}

bool TabTableParallelCursor::moveNext()
{
    m_current.reset();
    if (m_done)
        return false;
    for (;;) {
        if (m_index < m_taken.size()) {
            m_current = m_taken[m_index++];
            return true;
        }
        if (m_failure) {
            stop();
            std::rethrow_exception(std::exchange(m_failure, nullptr));
        }
        if (!takeChunk()) {
            stop();
            return false;
        }
    }
}

void TabTableParallelCursor::stop()
{
    m_done = true;
    m_stopRequested = true;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    for (auto &producer : m_producers) {
        if (producer->job.valid())
            producer->job.wait();
        producer->handles = Handles();
    }
    // Features held by the slots go with the walk's last borrowed handles.
    m_slots.clear();
    m_taken.clear();
    reportReadError(m_lastError);
}

dp::CursorPtr TabTableCursorFactory::create(Type type, const utils::PageRange &range,
                                            std::shared_ptr<dbf::DbfTable> table, std::shared_ptr<map::MapReadFile> map,
                                            TabDbfFeatureReader reader, TabWalkOrder order)
{
    unsigned level = unsigned(type);
    const QByteArray forced = qgetenv("NORVIA_CURSOR_OPTIMIZATION");
    if (!forced.isEmpty())
        level = forced.toUInt(nullptr, 10);
    LOG_TRACE() << QStringLiteral("cursor optimization level: %1").arg(level);
    switch (level) {
    case Reader:
    case Buffered: {
        auto cursor = std::make_unique<TabTableReaderCursor>(std::move(table), std::move(map), std::move(reader), order);
        cursor->reader().startJob(range);
        if (level == Reader)
            return cursor;
        return std::make_unique<dp::CursorWithBuffer>(std::move(cursor));
    }
    case Job: {
        auto cursor = std::make_unique<TabTableCursor>(std::move(table), std::move(map), std::move(reader), order);
        cursor->startJob(range);
        return cursor;
    }
    default:
        return nullptr;
    }
}

} // namespace norvia
