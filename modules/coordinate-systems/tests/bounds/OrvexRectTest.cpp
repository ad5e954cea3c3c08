/*
 * Checks how a bounding rectangle is found for a coordinate system clause. A Bounds part written
 * in the clause wins, then a matching catalogue row, and without either the rectangle is worked
 * out from the projection and its parameters. Most tests go through the catalogue of the shipped
 * factory, while the loading test fills a table of its own from small files. Captured log messages
 * tell apart cases whose rectangles alone would not show which path was taken.
 */
#include <norvia/testing/QtPrinters.h>
#include "../support/ShippedFactory.h"

#include "norvia/cs/OrvexRect.h"

#include <norvia/Logger.h>

#include <QFile>

using namespace norvia::cs;
using norvia::cs::testing::ShippedFactoryTest;
using norvia::log::Level;
using norvia::log::LogCapture;

namespace {

// A clause without Bounds, so tests can append them. It has a row in the shipped catalogue and in
// the file written by LoadingFiles.
const QString kGk7 = QStringLiteral("Earth Projection 8, 1001, \"m\", 39, 0, 1, 7500000, 0");

class Bounds : public ShippedFactoryTest
{
protected:
    const OrvexRect &catalogue() const { return *factory().orvexRect(); }
};

// Returns the folder, not the file, because initFromXML takes a folder and adds the fixed file
// name itself. The bytes go out unchanged, which keeps a byte order mark or broken XML intact, and
// the file is closed on return, before the caller reads it.
QString writeCatalogue(const QByteArray &content)
{
    const QString dir = norvia::testing::newScratchDir();
    QFile file(dir + QStringLiteral("/cs_mbr.xml"));
    file.open(QIODevice::WriteOnly);
    file.write(content);
    return dir;
}

} // namespace

TEST_F(Bounds, ClauseBoundsComeFirst)
{
    EXPECT_EQ(catalogue().rect(kGk7 + " Bounds (-100, -50) (100, 50)"), QRectF(-100, -50, 200, 100));
    // Corners may come in either order: the smaller x, -100, becomes the left edge and the width
    // stays 200.
    EXPECT_EQ(catalogue().rect(kGk7 + " Bounds (100, 50) (-100, -50)"), QRectF(-100, -50, 200, 100));
}

TEST_F(Bounds, ShippedRows)
{
    // These answers come from rows. The fallback gives DefaultRectLatLonTorvel for the first
    // clause, as FallbackRule shows.
    for (const char *clause : {"Earth Projection 1, 104", "Earth Projection 1, 1001", "CoordSys Earth Projection 1, 0"})
        EXPECT_EQ(catalogue().rect(QString::fromLatin1(clause)), OrvexRect::DefaultRectLatLon) << clause;
    // A generated row: the area of use of Pulkovo 1942 zone 7 in its own metres.
    const QRectF gk = catalogue().rect(kGk7);
    // The false easting is 7500000, so both edges must lie within 300000 m of the central
    // meridian. QRectF's top is the smaller y, here the southern edge.
    EXPECT_GT(gk.left(), 7200000);
    EXPECT_LT(gk.right(), 7800000);
    EXPECT_GT(gk.top(), 4000000);
    // The same projection on another ellipsoid is another row.
    EXPECT_NE(catalogue().rect("Earth Projection 8, 104, \"m\", 39, 0, 1, 7500000, 0"), gk);
    // The edges lie evenly about the false easting: (-26361414.17 + 27761414.17) / 2 = 700000.
    EXPECT_EQ(catalogue().rect("Earth Projection 8, 74, \"ft\", -110.1666666667, 31, 0.9999, 700000, 0"),
              QRectF(QPointF(-26361414.1707081, -44066918.5002725), QPointF(27761414.1707081, 21556214.9175316)));
}

