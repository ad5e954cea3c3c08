/*
 * Checks CoordTransform, which takes coordinates from one system to another and back. The outside
 * reference is PROJ's cs2cs program, run as a separate process, so it must be found on the path.
 * The other tests compare the transform with itself or with known values: whole arrays against
 * pieces, the silent form against the common one, one step against two. Arrays above 16384 points
 * may be split between threads, so sizes are chosen on both sides of that limit. Random points use
 * fixed seeds, so a failure can be repeated.
 */
#include "../support/ShippedFactory.h"

#include "norvia/cs/CoordTransform.h"
#include "norvia/cs/Exceptions.h"

#include <norvia/Logger.h>

#include <QProcess>

#include <cmath>
#include <random>

using namespace norvia::cs;
using norvia::cs::testing::ShippedFactoryTest;

namespace {

// cs2cs over the points, given and returned longitude / easting first.
QVector<QPointF> cs2cs(const QString &from, const QString &to, const QVector<QPointF> &points)
{
    // cs2cs keeps the axis order that the authority defines, for example latitude first for
    // EPSG:4326. The swap is therefore decided for each side on its own.
    const bool swapIn = pool::axisIsSwapped(from), swapOut = pool::axisIsSwapped(to);
    QByteArray input;
    for (const QPointF &p : points) {
        const QPointF q = swapIn ? QPointF(p.y(), p.x()) : p;
        // 17 significant digits carry a double through text without loss.
        input += QByteArray::number(q.x(), 'g', 17) + ' ' + QByteArray::number(q.y(), 'g', 17) + '\n';
    }
    QProcess process;
    // Ten decimals keep the rounding of the output below the tightest tolerance used here, 1e-9.
    process.start(QStringLiteral("cs2cs"), {QStringLiteral("-f"), QStringLiteral("%.10f"), from, to});
    process.write(input);
    // Closing the channel marks the end of the input; without it cs2cs would go on waiting for
    // more points.
    process.closeWriteChannel();
    // The result is not checked here. If the program is missing or too slow, points are lacking in
    // the returned array, which is why callers compare the sizes first.
    process.waitForFinished(60000);
    QVector<QPointF> result;
    for (const QByteArray &line : process.readAllStandardOutput().split('\n')) {
        // simplified() turns the tabs between the columns into single blanks. Only the first two
        // columns are used, and the empty piece after the last line break is dropped by the size
        // check.
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() < 2)
            continue;
        const QPointF q(parts[0].toDouble(), parts[1].toDouble());
        result.append(swapOut ? QPointF(q.y(), q.x()) : q);
    }
    return result;
}

QVector<QPointF> randomPoints(int count, const QRectF &area, unsigned seed)
{
    std::mt19937 engine(seed);
    // In QRectF top() is the smaller y and bottom() the larger one for a positive height, so this
    // order gives a valid range.
    std::uniform_real_distribution<double> x(area.left(), area.right()), y(area.top(), area.bottom());
    QVector<QPointF> points;
    for (int i = 0; i < count; ++i)
        points.append(QPointF(x(engine), y(engine)));
    return points;
}

class CoordTransformTest : public ShippedFactoryTest
{
protected:
    CoordSystemPtr epsg(int code) const { return factory().createFromEpsg(code); }
};

} // namespace

