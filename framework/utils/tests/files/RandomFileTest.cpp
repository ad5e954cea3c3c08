#include "norvia/utils/RandomFile.h"

#include <norvia/testing/TestSupport.h>

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFileInfo>

#include <algorithm>
#include <random>

using norvia::utils::RandomFile;
using norvia::utils::RandomFileSetup;

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

QByteArray pattern(qint64 size, int seed)
{
    QByteArray data(int(size), '\0');
    for (int i = 0; i < data.size(); ++i)
        data[i] = char((i * 31 + seed * 7) & 0xFF);
    return data;
}

} // namespace

// Random transfers of every size over page edges, past the end, around the
// direct threshold and across cache trims, checked against a plain model of
// the file.
TEST(RandomFile, TransfersMatchAPlainFileAcrossPagesAndTrims)
{
    struct Case { int pageSize; RandomFileSetup setup; };
    const Case cases[] = {
        {1000, RandomFileSetup(1, 1, 1, 0)},
        {1000, RandomFileSetup(1, 8, 16, 1000)},
        {512, RandomFileSetup(2, 3, 4, 2500)},
        {1000, RandomFileSetup(64, 32, 128, 128000)},
    };
    int run = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "page " << c.pageSize << " setup " << c.setup.minPages << "/"
                                        << c.setup.readAheadPages << "/" << c.setup.maxPages << "/" << c.setup.directThreshold);
        const QString path = norvia::testing::newScratchDir() + "/blocks.map";
        QByteArray model = pattern(7777, run);
        {
            QFile seed(path);
            ASSERT_TRUE(seed.open(QIODevice::WriteOnly));
            seed.write(model);
        }
        std::mt19937 random(unsigned(1234 + run++));
        RandomFile file(path, c.pageSize, c.setup);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        for (int step = 0; step < 400; ++step) {
            const qint64 at = std::uniform_int_distribution<qint64>(0, model.size() + 1500)(random);
            const qint64 length = std::uniform_int_distribution<qint64>(1, 3200)(random);
            ASSERT_TRUE(file.seek(at));
            if (random() % 2) {
                const QByteArray bytes = pattern(length, step);
                ASSERT_EQ(file.write(bytes), length);
                if (at > model.size())
                    model.append(QByteArray(int(at - model.size()), '\0'));
                model.replace(int(at), int(std::min<qint64>(length, model.size() - at)), bytes);
                ASSERT_EQ(file.pos(), at + length);
            } else {
                const QByteArray got = file.read(length);
                ASSERT_EQ(got, model.mid(int(at), int(length))) << "step " << step << " at " << at;
            }
            ASSERT_EQ(file.size(), model.size());
            if (step % 97 == 96) {
                const qint64 cut = model.size() * 3 / 4;
                ASSERT_TRUE(file.resize(cut));
                model.truncate(int(cut));
            }
        }
        ASSERT_TRUE(file.seek(0));
        EXPECT_EQ(file.readAll(), model);
        file.close();
        EXPECT_EQ(readAll(path), model);
    }
}

TEST(RandomFile, ChangesReachTheDiskOnFlushAndBehaveAsAFile)
{
    const QString path = norvia::testing::newScratchDir() + "/a.id";
    RandomFile file(path, 1000, RandomFileSetup(1, 1, 8, 8000));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(QByteArray(1500, 'x')), 1500);
    // Still cached: the disk has nothing yet.
    EXPECT_EQ(QFileInfo(path).size(), 0);
    EXPECT_EQ(file.size(), 1500);
    ASSERT_TRUE(file.flush());
    EXPECT_EQ(QFileInfo(path).size(), 1500);
    // The engine's freshness check compares these with the file on disk.
    QFileDevice *device = &file;
    EXPECT_EQ(device->fileName(), path);
    EXPECT_EQ(device->fileTime(QFileDevice::FileModificationTime), QFileInfo(path).lastModified());
    EXPECT_EQ(device->size(), QFileInfo(path).size());
    EXPECT_FALSE(file.isSequential());
    file.close();

    // Write-only truncates as QFile does; read-only refuses writes.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.size(), 1500);
    EXPECT_EQ(file.write("y", 1), -1);
    ASSERT_TRUE(file.seek(1499));
    EXPECT_EQ(file.read(10), QByteArray("x"));
    EXPECT_TRUE(file.atEnd());
    file.close();
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    EXPECT_EQ(file.size(), 0);
    file.close();

    RandomFile missing(path + ".none", 1000);
    EXPECT_FALSE(missing.open(QIODevice::ReadOnly));
}

