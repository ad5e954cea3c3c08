// Rings and members are shared with whoever holds them, copies share nothing.
#include <norvia/geometry/GeometryCollection.h>
#include <norvia/geometry/GeometryFactory.h>
#include <norvia/geometry/PolygonImpl.h>

#include "TestSystems.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

using namespace norvia::geometry;

namespace {

std::unique_ptr<PolygonImpl> square()
{
    auto polygon = std::make_unique<PolygonImpl>(nullptr, QPolygonF({{0, 0}, {4, 0}, {4, 4}, {0, 4}}));
    polygon->addInterior(QPolygonF({{1, 1}, {2, 1}, {2, 2}, {1, 2}}));
    return polygon;
}

} // namespace

TEST(SharedParts, AHeldRingEditsItsPolygonAndOutlivesItsRemoval)
{
    auto polygon = square();
    const auto copy = polygon->clone();
    const std::shared_ptr<LinearRingImpl> exterior = polygon->sharedExterior();
    exterior->setPoints(QPolygonF({{0, 0}, {8, 0}, {8, 8}, {0, 8}}));
    EXPECT_EQ(polygon->boundingRect(), QRectF(0, 0, 8, 8));
    EXPECT_EQ(copy->boundingRect(), QRectF(0, 0, 4, 4));

    const std::shared_ptr<LinearRingImpl> hole = polygon->sharedInterior(0);
    polygon->removeInterior(0);
    EXPECT_EQ(polygon->interiorsCount(), 0);
    EXPECT_EQ(hole->pointCount(), 5);
    EXPECT_THROW(polygon->removeInterior(0), std::out_of_range);
    EXPECT_THROW(polygon->sharedInterior(-1), std::out_of_range);
}

TEST(SharedParts, ReplacedMembersTakeTheSystemAndCopiesShareNone)
{
    MultiPolygonImpl polygons(nullptr);
    polygons.addPolygon(square());
    const auto copy = polygons.clone();
    polygons.sharedPartAt(0)->sharedExterior()->setPoints(QPolygonF({{0, 0}, {2, 0}, {2, 2}}));
    EXPECT_EQ(polygons.boundingRect(), QRectF(0, 0, 2, 2));
    EXPECT_EQ(copy->boundingRect(), QRectF(0, 0, 4, 4));

    polygons.replacePart(0, square());
    EXPECT_EQ(polygons.boundingRect(), QRectF(0, 0, 4, 4));
    EXPECT_THROW(polygons.replacePart(1, square()), std::out_of_range);
    EXPECT_THROW(polygons.replacePart(-1, square()), std::out_of_range);
    EXPECT_EQ(polygons.count(), 1);
}

// Rings and polygons handed over already shared (as a reader makes them, each
// in one block with its count) become the parts themselves; copies still
// share none of them.
TEST(SharedParts, PartsGivenSharedAreThePartsThemselves)
{
    const auto exterior = std::make_shared<LinearRingImpl>(nullptr, QPolygonF({{0, 0}, {4, 0}, {4, 4}}));
    const auto hole = std::make_shared<LinearRingImpl>(nullptr, QPolygonF({{1, 1}, {2, 1}, {2, 2}}));
    auto polygon = std::make_shared<PolygonImpl>(exterior);
    polygon->addInterior(hole);
    polygon->addInterior(std::shared_ptr<LinearRingImpl>());
    EXPECT_EQ(polygon->sharedExterior(), exterior);
    EXPECT_EQ(polygon->sharedInterior(0), hole);
    EXPECT_EQ(polygon->interiorsCount(), 1);
    EXPECT_TRUE(PolygonImpl(std::shared_ptr<LinearRingImpl>()).isEmpty());

    MultiPolygonImpl polygons(nullptr);
    polygons.addPolygon(polygon);
    polygons.addPolygon(std::shared_ptr<PolygonImpl>());
    ASSERT_EQ(polygons.count(), 1);
    EXPECT_EQ(polygons.sharedPartAt(0), polygon);
    const auto copy = polygons.clone();
    exterior->setPoints(QPolygonF({{0, 0}, {8, 0}, {8, 8}}));
    EXPECT_EQ(polygons.boundingRect(), QRectF(0, 0, 8, 8));
    EXPECT_EQ(copy->boundingRect(), QRectF(0, 0, 4, 4));
    const PolygonImpl &copied = dynamic_cast<const MultiPolygonImpl &>(*copy).polygonAt(0);
    EXPECT_NE(copied.sharedInterior(0), hole);
    hole->setPoints(QPolygonF({{1, 1}, {3, 1}, {3, 3}}));
    EXPECT_EQ(copied.interiorAt(0).constPoints(), QPolygonF({{1, 1}, {2, 1}, {2, 2}, {1, 1}}));
}

