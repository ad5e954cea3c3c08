// Damaged blobs of every kind: decoding never crashes, never throws and
// gives a usable geometry or none. Seeded, so a failure repeats.

#include "../support/EngineTestSupport.h"

#include <norvia/engine/EngineConversions.h>

#include <gtest/gtest.h>

#include <random>

using namespace norvia;
using namespace norvia::engine;
using namespace norvia::engine::testing;

namespace {

// An undamaged blob together with the name of its encoding.
struct Seed
{
    // More than a label: the test looks at the prefix "norGeo" to choose the cache, so a new
    // foreign kind must not begin with it.
    const char *name;
    QByteArray blob;
};

// Gives six blobs for each sample geometry. The foreign encodings are produced by SpatiaLite
// itself, so the decoder is tried on bytes that the engine's own writer had no part in.
std::vector<Seed> seeds(TestCache &cache)
{
    SpatiaLiteDb spatialite;
    std::vector<Seed> out;
    const cs::CoordSystemPtr wgs = cache.get(4326);
    for (const SampleGeometry &sample : sampleGeometries()) {
        out.push_back({"norGeo", toNorGeo(fromWkt(sample.wkt, wgs), &cache)});
        out.push_back({"norGeo without system", toNorGeo(fromWkt(sample.wkt), &cache)});
        out.push_back({"SpatiaLite", spatialite.value("SELECT ST_GeomFromText(?1, 4326)", {sample.wkt}).toByteArray()});
        out.push_back({"GeoPackage", spatialite.value("SELECT AsGPB(ST_GeomFromText(?1, 4326))", {sample.wkt}).toByteArray()});
        out.push_back({"WKB", spatialite.value("SELECT AsBinary(ST_GeomFromText(?1))", {sample.wkt}).toByteArray()});
        out.push_back({"FGF", spatialite.value("SELECT AsFGF(ST_GeomFromText(?1), 0)", {sample.wkt}).toByteArray()});
    }
    return out;
}

// One damage of a few kinds: flipped bytes, a cut, a patched length field, a repeated piece.
QByteArray damaged(const QByteArray &blob, std::mt19937 &random)
{
    // Works on a copy, because the same original is damaged again in later rounds.
    QByteArray out = blob;
    // Gives 0 to size - 1, and 0 for an empty range, which avoids a division by zero. Callers pass
    // size + 1 where the end itself is a valid answer.
    const auto at = [&](int size) { return size > 0 ? int(random() % unsigned(size)) : 0; };
    switch (random() % 5) {
    case 0:
        // One to four bytes. A position can come up twice and a new byte can equal the old one, so
        // the blob may even stay as it was.
        for (int n = 1 + at(4); n > 0 && !out.isEmpty(); --n)
            out[at(out.size())] = char(random());
        break;
    case 1:
        // The new length is below the old one, so at least one byte goes and the result can be
        // empty.
        out.truncate(at(out.size()));
        break;
    case 2: {
        // Length fields of norGeo sections and counts of the foreign kinds sit near the start.
        const int pos = at(std::min(out.size(), 16));
        // Four bytes cover a 32-bit count. About half of them become 0xff, which makes huge counts
        // frequent; plain random bytes would seldom give a run of them. The second condition stops
        // at the end of a short blob.
        for (int i = 0; i < 4 && pos + i < out.size(); ++i)
            out[pos + i] = char(random() % 2 ? 0xff : random());
        break;
    }
    case 3: {
        // The piece stays inside the blob: with 10 bytes and from = 7, length is 0 to 3. mid()
        // copies it before the insertion, so the target may lie within the piece.
        const int from = at(out.size());
        const int length = at(out.size() - from + 1);
        out.insert(at(out.size() + 1), out.mid(from, length));
        break;
    }
    default:
        // Leaves the blob whole and adds trailing bytes, from none up to a full second copy.
        out.append(blob.left(at(blob.size() + 1)));
    }
    return out;
}

} // namespace

