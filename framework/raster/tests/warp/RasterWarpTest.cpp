// Warping by control points against gdal_translate -gcp and gdalwarp with
// the same options, and GDAL's own lists of what the warp can use.

#include <norvia/raster/RasterWarp.h>

#include <norvia/concurrent/ProgressHandler.h>
#include <norvia/cs/OrvexFactory.h>
#include <norvia/handles/Handles.h>
#include <norvia/testing/ShippedCoordSystems.h>
#include <norvia/testing/TestSupport.h>

#include <gdal.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <cmath>

using namespace norvia;

namespace {

// A 64 x 48 three-band GeoTIFF of a pattern no resampling keeps by chance.
QString makeImage(const QString &path)
{
    GDALDriverH tiff = GDALGetDriverByName("GTiff");
    // The file gets no geotransform and no coordinate system here, so the control points are the
    // only georeferencing a warp of it can have.
    handles::GdalDataset ds(GDALCreate(tiff, path.toUtf8().constData(), 64, 48, 3, GDT_Byte, nullptr));
    std::vector<unsigned char> row(64);
    // GDAL counts bands from 1.
    for (int band = 1; band <= 3; ++band)
        for (int y = 0; y < 48; ++y) {
            // The remainder keeps each sum within a byte, and the band factor makes the bands
            // differ: pixel (2, 3) is 14 + 39 + 6 = 59 in band 1 and 14 + 78 + 6 = 98 in band 2.
            for (int x = 0; x < 64; ++x)
                row[x] = static_cast<unsigned char>((x * 7 + y * 13 * band + x * y) % 251);
            EXPECT_EQ(GDALRasterIO(GDALGetRasterBand(ds.get(), band), GF_Write, 0, y, 64, 1, row.data(), 64, 1, GDT_Byte,
                                   0, 0),
                      CE_None);
        }
    return path;
}

// Ten points of a slightly curved map: every order and the spline solve.
QVector<dp::ControlPoint> points()
{
    QVector<dp::ControlPoint> list;
    // The four corner pixels come first, then six scattered inside or on the edge. A polynomial of
    // order 3 has ten coefficients per axis, so it needs all ten points.
    const std::array<QPointF, 10> pixels = {QPointF(0, 0),  QPointF(63, 0),  QPointF(0, 47), QPointF(63, 47),
                                            QPointF(32, 24), QPointF(10, 30), QPointF(50, 8), QPointF(20, 5),
                                            QPointF(45, 40), QPointF(5, 20)};
    // The squared term is what bends the map. Pixel (63, 0) lands at x = 30 + 0.63 + 0.03969 =
    // 30.66969 and y = 60 + 0.063 = 60.063, which a polynomial of order 1 can only approximate.
    for (const QPointF &p : pixels)
        list.append({p, QPointF(30 + p.x() * 0.01 + p.y() * 0.002 + p.x() * p.x() * 1e-5, 60 - p.y() * 0.01 + p.x() * 0.001)});
    return list;
}

// What the comparison looks at in a warped file. A width of 0 marks a file that could not be
// opened.
struct Raster
{
    int width = 0, height = 0, bands = 0;
    std::array<double, 6> transform{};
    QByteArray pixels;
    QString compression;
};

Raster readRaster(const QString &path)
{
    Raster r;
    handles::GdalDataset ds(GDALOpen(path.toUtf8().constData(), GA_ReadOnly));
    if (!ds)
        return r;
    r.width = GDALGetRasterXSize(ds.get());
    r.height = GDALGetRasterYSize(ds.get());
    r.bands = GDALGetRasterCount(ds.get());
    GDALGetGeoTransform(ds.get(), r.transform.data());
    // The bands lie one after the other, each row by row: in a 64 x 48 image band 2 starts at byte
    // 3072.
    r.pixels.resize(r.width * r.height * r.bands);
    for (int band = 1; band <= r.bands; ++band)
        EXPECT_EQ(GDALRasterIO(GDALGetRasterBand(ds.get(), band), GF_Read, 0, 0, r.width, r.height,
                               r.pixels.data() + (band - 1) * r.width * r.height, r.width, r.height, GDT_Byte, 0, 0),
                  CE_None);
    // GDAL has no such item for an uncompressed file and returns null, which becomes a null
    // string, so two uncompressed files compare equal.
    r.compression = QString::fromUtf8(GDALGetMetadataItem(ds.get(), "COMPRESSION", "IMAGE_STRUCTURE"));
    return r;
}

// Gives an empty array when the file cannot be opened.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Blocks until the program ends, for two minutes at most. A program that cannot be started, runs
// out of time or exits with a non-zero code adds a test failure carrying its error output, and the
// caller gets false to stop on.
bool run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << ": " << process.readAllStandardError().constData();
        return false;
    }
    return true;
}

