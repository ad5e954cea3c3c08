// The engine's own geometry blob: framing, reading of hand-made section
// sequences, and round trips of the plain kinds with and without a system.

#include "../support/EngineTestSupport.h"

#include <norvia/engine/EngineGeometry.h>

#include <norvia/cs/CoordSystem.h>

#include <gtest/gtest.h>

#include <atomic>

using namespace norvia;
using namespace norvia::engine;
using namespace norvia::engine::testing;

namespace {

// One framed piece of a blob: a header byte, a length of one to four bytes, then the payload.
struct Section
{
    // The low two bits hold the number of length bytes minus one, and the bit of value 4 marks a
    // coordinate system. A header of 5 is thus a system section with two length bytes.
    unsigned char header;
    int lengthBytes;
    quint32 length;
    QByteArray payload;
};

// Splits a blob written by the engine into its sections; fails the test on bad framing.
std::vector<Section> sections(const QByteArray &blob)
{
    std::vector<Section> out;
    int pos = 0;
    while (pos < blob.size()) {
        // The braces zero the length, which the loop below builds up with |=.
        Section s{};
        s.header = quint8(blob[pos++]);
        EXPECT_LT(s.header, 8) << "at " << pos - 1;
        s.lengthBytes = (s.header & 3) + 1;
        // The lowest byte comes first: 0x2C 0x01 gives 0x2C + 256 = 300.
        for (int i = 0; i < s.lengthBytes; ++i)
            s.length |= quint32(quint8(blob[pos++])) << (8 * i);
        // mid() returns fewer bytes when the blob ends early, and the size check that follows
        // reports it.
        s.payload = blob.mid(pos, int(s.length));
        EXPECT_EQ(quint32(s.payload.size()), s.length);
        pos += int(s.length);
        out.push_back(s);
    }
    return out;
}

// The steps lie at 255, 65535 and 16777215: a payload of 255 bytes needs one length byte and one
// of 256 needs two.
int fewestLengthBytes(quint32 n) { return n <= 0xFF ? 1 : n <= 0xFFFF ? 2 : n <= 0xFFFFFF ? 3 : 4; }

// The caller chooses the number of length bytes, 1 to 4, so a test can also write a longer form
// than needed. A system payload of 300 bytes with lengthBytes 2 starts with 0x05 0x2C 0x01. Too
// few length bytes would cut off the high part of the size.
QByteArray section(bool coordSystem, const QByteArray &payload, int lengthBytes)
{
    QByteArray out;
    out.append(char((lengthBytes - 1) | (coordSystem ? 4 : 0)));
    for (int i = 0; i < lengthBytes; ++i)
        out.append(char((quint32(payload.size()) >> (8 * i)) & 0xFF));
    return out + payload;
}

QByteArray section(bool coordSystem, const QByteArray &payload)
{
    return section(coordSystem, payload, fewestLengthBytes(quint32(payload.size())));
}

// For tests that want just the bytes: the callback that is handed the system payload does nothing.
QByteArray written(const geometry::GeometryConstPtr &g)
{
    return EngineGeometry::serialize(g, [](const cs::CoordSystemPtr &, const QByteArray &) {});
}

// The geometry is made without a system, so its section is the only one and front() is the
// geometry.
QByteArray geometryPayload(const QString &wkt) { return sections(written(fromWkt(wkt))).front().payload; }

// The archive reader stops at its end mark, so padding sets a payload's size.
QByteArray padded(QByteArray payload, int size)
{
    // Padding can lengthen a payload but not shorten it, so size must be at least what the
    // geometry takes.
    EXPECT_LE(payload.size(), size);
    payload.append(QByteArray(size - payload.size(), '\x5a'));
    return payload;
}

// Knows no payload, which forces deserialize() to build the system from the bytes in the blob.
cs::CoordSystemPtr noLookup(const void *, int) { return nullptr; }

class NorGeoTest : public ::testing::Test
{
protected:
    void SetUp() override { shippedFactory(); }
};

} // namespace

