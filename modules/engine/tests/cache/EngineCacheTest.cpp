// The engine cache: when foreign conversions are remembered, the
// coordinate-system caches, feature-id integers, style caches and
// resemblance, alone and from many threads.

#include "../support/EngineTestSupport.h"

#include <norvia/engine/EngineCache.h>
#include <norvia/engine/EngineConversions.h>

#include <norvia/cs/CoordSystem.h>

#include <gtest/gtest.h>

#include <atomic>
#include <set>

using namespace norvia;
using namespace norvia::engine;
using namespace norvia::engine::testing;

namespace {

QByteArray wkbOf(const QString &wkt) { return geometry::GeometryFactory::toWkb(*fromWkt(wkt)); }

using UseCache = EngineGeometryBase::UseCache;

// gtest builds a new fixture object for each test, so remembered values don't pass from one to the
// next. The default factory is shared by the whole process, hence SetUp() puts it in place each
// time.
class EngineCacheTest : public ::testing::Test
{
protected:
    void SetUp() override { shippedFactory(); }
    TestCache cache;
};

} // namespace

// Covers the three settings: ByCaller obeys the UseCache argument, Off overrides a Yes and On
// overrides a No.
TEST_F(EngineCacheTest, SwitchDecidesWhetherForeignConversionsAreRemembered)
{
    const QByteArray wkb = wkbOf(QStringLiteral("LINESTRING (0 0, 1 1)"));
    // A remembered conversion answers the very object of the first call.
    const auto sameTwice = [&](UseCache useCache) {
        const EngineGeometry first = cache.geometryInfo(wkb, useCache, 5);
        const EngineGeometry second = cache.geometryInfo(wkb, useCache, 5);
        EXPECT_EQ(first.type(), EngineGeometry::Wkb);
        EXPECT_TRUE(first && second);
        // Both results are still alive here, so equal addresses mean one shared object and not
        // memory used again.
        return first.geometry() == second.geometry();
    };
    EXPECT_EQ(cache.useGaiaCache(), EngineCache::ByCaller);
    EXPECT_FALSE(sameTwice(UseCache::No));
    EXPECT_TRUE(sameTwice(UseCache::Yes));
    cache.clear();
    cache.setUseGaiaCache(EngineCache::Off);
    EXPECT_FALSE(sameTwice(UseCache::Yes));
    // A point is offered under the bytes of a line. An answer taken from the cache would call
    // itself a point, so LineString shows that the bytes were decoded.
    cache.save(wkb.constData(), unsigned(wkb.size()), EngineGeometry(fromWkt(QStringLiteral("POINT (9 9)")), EngineGeometry::Wkb));
    EXPECT_EQ(cache.geometryInfo(wkb, UseCache::Yes, 5).geometry()->class_id(), QStringLiteral("LineString"))
        << "nothing is stored while the switch is off";
    cache.setUseGaiaCache(EngineCache::On);
    EXPECT_TRUE(sameTwice(UseCache::No));
}

// Everything favours remembering here, the switch, the argument and an explicit save(), and still
// each call has to decode a new object, equal in shape to the saved point.
TEST_F(EngineCacheTest, NorGeoBlobsAreDecodedEveryTimeEvenWhenSaved)
{
    cache.setUseGaiaCache(EngineCache::On);
    const geometry::GeometryConstPtr point = fromWkt(QStringLiteral("POINT (1 2)"));
    const QByteArray blob = toNorGeo(point, &cache);
    cache.save(blob.constData(), unsigned(blob.size()), EngineGeometry(point, EngineGeometry::NorGeo));
    const EngineGeometry first = cache.geometryInfo(blob, UseCache::Yes, 0);
    const EngineGeometry second = cache.geometryInfo(blob, UseCache::Yes, 0);
    EXPECT_EQ(first.type(), EngineGeometry::NorGeo);
    EXPECT_TRUE(first.geometry()->isGeometryEqual(*point));
    EXPECT_NE(first.geometry(), second.geometry());
    EXPECT_NE(first.geometry(), point);
}