// What gdalwarp writes for the same job.
QString gdalwarpOf(const QString &input, const QString &output, int method, const QString &resampling,
                   const QString &compression, const QString &system)
{
    // The job takes two steps, because gdalwarp reads control points from its input:
    // gdal_translate first wraps the image in a VRT that carries them, then gdalwarp warps that
    // VRT. The result is the output path, or an empty string when either step fails.
    QStringList translate = {QStringLiteral("-q"), QStringLiteral("-of"), QStringLiteral("VRT")};
    if (!system.isEmpty())
        translate << QStringLiteral("-a_srs") << system;
    // Seventeen significant digits are enough for a double to survive the trip through text
    // unchanged.
    for (const dp::ControlPoint &p : points())
        translate << QStringLiteral("-gcp") << QString::number(p.pixel.x(), 'g', 17) << QString::number(p.pixel.y(), 'g', 17)
                  << QString::number(p.map.x(), 'g', 17) << QString::number(p.map.y(), 'g', 17);
    const QString vrt = output + QStringLiteral(".vrt");
    if (!run(QStringLiteral("gdal_translate"), translate << input << vrt))
        return {};
    QStringList warp = {QStringLiteral("-q"), QStringLiteral("-r"), resampling};
    // Apart from the spline, the method number is itself the polynomial order.
    if (method == raster::ThinPlateSpline)
        warp << QStringLiteral("-tps");
    else
        warp << QStringLiteral("-order") << QString::number(method);
    if (!compression.isEmpty())
        warp << QStringLiteral("-co") << QStringLiteral("COMPRESS=") + compression;
    return run(QStringLiteral("gdalwarp"), warp << vrt << output) ? output : QString();
}

// GoogleTest builds a new fixture for each test, so SetUp writes the image anew and one test's
// files are not carried over through these members.
class RasterWarp : public ::testing::Test
{
protected:
    void SetUp() override
    {
        norvia::testing::shippedFactory();
        // The drivers must be registered before makeImage asks for GTiff by name.
        GDALAllRegister();
        input = makeImage(dir.filePath(QStringLiteral("image.tif")));
    }
    QDir dir{norvia::testing::newScratchDir()};
    QString input;
};

} // namespace

TEST_F(RasterWarp, WritesWhatGdalwarpWritesForTheSamePointsMethodResamplingAndCompression)
{
    struct Case
    {
        int method;
        // The number goes to our algorithm and the name to gdalwarp, so both must mean the same
        // GDAL resampling: 4 is lanczos, 3 would be cubicspline.
        int resampling;
        const char *name;
        const char *compression;
        bool withSystem;
    };
    const Case cases[] = {
        {1, 0, "near", "", false},        {1, 1, "bilinear", "LZW", true}, {2, 2, "cubic", "DEFLATE", true},
        {3, 4, "lanczos", "", false},     {raster::ThinPlateSpline, 1, "bilinear", "", true},
        {1, 5, "average", "PACKBITS", false},
    };
    const auto wgs84 = cs::OrvexFactory::defaultOrvexFactory()->createFromEpsg(4326);
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("method %1 %2 %3").arg(c.method).arg(c.name, c.compression).toStdString());
        const QString ours = dir.filePath(QStringLiteral("ours%1.tif").arg(n));
        // The counter moves on only here, so both outputs of a case share a number: ours0.tif and
        // theirs0.tif.
        const QString theirs = dir.filePath(QStringLiteral("theirs%1.tif").arg(n++));
        auto algorithm = raster::TransformAlgorithmFactory::create(c.method);
        ASSERT_NE(algorithm, nullptr);
        algorithm->setResampling(c.resampling);
        algorithm->setCompression(QString::fromLatin1(c.compression));
        algorithm->setOutputFormat(QStringLiteral("GTiff"));
        algorithm->setPoints(points());
        algorithm->setCoordSystem(c.withSystem ? wgs84 : nullptr);
        algorithm->run(input, ours, nullptr);
        ASSERT_FALSE(gdalwarpOf(input, theirs, c.method, QString::fromLatin1(c.name), QString::fromLatin1(c.compression),
                                c.withSystem ? wgs84->exportToWkt() : QString())
                         .isEmpty());
        const Raster a = readRaster(ours), b = readRaster(theirs);
        // An unopened output stops the test here, before its empty defaults are compared.
        ASSERT_GT(a.width, 0);
        EXPECT_EQ(a.width, b.width);
        EXPECT_EQ(a.height, b.height);
        EXPECT_EQ(a.bands, 3);
        // gdalwarp's points pass through a VRT file's text, ours stay doubles.
        for (int i = 0; i < 6; ++i)
            EXPECT_NEAR(a.transform[i], b.transform[i], 1e-12 * std::max(1.0, std::abs(b.transform[i]))) << i;
        // Compared as a plain truth value, so that a mismatch does not print thousands of bytes.
        EXPECT_TRUE(a.pixels == b.pixels);
        EXPECT_EQ(a.compression, b.compression);
    }
}