TEST_F(NorGeoTest, WrittenSectionsUseTheFewestLengthBytes)
{
    // 5000 points of two doubles come to 80000 bytes, more than the 65535 that two length bytes
    // can express.
    QPolygonF many;
    for (int i = 0; i < 5000; ++i)
        many << QPointF(i, i % 7);
    const std::vector<geometry::GeometryConstPtr> geometries = {
        fromWkt(QStringLiteral("POINT (1 2)")),
        std::make_shared<geometry::LineStringImpl>(nullptr, many),
        fromWkt(QStringLiteral("POINT (1 2)"), shippedFactory()->createFromEpsg(4326)),
    };
    // Becomes true at more than two length bytes, which only a payload above 65535 bytes needs.
    // Without it the test could pass on short payloads alone.
    bool sawTwoByteLength = false;
    for (const auto &g : geometries) {
        const auto parts = sections(written(g));
        // ASSERT, because parts is indexed right after this.
        ASSERT_EQ(parts.size(), g->coordSystem() ? 2u : 1u);
        EXPECT_LE(parts[0].header, 3) << "the geometry comes first";
        if (parts.size() == 2) {
            EXPECT_EQ(parts[1].header & 4, 4);
        }
        for (const Section &s : parts) {
            EXPECT_EQ(s.lengthBytes, fewestLengthBytes(s.length));
            sawTwoByteLength |= s.lengthBytes > 2;
        }
    }
    EXPECT_TRUE(sawTwoByteLength);
}