TEST_F(EngineCacheTest, NothingParsesAsAnEmptyUnknownValue)
{
    // The length is given because the fourth byte is zero and would otherwise end the string after
    // three bytes.
    const QByteArray junk("\xff\xfe\xfd\x00\x01", 5);
    for (unsigned kinds : {0u, 427u, 3412u}) {
        const EngineGeometry value = cache.geometryInfo(junk, UseCache::Yes, kinds);
        EXPECT_FALSE(value);
        EXPECT_EQ(value.type(), EngineGeometry::Unknown);
    }
    EXPECT_FALSE(cache.geometryInfo(QByteArray(), UseCache::No, 427));
}

TEST_F(EngineCacheTest, EpsgCodesAreMadeOnceAndFailuresRemembered)
{
    const cs::CoordSystemPtr wgs = cache.get(4326);
    ASSERT_TRUE(wgs);
    EXPECT_EQ(cache.get(4326), wgs);
    EXPECT_FALSE(cache.get(0));
    EXPECT_FALSE(cache.get(-2));

    // Without a factory the code fails; the failure stays when a factory comes back.
    cs::OrvexFactory::setDefaultOrvexFactory(nullptr);
    EXPECT_FALSE(cache.get(3857));
    shippedFactory();
    // The earlier null was stored under 3857, so the restored factory isn't asked again. The fresh
    // cache below does get a system from it, which shows that the failure belongs to this cache.
    EXPECT_FALSE(cache.get(3857));
    EXPECT_TRUE(TestCache().get(3857));

    const cs::CoordSystemPtr plan = nonEarthPlan();
    cache.save(4326, plan);
    EXPECT_EQ(cache.get(4326), wgs) << "a stored code keeps its first system";
    // A code not seen before accepts the system it is given, and get() then returns that very
    // object instead of asking the factory.
    cache.save(32633, plan);
    EXPECT_EQ(cache.get(32633), plan);
}

TEST_F(EngineCacheTest, PayloadsAreReadOnceAndFailuresRemembered)
{
    const cs::CoordSystemPtr plan = nonEarthPlan();
    const QByteArray payload = EngineGeometry::coordSystemPayload(plan);
    const cs::CoordSystemPtr read = cache.get(payload);
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->isEqual(plan));
    EXPECT_EQ(cache.get(payload), read);
    EXPECT_FALSE(cache.get(QByteArray("junk")));
    // The failed read has already taken this key, and as with the codes a later save() doesn't
    // replace the first result.
    cache.save(QByteArray("junk"), plan);
    EXPECT_FALSE(cache.get(QByteArray("junk")));

    // A blob written through the cache reads back with the very system object.
    const geometry::GeometryConstPtr g = fromWkt(QStringLiteral("POINT (5 5)"), plan);
    // This cache has read nothing yet, so it knows plan only from writing the blob. The first
    // cache answers the same blob with read, the object it already holds for that payload.
    TestCache writer;
    const QByteArray blob = toNorGeo(g, &writer);
    EXPECT_EQ(writer.geometryInfo(blob, UseCache::No, 0).geometry()->coordSystem(), plan);
    EXPECT_EQ(cache.geometryInfo(blob, UseCache::No, 0).geometry()->coordSystem(), read);
}

TEST_F(EngineCacheTest, IdsGetIntegersInOrderOfFirstSight)
{
    const dp::FeatureId a(QStringLiteral("a")), b(42), c(QDate(2024, 1, 2));
    EXPECT_EQ(cache.assignIdToInt(a), 0);
    EXPECT_EQ(cache.assignIdToInt(b), 1);
    EXPECT_EQ(cache.assignIdToInt(c), 2);
    // The int 42 and the qlonglong 42 share the number 1, so a change of integer width doesn't
    // give a feature a second one.
    EXPECT_EQ(cache.assignIdToInt(QVariant(qlonglong(42))), 1) << "ids match by value";
    // One past the highest integer given out: 0, 1 and 2 are in use, so intToId(3) finds nothing.
    EXPECT_EQ(cache.idLimit(), 3);
    EXPECT_EQ(cache.intToId(1), b);
    EXPECT_FALSE(cache.intToId(3).isValid());
    EXPECT_EQ(cache.idToInt(c, -7), 2);
    EXPECT_EQ(cache.idToInt(QStringLiteral("z"), -7), -7);
}