TEST_F(RasterWarp, RefusesToWriteOverItsInputAndLeavesNoOutputWhenCancelledOrFailing)
{
    const QByteArray before = fileBytes(input);
    auto algorithm = raster::TransformAlgorithmFactory::create(1);
    algorithm->setPoints(points());
    // The second path spells the same file differently, since QDir::filePath does not tidy the
    // "./" away; comparing path strings alone would not catch it.
    for (const QString &same : {input, dir.filePath(QStringLiteral("./image.tif"))}) {
        EXPECT_THROW(algorithm->run(input, same, nullptr), std::runtime_error) << same.toStdString();
        EXPECT_EQ(fileBytes(input), before);
    }

    // Cancelled before the run starts, so the outcome does not depend on timing.
    auto cancelled = std::make_shared<concurrent::ProgressHandler>();
    cancelled->cancel();
    const QString output = dir.filePath(QStringLiteral("cancelled.tif"));
    EXPECT_THROW(algorithm->run(input, output, cancelled), std::runtime_error);
    EXPECT_FALSE(QFile::exists(output));

    // Order 1 has three coefficients per axis, so two points cannot determine it.
    auto twoPoints = raster::TransformAlgorithmFactory::create(1);
    twoPoints->setPoints(points().mid(0, 2));
    EXPECT_THROW(twoPoints->run(input, output, nullptr), std::runtime_error);
    auto badFormat = raster::TransformAlgorithmFactory::create(1);
    badFormat->setPoints(points());
    badFormat->setOutputFormat(QStringLiteral("NoSuchDriver"));
    EXPECT_THROW(badFormat->run(input, output, nullptr), std::runtime_error);
    // Both failing runs above were given this same path, so one check covers them.
    EXPECT_FALSE(QFile::exists(output));
    // The polynomial orders stop at 3, and 0 is not the spline's number either.
    EXPECT_EQ(raster::TransformAlgorithmFactory::create(4), nullptr);
    EXPECT_EQ(raster::TransformAlgorithmFactory::create(0), nullptr);
}

TEST(RasterWarpLists, AreGdalsOwn)
{
    // This test has no fixture, so it registers the drivers itself.
    GDALAllRegister();
    QProcess formats;
    formats.start(QStringLiteral("gdalinfo"), {QStringLiteral("--formats")});
    ASSERT_TRUE(formats.waitForFinished(60000));
    // "  GTiff -raster- (rw+vs): GeoTIFF": the + says the driver creates files.
    QMap<QString, QString> creating;
    // Captures the driver's name, its capability flags and its description. The loose match around
    // "raster" also takes drivers that list further kinds, such as "-raster,vector-".
    const QRegularExpression line(QStringLiteral("^\\s*(\\S+) -[^(]*raster[^(]*- \\(([^)]*)\\): (.*)$"));
    for (const QString &text : QString::fromUtf8(formats.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const auto match = line.match(text);
        if (match.hasMatch() && match.captured(2).contains(QLatin1Char('+')))
            creating.insert(match.captured(1), match.captured(3).trimmed());
    }
    // Makes sure the output was really parsed; otherwise two empty maps would pass as equal.
    ASSERT_TRUE(creating.contains(QStringLiteral("GTiff")));
    EXPECT_EQ(raster::availableFormats(), creating);

    const QStringList compressions = raster::availableCompression();
    for (const char *name : {"NONE", "LZW", "DEFLATE", "PACKBITS", "JPEG"})
        EXPECT_TRUE(compressions.contains(QString::fromLatin1(name))) << name;

    const QMap<int, QString> resampling = raster::availableResampleMethodsExtended();
    EXPECT_EQ(resampling.value(GRA_Bilinear), QStringLiteral("bilinear"));
    EXPECT_EQ(resampling.value(GRA_Q3), QStringLiteral("q3"));
    // GDAL's resampling numbers have a gap at 7, between mode (6) and max (8).
    EXPECT_FALSE(resampling.contains(7));
    // QMap gives its keys in ascending order, so the spline's number has to be below 1 for this
    // list to match.
    EXPECT_EQ(raster::availableTransformMethods().keys(), (QList<int>{raster::ThinPlateSpline, 1, 2, 3}));
}
