// The sign of a kit object's kind as an icon: the kind's figure in its
// colour, the map's background transparent; nothing for no object.

#include <norvia/panorama/PanoramaInterface.h>

#include <norvia/testing/KitFixtures.h>
#include <norvia/testing/TestSupport.h>

#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

using namespace norvia;
namespace kit = norvia::testing::kit;

TEST(KitObjectIcons, TheKindsSignOverATransparentBackground)
{
    kit::VectorMap fixture;
    fixture.sheets = {{QStringLiteral("N-37"), QStringLiteral("Лист")}};
    fixture.layers = QStringList{QStringLiteral("Гидрография")};
    // The lowest byte of a colour is red: 0x00C81E1E has C8, or 200, in the place of blue and 1E,
    // or 30, in the other two, which gives the (30, 30, 200) expected below.
    fixture.classifier = {{0, 100, 1, QStringLiteral("Озеро"), 0x00C81E1E}, {0, 200, 2, QStringLiteral("Родник"), 0x0000FF00}};
    // The third object has the code 999, which the classifier doesn't list. It exists in the map
    // but has no sign to draw.
    fixture.objects = {
        {QStringLiteral("POLYGON((7300100 6200100,7300200 6200100,7300200 6200200,7300100 6200100))"), 1, 1, 0, 100, 1,
         QString(), {}},
        {QStringLiteral("POINT(7300500 6200500)"), 2, 1, 0, 200, 2, QString(), {}},
        {QStringLiteral("POINT(7300600 6200600)"), 3, 1, 0, 999, 2, QString(), {}},
    };
    const QString path = QDir(norvia::testing::newScratchDir()).filePath(QStringLiteral("знаки.map"));
    ASSERT_TRUE(kit::writeVectorMap(path, fixture));
    PanoramaInterface kitMap;
    ASSERT_TRUE(kitMap.openMapFile(path));
    // A grey that neither sign uses, so a corner that is let through can't be mistaken for part of
    // a figure.
    kitMap.setBackColor(QColor(224, 224, 224));

    struct Case
    {
        const char *what;
        long key;
        int size;
        QRgb centre;
        // Whether pixel (0, 0) is fully opaque: an area reaches the corner of the icon, a round
        // dot doesn't.
        bool cornerShown;
    };
    const Case cases[] = {
        {"an area fills the square, its border shown", 1, 24, qRgb(30, 30, 200), true},
        {"a point is a dot, the corners let through", 2, 16, qRgb(0, 255, 0), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A fixed format with alpha, so that the colour and the transparency can be read exactly
        // whatever format the pixmap gives.
        const QImage icon = kitMap.getObjectIcon(c.key, c.size).toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(icon.size(), QSize(c.size, c.size));
        EXPECT_EQ(icon.pixel(c.size / 2, c.size / 2), c.centre);
        EXPECT_EQ(qAlpha(icon.pixel(0, 0)) == 255, c.cornerShown);
    }
    EXPECT_TRUE(kitMap.getObjectIcon(3, 16).isNull()) << "a kind the classifier lacks";
    EXPECT_TRUE(kitMap.getObjectIcon(77, 16).isNull()) << "no such object";
    kitMap.closeMap();
    // Object 1 gave an icon while the map was open, so the empty one here is due to the closing.
    EXPECT_TRUE(kitMap.getObjectIcon(1, 16).isNull());
}
