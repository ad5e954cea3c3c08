#pragma once
// One MAP file with its location: existence and suffix checks, opening with
// a readable error, the access operations, and the walk over its blocks
// that the consistency check of TAB tables makes. Base of the read and
// write access.

#include <norvia/map/MapObjectAccess.h>
#include <norvia/mimap/ObjHeader.h>
#include <norvia/mimap/ObjectBlock.h>
#include <norvia/mimap/SpatialIndex.h>

#include <QFileDevice>

#include <functional>
#include <vector>

namespace norvia::map {

class MapFile
{
public:
    struct BlockEntry
    {
        mimap::Bounds<int> bounds;
        int address = -1;
        int id = -1;
    };
    struct ChildList
    {
        unsigned char kind = 255; // 1 index block, 2 object block, 255 neither
        std::vector<BlockEntry> entries;
        int extra[2] = {0, 0}; // first and last coordinate block of an object block
    };

    explicit MapFile(const QString &path);
    // The devices stay the caller's.
    MapFile(QFileDevice &map, QFileDevice &id);
    MapFile(MapFile &&other) noexcept;
    MapFile &operator=(MapFile &&other) noexcept;
    virtual ~MapFile();

    virtual void open() = 0;
    virtual void cleanup();
    // A mapped file's pages leave this reader's mapping (they stay in the
    // system's cache, read again on the next touch): readers that each
    // touched other parts of one file do not count it many times over.
    void releaseMappedPages();

    // Virtual so that a writer flushes what it holds back, whatever reference closes it.
    virtual bool close() { return m_access.close(); }
    bool seek(int id) { return m_access.seek(id); }
    bool loadCurrent() { return m_access.load(); }
    void resetReading() { m_access.resetReading(); }
    int currFeatureId() const { return m_access.currFeatureId(); }
    int recordCount() const { return m_access.recordCount(); }
    int blockSize() const { return m_access.blockSize(); }
    int blockCount() const { return m_access.blockCount(); }
    int mapVersion() const { return m_access.mapVersion(); }
    bool isEmpty() const { return m_access.isEmpty(); }
    void setTextCodec(QTextCodec *codec) { m_access.setTextCodec(codec); }
    QTextCodec *textCodec() const { return m_access.textCodec(); }

    bool isOpen() const { return bool(m_access.file); }
    std::shared_ptr<cs::CoordSystem> coordSystem() const { return m_access.coordSystem; }
    std::shared_ptr<MapStoreGrid> storeGrid() const { return m_access.storeGrid; }
    QRectF rect() const { return m_access.rectFromHeaderBlock(); }
    QRectF implConvertRectToOrvex(int xmin, int ymin, int xmax, int ymax) const;

    const QFileInfo &fileInfo() const { return m_info; }
    bool exists() const { return m_info.exists(); }
    void checkExists() const;
    bool hasValidSuffix(const QString &suffix) const;
    void checkIsMapFile() const;
    const mimap::GeomTypeInfo &currStat() const;
    void sync(const MapFile &other);

    BlockEntry rootEntry() const;
    int firstBlock(mimap::MapBlock kind) const;
    int nextBlock(int address, mimap::MapBlock kind) const;
    int blockType(int address) const;
    ChildList childEntries(int address) const;
    std::unique_ptr<mimap::SpatialIndex::Cursor> objectBlockCursor(mimap::SpatialIndex::Predicate predicate) const;

    MapObjectAccess &access() { return m_access; }
    const MapObjectAccess &access() const { return m_access; }

protected:
    void open_impl(QIODevice::OpenMode mode);

    MapObjectAccess m_access;
    QFileInfo m_info;
};

} // namespace norvia::map
