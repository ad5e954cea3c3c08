#pragma once
// Chained coordinate blocks, the coordinate bytes of one object with the
// widths of their items, and the cache of recently used coordinate data.

#include <norvia/mimap/RawBlock.h>

#include <QByteArray>

#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

namespace norvia::mimap {

struct CoordSectionHeader
{
    int numVertices = 0;
    int numHoles = 0;
    Point2D<int> minPoint;
    Point2D<int> maxPoint;
    int vertexOffset = 0;
};

// A run of equal-width items: bits 0-1 width code (2^w bytes), bits 2-15 count - 1.
using BufElement = uint16_t;

namespace elements {
constexpr BufElement Short = 1;
constexpr BufElement Int = 2;
constexpr BufElement CompressedPoint = 5;
constexpr BufElement Point = 6;
constexpr BufElement CompressedBounds = 13;
constexpr BufElement IntBounds = 14;
constexpr BufElement FullBytes = 0xFFFC;
constexpr BufElement FullShorts = 0xFFFD;
constexpr BufElement FullInts = 0xFFFE;
constexpr int MaxCount = 16384;

constexpr BufElement make(int widthCode, int count) { return BufElement(((count - 1) << 2) | widthCode); }
constexpr int widthCode(BufElement e) { return e & 3; }
constexpr int itemSize(BufElement e) { return 1 << (e & 3); }
constexpr int count(BufElement e) { return (e >> 2) + 1; }
constexpr int byteLength(BufElement e) { return itemSize(e) * count(e); }
} // namespace elements

class CoordBlock;

class CoordBuf
{
public:
    CoordBuf() = default;
    explicit CoordBuf(const QByteArray &data);
    CoordBuf(CoordBuf &&) noexcept = default;
    CoordBuf &operator=(CoordBuf &&) noexcept = default;
    CoordBuf(const CoordBuf &) = delete;
    CoordBuf &operator=(const CoordBuf &) = delete;

    void addElement(BufElement e);
    void addElements(const std::vector<BufElement> &list);
    std::pair<size_t, size_t> addEmpty(const BufElement &e);
    std::pair<size_t, size_t> addEmpty(const std::vector<BufElement> &list);
    void replaceEmpty(size_t position, const CoordBuf &other);
    int readCoords(CoordBlock &block, unsigned n, bool compressed);
    int readData(CoordBlock &block, const std::vector<BufElement> &list);
    void clear();

    std::vector<unsigned char> bytes;
    std::vector<BufElement> elements;

private:
    // Describes `n` items of 2^widthCode bytes with the merge rule.
    void describe(int widthCode, size_t n);
};

class CoordBlock : public RawBlock
{
public:
    static constexpr int HeaderSize = 8;

    explicit CoordBlock(QIODevice::OpenMode mode);

    int initBlockFromData(Buf data, int blockSize, int sizeUsed, QIODevice *device, int offset) override;
    int initNewBlock(QIODevice *device, int blockSize, int offset) override;
    int commitToFile() override;
    int blockClass() const override { return CoordBlockType; }
    int readBytes(int n, unsigned char *dst) override;
    int writeBytes(int n, const unsigned char *src) override;

    void setNextCoordBlock(int address);
    void setBlockManager(BlockManager *manager) { blockManager = manager; }
    int seekEnd();
    void startNewFeature();
    void expandFeatureMBR(const Bounds<int> &b);
    void expandFeatureMBR(const Point2D<int> &p);

    int readIntCoord(const Point2D<int> *origin, Point2D<int> &p);
    int readIntCoords(const Point2D<int> *origin, int n, Point2D<int> *out);
    int writeIntCoord(const Point2D<int> &p, const Point2D<int> *origin);
    int writeIntCoords(const Point2D<int> *points, int n, const Point2D<int> *origin);
    int readCoordSecHdrs(const Point2D<int> *origin, int version, int numSections,
                         std::vector<CoordSectionHeader> &headers, int &totalVertices);
    int writeBuffer(const CoordBuf &buffer);

    int numDataBytes = 0;
    int nextCoordBlock = 0;
    int numBlocksInChain = 1;
    BlockManager *blockManager = nullptr;
    Bounds<int> featureBounds = emptyBounds();
    int totalDataSize = 0;
    int featureDataSize = 0;

private:
    // The next n bytes when they lie in this block's data (the position moves past them), else null.
    const unsigned char *dataInBlock(int n);
    static Point2D<int> compressedCoord(const unsigned char *bytes, const Point2D<int> &origin);
    // A read of n bytes that runs over several blocks of the chain, taken a
    // run of consecutive blocks at a time instead of block by block. Answers 1
    // when done (the cursor then stands where the block-by-block road leaves
    // it), -1 when the last block cannot be loaded again, and 0, with nothing
    // changed, wherever that road could meet anything but sound, whole
    // coordinate blocks: it then takes the read, with its own messages.
    int readAlongChain(int n, unsigned char *dst);

    // Blocks of the chain read ahead, and section headers gathered from it.
    Buf chainRun;
    Buf gathered;
};

class CoordCache
{
public:
    static constexpr int64_t MaxBytes = 33554432;

    void insert(int id, CoordBuf buffer);
    const CoordBuf *find(int id) const;
    void clear();
    int fillPercent() const { return int(totalBytes * 100 / MaxBytes); }
    int64_t bytes() const { return totalBytes; }
    int lowestId() const { return minId; }
    int highestId() const { return maxId; }

private:
    int minId = -1;
    int maxId = -1;
    int64_t totalBytes = 0;
    std::deque<std::pair<int, CoordBuf>> entries;
};

} // namespace norvia::mimap
