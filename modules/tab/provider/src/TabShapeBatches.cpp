// The batches of regions and polylines a TAB table hands to its layer on a
// raster pass, read straight into device coordinates.

#include <norvia/tab/provider/TabTable.h>

#include <norvia/tab/provider/ProducerThreads.h>
#include <norvia/tab/provider/TabAttributeDefinition.h>
#include <norvia/tab/provider/TabReaderPool.h>

#include <norvia/dbf/DbfTable.h>
#include <norvia/map/MapReadFile.h>
#include <norvia/render/DeviceThinning.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <iterator>
#include <system_error>

namespace norvia {

namespace {

// Walks the MAP reader's window as the table's window cursor does (row =
// id - 1, rows past the DAT's end left out) and reads the objects of each
// part of the walk on worker threads, each through a reader of its own,
// while the caller draws the part before: the entries keep the walk's
// order. The shapes drawn are freed there too.
class TabShapeBatchCursor : public render::ShapeBatchCursor
{
public:
    static constexpr std::size_t Decoders = 4;
    // Objects of the walk read at a time: small enough that drawing starts
    // early and overlaps the reading of what follows.
    static constexpr std::size_t ObjectsPerRead = 8;
    static_assert(ObjectsPerRead <= BatchSize, "a batch holds one part at most");

    TabShapeBatchCursor(TabReaderPool &pool, std::shared_ptr<map::MapReadFile> walk, int rows,
                        const QTransform &toDevice, const QRectF &picture)
        : m_pool(pool), m_walk(std::move(walk)), m_rows(rows), m_thinning(toDevice, picture)
    {
        m_system = m_walk->reader() ? m_walk->reader()->coordSystem() : m_walk->coordSystem();
        m_id = m_walk->getNextFeatureId(-1, 1);
    }

    ~TabShapeBatchCursor() override
    {
        if (m_ahead.valid())
            m_ahead.wait();
        // The shapes drawn last are freed off the caller's thread as well.
        std::vector<render::ShapeBatch::Entry> shapes;
        for (Part &part : m_parts)
            std::move(part.shapes.begin(), part.shapes.end(), std::back_inserter(shapes));
        if (shapes.empty())
            return;
        try {
            ProducerThreads::instance().run([shapes = std::move(shapes)]() mutable { shapes.clear(); });
        } catch (const std::system_error &) {
            // Freed here.
        }
    }

    cs::CoordSystemPtr coordSystem() const override { return m_system; }

    bool next(render::ShapeBatch &batch) override
    {
        Part *spent = &m_parts[m_reading ^ 1];
        spent->shapes.swap(batch.entries);
        spent->styles.swap(batch.styles);
        batch.clear();
        if (!m_ahead.valid() && !readAhead(*spent))
            return false;
        while (batch.entries.empty() && m_ahead.valid()) {
            Part &read = m_parts[m_reading];
            // What the workers have not begun yet this thread reads too.
            if (m_own)
                decode(read, *m_own);
            m_ahead.get();
            // Without a reader every row is its feature's to draw.
            for (std::size_t i = read.next; i < read.ids.size(); ++i)
                read.reads[i].kind = map::MapReadFile::ShapeRead::Other;
            m_reading ^= 1;
            readAhead(m_parts[m_reading]);
            for (Read &shape : read.reads)
                take(shape, batch);
        }
        return !batch.entries.empty();
    }

private:
    struct Read
    {
        map::MapReadFile::ShapeRead kind = map::MapReadFile::ShapeRead::None;
        map::GeometryWithRender shape;
        qint64 row = -1;
    };

    struct Part
    {
        std::vector<int> ids;
        std::vector<Read> reads;
        // What the caller drew of the part before: freed by the next read.
        std::vector<render::ShapeBatch::Entry> shapes;
        std::vector<render::StylePtr> styles;
        // The next of `ids` for a reader to take.
        std::atomic<std::size_t> next{0};
    };

