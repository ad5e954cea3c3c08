// The batches of plain points a TAB table of points hands to its layer.

#include <norvia/tab/provider/TabTable.h>

#include <norvia/tab/provider/TabAttributeDefinition.h>
#include <norvia/tab/provider/TabReaderPool.h>
#include <norvia/tab/provider/TorvelTabFileParser.h>

#include <norvia/dbf/DbfTable.h>
#include <norvia/map/MapReadFile.h>

namespace norvia {

namespace {

// Walks the MAP reader's window as the table's window cursor does (row =
// id - 1, rows past the DAT's end left out) and reads each hit no further
// than its point and style.
class TabPointBatchCursor : public render::PointBatchCursor
{
public:
    TabPointBatchCursor(std::shared_ptr<map::MapReadFile> map, int rows) : m_map(std::move(map)), m_rows(rows)
    {
        m_system = m_map->reader() ? m_map->reader()->coordSystem() : m_map->coordSystem();
        m_id = m_map->getNextFeatureId(-1, 1);
    }

    cs::CoordSystemPtr coordSystem() const override { return m_system; }

    bool next(render::PointBatch &batch) override
    {
        batch.clear();
        while (m_map && m_id >= 0 && batch.entries.size() < BatchSize) {
            const int row = m_id - 1;
            if (row >= 0 && row < m_rows)
                take(row, batch);
            m_id = m_map->getNextFeatureId(m_id, 1);
        }
        // The handle goes back to the pool as soon as the walk ends.
        if (m_id < 0)
            m_map.reset();
        return !batch.entries.empty();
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
                if (batch.styles.empty() || batch.styles.back() != style)
                    batch.styles.push_back(style);
                batch.entries.push_back({at, style.get(), row});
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
};

} // namespace

std::unique_ptr<render::PointBatchCursor> TabTable::selectPointBatches(const dp::GeoRect &window) const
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
    if (!map->isOpen() || map->contentTypes() != std::vector<int>{1})
        return nullptr;
    map->setSpatialFilter(filter.rect());
    map->setFineFilterAny();
    const int rows = m_pool->borrowDat(QueryIdleCount)->recordCount();
    return std::make_unique<TabPointBatchCursor>(std::move(map), rows);
}

QString TabTable::pointStyleAttribute() const
{
    return TabRenditionAttributeDefinition::Name;
}

} // namespace norvia
