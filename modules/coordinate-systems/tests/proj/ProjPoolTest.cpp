/*
 * Exercises the pool of PROJ objects through its identifiers: creation and queries, database
 * listings, transforms of points, arrays and cursors, use from many threads, and the log bridge.
 * Expected coordinates mostly come from PROJ itself, called on a private context by the peer
 * helpers. The counters behind projCalls() run for the whole program, so the tests compare
 * differences between two readings. The pool and the log level outlive a single test, which is why
 * the tests create their own descriptors and the log tests set the level they need.
 */
#include <norvia/testing/QtPrinters.h>

#include "ProjCallCounter.h"

#include <norvia/handles/Handles.h>
#include <norvia/Logger.h>
#include <norvia/cs/CoordCursor.h>
#include <norvia/cs/ProjPool.h>

#include <gtest/gtest.h>

#include <proj.h>

#include <QFileInfo>
#include <QSet>

#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

using namespace norvia::cs;
using norvia::cs::testing::projCalls;

namespace {

constexpr double kDegToRad = 0.017453292519943295;

// PROJ's own answer for a definition and a point, on a private context.
PJ_COORD projPeer(const char *definition, PJ_COORD c, PJ_DIRECTION direction = PJ_FWD)
{
    // Declared before the object, so it is destroyed after it; a PROJ object must not outlive its
    // context.
    const norvia::handles::ProjContext ctx(proj_context_create());
    const norvia::handles::ProjObject p(proj_create(ctx.get(), definition));
    return proj_trans(p.get(), direction, c);
}

// The point is in the axis order of the source's authority: for EPSG:4326 that is latitude first,
// in degrees.
PJ_COORD crsToCrsPeer(const char *from, const char *to, PJ_COORD c)
{
    const norvia::handles::ProjContext ctx(proj_context_create());
    const norvia::handles::ProjObject p(proj_create_crs_to_crs(ctx.get(), from, to, nullptr));
    return proj_trans(p.get(), PJ_FWD, c);
}

// A cursor over a vector of points; stops taking results after `accept` items.
class VectorCursor : public CoordCursor
{
public:
    explicit VectorCursor(std::vector<QPointF> points, size_t accept = SIZE_MAX)
        : m_points(std::move(points)), m_accept(accept) {}

    // Valid only after moveNext() has returned true, as the position is not checked here.
    PJ_COORD item() const override { return proj_coord(m_points[m_pos].x(), m_points[m_pos].y(), 0, 0); }
    bool moveNext() override
    {
        // The first call steps onto the first point and not past it, so a loop of moveNext() and
        // item() starts at index 0.
        if (m_started)
            ++m_pos;
        m_started = true;
        return m_pos < m_points.size();
    }
    // Before the first moveNext() only a cursor without points is at its end.
    bool atEnd() const override { return m_started ? m_pos >= m_points.size() : m_points.empty(); }
    bool setItem(PJ_COORD c) override
    {
        // The refusal comes before the write, so a refused point keeps its input value.
        if (m_stored == m_accept)
            return false;
        // Results replace the input in place; after an early stop points() holds results first and
        // untouched input behind them.
        m_points[m_pos] = QPointF(c.xy.x, c.xy.y);
        ++m_stored;
        return true;
    }

