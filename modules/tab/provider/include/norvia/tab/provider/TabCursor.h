#pragma once
// Cursors over the rows of a TAB table. Each walks DAT rows in order, or MAP
// object ids in the MAP reader's filtered order (row = id - 1), and gives its
// borrowed handles back the moment its iteration ends.

#include <norvia/tab/provider/TabFeatureReader.h>

#include <norvia/dbf/DbfReadAhead.h>
#include <norvia/dp/Cursor.h>
#include <norvia/utils/PageRange.h>

#include <QSemaphore>
#include <QString>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <future>
#include <mutex>
#include <limits>
#include <memory>
#include <vector>

namespace norvia {

// DAT order walks rows; MAP order walks the ids that pass the MAP reader's filters.
enum class TabWalkOrder { Dat, Map };

// Both cursors read a row that fails as a blank feature and log the last
// failure's reason as a warning when the walk ends or stops.

class TabTableCursor;

// Reads on the caller's thread. A walk in MAP order that goes past
// readAheadAfter() hits reads the DAT records of the next hits ahead on
// reader threads (dbf::DbfReadAhead), in batches: it walks the MAP for up
// to DbfReadAhead::Depth hits (no more than the page still takes), taking
// each hit's geometry and style while it stands on the object, then builds
// the batch's features in walk order from the records read meanwhile. The
// features, their order and the errors are those of reading one by one.
// A few hits pay no hand-over to the readers; a batch whose rows were
// nearly all kept already (a window read again) sends the rest of the walk
// back to reading one by one.
class TabTableReader
{
public:
    static constexpr quint64 DefaultReadAheadAfter = 32;
    static constexpr quint64 NeverReadAhead = std::numeric_limits<quint64>::max();
    static quint64 readAheadAfter();
    // For every walk that starts from now on.
    static void setReadAheadAfter(quint64 hits);

    TabTableReader(std::shared_ptr<dbf::DbfTable> table, std::shared_ptr<map::MapReadFile> map, TabDbfFeatureReader reader,
                   TabWalkOrder order);
    ~TabTableReader();

    void startJob(const utils::PageRange &range);
    void stopJob();
    dp::FeaturePtr item() const { return m_current; }
    bool atEnd() const { return !m_current && !m_table; }
    bool moveNext();
    dp::FeaturePtr readData(int row) const;
    // Reads into `spare` (see TabDbfFeatureReader::Context) when it is given.
    dp::FeaturePtr readData(int row, dp::FeaturePtr &spare) const;
    void produceNext();
    // Nothing is left to read: the page is full or the rows or objects have run out.
    bool exhausted() const;
    // No hits are waiting in a batch read ahead: the walk stands between hits.
    bool canHandOver() const;
    // A producer-thread cursor that goes on from where this walk stands; this
    // reader keeps only its current feature. Only when canHandOver().
    std::unique_ptr<TabTableCursor> handOver();

private:
    // The MAP part of a hit whose record is read ahead; an exception taking it
    // makes the row blank, as when it is read one by one.
    struct AheadHit
    {
        TabDbfFeatureReader::Graphics graphics;
        bool failed = false;
        QString failure;
    };

    bool readsAhead();
    // False when the walk goes on reading one by one from here.
    bool produceAhead(dp::FeaturePtr &spare);
    void walkAhead();
    void dropReadAhead();

