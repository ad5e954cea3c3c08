// The batches of plain points a TAB table of points hands to its layer.

#include <norvia/tab/provider/TabTable.h>

#include <norvia/tab/provider/ProducerThreads.h>
#include <norvia/tab/provider/TabAttributeDefinition.h>
#include <norvia/tab/provider/TabReaderPool.h>
#include <norvia/tab/provider/TorvelTabFileParser.h>

#include <norvia/dbf/DbfTable.h>
#include <norvia/map/MapReadFile.h>

#include <future>
#include <system_error>

namespace norvia {

namespace {

// Walks the MAP reader's window as the table's window cursor does (row =
// id - 1, rows past the DAT's end left out, each object sought by its id)
// and reads each hit no further than its point and style. A window over
// many blocks of a mapped file is scanned by several threads first, each
// over blocks of its own; the hits keep the walk's order.
class TabPointBatchCursor : public render::PointBatchCursor
{
public:
    // Blocks a window must span to be scanned by Scanners threads.
    static constexpr std::size_t ParallelBlocks = 64;
    static constexpr std::size_t Scanners = 4;

    TabPointBatchCursor(std::shared_ptr<map::MapReadFile> map, int rows, bool small)
        : m_map(std::move(map)), m_rows(rows)
    {
        m_system = m_map->reader() ? m_map->reader()->coordSystem() : m_map->coordSystem();
        m_scanned = small && scan();
        if (!m_scanned)
            m_id = m_map->getNextFeatureId(-1, 1);
    }

    cs::CoordSystemPtr coordSystem() const override { return m_system; }

    bool next(render::PointBatch &batch) override
    {
        batch.clear();
        if (m_scanned) {
            while (m_map && m_next < m_ids.size() && batch.entries.size() < BatchSize)
                visit(m_ids[m_next++], batch);
            if (m_next >= m_ids.size())
                m_map.reset();
            return !batch.entries.empty();
        }
        while (m_map && m_id >= 0 && batch.entries.size() < BatchSize) {
            visit(m_id, batch);
            m_id = m_map->getNextFeatureId(m_id, 1);
        }
        // The handle goes back to the pool as soon as the walk ends.
        if (m_id < 0)
            m_map.reset();
        return !batch.entries.empty();
    }

private:
    // The window's hits from the mapped blocks; false where the walk must read them itself.
    bool scan()
    {
        const std::vector<int> blocks = m_map->windowObjectBlocks();
        if (blocks.size() < ParallelBlocks)
            return false;
        std::vector<std::vector<int>> found(Scanners);
        std::vector<int> results(Scanners, -1);
        const auto part = [&](std::size_t k) {
            const std::size_t from = blocks.size() * k / Scanners;
            const std::size_t to = blocks.size() * (k + 1) / Scanners;
            results[k] = m_map->windowIds(blocks.data() + from, to - from, found[k]);
        };
        std::vector<std::future<void>> jobs;
        try {
            for (std::size_t k = 1; k < Scanners; ++k)
                jobs.push_back(ProducerThreads::instance().run([&part, k] { part(k); }));
        } catch (const std::system_error &) {
            // Fewer threads: this one scans what none took.
            for (std::size_t k = jobs.size() + 1; k < Scanners; ++k)
                part(k);
        }
        part(0);
        for (auto &job : jobs)
            job.wait();
        for (std::size_t k = 0; k < Scanners; ++k) {
            if (results[k] != 0)
                return false;
            m_ids.insert(m_ids.end(), found[k].begin(), found[k].end());
        }
        return true;
    }

    void visit(int id, render::PointBatch &batch)
    {
        const int row = id - 1;
        if (row >= 0 && row < m_rows && m_map->seek(id) && m_map->currFeatureId() >= 0)
            take(row, batch);
    }

private:
    void take(int row, render::PointBatch &batch)
    {
        QPointF at;
        std::shared_ptr<render::Style> style;
        switch (m_map->readCurrPoint(at, style)) {
        case map::MapReadFile::PointRead::None:
            // Read as a feature it would have no geometry: nothing draws.
            return;
        case map::MapReadFile::PointRead::Point:
            if (style) {
                batch.add({at, nullptr, row}, style);
                return;
            }
            break;
        case map::MapReadFile::PointRead::Other:
            break;
        }
        batch.entries.push_back({QPointF(), nullptr, row});
    }

    std::shared_ptr<map::MapReadFile> m_map;
    cs::CoordSystemPtr m_system;
    int m_rows = 0;
    int m_id = -1;
    bool m_scanned = false;
    std::vector<int> m_ids;
    std::size_t m_next = 0;
};

} // namespace

std::unique_ptr<render::PointBatchCursor> TabTable::selectPointBatches(const dp::GeoRect &window) const
{
    auto map = batchWalk(window);
    if (!map || map->contentTypes() != std::vector<int>{1})
        return nullptr;
    const QRectF filter = map->spatialFilter();
    const int rows = m_pool->borrowDat(QueryIdleCount)->recordCount();
    const QRectF all = boundingRect().rect().normalized();
    const QRectF seen = filter.normalized().intersected(all);
    const bool small = seen.width() * seen.height() < all.width() * all.height() / 4;
    return std::make_unique<TabPointBatchCursor>(std::move(map), rows, small);
}

std::shared_ptr<map::MapReadFile> TabTable::batchWalk(const dp::GeoRect &window) const
{
    if (schemaCheckRunning() || !isSpatial())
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
    map->setSpatialFilter(filter.rect());
    map->setFineFilterAny();
    return map;
}

QString TabTable::pointStyleAttribute() const
{
    return TabRenditionAttributeDefinition::Name;
}

} // namespace norvia
