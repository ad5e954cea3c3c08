/*
 * Compares MGRS strings with those of GeographicLib's GeoConvert tool, run as a separate process,
 * and then checks string lengths, rejected input and projected sources. The points crowd around
 * cell, zone and band edges, where a tiny error changes the text. Rejected input gives an empty
 * string, and the log tells a point out of range, which is no error, from a wrong precision, which
 * is.
 */
#include "../support/ShippedFactory.h"

#include "norvia/cs/CoordTransform.h"
#include "norvia/cs/Mgrs.h"

#include <norvia/Logger.h>

#include <QProcess>

using namespace norvia::cs;
using norvia::cs::testing::ShippedFactoryTest;

namespace {

// GeographicLib's references; its precision counts from metres (0 is 5 digits).
QStringList geoConvert(const QVector<QPointF> &lonLat, int precision)
{
    // GeoConvert reads latitude before longitude, hence y first; 17 significant digits carry a
    // double over unchanged.
    QByteArray input;
    for (const QPointF &p : lonLat)
        input += QByteArray::number(p.y(), 'g', 17) + ' ' + QByteArray::number(p.x(), 'g', 17) + '\n';
    QProcess process;
    process.start(QStringLiteral("GeoConvert"), {QStringLiteral("-m"), QStringLiteral("-p"), QString::number(precision - 5)});
    process.write(input);
    // The tool reads until its input ends, so without this it would keep waiting for more lines.
    process.closeWriteChannel();
    process.waitForFinished(30000);
    return QString::fromLatin1(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

class MgrsTest : public ShippedFactoryTest
{
};

} // namespace

TEST_F(MgrsTest, AgreesWithGeoConvertNearCellEdges)
{
    // Positions a few centimetres to either side of 100 km, 10 km, 1 km, 1 m and 1 dm lines of zone 37.
    const CoordTransform utm(factory().createFromEpsg(32637), factory().createFromEpsg(4326));
    // Besides cities, these straddle the zone line at 36 degrees and the U/V band line at 56. At
    // 3.99, 60.5 the widened zone 32V replaces zone 31, and longitude 200 has to wrap to -160.
    QVector<QPointF> points{{37.6173, 55.7558}, {-73.9857, 40.7484}, {151.2093, -33.8688}, {3.99, 60.5}, {15, 78},
                            {36.0000001, 50}, {35.9999999, 50}, {39, 55.9999999}, {39, 56.0000001}, {200, 10}};
    for (const double edge : {400000.0, 410000.0, 501000.0, 500001.0, 500000.1})
        for (const double offset : {-0.03, 0.03}) {
            QPointF geo;
            // The offset moves both axes, so 400000 gives 399999.97 and 400000.03, with the
            // northing crossing 6200000 as well.
            ASSERT_TRUE(utm.forward(QPointF(edge + offset, 6200000.0 + offset), geo));
            points.append(geo);
        }
    Mgrs mgrs(factory().LatLongCoordSystem());
    for (const int precision : {0, 4, 5}) {
        SCOPED_TRACE(precision);
        mgrs.setPrecision(precision);
        const QStringList expected = geoConvert(points, precision);
        // Results are paired by index, so a failed run or a lost line must stop the test here.
        ASSERT_EQ(expected.size(), points.size());
        for (int i = 0; i < points.size(); ++i)
            EXPECT_EQ(mgrs.getMGRSString(points[i]), expected[i]) << points[i].x() << " " << points[i].y();
    }
}

TEST_F(MgrsTest, LengthsWindowAndPrecisionError)
{
    Mgrs mgrs(factory().LatLongCoordSystem());
    // Zone, band and two square letters take 5 characters, and each precision step adds two
    // digits: 13 means a default of 4, and 5 gives 15.
    EXPECT_EQ(mgrs.getMGRSString(37.6173, 55.7558).size(), 13);
    mgrs.setPrecision(0);
    EXPECT_EQ(mgrs.getMGRSString(37.6173, 55.7558).size(), 5);
    mgrs.setPrecision(5);
    EXPECT_EQ(mgrs.getMGRSString(QPointF(37.6173, 55.7558)).size(), 15);
    EXPECT_EQ(mgrs.coordSystem(), factory().LatLongCoordSystem());

    norvia::log::LogCapture capture;
    // Longitude 400 is refused quietly, while 200 below is still accepted.
    EXPECT_EQ(mgrs.getMGRSString(400, 10), QString());
    EXPECT_FALSE(capture.contains(norvia::log::Level::Error, "mgrs"));
    EXPECT_FALSE(mgrs.getMGRSString(200, 10).isEmpty());

    // The setter reports nothing; the bad precision shows only at the next conversion, as an empty
    // string and a logged error.
    mgrs.setPrecision(6);
    EXPECT_EQ(mgrs.getMGRSString(37.6173, 55.7558), QString());
    EXPECT_TRUE(capture.contains(norvia::log::Level::Error, "mgrs: Точность должна быть между 0 и 5 включительно"));
    EXPECT_EQ(mgrs.errorMsg(3), QStringLiteral("Неизвестный код ошибки 3"));
}

TEST_F(MgrsTest, ProjectedPointsGoThroughTheTransformation)
{
    // Central meridian 39, scale 0.9996 and false easting 500000 match UTM zone 37N, so the
    // expected prefix is known.
    const CoordSystemPtr utm = factory().createFromPrj(
        QStringLiteral("CoordSys Earth Projection 8, 104, \"m\", 39, 0, 0.9996, 500000, 0 Bounds (0, 0) (1000000, 9000000)"));
    Mgrs projected(utm);
    Mgrs geographic(factory().LatLongCoordSystem());
    EXPECT_EQ(projected.coordSystem(), utm);
    QPointF geo;
    ASSERT_TRUE(CoordTransform(utm, factory().LatLongCoordSystem()).forward(QPointF(412345.6, 6180000.4), geo));
    // At the default precision cells are 10 m wide, and the point lies at least 0.4 m from their
    // edges, so rounding in the transformation can't change a digit.
    EXPECT_EQ(projected.getMGRSString(412345.6, 6180000.4), geographic.getMGRSString(geo));
    EXPECT_TRUE(projected.getMGRSString(412345.6, 6180000.4).startsWith(QLatin1String("37U")));

    norvia::log::LogCapture capture;
    // An easting of -5 lies outside the Bounds clause, which starts at 0.
    EXPECT_EQ(projected.getMGRSString(-5, 6180000), QString());
    EXPECT_FALSE(capture.contains(norvia::log::Level::Error, "mgrs"));
}