TEST_F(CoordTransformTest, AgreesWithCs2csOnRandomPoints)
{
    struct Case
    {
        int from, to;
        QRectF area; // in the source system
        // In units of the target system: 1e-6 where it counts in metres, 1e-9 where it counts in
        // degrees.
        double tolerance;
    } cases[] = {
        {4326, 3857, QRectF(-179, -84, 358, 168), 1e-6},
        {3857, 4326, QRectF(-2e7, -1.9e7, 4e7, 3.8e7), 1e-9},
        {4326, 28407, QRectF(36, 42, 6, 27), 1e-6},   // Pulkovo 1942 / Gauss-Kruger zone 7
        {28407, 4326, QRectF(7.3e6, 4.7e6, 4e5, 2.9e6), 1e-9},
        {4326, 20007, QRectF(36, 42, 6, 27), 1e-6},   // Pulkovo 1995 (SK-95) / Gauss-Kruger zone 7
        {4200, 4326, QRectF(20, 40, 150, 35), 1e-9},  // SK-95 geographic
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.from << " -> " << c.to);
        // The seed comes from the codes, for example 4326 + 3857 = 8183, so each row gets the same
        // points on each run.
        const QVector<QPointF> points = randomPoints(10000, c.area, unsigned(c.from + c.to));
        const QVector<QPointF> expected =
            cs2cs(QStringLiteral("EPSG:%1").arg(c.from), QStringLiteral("EPSG:%1").arg(c.to), points);
        ASSERT_EQ(expected.size(), points.size());
        const CoordTransform transform(epsg(c.from), epsg(c.to));
        QVector<QPointF> result;
        ASSERT_TRUE(transform.forward(points, result));
        QVector<QPointF> back;
        // Starts from the cs2cs result and not from our own, so both programs get identical input
        // and an error of forward cannot be cancelled by inverse.
        ASSERT_TRUE(transform.inverse(expected, back));
        const QVector<QPointF> expectedBack =
            cs2cs(QStringLiteral("EPSG:%1").arg(c.to), QStringLiteral("EPSG:%1").arg(c.from), expected);
        ASSERT_EQ(expectedBack.size(), points.size());
        for (int i = 0; i < points.size(); ++i) {
            ASSERT_NEAR(result[i].x(), expected[i].x(), c.tolerance) << i;
            ASSERT_NEAR(result[i].y(), expected[i].y(), c.tolerance) << i;
            QPointF single;
            // Every thousandth point also goes through the single-point form, which has to agree
            // with the array form.
            if (i % 1000 == 0) {
                ASSERT_TRUE(transform.forward(points[i], single));
                EXPECT_EQ(single, result[i]);
            }
        }
        // The way back ends in the source system, so the units change over: a row with 1e-6 for
        // metres returns to degrees and needs 1e-9. The 4200 row has degrees on both sides and
        // gets the looser 1e-6 here.
        const double backTolerance = c.tolerance == 1e-6 ? 1e-9 : 1e-6;
        for (int i = 0; i < points.size(); ++i) {
            ASSERT_NEAR(back[i].x(), expectedBack[i].x(), backTolerance) << i;
            ASSERT_NEAR(back[i].y(), expectedBack[i].y(), backTolerance) << i;
        }
    }
}

TEST_F(CoordTransformTest, SplitArrayGivesTheSingleThreadResult)
{
    const CoordTransform transform(epsg(4326), epsg(28407));
    // The longest array that stays on one thread, the next longer one, and one that does not
    // divide evenly: 100003 is six times 16384 plus 1699.
    for (int count : {16384, 16385, 100003}) {
        SCOPED_TRACE(count);
        const QVector<QPointF> points = randomPoints(count, QRectF(36, 42, 6, 27), 7);
        QVector<QPointF> whole;
        ASSERT_TRUE(transform.forward(points, whole));
        // Pieces of at most 16384 points never leave the calling thread.
        QVector<QPointF> pieces;
        // mid() stops at the end of the array, so the last piece may be shorter; with 16385 points
        // it holds a single one.
        for (int begin = 0; begin < count; begin += 16384) {
            QVector<QPointF> piece;
            ASSERT_TRUE(transform.forward(points.mid(begin, 16384), piece));
            pieces += piece;
        }
        // std::equal below is given no end for its second range, so the sizes must match before it
        // runs.
        ASSERT_EQ(whole.size(), pieces.size());
        EXPECT_TRUE(std::equal(whole.begin(), whole.end(), pieces.begin()));
        QVector<QPointF> silent;
        EXPECT_TRUE(transform.forwardSilent(points, silent));
        EXPECT_EQ(silent, whole);
    }
}

TEST_F(CoordTransformTest, CommonStopsAtAFailedPointSilentGoesOn)
{
    const CoordTransform transform(epsg(4326), epsg(3857));
    // One size below the splitting limit and one above it.
    for (int count : {100, 20000}) {
        SCOPED_TRACE(count);
        QVector<QPointF> points = randomPoints(count, QRectF(-170, -80, 340, 160), 3);
        const int bad = count / 2;
        points[bad] = QPointF(10, 95); // beyond the pole
        QVector<QPointF> common;
        EXPECT_FALSE(transform.forward(points, common));
        QVector<QPointF> silent;
        // The silent form reports success although a point failed. It keeps the array at full
        // length and marks the point with a value that is not finite, so callers have to look at
        // the points themselves.
        EXPECT_TRUE(transform.forwardSilent(points, silent));
        ASSERT_EQ(silent.size(), count);
        EXPECT_FALSE(std::isfinite(silent[bad].y()));
        QPointF expected;
        // The neighbours on both sides of the failed point must come out as if they had been
        // transformed alone.
        ASSERT_TRUE(transform.forward(points[bad - 1], expected));
        EXPECT_EQ(silent[bad - 1], expected);
        ASSERT_TRUE(transform.forward(points[bad + 1], expected));
        EXPECT_EQ(silent[bad + 1], expected);
        // The partly filled output is checked only for the unsplit size; no order of work is
        // assumed between threads.
        if (count <= 16384) {
            // On one thread the walk stopped: before transformed, after untouched.
            EXPECT_EQ(common[bad - 1], silent[bad - 1]);
            EXPECT_EQ(common[bad + 1], points[bad + 1]);
        }
        QPointF single;
        EXPECT_FALSE(transform.forward(points[bad], single));
    }
}

