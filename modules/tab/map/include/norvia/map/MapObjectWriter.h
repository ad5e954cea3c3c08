#pragma once
// Writes geometries with their styles as objects of one open MAP file.
// Point objects are gathered in grid cells and laid into whole object blocks;
// every other object is placed by the engine through its R-tree.

#include <norvia/mimap/ObjHeader.h>
#include <norvia/mimap/RTree.h>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace norvia::geometry {
class Geometry;
}
namespace norvia::render {
class Style;
}
namespace norvia::mimap {
class SpatialFile;
}

namespace norvia::map {

class MapObjectAccess;
class ObjConverter;

class MapObjectWriter
{
public:
    // Cells of 65536 x 65536 grid units: the high 16 bits of (coordinate + 2^31).
    using CellKey = std::pair<uint16_t, uint16_t>;
    static CellKey cellKey(const mimap::Point2D<int> &p);

    MapObjectWriter(int lowestVersion, int highestVersion, mimap::rtree::MapTreeProperties properties);
    // Points still buffered are reported as an error; MapWriteFile flushes before it gets here.
    ~MapObjectWriter();
    MapObjectWriter(const MapObjectWriter &) = delete;
    MapObjectWriter &operator=(const MapObjectWriter &) = delete;

    bool isCompressionAllowed() const { return !m_properties.compressionDisabled(); }
    // True when the object's type needs a MAP version above the highest allowed.
    bool writeGeometry(MapObjectAccess &access, const std::shared_ptr<geometry::Geometry> &geometry,
                       const std::shared_ptr<render::Style> &style, int id);
    void distribute(MapObjectAccess &access, const ObjConverter &converter, int id);
    void flushGeometry(mimap::SpatialFile &file);
    size_t bufferedPoints() const;

private:
    using Records = std::vector<std::unique_ptr<mimap::ObjPoint>>;

    static int recordsSize(const Records &records);
    void layIntoBlock(mimap::SpatialFile &file, Records &records, size_t count);
    void insertOneByOne(mimap::SpatialFile &file, Records &records);
    void evictSmallest(mimap::SpatialFile &file, const CellKey &keep);

    int m_lowestVersion;
    int m_highestVersion;
    mimap::rtree::MapTreeProperties m_properties;
    std::map<CellKey, Records> m_cells;
    std::set<std::pair<size_t, CellKey>> m_cellsBySize;
};

} // namespace norvia::map
