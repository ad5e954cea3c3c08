// Rings and members are shared with whoever holds them, copies share nothing.
#include <norvia/geometry/GeometryCollection.h>
#include <norvia/geometry/GeometryFactory.h>
#include <norvia/geometry/PolygonImpl.h>

#include <gtest/gtest.h>

#include <stdexcept>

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