TEST_F(EngineCacheTest, ClearEmptiesOnlyTheGeometryMaps)
{
    cache.setUseGaiaCache(EngineCache::On);
    const QByteArray wkb = wkbOf(QStringLiteral("POINT (1 1)"));
    // Held in a variable so that the old geometry stays alive; otherwise a new one could land at
    // the same address and spoil the comparison after clear().
    const auto before = cache.geometryInfo(wkb, UseCache::Yes, 5).geometry();
    const cs::CoordSystemPtr wgs = cache.get(4326);
    cache.assignIdToInt(QStringLiteral("kept"));
    cache.clear();
    EXPECT_NE(cache.geometryInfo(wkb, UseCache::Yes, 5).geometry(), before);
    EXPECT_EQ(cache.get(4326), wgs);
    EXPECT_EQ(cache.idToInt(QStringLiteral("kept"), -1), 0);
}

TEST_F(EngineCacheTest, StyleCachesByName)
{
    struct Styles : EngineStyleCache
    {
    };
    const auto styles = std::make_shared<Styles>();
    EXPECT_FALSE(cache.styleCache(QStringLiteral("tableAdaptorStyle")));
    cache.setStyleCache(QStringLiteral("tableAdaptorStyle"), styles);
    EXPECT_EQ(cache.styleCache(QStringLiteral("tableAdaptorStyle")), styles);
    // Names are case-sensitive, and storing null under a name makes it read as absent again.
    EXPECT_FALSE(cache.styleCache(QStringLiteral("tableadaptorstyle")));
    cache.setStyleCache(QStringLiteral("tableAdaptorStyle"), nullptr);
    EXPECT_FALSE(cache.styleCache(QStringLiteral("tableAdaptorStyle")));
}

TEST_F(EngineCacheTest, RegularExpressionsComeCompiledFromOneCache)
{
    // The upper-case NAME_1 matches only if the option reaches the compiled expression; the same
    // pattern and option then yield the same object.
    const auto re = cache.regularExpression(QStringLiteral("^n.*1$"), QRegularExpression::CaseInsensitiveOption);
    EXPECT_TRUE(re->match(QStringLiteral("NAME_1")).hasMatch());
    EXPECT_EQ(cache.regularExpression(QStringLiteral("^n.*1$"), QRegularExpression::CaseInsensitiveOption), re);
}

TEST_F(EngineCacheTest, ResemblanceAsksExtensionsInOrder)
{
    // Answers a point at a fixed place for lines only; counts what it was asked.
    class PointForLines : public geometry::ResemblanceExtension
    {
    public:
        explicit PointForLines(double x) : m_x(x) {}
        geometry::GeometryPtr resemblance(const geometry::GeometryConstPtr &g, const Setup &setup) const override
        {
            ++asked;
            seenScale = setup.scale(QStringLiteral("Line"));
            if (g->class_id() != QLatin1String("LineString"))
                return nullptr;
            return std::make_shared<geometry::PointImpl>(nullptr, m_x, 0);
        }
        // The test passes no scale to tryResemblance(), so the 1e6 that resemblance() sees must
        // come from these defaults.
        void setDefaults(Setup &setup) const override { setup.setScale(1e6, QStringLiteral("Line")); }
        mutable int asked = 0;
        mutable double seenScale = 0;

    private:
        double m_x;
    };
    const geometry::GeometryConstPtr point = fromWkt(QStringLiteral("POINT (3 3)"));
    const geometry::GeometryConstPtr line = fromWkt(QStringLiteral("LINESTRING (0 0, 1 1)"));
    // With no extension registered tryResemblance() gives null, while resemblance() falls back to
    // a copy.
    EXPECT_FALSE(cache.tryResemblance(point));
    const geometry::GeometryPtr copy = cache.resemblance(point);
    ASSERT_TRUE(copy);
    EXPECT_NE(copy.get(), point.get());
    EXPECT_TRUE(copy->isGeometryEqual(*point));

    PointForLines first(1), second(2);
    cache.addResemblanceExtension(nullptr);
    cache.addResemblanceExtension(&first);
    cache.addResemblanceExtension(&second);
    const geometry::GeometryPtr answer = cache.tryResemblance(line);
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->isGeometryEqual(geometry::PointImpl(nullptr, 1, 0)));
    EXPECT_EQ(second.asked, 0);
    EXPECT_EQ(first.seenScale, 1e6);
    EXPECT_FALSE(cache.tryResemblance(point));
    // For the line the search stopped at first; the point was declined there, so the question went
    // on to second.
    EXPECT_EQ(second.asked, 1);
}

