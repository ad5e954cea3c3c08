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
#include <system_error>

namespace norvia {

namespace {

// Walks the MAP reader's window as the table's window cursor does (row =
// id - 1, rows past the DAT's end left out) and reads each batch's objects
// on several threads, each through a reader of its own; the entries keep
// the walk's order.
class TabShapeBatchCursor : public render::ShapeBatchCursor
{
public:
    static constexpr std::size_t Decoders = 4;
    // Objects a batch must hold to be read by more than one thread.
    static constexpr std::size_t ObjectsPerDecoder = 4;

    TabShapeBatchCursor(TabReaderPool &pool, std::shared_ptr<map::MapReadFile> walk, int rows,
                        const QTransform &toDevice, const QRectF &picture)
        : m_pool(pool), m_walk(std::move(walk)), m_rows(rows), m_thinning(toDevice, picture)
    {
        m_system = m_walk->reader() ? m_walk->reader()->coordSystem() : m_walk->coordSystem();
        m_id = m_walk->getNextFeatureId(-1, 1);
    }

    ~TabShapeBatchCursor() override
    {
        // Readers go back to the pool on the thread that borrowed them.
        m_readers.clear();
    }

    cs::CoordSystemPtr coordSystem() const override { return m_system; }

    bool next(render::ShapeBatch &batch) override
    {
        batch.clear();
        while (batch.entries.empty() && walk()) {
            read();
            for (std::size_t i = 0; i < m_ids.size(); ++i)
                take(m_rowsRead[i], batch);
        }
        for (Read &read : m_rowsRead)
            read = Read();
        return !batch.entries.empty();
    }

private:
    struct Read
    {
        map::MapReadFile::ShapeRead kind = map::MapReadFile::ShapeRead::None;
        map::GeometryWithRender shape;
        qint64 row = -1;
    };

    // The ids of the next batch; false once the walk is over.
    bool walk()
    {
        m_ids.clear();
        while (m_walk && m_id >= 0 && m_ids.size() < BatchSize) {
            const int row = m_id - 1;
            if (row >= 0 && row < m_rows)
                m_ids.push_back(m_id);
            m_id = m_walk->getNextFeatureId(m_id, 1);
        }
        // The walk's reader goes back to the pool as soon as the walk ends.
        if (m_id < 0)
            m_walk.reset();
        return !m_ids.empty();
    }

    void read()
    {
        m_rowsRead.resize(m_ids.size());
        const std::size_t decoders = std::clamp<std::size_t>(m_ids.size() / ObjectsPerDecoder, 1, Decoders);
        while (m_readers.size() < decoders) {
            auto reader = m_pool.borrowMap(TabTable::QueryIdleCount);
            if (!reader->isOpen())
                break;
            m_readers.push_back(std::move(reader));
        }
        std::atomic<std::size_t> next{0};
        const auto decode = [&](std::size_t k) {
            map::MapReadFile &reader = *m_readers[k];
            for (std::size_t i = next++; i < m_ids.size(); i = next++) {
                Read &read = m_rowsRead[i];
                read.row = m_ids[i] - 1;
                if (reader.seek(m_ids[i]) && reader.currFeatureId() >= 0)
                    read.kind = reader.readCurrDeviceShape(m_thinning, read.shape);
            }
        };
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
            for (std::size_t k = 1; k < std::min(decoders, m_readers.size()); ++k)
                jobs.running.push_back(ProducerThreads::instance().run([&decode, k] { decode(k); }));
        } catch (const std::system_error &) {
            // Fewer threads: those running take what the others would have.
        }
        if (!m_readers.empty())
            decode(0);
        for (auto &job : jobs.running)
            job.get();
        // Without a reader every row is its feature's to draw.
        for (std::size_t i = next; i < m_ids.size(); ++i) {
            m_rowsRead[i].row = m_ids[i] - 1;
            m_rowsRead[i].kind = map::MapReadFile::ShapeRead::Other;
        }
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
            if (const std::shared_ptr<render::Style> &style = read.shape.style) {
                if (batch.styles.empty() || batch.styles.back() != style)
                    batch.styles.push_back(style);
                batch.entries.push_back({std::move(read.shape.geometry), style.get(), read.row});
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
    cs::CoordSystemPtr m_system;
    int m_rows = 0;
    int m_id = -1;
    const render::DeviceThinning m_thinning;
    std::vector<int> m_ids;
    std::vector<Read> m_rowsRead;
};

} // namespace

std::unique_ptr<render::ShapeBatchCursor> TabTable::selectShapeBatches(const dp::GeoRect &window,
                                                                       const QTransform &toDevice,
                                                                       const QRectF &picture) const
{
    if (schemaCheckRunning() || !isSpatial() || !render::DeviceThinning::applies(toDevice))
        return nullptr;
    // Geometries taken into another system are the features' to make.
    for (const auto &attribute : tableSchema().attributes())
        if (const auto *geometry = dynamic_cast<const TabGeometryAttributeDefinition *>(attribute.constData()))
            if (geometry->overrideCoordSystem())
                return nullptr;
    dp::GeoRect filter;
    if (!mapFilter(window, filter))
        return nullptr;
    auto map = m_pool->borrowMap(QueryIdleCount);
    if (!map->isOpen())
        return nullptr;
    const std::vector<int> kinds = map->contentTypes();
    if (std::find(kinds.begin(), kinds.end(), 2) == kinds.end() && std::find(kinds.begin(), kinds.end(), 3) == kinds.end())
        return nullptr;
    map->setSpatialFilter(filter.rect());
    map->setFineFilterAny();
    const int rows = m_pool->borrowDat(QueryIdleCount)->recordCount();
    return std::make_unique<TabShapeBatchCursor>(*m_pool, std::move(map), rows, toDevice, picture);
}

QString TabTable::shapeStyleAttribute() const
{
    return TabRenditionAttributeDefinition::Name;
}

} // namespace norvia