// Reads of a read-only file at random, in runs and across page edges give
// the file's bytes through the cache, straight from the disk and from a
// mapping, also after another writer cut the file short (zeros past its
// end, as through the cache).
TEST(RandomFile, ReadOnlyReadsAtRandomAndInRunsMatchTheFile)
{
    const QString path = norvia::testing::newScratchDir() + "/rows.dat";
    const QByteArray model = pattern(40000, 3);
    {
        QFile seed(path);
        ASSERT_TRUE(seed.open(QIODevice::WriteOnly));
        seed.write(model);
    }
    struct Case { const char *name; bool direct; bool mapped; };
    for (const Case &c : {Case{"through the cache", false, false}, Case{"direct random reads", true, false},
                          Case{"mapped", false, true}}) {
        SCOPED_TRACE(c.name);
        RandomFileSetup setup(1, 8, 16, 1000);
        setup.directRandomReads = c.direct;
        setup.mapReadOnly = c.mapped;
        RandomFile file(path, 4096, setup);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.mappedData() != nullptr, c.mapped);
        std::mt19937 random(99);
        for (int step = 0; step < 300; ++step) {
            qint64 at = std::uniform_int_distribution<qint64>(0, model.size() + 300)(random);
            // Every third step reads a run of rows from there, as a page of a table would.
            const int run = step % 3 == 0 ? 5 : 1;
            for (int row = 0; row < run; ++row, at += 283) {
                ASSERT_TRUE(file.seek(at));
                ASSERT_EQ(file.read(283), model.mid(int(at), 283)) << "step " << step << " at " << at;
                // The read any thread may make: the disk's bytes, nothing past its end.
                QByteArray shared(283, 'x');
                const qint64 got = file.readShared(at, shared.data(), shared.size());
                ASSERT_EQ(shared.left(int(std::max<qint64>(got, 0))), model.mid(int(at), 283)) << "at " << at;
            }
        }
        ASSERT_TRUE(file.seek(0));
        EXPECT_EQ(file.readAll(), model);
    }

    RandomFileSetup setup(1, 8, 16, 1000);
    setup.directRandomReads = true;
    RandomFile file(path, 4096, setup);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    ASSERT_TRUE(QFile::resize(path, 30000));
    ASSERT_TRUE(file.seek(29900));
    EXPECT_EQ(file.read(283), model.mid(29900, 100) + QByteArray(183, '\0'));
    QByteArray shared(283, 'x');
    EXPECT_EQ(file.readShared(29900, shared.data(), shared.size()), 100);

    RandomFile writable(path, 4096, setup);
    ASSERT_TRUE(writable.open(QIODevice::ReadWrite));
    EXPECT_EQ(writable.readShared(0, shared.data(), shared.size()), -1);

    // Only what is opened read-only is mapped; an empty file reads nothing.
    setup.mapReadOnly = true;
    RandomFile written(path, 4096, setup);
    ASSERT_TRUE(written.open(QIODevice::ReadWrite));
    EXPECT_EQ(written.mappedData(), nullptr);
    ASSERT_TRUE(QFile::resize(path, 0));
    RandomFile empty(path, 4096, setup);
    ASSERT_TRUE(empty.open(QIODevice::ReadOnly));
    EXPECT_EQ(empty.mappedData(), nullptr);
    EXPECT_TRUE(empty.readAll().isEmpty());
    EXPECT_EQ(empty.readShared(0, shared.data(), shared.size()), 0);
}
