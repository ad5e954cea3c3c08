// Damaged MAP/ID pairs made from GDAL-written files: each damage gives its
// report lines or warning, and the walk always ends.

#include "DunmoreTesting.h"
#include "MapVisualization.h"

#include <norvia/testing/TestSupport.h>

using namespace norvia::dunmore;
using namespace norvia::dunmore::testing;

namespace {

// Lays the points on a grid 40 to a row, 5 degrees apart in longitude from -100 and 6 degrees
// apart in latitude from -60. Point 399 lands at column 39, row 9, which is (95, -6), so no two of
// the 400 coincide and all lie inside the bounds given to GDAL. The result is the path of the MAP
// file, not of the TAB file, and is empty when GDAL could not write.
QString pointsFile(const QString &dir, const QString &name, int count, int blockSize = 512)
{
    return writeWithGdal(dir + "/" + name + ".tab", blockSize, count,
                         [](int i) { return QStringLiteral("POINT (%1 %2)").arg(-100 + (i % 40) * 5).arg(-60 + (i / 40) * 6); });
}

// The new block starts at the file's old size, so a caller that wants its address must read the
// size before calling. Only the first byte is set; the rest stays zero. The helper returns void
// because ASSERT_TRUE needs that, and a failed assertion leaves only this helper, not the test
// that called it.
void appendBlock(const QString &map, char type, int size = 512)
{
    QFile f(map);
    ASSERT_TRUE(f.open(QIODevice::Append));
    QByteArray block(size, '\0');
    block[0] = type;
    f.write(block);
}

// One way to break a good file and what must follow from it. `apply` changes the MAP file in
// place; the lists hold substrings that must occur in the report, occur in the captured Qt
// messages, or be absent from the report.
struct Damage
{
    const char *name;
    std::function<void(const QString &map)> apply;
    QStringList reportHas;
    QStringList messageHas;
    QStringList reportLacks;
};

TEST(CraftedFilesTest, DamagedIndexGivesItsRowOrWarning)
{
    const QString dir = norvia::testing::newScratchDir();
    // 400 points: a root index block over several object blocks.
    const auto firstEntryChild = [](const QString &map) {
        // Skips the 4 bytes at the start of the index block and the four 32-bit bounds of its
        // first entry, which leaves the offset of that entry's child pointer.
        return int32At(map, RootPointerOffset) + 4 + 16;
    };
    const auto pointFirstEntryAt = [&](const QString &map, qint32 address) {
        patchInt32(map, firstEntryChild(map), address);
    };
    // In the two cases that append a block, the entry is patched first: the file size read at that
    // moment is the address where the block will then begin. With the calls swapped, the entry
    // would point just behind the new block. The case past the end adds 4096 to the size and
    // appends nothing, so no block can be read there.
    const Damage damages[] = {
        {"root pointer 0", [](const QString &m) { patchInt32(m, RootPointerOffset, 0); }, {"File size:"}, {},
         {"Tree depth:", "Visualization:"}},
        {"entry at the tool block", [&](const QString &m) { pointFirstEntryAt(m, int32At(m, ToolPointerOffset)); },
         {"Tree depth:2"}, {"Invalid block type: 5"}, {}},
        {"entry at a coordinate block",
         [&](const QString &m) { pointFirstEntryAt(m, int(QFileInfo(m).size())); appendBlock(m, 3); },
         {"Tree depth:2"}, {"Invalid block type: 3"}, {}},
        {"entry at a garbage block",
         [&](const QString &m) { pointFirstEntryAt(m, int(QFileInfo(m).size())); appendBlock(m, 4); },
         {"Tree depth:2"}, {"Invalid block type: 4"}, {}},
        {"entry past the end", [&](const QString &m) { pointFirstEntryAt(m, int(QFileInfo(m).size()) + 4096); },
         {"Tree depth:2"}, {"Invalid index block pointer:"}, {}},
        {"entry back at the root (a cycle)", [&](const QString &m) { pointFirstEntryAt(m, int32At(m, RootPointerOffset)); },
         {"Index block count:1", "Visualization:"}, {"visited twice"}, {}},
    };
    for (const Damage &d : damages) {
        SCOPED_TRACE(d.name);
        // Each case needs an undamaged file of its own in the shared directory, so its name
        // becomes the file name: "entry back at the root (a cycle)" gives
        // "entry_back_at_the_root_a_cycle".
        const QString map = pointsFile(dir, QString(d.name).replace(' ', '_').remove('(').remove(')'), 400);
        d.apply(map);
        const QString report = map + ".txt";
        const RunResult r = runDunmore({map, "text:" + report});
        const QString text = QString::fromUtf8(readAll(report));
        // The row's heading is expected for every damage, even where the tree can't be walked.
        EXPECT_TRUE(text.startsWith("Processing " + map)) << text.toStdString();
        for (const QString &s : d.reportHas)
            EXPECT_TRUE(text.contains(s)) << s.toStdString() << "\n" << text.toStdString();
        for (const QString &s : d.reportLacks)
            EXPECT_FALSE(text.contains(s)) << s.toStdString() << "\n" << text.toStdString();
        for (const QString &s : d.messageHas)
            EXPECT_TRUE(r.messages.join('\n').contains(s)) << s.toStdString() << "\n"
                                                           << r.messages.join('\n').toStdString();
        // A damaged index is a matter for the report and the log; it does not turn the exit status
        // into a failure.
        EXPECT_EQ(r.status, 0);
    }
}

// The nested reads follow the root pointer to the index block, take the child address from its
// first entry and store that as the new root. The tree then has no index block, so its depth is 1
// and the root has no clustering class, shown as -1. Used bytes are the same for both block sizes,
// while the free bytes follow the size: 512 - 62 = 450 and 1024 - 62 = 962.
TEST(CraftedFilesTest, RootObjectBlockAndBlockSizes)
{
    const QString dir = norvia::testing::newScratchDir();
    for (const int blockSize : {512, 1024}) {
        const QString map = pointsFile(dir, QStringLiteral("three_%1").arg(blockSize), 3, blockSize);
        // GDAL puts one index block over the one object block; the root becomes the object block.
        patchInt32(map, RootPointerOffset, int32At(map, int32At(map, RootPointerOffset) + 4 + 16));
        const QString report = map + ".txt";
        runDunmore({map, "text:" + report});
        const QString text = QString::fromUtf8(readAll(report));
        // Three points of 14 bytes after the block's 20.
        for (const QString &line : {QStringLiteral("Tree depth:1"), QStringLiteral("Root clusterization:-1"),
                                    QStringLiteral("Index block count:0"), QStringLiteral("Object block count:1"),
                                    QStringLiteral("Object used bytes:62"),
                                    QStringLiteral("Object free bytes:%1").arg(blockSize - 62)})
            EXPECT_TRUE(text.contains(line)) << line.toStdString() << "\n" << text.toStdString();
    }
}

TEST(CraftedFilesTest, DeletedRecordsAreNotCounted)
{
    const QString dir = norvia::testing::newScratchDir();
    const QString map = pointsFile(dir, "deleted", 10);
    // GDAL deletes two features; their records stay in the block, marked.
    {
        // The peer lives only in this inner scope, so the dataset opened for update is gone before
        // the program and gdalFeatureCount read the file.
        const norvia::testing::GdalPeer gdal(replaceSuffix(map, "tab"), norvia::testing::GdalAccess::Update);
        ASSERT_TRUE(gdal.dataset());
        // Feature ids in a MapInfo table start at 1, so ids 2 and 5 both exist among the ten.
        ASSERT_EQ(OGR_L_DeleteFeature(gdal.layer(), 2), OGRERR_NONE);
        ASSERT_EQ(OGR_L_DeleteFeature(gdal.layer(), 5), OGRERR_NONE);
    }
    const QString report = map + ".txt";
    runDunmore({map, "text:" + report});
    const QString text = QString::fromUtf8(readAll(report));
    // GDAL's own count confirms that the deletions reached the file. Were the marked records still
    // counted, the used bytes below would be 20 + 10 * 14 = 160.
    EXPECT_EQ(gdalFeatureCount(map), 8);
    EXPECT_TRUE(text.contains("Object used bytes:132")) << text.toStdString(); // 20 + 8 records of 14
}

TEST(CraftedFilesTest, FilesThatAreNotMapFiles)
{
    const QString dir = norvia::testing::newScratchDir();
    const QString map = pointsFile(dir, "a", 5);
    const QString noId = pointsFile(dir, "noid", 5);
    // The MAP file itself stays whole; lacking its ID file is enough to have it refused in the
    // same words as the text file.
    QFile::remove(replaceSuffix(noId, "id"));
    QFile readme(dir + "/readme.txt");
    ASSERT_TRUE(readme.open(QIODevice::WriteOnly));
    readme.write("not a map at all, but long enough to be read as a header block of some kind\n");
    // Closing writes out the buffered text before the program opens the file.
    readme.close();

    const QString single = dir + "/single.txt";
    runDunmore({readme.fileName(), noId, "txt:" + single});
    // The comparison is exact: a refused file gets its heading and one line, with no measures and
    // no picture line after it.
    EXPECT_EQ(QString::fromUtf8(readAll(single)),
              "Processing " + readme.fileName() + "\nNot a .map\nProcessing " + noId + "\nNot a .map\n");

    // In a directory only the MAP files get rows; earlier pictures and our own tables are skipped.
    QFile::copy(map, dir + "/a.visualization.map");
    QFile::copy(replaceSuffix(map, "id"), dir + "/a.visualization.id");
    // The report goes to a second scratch directory so that it does not turn up in the directory
    // being walked.
    const QString listing = norvia::testing::newScratchDir() + "/dir.txt";
    runDunmore({dir, "text:" + listing});
    const QString text = QString::fromUtf8(readAll(listing));
    // The directory also holds noid.map without its ID file and two text files. Named as
    // arguments, such files get a "Not a .map" row; found in a directory, they are passed over
    // without one.
    EXPECT_EQ(text.count("Processing "), 2) << text.toStdString(); // the directory and a.map
    EXPECT_TRUE(text.contains("Processing " + map + "\n")) << text.toStdString();
    EXPECT_FALSE(text.contains("Not a .map"));
}

} // namespace
