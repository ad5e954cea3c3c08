// Quadkeys and tile placement: the edge cases of keys, parents and titles,
// the plain convertor's clamping, and both convertors against GDAL's own
// tile arithmetic (gdal2tiles' GlobalMercator under /usr/bin/python3).

#include <norvia/tms/TileAddress.h>

#include <norvia/cs/CoordSystem.h>
#include <norvia/cs/OrvexFactory.h>

#include <norvia/testing/ShippedCoordSystems.h>

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>

#include <cmath>

using namespace norvia;

namespace {

// The shipped catalogues hold spherical Mercator.
class ShippedSystems : public ::testing::Environment
{
public:
    void SetUp() override { norvia::testing::shippedFactory(); }
};
// The registration has to happen before the tests run, so it is the initialiser of a variable that
// nothing else reads; GoogleTest takes ownership of the object.
const auto *const shippedSystems = ::testing::AddGlobalTestEnvironment(new ShippedSystems);

struct KeyCase
{
    QString key;
    TileAddress address;
    QString parent;
    QString title;
};

TEST(TmsQuadKey, ConvertsBothWaysWithParentsAndTitles)
{
    // Each digit adds one bit to x (its low bit) and one to y (its high bit): "0123" gives x =
    // 0101 = 5 and y = 0011 = 3 at level 4. The parent is the key without its last digit, so
    // one-digit keys have the empty key above them.
    const KeyCase cases[] = {
        {"", {0, 0, 0}, "", ""},
        {"0123", {4, 5, 3}, "012", "4-5-3"},
        {"3", {1, 1, 1}, "", "1-1-1"},
        {"2", {1, 0, 1}, "", "1-0-1"},
        {"0231", {4, 3, 6}, "023", "4-3-6"},
    };
    for (const KeyCase &c : cases) {
        const TileAddress a = QuadKeyToTileXY(c.key);
        EXPECT_EQ(a.level, c.address.level) << c.key.toStdString();
        EXPECT_EQ(a.x, c.address.x) << c.key.toStdString();
        EXPECT_EQ(a.y, c.address.y) << c.key.toStdString();
        EXPECT_EQ(TileXYToQuadKey(a.level, a.x, a.y), c.key);
        EXPECT_EQ(topTileForQuadKey(c.key), c.parent) << c.key.toStdString();
        EXPECT_EQ(tileTitle(c.key), c.title) << c.key.toStdString();
    }
    // Levels of zero or below give the empty key, whatever x and y are.
    EXPECT_EQ(TileXYToQuadKey(0, 7, 7), "");
    EXPECT_EQ(TileXYToQuadKey(-2, 1, 1), "");
    // Only as many low bits of x count as there are levels: at level 2, 5 (binary 101) is read as
    // 01.
    EXPECT_EQ(TileXYToQuadKey(2, 5, 0), "01");
    EXPECT_EQ(tileTitles({"0123", ""}), (QStringList{"4-5-3", ""}));
}

TEST(TmsQuadKey, RefusesOtherCharactersAndKeysDeeperThanThirtyLevels)
{
    try {
        QuadKeyToTileXY("01a");
        FAIL() << "01a parsed";
    } catch (const std::logic_error &error) {
        EXPECT_EQ(QString::fromUtf8(error.what()), "Неверный символ a");
    }
    EXPECT_THROW(topTileForQuadKey("0x"), std::logic_error);
    // Depth is what counts, not the value: thirty 3s, with x = y = 2^30 - 1, pass, while
    // thirty-one zeros, whose x and y would be 0, are refused.
    EXPECT_NO_THROW(QuadKeyToTileXY(QString(30, '3')));
    EXPECT_THROW(QuadKeyToTileXY(QString(31, '0')), std::logic_error);
}

TEST(TmsConvertor, ClampsEdgesAndCountsOnePastTheLastColumn)
{
    // At level 2 the square has four columns of 256. Column numbers are not clamped to the
    // rectangle: 1024 gives 4 and -1 gives -1. xForColumn does keep within it, so column 5 gives
    // 1024, not 1280. Rows count from the top, so y = 0.5 lies in row 3.
    const TileAddrConvertor plain(QRectF(0, 0, 1024, 1024));
    EXPECT_EQ(plain.resolution(256), 4.0);
    EXPECT_EQ(plain.columnForX(1024, 2), 4);
    EXPECT_EQ(plain.columnForX(-1, 2), -1);
    EXPECT_EQ(plain.rowForY(1024, 2), 0);
    EXPECT_EQ(plain.rowForY(0.5, 2), 3);
    EXPECT_EQ(plain.xForColumn(5, 2), 1024);
    EXPECT_EQ(plain.xForColumn(-1, 2), 0);
    EXPECT_EQ(plain.yForRow(0, 2), 1024);
    EXPECT_EQ(plain.yForRow(1, 2), 768);
    // Far outside the rectangle: no overflow through the cast.
    EXPECT_EQ(plain.columnForX(1e300, 30), INT_MAX);
    EXPECT_EQ(plain.columnForX(-1e300, 30), INT_MIN);

    const cs::CoordSystemPtr mercator = cs::OrvexFactory::defaultOrvexFactory()->coordSystemEpsg3857();
    // Takes degrees where the plain convertor takes the units of its rectangle. Level 1 splits the
    // world at longitude and latitude 0, and a point on that border belongs to the higher column
    // and row.
    const TileAddrConvertorEarth earth(mercator);
    EXPECT_FALSE(earth.hasTransform());
    EXPECT_EQ(earth.columnForX(0, 1), 1);
    EXPECT_EQ(earth.rowForY(0, 1), 1);
    for (int level = 0; level <= 20; ++level)
        EXPECT_NEAR(earth.yForRow(0, level), 85.0511, 1e-4) << level;
    QRectF plane;
    ASSERT_TRUE(mercator->forward(QRectF(0, 0, 10, 10), plane));
    EXPECT_EQ(earth.rectForward(QRectF(0, 0, 10, 10), mercator), plane);
}

// Runs GDAL's GlobalMercator over the input (a JSON document) and returns its JSON answer.
QJsonObject gdalTiles(const QJsonObject &input)
{
    // Answers come back in the order of the input lists, and the keys in z, x, y order, so the
    // caller pairs them by position. GDAL counts rows from the bottom, hence the flip: at level 2,
    // row 0 is passed as 3. If the script cannot run, the output is empty and so is the returned
    // object.
    const char *script = R"(
import json, sys
from osgeo_utils.gdal2tiles import GlobalMercator
m = GlobalMercator()
q = json.load(sys.stdin)
out = {"keys": [], "bounds": [], "earth": [], "random": []}
for z in range(q["maxLevel"] + 1):
    for x in range(2 ** z):
        for y in range(2 ** z):
            out["keys"].append(m.QuadTree(x, 2 ** z - 1 - y, z))
for z, x, y in q["bounds"]:
    out["bounds"].append(list(m.TileBounds(x, 2 ** z - 1 - y, z)))
for z, x, y in q["random"]:
    out["random"].append(m.QuadTree(x, 2 ** z - 1 - y, z))
for z, lon, lat in q["earth"]:
    mx, my = m.LatLonToMeters(lat, lon)
    tx, ty = m.MetersToTile(mx, my, z)
    out["earth"].append(list(m.GoogleTile(tx, ty, z)))
json.dump(out, sys.stdout)
)";
    QProcess python;
    python.start("/usr/bin/python3", {"-c", script});
    python.write(QJsonDocument(input).toJson());
    // The script reads its input to the end, so without closing the channel it would wait until
    // the timeout.
    python.closeWriteChannel();
    python.waitForFinished(120000);
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

TEST(TmsConvertor, AgreesWithGdalsTileArithmetic)
{
    constexpr int MaxLevel = 8;
    QJsonArray bounds;
    QJsonArray random;
    QJsonArray earth;
    QVector<TileAddress> randomTiles;
    QRandomGenerator generator(17);
    for (int i = 0; i < 200; ++i) {
        // bounded(n) gives 0 to n - 1, so levels run from 1 to TmsMaxLevel; at level 3, x and y
        // run from 0 to 7.
        const int level = 1 + int(generator.bounded(TmsMaxLevel));
        const TileAddress a{level, int(generator.bounded(quint32(1) << level)), int(generator.bounded(quint32(1) << level))};
        randomTiles << a;
        random.append(QJsonArray{a.level, a.x, a.y});
        if (level <= 20)
            bounds.append(QJsonArray{a.level, a.x, a.y});
    }
    QVector<QPointF> points;
    for (double lon = -179.3; lon < 180; lon += 7.7)
        for (double lat = -84.9; lat < 85; lat += 6.3)
            points << QPointF(lon, lat);
    for (int level = 0; level <= 12; ++level)
        for (const QPointF &p : points)
            earth.append(QJsonArray{level, p.x(), p.y()});
    const QJsonObject gdal = gdalTiles({{"maxLevel", MaxLevel}, {"bounds", bounds}, {"random", random}, {"earth", earth}});
    ASSERT_FALSE(gdal.isEmpty()) << "python3 with GDAL's gdal2tiles is missing";

    const QJsonArray keys = gdal.value("keys").toArray();
    int index = 0;
    for (int z = 0; z <= MaxLevel; ++z)
        for (int x = 0; x < (1 << z); ++x)
            for (int y = 0; y < (1 << z); ++y) {
                const QString key = keys.at(index++).toString();
                ASSERT_EQ(TileXYToQuadKey(z, x, y), key) << z << "/" << x << "/" << y;
                const TileAddress back = QuadKeyToTileXY(key);
                ASSERT_TRUE(back == (TileAddress{z, x, y})) << key.toStdString();
            }
    const QJsonArray randomKeys = gdal.value("random").toArray();
    for (int i = 0; i < randomTiles.size(); ++i) {
        const TileAddress &a = randomTiles[i];
        EXPECT_EQ(TileXYToQuadKey(a.level, a.x, a.y), randomKeys.at(i).toString());
        EXPECT_TRUE(QuadKeyToTileXY(randomKeys.at(i).toString()) == a);
    }

    const TileAddrConvertor world(worldRect3857());
    int b = 0;
    for (const TileAddress &a : randomTiles) {
        // Tiles deeper than level 20 have no entry in bounds, so b advances only for the others;
        // this limit has to match the one used when bounds was filled.
        if (a.level > 20)
            continue;
        const QJsonArray box = gdal.value("bounds").toArray().at(b++).toArray();
        EXPECT_NEAR(world.xForColumn(a.x, a.level), box.at(0).toDouble(), 1e-3);
        // The box holds min x, min y, max x, max y. Rows grow downwards, so the lower edge of tile
        // y is the upper edge of row y + 1.
        EXPECT_NEAR(world.yForRow(a.y + 1, a.level), box.at(1).toDouble(), 1e-3);
        EXPECT_NEAR(world.xForColumn(a.x + 1, a.level), box.at(2).toDouble(), 1e-3);
        EXPECT_NEAR(world.yForRow(a.y, a.level), box.at(3).toDouble(), 1e-3);
    }

    const TileAddrConvertorEarth mercator(cs::OrvexFactory::defaultOrvexFactory()->coordSystemEpsg3857());
    const QJsonArray tiles = gdal.value("earth").toArray();
    // The loops below repeat those that filled earth, levels outside and points inside; a
    // different order would compare unrelated tiles.
    int e = 0;
    for (int level = 0; level <= 12; ++level)
        for (const QPointF &p : points) {
            const QJsonArray tile = tiles.at(e++).toArray();
            EXPECT_EQ(mercator.columnForX(p.x(), level), tile.at(0).toInt()) << level << " " << p.x();
            EXPECT_EQ(mercator.rowForY(p.y(), level), tile.at(1).toInt()) << level << " " << p.y();
        }
}

} // namespace
