// A GDAL-written table whose index blocks were edited into a graph or a
// chain too deep for any tree, or whose record numbers were damaged: the
// window walk ends, returns every id at most once and says which block was
// wrong.

#include "../common/MapWalk.h"
#include "SpatialSupport.h"

#include <norvia/testing/TestSupport.h>

#include <QBuffer>

#include <cpl_error.h>

using namespace norvia::mimap;
using namespace norvia::mimap::testing;

namespace {

constexpr int BlockSize = 512;

QByteArray readAll(const QString &path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

int32_t int32At(const QByteArray &b, int at) { return qFromLittleEndian<qint32>(b.constData() + at); }

void putInt32(QByteArray &b, int at, int32_t v)
{
    qToLittleEndian<qint32>(v, b.data() + at);
}

// Offset of the child address of entry `i` of the index block at `block`.
int childField(int block, int i) { return block + IndexBlock::HeaderSize + i * IndexBlock::EntrySize + 16; }

// 260 index blocks appended, each with one entry over the plane that leads to
// the next, the last to `leaf`; the first entry of `from` leads into them.
void appendDeepChain(QByteArray &m, int from, int leaf)
{
    const int start = m.size();
    for (int level = 0; level < 260; ++level) {
        QByteArray block(BlockSize, '\0');
        block[0] = char(IndexBlockType);
        qToLittleEndian<qint16>(1, block.data() + 2);
        const int bounds[] = {-2000000000, -2000000000, 2000000000, 2000000000};
        for (int k = 0; k < 4; ++k)
            qToLittleEndian<qint32>(bounds[k], block.data() + 4 + 4 * k);
        const int child = level == 259 ? leaf : start + (level + 1) * BlockSize;
        qToLittleEndian<qint32>(child, block.data() + 20);
        m.append(block);
    }
    putInt32(m, childField(from, 0), start);
}

struct IndexedTable
{
    QString dir;
    QByteArray map;
    int root = 0;
    std::vector<int> lowest; // the index blocks whose children are object blocks
    int lowestLevel = 0; // theirs, the root being level 1
};

const IndexedTable &indexedTable()
{
    static const IndexedTable table = [] {
        IndexedTable t;
        // GDAL needs seconds to write the table: the build tree keeps it between
        // runs. Test processes run side by side, so the table is made apart and
        // published whole, and each process edits a copy of its own.
        const QString cache = QStringLiteral(NORVIA_TEST_BINARY_DIR "/gdal-damaged-index");
        QString source = cache;
        if (!QFile::exists(cache + "/complete")) {
            const QString made = norvia::testing::newScratchDir();
            EXPECT_TRUE(writeGdalTable(made + "/shapes.tab", randomShapes(3000, 5), "QUICK"));
            QFile(made + "/complete").open(QIODevice::WriteOnly);
            // Fails when another run was first or a stale one is in the way: this run reads its own.
            source = QDir().rename(made, cache) ? cache : made;
        }
        t.dir = norvia::testing::newScratchDir();
        for (const char *suffix : {"tab", "dat", "id", "map"})
            EXPECT_TRUE(QFile::copy(source + "/shapes." + suffix, t.dir + "/shapes." + suffix)) << suffix;
        const QString tab = t.dir + "/shapes.tab";
        t.map = readAll(sibling(tab, "map"));
        QBuffer dev(&t.map);
        dev.open(QIODevice::ReadOnly);
        t.root = readHeader(dev)->firstIndexBlock;
        std::vector<int> level{t.root};
        for (; !level.empty() && t.lowest.empty(); ++t.lowestLevel) {
            std::vector<int> below;
            for (int block : level) {
                const int n = qFromLittleEndian<qint16>(t.map.constData() + block + 2);
                for (int i = 0; i < n; ++i) {
                    const int child = int32At(t.map, childField(block, i));
                    if (t.map.at(child) == IndexBlockType)
                        below.push_back(child);
                    else if (i == 0 && block != t.root)
                        t.lowest.push_back(block);
                }
            }
            if (t.lowest.empty())
                level = below;
        }
        return t;
    }();
    return table;
}

std::set<int> idsInObjectBlock(const QByteArray &map, int address)
{
    QByteArray copy = map;
    QBuffer dev(&copy);
    dev.open(QIODevice::ReadOnly);
    const auto header = readHeader(dev);
    ObjectBlock block(QIODevice::ReadOnly);
    EXPECT_EQ(block.readFromFile(dev, address, BlockSize), 0);
    std::set<int> ids;
    while (auto obj = ObjHeader::readNextObj(block, *header))
        ids.insert(obj->id);
    return ids;
}

struct Reading
{
    std::set<int> ids;
    std::vector<std::string> messages;
};

Reading readWholePlane(const QByteArray &map, const QString &name)
{
    const QString dir = indexedTable().dir + "/" + name;
    QDir().mkpath(dir);
    for (const char *suffix : {"tab", "dat", "id"})
        QFile::copy(indexedTable().dir + "/shapes." + suffix, dir + "/shapes." + suffix);
    writeAll(dir + "/shapes.map", map);
    Reading r;
    CPLPushErrorHandlerEx(
        [](CPLErr, CPLErrorNum, const char *msg) {
            static_cast<Reading *>(CPLGetErrorHandlerUserData())->messages.emplace_back(msg);
        },
        &r);
    SpatialFile file;
    if (file.open((dir + "/shapes.map").toUtf8().constData(), "rb") == 0)
        r.ids = ourWindow(file, {-1, -1, PlaneSize + 1, PlaneSize + 1});
    CPLPopErrorHandler();
    return r;
}

std::set<int> allIds()
{
    std::set<int> ids;
    for (int i = 1; i <= 3000; ++i)
        ids.insert(i);
    return ids;
}

TEST(DamagedIndex, aGraphIsWalkedOnceAndEveryWalkEnds)
{
    const IndexedTable &t = indexedTable();
    ASSERT_GE(t.lowest.size(), 2u) << "the table needs two levels of index blocks";
    const int first = t.lowest[0], second = t.lowest[1];
    const int firstChild = int32At(t.map, childField(first, 0));
    const int secondChild = int32At(t.map, childField(second, 0));

    struct Case
    {
        const char *name;
        std::function<void(QByteArray &)> edit;
        std::set<int> lost; // ids only the edited entries led to
        std::string message;
    };
    const auto without = [](std::set<int> all, const std::set<int> &gone) {
        for (int id : gone)
            all.erase(id);
        return all;
    };
    const std::set<int> firstIds = idsInObjectBlock(t.map, firstChild);
    std::set<int> bothIds = firstIds;
    for (int id : idsInObjectBlock(t.map, secondChild))
        bothIds.insert(id);

    const auto deepChain = [&](QByteArray &m) { appendDeepChain(m, first, firstChild); };

    const Case cases[] = {
        {"two index blocks point at each other",
         [&](QByteArray &m) {
             putInt32(m, childField(first, 0), second);
             putInt32(m, childField(second, 0), first);
         },
         bothIds, "Block at offset " + std::to_string(first) + " is reached twice in the spatial index: read once"},
        {"two entries share an object block", [&](QByteArray &m) { putInt32(m, childField(second, 0), firstChild); },
         idsInObjectBlock(t.map, secondChild),
         "Block at offset " + std::to_string(firstChild) + " is reached twice in the spatial index: read once"},
        {"an object numbered 0 (the number that starts a walk again)",
         [&](QByteArray &m) { putInt32(m, firstChild + ObjectBlock::HeaderSize + 1, 0); },
         {int32At(t.map, firstChild + ObjectBlock::HeaderSize + 1)}, ""},
        {"a chain deeper than the depth byte", deepChain, {},
         "Index block at offset " + std::to_string(t.map.size() + (255 - t.lowestLevel) * BlockSize)
             + " lies deeper than 255 levels: the spatial index is damaged"},
    };
    for (const Case &c : cases) {
        QByteArray map = t.map;
        c.edit(map);
        const Reading r = readWholePlane(map, QString::number(&c - cases));
        if (!c.message.empty()) {
            EXPECT_NE(std::find(r.messages.begin(), r.messages.end(), c.message), r.messages.end()) << c.name;
        }
        if (std::string(c.name).rfind("a chain", 0) == 0) {
            // The walk stops at the error: what was read before it is right, nothing after it.
            EXPECT_TRUE(std::includes(allIds().begin(), allIds().end(), r.ids.begin(), r.ids.end())) << c.name;
            EXPECT_LT(r.ids.size(), 3000u) << c.name;
        } else {
            EXPECT_EQ(r.ids, without(allIds(), c.lost)) << c.name;
        }
    }
    const Reading intact = readWholePlane(t.map, "intact");
    EXPECT_EQ(intact.ids, allIds());
    EXPECT_TRUE(intact.messages.empty());
}

// What two walks of one window find, in order, with what they report (the
// opening included).
struct Walks
{
    std::vector<int> ids[2];
    std::vector<std::string> messages[2];
};

Walks walkTwice(const QByteArray &map, const QString &name, QIODevice::OpenMode mode, const Bounds<double> &window,
                const QString &source = indexedTable().dir)
{
    const QString dir = indexedTable().dir + "/" + name;
    QDir().mkpath(dir);
    for (const char *suffix : {"tab", "dat", "id"}) {
        QFile::remove(dir + "/shapes." + suffix);
        QFile::copy(source + "/shapes." + suffix, dir + "/shapes." + suffix);
    }
    writeAll(dir + "/shapes.map", map);
    Walks w;
    SpatialFile file;
    for (int pass = 0; pass < 2; ++pass) {
        CPLPushErrorHandlerEx(
            [](CPLErr, CPLErrorNum, const char *msg) {
                static_cast<std::vector<std::string> *>(CPLGetErrorHandlerUserData())->emplace_back(msg);
            },
            &w.messages[pass]);
        if (pass == 0) {
            EXPECT_EQ(file.open((dir + "/shapes.map").toUtf8().constData(), mode), 0) << name.toStdString();
        }
        file.setCoordFilter(window);
        for (int id = file.nextFeatureId(-1); id != -1; id = file.nextFeatureId(id))
            w.ids[pass].push_back(id);
        CPLPopErrorHandler();
    }
    return w;
}

int firstBlockOfType(const QByteArray &map, int type)
{
    for (int at = BlockSize; at + BlockSize <= map.size(); at += BlockSize)
        if (map.at(at) == type)
            return at;
    return -1;
}

// A read-only file walks a flat copy of its tree, read once; a writable one
// walks the tree in memory. On damaged trees both must find the same objects
// in the same order and say the same, and the copy must do so on every walk.
TEST(DamagedIndex, aReadOnlyWalkFindsWhatTheWritableWalkFinds)
{
    const IndexedTable &t = indexedTable();
    ASSERT_GE(t.lowest.size(), 2u) << "the table needs two levels of index blocks";
    const int first = t.lowest[0], second = t.lowest[1];
    const int firstChild = int32At(t.map, childField(first, 0));
    const int rootChild = int32At(t.map, childField(t.root, 0));
    ASSERT_EQ(t.map.at(rootChild), char(IndexBlockType));
    const int toolBlock = firstBlockOfType(t.map, ToolBlockType);
    ASSERT_GT(toolBlock, 0);
    // A lowest index block with a few entries, for edits of its second one.
    const auto wideAt = std::find_if(t.lowest.begin(), t.lowest.end(), [&](int block) {
        return qFromLittleEndian<qint16>(t.map.constData() + block + 2) >= 3;
    });
    ASSERT_NE(wideAt, t.lowest.end());
    const int wide = *wideAt;
    const int wideChild = int32At(t.map, childField(wide, 0));

    const auto swapX = [](QByteArray &m, int block, int i) {
        const int at = block + IndexBlock::HeaderSize + i * IndexBlock::EntrySize;
        const int32_t xmin = int32At(m, at), xmax = int32At(m, at + 8);
        putInt32(m, at, xmax);
        putInt32(m, at + 8, xmin);
    };
    struct Case
    {
        const char *name;
        std::function<void(QByteArray &)> edit;
    };
    const Case cases[] = {
        {"intact", [](QByteArray &) {}},
        {"two index blocks point at each other",
         [&](QByteArray &m) {
             putInt32(m, childField(first, 0), second);
             putInt32(m, childField(second, 0), first);
         }},
        {"two entries share an object block", [&](QByteArray &m) { putInt32(m, childField(second, 0), firstChild); }},
        {"a chain deeper than the depth byte", [&](QByteArray &m) { appendDeepChain(m, first, firstChild); }},
        {"an entry off the block grid", [&](QByteArray &m) { putInt32(m, childField(wide, 1), wideChild + 7); }},
        {"an entry past the end of the file", [&](QByteArray &m) { putInt32(m, childField(wide, 1), m.size() + 8 * BlockSize); }},
        {"an entry naming the root", [&](QByteArray &m) { putInt32(m, childField(first, 0), t.root); }},
        {"an entry naming a tool block", [&](QByteArray &m) { putInt32(m, childField(first, 0), toolBlock); }},
        {"an object block whose data overruns it", [&](QByteArray &m) { qToLittleEndian<qint16>(600, m.data() + firstChild + 2); }},
        {"an object entry with inverted bounds", [&](QByteArray &m) { swapX(m, first, 0); }},
        {"an index entry with inverted bounds", [&](QByteArray &m) { swapX(m, t.root, 0); }},
        {"a root entry off the block grid", [&](QByteArray &m) { putInt32(m, childField(t.root, 1), 3); }},
        {"one child named twice in a block", [&](QByteArray &m) { putInt32(m, childField(wide, 2), wideChild); }},
    };
    const Bounds<double> windows[] = {{-1, -1, PlaneSize + 1, PlaneSize + 1}, {20000, 30000, 70000, 60000}};
    for (const Case &c : cases) {
        QByteArray map = t.map;
        c.edit(map);
        for (const Bounds<double> &w : windows) {
            SCOPED_TRACE(::testing::Message() << c.name << ", window " << w.xmin << " " << w.ymin);
            const QString name = QString("compare-%1-%2").arg(&c - cases).arg(&w - windows);
            const Walks flat = walkTwice(map, name + "-r", QIODevice::ReadOnly, w);
            const Walks inMemory = walkTwice(map, name + "-rw", QIODevice::ReadWrite, w);
            EXPECT_EQ(flat.ids[0], inMemory.ids[0]);
            EXPECT_EQ(flat.messages[0], inMemory.messages[0]);
            EXPECT_EQ(flat.ids[1], flat.ids[0]);
            EXPECT_FALSE(flat.ids[0].empty());
        }
    }
}

// Files of one object block and no index block exist (the header names the
// object block as the first index block): the block is the whole tree.
TEST(DamagedIndex, aFileOfOneObjectBlockIsItsOwnTree)
{
    const QString dir = indexedTable().dir + "/one-block";
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    const std::vector<Shape> shapes = randomShapes(20, 9);
    ASSERT_TRUE(writeGdalTable(dir + "/shapes.tab", shapes, "QUICK"));
    QByteArray map = readAll(dir + "/shapes.map");
    const int root = int32At(map, 0x130);
    ASSERT_EQ(map.at(root), char(IndexBlockType));
    ASSERT_EQ(qFromLittleEndian<qint16>(map.constData() + root + 2), 1) << "the table fills one object block";
    putInt32(map, 0x130, int32At(map, childField(root, 0)));
    for (const Bounds<double> &w : {Bounds<double>{-1, -1, PlaneSize + 1, PlaneSize + 1}, Bounds<double>{0, 0, 50000, 50000}}) {
        const Walks flat = walkTwice(map, "one-block-r", QIODevice::ReadOnly, w, dir);
        const Walks inMemory = walkTwice(map, "one-block-rw", QIODevice::ReadWrite, w, dir);
        std::set<int> expected;
        for (const Shape &s : shapes)
            if (s.xmax >= w.xmin && s.xmin <= w.xmax && s.ymax >= w.ymin && s.ymin <= w.ymax)
                expected.insert(s.fid);
        EXPECT_EQ(std::set<int>(flat.ids[0].begin(), flat.ids[0].end()), expected);
        EXPECT_EQ(flat.ids[0], inMemory.ids[0]);
        EXPECT_EQ(flat.ids[1], flat.ids[0]);
        EXPECT_TRUE(flat.messages[0].empty());
    }
}

} // namespace