TEST_F(CoordTransformTest, EqualSystemsCopyAndRectanglesNeedAnArea)
{
    const CoordSystemPtr a = epsg(3857), b = epsg(3857);
    const CoordTransform transform(a, b);
    EXPECT_TRUE(transform.isEqualCS());
    QPointF p;
    // With equal systems the values are passed on as they are, and inverse gives the same as
    // forward.
    EXPECT_TRUE(transform.inverse(QPointF(1.5, -2), p));
    EXPECT_EQ(p, QPointF(1.5, -2));
    QRectF r;
    EXPECT_TRUE(transform.forward(QRectF(1, 2, 3, 4), r));
    EXPECT_EQ(r, QRectF(1, 2, 3, 4));
    // A rectangle without width is refused even where a plain copy would do.
    EXPECT_FALSE(transform.forward(QRectF(1, 2, 0, 4), r));

    const CoordTransform other(epsg(4326), epsg(3857));
    EXPECT_FALSE(other.isEqualCS());
    QRectF box;
    ASSERT_TRUE(other.forward(QRectF(0, 0, 10, 10), box));
    // Ten degrees along the equator of a sphere with radius 6378137 are 6378137 * 10 * pi / 180 =
    // 1113194.9079 m.
    EXPECT_NEAR(box.width(), 1113194.9079327357, 1e-6);
    EXPECT_FALSE(other.forward(QRectF(5, 5, 10, 0), box));
}

TEST_F(CoordTransformTest, NullSystemsAndCopies)
{
    const CoordSystemPtr a = epsg(4326);
    try {
        CoordTransform(nullptr, a);
        FAIL();
    } catch (const std::invalid_argument &e) {
        // The message is the name of the parameter that was null, so it tells the two sides apart.
        EXPECT_STREQ(e.what(), "cs_from");
    }
    try {
        CoordTransform(a, nullptr);
        FAIL();
    } catch (const std::invalid_argument &e) {
        EXPECT_STREQ(e.what(), "cs_to");
    }
    const CoordTransform first(a, epsg(3857));
    CoordTransform copy(first);
    // Assigning the object to itself must leave it usable; the checks below run on it afterwards.
    copy = copy;
    EXPECT_EQ(copy.sourceCoordSystem(), a);
    QPointF p1, p2;
    ASSERT_TRUE(first.forward(QPointF(30, 60), p1));
    ASSERT_TRUE(copy.forward(QPointF(30, 60), p2));
    EXPECT_EQ(p1, p2);
    EXPECT_THROW(CoordTransform::throwTransformFailed(), std::runtime_error);
}

TEST_F(CoordTransformTest, AffineOfBothSidesIsRemovedAndApplied)
{
    // x doubled on the projected side.
    const CoordSystemPtr plain = factory().createFromPrj(
        QStringLiteral("CoordSys Earth Projection 8, 104, \"m\", 39, 0, 0.9996, 500000, 0"));
    const CoordSystemPtr doubled = factory().createFromPrj(QStringLiteral(
        "CoordSys Earth Projection 1008, 104, \"m\", 39, 0, 0.9996, 500000, 0 Affine Units \"m\", 2, 0, 0, 0, 1, 0"));
    const CoordSystemPtr ll = factory().LatLongCoordSystem();
    QPointF a, b, back;
    ASSERT_TRUE(CoordTransform(ll, plain).forward(QPointF(40, 55), a));
    // Only the target has an affine transform. forward therefore tests that it is applied after
    // the projection, and inverse, where this system is the starting side, that it is removed
    // before it.
    const CoordTransform affine(ll, doubled);
    ASSERT_TRUE(affine.forward(QPointF(40, 55), b));
    EXPECT_NEAR(b.x(), 2 * a.x(), 1e-6);
    EXPECT_NEAR(b.y(), a.y(), 1e-6);
    ASSERT_TRUE(affine.inverse(b, back));
    EXPECT_NEAR(back.x(), 40, 1e-9);
    EXPECT_NEAR(back.y(), 55, 1e-9);
}

