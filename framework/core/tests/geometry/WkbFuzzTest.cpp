// Random and damaged WKB never crashes the reader: it reads or throws.

#include <norvia/geometry/GeometryFactory.h>
#include <norvia/geometry/WktWkb.h>

#include <gtest/gtest.h>

#include <random>

using namespace norvia::geometry;

namespace {

TEST(WkbFuzz, DamagedBytesReadOrFailCleanly)
{
    const char *seeds[] = {
        "POINT (1 2)",
        "LINESTRING (0 0, 1 1, 2 0.5)",
        "POLYGON ((0 0, 10 0, 10 10, 0 0), (1 1, 2 1, 2 2, 1 1))",
        "MULTIPOINT (1 2, 3 4)",
        "MULTILINESTRING ((0 0, 1 1), (2 2, 3 3))",
        "MULTIPOLYGON (((0 0, 1 0, 1 1, 0 0)), ((5 5, 9 5, 9 9, 5 5)))",
        "GEOMETRYCOLLECTION (POINT (1 2), GEOMETRYCOLLECTION (LINESTRING (0 0, 1 1)))",
    };
    std::vector<QByteArray> valid;
    for (const char *wkt : seeds)
        valid.push_back(GeometryFactory::toWkb(*GeometryFactory::fromWkt(QString::fromLatin1(wkt))));

    // The fixed seed makes every run draw the same 4000 inputs, so a failure can be repeated.
    std::mt19937 rng(4242);
    int read = 0, refused = 0;
    for (int i = 0; i < 4000; ++i) {
        QByteArray bytes;
        // Every fourth input is noise of 0 to 63 bytes. The rest begin as valid WKB, so the damage
        // also lands past the header, in counts, nested members and coordinates.
        if (i % 4 == 0) {
            bytes.resize(int(rng() % 64));
            for (char &b : bytes)
                b = char(rng());
            if (bytes.size() > 0)
                bytes[0] = char(rng() % 2); // a plausible byte order
        } else {
            bytes = valid[rng() % valid.size()];
            const int flips = 1 + int(rng() % 4);
            for (int f = 0; f < flips; ++f)
                bytes[int(rng() % uint(bytes.size()))] = char(rng());
            // The remainder is at most size - 1, so a cut drops at least the last byte and may
            // leave nothing.
            if (rng() % 3 == 0)
                bytes.truncate(int(rng() % uint(bytes.size())));
        }
        try {
            GeometryUPtr g = GeometryFactory::fromWkb(bytes);
            // Walking the bounds and writing the result back touch whatever was read; a throw from
            // either counts as refused.
            g->boundingRect();
            GeometryFactory::toWkb(*g);
            ++read;
        } catch (const std::exception &) {
            ++refused;
        }
    }
    // Both outcomes must be common, or the loop would prove little.
    EXPECT_GT(read, 100);
    EXPECT_GT(refused, 100);
}

} // namespace
