#pragma once
// Test side of the consistency check: fixture copies, the block walk of a
// clean file through our own MAP access (where the patcher takes its
// offsets), the patcher that writes corruptions into the copies, and a
// recorder of the notifications a check pushes.

#include "../../../coordinate-systems/tests/support/ShippedFactory.h"

#include <norvia/NotificationManager.h>
#include <norvia/dbf/DbfTable.h>
#include <norvia/map/MapReadFile.h>
#include <norvia/tab/check/TabDbfFeatureChecker.h>
#include <norvia/testing/TestSupport.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace norvia::checktest {

using Issue = TabDbfFeatureChecker::Issue;

// The notifications pushed while it lives.
struct Recorder
{
    std::vector<Notification> pushed;
    QMetaObject::Connection connection = QObject::connect(
        NotificationManager::instance(), &NotificationManager::pushed,
        [this](const Notification &n) { pushed.push_back(n); });
    ~Recorder() { QObject::disconnect(connection); }
};

inline QString fixtureDir() { return QStringLiteral(NORVIA_TEST_SOURCE_DIR "/tests/check/fixtures"); }

// Copies <dir>/<base>.{tab,dat,map,id} into a scratch folder; answers the path without suffix.
inline QString copySet(const QString &dir, const QString &base)
{
    const QString target = testing::newScratchDir();
    for (const char *suffix : {".tab", ".dat", ".map", ".id"}) {
        const QString from = dir + "/" + base + suffix;
        if (QFile::exists(from)) {
            QFile::copy(from, target + "/" + base + suffix);
            QFile::setPermissions(target + "/" + base + suffix, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        }
    }
    return target + "/" + base;
}

// Opening reads the file's coordinate system, which needs the catalogues.
inline map::MapReadFile openMap(const QString &stem)
{
    cs::testing::shippedFactory();
    map::MapReadFile map(stem + ".map");
    map.open();
    return map;
}

inline std::vector<Issue> runCheck(const QString &stem, uint8_t checks, bool withDat)
{
    map::MapReadFile map = openMap(stem);
    QFile datFile(stem + ".dat");
    dbf::DbfTable dat(&datFile);
    const bool datOpen = withDat && dat.open(QIODevice::ReadOnly);
    EXPECT_EQ(datOpen, withDat) << qPrintable(stem);
    return TabDbfFeatureChecker(checks).check(map, datOpen ? &dat : nullptr);
}

struct ObjectBlockInfo
{
    int address = 0;
    int first = 0;
    int last = 0;
    std::vector<int> chain; // coordinate blocks from first by their next fields
    std::vector<int> ids;
    mimap::Bounds<int> extent;
};

// What our own block walk sees of a clean file (a root index block over object blocks).
struct Walk
{
    int blockSize = 0;
    int blockCount = 0;
    map::MapFile::BlockEntry root;
    mimap::Bounds<int> rootUnion{1000000000, 1000000000, -1000000000, -1000000000};
    std::vector<map::MapFile::BlockEntry> rootChildren;
    std::vector<ObjectBlockInfo> objectBlocks; // in index order
    std::vector<int> toolBlocks;

    explicit Walk(const QString &stem)
    {
        map::MapReadFile map = openMap(stem);
        blockSize = map.blockSize();
        blockCount = map.blockCount();
        root = map.rootEntry();
        const auto children = map.childEntries(root.address);
        EXPECT_EQ(children.kind, 1) << "the fixture's root is an index block over object blocks";
        rootChildren = children.entries;
        for (const auto &entry : rootChildren) {
            rootUnion = unite(rootUnion, entry.bounds);
            const auto objects = map.childEntries(entry.address);
            EXPECT_EQ(objects.kind, 2);
            ObjectBlockInfo info{entry.address, objects.extra[0], objects.extra[1], {}, {}, entry.bounds};
            for (int c = info.first; c > 0; c = map.nextBlock(c, mimap::CoordBlockType))
                info.chain.push_back(c);
            for (const auto &o : objects.entries)
                info.ids.push_back(o.id);
            objectBlocks.push_back(info);
        }
        for (int t = map.firstBlock(mimap::ToolBlockType); t > 0; t = map.nextBlock(t, mimap::ToolBlockType))
            toolBlocks.push_back(t);
    }

    static mimap::Bounds<int> unite(mimap::Bounds<int> a, const mimap::Bounds<int> &b)
    {
        a.xmin = std::min(a.xmin, b.xmin);
        a.ymin = std::min(a.ymin, b.ymin);
        a.xmax = std::max(a.xmax, b.xmax);
        a.ymax = std::max(a.ymax, b.ymax);
        return a;
    }

    // Offset of root entry i's bounds inside the MAP file.
    int rootEntryOffset(int i) const { return root.address + 4 + 20 * i; }

    // The first and a later object block whose coordinate chains have at least `blocks` blocks.
    const ObjectBlockInfo &withChain(size_t blocks, int skip = 0) const
    {
        for (const auto &b : objectBlocks) {
            if (b.chain.size() >= blocks && skip-- == 0)
                return b;
        }
        ADD_FAILURE() << "no object block with a chain of " << blocks << " blocks";
        return objectBlocks.front();
    }
};

// Writes little-endian values into or after a file.
class Patcher
{
public:
    explicit Patcher(const QString &path) : m_file(path) { EXPECT_TRUE(m_file.open(QIODevice::ReadWrite)) << qPrintable(path); }

    void int32(qint64 offset, qint32 value) { write(offset, value, 4); }
    void int16(qint64 offset, qint16 value) { write(offset, value, 2); }
    void byte(qint64 offset, char value) { write(offset, value, 1); }
    qint32 readInt32(qint64 offset)
    {
        m_file.seek(offset);
        const QByteArray b = m_file.read(4);
        return b.size() == 4 ? qFromLittleEndian<qint32>(b.constData()) : 0;
    }
    void append(const QByteArray &bytes)
    {
        m_file.seek(m_file.size());
        m_file.write(bytes);
    }

private:
    template <class T>
    void write(qint64 offset, T value, int size)
    {
        char bytes[4];
        qToLittleEndian(value, bytes);
        ASSERT_TRUE(m_file.seek(offset));
        ASSERT_EQ(m_file.write(bytes, size), size);
    }
    QFile m_file;
};

// Layout of the blocks the patcher changes.
constexpr int HeaderBounds = 0x110;
constexpr int HeaderBlockSize = 0x106;
constexpr int HeaderFirstGarbage = 0x134;
constexpr int HeaderFirstTool = 0x138;
constexpr int ObjectFirstCoord = 12;
constexpr int ObjectLastCoord = 16;
constexpr int CoordNext = 4;

} // namespace norvia::checktest
