/*
 * Checks how rectangles are transformed over a mesh of points: first the order in which the cursor
 * walks those points, then the rectangles that CoordTransform returns for a given density. The
 * reference for the results is PROJ itself, called with plain EPSG codes and without the factory.
 * Later cases take input that transforms only in part, not at all, or is empty, and watch the
 * source rectangle, which the crop variant rewrites in place.
 */
#include "../support/ShippedFactory.h"
#include "../../src/MeshTransform.h"

#include "norvia/cs/CoordTransform.h"

#include <norvia/handles/Handles.h>
#include <norvia/Logger.h>

#include <proj.h>

#include <cmath>

using namespace norvia::cs;
using norvia::cs::testing::ShippedFactoryTest;

namespace {

const QMarginsF kFarBounds(-1e9, -1e9, 1e9, 1e9);

// PROJ's own densified bounds of a rectangle, in GIS axis order.
QRectF projBounds(const char *from, const char *to, const QRectF &r, int densify)
{
    // Locals are destroyed in reverse order, so the context, declared first, outlives the two
    // objects created in it.
    const norvia::handles::ProjContext ctx(proj_context_create());
    const norvia::handles::ProjObject raw(proj_create_crs_to_crs(ctx.get(), from, to, nullptr));
    // Without this step EPSG:4326 takes latitude first, and r.left() would be read as a latitude.
    const norvia::handles::ProjObject p(proj_normalize_for_visualization(ctx.get(), raw.get()));
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    const int ok = proj_trans_bounds(ctx.get(), p.get(), PJ_FWD, r.left(), r.top(), r.x() + r.width(),
                                     r.y() + r.height(), &x0, &y0, &x1, &y1, densify);
    // A failed call gives a null rectangle, which the caller rules out before it compares edges.
    return ok ? QRectF(QPointF(x0, y0), QPointF(x1, y1)) : QRectF();
}

class MeshTransformTest : public ShippedFactoryTest
{
protected:
    CoordSystemPtr epsg(int code) const { return factory().createFromEpsg(code); }
};

} // namespace

TEST(MeshCursorWalk, PositionsAccumulateAndEveryRowEndsOnItsEdge)
{
    // Densities 0 and 1 must act like 100: the shorter side, 10, over 100 gives a step of 0.1 on
    // both axes.
    for (int density : {100, 0, 1}) {
        SCOPED_TRACE(density);
        MeshCursor cursor(QMarginsF(0, 0, 10, 25), kFarBounds, density);
        EXPECT_DOUBLE_EQ(cursor.stepX(), 0.1);
        EXPECT_DOUBLE_EQ(cursor.stepY(), 0.1);
        QVector<double> firstRow;
        int rows = 0;
        double lastY = -1, lastX = 0;
        while (cursor.moveNext()) {
            const PJ_COORD c = cursor.item();
            // Exact comparison works because y keeps one value along a row; the initial -1 lies
            // outside the box, so the first point counts as a row.
            if (c.xy.y != lastY) {
                ++rows;
                lastY = c.xy.y;
            }
            if (rows == 1)
                firstRow.append(c.xy.x);
            lastX = c.xy.x;
        }
        EXPECT_TRUE(cursor.atEnd());
        // The start and 100 additions of 0.1 make 101 positions; the exact edge is the 102nd.
        ASSERT_EQ(firstRow.size(), 102);
        EXPECT_EQ(firstRow.last(), 10.0);
        // Repeated addition, not index times step: the next to last falls short of 10.
        EXPECT_NE(firstRow[100], 10.0);
        EXPECT_NEAR(firstRow[100], 10.0, 1e-12);
        EXPECT_EQ(lastY, 25.0);
        EXPECT_EQ(lastX, 10.0);
    }
}

TEST(MeshCursorWalk, BoundsLinesInsideTheBoxComeFirst)
{
    MeshCursor cursor(QMarginsF(0, 0, 10, 10), QMarginsF(2, 3, 8, 7), 2);
    QVector<QPointF> starts;
    QPointF previous(-1, -1);
    int lineStarts = 0;
    while (cursor.moveNext()) {
        const QPointF p(cursor.item().xy.x, cursor.item().xy.y);
        // A line or the grid starts where the walk jumps back.
        if (lineStarts == 0 || p.x() < previous.x() || p.y() < previous.y()) {
            starts.append(p);
            ++lineStarts;
        }
        previous = p;
        // The next jump back would be the grid's second row, at y = 5, so the walk is cut at the
        // fifth start.
        if (starts.size() == 5)
            break;
    }
    // Horizontal lines at y 3 and 7, vertical ones at x 2 and 8, then the grid. Lines start at the
    // box edge, 0, not where the bounds cross.
    const QVector<QPointF> expected{{0, 3}, {0, 7}, {2, 0}, {8, 0}, {0, 0}};
    EXPECT_EQ(starts, expected);
}

