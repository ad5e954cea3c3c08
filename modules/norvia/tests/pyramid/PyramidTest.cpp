// Which rasters are offered a pyramid, and the pyramid the builder writes,
// compared with GDAL's own tools run on the same raster.

#include <norvia/app/RetileGpkg.h>

#include <norvia/handles/Handles.h>
#include <norvia/testing/TestSupport.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <vector>

using namespace norvia;
using namespace norvia::testing;

namespace {

// A raster written by GDAL's Python; `script` gets `path` as its target.
void python(const QString &script)
{
    // A fatal assertion here leaves only this helper. The calling test is marked as failed but
    // carries on, so later failures in it may just follow from a raster that was not written.
    ASSERT_EQ(QProcess::execute(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script}), 0) << script.toStdString();
}

// The options and the transform are Python literals pasted into the script as code. An empty
// transform becomes None, and then neither a geotransform nor a projection is set.
QString gdalPy(const QString &path, int width, int height, const QString &format = QStringLiteral("GTiff"),
               const QString &options = QStringLiteral("[]"), const QString &transform = QStringLiteral("(30, 0.001, 0, 60, 0, -0.001)"),
               bool overviews = false)
{
    // Each arg call fills the lowest markers still open, so the order must stay: format and path,
    // width, height, then the last three. Up to 4,000,000 pixels the raster is filled with (row +
    // column) mod 251, so row 200, column 100 holds 49. That makes neighbouring pixels differ and
    // the checksums meaningful. Larger rasters stay unwritten.
    return QStringLiteral("from osgeo import gdal, osr\n"
                          "import numpy\n"
                          "ds = gdal.GetDriverByName('%1').Create('%2', %3, %4, 1, gdal.GDT_Byte, %5)\n"
                          "t = %6\n"
                          "if t: ds.SetGeoTransform(t)\n"
                          "srs = osr.SpatialReference(); srs.ImportFromEPSG(4326)\n"
                          "if t: ds.SetProjection(srs.ExportToWkt())\n"
                          "if %3 * %4 <= 4000000:\n"
                          "    a = (numpy.indices((%4, %3)).sum(axis=0) % 251).astype('uint8')\n"
                          "    ds.GetRasterBand(1).WriteArray(a)\n"
                          "%7"
                          "ds = None\n")
        .arg(format, path)
        .arg(width)
        .arg(height)
        .arg(options, transform.isEmpty() ? QStringLiteral("None") : transform,
             overviews ? QStringLiteral("ds.BuildOverviews('NEAREST', [2])\n") : QString());
}

// The suffix changes only the file name: the content is GeoTIFF in every case. The jp2, ecw, gpkg
// and sqlite rows therefore show that such files are excluded by suffix, whatever is inside.
struct RecommendCase
{
    // Becomes part of the test's name, so it must be unique and made of letters and digits.
    const char *name;
    const char *suffix;
    int width;
    int height;
    qint64 resizeTo; // 0: as written
    bool overviews;
    bool expected;
    // How many lines of reasons are expected, one for each limit exceeded; zero when no pyramid is
    // recommended.
    int reasonLines;
};

class Recommendation : public ::testing::TestWithParam<RecommendCase>
{
};

} // namespace

TEST_P(Recommendation, FollowsSizeAndPixelsAndNeverTheExcludedKinds)
{
    const RecommendCase &c = GetParam();
    const QString path = QDir(newScratchDir()).filePath(QStringLiteral("растр.") + QLatin1String(c.suffix));
    // Sparse files keep the big cases cheap: even 50,000 × 50,000 pixels take little disk space,
    // since no pixel is written.
    python(gdalPy(path, c.width, c.height, QStringLiteral("GTiff"), QStringLiteral("['SPARSE_OK=TRUE', 'TILED=YES']"),
                  QStringLiteral("(30, 0.001, 0, 60, 0, -0.001)"), c.overviews));
    // Growing the file changes its length but not the raster's dimensions, so the limit on file
    // size can be tested apart from the one on pixels.
    if (c.resizeTo > 0) {
        QFile file(path);
        ASSERT_TRUE(file.resize(c.resizeTo));
    }
    QString reasons;
    EXPECT_EQ(isRetileRecommended(QFileInfo(path), reasons), c.expected);
    // The reasons are separated by carriage returns. Splitting an empty string would give one
    // empty entry, so that case is handled apart to count as zero lines.
    const QStringList lines = reasons.isEmpty() ? QStringList() : reasons.split(QChar(13));
    EXPECT_EQ(lines.size(), c.reasonLines) << reasons.toStdString();
    // The product is taken in 64 bits: 50,000 × 50,000 is 2,500,000,000, beyond the 2,147,483,647
    // a 32-bit int can hold.
    if (c.width * qint64(c.height) > 100000000 && c.expected) {
        EXPECT_TRUE(reasons.contains(QStringLiteral("Размер изображения %1 x %2 пикселей.").arg(c.width).arg(c.height)));
    }
}

