#pragma once
// Writes geometries with their styles as objects of one open MAP file.
// Point objects wait in memory (up to MaxBuffered) and are then laid into
// whole object blocks in the order of a Hilbert curve over the grid, so each
// block covers a small, compact area and a window reads few blocks; the rest,
// too few to fill a block, and every other object are placed by the engine
// through its R-tree. The MAP's object order is free: the ID file maps rows
// to objects, so rows and ids keep their order.

#include <norvia/mimap/ObjHeader.h>
#include <norvia/mimap/RTree.h>

#include <cstdint>
#include <memory>
#include <unordered_map>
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
    // Points held before they are laid out: bounds the memory of a huge table.
    static constexpr size_t MaxBuffered = size_t(1) << 21;
    // Position along a Hilbert curve of order 32 over the whole integer grid.
    static uint64_t curveKey(const mimap::Point2D<int> &p);

    MapObjectWriter(int lowestVersion, int highestVersion, mimap::rtree::MapTreeProperties properties,
                    size_t maxBuffered = MaxBuffered);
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
    // The object of `id` was deleted: points of that id buffered so far are dropped.
    void forget(int id);

private:
    using Records = std::vector<std::unique_ptr<mimap::ObjPoint>>;

    // A point waiting to be laid. Plain symbols are kept in these few bytes;
    // font and custom symbols keep their whole record in Buffer::detailed.
    struct Pending
    {
        uint64_t key;
        mimap::Point2D<int> point;
        int id;
        int detailed;
        // Order of writing: of two points of one id, the later one stays.
        uint32_t sequence;
        uint8_t type;
        uint8_t symbolId;
    };
    struct Buffer
    {
        std::vector<Pending> points;
        Records detailed;
        uint32_t sequence = 0;
        // Ids deleted while buffered, with the sequence of the next point then.
        std::unordered_map<int, uint32_t> forgotten;
    };
    // The record of a point: its own, or `scratch` filled in.
    mimap::ObjPoint &recordOf(Buffer &buffer, const Pending &p, mimap::ObjPoint &scratch) const;

    // Consecutive points that fill one block, and whether they go compressed.
    struct Run
    {
        size_t end;
        bool compressed;
        int bytes;
    };
    Run nextRun(Buffer &buffer, size_t begin, int capacity) const;
    static void sortAlongCurve(std::vector<Pending> &points);
    static void dropSuperseded(Buffer &buffer);
    void layIntoBlock(mimap::SpatialFile &file, Buffer &buffer, size_t begin, const Run &run);
    void insertOneByOne(mimap::SpatialFile &file, Buffer &buffer, const std::vector<Pending> &points);

    int m_lowestVersion;
    int m_highestVersion;
    mimap::rtree::MapTreeProperties m_properties;
    size_t m_maxBuffered;
    Buffer m_buffer;
};

} // namespace norvia::map