    const std::vector<QPointF> &points() const { return m_points; }
    size_t stored() const { return m_stored; }

private:
    std::vector<QPointF> m_points;
    size_t m_pos = 0;
    bool m_started = false;
    // The default of SIZE_MAX amounts to no limit.
    size_t m_accept;
    size_t m_stored = 0;
};

// Releases its waiters once `count` threads have arrived.
class Latch
{
public:
    explicit Latch(int count) : m_count(count) {}
    // Works for one round only, as the count is never reset: an arrival beyond the count would
    // make it negative and wait for good. The predicate is checked under the lock, so neither a
    // spurious wake-up nor a notification sent before the wait can do harm.
    void arriveAndWait()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (--m_count == 0)
            m_allArrived.notify_all();
        else
            m_allArrived.wait(lock, [this] { return m_count == 0; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_allArrived;
    int m_count;
};

// A NaN on either side fails the check too, so a failed transform cannot pass unnoticed.
void expectNear(const QPointF &actual, const PJ_COORD &expected, double tolerance)
{
    EXPECT_NEAR(actual.x(), expected.xy.x, tolerance);
    EXPECT_NEAR(actual.y(), expected.xy.y, tolerance);
}

} // namespace

// --- creation, queries and errors --------------------------------------------

TEST(ProjPoolObjects, CreationGivesIncreasingIdentifiersAndFailureGivesZeroWithPROJsError)
{
    pool::Descriptor a = pool::create(QStringLiteral("+proj=merc +ellps=WGS84"));
    pool::Descriptor b = pool::create(QStringLiteral("EPSG:4326"));
    ASSERT_NE(a.id(), pool::ObjectId::None);
    // Identifiers are ordered by creation, so the later object has the greater one.
    EXPECT_GT(b.id(), a.id());

    pool::Descriptor bad = pool::create(QStringLiteral("+proj=no_such_projection"));
    EXPECT_EQ(bad.id(), pool::ObjectId::None);
    // Read straight after the failure, because the next pool query may clear the error.
    EXPECT_FALSE(pool::lastError().isEmpty());

    // One bad end is enough: the source is valid, only the target code does not exist.
    pool::Descriptor t = pool::createTransform(QStringLiteral("EPSG:4326"), QStringLiteral("EPSG:no"));
    EXPECT_EQ(t.id(), pool::ObjectId::None);
}

TEST(ProjPoolObjects, MovingLeavesZeroAndFreeingDestroysEveryCopy)
{
    pool::Descriptor a = pool::create(QStringLiteral("+proj=merc +ellps=WGS84"));
    const pool::ObjectId id = a.id();
    pool::Descriptor b = std::move(a);
    // Reading the moved-from descriptor is intended: it must hold None, so that just one
    // descriptor names the object.
    EXPECT_EQ(a.id(), pool::ObjectId::None);
    EXPECT_EQ(b.id(), id);

    // Another thread makes its own copy, then ends; freeing destroys both objects.
    std::thread([id] { EXPECT_TRUE(std::isfinite(pool::transform(id, PJ_FWD, QPointF(0.1, 0.2)).x())); }).join();
    // Taken after the other thread has made its copy and before the release, so the difference
    // holds just what free() destroys: the object of this thread and the copy, 2 in all.
    const long before = projCalls().destroys;
    b.free();
    EXPECT_EQ(projCalls().destroys - before, 2);
    // The identifier stays readable after the release. A second free() with it finds nothing more
    // to destroy, so the difference remains 2.
    EXPECT_EQ(b.id(), id);
    b.free();
    EXPECT_EQ(projCalls().destroys - before, 2);

    // A stale identifier is answered with a neutral result: non-finite coordinates, an empty name,
    // or a descriptor with None.
    EXPECT_FALSE(std::isfinite(pool::transform(id, PJ_FWD, QPointF(0.1, 0.2)).x()));
    EXPECT_EQ(pool::name(id), QString());
    EXPECT_EQ(pool::forVisualization(id).id(), pool::ObjectId::None);
}

TEST(ProjPoolObjects, QueriesAnswerAsPROJDoes)
{
    pool::Descriptor geographic = pool::create(QStringLiteral("EPSG:4326"));
    EXPECT_EQ(pool::name(geographic.id()), QStringLiteral("WGS 84"));
    EXPECT_EQ(pool::type(geographic.id()), PJ_TYPE_GEOGRAPHIC_2D_CRS);
    // The rectangle is origin and size: from -180, -90 it spans 360 by 180 degrees.
    EXPECT_EQ(pool::useArea(geographic.id()), QRectF(-180, -90, 360, 180));
    EXPECT_TRUE(pool::asWKT(geographic.id(), PJ_WKT2_2019).startsWith(QStringLiteral("GEOGCRS[\"WGS 84\"")));
    EXPECT_EQ(pool::asProjString(geographic.id(), PJ_PROJ_4), QStringLiteral("+proj=longlat +datum=WGS84 +no_defs +type=crs"));

    // Without +type=crs this is an operation and not a reference system: it has an id and an
    // inverse to report, but no area of use, hence the zero rectangle below.
    pool::Descriptor merc = pool::create(QStringLiteral("+proj=merc +ellps=WGS84"));
    const auto info = pool::projInfo(merc.id());
    EXPECT_EQ(info.value(QStringLiteral("id")).toString(), QStringLiteral("merc"));
    EXPECT_EQ(info.value(QStringLiteral("inverse")).toInt(), 1);
    EXPECT_TRUE(info.contains(QStringLiteral("definition")));
    EXPECT_TRUE(info.contains(QStringLiteral("accuracy")));
    EXPECT_EQ(pool::useArea(merc.id()), QRectF(0, 0, 0, 0));

    // Longitude comes first here and latitude first in EPSG:4326, so the two match only under the
    // criterion that ignores the axis order of geographic systems.
    pool::Descriptor same = pool::create(QStringLiteral("+proj=longlat +datum=WGS84 +no_defs +type=crs"));
    EXPECT_TRUE(pool::isEquivalentTo(geographic.id(), geographic.id(), PJ_COMP_STRICT));
    EXPECT_TRUE(pool::isEquivalentTo(geographic.id(), same.id(), PJ_COMP_EQUIVALENT_EXCEPT_AXIS_ORDER_GEOGCRS));
    EXPECT_FALSE(pool::isEquivalentTo(geographic.id(), merc.id(), PJ_COMP_EQUIVALENT));
}

TEST(ProjPoolObjects, RadianSidesAndACleanErrorForTheNextQuery)
{
    pool::Descriptor merc = pool::create(QStringLiteral("+proj=merc +ellps=WGS84"));
    // The forward Mercator takes radians and gives metres. Input and Output are meant as seen in
    // the given direction, so for the inverse the answers swap.
    EXPECT_TRUE(pool::isRadian(merc.id(), pool::Side::Input, PJ_FWD));
    EXPECT_FALSE(pool::isRadian(merc.id(), pool::Side::Output, PJ_FWD));
    EXPECT_FALSE(pool::isRadian(merc.id(), pool::Side::Input, PJ_INV));
    EXPECT_TRUE(pool::isRadian(merc.id(), pool::Side::Output, PJ_INV));

    pool::Descriptor odd = pool::create(QStringLiteral("+proj=tmerc +lat_0=1.234 +lon_0=5.678 +k=0.9 +a=6000000 +b=5990000 +type=crs"));
    // Leaves an error on purpose, so that the query after it has something to clear.
    EXPECT_EQ(pool::epsg(odd.id(), QStringLiteral("EPSG"), nullptr), -2);
    EXPECT_EQ(pool::lastError(), QStringLiteral("EPSG has not been found"));
    // The next query starts clean.
    EXPECT_TRUE(pool::isRadian(merc.id(), pool::Side::Input, PJ_FWD));
    EXPECT_EQ(pool::lastError(), QString());
}

TEST(ProjPoolObjects, VisualizationCopyTakesLongitudeFirst)
{
    pool::Descriptor t = pool::createTransform(QStringLiteral("EPSG:4326"), QStringLiteral("EPSG:3857"));
    pool::Descriptor vis = pool::forVisualization(t.id());
    ASSERT_NE(vis.id(), pool::ObjectId::None);
    EXPECT_NE(vis.id(), t.id());
    // One expected point serves both checks: the original takes latitude 55.75 first, the copy
    // takes longitude 37.62 first, and both must land on the same spot.
    const PJ_COORD expected = crsToCrsPeer("EPSG:4326", "EPSG:3857", proj_coord(55.75, 37.62, 0, 0));
    expectNear(pool::transform(t.id(), PJ_FWD, QPointF(55.75, 37.62)), expected, 1e-6);
    expectNear(pool::transform(vis.id(), PJ_FWD, QPointF(37.62, 55.75)), expected, 1e-6);
}

TEST(ProjPoolObjects, AxisOrderOfTheFirstAxis)
{
    // True means that the first axis is not the easting or longitude; EPSG:4326 starts with
    // latitude.
    EXPECT_TRUE(pool::axisIsSwapped(QStringLiteral("EPSG:4326")));
    EXPECT_TRUE(pool::axisIsSwapped(QStringLiteral("EPSG:28404"))); // Pulkovo Gauss-Kruger, northing first
    EXPECT_FALSE(pool::axisIsSwapped(QStringLiteral("EPSG:3857")));
    // A system built from a PROJ string has longitude first, although its datum is that of
    // EPSG:4326.
    EXPECT_FALSE(pool::axisIsSwapped(QStringLiteral("+proj=longlat +datum=WGS84 +type=crs")));
    // Text that PROJ cannot read gives the same false as an unswapped system.
    EXPECT_FALSE(pool::axisIsSwapped(QStringLiteral("not a definition")));
}

// --- database ----------------------------------------------------------------

TEST(ProjPoolDatabase, AuthoritiesAndPathAreThoseOfPROJ)
{
    const norvia::handles::ProjContext ctx(proj_context_create());
    QStringList expected;
    const norvia::handles::ProjStringList names(proj_get_authorities_from_database(ctx.get()));
    // The list has no count; a null pointer marks its end.
    for (PROJ_STRING_LIST it = names.get(); *it; ++it)
        expected << QString::fromUtf8(*it);
    const QString path = QString::fromUtf8(proj_context_get_database_path(ctx.get()));

    EXPECT_EQ(pool::authNames(), expected);
    // Rules out that the comparison above passed with two empty lists.
    EXPECT_TRUE(expected.contains(QStringLiteral("EPSG")));
    EXPECT_EQ(pool::databasePath(), path);
    // Likewise, two empty paths would be equal but name no file.
    EXPECT_TRUE(QFileInfo(pool::databasePath()).isFile());
}

TEST(ProjPoolDatabase, ListingHoldsGeographicAndProjectedSystemsWithTheirBoxes)
{
    const QList<QVariant> list = pool::listProjections(QStringLiteral("EPSG"));
    // With an empty list the loop below would check nothing.
    ASSERT_FALSE(list.isEmpty());
    bool found4326 = false;
    bool found3857 = false;
    for (const QVariant &v : list) {
        const auto h = v.toHash();
        EXPECT_EQ(h.value(QStringLiteral("authority")).toString(), QStringLiteral("EPSG"));
        const int type = h.value(QStringLiteral("objType")).toInt();
        // The geographic type is split into its 2D and 3D kinds here; other kinds, such as
        // vertical or compound systems, must not be listed.
        EXPECT_TRUE(type == PJ_TYPE_GEOGRAPHIC_2D_CRS || type == PJ_TYPE_GEOGRAPHIC_3D_CRS || type == PJ_TYPE_PROJECTED_CRS)
            << type;
        const QString code = h.value(QStringLiteral("objCode")).toString();
        if (code == QLatin1String("4326")) {
            found4326 = true;
            EXPECT_EQ(h.value(QStringLiteral("objName")).toString(), QStringLiteral("WGS 84"));
            EXPECT_EQ(h.value(QStringLiteral("bbox")).toRectF(), QRectF(-180, -90, 360, 180));
            EXPECT_EQ(h.value(QStringLiteral("celestial")).toString(), QStringLiteral("Earth"));
            // A geographic system has no projection method, so the key is absent and not merely
            // empty.
            EXPECT_FALSE(h.contains(QStringLiteral("method")));
        }
        if (code == QLatin1String("3857")) {
            found3857 = true;
            EXPECT_EQ(h.value(QStringLiteral("method")).toString(), QStringLiteral("Popular Visualisation Pseudo Mercator"));
            EXPECT_EQ(h.value(QStringLiteral("deprecated")).toInt(), 0);
        }
    }
    EXPECT_TRUE(found4326);
    EXPECT_TRUE(found3857);
}

TEST(ProjPoolDatabase, EmptyAuthorityListsEveryAuthorityAndBoxesOnlyWhereValid)
{
    // PROJ's own listing as the peer: same length, and a box exactly where PROJ marks one valid.
    const norvia::handles::ProjContext ctx(proj_context_create());
    const norvia::handles::ProjCrsListParameters params(proj_get_crs_list_parameters_create());
    // PJ_TYPE_GEOGRAPHIC_CRS takes in both the 2D and the 3D systems.
    const PJ_TYPE types[] = {PJ_TYPE_GEOGRAPHIC_CRS, PJ_TYPE_PROJECTED_CRS};
    // The parameters only point at the local array, so it has to live until the list has been
    // fetched.
    params->types = types;
    params->typesCount = 2;
    int count = 0;
    // A null authority makes PROJ list the systems of all authorities, the counterpart of the
    // empty string given to the pool below.
    const norvia::handles::ProjCrsInfoList peer(
        proj_get_crs_info_list_from_database(ctx.get(), nullptr, params.get(), &count));
    int validBoxes = 0;
    QSet<QString> peerAuthorities;
    for (int i = 0; i < count; ++i) {
        validBoxes += peer.get()[i]->bbox_valid ? 1 : 0;
        peerAuthorities.insert(QString::fromUtf8(peer.get()[i]->auth_name));
    }

    const QList<QVariant> list = pool::listProjections(QString());
    // PROJ's own count is the yardstick, so no number has to be kept in step with the database
    // installed.
    ASSERT_EQ(list.size(), count);
    int boxes = 0;
    QSet<QString> authorities;
    for (const QVariant &v : list) {
        const auto h = v.toHash();
        boxes += h.contains(QStringLiteral("bbox")) ? 1 : 0;
        authorities.insert(h.value(QStringLiteral("authority")).toString());
    }
    EXPECT_EQ(boxes, validBoxes);
    EXPECT_EQ(authorities, peerAuthorities);
    // More than one authority shows that the empty string is not taken for a single default such
    // as EPSG.
    EXPECT_GT(authorities.size(), 1);
}

// --- transforms ----------------------------------------------------------------

TEST(ProjPoolTransform, PointAndArrayAgreeWithPROJ)
{
    pool::Descriptor t = pool::createTransform(QStringLiteral("EPSG:4326"), QStringLiteral("EPSG:3857"));
    // Latitude comes first in each pair. The points cover both hemispheres, the origin, and a spot
    // near the pole and the 180th meridian.
    const std::vector<QPointF> input{{55.75, 37.62}, {-33.9, 151.2}, {0, 0}, {84.9, -179.9}};
    // The array form writes its results over the input, so the originals are kept apart for the
    // comparison.
    std::vector<QPointF> points = input;
    ASSERT_TRUE(pool::transform(t.id(), PJ_FWD, points.data(), points.size()));
    for (size_t i = 0; i < input.size(); ++i) {
        const PJ_COORD expected = crsToCrsPeer("EPSG:4326", "EPSG:3857", proj_coord(input[i].x(), input[i].y(), 0, 0));
        expectNear(points[i], expected, 1e-6);
        expectNear(pool::transform(t.id(), PJ_FWD, input[i]), expected, 1e-6);
        const QPointF back = pool::transform(t.id(), PJ_INV, points[i]);
        // This tolerance is in degrees, about 0.1 mm on the ground; the forward checks use 1e-6
        // metres.
        EXPECT_NEAR(back.x(), input[i].x(), 1e-9);
        EXPECT_NEAR(back.y(), input[i].y(), 1e-9);
    }
}

TEST(ProjPoolTransform, ArrayReportsAFailedPointAndStillProcessesTheRest)
{
    pool::Descriptor merc = pool::create(QStringLiteral("+proj=merc +ellps=WGS84"));
    // This operation takes radians, so a latitude of 2.0 exceeds pi/2, about 1.571, and has no
    // projection.
    std::vector<QPointF> points{{0.1, 0.2}, {0.0, 2.0} /* beyond the pole */, {0.3, 0.4}};
    EXPECT_FALSE(pool::transform(merc.id(), PJ_FWD, points.data(), points.size()));
    // The false result does not say which point failed; its non-finite coordinates do.
    EXPECT_FALSE(std::isfinite(points[1].x()));
    // The point behind the failed one must still be projected, so the loop may not stop at the
    // first error.
    expectNear(points[2], projPeer("+proj=merc +ellps=WGS84", proj_coord(0.3, 0.4, 0, 0)), 1e-6);

    // A failure of an earlier call does not leak into the next one.
    std::vector<QPointF> good{{0.1, 0.2}};
    EXPECT_TRUE(pool::transform(merc.id(), PJ_FWD, good.data(), good.size()));
    // An empty array counts as success, as no point failed.
    EXPECT_TRUE(pool::transform(merc.id(), PJ_FWD, good.data(), 0));
}

// The stages scale degrees to radians where an operation takes radians, and
// back where one gives radians to an operation that takes degrees.
TEST(ProjPoolTransform, StagesConvertBetweenDegreesAndRadians)
{
    pool::Descriptor merc = pool::create(QStringLiteral("+proj=merc +ellps=WGS84"));
    // As a plain operation longlat takes and gives radians and leaves the values alone, so any
    // change seen in the tests with it comes from the factors around it.
    pool::Descriptor radians = pool::create(QStringLiteral("+proj=longlat +ellps=WGS84"));
    pool::Descriptor t = pool::createTransform(QStringLiteral("EPSG:4326"), QStringLiteral("EPSG:3857"));
    pool::Descriptor vis = pool::forVisualization(t.id());
    const QPointF lonLat(37.62, 55.75);
    // The peer gets radians, about 0.6566 and 0.9730, while the stages below are given the degrees
    // themselves.
    const PJ_COORD mercExpected = projPeer("+proj=merc +ellps=WGS84", proj_coord(lonLat.x() * kDegToRad, lonLat.y() * kDegToRad, 0, 0));
    const PJ_COORD visExpected = crsToCrsPeer("EPSG:4326", "EPSG:3857", proj_coord(lonLat.y(), lonLat.x(), 0, 0));

    struct Case
    {
        const char *name;
        // The operations run in the order listed, in the inverse direction as well. The same
        // identifier twice stands for one operation applied once.
        pool::Stages stages;
        PJ_DIRECTION direction;
        QPointF input;
        QPointF expected;
    };
    // In the third case 37.62 degrees times pi/180 is 0.6566 radians; longlat passes that on, and
    // times 180/pi it is 37.62 again, the degrees the second operation takes. Were the middle
    // factor left out, the second operation would read 0.6566 as degrees.
    const Case cases[] = {
        // radian input: fin = pi/180
        {"one radian stage", {merc.id(), merc.id()}, PJ_FWD, lonLat, {mercExpected.xy.x, mercExpected.xy.y}},
        // radian output: fout = 180/pi
        {"one radian stage inverse", {merc.id(), merc.id()}, PJ_INV, {mercExpected.xy.x, mercExpected.xy.y}, lonLat},
        // radians to radians, then radians out into a degree operation: fin, fmid = 180/pi
        {"radians then degrees", {radians.id(), vis.id()}, PJ_FWD, lonLat, {visExpected.xy.x, visExpected.xy.y}},
        // degrees out, into a radian operation: fmid = pi/180, fout = 180/pi
        {"degrees then radians", {vis.id(), radians.id()}, PJ_INV, {visExpected.xy.x, visExpected.xy.y}, lonLat},
        // neutral factors
        {"degree stage", {vis.id(), vis.id()}, PJ_FWD, lonLat, {visExpected.xy.x, visExpected.xy.y}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QPointF point = pool::transform(c.stages, c.direction, c.input);
        EXPECT_NEAR(point.x(), c.expected.x(), 1e-6);
        EXPECT_NEAR(point.y(), c.expected.y(), 1e-6);

        // Two equal points show that the factors apply to each item and do not build up from one
        // to the next.
        VectorCursor cursor({c.input, c.input});
        EXPECT_TRUE(pool::transform(c.stages, c.direction, cursor));
        // Without this the loop could compare points that were never written.
        ASSERT_EQ(cursor.stored(), 2u);
        for (const QPointF &p : cursor.points()) {
            EXPECT_NEAR(p.x(), c.expected.x(), 1e-6);
            EXPECT_NEAR(p.y(), c.expected.y(), 1e-6);
        }
    }
}

TEST(ProjPoolTransform, CursorStopsWhenTheSinkRefusesAndAnEmptyCursorSucceeds)
{
    pool::Descriptor t = pool::createTransform(QStringLiteral("EPSG:4326"), QStringLiteral("EPSG:3857"));
    const pool::Stages stages{t.id(), t.id()};

    VectorCursor empty({});
    // No items means no failure, so the answer is true.
    EXPECT_TRUE(pool::transform(stages, PJ_FWD, empty));

    const std::vector<QPointF> input{{10, 10}, {20, 20}, {30, 30}};
    // With a limit of 1 the first result is stored, the second is refused, and the third point is
    // never reached.
    VectorCursor refusing(input, 1);
    EXPECT_FALSE(pool::transform(stages, PJ_FWD, refusing));
    EXPECT_EQ(refusing.stored(), 1u);
    // The input 10, 10 in degrees becomes about 1113195, 1118890 in metres.
    EXPECT_NE(refusing.points()[0], input[0]);
    EXPECT_EQ(refusing.points()[1], input[1]);
    EXPECT_EQ(refusing.points()[2], input[2]);

    pool::Descriptor gone = pool::create(QStringLiteral("+proj=merc"));
    const pool::ObjectId id = gone.id();
    // Releases the object but keeps the identifier, to run a cursor against an operation that is
    // gone.
    gone.free();
    VectorCursor orphan(input);
    EXPECT_FALSE(pool::transform({id, id}, PJ_FWD, orphan));
    // The failure must leave the caller's points as they were.
    EXPECT_EQ(orphan.points(), input);
}

// --- threads -------------------------------------------------------------------

// Short-lived threads in waves: every thread transforms through the shared
// descriptors. The threads of a wave all hold their contexts at once, so a
// wave needs as many contexts as it has threads; those made by the first
// wave, with their copies, serve all later ones.
TEST(ProjPoolThreads, ShortLivedThreadsReuseContextsAndCopies)
{
    pool::Descriptor t = pool::createTransform(QStringLiteral("EPSG:4326"), QStringLiteral("EPSG:3857"));
    pool::Descriptor merc = pool::create(QStringLiteral("+proj=merc +ellps=WGS84"));
    const PJ_COORD expectedT = crsToCrsPeer("EPSG:4326", "EPSG:3857", proj_coord(55.75, 37.62, 0, 0));
    const PJ_COORD expectedM = projPeer("+proj=merc +ellps=WGS84", proj_coord(0.5, 0.6, 0, 0));
    // The threads get bare identifiers; the descriptors stay with this test, which keeps the
    // objects alive until all threads have joined.
    const pool::ObjectId ids[] = {t.id(), merc.id()};

    constexpr int kWaves = 8;
    constexpr int kPerWave = 8;
    // Threads only count their mismatches, and one check after the joins covers all 8 * 8 * 50 =
    // 3200 rounds.
    std::atomic<int> wrong{0};
    const auto work = [&](Latch &allRegistered) {
        pool::lastError(); // takes the thread's context
        // Keeps every thread of the wave alive until all have a context. Otherwise a quick thread
        // could end and hand its context to a later one, and the first wave would make fewer
        // copies than the test expects.
        allRegistered.arriveAndWait();
        for (int i = 0; i < 50; ++i) {
            const QPointF a = pool::transform(ids[0], PJ_FWD, QPointF(55.75, 37.62));
            QPointF b[] = {QPointF(0.5, 0.6)};
            const bool ok = pool::transform(ids[1], PJ_FWD, b, 1);
            if (!ok || std::fabs(a.x() - expectedT.xy.x) > 1e-6 || std::fabs(a.y() - expectedT.xy.y) > 1e-6
                || std::fabs(b[0].x() - expectedM.xy.x) > 1e-6 || std::fabs(b[0].y() - expectedM.xy.y) > 1e-6)
                ++wrong;
        }
    };

    // Read after the descriptors and expected points are ready, so the differences hold only what
    // the threads cause.
    const auto start = projCalls();
    norvia::cs::testing::ProjCalls afterFirst;
    for (int wave = 0; wave < kWaves; ++wave) {
        // A latch serves one round, so each wave needs its own; it outlives the threads that refer
        // to it, as they are joined within the same pass.
        Latch allRegistered(kPerWave);
        std::vector<std::thread> threads;
        for (int i = 0; i < kPerWave; ++i)
            threads.emplace_back(work, std::ref(allRegistered));
        // All threads of a wave have ended before the next wave starts, so their contexts are free
        // to be taken again.
        for (auto &thread : threads)
            thread.join();
        if (wave == 0)
            afterFirst = projCalls();
    }
    EXPECT_EQ(wrong.load(), 0);
    const auto end = projCalls();
    // An upper limit only, since contexts left by threads of earlier tests may be used again. The
    // copies are exact, 2 * 8 = 16, because the two descriptors are new and no thread's context
    // has them yet.
    EXPECT_LE(afterFirst.contextsCreated - start.contextsCreated, kPerWave);
    EXPECT_EQ(afterFirst.clones - start.clones, 2 * kPerWave) << "one copy per context and descriptor";
    EXPECT_EQ(end.contextsCreated, afterFirst.contextsCreated) << "later waves take the contexts of finished threads";
    EXPECT_EQ(end.clones, afterFirst.clones) << "recycled contexts find their copies ready";
}

TEST(ProjPoolThreads, ShutdownForgetsEverythingAndThePoolWorksAfterwards)
{
    pool::Descriptor merc = pool::create(QStringLiteral("+proj=merc +ellps=WGS84"));
    const pool::ObjectId before = merc.id();
    // Called while a descriptor is still held, so its identifier must turn stale and not dangle.
    pool::shutdown();
    EXPECT_FALSE(std::isfinite(pool::transform(before, PJ_FWD, QPointF(0.1, 0.1)).x()));
    merc.free(); // finds nothing

    pool::Descriptor again = pool::create(QStringLiteral("+proj=merc +ellps=WGS84"));
    // The numbering goes on after the shutdown, so an old identifier can never name a new object.
    EXPECT_GT(again.id(), before);
    EXPECT_TRUE(std::isfinite(pool::transform(again.id(), PJ_FWD, QPointF(0.1, 0.1)).x()));
    // A thread started after the shutdown must also get a context and a copy of its own.
    std::thread([id = again.id()] { EXPECT_TRUE(std::isfinite(pool::transform(id, PJ_FWD, QPointF(0.1, 0.1)).x())); }).join();
}

// --- log bridge ------------------------------------------------------------------

TEST(ProjLogBridge, RepeatsOfThePrecedingMessageAreDropped)
{
    setProjLogLevel(0);
    // Level 0 switches the log on unless the environment forbids it, and then there is nothing to
    // capture.
    if (!hasProjLog())
        GTEST_SKIP() << "NORVIA_PROJ_LOG_DISABLED is set";
    norvia::log::LogCapture capture;
    // PROJ's text does not name the definition, so two different unknown projections give the same
    // message.
    const QString unknown = QStringLiteral("PROJ ERROR: proj_create: Error 1027 (Invalid value for an argument): Unknown projection");
    const QString garbage = QStringLiteral("PROJ ERROR: proj_create: unrecognized format / unknown name");
    pool::create(QStringLiteral("+proj=first_unknown"));
    pool::create(QStringLiteral("+proj=second_unknown"));
    pool::create(QStringLiteral("not a definition"));
    pool::create(QStringLiteral("+proj=first_unknown"));
    // Four failures give unknown, unknown, garbage, unknown. The second is dropped as a repeat of
    // the one before it; the last stays, since the garbage message came between.
    EXPECT_EQ(capture.messages(norvia::log::Level::Trace), QStringList({unknown, garbage, unknown}));
}

TEST(ProjLogBridge, SwitchedOffByLevelAndByTheEnvironment)
{
    norvia::log::LogCapture capture;
    setProjLogLevel(1);
    EXPECT_FALSE(hasProjLog());
    pool::create(QStringLiteral("+proj=silenced_unknown"));
    // The creation above fails as in the previous test, but with the log off nothing may be
    // recorded.
    EXPECT_TRUE(capture.records().isEmpty());

    // A null array means that the variable was not set, so the end of the test can tell that from
    // an empty value.
    const QByteArray saved = qgetenv("NORVIA_PROJ_LOG_DISABLED");
    const struct
    {
        const char *value;
        bool disabled;
    } cases[] = {{"TRUE", true}, {"true", true}, {"1", true}, {"yes", true},
                 {"", false},    {"false", false}, {"0", false}, {"no", false}};
    for (const auto &c : cases) {
        qputenv("NORVIA_PROJ_LOG_DISABLED", c.value);
        // Comes after each change of the variable; the same level then gives a log that is on or
        // off depending on the value alone.
        setProjLogLevel(0);
        EXPECT_EQ(hasProjLog(), !c.disabled) << c.value;
    }
    qunsetenv("NORVIA_PROJ_LOG_DISABLED");
    setProjLogLevel(0);
    EXPECT_TRUE(hasProjLog());
    // Puts back a variable that was set before; one that was not set stays removed.
    if (!saved.isNull())
        qputenv("NORVIA_PROJ_LOG_DISABLED", saved);
    // Sets the level once more after the restoration, because later tests share this state.
    setProjLogLevel(0);
}