// LargeFile has exactly 100,000,000 pixels, which is not past the limit, so its one reason is the
// file size of 629,145,600 bytes. Both exceeds the two limits and gives two lines. WithOverviews
// has as many pixels as ManyPixels and is refused only for the overviews it already has.
INSTANTIATE_TEST_SUITE_P(
    Files, Recommendation,
    ::testing::Values(RecommendCase{"Small", "tif", 1000, 1000, 0, false, false, 0},
                      RecommendCase{"LargeFile", "tif", 10000, 10000, 600LL * 1024 * 1024, false, true, 1},
                      RecommendCase{"ManyPixels", "tif", 20000, 20000, 0, false, true, 1},
                      RecommendCase{"Both", "tif", 20000, 20000, 600LL * 1024 * 1024, false, true, 2},
                      RecommendCase{"PixelsPastThirtyTwoBits", "tif", 50000, 50000, 0, false, true, 1},
                      RecommendCase{"WithOverviews", "tif", 20000, 20000, 0, true, false, 0},
                      RecommendCase{"Jp2", "jp2", 20000, 20000, 0, false, false, 0},
                      RecommendCase{"Ecw", "ecw", 20000, 20000, 0, false, false, 0},
                      RecommendCase{"Gpkg", "gpkg", 20000, 20000, 0, false, false, 0},
                      RecommendCase{"Sqlite", "sqlite", 20000, 20000, 0, false, false, 0}),
    [](const ::testing::TestParamInfo<RecommendCase> &param) { return std::string(param.param.name); });

TEST(Recommendation, AFileGdalCannotOpenOrWithoutBandsIsNotRecommended)
{
    const QString dir = newScratchDir();
    const QString junk = QDir(dir).filePath(QStringLiteral("junk.tif"));
    QFile file(junk);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a raster");
    file.close();
    // The junk is grown to the size at which LargeFile is recommended, so the refusal must come
    // from GDAL failing to open it and not from a small file.
    ASSERT_TRUE(file.resize(600LL * 1024 * 1024));
    QString reasons;
    EXPECT_FALSE(isRetileRecommended(QFileInfo(junk), reasons));
    // A VRT of no band at all.
    const QString empty = QDir(dir).filePath(QStringLiteral("empty.vrt"));
    QFile vrt(empty);
    ASSERT_TRUE(vrt.open(QIODevice::WriteOnly));
    // The declared size of 20,000 × 20,000 would be enough for a recommendation; only the lack of
    // bands stands against it.
    vrt.write("<VRTDataset rasterXSize=\"20000\" rasterYSize=\"20000\"></VRTDataset>");
    vrt.close();
    EXPECT_FALSE(isRetileRecommended(QFileInfo(empty), reasons));
    // The same string went through both calls, so this also shows that neither left a reason
    // behind.
    EXPECT_TRUE(reasons.isEmpty());
}

