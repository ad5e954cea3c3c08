// The batches of regions and polylines a TAB table hands to its layer on a
// raster pass, read straight into device coordinates.

#include <norvia/tab/provider/TabTable.h>

#include <norvia/tab/provider/ProducerThreads.h>
#include <norvia/tab/provider/TabAttributeDefinition.h>
#include <norvia/tab/provider/TabReaderPool.h>

#include <norvia/dbf/DbfTable.h>
#include <norvia/map/MapReadFile.h>
#include <norvia/map/PartRunner.h>
#include <norvia/render/DeviceThinning.h>

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <functional>
#include <future>
#include <mutex>
#include <system_error>
#include <thread>

namespace norvia {

namespace {

// Walks the MAP reader's window as the table's window cursor does (row =
// id - 1, rows past the DAT's end left out) while decoder threads, each
// through a reader of its own, take the walk's next object and read it into
// a slot of a ring; the caller takes the slots in the walk's order as they
// are read and draws them meanwhile. The objects read ahead are bounded in
// number and in points held. A decoder of one of the largest regions hands
// runs of its polygons to the others, which take them before any new
// object. The shapes drawn come back with the caller's batch and are read
// into again.
class TabShapeBatchCursor : public render::ShapeBatchCursor, private map::PartRunner
{
public:
    // Threads reading at most, one core left to the caller's drawing.
    static constexpr std::size_t Decoders = 6;
    // Objects read ahead of the caller at most, and the points they may
    // hold (32 MiB).
    static constexpr std::size_t Slots = 64;
    static constexpr std::size_t PointsAhead = std::size_t(1) << 21;
    // Room kept in spare shapes, and in each.
    static constexpr std::size_t SpareBytes = std::size_t(16) << 20;
    static constexpr std::size_t SparePoints = std::size_t(1) << 16;
    static constexpr std::size_t SpareRings = std::size_t(1) << 12;

    TabShapeBatchCursor(TabReaderPool &pool, std::shared_ptr<map::MapReadFile> walk, int rows,
                        const QTransform &toDevice, const QRectF &picture)
        : m_walk(std::move(walk)), m_rows(rows), m_thinning(toDevice, picture), m_slots(Slots)
    {
        m_system = m_walk->reader() ? m_walk->reader()->coordSystem() : m_walk->coordSystem();
        m_id = m_walk->getNextFeatureId(-1, 1);
        const std::size_t threads = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 2, Decoders + 1) - 1;
        while (m_readers.size() < threads) {
            auto reader = pool.borrowMap(TabTable::QueryIdleCount);
            if (!reader->isOpen())
                break;
            m_readers.push_back(std::move(reader));
        }
        m_decoders.reserve(m_readers.size());
        for (const auto &reader : m_readers) {
            try {
                m_decoders.push_back(ProducerThreads::instance().run([this, &reader] { decode(*reader); }));
            } catch (const std::system_error &) {
                // Fewer threads: those running take what the others would have.
                break;
            }
        }
    }

    ~TabShapeBatchCursor() override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_ahead.notify_all();
        for (auto &decoder : m_decoders)
            decoder.wait();
        // Each decoder touched its own objects' pages of the one file.
        for (const auto &reader : m_readers)
            reader->releaseMappedPages();
    }

    cs::CoordSystemPtr coordSystem() const override { return m_system; }

    bool next(render::ShapeBatch &batch) override
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (render::ShapeBatch::Entry &entry : batch.entries)
            recycle(entry.shape);
        batch.clear();
        // Without a decoder every row is its feature's to draw.
        if (m_decoders.empty()) {
            while (batch.entries.size() < BatchSize && startNext()) {
                Slot &slot = m_slots[m_taken++ % Slots];
                slot.kind = map::MapReadFile::ShapeRead::Other;
                take(slot, batch);
            }
            return !batch.entries.empty();
        }
        while (batch.entries.size() < BatchSize) {
            if (m_error)
                std::rethrow_exception(m_error);
            if (m_taken < m_started && m_slots[m_taken % Slots].ready) {
                Slot &slot = m_slots[m_taken++ % Slots];
                m_heldPoints -= slot.shape.pointCount();
                take(slot, batch);
                // Decoders waiting for their objects' parts wait here too.
                m_ahead.notify_all();
                continue;
            }
            // What is read is drawn while the rest is read.
            if (!batch.entries.empty() || (m_walkDone && m_taken == m_started))
                break;
            m_read.wait(lock);
        }
        return !batch.entries.empty();
    }