    std::shared_ptr<map::MapReadFile> m_map;
    std::shared_ptr<dbf::DbfTable> m_table;
    TabDbfFeatureReader m_reader;
    TabWalkOrder m_order;
    qint64 m_position = -1;
    quint64 m_remaining = 0;
    dp::FeaturePtr m_current;
    mutable QString m_lastError;
    quint64 m_walkedAlone = 0;
    bool m_aheadTried = false;
    // Rows to read among the posts before the batch read ahead last.
    quint64 m_batchToRead = 0;
    std::vector<AheadHit> m_aheadHits;
    // Declared after the table: it goes first.
    std::unique_ptr<dbf::DbfReadAhead> m_ahead;
};

class TabTableReaderCursor : public dp::Cursor
{
public:
    template <class... Args>
    explicit TabTableReaderCursor(Args &&...args) : m_reader(std::forward<Args>(args)...)
    {
    }
    TabTableReader &reader() { return m_reader; }
    dp::FeaturePtr item() const override { return m_reader.item(); }
    bool moveNext() override { return m_reader.moveNext(); }
    bool atEnd() const override { return m_reader.atEnd(); }

private:
    TabTableReader m_reader;
};

// Reads on a producer thread of its own, at most RingSize features ahead.
// Slots change hands in batches: each side keeps the tokens it took beyond
// the one it needs and gives back what it owes in batches (FilledBatch
// filled slots, HandOffBatch free ones), always before it blocks itself, so
// neither side waits on tokens the other holds back. A consumer faster than
// the reading wakes once per filled batch: wake-ups cost far more than the
// features' wait in the ring. A waiting consumer gets the first HandOffBatch features at once;
// a waiting producer gets its free slots WaitingProducerBatch at a time.
// Features the consumer has moved past go back to the producer through a
// ring of their own (full: the consumer drops them itself). The producer
// drops two at most before each read: memory is freed on the thread that
// allocated it, each free shortly before an allocation of the same size.
// A returned feature that nobody else holds is read into again instead.
// The producer runs on a thread kept between queries (ProducerThreads); an
// exception that ends it reaches the consumer's moveNext after the features
// read before it.
class TabTableCursor : public dp::Cursor
{
public:
    static constexpr int RingSize = 244;
    static constexpr int HandOffBatch = 96;
    static constexpr int FilledBatch = 192;
    static constexpr int WaitingProducerBatch = 32;
    // A consumer waiting for features naps this many times (20 µs each) before it blocks.
    static constexpr int ConsumerNaps = 50;
    static constexpr int ReturnSize = 256;
    // Filled slots holding this many vertices read go to the consumer at once,
    // and free slots that held as many go back to the producer at once.
    static constexpr quint64 HeavyBatchVertices = quint64(1) << 13;
    // The producer reads no further while the ring holds this many vertices:
    // a ring of large regions held the memory of a whole file.
    static constexpr quint64 InFlightVertices = quint64(1) << 20;

    TabTableCursor(std::shared_ptr<dbf::DbfTable> table, std::shared_ptr<map::MapReadFile> map, TabDbfFeatureReader reader,
                   TabWalkOrder order);
    ~TabTableCursor() override;

    // Throws std::system_error when no thread can be started.
    void startJob(const utils::PageRange &range);
    // The same from a walk's position (the next row, or the next MAP id) with
    // `remaining` features left of its page.
    void continueJob(qint64 position, quint64 remaining);
    // Waits for the producer to end; safe when none was started.
    void stopJob();
    dp::FeaturePtr item() const override { return m_current; }
    bool moveNext() override;
    bool atEnd() const override { return m_available == 0 && !m_current; }

private:
    // True, and logged, when a job was started already.
    bool jobRunning() const;
    void produce();
    void produceMany();
    void endProduction();
    void takeFreeSlot();
    // Waits, dropping returned features, while the ring holds more than InFlightVertices.
    void waitForConsumer();
    void publishFilled();
    void releaseFilled();
    void releaseFree();
    dp::FeaturePtr readData(int row, dp::FeaturePtr &spare);
    void releaseHandles();
    void returnCurrent();
    // Drops at most `most` of the returned features; given `spare`, the first
    // one nobody else holds goes there instead, and the walk stops there.
    void dropReturned(quint64 most = ReturnSize, dp::FeaturePtr *spare = nullptr);