namespace {

// gdalinfo -checksum's checksums of band 1: the image's, then each overview's.
QStringList checksums(const QString &path)
{
    QProcess info;
    info.start(QStringLiteral("gdalinfo"), {QStringLiteral("-checksum"), path});
    info.waitForFinished(120000);
    const QString text = QString::fromUtf8(info.readAllStandardOutput());
    QStringList found;
    const QRegularExpression checksum(QStringLiteral("Checksum=(\\d+)"));
    // The first match is the image's own checksum. If gdalinfo fails or prints none, an empty
    // string is still added, so the list never comes back empty and callers have to check its
    // length.
    found << checksum.match(text).captured(1);
    const QRegularExpression overviews(QStringLiteral("Overviews checksum: ([\\d, ]+)"));
    for (const QString &value : overviews.match(text).captured(1).split(QLatin1Char(','), Qt::SkipEmptyParts))
        found << value.trimmed();
    return found;
}

// Takes the first block size gdalinfo prints, which is that of the full image and not of an
// overview. The result is empty when there is no match.
QString blockOf(const QString &path)
{
    QProcess info;
    info.start(QStringLiteral("gdalinfo"), {path});
    info.waitForFinished(120000);
    const QRegularExpression block(QStringLiteral("Block=(\\d+x\\d+)"));
    return block.match(QString::fromUtf8(info.readAllStandardOutput())).captured(1);
}

// Hidden files are included and the order is fixed by name, so two listings can be compared
// directly and a stray sidecar file such as .aux.xml shows up as a difference.
QStringList folder(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace

TEST(RetileGpkg, GeoTiffEqualsGdalTranslateAndAddoAndLeavesTheSourceFolderAlone)
{
    const QString dir = newScratchDir();
    const QString source = QDir(dir).filePath(QStringLiteral("исходный.tif"));
    // Neither side is a multiple of 256: 1500 × 1100 needs 6 by 5 tiles, the last column and row
    // only partly filled, so edge tiles are covered too.
    python(gdalPy(source, 1500, 1100));
    const QStringList before = folder(dir);
    // The result goes to a scratch folder of its own; otherwise the output itself would change the
    // source folder's listing.
    const QString out = QDir(newScratchDir()).filePath(QStringLiteral("пирамида.tif"));
    RetileGpkg builder{QFileInfo(source)};
    builder.setResultFile(QFileInfo(out));
    builder.setTileSize(256);
    builder.setOutputKind(RetileGpkg::GeoTiff);
    int reports = 0;
    QObject::connect(&builder, &RetileGpkg::progress, [&reports](const QString &, int curr, int total) {
        ++reports;
        EXPECT_GE(curr, 0);
        EXPECT_LE(curr, total);
    });
    ASSERT_EQ(builder.exec(), RetileGpkg::Built);
    EXPECT_GT(reports, 0);
    EXPECT_TRUE(builder.isGeoreferenced());
    EXPECT_EQ(folder(dir), before);

    // The peer is made from the same source with the same tile size and nearest-neighbour
    // overviews. Checksums cover pixel values and not stored bytes, so the block size needs its
    // own check at the end.
    const QString peer = QDir(newScratchDir()).filePath(QStringLiteral("gdal.tif"));
    ASSERT_EQ(QProcess::execute(QStringLiteral("gdal_translate"),
                                {QStringLiteral("-q"), QStringLiteral("-of"), QStringLiteral("GTiff"), QStringLiteral("-co"),
                                 QStringLiteral("COMPRESS=LZW"), QStringLiteral("-co"), QStringLiteral("TILED=YES"),
                                 QStringLiteral("-co"), QStringLiteral("BLOCKXSIZE=256"), QStringLiteral("-co"),
                                 QStringLiteral("BLOCKYSIZE=256"), source, peer}),
              0);
    ASSERT_EQ(QProcess::execute(QStringLiteral("gdaladdo"), {QStringLiteral("-q"), QStringLiteral("-r"), QStringLiteral("nearest"),
                                                             peer, QStringLiteral("2"), QStringLiteral("4"), QStringLiteral("8"),
                                                             QStringLiteral("16"), QStringLiteral("32")}),
              0);
    const QStringList ours = checksums(out);
    // The length is checked before the comparison because two failed gdalinfo runs would return
    // equal lists of one empty string.
    ASSERT_EQ(ours.size(), 6); // the image and five overviews
    EXPECT_EQ(ours, checksums(peer));
    EXPECT_EQ(blockOf(out), QStringLiteral("256x256"));
}

TEST(RetileGpkg, GeoPackageTilesAtTheTileSizeWithFiveOverviewLevels)
{
    const QString dir = newScratchDir();
    const QString source = QDir(dir).filePath(QStringLiteral("source.tif"));
    python(gdalPy(source, 1500, 1100));
    const QString out = QDir(newScratchDir()).filePath(QStringLiteral("pyramid.gpkg"));
    RetileGpkg builder{QFileInfo(source)};
    builder.setResultFile(QFileInfo(out));
    builder.setTileSize(256);
    builder.setOutputKind(RetileGpkg::GeoPackage);
    ASSERT_EQ(builder.exec(), RetileGpkg::Built);
    QProcess sqlite;
    // Grouping by tile size gives one row only if all levels share it. The six levels are the full
    // image and its five overviews.
    sqlite.start(QStringLiteral("sqlite3"), {out, QStringLiteral("select tile_width, tile_height, count(*) from "
                                                                 "gpkg_tile_matrix group by tile_width, tile_height;")});
    sqlite.waitForFinished(60000);
    const QString rows = QString::fromUtf8(sqlite.readAllStandardOutput()).trimmed();
    EXPECT_EQ(rows, QStringLiteral("256|256|6")) << rows.toStdString();
}

TEST(RetileGpkg, APictureWithoutGeoreferenceGetsTheLocalSystemAndAFlippedOneComesOutNorthUp)
{
    const QString dir = newScratchDir();
    const QString picture = QDir(dir).filePath(QStringLiteral("picture.tif"));
    python(gdalPy(picture, 600, 400, QStringLiteral("GTiff"), QStringLiteral("[]"), QString()));
    const QStringList before = folder(dir);
    const QString out = QDir(newScratchDir()).filePath(QStringLiteral("local.tif"));
    RetileGpkg builder{QFileInfo(picture)};
    // Neither tile size nor output kind is set here, so this build and the next run on the
    // builder's defaults.
    builder.setResultFile(QFileInfo(out));
    ASSERT_EQ(builder.exec(), RetileGpkg::Built);
    // A missing georeference does not stop the build. The builder reports it afterwards, and the
    // source folder must again be left as it was.
    EXPECT_FALSE(builder.isGeoreferenced());
    EXPECT_EQ(folder(dir), before);

    // South-up: a positive pixel height goes through the warped virtual raster.
    const QString southUp = QDir(dir).filePath(QStringLiteral("south.tif"));
    // Rows run northwards from 50 here: 400 rows of 0.01 degree end at 54. After turning north-up,
    // the top edge is thus 54 with a negative pixel height, while the western edge stays at 30.
    python(gdalPy(southUp, 600, 400, QStringLiteral("GTiff"), QStringLiteral("[]"), QStringLiteral("(30, 0.01, 0, 50, 0, 0.01)")));
    const QString straight = QDir(newScratchDir()).filePath(QStringLiteral("north.tif"));
    RetileGpkg flipped{QFileInfo(southUp)};
    flipped.setResultFile(QFileInfo(straight));
    ASSERT_EQ(flipped.exec(), RetileGpkg::Built);
    const handles::GdalDataset result(GDALOpen(straight.toUtf8().constData(), GA_ReadOnly));
    ASSERT_TRUE(result);
    double transform[6];
    ASSERT_EQ(GDALGetGeoTransform(result.get(), transform), CE_None);
    EXPECT_LT(transform[5], 0);
    EXPECT_NEAR(transform[3], 54.0, 1e-6); // the northern edge
    EXPECT_NEAR(transform[0], 30.0, 1e-6);
}

TEST(RetileGpkg, CancelFromTheProgressStopsAtGdalsNextReport)
{
    const QString source = QDir(newScratchDir()).filePath(QStringLiteral("source.tif"));
    python(gdalPy(source, 1500, 1100));
    RetileGpkg builder{QFileInfo(source)};
    builder.setResultFile(QFileInfo(QDir(newScratchDir()).filePath(QStringLiteral("out.tif"))));
    // The cancel comes from within exec, on the first progress signal, so the source must be large
    // enough for at least one report. exec must then return Cancelled and neither finish nor
    // throw.
    QObject::connect(&builder, &RetileGpkg::progress, [&builder](const QString &, int, int) { builder.cancel(); });
    EXPECT_EQ(builder.exec(), RetileGpkg::Cancelled);
}

TEST(RetileGpkg, ASourceGdalCannotOpenFailsWithGdalsText)
{
    const QString missing = QDir(newScratchDir()).filePath(QStringLiteral("nothing.tif"));
    RetileGpkg builder{QFileInfo(missing)};
    builder.setResultFile(QFileInfo(missing + QStringLiteral(".out.tif")));
    try {
        builder.exec();
        // Reached only if exec returns normally, which would otherwise let the test pass without
        // checking anything.
        ADD_FAILURE() << "no failure";
    } catch (const PyramidCreateException &error) {
        const QString text = QString::fromUtf8(error.what());
        EXPECT_TRUE(text.startsWith(QStringLiteral("Ошибка при открытии исходного файла.\n"))) << error.what();
        // The text must go on past the fixed first line, which shows that a further message was
        // appended to it.
        EXPECT_GT(text.size(), QStringLiteral("Ошибка при открытии исходного файла.\n").size());
    }
}