// Rings given as points become objects only when asked for: the same object
// on every request, in the polygon's system, and from then on the ring itself.
TEST(SharedParts, RingsGivenAsPointsBecomeOneObjectOnRequest)
{
    auto polygon = square();
    polygon->addInterior(QPolygonF({{3, 3}, {3.5, 3}, {3.5, 3.5}}));
    EXPECT_EQ(polygon->interiorPoints(1), QPolygonF({{3, 3}, {3.5, 3}, {3.5, 3.5}, {3, 3}}));
    polygon->setCoordSystem(fakeSystem(1));

    const LinearRingImpl &hole = polygon->interiorAt(1);
    EXPECT_EQ(&polygon->interiorAt(1), &hole);
    EXPECT_EQ(polygon->sharedInterior(1).get(), &hole);
    EXPECT_EQ(hole.coordSystem(), fakeSystem(1));
    EXPECT_EQ(hole.constPoints(), polygon->interiorPoints(1));
    polygon->setCoordSystem(fakeSystem(2));
    EXPECT_EQ(hole.coordSystem(), fakeSystem(2));
    EXPECT_EQ(polygon->constExteriorRing().coordSystem(), fakeSystem(2));

    // An edit through the object is the polygon's; a copy made before keeps the old ring.
    const auto copy = polygon->clone();
    polygon->sharedInterior(0)->setPoints(QPolygonF({{1, 1}, {3, 1}, {3, 3}}));
    EXPECT_EQ(polygon->interiorPoints(0), QPolygonF({{1, 1}, {3, 1}, {3, 3}, {1, 1}}));
    EXPECT_EQ(polygon->rings().at(1), polygon->interiorPoints(0));
    const auto &copied = dynamic_cast<const PolygonImpl &>(*copy);
    EXPECT_EQ(copied.interiorPoints(0), QPolygonF({{1, 1}, {2, 1}, {2, 2}, {1, 2}, {1, 1}}));
    EXPECT_EQ(copied.interiorAt(1).coordSystem(), fakeSystem(2));
    EXPECT_NE(&copied.interiorAt(1), &hole);

    // The rings after a removed one keep their objects.
    polygon->removeInterior(0);
    EXPECT_EQ(&polygon->interiorAt(0), &hole);
    EXPECT_EQ(polygon->interiorPoints(0), QPolygonF({{3, 3}, {3.5, 3}, {3.5, 3.5}, {3, 3}}));
    EXPECT_THROW(polygon->interiorPoints(1), std::out_of_range);
}

// Empty and open rings as points: empty stays empty, open ones close, and an
// empty exterior is an empty polygon whose ring object is empty too.
TEST(SharedParts, EmptyAndOpenRingsAsPoints)
{
    PolygonImpl polygon(fakeSystem(3), QPolygonF());
    EXPECT_TRUE(polygon.isEmpty());
    QPointF centre;
    EXPECT_FALSE(polygon.calcCentroid(centre));
    EXPECT_TRUE(polygon.constExteriorRing().constPoints().isEmpty());
    EXPECT_EQ(polygon.constExteriorRing().coordSystem(), fakeSystem(3));

    polygon.addInterior(QPolygonF());
    QPolygonF open({{0, 0}, {1, 0}, {1, 1}});
    polygon.addInterior(std::move(open));
    const QPolygonF closed({{0, 0}, {1, 0}, {1, 1}, {0, 0}});
    polygon.addInterior(closed);
    ASSERT_EQ(polygon.interiorsCount(), 3);
    EXPECT_TRUE(polygon.interiorPoints(0).isEmpty());
    EXPECT_EQ(polygon.interiorPoints(1), closed);
    EXPECT_EQ(polygon.interiorPoints(2), closed);
    EXPECT_EQ(PolygonImpl(nullptr, QPolygonF({{0, 0}, {4, 0}, {4, 4}})).exteriorPoints().size(), 4);
}

// Readers on many threads asking for the same rings all get the one object of each.
TEST(SharedParts, RingObjectsAskedForOnManyThreadsAreOne)
{
    auto polygon = square();
    constexpr int Holes = 200;
    for (int i = 0; i < Holes; ++i)
        polygon->addInterior(QPolygonF({{1, 1}, {1.5, 1}, {1.5, 1.5 + i * 1e-3}}));
    std::vector<std::vector<const LinearRingImpl *>> seen(8);
    std::vector<std::thread> readers;
    for (auto &mine : seen)
        readers.emplace_back([&polygon, &mine] {
            for (int i = 0; i < Holes; ++i)
                mine.push_back(&polygon->interiorAt(i));
            mine.push_back(&polygon->constExteriorRing());
        });
    for (auto &reader : readers)
        reader.join();
    for (const auto &mine : seen)
        EXPECT_EQ(mine, seen.front());
    for (int i = 0; i < Holes; ++i)
        EXPECT_EQ(seen.front()[size_t(i)]->constPoints(), polygon->interiorPoints(i));
}