    // Starts reading the next ids of the walk into the part; false once the walk is over.
    bool readAhead(Part &part)
    {
        part.ids.clear();
        while (m_walk && m_id >= 0 && part.ids.size() < ObjectsPerRead) {
            const int row = m_id - 1;
            if (row >= 0 && row < m_rows)
                part.ids.push_back(m_id);
            m_id = m_walk->getNextFeatureId(m_id, 1);
        }
        // The walk's reader goes back to the pool as soon as the walk ends.
        if (m_id < 0)
            m_walk.reset();
        if (part.ids.empty())
            return false;
        const std::size_t decoders = std::clamp<std::size_t>(part.ids.size() / ObjectsPerDecoder, 1, Decoders);
        while (m_readers.size() < decoders) {
            auto reader = m_pool.borrowMap(TabTable::QueryIdleCount);
            if (!reader->isOpen())
                break;
            m_readers.push_back(std::move(reader));
        }
        if (!m_own)
            if (auto reader = m_pool.borrowMap(TabTable::QueryIdleCount); reader->isOpen())
                m_own = std::move(reader);
        part.reads.clear();
        part.reads.resize(part.ids.size());
        for (std::size_t i = 0; i < part.ids.size(); ++i)
            part.reads[i].row = part.ids[i] - 1;
        part.next = 0;
        m_reading = std::size_t(&part - m_parts);
        const auto job = [this, &part, decoders] {
            part.shapes.clear();
            part.styles.clear();
            read(part, std::min(decoders, m_readers.size()));
        };
        try {
            m_ahead = ProducerThreads::instance().run(job);
        } catch (const std::system_error &) {
            // No thread: this one reads it all.
            std::promise<void> done;
            m_ahead = done.get_future();
            job();
            done.set_value();
        }
        return true;
    }

    static constexpr std::size_t ObjectsPerDecoder = 4;

    void decode(Part &part, map::MapReadFile &reader) const
    {
        for (std::size_t i = part.next++; i < part.ids.size(); i = part.next++) {
            Read &read = part.reads[i];
            if (reader.seek(part.ids[i]) && reader.currFeatureId() >= 0)
                read.kind = reader.readCurrDeviceShape(m_thinning, read.shape);
        }
    }

    void read(Part &part, std::size_t decoders)
    {
        // Waited for also when this thread's part throws: they use this frame.
        struct Jobs
        {
            std::vector<std::future<void>> running;
            ~Jobs()
            {
                for (auto &job : running)
                    if (job.valid())
                        job.wait();
            }
        } jobs;
        try {
            for (std::size_t k = 1; k < decoders; ++k)
                jobs.running.push_back(ProducerThreads::instance().run([this, &part, k] { decode(part, *m_readers[k]); }));
        } catch (const std::system_error &) {
            // Fewer threads: those running take what the others would have.
        }
        if (decoders > 0)
            decode(part, *m_readers[0]);
        for (auto &job : jobs.running)
            job.get();
    }

    static void take(Read &read, render::ShapeBatch &batch)
    {
        switch (read.kind) {
        case map::MapReadFile::ShapeRead::None:
            return;
        case map::MapReadFile::ShapeRead::Shape:
            // Read as a feature it would have no geometry: nothing draws.
            if (!read.shape.geometry)
                return;
            if (read.shape.style) {
                batch.add({std::move(read.shape.geometry), nullptr, read.row}, read.shape.style);
                return;
            }
            break;
        case map::MapReadFile::ShapeRead::Other:
            break;
        }
        batch.entries.push_back({nullptr, nullptr, read.row});
    }

    TabReaderPool &m_pool;
    std::shared_ptr<map::MapReadFile> m_walk;
    std::vector<std::shared_ptr<map::MapReadFile>> m_readers;
    std::shared_ptr<map::MapReadFile> m_own;
    cs::CoordSystemPtr m_system;
    int m_rows = 0;
    int m_id = -1;
    const render::DeviceThinning m_thinning;
    // One part read while the caller draws the other.
    Part m_parts[2];
    std::size_t m_reading = 0;
    std::future<void> m_ahead;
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
