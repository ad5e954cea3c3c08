// Faults of the original design that this engine mends: deleting must not
// free a block that still holds live objects, a failed split must not be
// synchronised, and saving must not leak tool blocks.

#include "OurWriter.h"

#include <norvia/testing/TestSupport.h>

#include <norvia/Logger.h>

using namespace norvia::mimap;
using namespace norvia::mimap::testing;

namespace {

// Reads the whole file into memory, so that two snapshots can be compared by byte range. Both
// snapshots in this file are taken after the SpatialFile has been closed.
QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// Deletes one of nine objects that share a block, then the other eight. The file is closed before
// each check, because the invariants are read from disk and not from the open SpatialFile.
TEST(MendedFaults, DeleteFreesABlockOnlyWhenNoLiveObjectRemains)
{
    const QString dir = norvia::testing::newScratchDir();
    const QString tab = dir + "/few.tab";
    const auto shapes = randomShapes(9, 4); // points only: one object block
    ASSERT_TRUE(writeGdalTable(tab, shapes, "QUICK"));
    const QString map = sibling(tab, "map");
    {
        SpatialFile file;
        ASSERT_EQ(file.open(map.toUtf8().constData(), QIODevice::ReadWrite), 0);
        ASSERT_EQ(file.moveToObjId(3), 0);
        ASSERT_EQ(file.markAsDeleted(), 0);
        ASSERT_EQ(file.close(), 0);
    }
    MapFacts facts;
    expectInvariants(map, &facts);
    // Eight live records still share the block with the deleted one, so it must not turn up among
    // the free blocks.
    EXPECT_TRUE(facts.freeBlocks.empty());
    EXPECT_EQ(facts.liveRecords.size(), 8u);
    GdalTable gdal(tab);
    // The window spans the whole plane, so GDAL has to return every id except 3. Had the block
    // been freed too early, the other eight would be missing here.
    EXPECT_EQ(gdal.all(), bruteForce(shapes, {3}, 0, 0, PlaneSize, PlaneSize));

    // Deleting the rest empties the block: it leaves the tree and is freed.
    {
        SpatialFile file;
        ASSERT_EQ(file.open(map.toUtf8().constData(), QIODevice::ReadWrite), 0);
        // Id 3 is left out because it is already deleted. Each deletion acts on the object that
        // moveToObjId has just made current, so the two calls belong together.
        for (int id : {1, 2, 4, 5, 6, 7, 8, 9}) {
            ASSERT_EQ(file.moveToObjId(id), 0);
            ASSERT_EQ(file.markAsDeleted(), 0);
        }
        ASSERT_EQ(file.close(), 0);
    }
    expectInvariants(map, &facts);
    EXPECT_EQ(facts.objectBlocks.size(), 0u);
    EXPECT_EQ(facts.freeBlocks.size(), 1u);
}

// Builds a block of regions that cannot be split, makes one insert that succeeds and one that
// needs the split, and compares the file's bytes from before and after. The successful insert
// matters: without it there would be no pending change whose write-back the failure has to
// prevent.
TEST(MendedFaults, FailedSplitLeavesTheFileUnsynchronised)
{
    const QString dir = norvia::testing::newScratchDir();
    const QString map = dir + "/full.map";
    {
        // Full blocks of regions whose coordinate data cannot be found.
        SpatialFile file;
        ASSERT_EQ(file.open(map.toUtf8().constData(), QIODevice::WriteOnly), 0);
        file.setOrvexBounds({0, 0, PlaneSize, PlaneSize});
        BlockGuard<ObjectBlock> block = file.newObjBlock(QIODevice::ReadWrite);
        // The loop has no end condition of its own and stops when the next record no longer fits,
        // so the block is full whatever the record size is.
        for (int id = 1;; ++id) {
            ObjPolyline region(GeomRegion, id);
            // One section is declared, but no coordinates are ever written for it. That is what
            // makes a later split of this block fail.
            region.numLineSections = 1;
            // The boxes lie apart along the diagonal: id 1 covers 10 to 15 and id 5 covers 50 to
            // 55 on both axes.
            region.setMBR({id * 10, id * 10, id * 10 + 5, id * 10 + 5});
            if (block->unusedBytes() < file.headerBlock()->objectSize(region.type))
                break;
            const int address = block->prepareNewObject(region);
            ASSERT_EQ(block->commitNewObject(region), 0);
            // Records are put straight into the block here, so the test itself stores each id's
            // address and updates the header, as writeBulk does.
            file.saveId(id, address);
            file.updateMapHeaderInfo(region.geomType());
        }
        file.markLastWrite();
        // The guard is moved into the call, so block must not be used after this line.
        ASSERT_EQ(file.commitObjBlock(std::move(block)), 0);
        ASSERT_EQ(file.close(), 0);
    }
    {
        // A second block with room, far from the first.
        SpatialFile file;
        ASSERT_EQ(file.open(map.toUtf8().constData(), QIODevice::ReadWrite), 0);
        BlockGuard<ObjectBlock> block = file.newObjBlock(QIODevice::ReadWrite);
        // The id continues after the regions. Their number depends on how many fitted, so it is
        // taken from the reopened file.
        ObjPoint point(GeomSymbol, file.maxObjId() + 1);
        point.setMBR({90000, 90000, 90000, 90000});
        point.point = {90000, 90000};
        file.saveId(point.id, block->prepareNewObject(point));
        ASSERT_EQ(block->commitNewObject(point), 0);
        file.markLastWrite();
        ASSERT_EQ(file.commitObjBlock(std::move(block)), 0);
        ASSERT_EQ(file.close(), 0);
    }
    expectInvariants(map);
    // Taken once the file is known to satisfy the invariants and before the session that fails.
    const QByteArray before = bytesOf(map);
    {
        SpatialFile file;
        ASSERT_EQ(file.open(map.toUtf8().constData(), QIODevice::ReadWrite), 0);
        file.setMapTreeProperties(rtree::MapTreeProperties(rtree::SearchMode::Lazy, 0, rtree::EntriesDistance::GuttmanLinear));
        // Next to the point at 90000, far from the regions, so this insert can go into the block
        // that still has room.
        ObjPoint far(GeomSymbol, file.maxObjId() + 1);
        far.setMBR({90001, 90001, 90001, 90001});
        far.point = {90001, 90001};
        ASSERT_EQ(file.prepareNewObj(far), 0);
        ASSERT_EQ(file.commitNewObj(far), 0);
        file.resetReading();
        // Into the full block: the split cannot carry the coordinate data and fails.
        ObjPoint near(GeomSymbol, far.id + 1);
        // This is exactly the lower corner of region 5, whose box is 50 to 55, so the insert is
        // drawn to the full block and not to the one near 90000.
        near.setMBR({50, 50, 50, 50});
        near.point = {50, 50};
        // The failure stays with the file: after this call isFailed is true and syncToDisk refuses
        // to write.
        EXPECT_EQ(file.prepareNewObj(near), -1);
        EXPECT_TRUE(file.isFailed());
        EXPECT_EQ(file.syncToDisk(), -1);
        // Clears the messages of the failed insert and sync, so that the text looked for below can
        // only come from close.
        CPLErrorReset();
        file.close();
        EXPECT_NE(std::string(CPLGetLastErrorMsg()).find("left unsynchronised"), std::string::npos);
    }
    // Neither the header nor the block being split was written back.
    const QByteArray after = bytesOf(map);
    // Bytes 0 to 1023 are compared as the header and 1024 to 1535 as the full block, which was the
    // first one allocated. The block holding the distant points is not part of the comparison.
    EXPECT_EQ(after.left(1024), before.left(1024));
    EXPECT_EQ(after.mid(1024, 512), before.mid(1024, 512));
}

TEST(MendedFaults, SavingWithoutEditsDoesNotGrowTheToolChain)
{
    const QString dir = norvia::testing::newScratchDir();
    const QString map = dir + "/tools.map";
    {
        SpatialFile file;
        ASSERT_EQ(file.open(map.toUtf8().constData(), QIODevice::WriteOnly), 0);
        file.setOrvexBounds({0, 0, PlaneSize, PlaneSize});
        // The colour differs in each pass, so no two of the 200 definitions are equal.
        for (int i = 0; i < 200; ++i) {
            TABPenDef pen;
            pen.linePattern = 2;
            pen.rgbColor = i;
            ASSERT_GT(file.writePenDef(pen), 0);
        }
        for (const Shape &s : randomShapes(30, 8))
            ASSERT_EQ(writeOne(file, s), 0);
        ASSERT_EQ(file.close(), 0);
    }
    expectInvariants(map);
    const qint64 size = QFileInfo(map).size();
    // Every save is compared with the size after the first writing, not with the save before it,
    // so slow growth over several saves shows as well.
    for (int save = 0; save < 3; ++save) {
        SpatialFile file;
        ASSERT_EQ(file.open(map.toUtf8().constData(), QIODevice::ReadWrite), 0);
        // The tools are committed explicitly and the file is then closed. Neither step may add
        // blocks when nothing was edited.
        ASSERT_EQ(file.commitDrawingTools(), 0);
        ASSERT_EQ(file.close(), 0);
        EXPECT_EQ(QFileInfo(map).size(), size) << "save " << save;
        expectInvariants(map);
    }
    SpatialFile file;
    ASSERT_EQ(file.open(map.toUtf8().constData(), "r"), 0);
    TABPenDef pen;
    // Pen numbers start at 1 while the colours started at 0, so pen 200 is the one written with i
    // = 199. Reading it back shows that the repeated saves kept the definitions.
    ASSERT_EQ(file.readPenDef(200, pen), 0);
    EXPECT_EQ(pen.rgbColor, 199);
}

// After a write the cursor refuses to work until resetReading is called. Refusal is reported as
// -1, which is also how a scan ends, so a caller that forgets the reset sees what looks like an
// empty file.
TEST(SpatialFileWriting, ReadingRightAfterWritingIsRefusedUntilReset)
{
    const QString dir = norvia::testing::newScratchDir();
    SpatialFile file;
    ASSERT_EQ(file.open((dir + "/rw.map").toUtf8().constData(), QIODevice::WriteOnly), 0);
    file.setOrvexBounds({0, 0, PlaneSize, PlaneSize});
    ASSERT_EQ(writeOne(file, randomShapes(1, 1)[0]), 0);
    // Changing the access mode alone does not lift the refusal, as the next two calls show.
    file.setXsMode(QIODevice::ReadWrite);
    EXPECT_EQ(file.moveToObjId(1), -1);
    EXPECT_EQ(file.nextFeatureId(-1), -1);
    file.resetReading();
    EXPECT_EQ(file.moveToObjId(1), 0);
    EXPECT_EQ(file.nextFeatureId(-1), 1);
}

// Write-only mode must not truncate. The unchanged device size shows that the MAP was kept, and a
// highest id of 20 shows that the existing ids were taken over too.
TEST(SpatialFileWriting, OpeningWriteOnlyKeepsAnExistingFile)
{
    const QString dir = norvia::testing::newScratchDir();
    const QString tab = dir + "/keep.tab";
    ASSERT_TRUE(writeGdalTable(tab, randomShapes(20, 2), "QUICK"));
    const qint64 mapSize = QFileInfo(sibling(tab, "map")).size();
    {
        SpatialFile file;
        ASSERT_EQ(file.open(sibling(tab, "map").toUtf8().constData(), QIODevice::WriteOnly), 0);
        EXPECT_EQ(file.device()->size(), mapSize);
        EXPECT_EQ(file.maxObjId(), 20);
    }
}

} // namespace