    std::shared_ptr<map::MapReadFile> m_map;
    std::shared_ptr<dbf::DbfTable> m_table;
    TabDbfFeatureReader m_reader;
    TabWalkOrder m_order;
    int m_recordCount = 0;
    std::future<void> m_job;
    // Written by the producer before its job ends, read by the consumer after it waited for that.
    std::exception_ptr m_failure;
    std::array<dp::FeaturePtr, RingSize> m_ring;
    // The vertices read for each slot's feature.
    std::array<quint64, RingSize> m_ringVertices{};
    std::array<dp::FeaturePtr, ReturnSize> m_returned;
    // What one side writes for every feature lies on cache lines of its own,
    // what it writes once per batch on others: a line that both sides write
    // would move between the cores with every feature.
    // Producer side: free slots taken ahead, filled slots not yet published.
    alignas(64) quint64 m_writeIndex = 0;
    quint64 m_written = 0;
    std::atomic<quint64> m_remaining{0};
    std::atomic<quint64> m_returnedOut{0};
    qint64 m_position = -1;
    int m_freeTaken = 0;
    int m_filledOwed = 0;
    int m_handedSingly = 0;
    quint64 m_verticesPublished = 0;
    quint64 m_verticesWritten = 0;
    quint64 m_verticesConsumedSeen = 0;
    QString m_lastError;
    // Consumer side: filled slots taken ahead, free slots not yet given back,
    // features returned (published with the free slots).
    alignas(64) quint64 m_readIndex = 0;
    quint64 m_read = 0;
    std::atomic<quint64> m_available{0};
    dp::FeaturePtr m_current;
    int m_filledTaken = 0;
    int m_freeOwed = 0;
    quint64 m_returnedCount = 0;
    quint64 m_returnedOutSeen = 0;
    quint64 m_verticesTaken = 0;
    quint64 m_verticesReleased = 0;
    alignas(64) QSemaphore m_free{RingSize};
    alignas(64) QSemaphore m_filled{0};
    // Written by the producer once per batch.
    alignas(64) std::atomic<quint64> m_published{0};
    std::atomic<bool> m_producerWaits{false};
    // Written by the consumer once per batch.
    alignas(64) std::atomic<quint64> m_consumed{0};
    std::atomic<quint64> m_returnedIn{0};
    std::atomic<quint64> m_verticesConsumed{0};
    std::atomic<bool> m_consumerWaits{false};
};

// Reads on the caller's thread; a walk still going after its time budget
// goes on on a producer thread (TabTableCursor) from where it stands, unless
// on most features the caller's own work or their reading took less than
// HandOffCost: then the hand-off would cost more than the overlap gains. A small
// window pays no thread hand-off; a long walk keeps reading while the caller
// works on what it got.
class TabTableAdaptiveCursor : public dp::Cursor
{
public:
    static constexpr std::chrono::milliseconds DefaultBudget{10};

    TabTableAdaptiveCursor(std::shared_ptr<dbf::DbfTable> table, std::shared_ptr<map::MapReadFile> map,
                           TabDbfFeatureReader reader, TabWalkOrder order, const utils::PageRange &range,
                           std::chrono::nanoseconds budget = DefaultBudget);

    dp::FeaturePtr item() const override { return m_jobDelivers ? m_job->item() : m_reader.item(); }
    bool moveNext() override;
    bool atEnd() const override { return m_jobDelivers ? m_job->atEnd() : m_reader.atEnd(); }
    // The producer-thread cursor the walk went on with; null while it reads here.
    const TabTableCursor *job() const { return m_job.get(); }

private:
    TabTableReader m_reader;
    std::unique_ptr<TabTableCursor> m_job;
    bool m_jobDelivers = false;
    std::chrono::steady_clock::time_point m_deadline;
    // The clock is read at the first feature and then every ClockStride
    // features: a read costs as much as a short step of a window.
    static constexpr unsigned ClockStride = 32;
    unsigned m_steps = 0;
    // The budget is spent; the hand-over waits for the end of a batch read ahead.
    bool m_handOverDue = false;
    // The budget is spent and the walk stays on the caller's thread.
    bool m_staysHere = false;
    // Sampled at the clock's steps: the read's time, then the caller's work
    // until its next step; samples, and those where overlapping both would gain.
    std::chrono::nanoseconds m_lastRead{0};
    std::chrono::steady_clock::time_point m_sampleEnd;
    bool m_sampled = false;
    unsigned m_samples = 0;
    unsigned m_gainingSamples = 0;
    static constexpr std::chrono::microseconds HandOffCost{5};
};

// Ids only, from the DAT deleted flags.
class TabTableSimpleCursor : public dp::Cursor
{
public:
    TabTableSimpleCursor(std::shared_ptr<dbf::DbfTable> table, const utils::PageRange &range, TabDbfFeatureReader reader);

