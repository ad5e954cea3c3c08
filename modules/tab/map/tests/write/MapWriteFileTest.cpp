// The write access: settings, buffered points reaching the file, the grid of
// a file that already holds objects, and GDAL reading what we wrote into the
// MAP/ID of a TAB shell that GDAL made.

#include "../../../../coordinate-systems/tests/support/ShippedFactory.h"
#include "../common/WriteSupport.h"

#include <norvia/Logger.h>
#include <norvia/cs/CoordSystem.h>
#include <norvia/geometry/GeometryCollection.h>
#include <norvia/geometry/LineString.h>
#include <norvia/geometry/PointImpl.h>
#include <norvia/geometry/PolygonImpl.h>
#include <norvia/map/MapReadFile.h>
#include <norvia/map/MapWriteFile.h>
#include <norvia/mimap/SpatialFile.h>
#include <norvia/tab/geometry/ArcImpl.h>
#include <norvia/tab/geometry/EllipseImpl.h>
#include <norvia/tab/geometry/RectangleImpl.h>
#include <norvia/testing/TestSupport.h>

#include <ogr_api.h>

#include <gtest/gtest.h>

#include <QDir>

#include <cmath>
#include <map>

namespace norvia {
namespace {

// Writes objects with MapWriteFile into new files and reads them back with MapReadFile, the engine
// itself or GDAL. Points are held in a buffer, so sync(), close() or the destructor has to finish
// before anything reads the file. The bounds given to the constructor choose the grid of a new
// file, and coordinates come back rounded to that grid, which is why the checks use tolerances.
// Geometries are passed without a coordinate system or a style, and the tests choose the ids, so
// that results can be matched by id.
class MapWriteFileTest : public cs::testing::ShippedFactoryTest
{
protected:
    // EXPECT rather than ASSERT, because ASSERT can only be used in functions that return void; on
    // failure the clause is printed and the null system goes back to the caller.
    std::shared_ptr<cs::CoordSystem> system(const QString &clause = testing::NonEarthClause)
    {
        auto cs = factory().createFromPrj(clause);
        EXPECT_TRUE(cs) << clause.toStdString();
        return cs;
    }
};

using testing::mapOf;

// Walks the whole file and keeps points by id. Other kinds are skipped, and an id met twice would
// take one entry, so callers compare the size with the number of points they expect.
std::map<int, QPointF> readPoints(const QString &map)
{
    std::map<int, QPointF> points;
    map::MapReadFile file(map);
    file.open();
    for (int id = file.getNextFeatureId(-1); id != -1; id = file.getNextFeatureId(id)) {
        auto g = std::dynamic_pointer_cast<geometry::PointImpl>(file.readCurrGeometry().geometry);
        if (g)
            points[id] = g->point();
    }
    return points;
}

TEST_F(MapWriteFileTest, SettingsAreClamped)
{
    map::MapWriteFile file(QFileInfo(testing::newScratchDir() + "/a.map"), system(), QRectF());
    // The versions are clamped on setting: 100 is raised to 300 and 5000 lowered to 4095. The tree
    // properties start at 0x0E and take the new value as it is. The file is never opened here.
    file.setLoVersionMapFile(100);
    file.setHiVersionMapFile(5000);
    EXPECT_EQ(file.loVersionMapFile(), 300);
    EXPECT_EQ(file.hiVersionMapFile(), 4095);
    EXPECT_EQ(file.treeProperties().value, 0x0E);
    file.setTreeProperties(mimap::rtree::MapTreeProperties(0x2F));
    EXPECT_EQ(file.treeProperties().value, 0x2F);
}

TEST_F(MapWriteFileTest, NullWriterNeverOpens)
{
    map::NullMapWriteFile file;
    file.open();
    EXPECT_FALSE(file.isOpen());
    file.sync();
    EXPECT_FALSE(file.hasVersionOverflow());
    try {
        file.writeGeometry(std::make_shared<geometry::PointImpl>(nullptr, QPointF(1, 1)), nullptr, 1);
        FAIL() << "a closed writer wrote";
    } catch (const std::runtime_error &e) {
        try {
            // The outer runtime_error wraps the cause as a nested exception. rethrow_if_nested()
            // simply returns when there is none, so the FAIL after it is reached only in that
            // case.
            std::rethrow_if_nested(e);
            FAIL() << "no nested cause";
        } catch (const std::logic_error &cause) {
            EXPECT_EQ(QString(cause.what()), QObject::tr("Файл не инициализирован"));
        }
    }
}

// Buffered points must reach the file when the writer is closed or destroyed without sync.
TEST_F(MapWriteFileTest, BufferedPointsSurviveCloseAndDestruction)
{
    for (const bool viaClose : {true, false}) {
        const QString map = testing::newScratchDir() + "/p.map";
        {
            // The inner scope decides the moment of destruction: in the second turn nothing but
            // the destructor flushes the points, and it has to run before readPoints() opens the
            // file.
            map::MapWriteFile file(QFileInfo(map), system(), QRectF(0, 0, 100000, 100000));
            file.open();
            for (int id = 1; id <= 120; ++id)
                file.writeGeometry(std::make_shared<geometry::PointImpl>(nullptr, QPointF(id * 10.0, 500)), nullptr,
                                   id);
            if (viaClose)
                file.close();
        }
        const auto points = readPoints(map);
        ASSERT_EQ(points.size(), 120u) << (viaClose ? "close" : "destructor");
        EXPECT_NEAR(points.at(77).x(), 770, 1e-3);
    }
}

TEST_F(MapWriteFileTest, ManyBufferedPointsBlockByBlock)
{
    const QString map = testing::newScratchDir() + "/many.map";
    const int n = 100000;
    // Scatters the ids over the bounds, so that the order of writing is not a spatial order: id 13
    // goes to (2947, 61477). The factors share no divisor with 100000, so the ids 1 to 100000 all
    // get different x values. The parameter is int64_t because 100000 * 104729 is over ten
    // billion, too much for 32 bits.
    auto position = [](int64_t id) { return QPointF((id * 7919) % 100000, (id * 104729) % 100000); };
    {
        map::MapWriteFile file(QFileInfo(map), system(), QRectF(0, 0, 100000, 100000));
        file.open();
        for (int id = 1; id <= n; ++id)
            file.writeGeometry(std::make_shared<geometry::PointImpl>(nullptr, position(id)), nullptr, id);
        file.sync();
    }
    const auto points = readPoints(map);
    ASSERT_EQ(int(points.size()), n);
    // Mismatches are counted, not asserted one by one, so a broken layout gives one failure and
    // not up to 100000.
    int wrong = 0;
    for (const auto &[id, p] : points)
        wrong += (std::abs(p.x() - position(id).x()) > 1e-3 || std::abs(p.y() - position(id).y()) > 1e-3);
    EXPECT_EQ(wrong, 0);
}

// Buffered points are laid in spatial order, not in the order of writing: an
// update (delete, then write) or a delete of a point not yet laid must still win.
TEST_F(MapWriteFileTest, TheLastWriteOrDeleteOfABufferedPointWins)
{
    const QString map = testing::newScratchDir() + "/edits.map";
    auto point = [](double x, double y) { return std::make_shared<geometry::PointImpl>(nullptr, QPointF(x, y)); };
    {
        map::MapWriteFile file(QFileInfo(map), system(), QRectF(0, 0, 100000, 100000));
        file.open();
        for (int id = 1; id <= 300; ++id)
            file.writeGeometry(point(id * 300.0, 500), nullptr, id);
        // Moves point 7 between distant places, so that a spatial order would not agree with the
        // order of the edits; the last position, (50000, 20), has to remain.
        for (const QPointF &p : {QPointF(99000, 99000), QPointF(10, 10), QPointF(50000, 20)}) {
            file.deleteGeometry(7);
            file.writeGeometry(point(p.x(), p.y()), nullptr, 7);
        }
        file.deleteGeometry(9);
        // Here the first write has no delete before it, the delete then has two earlier writes of
        // id 11 to undo, and the last write brings the id back.
        file.writeGeometry(point(88000, 88000), nullptr, 11);
        file.deleteGeometry(11);
        file.writeGeometry(point(70000, 70000), nullptr, 11);
        // Written twice without a delete between: the later one is the object.
        file.writeGeometry(point(1, 99999), nullptr, 13);
        file.sync();
    }
    const auto points = readPoints(map);
    // 300 points less the deleted 9 make 299; the rewritten ids still count once each. Point 12
    // was never edited and keeps its first place, x = 12 * 300 = 3600.
    EXPECT_EQ(points.size(), 299u);
    EXPECT_EQ(points.count(9), 0u);
    const std::map<int, QPointF> last = {{7, {50000, 20}}, {11, {70000, 70000}}, {13, {1, 99999}}, {12, {3600, 500}}};
    for (const auto &[id, p] : last) {
        ASSERT_EQ(points.count(id), 1u) << id;
        EXPECT_NEAR(points.at(id).x(), p.x(), 1e-3) << id;
        EXPECT_NEAR(points.at(id).y(), p.y(), 1e-3) << id;
    }
}

// A full buffer is laid out in batches as points keep coming: each batch's
// points, and the one that filled it, keep their ID entries.
TEST_F(MapWriteFileTest, PointsLaidInBatchesOfAFullBufferAllKeepTheirIds)
{
    const QString map = testing::newScratchDir() + "/batches.map";
    auto position = [](int64_t id) { return QPointF((id * 7919) % 100000, (id * 104729) % 100000); };
    const int n = 1000;
    {
        map::MapWriteFile file(QFileInfo(map), system(), QRectF(0, 0, 100000, 100000));
        file.open();
        map::MapObjectWriter writer(300, 300, file.treeProperties(), 97);
        for (int id = 1; id <= n; ++id)
            writer.writeGeometry(file.access(), std::make_shared<geometry::PointImpl>(nullptr, position(id)), nullptr,
                                 id);
        // The points went through this separate writer, not through file.writeGeometry(), so what
        // it still holds must be flushed by hand before sync() finishes the file.
        writer.flushGeometry(*file.access().file);
        file.sync();
    }
    const auto points = readPoints(map);
    ASSERT_EQ(int(points.size()), n);
    for (const auto &[id, p] : points) {
        EXPECT_NEAR(p.x(), position(id).x(), 1e-3) << id;
        EXPECT_NEAR(p.y(), position(id).y(), 1e-3) << id;
    }
    mimap::SpatialFile engine;
    ASSERT_EQ(engine.open(map.toUtf8().constData(), "r"), 0);
    int missing = 0;
    // The engine is asked for each id by itself: the move must succeed and lead to a positive
    // object address. The address is read only after a successful move.
    for (int id = 1; id <= n; ++id)
        missing += engine.moveToObjId(id) != 0 || engine.curObjAddress() <= 0;
    EXPECT_EQ(missing, 0);
}

// Points at both ends of one grid cell lie up to 32768 units from the block
// centre: they must not be stored as wrapped 16-bit offsets.
TEST_F(MapWriteFileTest, PointsAtBothEndsOfACell)
{
    const QString map = testing::newScratchDir() + "/edge.map";
    std::map<int, QPointF> expected;
    {
        map::MapWriteFile file(QFileInfo(map), system(), QRectF(0, 0, 100000, 100000));
        file.open();
        mimap::SpatialFile &engine = *file.access().file;
        // Grid x 0 starts a cell; 65535 is its last unit.
        for (int id = 1; id <= 60; ++id) {
            // Grid units are turned into coordinates by the engine, which needs the file open with
            // its grid set. Odd ids get x 0 and even ids 65535, and y is 1000 + id so that no two
            // points coincide: id 2 lies at grid (65535, 1002).
            mimap::Point2D<double> w;
            ASSERT_EQ(engine.int2Orvex({id % 2 ? 0 : 65535, 1000 + id}, w), 0);
            expected[id] = QPointF(w.x, w.y);
            file.writeGeometry(std::make_shared<geometry::PointImpl>(nullptr, expected[id]), nullptr, id);
        }
        file.sync();
    }
    const auto points = readPoints(map);
    ASSERT_EQ(points.size(), expected.size());
    for (const auto &[id, p] : expected) {
        // The coordinates came from whole grid units, so the tolerance can be tighter than the
        // 1e-3 used for other points. An offset of 32768 wrapped to -32768 would move a point by
        // 65536 units.
        EXPECT_NEAR(points.at(id).x(), p.x(), 1e-6) << id;
        EXPECT_NEAR(points.at(id).y(), p.y(), 1e-6) << id;
    }
}

TEST_F(MapWriteFileTest, GdalReadsEveryKind)
{
    const QString tab = testing::gdalTabShell(8);
    {
        map::MapWriteFile file(QFileInfo(mapOf(tab)), system(), QRectF(0, 0, 100000, 100000));
        file.open();
        auto polygon = std::make_shared<geometry::PolygonImpl>(
            nullptr, QPolygonF(QVector<QPointF>{{100, 100}, {900, 100}, {900, 900}, {100, 900}, {100, 100}}));
        polygon->addInterior(QPolygonF(QVector<QPointF>{{200, 200}, {300, 200}, {300, 300}, {200, 200}}));
        file.writeGeometry(std::make_shared<geometry::PointImpl>(nullptr, QPointF(50, 60)), nullptr, 1);
        file.writeGeometry(std::make_shared<geometry::LineStringImpl>(
                               nullptr, QPolygonF(QVector<QPointF>{{0, 0}, {10, 20}, {30, 5}})),
                           nullptr, 2);
        file.writeGeometry(polygon, nullptr, 3);
        file.writeGeometry(std::make_shared<geometry::RectangleImpl>(nullptr, QRectF(1000, 1000, 200, 100)), nullptr,
                           4);
        file.writeGeometry(
            std::make_shared<geometry::RoundRectangleImpl>(nullptr, QRectF(2000, 2000, 400, 200), 20, 20), nullptr,
            5);
        file.writeGeometry(std::make_shared<geometry::EllipseImpl>(nullptr, QRectF(3000, 3000, 400, 200)), nullptr,
                           6);
        // The last two arguments are the angles where the arc starts and ends, in degrees: 30 to
        // 60 here. The next arc has both at 90, which stands for the whole ellipse.
        file.writeGeometry(std::make_shared<geometry::ArcImpl>(nullptr, QRectF(4000, 4000, 400, 400), 30, 60), nullptr,
                           7);
        file.writeGeometry(std::make_shared<geometry::ArcImpl>(nullptr, QRectF(5000, 5000, 400, 200), 90, 90), nullptr,
                           8);
        file.sync();
        file.close();
    }
    const testing::GdalFeatures features(tab);
    ASSERT_TRUE(features.isOpen());
    ASSERT_EQ(features.size(), 8u);
    auto geom = [&](int id) { return features.geometry(id); };
    auto type = [&](int id) { return features.type(id); };
    auto style = [&](int id) { return features.style(id); };

    EXPECT_EQ(type(1), wkbPoint);
    EXPECT_NEAR(OGR_G_GetX(geom(1), 0), 50, 1e-3);
    // No style was passed in, so the symbol, pen and brush that GDAL finds come from the writing
    // side's defaults.
    EXPECT_TRUE(style(1).contains("SYMBOL(")) << style(1).toStdString();
    EXPECT_EQ(type(2), wkbLineString);
    EXPECT_EQ(OGR_G_GetPointCount(geom(2)), 3);
    EXPECT_TRUE(style(2).contains("PEN(")) << style(2).toStdString();
    EXPECT_EQ(type(3), wkbPolygon);
    EXPECT_EQ(OGR_G_GetGeometryCount(geom(3)), 2);
    EXPECT_TRUE(style(3).contains("BRUSH(")) << style(3).toStdString();
    EXPECT_EQ(type(4), wkbPolygon);
    EXPECT_EQ(OGR_G_GetPointCount(OGR_G_GetGeometryRef(geom(4), 0)), 5);
    for (int id : {5, 6}) {
        OGREnvelope e;
        OGR_G_GetEnvelope(geom(id), &e);
        const double x0 = id == 5 ? 2000 : 3000;
        // GDAL draws the ellipse with segments: inside its box, touching it nearly.
        const double near = id == 5 ? 1e-3 : 0.1;
        EXPECT_NEAR(e.MinX, x0, near) << id;
        EXPECT_NEAR(e.MaxX, x0 + 400, near) << id;
        EXPECT_NEAR(e.MaxY, x0 + 200, near) << id;
        // Overshoot at these two sides is held to 1e-3 for both shapes: the looser 0.1 above only
        // lets the ellipse's outline fall short of its box.
        EXPECT_GE(e.MinX, x0 - 1e-3) << id;
        EXPECT_LE(e.MaxY, x0 + 200 + 1e-3) << id;
    }
    EXPECT_EQ(type(7), wkbLineString);
    const double rad = 30 * M_PI / 180;
    // The box from 4000 to 4400 has its centre at 4200 and a radius of 200, so the arc's first
    // point lies at about (4373.2, 4300).
    EXPECT_NEAR(OGR_G_GetX(geom(7), 0), 4200 + 200 * std::cos(rad), 0.01);
    EXPECT_NEAR(OGR_G_GetY(geom(7), 0), 4200 + 200 * std::sin(rad), 0.01);
    // A whole ellipse stays whole, not an empty sweep.
    OGREnvelope whole;
    OGR_G_GetEnvelope(geom(8), &whole);
    EXPECT_NEAR(whole.MaxX - whole.MinX, 400, 0.1);
    EXPECT_NEAR(whole.MaxY - whole.MinY, 200, 0.1);
}

// A table made elsewhere lists its rows in the ID file before any geometry is
// written: the new MAP must still take the grid of its bounds (a unit of 5e-5 m
// here), not keep the unset grid of its fresh header. GDAL rounds what it reads
// to 1e-4 on this grid, so the points lie on that.
TEST_F(MapWriteFileTest, NewFileOverListedRowsTakesTheGridOfItsBounds)
{
    const QString tab = testing::gdalTabShell(3);
    const QPointF points[] = {{1000.33, 2001.3357}, {12.3457, 67.8901}, {99999.9999, 0.0001}};
    {
        map::MapWriteFile file(QFileInfo(mapOf(tab)), system(), testing::NonEarthBounds);
        file.open();
        for (int id = 1; id <= 3; ++id)
            file.writeGeometry(std::make_shared<geometry::PointImpl>(nullptr, points[id - 1]), nullptr, id);
        file.sync();
        file.close();
    }
    const testing::GdalFeatures gdal(tab);
    const auto ours = readPoints(mapOf(tab));
    ASSERT_EQ(ours.size(), 3u);
    for (int id = 1; id <= 3; ++id) {
        const QPointF p = points[id - 1];
        ASSERT_TRUE(gdal.geometry(id)) << id;
        // Half of the 5e-5 unit is the largest error that rounding to the grid can cause; a
        // coarser grid could go over it. GDAL and our own reader are both held to the written
        // points.
        EXPECT_NEAR(OGR_G_GetX(gdal.geometry(id), 0), p.x(), 2.5e-5) << id;
        EXPECT_NEAR(OGR_G_GetY(gdal.geometry(id), 0), p.y(), 2.5e-5) << id;
        EXPECT_NEAR(ours.at(id).x(), p.x(), 2.5e-5) << id;
        EXPECT_NEAR(ours.at(id).y(), p.y(), 2.5e-5) << id;
    }
}

// Reopening a file with objects keeps its grid: the stored objects stay where they were.
TEST_F(MapWriteFileTest, ReopenKeepsTheGrid)
{
    const QString map = testing::newScratchDir() + "/g.map";
    {
        map::MapWriteFile file(QFileInfo(map), system(), QRectF(0, 0, 100000, 100000));
        file.open();
        file.writeGeometry(std::make_shared<geometry::PointImpl>(nullptr, QPointF(1234.5, 678.25)), nullptr, 1);
        file.sync();
        file.close();
    }
    {
        // These bounds are 100 times wider than the first ones. Point 1 is stored in units of the
        // old grid, so taking a new grid from them would shift it when read.
        map::MapWriteFile file(QFileInfo(map), system(), QRectF(-5e6, -5e6, 1e7, 1e7));
        file.setAccess(QIODevice::ReadWrite);
        file.open();
        file.writeGeometry(std::make_shared<geometry::PointImpl>(nullptr, QPointF(10, 20)), nullptr, 2);
        file.sync();
        file.close();
    }
    const auto points = readPoints(map);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_NEAR(points.at(1).x(), 1234.5, 1e-3);
    EXPECT_NEAR(points.at(1).y(), 678.25, 1e-3);
}

} // namespace
} // namespace norvia
