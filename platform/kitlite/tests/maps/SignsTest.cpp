// Signs of classifier kinds painted as examples: each kind its figure in
// its base colour over the map's background, at the example scale.

#include <norvia/testing/KitFixtures.h>
#include <norvia/testing/TestSupport.h>

#include <kitlite/mapapi.h>

#include <QDir>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

namespace kit = norvia::testing::kit;

TEST(KitSigns, EachKindPaintsItsFigureInItsColour)
{
    kit::VectorMap fixture;
    fixture.sheets = {{QStringLiteral("N-37"), QStringLiteral("Лист")}};
    fixture.layers = QStringList{QStringLiteral("Всё")};
    // Colours are written as 0x00BBGGRR: the 0x00FF0000 given to the area and the line has to come
    // out as qRgb(0, 0, 255) below, and 0x000000FF as qRgb(255, 0, 0).
    const int red = 0x000000FF, blue = 0x00FF0000;
    // The second and third numbers are the excode and the localization by which the kinds are
    // looked up later. The last kind has -1 for its colour, which leaves it without a base colour.
    fixture.classifier = {{0, 1, 1, QStringLiteral("Озеро"), blue}, {0, 2, 2, QStringLiteral("Пункт"), red},
                          {0, 3, 0, QStringLiteral("Река"), blue}, {0, 4, 1, QStringLiteral("Пустошь"), -1}};
    const QString path = QDir(norvia::testing::newScratchDir()).filePath(QStringLiteral("знаки.map"));
    ASSERT_TRUE(kit::writeVectorMap(path, fixture));
    const HMAP map = mapOpenData(QFile::encodeName(path).constData(), KIT_ACCESS_READ);
    ASSERT_NE(map, 0);
    // This grey is qRgb(224, 224, 224), the rim expected where a figure leaves the corner free.
    mapSetBackColor(map, 0x00E0E0E0);
    const HMAP rsc = mapGetRscIdent(map, map);
    ASSERT_EQ(rsc, map);

    struct Case
    {
        const char *what;
        int excode, local;
        int micrometres;
        QRgb centre, rim;
    };
    const Case cases[] = {
        {"an area fills its square", 1, 1, 5000, qRgb(0, 0, 255), qRgb(0, 0, 0)},
        {"a point is a dot", 2, 2, 3000, qRgb(255, 0, 0), qRgb(224, 224, 224)},
        {"a line crosses the middle", 3, 0, 5000, qRgb(0, 0, 255), qRgb(224, 224, 224)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const int code = mapRscObjectCode(map, c.excode, c.local);
        ASSERT_NE(code, 0);
        IMAGESIZE size{};
        ASSERT_TRUE(mapGetRscImageSize(rsc, code, &size, 0, 0));
        EXPECT_EQ(size.Width, c.micrometres);
        // 32 pixels for the sign: its own length at 100 % is this many pixels.
        const double pixels = mapScreenMeter2Pixel(c.micrometres * 1e-6);
        // The scale is in percent. If a sign took 20 pixels at 100 %, 32 * 100 / 20 = 160 % would
        // stretch it to the 32 pixels of the square.
        ASSERT_TRUE(mapSetRscExampleScale(rsc, int(std::lround(32 * 100 / pixels))));
        QImage image(32, 32, QImage::Format_RGB32);
        // Green is neither a figure's colour nor the background, so a pixel the painter never
        // touched fails the comparisons.
        image.fill(Qt::green);
        // The description points into the image's own pixels, so painting writes straight into the
        // image. A row is 32 * 4 = 128 bytes.
        XIMAGEDESC description{reinterpret_cast<char *>(image.bits()), 32, 32, 32, 4, 32 * 4};
        const RECT square{0, 0, 32, 32};
        ASSERT_TRUE(mapPaintExampleObjectByFuncToXImage(map, &description, &square, mapGetRscObjectFunction(rsc, code),
                                                        mapGetRscObjectParameters(rsc, code), 0, nullptr, 0, c.local));
        EXPECT_EQ(image.pixel(16, 16), c.centre);
        // The top left corner: the area's black border, the background elsewhere.
        EXPECT_EQ(image.pixel(0, 0), c.rim);
    }
    // The base colour as the classifier holds it; a kind without one answers 0xFF000000.
    EXPECT_EQ(mapGetRscObjectBaseColor(rsc, mapRscObjectCode(map, 1, 1), 1), std::uint32_t(blue));
    EXPECT_EQ(mapGetRscObjectBaseColor(rsc, mapRscObjectCode(map, 4, 1), 1), 0xFF000000u);
    // With no pixels to write to, painting has to answer false.
    XIMAGEDESC wrong{nullptr, 8, 8, 32, 4, 32};
    const RECT square{0, 0, 8, 8};
    EXPECT_FALSE(mapPaintExampleObjectByFuncToXImage(map, &wrong, &square, 129, "", 0, nullptr, 0, 1));
    EXPECT_EQ(mapGetRscObjectFunction(rsc, 99), 0);
    // Read straight after the failed lookup, before another call can change the error.
    EXPECT_EQ(mapGetAccessError(), KIT_CODE_NOT_FOUND);
    mapCloseMap(map);
}