TEST_F(CoordTransformTest, SpecialDatumTakesTheOtherSystemsDatum)
{
    // Set up before the transform is built, because the message about the corrected system is
    // logged during construction.
    norvia::log::LogCapture capture;
    const CoordSystemPtr special = factory().createFromPrj(QStringLiteral("CoordSys Earth Projection 1, 0"));
    const CoordSystemPtr pulkovo =
        factory().createFromPrj(QStringLiteral("CoordSys Earth Projection 8, 1001, \"m\", 39, 0, 1, 7500000, 0"));
    if (!special->isSpecialDatum())
        GTEST_SKIP() << "datum 0 is not the special datum here";
    const CoordTransform transform(special, pulkovo);
    EXPECT_TRUE(capture.contains(norvia::log::Level::Debug, "Исправленная КС"));
    // Same datum on both sides now: the central meridian maps to the false easting.
    QPointF p;
    ASSERT_TRUE(transform.forward(QPointF(39, 50), p));
    EXPECT_NEAR(p.x(), 7500000, 1e-6);
}

TEST_F(CoordTransformTest, CacheIsKeyedBySystemObjects)
{
    // The test counts log messages, so it can run only while PROJ logging is on.
    setProjLogLevel(0);
    if (!hasProjLog())
        GTEST_SKIP() << "PROJ logging is switched off in this environment";
    // Trace messages containing "From:" serve as the count of transformations that were created.
    // How many one pair of systems causes is not fixed, so later checks use the first count as
    // their unit.
    const auto creations = [](const norvia::log::LogCapture &capture) {
        return capture.messages(norvia::log::Level::Trace).filter(QStringLiteral("From:")).size();
    };
    // Clause systems that no other test pairs.
    const QString a = QStringLiteral("Earth Projection 8, 104, \"m\", 21, 0, 0.9996, 500000, 0");
    const QString b = QStringLiteral("Earth Projection 8, 1001, \"m\", 21, 0, 1, 4500000, 0");
    const CoordSystemPtr from = factory().createFromPrj(a), to = factory().createFromPrj(b);
    norvia::log::LogCapture capture;
    const CoordTransform first(from, to);
    const int once = creations(capture);
    EXPECT_GE(once, 1);
    // The same two system objects again, and then a copy: neither may add a creation.
    const CoordTransform second(from, to);
    CoordTransform copy(first);
    EXPECT_EQ(creations(capture), once);
    // Equal content in new objects is another key.
    const CoordTransform rebuilt(factory().createFromPrj(a), factory().createFromPrj(b));
    EXPECT_EQ(creations(capture), 2 * once);
    QPointF p1, p2;
    ASSERT_TRUE(first.forward(QPointF(21, 50), p1));
    ASSERT_TRUE(rebuilt.forward(QPointF(21, 50), p2));
    EXPECT_EQ(p1, p2);
}

TEST_F(CoordTransformTest, NonEarthWithEarthGoesThroughWgs84)
{
    const CoordSystemPtr plane = factory().createFromPrj(QStringLiteral("CoordSys NonEarth Units \"m\""));
    const CoordSystemPtr utm = factory().createFromEpsg(32637);
    const CoordSystemPtr wgs84 = factory().latLongWgs84CoordSystem();
    const CoordTransform transform(plane, utm);
    EXPECT_FALSE(transform.isEqualCS());
    QPointF p, back, viaWgs84, expected;
    ASSERT_TRUE(transform.forward(QPointF(1000, 2000), p));
    // The same way in two explicit steps, first to WGS 84 and then to the projected system; the
    // direct transform has to match it.
    ASSERT_TRUE(CoordTransform(plane, wgs84).forward(QPointF(1000, 2000), viaWgs84));
    ASSERT_TRUE(CoordTransform(wgs84, utm).forward(viaWgs84, expected));
    EXPECT_NEAR(p.x(), expected.x(), 1e-6);
    EXPECT_NEAR(p.y(), expected.y(), 1e-6);
    ASSERT_TRUE(transform.inverse(p, back));
    EXPECT_NEAR(back.x(), 1000, 1e-6);
    EXPECT_NEAR(back.y(), 2000, 1e-6);
}
