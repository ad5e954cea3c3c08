#pragma once
// Write access to one MAP/ID pair: header coordinate system and grid, the
// range of MAP versions, R-tree properties, and the objects themselves.

#include <norvia/map/MapFile.h>
#include <norvia/map/MapObjectWriter.h>

#include <QFileInfo>
#include <QRectF>

#include <cstdint>
#include <memory>

namespace norvia::geometry {
class Geometry;
}
namespace norvia::render {
class Style;
}

namespace norvia::map {

class MapWriteFile : public MapFile
{
public:
    MapWriteFile(const QFileInfo &file, std::shared_ptr<cs::CoordSystem> cs, const QRectF &bounds);
    MapWriteFile(QFileDevice &map, QFileDevice &id, std::shared_ptr<cs::CoordSystem> cs, const QRectF &bounds);
    // Buffered points are written before the file closes.
    ~MapWriteFile() override;

    void setAccess(QIODevice::OpenMode mode);
    void setLoVersionMapFile(int version);
    void setHiVersionMapFile(int version);
    void setTreeProperties(const mimap::rtree::MapTreeProperties &properties);
    int loVersionMapFile() const { return int((m_settings >> 8) & 0xFFF); }
    int hiVersionMapFile() const { return int((m_settings >> 20) & 0xFFF); }
    mimap::rtree::MapTreeProperties treeProperties() const;

    void open() override;
    void setCoordSystem();
    void setBounds(const QRectF &rect);
    void writeGeometry(const std::shared_ptr<geometry::Geometry> &geometry, const std::shared_ptr<render::Style> &style,
                       int id);
    bool hasVersionOverflow() const { return m_settings & OverflowBit; }
    void deleteGeometry(int id);
    // Readers stop at the end of the ID file: gives the records up to
    // `count` their entries (empty ones for records without object). False
    // when an entry could not be written; true too when the file is closed.
    bool coverRecords(int count);
    // Throws std::runtime_error when anything could not be written.
    void sync();
    // Flushes buffered points, then closes the engine file; false when
    // anything written since opening failed to reach the file.
    bool close() override;
    // True once a closed file had to clamp coordinates of its objects to
    // the grid of its bounds (the engine only warns through CPLError).
    bool wroteOutsideBounds() const { return m_outsideBounds; }

    static void directChangeCoordSystem(const QFileInfo &file, std::shared_ptr<cs::CoordSystem> cs);

private:
    static constexpr uint64_t WrittenBit = uint64_t(1) << 37;
    static constexpr uint64_t CompressionBit = uint64_t(1) << 38;
    static constexpr uint64_t OverflowBit = uint64_t(1) << 39;

    QIODevice::OpenMode openMode() const { return QIODevice::OpenMode(int(m_settings & 0xFF)); }
    void setField(int shift, int bits, uint64_t value);
    void flushPoints();

    QRectF m_bounds;
    std::unique_ptr<MapObjectWriter> m_writer;
    uint64_t m_settings;
    bool m_outsideBounds = false;
};

// The writer of a table without MAP file: it never opens.
class NullMapWriteFile : public MapWriteFile
{
public:
    NullMapWriteFile();
    void open() override {}
};

} // namespace norvia::map
