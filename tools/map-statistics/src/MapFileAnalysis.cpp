/*
 * Walks the block tree of one opened MAP file and measures how densely it is packed. Once open has
 * returned true, analyse sets up the picture and visitBlock descends from the root, handing a
 * loaded block to the index or object visitor by its type; the index visitor calls visitBlock
 * again for its entries. The visitors share one set of counters and one picture, and pass table
 * rows to the stream as they go. The counters become report cells only after the walk, when they
 * cover the whole tree.
 */
#include "MapFileAnalysis.h"

#include "DunmoreStream.h"

#include <QDebug>

#include <cpl_error.h>

namespace norvia::dunmore {

using namespace norvia::mimap;

int objectRecordSize(int typeCode)
{
    static const unsigned char sizes[72] = {
        0,  10, 14, 0,  14, 22, 0,  34, 38, 0,  26, 42, 0,  37, 41, 0,  39, 53, 0,  15, 23, 0,  19, 31,
        0,  15, 23, 0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  36, 40, 0,  22, 26, 0,  13, 17, 0,  37, 41,
        0,  36, 40, 0,  50, 54, 0,  61, 61, 0,  0,  0,  0,  72, 76, 0,  71, 75, 0,  83, 87, 0,  66, 66};
    // The low seven bits pick the table slot; a zero slot or a number past the end yields 255.
    // Code 0x82 becomes 2 and gives 14 bytes, code 3 hits a zero and gives 255.
    const int type = typeCode & 0x7f;
    return type < 72 && sizes[type] ? sizes[type] : 255;
}

// With a bounding area of 100 and 75 covered, 4 * 25 / 100 gives class 1; with 76 covered, 96 /
// 100 truncates to 0. A block without children also lands in class 0, which keeps a zero divisor
// out of the division.
int clusteringClass(const RectangleUnion &children)
{
    const Area bounding = children.boundingArea();
    if (children.isEmpty() || bounding == 0)
        return 0;
    // Integers keep exact quarters exact.
    return int(std::min<Area>(3, 4 * (bounding - children.coveredArea()) / bounding));
}

MapFileAnalysis::MapFileAnalysis(const QString &p, DunmoreStream &s) : path(p), stream(s) {}

bool MapFileAnalysis::open(bool quiet)
{
    // The pushed handler has to be popped on success and failure alike, so the result is kept and
    // returned last. The reset clears the error state that a silenced failure leaves in CPL.
    if (quiet)
        CPLPushErrorHandler(CPLQuietErrorHandler);
    const bool opened = file.open(path.toUtf8().constData(), QIODevice::ReadOnly, false, 512) == 0;
    if (quiet) {
        CPLPopErrorHandler();
        CPLErrorReset();
    }
    return opened;
}

void MapFileAnalysis::analyse()
{
    const HeaderBlock *header = file.headerBlock();
    if (!header) {
        qInfo() << "Header block not found";
        return;
    }
    // Must precede the walk: addBlock scales by the bounds set here, and blockFeature needs the
    // schema built here.
    picture.init(file.maxMBR(), path);
    if (header->firstIndexBlock != 0) {
        visitBlock(header->firstIndexBlock, 0);
        // Listed in report column order and written from column 2 on, so a value inserted in the
        // middle shifts those after it.
        const QVariant cells[] = {count.treeDepth,      count.clustered[0],    count.clustered[1],
                                  count.clustered[2],   count.clustered[3],    count.rootFreeFraction,
                                  count.indexBlocks,    count.indexUsedBytes,  count.indexFreeBytes,
                                  count.objectBlocks,   count.objectUsedBytes, count.objectFreeBytes};
        for (int i = 0; i < 12; ++i)
            stream.writeCell(2 + i, FirstFileColumn, LastFileColumn, cells[i]);
        stream.writeVisualization(picture);
    }
    if (stream.speed() && file.spatialIndex())
        stream.addEstimations(estimateSearchSpeed(file, path));
}

void MapFileAnalysis::visitBlock(int offset, int parentLevel)
{
    const int level = parentLevel + 1;
    // A damaged index may point back at a block already walked, or run without end.
    if (!visited.insert(offset).second || level > MaxDepth) {
        qWarning().noquote() << (level > MaxDepth ? "Index too deep at offset:" : "Index block visited twice, offset:")
                             << offset << ", level:" << level << ", skipped";
        return;
    }
    RawBlock *block = RawBlock::createBlockFromFile(blocks, *file.device(), offset,
                                                    file.headerBlock()->regularBlockSize, true, QIODevice::ReadOnly);
    if (!block || offset <= 0) {
        qWarning().noquote() << "Invalid index block pointer:" << offset << ", level:" << parentLevel;
        if (block)
            blocks.release(block);
        return;
    }
    count.treeDepth = std::max(count.treeDepth, uint32_t(level));
    const int type = block->blockType();
    if (type == IndexBlockType)
        visitIndexBlock(static_cast<IndexBlock &>(*block), level);
    else if (type == ObjectBlockType)
        visitObjectBlock(static_cast<ObjectBlock &>(*block), level);
    else
        qWarning().noquote() << "Invalid block type:" << type << ", offset:" << offset << ", level:" << level;
    // Released only after the visitor returns, so the blocks on the path from the root to the
    // current one are held together, at most MaxDepth of them.
    blocks.release(block);
}

void MapFileAnalysis::visitIndexBlock(IndexBlock &block, int level)
{
    ++count.indexBlocks;
    count.indexUsedBytes += uint32_t(block.numEntries() * IndexBlock::EntrySize);
    count.indexFreeBytes += uint32_t(block.numFreeEntries() * IndexBlock::EntrySize);
    RectangleUnion children;
    for (int i = 0; i < block.numEntries(); ++i) {
        const IndexBlockEntry e = *block.entry(i);
        // Entry bounds are inclusive while the union takes exclusive ends, hence the + 1, in 64
        // bits because a maximum of 2147483647 would overflow an int.
        children.add(e.bounds.xmin, e.bounds.ymin, int64_t(e.bounds.xmax) + 1, int64_t(e.bounds.ymax) + 1);
        visitBlock(e.childAddress, level);
    }
    const int cls = clusteringClass(children);
    ++count.clustered[cls];
    // Only the root sets the fraction; if the root is an object block, it keeps its initial -1.
    if (level == 1) {
        const Area bounding = children.boundingArea();
        count.rootFreeFraction = bounding == 0 ? 0.0 : toDouble(children.freeArea()) / toDouble(bounding);
    }
    // Back to inclusive bounds. Without children the maximum lies one below the minimum, which
    // addBlock turns into a rectangle of size 0.
    const Bounds<int> bounds = children.isEmpty()
        ? Bounds<int>{0, 0, -1, -1}
        : Bounds<int>{int(children.minX()), int(children.minY()), int(children.maxX() - 1), int(children.maxY() - 1)};
    picture.addBlock(bounds, level, false, describeIndexBlock(block, children, level));
    if (stream.writesTable()) {
        stream.addVisualizationFeature(picture.blockFeature(
            children, {level, false, block.numEntries(), block.numEntries() * IndexBlock::EntrySize,
                       block.numFreeEntries() * IndexBlock::EntrySize}));
    }
}

QString MapFileAnalysis::describeIndexBlock(const IndexBlock &block, const RectangleUnion &children, int level) const
{
    const Area bounding = children.boundingArea();
    const bool none = children.isEmpty() || bounding == 0;
    const double coverage = none ? 100.0 : 100.0 * toDouble(children.coveredArea()) / toDouble(bounding);
    // The summed area counts a point once per rectangle, so this can pass 100: three identical
    // children give 200%.
    const double overlap = none ? 0.0 : 100.0 * toDouble(children.overlapArea()) / toDouble(bounding);
    return QStringLiteral("Level: %6\nEntries count: %1\nBytes used: %2\nUnused bytes: %3\nCoverage area: %4%\n"
                          "Intersection area: %5%")
        .arg(QString::number(block.numEntries()), QString::number(block.numEntries() * IndexBlock::EntrySize),
             QString::number(block.numFreeEntries() * IndexBlock::EntrySize), QString::number(coverage, 'g', 6),
             QString::number(overlap, 'g', 6), QString::number(level));
}

void MapFileAnalysis::visitObjectBlock(ObjectBlock &block, int level)
{
    ++count.objectBlocks;
    block.rewind();
    // The used bytes are worked out as the header plus one table size per object type, so they are
    // only as exact as objectRecordSize.
    int used = ObjectBlock::HeaderSize;
    int objects = 0;
    RectangleUnion children;
    Bounds<int> bounds = emptyBounds();
    while (const auto object = ObjHeader::readNextObj(block, *file.headerBlock())) {
        ++objects;
        const Bounds<int> &b = object->mbr;
        children.add(b.xmin, b.ymin, int64_t(b.xmax) + 1, int64_t(b.ymax) + 1);
        used += objectRecordSize(block.currentObjectType());
        expandBounds(bounds, b);
    }
    const int free = file.headerBlock()->regularBlockSize - used;
    count.objects += uint32_t(objects);
    count.objectUsedBytes += uint32_t(used);
    count.objectFreeBytes += uint32_t(free);
    if (objects == 0)
        bounds = {0, 0, -1, -1};
    picture.addBlock(bounds, level, true,
                     QStringLiteral("Level: %4\nObject count: %1\nBytes used: %2\nUnused bytes: %3")
                         .arg(QString::number(objects), QString::number(used), QString::number(free),
                              QString::number(level)));
    if (stream.writesTable())
        stream.addVisualizationFeature(picture.blockFeature(children, {level, true, objects, used, free}));
}

} // namespace norvia::dunmore