TEST(BlobMutationTest, DamagedBlobsDecodeToAGeometryOrNone)
{
    shippedFactory();
    TestCache cache;
    const std::vector<Seed> originals = seeds(cache);
    // An empty seed would be rejected in every round and would look like a well-handled damage.
    for (const Seed &s : originals)
        ASSERT_FALSE(s.blob.isEmpty()) << s.name;
    // The standard fixes the sequence of mt19937 and only damaged() draws from it, so the round
    // number in a message is enough to find the same bytes again.
    std::mt19937 random(20261219);
    // Sees foreign blobs only. Kept apart because norGeo blobs do carry system sections, which
    // would blur the payload count checked at the end.
    TestCache foreignOnly;
    int decoded = 0, rejected = 0;
    for (int round = 0; round < 12000; ++round) {
        const Seed &seed = originals[size_t(round) % originals.size()];
        const QByteArray blob = damaged(seed.blob, random);
        // The same bytes are decoded under two masks of accepted kinds, so the two counters add up
        // to 24000 over a full run.
        for (const unsigned kinds : {427u, 3412u}) {
            EngineGeometry value;
            const bool foreign = !QByteArray(seed.name).startsWith("norGeo");
            // A throw ends the test here, since value would then not hold the result of this
            // round.
            ASSERT_NO_THROW(value = (foreign ? foreignOnly : cache).geometryInfo(blob, EngineGeometryBase::UseCache::No, kinds))
                << seed.name << " round " << round;
            if (!value) {
                ++rejected;
                continue;
            }
            ++decoded;
            // What came back is a whole geometry: it can be measured and written again.
            value.geometry()->boundingRect();
            EXPECT_NO_THROW(toGaia(value.geometry(), &cache)) << seed.name << " round " << round;
            EXPECT_FALSE(toNorGeo(value.geometry(), &cache).isEmpty()) << seed.name << " round " << round;
        }
    }
    // Both ways must have been taken. If every blob were refused, the checks on decoded geometries
    // would not have run at all.
    EXPECT_GT(decoded, 0);
    EXPECT_GT(rejected, 0);
    // Foreign bytes that happen to read as system sections are not remembered.
    EXPECT_EQ(foreignOnly.payloadCount(), 0);
}

TEST(BlobMutationTest, CountsBeyondTheBytesAreRefusedBeforeSpatiaLiteReadsThem)
{
    shippedFactory();
    TestCache cache;
    SpatiaLiteDb spatialite;
    // The offsets below fit a polygon only, so the sample at index 2 has to remain one.
    const QString polygon = sampleGeometries()[2].wkt;
    const auto make = [&](const char *sql) { return spatialite.value(sql, {polygon}).toByteArray(); };
    // Writes 2147483647, the largest signed 32-bit number, as a little-endian count. The blob is
    // taken by value, so a temporary can be patched.
    const auto patched = [](QByteArray blob, int at) {
        blob.replace(at, 4, QByteArray("\xff\xff\xff\x7f", 4));
        return blob;
    };
    struct Case
    {
        const char *name;
        QByteArray blob;
        unsigned kinds;
    };
    // The offsets follow from the headers. WKB has 1 byte of order and 4 of type, so the ring
    // count is at 5 and the first ring's point count at 9. SpatiaLite has 1 + 1 + 4 + 32 + 1 + 4 =
    // 43 bytes before the ring count. The GeoPackage header with its envelope takes 40 bytes and
    // plain WKB follows. FGF has two 4-byte fields before the count.
    const Case cases[] = {
        {"WKB ring count", patched(make("SELECT AsBinary(ST_GeomFromText(?1))"), 5), 5},
        {"WKB point count of a ring", patched(make("SELECT AsBinary(ST_GeomFromText(?1))"), 9), 5},
        {"SpatiaLite ring count", patched(make("SELECT ST_GeomFromText(?1, 4326)"), 43), 2},
        {"SpatiaLite point count", patched(make("SELECT ST_GeomFromText(?1, 4326)"), 47), 3},
        {"GeoPackage ring count", patched(make("SELECT AsGPB(ST_GeomFromText(?1, 4326))"), 40 + 5), 4},
        {"FGF ring count", patched(make("SELECT AsFGF(ST_GeomFromText(?1), 0)"), 8), 6},
        {"WKB nested without end", QByteArray(200, '\x01'), 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Starts with a wrong answer, so finding Unknown afterwards proves that the call set it.
        EngineGeometry::GeoType kind = EngineGeometry::NorGeo;
        const handles::GaiaGeometry g(
            EngineGeometry::toGaia(reinterpret_cast<const unsigned char *>(c.blob.constData()), c.blob.size(), c.kinds, &kind));
        EXPECT_FALSE(g);
        EXPECT_EQ(kind, EngineGeometry::Unknown);
    }
}