    void readRecord();
    dp::FeaturePtr item() const override { return m_reader.makeBlankFeature(m_row); }
    bool moveNext() override;
    bool atEnd() const override;

private:
    int m_row = -1;
    int m_remaining = 0;
    std::shared_ptr<dbf::DbfTable> m_table;
    TabDbfFeatureReader m_reader;
};

// A walk over every row of a large table in DAT order, read by several
// producer threads at once: each reads whole chunks of rows through handles
// of its own, and the caller takes the chunks in row order. The features,
// their order, the blank rows and the warning at the end are those of the
// walk on one thread. Features the caller has moved past and nobody holds
// are read into again by the producers; each producer has at most
// ChunksPerProducer chunks waiting.
class TabTableParallelCursor : public dp::Cursor
{
public:
    // Rows of one hand-over; chunks in flight at most per producer.
    static constexpr int ChunkRows = 2048;
    static constexpr int ChunksPerProducer = 2;
    // Tables of fewer rows are read on one thread.
    static constexpr int SmallestTable = 4 * ChunkRows;

    struct Handles
    {
        std::shared_ptr<dbf::DbfTable> table;
        std::shared_ptr<map::MapReadFile> map;
    };

    // One producer per handle pair; all of the table's `rows` rows.
    // Throws std::system_error when no thread can be started.
    TabTableParallelCursor(std::vector<Handles> handles, const TabDbfFeatureReader &reader, int rows);
    ~TabTableParallelCursor() override;

    dp::FeaturePtr item() const override { return m_current; }
    bool moveNext() override;
    bool atEnd() const override { return !m_current && (m_done || m_rows == 0); }

private:
    struct Chunk
    {
        int number = -1;
        bool ready = false;
        std::vector<dp::FeaturePtr> features;
        // What ended the chunk's reading early (rows that fail read blank).
        std::exception_ptr failure;
        QString lastError;
    };
    struct Producer
    {
        Handles handles;
        TabDbfFeatureReader reader;
        std::future<void> job;
    };

    void produce(Producer &producer);
    void read(Producer &producer, Chunk &chunk, std::vector<dp::FeaturePtr> &recycled);
    // Takes the next chunk in row order; false past the last one.
    bool takeChunk();
    void stop();

    std::vector<std::unique_ptr<Producer>> m_producers;
    int m_rows = 0;
    int m_chunkCount = 0;
    std::vector<Chunk> m_slots;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    // Guarded by the mutex: the next chunk to read, the chunks the caller is done with.
    int m_nextChunk = 0;
    int m_consumedChunks = 0;
    bool m_stopping = false;
    std::atomic<bool> m_stopRequested{false};
    // The caller's side.
    int m_chunk = 0;
    std::size_t m_index = 0;
    std::vector<dp::FeaturePtr> m_taken;
    bool m_holdsChunk = false;
    std::exception_ptr m_failure;
    QString m_lastError;
    dp::FeaturePtr m_current;
    bool m_done = false;
};

class TabTableCursorFactory
{
public:
    // 0: reader on the caller's thread, 1: producer thread, 2: reader behind a buffer.
    enum Type { Reader = 0, Job = 1, Buffered = 2 };

    // NORVIA_CURSOR_OPTIMIZATION, when set, replaces the type; null for a type outside 0 to 2.
    static dp::CursorPtr create(Type type, const utils::PageRange &range, std::shared_ptr<dbf::DbfTable> table,
                                std::shared_ptr<map::MapReadFile> map, TabDbfFeatureReader reader,
                                TabWalkOrder order = TabWalkOrder::Dat);
};

} // namespace norvia