TEST_F(EngineCacheTest, ThreadsAssigningOverlappingIdsGetOneDenseIntegerEach)
{
    constexpr int Threads = 8, PerThread = 2000, Stride = 500;
    std::vector<std::vector<long long>> got(Threads);
    onThreads(Threads, [&](int t) {
        for (int i = 0; i < PerThread; ++i) {
            // Thread 0 takes ids 0 to 1999 and thread 1 takes 500 to 2499, so these two compete
            // for 1500 ids.
            const int id = t * Stride + i; // neighbours share three quarters of their ids
            // The kind of key depends on the id and not on the thread, so threads that share an id
            // ask with an equal key. Each thread appends only to its own vector.
            got[size_t(t)].push_back(cache.assignIdToInt(id % 2 ? QVariant(id) : QVariant(QString::number(id))));
        }
    });
    // 7 * 500 + 2000 = 5500 different ids; as many distinct integers from 0 to 5499 leave neither
    // a gap nor a duplicate.
    const long long distinct = (Threads - 1) * Stride + PerThread;
    EXPECT_EQ(cache.idLimit(), distinct);
    std::set<long long> used;
    for (int t = 0; t < Threads; ++t) {
        for (int i = 0; i < PerThread; ++i) {
            const int id = t * Stride + i;
            const QVariant key = id % 2 ? QVariant(id) : QVariant(QString::number(id));
            EXPECT_EQ(got[size_t(t)][size_t(i)], cache.idToInt(key, -1));
            used.insert(got[size_t(t)][size_t(i)]);
        }
    }
    EXPECT_EQ(qint64(used.size()), distinct);
    EXPECT_EQ(*used.begin(), 0);
    EXPECT_EQ(*used.rbegin(), distinct - 1);
}

TEST_F(EngineCacheTest, ThreadsDecodeTheSameBlobsAtOnce)
{
    std::vector<QByteArray> blobs;
    const cs::CoordSystemPtr wgs = cache.get(4326);
    for (const SampleGeometry &sample : sampleGeometries()) {
        // Each sample adds two blobs, WKB at the even position and NorGeo at the odd one. The
        // threads find the sample again with i / 2 and expect the coordinate system only for odd
        // i.
        blobs.push_back(wkbOf(sample.wkt));
        blobs.push_back(toNorGeo(fromWkt(sample.wkt, wgs), &cache));
    }
    std::atomic<int> wrong{0};
    onThreads(8, [&](int) {
        for (int round = 0; round < 40; ++round) {
            for (size_t i = 0; i < blobs.size(); ++i) {
                // Alternates so that filling and reading the cache runs beside plain decoding, 20
                // rounds of each per thread.
                const auto useCache = round % 2 ? UseCache::Yes : UseCache::No;
                const EngineGeometry value = cache.geometryInfo(blobs[i], useCache, 427);
                const auto expected = fromWkt(sampleGeometries()[i / 2].wkt, i % 2 ? wgs : nullptr);
                if (!value || !value.geometry()->isGeometryEqual(*expected))
                    ++wrong;
            }
        }
    });
    EXPECT_EQ(wrong, 0);
}
