// Reshaping along a drawn line, measured by GDAL: a ten by ten square (with
// a four by four hole in one case) and a straight line of four nodes.

#include <norvia/geometry/GeometryFactory.h>
#include <norvia/gui/GeometryReshape.h>
#include <norvia/gui/SnapFilter.h>

#include <ogr_api.h>

#include <gtest/gtest.h>

#include <stdexcept>

namespace norvia::gui {
namespace {

QPolygonF nodes(std::initializer_list<QPointF> points)
{
    return QPolygonF(QVector<QPointF>(points));
}

// The defaults stand for a geometry GDAL could not read: unknown type, not valid, so a failed
// parse fails the type and validity checks instead of passing by chance.
struct Measured
{
    OGRwkbGeometryType type = wkbUnknown;
    double area = 0;
    bool valid = false;
};

// Goes through WKB so that type, area and validity come from GDAL and not from the library whose
// reshaping is tested.
Measured measure(const geometry::Geometry &g)
{
    const QByteArray wkb = geometry::GeometryFactory::toWkb(g);
    OGRGeometryH ogr = nullptr;
    Measured m;
    if (OGR_G_CreateFromWkb(wkb.constData(), nullptr, &ogr, int(wkb.size())) != OGRERR_NONE)
        return m;
    // Flattening drops the Z and M flags, so the type compares equal to plain wkbPolygon whatever
    // the dimension.
    m.type = wkbFlatten(OGR_G_GetGeometryType(ogr));
    m.area = OGR_G_Area(ogr);
    m.valid = OGR_G_IsValid(ogr);
    // The handle belongs to the caller, so it is freed here, once the three values have been
    // copied out.
    OGR_G_DestroyGeometry(ogr);
    return m;
}

TEST(Reshape, TheBorderBetweenTheCrossingsFollowsTheLine)
{
    const char *square = "POLYGON ((0 0,10 0,10 10,0 10,0 0))";
    const char *holed = "POLYGON ((0 0,10 0,10 10,0 10,0 0),(3 3,7 3,7 7,3 7,3 3))";
    // The areas are worked out by hand. The line from (-1 8) to (2 11) enters at (0 9) and leaves
    // at (1 10), cutting off a triangle of 0.5. Notch and bulge are 2 wide and 3 deep, hence 6. In
    // the holed square the line meets the hole at (3 6) and (4 7), so the hole loses 0.5 and the
    // polygon gains it: 84.5.
    const struct
    {
        const char *what;
        const char *wkt;
        QPolygonF line;
        double area; // 0: refused
    } cases[] = {
        {"a corner cut off", square, nodes({{-1, 8}, {2, 11}}), 100 - 0.5},
        {"a notch into a side", square, nodes({{4, -1}, {4, 3}, {6, 3}, {6, -1}}), 100 - 6},
        {"a bulge out of a side", square, nodes({{4, 1}, {4, -3}, {6, -3}, {6, 1}}), 100 + 6},
        {"drawn the other way round", square, nodes({{6, 1}, {6, -3}, {4, -3}, {4, 1}}), 100 + 6},
        {"a hole's corner: the hole shrinks", holed, nodes({{2, 5}, {5, 8}}), 100 - 16 + 0.5},
        {"one crossing", square, nodes({{5, 5}, {5, 15}}), 0},
        {"no crossing", square, nodes({{20, 5}, {25, 15}}), 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const geometry::GeometryUPtr g = geometry::GeometryFactory::fromWkt(QString::fromLatin1(c.wkt));
        ASSERT_TRUE(g);
        // An exact comparison will do, as the 0 is a literal marker and not a computed area.
        if (c.area == 0) {
            EXPECT_THROW(GeometryReshape::reshaped(*g, c.line), std::invalid_argument);
            continue;
        }
        const geometry::GeometryPtr result = GeometryReshape::reshaped(*g, c.line);
        ASSERT_TRUE(result);
        const Measured m = measure(*result);
        EXPECT_EQ(m.type, wkbPolygon);
        EXPECT_TRUE(m.valid);
        EXPECT_NEAR(m.area, c.area, 1e-9);
    }
}

TEST(Reshape, ALinesPartBetweenTheNearestNodesIsReplacedAndOtherKindsAreRefused)
{
    const geometry::GeometryUPtr line = geometry::GeometryFactory::fromWkt(QStringLiteral("LINESTRING (0 0,10 0,20 0,30 0)"));
    // Drawn against the line's direction: (9 1) lies nearest to node (10 0) and (21 1) nearest to
    // (20 0). Those two nodes give way to the drawn ones, put in reverse.
    const geometry::GeometryPtr result = GeometryReshape::reshaped(*line, nodes({{21, 1}, {15, 5}, {9, 1}}));
    ASSERT_TRUE(result);
    EXPECT_EQ(nodeParts(*result, nullptr).value(0), nodes({{0, 0}, {9, 1}, {15, 5}, {21, 1}, {30, 0}}))
        << "the drawn nodes in the line's direction, its ends kept";

    const geometry::GeometryUPtr point = geometry::GeometryFactory::fromWkt(QStringLiteral("POINT (1 1)"));
    // Two nodes are enough for a line, so the refusal here is due to the point; the next check
    // uses a geometry that can be reshaped, so there it is due to the single node.
    EXPECT_THROW(GeometryReshape::reshaped(*point, nodes({{0, 0}, {2, 2}})), std::invalid_argument);
    EXPECT_THROW(GeometryReshape::reshaped(*line, nodes({{5, 5}})), std::invalid_argument) << "one node";
}

} // namespace
} // namespace norvia::gui