TEST_F(Bounds, FallbackRule)
{
    // Projection 8 reaches 60 degrees to each side of its central meridian: 39 - 60 = -21, width
    // 120. Projection 31 in metres reaches 1e8 around its false easting: 500000 - 100000000 =
    // -99500000.
    struct Case
    {
        const char *clause;
        QRectF rect;
    } cases[] = {
        {"NonEarth Units \"m\"", OrvexRect::DefaultRectNonEarth},
        {"Earth Projection 1, 104", OrvexRect::DefaultRectLatLonTorvel},
        {"Earth Projection 10, 104, \"m\", 0", QRectF(-360, -85.05112878, 720, 170.10225756)},
        {"Earth Projection 3, 104, \"m\", 0, 0, 30, 60, 0, 0", QRectF(-360, -85, 720, 170)},
        {"Earth Projection 8, 104, \"m\", 39, 0, 1, 500000, 0", QRectF(-21, -90, 120, 180)},
        {"Earth Projection 31, 104, \"m\", 0, 0, 1, 500000, 0", QRectF(-99500000, -100000000, 200000000, 200000000)},
        {"Earth Projection 31, 104, \"km\", 0, 0, 1, 500, 0", QRectF(500 - 1e11, -1e11, 2e11, 2e11)},
        {"Earth Projection 2, 104, \"m\", 0, 2", QRectF(-360, -90, 720, 180)},
        {"Earth Projection 2, 104, \"m\", 0, 2.5", QRectF(-360, -87.5, 720, 180)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(OrvexRect::rectMifalAlgorithm(QString::fromLatin1(c.clause)), c.rect) << c.clause;

    // With a system the world rectangle is projected; when that fails it stays as it is.
    const CoordSystemPtr utm = factory().createFromPrj("Earth Projection 8, 104, \"m\", 39, 0, 0.9996, 500000, 0");
    const QRectF projected = OrvexRect::rectMifalAlgorithm(utm->prjStr(), utm.get());
    // In degrees the width would be 120, so a value this large shows that projection took place.
    EXPECT_GT(projected.width(), 1e6);
    CoordSystem unusable;
    EXPECT_EQ(OrvexRect::rectMifalAlgorithm(utm->prjStr(), &unusable), QRectF(-21, -90, 120, 180));
}

TEST_F(Bounds, EmptyCatalogueAndUnmatchedSystems)
{
    const OrvexRect empty;
    // One capture serves the whole test, so the checks that the message is absent must stay ahead
    // of the call that logs it.
    LogCapture capture;
    EXPECT_EQ(empty.rect(QStringLiteral("Earth Projection 1, 104")), OrvexRect::DefaultRectLatLonTorvel);
    EXPECT_EQ(empty.rect(QStringLiteral("NonEarth Units \"m\"")), OrvexRect::DefaultRectNonEarth);
    EXPECT_FALSE(capture.contains(Level::Info, QStringLiteral("Не могу рассчитать")));

    EXPECT_EQ(catalogue().rect(QStringLiteral("NonEarth Units \"m\"")), OrvexRect::DefaultRectNonEarth);
    EXPECT_FALSE(capture.contains(Level::Info, QStringLiteral("Не могу рассчитать")));
    // A central meridian of 39.5 matches no row. The rectangle is ignored, as the message is what
    // counts here.
    catalogue().rect(QStringLiteral("Earth Projection 8, 104, \"m\", 39.5, 0, 1, 500000, 0"));
    EXPECT_TRUE(capture.contains(Level::Info, QStringLiteral("Не могу рассчитать ограничивающий прямоугольник для КС (")));
}

// Bad text gives a null rectangle, whereas a null system pointer throws.
TEST_F(Bounds, Failures)
{
    LogCapture capture;
    EXPECT_EQ(catalogue().rect(QString()), QRectF());
    EXPECT_TRUE(capture.contains(Level::Error, QStringLiteral("Строка с координатной системой пустая")));
    EXPECT_EQ(catalogue().rect(QStringLiteral("Earth Projection 99, 104")), QRectF());
    EXPECT_THROW(catalogue().rect(static_cast<const CoordSystem *>(nullptr)), std::invalid_argument);
}

TEST(BoundsDefaults, DefaultRectangles)
{
    EXPECT_TRUE(OrvexRect::isDefaultRectLatLong(QRectF(-360, -90, 720, 180)));
    // A rectangle reaching past the whole world still counts as the default, but -180 to 180 does
    // not.
    EXPECT_TRUE(OrvexRect::isDefaultRectLatLong(QRectF(-1000, -1000, 2000, 2000)));
    EXPECT_FALSE(OrvexRect::isDefaultRectLatLong(QRectF(-180, -90, 360, 180)));
    EXPECT_TRUE(OrvexRect::isDefaultRectNonEarth(QRectF(-1e7, -1e7, 2e7, 2e7)));
    EXPECT_FALSE(OrvexRect::isDefaultRectNonEarth(QRectF(-1e7, -1e7, 2e7, 1e7)));
}

TEST_F(Bounds, LoadingFiles)
{
    OrvexRect own;
    LogCapture capture;
    EXPECT_FALSE(own.initFromXML(QDir(norvia::testing::newScratchDir())));
    EXPECT_TRUE(capture.contains(Level::Error, QStringLiteral("Не могу открыть файл 'cs_mbr.xml'")));

    // Truncated XML still counts as loaded, with no rows; false is returned when the file cannot
    // be opened.
    EXPECT_TRUE(own.initFromXML(QDir(writeCatalogue("<orvex><cs prj=\"1\""))));
    EXPECT_EQ(own.size(), 0);

    // The row nested in another element is not counted, which leaves two. The second row omits pp1
    // and pp4, and these match 0 in a clause.
    const QString dir = writeCatalogue(
        "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<orvex>\n<!-- a comment -->\n"
        "<cs prj=\"8\" el=\"3\" u=\"7\" pp0=\"39\" pp1=\"0\" pp2=\"1\" pp3=\"7500000\" pp4=\"0\" pp5=\"0\" datum=\"1001\" "
        "sx=\"24\" sy=\"-123\" sz=\"-94\" dp0=\"-0.02\" dp1=\"0.25\" dp2=\"0.13\" dp3=\"1.1\" dp4=\"0\" "
        "xmin=\"1\" ymin=\"2\" xmax=\"3\" ymax=\"4\"/>\n<other><cs prj=\"1\"/></other>\n"
        "<cs prj=\"8\" el=\"0xff\" u=\"\" pp0=\"39\" pp2=\"1\" pp3=\"7500000\" xmin=\"10\" ymin=\"20\" xmax=\"30\" ymax=\"40\"/>\n"
        "</orvex>\n");
    EXPECT_TRUE(own.initFromXML(QDir(dir)));
    EXPECT_EQ(own.size(), 2);
    EXPECT_TRUE(capture.contains(Level::Info, QStringLiteral("CS MBRs loaded from cs_mbr.xml=2")));
    // Both rows fit this clause, and the exact one, also first in the file, answers. Corners (1,
    // 2) and (3, 4) give width and height 2.
    EXPECT_EQ(own.rect(kGk7), QRectF(1, 2, 2, 2));
    // The wildcard row takes every ellipsoid and unit.
    EXPECT_EQ(own.rect("Earth Projection 8, 104, \"ft\", 39, 0, 1, 7500000, 0"), QRectF(10, 20, 20, 20));
    // Loading again replaces the rows; appending would give 4.
    EXPECT_TRUE(own.initFromXML(QDir(dir)));
    EXPECT_EQ(own.size(), 2);
    own.clear();
    EXPECT_EQ(own.size(), 0);
}