private:
    struct Slot
    {
        map::MapReadFile::ShapeRead kind = map::MapReadFile::ShapeRead::None;
        render::DeviceShape shape;
        render::StylePtr style;
        qint64 row = -1;
        int id = -1;
        bool ready = false;
    };

    // Under the lock: the walk's next row into the next slot; false once the
    // walk is over.
    bool startNext()
    {
        while (m_walk && m_id >= 0) {
            const int id = m_id;
            m_id = m_walk->getNextFeatureId(m_id, 1);
            if (id - 1 < 0 || id - 1 >= m_rows)
                continue;
            Slot &slot = m_slots[m_started++ % Slots];
            slot.id = id;
            slot.row = id - 1;
            slot.kind = map::MapReadFile::ShapeRead::None;
            slot.ready = false;
            // A shape left in its slot (a row drawn as its feature) keeps no more than a spare.
            slot.shape.shrink(SparePoints, SpareRings);
            if (slot.shape.capacityBytes() == 0 && !m_spare.empty()) {
                m_spareBytes -= m_spare.back().capacityBytes();
                slot.shape = std::move(m_spare.back());
                m_spare.pop_back();
            }
            return true;
        }
        // The walk's reader goes back to the pool as soon as the walk ends.
        m_walk.reset();
        m_walkDone = true;
        return false;
    }

    // Whether a decoder may start another object: room in the ring, and the
    // points read ahead within bounds unless the caller waits for nothing.
    bool mayStart() const
    {
        return m_started - m_taken < Slots && (m_heldPoints < PointsAhead || m_taken == m_started);
    }

    void decode(map::MapReadFile &reader)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        try {
            while (!m_stop && !m_error) {
                if (runPart(lock))
                    continue;
                if (!m_walkDone && mayStart()) {
                    if (startNext())
                        decodeStarted(reader, lock);
                    continue;
                }
                // Parts of an object still being read may come yet.
                if (m_walkDone && m_decoding == 0)
                    break;
                m_ahead.wait(lock);
            }
        } catch (...) {
            if (!lock.owns_lock())
                lock.lock();
            m_error = std::current_exception();
        }
        // The caller and the other decoders learn of the walk's end or the failure.
        m_read.notify_all();
        m_ahead.notify_all();
    }

    // The object of the slot just started, read with the lock released.
    void decodeStarted(map::MapReadFile &reader, std::unique_lock<std::mutex> &lock)
    {
        Slot &slot = m_slots[(m_started - 1) % Slots];
        ++m_decoding;
        lock.unlock();
        if (reader.seek(slot.id) && reader.currFeatureId() >= 0)
            slot.kind = reader.readCurrDeviceShape(m_thinning, slot.shape, slot.style, this);
        lock.lock();
        --m_decoding;
        slot.ready = true;
        m_heldPoints += slot.shape.pointCount();
        m_read.notify_one();
        if (m_walkDone && m_decoding == 0)
            m_ahead.notify_all();
    }

    struct Job
    {
        Job(const std::function<void(std::size_t)> &work, std::size_t parts) : part(work), count(parts) {}

        const std::function<void(std::size_t)> &part;
        const std::size_t count;
        // Parts begun and ended, under the lock.
        std::size_t next = 0;
        std::size_t done = 0;
        std::exception_ptr error;
    };

    void run(std::size_t count, const std::function<void(std::size_t)> &part) override
    {
        Job job{part, count};
        std::unique_lock<std::mutex> lock(m_mutex);
        if (count == 0)
            return;
        m_jobs.push_back(&job);
        m_ahead.notify_all();
        while (job.done < job.count)
            if (!runPart(lock))
                m_ahead.wait(lock);
        if (job.error)
            std::rethrow_exception(job.error);
    }

    // Under the lock: one part not yet begun of any decoder's object, run
    // with the lock released; false when there is none.
    bool runPart(std::unique_lock<std::mutex> &lock)
    {
        if (m_jobs.empty())
            return false;
        Job &job = *m_jobs.front();
        const std::size_t index = job.next++;
        if (job.next == job.count)
            m_jobs.erase(m_jobs.begin());
        lock.unlock();
        std::exception_ptr error;
        try {
            job.part(index);
        } catch (...) {
            error = std::current_exception();
        }
        lock.lock();
        if (error && !job.error)
            job.error = error;
        if (++job.done == job.count)
            m_ahead.notify_all();
        return true;
    }

    // Under the lock: the shape's room kept for another object, up to the bounds.
    void recycle(render::DeviceShape &shape)
    {
        shape.shrink(SparePoints, SpareRings);
        const std::size_t bytes = shape.capacityBytes();
        if (bytes == 0 || m_spareBytes + bytes > SpareBytes)
            return;
        m_spareBytes += bytes;
        m_spare.push_back(std::move(shape));
    }

    static void take(Slot &slot, render::ShapeBatch &batch)
    {
        switch (slot.kind) {
        case map::MapReadFile::ShapeRead::None:
            return;
        case map::MapReadFile::ShapeRead::Shape:
            // Read as a feature it would have no geometry: nothing draws.
            if (slot.shape.isNull())
                return;
            if (slot.style) {
                batch.add({std::move(slot.shape), nullptr, slot.row}, slot.style);
                slot.style.reset();
                return;
            }
            break;
        case map::MapReadFile::ShapeRead::Other:
            break;
        }
        batch.entries.push_back({{}, nullptr, slot.row});
    }

    std::shared_ptr<map::MapReadFile> m_walk;
    std::vector<std::shared_ptr<map::MapReadFile>> m_readers;
    cs::CoordSystemPtr m_system;
    const int m_rows = 0;
    const render::DeviceThinning m_thinning;

    std::mutex m_mutex;
    // A slot read, or the walk over: for the caller. Room ahead, or the end: for the decoders.
    std::condition_variable m_read;
    std::condition_variable m_ahead;
    int m_id = -1;
    std::vector<Slot> m_slots;
    // Objects started and taken by the caller since the walk began.
    std::size_t m_started = 0;
    std::size_t m_taken = 0;
    std::size_t m_heldPoints = 0;
    bool m_walkDone = false;
    bool m_stop = false;
    std::exception_ptr m_error;
    std::vector<render::DeviceShape> m_spare;
    std::size_t m_spareBytes = 0;
    // Decoders reading an object, and the objects whose parts wait for a thread.
    std::size_t m_decoding = 0;
    std::vector<Job *> m_jobs;
    std::vector<std::future<void>> m_decoders;
};

} // namespace

std::unique_ptr<render::ShapeBatchCursor> TabTable::selectShapeBatches(const dp::GeoRect &window,
                                                                       const QTransform &toDevice,
                                                                       const QRectF &picture) const
{
    if (!render::DeviceThinning::applies(toDevice))
        return nullptr;
    auto map = batchWalk(window);
    if (!map)
        return nullptr;
    const std::vector<int> kinds = map->contentTypes();
    if (std::find(kinds.begin(), kinds.end(), 2) == kinds.end() && std::find(kinds.begin(), kinds.end(), 3) == kinds.end())
        return nullptr;
    const int rows = m_pool->borrowDat(QueryIdleCount)->recordCount();
    return std::make_unique<TabShapeBatchCursor>(*m_pool, std::move(map), rows, toDevice, picture);
}

QString TabTable::shapeStyleAttribute() const
{
    return TabRenditionAttributeDefinition::Name;
}

} // namespace norvia
