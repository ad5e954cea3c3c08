// An I/O error at any disk operation of writing a MAP file reaches the
// caller: opening or a write throws, sync() throws or close() answers false.
// A run that reports success has written the whole file.

#include "../../../../coordinate-systems/tests/support/ShippedFactory.h"
#include "../common/WriteSupport.h"

#include <norvia/geometry/LineString.h>
#include <norvia/geometry/PointImpl.h>
#include <norvia/geometry/PolygonImpl.h>
#include <norvia/map/MapReadFile.h>
#include <norvia/map/MapWriteFile.h>
#include <norvia/utils/FaultInjection.h>
#include <norvia/utils/RandomFile.h>
#include <norvia/utils/ToString.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <functional>
#include <map>
#include <memory>

namespace norvia {
namespace {

namespace fault = utils::fault;

using Objects = std::map<int, QString>;

// Every object of a MAP file by id, as its kind and bounds.
Objects contents(const QString &map)
{
    Objects out;
    map::MapReadFile file(map);
    file.open();
    for (int id = file.getNextFeatureId(-1); id != -1; id = file.getNextFeatureId(id)) {
        const auto g = file.readCurrGeometry().geometry;
        const QRectF r = g ? g->boundingRect() : QRectF();
        out[id] = QStringLiteral("%1 %2 %3 %4 %5")
                      .arg(g ? g->class_id() : QStringLiteral("-"), utils::toString(r.x()), utils::toString(r.y()),
                           utils::toString(r.width()), utils::toString(r.height()));
    }
    return out;
}

std::shared_ptr<geometry::Geometry> square(double x, double y, double size)
{
    return std::make_shared<geometry::PolygonImpl>(
        nullptr, QPolygonF(QVector<QPointF>{{x, y}, {x + size, y}, {x + size, y + size}, {x, y + size}, {x, y}}));
}

// Points enough to fill one block from the buffer and leave some for the
// one-by-one insertion, a line and a region with coordinate blocks.
void writeSome(map::MapWriteFile &file, int firstId)
{
    int id = firstId;
    for (int i = 0; i < 60; ++i, ++id)
        file.writeGeometry(std::make_shared<geometry::PointImpl>(nullptr, QPointF(100 + i * 7, 200 + i * 3)), nullptr,
                           id);
    file.writeGeometry(std::make_shared<geometry::LineStringImpl>(
                           nullptr, QPolygonF(QVector<QPointF>{{0, 0}, {500, 900}, {3000, 50}})),
                       nullptr, id++);
    file.writeGeometry(square(5000 + firstId, 5000, 700), nullptr, id);
}

constexpr int ObjectsPerRun = 62;

enum class Devices { Own, Caller };

struct WriteRun
{
    const char *name;
    bool existing; // edit a file that holds objects, else write a new one
    bool sync;     // sync() before close()
    Devices devices;
};

void PrintTo(const WriteRun &run, std::ostream *out) { *out << run.name; }

class MapWriteFaults : public cs::testing::ShippedFactoryTest, public ::testing::WithParamInterface<WriteRun>
{
protected:
    void SetUp() override
    {
        ShippedFactoryTest::SetUp();
        m_system = factory().createFromPrj(testing::NonEarthClause);
        ASSERT_TRUE(m_system);
        if (GetParam().existing) {
            m_base = testing::newScratchDir() + "/base.map";
            map::MapWriteFile file(QFileInfo(m_base), m_system, testing::NonEarthBounds);
            file.open();
            writeSome(file, 1);
            file.sync();
            ASSERT_TRUE(file.close());
        }
    }

    // A fresh target for one run: empty, or a copy of the base file.
    QString target() const
    {
        const QString map = testing::newScratchDir() + "/t.map";
        if (GetParam().existing) {
            EXPECT_TRUE(QFile::copy(m_base, map));
            EXPECT_TRUE(QFile::copy(QString(m_base).replace(".map", ".id"), QString(map).replace(".map", ".id")));
        }
        return map;
    }

    // One run of the writer; false when any step reported a failure.
    bool run(const QString &map) const
    {
        const WriteRun &c = GetParam();
        const QString id = QString(map).replace(".map", ".id");
        std::unique_ptr<utils::RandomFile> mapDevice;
        std::unique_ptr<utils::RandomFile> idDevice;
        std::unique_ptr<map::MapWriteFile> file;
        if (c.devices == Devices::Caller) {
            // As the in-place save hands its devices in.
            mapDevice = std::make_unique<utils::RandomFile>(map, 1000, utils::RandomFileSetup(256, 128, 512, 1024000));
            idDevice = std::make_unique<utils::RandomFile>(id, 1000, utils::RandomFileSetup(16, 8, 32, 3200));
            if (!mapDevice->open(QIODevice::ReadWrite) || !idDevice->open(QIODevice::ReadWrite))
                return false;
            file = std::make_unique<map::MapWriteFile>(*mapDevice, *idDevice, m_system, testing::NonEarthBounds);
        } else {
            file = std::make_unique<map::MapWriteFile>(QFileInfo(map), m_system, testing::NonEarthBounds);
        }
        if (c.existing)
            file->setAccess(QIODevice::ReadWrite);
        try {
            file->open();
            if (c.existing) {
                file->deleteGeometry(3);
                file->deleteGeometry(62);
            }
            writeSome(*file, c.existing ? 100 : 1);
            if (c.sync)
                file->sync();
        } catch (const std::exception &) {
            file->close();
            return false;
        }
        if (!file->close())
            return false;
        // Caller devices are closed by the engine; what they wrote last must have reached the disk too.
        return c.devices == Devices::Own || (!mapDevice->hasWriteError() && !idDevice->hasWriteError());
    }

    std::shared_ptr<cs::CoordSystem> m_system;
    QString m_base;
};

TEST_P(MapWriteFaults, EveryFailedDiskOperationIsReported)
{
    const QString reference = target();
    ASSERT_TRUE(run(reference));
    const Objects expected = contents(reference);
    ASSERT_EQ(expected.size(), size_t(GetParam().existing ? 2 * ObjectsPerRun - 2 : ObjectsPerRun));

    fault::arm(0, fault::Mode::Error);
    ASSERT_TRUE(run(target()));
    const int operations = fault::count();
    fault::disarm();
    ASSERT_GT(operations, 2);

    for (int k = 1; k <= operations; ++k) {
        SCOPED_TRACE(k);
        const QString map = target();
        fault::arm(k, fault::Mode::Error);
        const bool reported = !run(map);
        const bool fired = fault::fired();
        fault::disarm();
        ASSERT_TRUE(fired);
        if (!reported) {
            ADD_FAILURE() << "a write failed at operation " << k << " and the writer reported success";
            EXPECT_EQ(contents(map), expected);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, MapWriteFaults,
                         ::testing::Values(WriteRun{"NewFileSynced", false, true, Devices::Own},
                                           WriteRun{"NewFileClosedOnly", false, false, Devices::Own},
                                           WriteRun{"ExistingFileEdited", true, true, Devices::Own},
                                           WriteRun{"ExistingFileOnCallerDevices", true, false, Devices::Caller}),
                         [](const auto &run) { return std::string(run.param.name); });

} // namespace
} // namespace norvia
