// Damaged MAP files through the object reader: truncation and seeded random
// byte mutations must give empty results with logged errors, never a crash.

#include "../common/FileObjectSource.h"

#include <norvia/Logger.h>
#include <norvia/map/MapObjectReader.h>
#include <norvia/testing/TestSupport.h>

#include <gtest/gtest.h>

#include <QDir>

#include <random>

namespace norvia {
namespace {

QString fixture(const QString &name) { return QStringLiteral(NORVIA_TEST_AREA_DIR "/../fixtures/") + name; }

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Writes a MAP/ID pair and reads every object; returns the geometries built.
int readAllObjects(const QString &dir, const QByteArray &map, const QByteArray &id)
{
    for (const auto &[name, bytes] : {std::pair{QStringLiteral("m.map"), map}, std::pair{QStringLiteral("m.id"), id}}) {
        QFile f(dir + "/" + name);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(bytes);
    }
    testing::FileObjectSource source(dir + "/m.map");
    map::MapObjectReader reader(nullptr);
    int built = 0;
    for (int i = 1; i <= source.recordCount(); ++i)
        if (auto record = source.record(i))
            built += reader.readGeometry(&source, *record).geometry ? 1 : 0;
    return built;
}

TEST(CorruptObjects, TruncatedCoordinateDataLogsAndGivesNoGeometry)
{
    const QString dir = testing::newScratchDir();
    const QByteArray map = readAll(fixture("big.map"));
    const QByteArray id = readAll(fixture("big.id"));
    ASSERT_EQ(readAllObjects(dir, map, id), 2);
    // The polyline fits in the first coordinate block; the region runs past the cut.
    log::LogCapture capture;
    EXPECT_EQ(readAllObjects(dir, map.left(3 * 16384), id), 1);
    EXPECT_TRUE(capture.contains(log::Level::Warning, "Ошибка при получении геометрии типа"));
}

TEST(CorruptObjects, RandomMutationsNeverCrash)
{
    const QString dir = testing::newScratchDir();
    const QByteArray map = readAll(fixture("shapes.map"));
    const QByteArray id = readAll(fixture("shapes.id"));
    ASSERT_GT(map.size(), 1024);
    std::mt19937 random(20261219);
    for (int round = 0; round < 300; ++round) {
        QByteArray damaged = map;
        std::uniform_int_distribution<int> at(1024, damaged.size() - 1);
        std::uniform_int_distribution<int> count(1, 12);
        for (int n = count(random); n > 0; --n)
            damaged[at(random)] = char(random() & 0xFF);
        log::LogCapture quiet;
        readAllObjects(dir, damaged, id);
    }
}

} // namespace
} // namespace norvia
