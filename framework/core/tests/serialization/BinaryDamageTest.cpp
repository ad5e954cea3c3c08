#include <norvia/serialization/BinaryArchive.h>
#include <norvia/serialization/Serialization.h>

#include <gtest/gtest.h>

#include <QDataStream>
#include <QRandomGenerator>

using namespace norvia::serialization;

namespace {

QByteArray sampleArchive()
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    BinaryOutputArchive a(stream);
    a.saveVersion(2);
    saveItem(a, {"name", 0}, QString("линия"));
    saveItem(a, {"width", 1}, 2.5);
    saveItem(a, {"flag", 2}, true);
    saveNestedItem(a, {"rect", 3}, QRectF(1, 2, 3, 4));
    saveNestedItem(a, {"list", 4}, QVector<qint64>{-1, 1LL << 40});
    saveItem(a, {"bytes", 5}, QByteArray(300, 'x'));
    a.finish();
    return bytes;
}

// Reads what sampleArchive wrote, as a loader of a persistent class would.
void readSample(const QByteArray &bytes)
{
    QDataStream stream(bytes);
    BinaryInputArchive a(stream);
    a.loadVersion();
    QString name;
    double width = 0;
    bool flag = false;
    QRectF rect;
    QVector<qint64> list;
    QByteArray blob;
    loadItem(a, {"name", 0}, name);
    loadItem(a, {"width", 1}, width);
    loadItem(a, {"flag", 2}, flag);
    loadNestedItem(a, {"rect", 3}, rect);
    loadNestedItem(a, {"list", 4}, list);
    loadItem(a, {"bytes", 5}, blob);
}

} // namespace

TEST(BinaryArchiveDamage, theIntactArchiveReads)
{
    EXPECT_NO_THROW(readSample(sampleArchive()));
}

TEST(BinaryArchiveDamage, everyTruncationIsRefused)
{
    const QByteArray bytes = sampleArchive();
    for (int length = 0; length < bytes.size(); ++length) {
        SCOPED_TRACE(length);
        EXPECT_THROW(readSample(bytes.left(length)), InputArchiveException);
    }
}

TEST(BinaryArchiveDamage, garbageAndFlippedBytesFailCleanly)
{
    // Any damage either still reads or fails with an archive error; never a crash
    // or another kind of failure.
    const QByteArray good = sampleArchive();
    QRandomGenerator random(20261219);
    auto readsOrRefuses = [](const QByteArray &bytes) {
        try {
            readSample(bytes);
        } catch (const ArchiveException &) {
        }
    };
    for (int round = 0; round < 400; ++round) {
        QByteArray damaged = good;
        const int flips = 1 + int(random.bounded(4));
        for (int i = 0; i < flips; ++i)
            damaged[int(random.bounded(damaged.size()))] = char(random.bounded(256));
        EXPECT_NO_FATAL_FAILURE(readsOrRefuses(damaged));

        QByteArray garbage(int(random.bounded(64)), Qt::Uninitialized);
        for (char &c : garbage)
            c = char(random.bounded(256));
        EXPECT_THROW(readSample(garbage), InputArchiveException);
        // Past the header, so the record parser sees the garbage.
        EXPECT_NO_FATAL_FAILURE(readsOrRefuses(good.left(5) + garbage));
    }
    // A huge stated length on a short stream costs no more than the data.
    QByteArray lying = good.left(5);
    lying += char(0x14);
    lying += QByteArray("\x7f\xff\xff\xff", 4);
    lying += "abc";
    EXPECT_THROW(readSample(lying), InputArchiveException);
}

TEST(BinaryArchiveDamage, anArchiveLeftWithOpenItemsIsRefused)
{
    QByteArray bytes;
    {
        QDataStream stream(&bytes, QIODevice::WriteOnly);
        BinaryOutputArchive a(stream);
        a.openItem({"open", 0});
        EXPECT_THROW(a.finish(), ArchiveException);
    } // the destructor ends it anyway
    EXPECT_THROW(readSample(bytes), InputArchiveException);
}