TEST_F(NorGeoTest, ReadsHandMadeSectionSequences)
{
    const cs::CoordSystemPtr wgs = shippedFactory()->createFromEpsg(4326);
    const cs::CoordSystemPtr plan = nonEarthPlan();
    // The raw payloads are taken from the engine's writer and framed by hand below, so the cases
    // vary the framing and not the archive inside.
    const QByteArray a = geometryPayload(QStringLiteral("POINT (1 2)"));
    const QByteArray b = geometryPayload(QStringLiteral("LINESTRING (0 0, 5 5)"));
    const QByteArray csWgs = EngineGeometry::coordSystemPayload(wgs);
    const QByteArray csPlan = EngineGeometry::coordSystemPayload(plan);

    struct Case
    {
        const char *name;
        QByteArray blob;
        const char *wkt; // null: no geometry
        // Null means that the result must have no system, not that the system is left unchecked.
        cs::CoordSystemPtr system;
    };
    // Together the rows fix these rules: the first readable geometry and the first system win, in
    // whichever order they come, and a section cut at the end costs only itself. Of the cuts,
    // left(1) keeps the header without its length. As the payload fits one length byte, its
    // section has a.size() + 2 bytes, and left(a.size() - 3) therefore drops the last five.
    const Case cases[] = {
        {"geometry alone", section(false, a), "POINT (1 2)", nullptr},
        {"payload of 255 bytes, one length byte", section(false, padded(a, 255), 1), "POINT (1 2)", nullptr},
        {"payload of 256 bytes, two length bytes", section(false, padded(a, 256), 2), "POINT (1 2)", nullptr},
        {"more length bytes than needed", section(false, a, 4) + section(true, csWgs, 3), "POINT (1 2)", wgs},
        {"empty payload", QByteArray("\x00\x00", 2), nullptr, nullptr},
        {"empty system payload", QByteArray("\x04\x00", 2) + section(false, a), "POINT (1 2)", nullptr},
        {"leading bytes of 8 and more skipped", QByteArray("\xff\x08\x80", 3) + section(false, a), "POINT (1 2)", nullptr},
        {"only bytes of 8 and more", QByteArray("\x08\x09\xff\xfe", 4), nullptr, nullptr},
        {"system before the geometry", section(true, csPlan) + section(false, a), "POINT (1 2)", plan},
        {"system after the geometry", section(false, a) + section(true, csWgs), "POINT (1 2)", wgs},
        {"second geometry ignored", section(false, a) + section(false, b), "POINT (1 2)", nullptr},
        {"second system ignored", section(true, csPlan) + section(true, csWgs) + section(false, b), "LINESTRING (0 0, 5 5)", plan},
        {"unreadable geometry, then a good one", section(false, "garbage") + section(false, b), "LINESTRING (0 0, 5 5)", nullptr},
        {"cut inside the length", section(false, a).left(1), nullptr, nullptr},
        {"cut inside the payload", section(false, a).left(a.size() - 3), nullptr, nullptr},
        {"geometry, cut system", section(false, a) + section(true, csWgs).left(5), "POINT (1 2)", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const EngineGeometry value = EngineGeometry::deserialize(c.blob, &noLookup);
        // The type is NorGeo even when no geometry came out, so callers have to test the value
        // itself and not its type.
        EXPECT_EQ(value.type(), EngineGeometry::NorGeo);
        if (!c.wkt) {
            EXPECT_FALSE(value);
            continue;
        }
        ASSERT_TRUE(value);
        // The expected geometry is built in the system that was read, so this compares shapes
        // alone. The system gets its own check below.
        EXPECT_TRUE(value.geometry()->isGeometryEqual(*fromWkt(QString::fromLatin1(c.wkt), value.geometry()->coordSystem())));
        if (c.system) {
            ASSERT_TRUE(value.geometry()->coordSystem());
            // Compared by content: the lookup knew nothing, so the system was built anew from the
            // blob and is a different object.
            EXPECT_TRUE(value.geometry()->coordSystem()->isEqual(c.system));
        } else {
            EXPECT_FALSE(value.geometry()->coordSystem());
        }
    }
}

TEST_F(NorGeoTest, AKnownSystemPayloadIsNotParsedAgain)
{
    // The lookup knows these bytes, which no archive reader could parse.
    const QByteArray payload("not an archive");
    const cs::CoordSystemPtr known = nonEarthPlan();
    // Counts the lookups, to show that one system section causes exactly one question.
    int asked = 0;
    const auto lookup = [&](const void *data, int size) {
        ++asked;
        return QByteArray(static_cast<const char *>(data), size) == payload ? known : nullptr;
    };
    const QByteArray blob = section(false, geometryPayload(QStringLiteral("POINT (3 4)"))) + section(true, payload);
    const EngineGeometry value = EngineGeometry::deserialize(blob, lookup);
    ASSERT_TRUE(value);
    // The very object that the lookup returned, not an equal one. The payload cannot be parsed, so
    // there is no other place it could have come from.
    EXPECT_EQ(value.geometry()->coordSystem(), known);
    EXPECT_EQ(asked, 1);
}

TEST_F(NorGeoTest, EveryPlainKindComesBackWithItsSystem)
{
    const std::pair<const char *, cs::CoordSystemPtr> systems[] = {
        {"none", nullptr},
        {"EPSG:4326", shippedFactory()->createFromEpsg(4326)},
        {"UTM clause", shippedFactory()->createFromPrj(QStringLiteral("CoordSys Earth Projection 8, 104, \"m\", 33, 0, 0.9996, 500000, 0"))},
        {"non-earth plan", nonEarthPlan()},
    };
    for (const auto &[systemName, system] : systems) {
        // A system that failed to be created would be null, and its round would silently repeat
        // the "none" case.
        if (std::string(systemName) != "none") {
            ASSERT_TRUE(system) << systemName;
        }
        for (const SampleGeometry &sample : sampleGeometries()) {
            SCOPED_TRACE(std::string(sample.name) + " in " + systemName);
            const geometry::GeometryConstPtr original = fromWkt(sample.wkt, system);
            int handedOver = 0;
            // The callback hands over the system with its serialised bytes, once for a geometry
            // with a system and not at all without one. The bytes have to equal
            // coordSystemPayload(), since they are what a later lookup is asked about.
            const QByteArray blob = EngineGeometry::serialize(
                original, [&](const cs::CoordSystemPtr &s, const QByteArray &payload) {
                    ++handedOver;
                    EXPECT_EQ(s, system);
                    EXPECT_EQ(payload, EngineGeometry::coordSystemPayload(system));
                });
            EXPECT_EQ(handedOver, system ? 1 : 0);
            EXPECT_EQ(original->coordSystem(), system) << "the written geometry keeps its system";

            const EngineGeometry back = EngineGeometry::deserialize(blob, &noLookup);
            ASSERT_TRUE(back);
            EXPECT_EQ(back.geometry()->class_id(), original->class_id());
            EXPECT_TRUE(back.geometry()->isGeometryEqual(*original));
            if (system) {
                ASSERT_TRUE(back.geometry()->coordSystem());
                EXPECT_TRUE(back.geometry()->coordSystem()->isEqual(system));
            } else {
                EXPECT_FALSE(back.geometry()->coordSystem());
            }
        }
    }
}

TEST_F(NorGeoTest, ThreadsWriteOneSharedGeometryWithoutTouchingIt)
{
    const geometry::GeometryConstPtr shared = fromWkt(sampleGeometries()[2].wkt, shippedFactory()->createFromEpsg(4326));
    // Written before the threads start, as the reference for what each of them must produce.
    const QByteArray expected = written(shared);
    std::atomic<int> different{0};
    std::atomic<int> systemLost{0};
    onThreads(8, [&](int) {
        for (int i = 0; i < 100; ++i) {
            // A writer that took the system off the shared geometry, even for a moment, could be
            // seen here by another thread or could change that thread's bytes.
            if (!shared->coordSystem())
                ++systemLost;
            if (written(shared) != expected)
                ++different;
        }
    });
    EXPECT_EQ(different, 0);
    EXPECT_EQ(systemLost, 0);
}

TEST(EngineGeometryMapTest, AStoredBlobKeepsItsFirstValue)
{
    EngineGeometryMap map;
    const QByteArray blob("\x80\x01\x02", 3);
    // Same length as blob, but 0x80 against 0x01 in the first byte orders one way as unsigned and
    // the other way as signed char. The two must stay separate keys whichever way bytes are
    // compared.
    const QByteArray sameSizeLowerByte("\x01\x80\x02", 3);
    const auto first = std::make_shared<geometry::PointImpl>(nullptr, 1, 1);
    const auto second = std::make_shared<geometry::PointImpl>(nullptr, 2, 2);
    map.set(blob.constData(), 3, EngineGeometry(first, EngineGeometry::Wkb));
    // The same bytes again with another value. The map has to keep the first, which get() shows
    // below.
    map.set(blob.constData(), 3, EngineGeometry(second, EngineGeometry::Fgf));
    int made = 0;
    // Called by get() on a miss only; made counts how often that happens.
    const auto make = [&](const void *, unsigned) {
        ++made;
        return EngineGeometry(second, EngineGeometry::Gpb);
    };
    EXPECT_EQ(map.get(blob.constData(), 3, make).geometry(), first);
    EXPECT_EQ(made, 0);
    EXPECT_EQ(map.get(sameSizeLowerByte.constData(), 3, make).type(), EngineGeometry::Gpb);
    // The second request finds what the first one stored, so made stays at 1.
    EXPECT_EQ(map.get(sameSizeLowerByte.constData(), 3, make).type(), EngineGeometry::Gpb);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(map.get(blob.constData(), 2, make).type(), EngineGeometry::Gpb) << "a prefix is another blob";
    // The two blobs of three bytes and the prefix of two. The length is part of the key, although
    // the prefix starts at the same address.
    EXPECT_EQ(map.size(), 3);
    map.clearMap();
    EXPECT_EQ(map.size(), 0);
}