TEST_F(MeshTransformTest, WorldAndUtmZoneAgreeWithProjBounds)
{
    struct Case
    {
        int from, to;
        QRectF rect;
        double tolerance;
    } cases[] = {
        {4326, 3857, QRectF(-180, -85, 360, 170), 1e-6},
        {4326, 32637, QRectF(36, 40, 6, 30), 1e-3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.to);
        const CoordTransform transform(epsg(c.from), epsg(c.to));
        QRectF mesh;
        ASSERT_TRUE(transform.forwardMesh(c.rect, mesh, 100));
        // densify 99 puts PROJ's edge points on the mesh's 100 steps of the shorter side.
        const QRectF expected = projBounds(qPrintable(QStringLiteral("EPSG:%1").arg(c.from)),
                                           qPrintable(QStringLiteral("EPSG:%1").arg(c.to)), c.rect, 99);
        ASSERT_FALSE(expected.isNull());
        EXPECT_NEAR(mesh.left(), expected.left(), c.tolerance);
        EXPECT_NEAR(mesh.top(), expected.top(), c.tolerance);
        EXPECT_NEAR(mesh.right(), expected.right(), c.tolerance);
        EXPECT_NEAR(mesh.bottom(), expected.bottom(), c.tolerance);
        // The corners alone miss the bulge of the parallels.
        QRectF corners;
        ASSERT_TRUE(transform.forward(c.rect, corners));
        // QRectF's top is the smaller y, here the south edge. In UTM the 40 degree parallel dips
        // lowest at 39, between the corners; in Web Mercator parallels are straight, so equality
        // must pass too.
        EXPECT_LE(mesh.top(), corners.top());
        EXPECT_GE(mesh.bottom(), corners.bottom());

        QRectF back;
        ASSERT_TRUE(transform.inverseMesh(mesh, back, 100));
        EXPECT_LE(back.left(), c.rect.left() + 1e-9);
        EXPECT_GE(back.right(), c.rect.right() - 1e-9);
    }
}

TEST_F(MeshTransformTest, PoleLineBoundsWhatTheGridRowsBeyondItMiss)
{
    const CoordTransform transform(epsg(4326), epsg(3857));
    QPointF top;
    ASSERT_TRUE(transform.forward(QPointF(0, 89.99), top));
    QRectF src(-10, 80, 20, 15), dst;
    ASSERT_TRUE(transform.forwardMesh(src, dst, 100));
    // With a step of 0.15 the grid rows fall near 89.9 and 90.05, so only an extra line at 89.99
    // can reach this value.
    EXPECT_NEAR(dst.bottom(), top.y(), 1e-6);

    QRectF half(-10, 0, 20, 100), halfDst;
    // The crop narrows half to the part that transformed: its far edge drops from 100 to about 90
    // while the other three stay put. Rows are 0.2 apart, and the accumulated 90 may land slightly
    // off, hence the slack.
    ASSERT_TRUE(transform.forwardMeshCrop(half, halfDst, 100));
    EXPECT_EQ(half.top(), 0);
    EXPECT_GE(half.bottom(), 89.99);
    EXPECT_LT(half.bottom(), 90.0 + 1e-9);
    EXPECT_EQ(half.left(), -10);
    EXPECT_EQ(half.right(), 10);
}

TEST_F(MeshTransformTest, NothingTransformableAndEmptyInput)
{
    const CoordTransform transform(epsg(4326), epsg(3857));
    const QRectF untouched(1, 2, 3, 4);
    // Latitudes 91 to 96 lie wholly beyond the pole. Failure must leave both rectangles as they
    // were.
    QRectF src(-10, 91, 20, 5), dst = untouched;
    EXPECT_FALSE(transform.forwardMeshCrop(src, dst, 100));
    EXPECT_EQ(dst, untouched);
    EXPECT_EQ(src, QRectF(-10, 91, 20, 5));
    EXPECT_FALSE(transform.forwardMesh(src, dst, 100));

    norvia::log::LogCapture capture;
    EXPECT_FALSE(transform.forwardMesh(QRectF(0, 0, 0, 5), dst, 100));
    EXPECT_TRUE(capture.contains(norvia::log::Level::Debug, "Пустой прямоугольник на входе"));

    // Between equal systems the result is the source itself, and nothing is cropped.
    const CoordTransform same(epsg(3857), epsg(3857));
    QRectF s(5, 5, 1, 1);
    EXPECT_TRUE(same.forwardMeshCrop(s, dst, 100));
    EXPECT_EQ(dst, s);
    EXPECT_EQ(s, QRectF(5, 5, 1, 1));
}
