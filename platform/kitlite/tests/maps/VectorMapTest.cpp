/*
 * Writes a small vector map with known contents and checks that the map API gives the same
 * contents back. The sample map is built in memory, written under a directory and file name in
 * Cyrillic, and then opened both by GDAL and by the API. Layers, classifier, sheets, frame and
 * projection are compared one after another through a single map handle, which is closed at the
 * end.
 */
#include <norvia/testing/GdalPeer.h>
#include <norvia/testing/KitFixtures.h>
#include <norvia/testing/TestSupport.h>

#include <kitlite/mapapi.h>

#include <QDir>
#include <QFile>
#include <QTextCodec>

#include <gtest/gtest.h>

namespace kit = norvia::testing::kit;

namespace {

// One degree in radians, pi / 180; the API reports the axis meridian in radians.
constexpr double Degree = 0.017453292519943295;

// The expected values in the test below repeat these literals, so a change here needs the same
// change there.
kit::VectorMap sampleMap()
{
    kit::VectorMap map;
    map.name = QStringLiteral("Топография");
    map.sheets = {{QStringLiteral("N-37-001"), QStringLiteral("Лист первый")},
                  {QStringLiteral("N-37-002"), QStringLiteral("Лист второй")}};
    map.layers = QStringList{QStringLiteral("Гидрография"), QStringLiteral("Дороги")};
    // The first number is the layer, counted from 0. The river stands twice under one excode, as a
    // line (0) and as an area (1), which makes the pair of excode and localization the key of a
    // kind.
    map.classifier = {{0, 31410000, 0, QStringLiteral("Река"), 0x00FF0000},
                      {0, 31410000, 1, QStringLiteral("Река"), 0x00FF0000},
                      {0, 31120000, 1, QStringLiteral("Озеро"), 0x00C08000},
                      {1, 62131000, 0, QStringLiteral("Дорога"), -1}};
    // Coordinates are given easting first, with the zone number 7 leading the easting.
    map.objects = {{QStringLiteral("LINESTRING (7300100 6200100,7300900 6200900)"), 1, 1, 0, 31410000, 0,
                    QString(), {QStringLiteral("Название=Ока")}},
                   {QStringLiteral("POLYGON ((7300200 6200200,7300400 6200200,7300400 6200400,7300200 6200200))"), 2,
                    2, 0, 31120000, 1, QString(), {}}};
    return map;
}

} // namespace

TEST(KitVectorMaps, LayersClassifierAndSheetsAsWritten)
{
    const QString dir = QDir(norvia::testing::newScratchDir()).filePath(QStringLiteral("карты"));
    QDir().mkpath(dir);
    const QString path = QDir(dir).filePath(QStringLiteral("топо.map"));
    ASSERT_TRUE(kit::writeVectorMap(path, sampleMap()));
    // GDAL reads the objects by content whatever the suffix.
    norvia::testing::GdalPeer peer(path);
    ASSERT_TRUE(peer.isOpen());

    const HMAP map = mapOpenData(QFile::encodeName(path).constData(), KIT_ACCESS_WRITE);
    ASSERT_NE(map, 0) << mapGetAccessError();
    EXPECT_EQ(mapCheckFile(QFile::encodeName(path).constData()), KIT_FILE_SQLITE);
    // Layer and object names come back as Windows-1251 bytes and have to be decoded before they
    // are compared.
    QTextCodec *cp1251 = QTextCodec::codecForName("Windows-1251");
    ASSERT_EQ(mapGetLayerCount(map), 2);
    EXPECT_EQ(cp1251->toUnicode(mapGetLayerName(map, 0)), QStringLiteral("Гидрография"));
    EXPECT_EQ(cp1251->toUnicode(mapGetLayerName(map, 1)), QStringLiteral("Дороги"));
    // An index past the last layer gives an empty string, not null.
    EXPECT_STREQ(mapGetLayerName(map, 2), "");

    // Layer 0 has three classifier entries but counts two objects, because the river's line and
    // area share one excode. That makes the lake number 2 in the checks below, where numbering
    // starts at 1.
    ASSERT_EQ(mapRscObjectCountInLayer(map, 0), 2);
    EXPECT_EQ(cp1251->toUnicode(mapRscObjectNameInLayer(map, 0, 1)), QStringLiteral("Река"));
    EXPECT_EQ(mapRscObjectExcodeInLayer(map, 0, 2), 31120000);
    EXPECT_EQ(mapRscObjectCountInLayer(map, 1), 1);
    // A known excode is not enough: 31410000 is defined for localizations 0 and 1, but has no code
    // for 2.
    const struct
    {
        int excode, local;
        bool defined;
    } codes[] = {{31410000, 0, true}, {31410000, 1, true}, {31410000, 2, false}, {31120000, 1, true}, {1, 0, false}};
    for (const auto &c : codes)
        EXPECT_EQ(mapRscObjectCode(map, c.excode, c.local) != 0, c.defined) << c.excode << " " << c.local;

    ASSERT_EQ(mapGetListCount(map), 2);
    char16_t name[64];
    // Sheets count from 1, unlike layers. This call gives the sheet's title, while
    // mapGetListNameUn gives its nomenclature.
    ASSERT_TRUE(mapGetSheetNameUn(map, 2, name, 64));
    EXPECT_EQ(QString::fromUtf16(name), QStringLiteral("Лист второй"));
    ASSERT_TRUE(mapGetListNameUn(map, 1, name, 64));
    EXPECT_EQ(QString::fromUtf16(name), QStringLiteral("N-37-001"));

    // The frame as written; Gauss-Krueger zone 7 comes back as the kit's records.
    DFRAME frame{};
    ASSERT_TRUE(mapGetTotalBorder(map, &frame, 3));
    // X is the northing and Y the easting, the reverse of the order in the objects' WKT.
    EXPECT_EQ(frame.X1, 6200000);
    EXPECT_EQ(frame.Y2, 7301000);
    MAPREGISTEREX reg{};
    DATUMPARAM datum{};
    ELLIPSOIDPARAM ellipsoid{};
    ASSERT_TRUE(mapGetDocProjection(map, &reg, &datum, &ellipsoid));
    EXPECT_EQ(reg.MapProjection, 1);
    EXPECT_EQ(reg.EllipsoideKind, 1);
    EXPECT_EQ(reg.ZoneNumber, 7);
    // The central meridian of six-degree zone 7 is 7 * 6 - 3 = 39 degrees.
    EXPECT_NEAR(reg.AxisMeridian, 39 * Degree, 1e-12);
    EXPECT_EQ(reg.FalseEasting, 500000);
    mapCloseMap(map);
}
