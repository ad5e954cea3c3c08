// The walk beside GDAL: objects summed over the object blocks equal GDAL's
// feature count, every object block lies inside the file's bounds, and the
// timed searches find the object blocks that the index reaches.

#include "DunmoreStream.h"
#include "DunmoreTesting.h"
#include "MapFileAnalysis.h"

#include <norvia/testing/TestSupport.h>

#include <QDirIterator>

using namespace norvia::dunmore;
using namespace norvia::dunmore::testing;
using namespace norvia::mimap;

namespace {

// Gives paths of MAP files: six written here, from three block sizes with 3 and 400 features each,
// followed by those stored in the source tree. The small count keeps the index minimal, while 400
// features at 512 bytes spread over several object blocks.
QStringList peerFiles(const QString &scratch)
{
    QStringList files;
    for (const int blockSize : {512, 1024, 16384}) {
        for (const int count : {3, 400}) {
            const QString tab = QStringLiteral("%1/mixed_%2_%3.tab").arg(scratch).arg(blockSize).arg(count);
            files << writeWithGdal(tab, blockSize, count, mixedGeometry);
        }
    }
    for (const QString &dir : {QStringLiteral(NORVIA_TESTDATA_DIR "/tab"),
                               QStringLiteral(NORVIA_SOURCE_DIR "/modules/tab/mimap/tests/fixtures")}) {
        // The iterator has no subdirectory flag, so only files directly in these directories are
        // taken.
        for (QDirIterator it(dir, {"*.map"}, QDir::Files); it.hasNext();)
            files << it.next();
    }
    return files;
}

// Object blocks whose index entry, and every entry above it, meets the window.
int reachableObjectBlocks(SpatialFile &file, int address, const Bounds<int> &window, BlockStorage &storage, int depth = 0)
{
    RawBlock *block = RawBlock::createBlockFromFile(storage, *file.device(), address,
                                                    file.headerBlock()->regularBlockSize, true, QIODevice::ReadOnly);
    // A block that can't be read adds nothing to the count. The depth limit ends the recursion
    // when an index leads back to one of its own ancestors.
    if (!block || depth > 64)
        return 0;
    int n = 0;
    if (auto *index = dynamic_cast<IndexBlock *>(block)) {
        for (int i = 0; i < index->numEntries(); ++i) {
            // The entry is copied, so it does not depend on the block while the deeper calls load
            // theirs through the same storage.
            const IndexBlockEntry e = *index->entry(i);
            if (SpatialIndex::Cursor::isIntersecting(window, e.bounds))
                n += reachableObjectBlocks(file, e.childAddress, window, storage, depth + 1);
        }
    } else if (dynamic_cast<ObjectBlock *>(block)) {
        n = 1; // a root object block has no entry of its own to test; the index hands it out
    }
    // Released only after the loop, because the loop still reads entries from this block between
    // the recursive calls.
    storage.release(block);
    return n;
}

TEST(GdalPeerTest, ObjectCountsAndBlockBoundsMatchGdal)
{
    const QString scratch = norvia::testing::newScratchDir();
    const QString report = scratch + "/report.txt";
    DunmoreTextStream stream(report);
    for (const QString &source : peerFiles(scratch)) {
        // Pictures go beside the file: work on a copy.
        const QString copy = scratch + "/copy_" + QFileInfo(source).fileName();
        for (const QString &suffix : QStringList{"map", "id", "dat", "tab"})
            QFile::copy(replaceSuffix(source, suffix), replaceSuffix(copy, suffix));
        // Counted on the source, which the analysis never touches. The value is -1 when GDAL
        // cannot open the table, and a file that the analysis refuses must be one that GDAL
        // refuses too.
        const qint64 expected = gdalFeatureCount(source);
        MapFileAnalysis analysis(copy, stream);
        if (!analysis.open(false)) {
            EXPECT_EQ(expected, -1) << source.toStdString() << " opens in GDAL but not here";
            continue;
        }
        analysis.analyse();
        EXPECT_EQ(qint64(analysis.counters().objects), expected) << source.toStdString();
        // The searches need a file opened apart from the analysis; its overall bounds also serve
        // for the containment check.
        SpatialFile file;
        ASSERT_EQ(file.open(copy.toUtf8().constData(), QIODevice::ReadOnly), 0);
        const Bounds<int> all = file.maxMBR();
        for (const auto &b : analysis.visualization().blocks()) {
            // Inverted bounds mark a block without any extent, so there is nothing to compare with
            // the file's bounds.
            if (!b.objectBlock || b.bounds.xmax < b.bounds.xmin)
                continue;
            EXPECT_TRUE(b.bounds.xmin >= all.xmin && b.bounds.ymin >= all.ymin && b.bounds.xmax <= all.xmax
                        && b.bounds.ymax <= all.ymax)
                << source.toStdString() << " level " << b.level;
        }
        // Each window's results are the object blocks the index reaches through it.
        const int root = file.headerBlock()->firstIndexBlock;
        // Without a root block there is no tree, so the timed searches are left out for this file.
        if (root == 0)
            continue;
        BlockStorage storage;
        for (const SearchEstimation &e : estimateSearchSpeed(file, copy)) {
            const Bounds<int> b = all;
            // Both limits belong to the bounds, hence the + 1: limits 0 and 99 span 100 units.
            const double w = double(b.xmax) - b.xmin + 1, h = double(b.ymax) - b.ymin + 1;
            // Position and size of each window as fractions of the file's bounds, y counted from
            // ymin. A window name missing here makes at() throw, so a new window in the estimation
            // has to be added to this table as well.
            static const std::map<QString, QRectF> windows = {
                {"CentralArea", {0.4, 0.4, 0.2, 0.2}}, {"CentralPoint", {0.4999, 0.4999, 0.0002, 0.0002}},
                {"TopLeft", {0.1, 0.1, 0.3, 0.3}},     {"BottomLeft", {0.1, 0.6, 0.3, 0.3}},
                {"TopRight", {0.6, 0.1, 0.3, 0.3}},    {"BottomRight", {0.6, 0.6, 0.3, 0.3}}};
            const QRectF f = windows.at(e.windowName);
            // toAlignedRect rounds outwards to whole units, and QRect's right() and bottom() are
            // the last units inside. For bounds 0 to 99, CentralArea starts at 40 with size 20,
            // which gives a window from 40 to 59 with both ends included.
            const QRect r = QRectF(b.xmin + f.x() * w, b.ymin + f.y() * h, f.width() * w, f.height() * h).toAlignedRect();
            const Bounds<int> window{r.left(), r.top(), r.right(), r.bottom()};
            // The expected number comes from a plain walk down from the root, independent of the
            // search being timed.
            EXPECT_EQ(e.results, uint64_t(reachableObjectBlocks(file, root, window, storage)))
                << source.toStdString() << " " << e.windowName.toStdString();
            EXPECT_EQ(e.count, 5u);
        }
    }
}

} // namespace
