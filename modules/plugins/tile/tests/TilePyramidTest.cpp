// Tile pyramids made by GDAL's gdal_retile.py open with GDAL's extent and
// levels, choose the level that fits the view and draw it as GDAL draws a
// VRT of that level.

#include "TileExtensions.h"
#include "TilePyramid.h"

#include <norvia/Core.h>
#include <norvia/cs/OrvexFactory.h>
#include <norvia/dp/Json.h>
#include <norvia/gui/mxp/DataSourceDefinitions.h>
#include <norvia/dp/CatalogDefinition.h>
#include <norvia/handles/Handles.h>
#include <norvia/ogr/OgrDataProvider.h>
#include <norvia/plugin/ExtensionManager.h>
#include <norvia/render/GdalImage.h>
#include <norvia/render/MapContext.h>
#include <norvia/testing/GdalPeer.h>
#include <norvia/testing/LayerPicture.h>
#include <norvia/testing/ShippedCoordSystems.h>
#include <norvia/testing/TestSupport.h>

#include <gdal_utils.h>
#include <ogr_api.h>

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QPainter>
#include <QProcess>

#include <thread>

#include <algorithm>
#include <cmath>
#include <functional>

using namespace norvia;
using norvia::testing::drawLayer;

namespace {

const QString ogrData = QStringLiteral(NORVIA_TEST_SOURCE_DIR "/../ogr/data");
// Several literals below depend on this side. With 64-pixel tiles the root has 8 x 8 of them, and
// halving 512 three times gives 256, 128 and 64, so the coarsest level is a single tile. Tile
// names, probed pixels and the 128 x 128 gap would have to follow a change here.
constexpr int SourceSide = 512;

// One pyramid for the whole program: three levels of 64 x 64 tiles over a
// 512 x 512 image of 10 m pixels.
QString pyramid()
{
    // The static initialiser runs the script once, at the first call. The folder is shared by the
    // tests after that, so a test that alters files must work on copyOfPyramid().
    static const QString made = [] {
        // An ASCII path: the script's arguments pass through the locale's
        // encoding. The Cyrillic case opens a copy made by Qt.
        const QString dir = QDir(norvia::testing::newScratchDir()).filePath(QStringLiteral("pyramid"));
        QProcess run;
        run.start(QStringLiteral("/usr/bin/python3"),
                  {QStringLiteral(NORVIA_TEST_SOURCE_DIR "/tests/make-pyramid.py"), QString::number(SourceSide),
                   QStringLiteral("3"), dir});
        // EXPECT and not ASSERT, because an ASSERT can't be used in a function that returns a
        // value. If the script fails the path is still returned, and the tests that open it fail
        // in turn.
        EXPECT_TRUE(run.waitForFinished(120000));
        EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().constData();
        return dir;
    }();
    return made;
}

// A copy of the pyramid to change.
QString copyOfPyramid(const QString &name)
{
    const QString target = QDir(norvia::testing::newScratchDir()).filePath(name);
    // Only files are listed; folders come into being through mkpath() below, so an empty folder is
    // not copied.
    QDirIterator it(pyramid(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        // Cutting off the length of the pyramid's path leaves the part below it with its slash:
        // "/1/idx.shp" is appended to the target as it stands.
        const QString copy = target + file.mid(pyramid().size());
        QDir().mkpath(QFileInfo(copy).path());
        QFile::copy(file, copy);
    }
    return target;
}

// Opens folders through a provider that is built directly on an OGR provider, without a Core. The
// order of the members matters: `provider` keeps a pointer to `ogr`, so `ogr` must be declared
// first to be built earlier and destroyed later.
class TilePyramid : public ::testing::Test
{
protected:
    void SetUp() override { norvia::testing::shippedFactory(); }

    std::shared_ptr<TileDataObject> open(const QString &dir)
    {
        auto source = provider.openDataSource(std::make_shared<dp::CatalogDefinition>(QDir(dir)));
        // The null definition is passed on to the object, which takes its name from the folder.
        // Exceptions of the index or the source pass through to the caller, while a null source
        // gives a null object.
        return std::dynamic_pointer_cast<TileDataObject>(source ? source->openDataObject(nullptr) : nullptr);
    }
    QString openError(const QString &dir)
    {
        try {
            open(dir);
        } catch (const std::exception &e) {
            // The messages are made with toStdString(), which yields UTF-8, and are decoded the
            // same way. An empty answer means that nothing was thrown, not that an object was
            // made.
            return QString::fromUtf8(e.what());
        }
        return {};
    }

    OgrDataProvider ogr{QDir(ogrData)};
    // The leading null checks that the search for the OGR provider steps over empty entries.
    TileDataProvider provider{QVector<dp::DataProvider *>{nullptr, &ogr}};
};

// The tiles a level's index lists, in its order, as GDAL reads them: the
// first field of the first shapefile by name, its bytes taken as UTF-8.
QList<QByteArray> levelTiles(const QString &levelDir)
{
    const QDir dir(levelDir);
    // Sorted by name without regard to case, so the result does not hang on the order of the file
    // system, and an index named in capitals sorts like any other.
    const QStringList indexes =
        dir.entryList({QStringLiteral("*.shp")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    QList<QByteArray> tiles;
    if (indexes.isEmpty())
        return tiles;
    const char *const options[] = {"ENCODING=", nullptr};
    handles::GdalDataset index(GDALOpenEx(dir.filePath(indexes.first()).toUtf8().constData(), GDAL_OF_VECTOR, nullptr,
                                          options, nullptr));
    // The layer belongs to the dataset, so `index` has to live until the last feature is read.
    OGRLayerH layer = index ? GDALDatasetGetLayer(index.get(), 0) : nullptr;
    EXPECT_TRUE(layer) << levelDir.toStdString();
    // The failed EXPECT above does not leave the function; this return keeps the null layer from
    // the OGR calls.
    if (!layer)
        return tiles;
    OGR_L_ResetReading(layer);
    while (OGRFeatureH feature = OGR_L_GetNextFeature(layer)) {
        // QDir::filePath() leaves an absolute name unchanged and puts a relative one below the
        // level's folder.
        tiles.append(dir.filePath(QString::fromUtf8(OGR_F_GetFieldAsString(feature, 0))).toUtf8());
        // OGR_L_GetNextFeature() gives the feature to the caller, so each one must be destroyed
        // here.
        OGR_F_Destroy(feature);
    }
    return tiles;
}

// gdalbuildvrt over a level's tiles (the later ones on top).
handles::GdalDataset levelVrt(const QString &levelDir)
{
    const QList<QByteArray> paths = levelTiles(levelDir);
    std::vector<const char *> names;
    // The pointers lead into the byte arrays of `paths`, which must stay alive and unchanged until
    // GDALBuildVRT() has returned.
    for (const QByteArray &path : paths)
        names.push_back(path.constData());
    handles::GdalDataset vrt(GDALBuildVRT("", int(names.size()), nullptr, names.data(), nullptr, nullptr));
    EXPECT_TRUE(vrt) << levelDir.toStdString();
    return vrt;
}

// GDAL's picture of a level for a window: gdalbuildvrt over the level's
// tiles, then gdal_translate -r near -projwin ... -outsize W H.
QImage gdalPicture(const QString &levelDir, const QRectF &window, const QSize &size)
{
    handles::GdalDataset vrt = levelVrt(levelDir);
    // -projwin wants the upper left corner, then the lower right. The window is in map units with
    // Y upwards, so its bottom() is the upper edge and goes first. The fixed format matters as
    // well: by default QString::number() keeps six significant digits and would shorten large
    // coordinates.
    const QStringList args = {"-of", "MEM", "-r", "near", "-projwin", QString::number(window.left(), 'f', 6),
                              QString::number(window.bottom(), 'f', 6), QString::number(window.right(), 'f', 6),
                              QString::number(window.top(), 'f', 6), "-outsize", QString::number(size.width()),
                              QString::number(size.height())};
    const handles::CplStringList argv = handles::stringList(args);
    handles::GdalTranslateOptions options(GDALTranslateOptionsNew(argv.get(), nullptr));
    handles::GdalDataset out(GDALTranslate("", vrt.get(), options.get(), nullptr));
    EXPECT_TRUE(out);
    return render::getQtImage(out.get(), QRect(QPoint(0, 0), size), size);
}

struct Difference
{
    // Mean absolute difference per colour channel, on the scale of 0 to 255.
    double mean = 0;
    // Counts fully transparent pixels of our picture only; alpha in the other one is not looked
    // at.
    int transparent = 0;
};

// Both pictures must have the same size: the loops run over ours and read theirs at the same
// place.
Difference compare(const QImage &ours, const QImage &theirs)
{
    Difference d;
    double sum = 0;
    for (int y = 0; y < ours.height(); ++y)
        for (int x = 0; x < ours.width(); ++x) {
            const QRgb a = ours.pixel(x, y), b = theirs.pixel(x, y);
            if (qAlpha(a) == 0)
                ++d.transparent;
            sum += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
        }
    // Three channels per pixel: a picture in which each pixel is off by 30 in red alone gets a
    // mean of 10. Transparent pixels take part too, with whatever colour they report.
    d.mean = sum / (3.0 * ours.width() * ours.height());
    return d;
}

// Our drawing and GDAL's picture of `levelDir` for a window of the
// pyramid off the tile grid (so that tiles are cut at the view's edges)
// at `unitsPerPixel`.
Difference drawnAgainstGdal(const render::TileLayer &layer, const TileDataObject &object, const QString &levelDir,
                            double unitsPerPixel)
{
    const QRectF extent = object.geoRect().rect();
    // Six tenths of the extent, in whole view pixels: 3072 m give 307 pixels at 10 m and 19 at 160
    // m. The minimum of 8 keeps a very coarse view from shrinking to a few pixels.
    const QSize size(std::max(8, int(extent.width() * 0.6 / unitsPerPixel)),
                     std::max(8, int(extent.height() * 0.6 / unitsPerPixel)));
    // The start of 17 and 23 percent is 870.4 m and 1177.6 m into a 5120 m extent, neither a
    // multiple of the root's 640 m tiles. The window ends at about 77 and 83 percent, so it stays
    // inside the extent and a transparent pixel means a missing tile. Its sides are computed from
    // the whole pixel counts, which keeps the scale exactly at unitsPerPixel.
    const QRectF window(extent.left() + extent.width() * 0.17, extent.top() + extent.height() * 0.23,
                        size.width() * unitsPerPixel, size.height() * unitsPerPixel);
    return compare(drawLayer(layer, window, object.coordSystem(), size), gdalPicture(levelDir, window, size));
}

} // namespace

TEST(TileLevels, TheCoarsestLevelAtLeastAsFineAsTheViewElseTheFinestCoarserOne)
{
    struct Case
    {
        QVector<double> widths;
        double x;
        int level;
    };
    // Each case is the widths, the view's scale and the expected index. At 3, widths {1, 2, 4}
    // give index 1, since 2 is the largest not above 3; at 0.5 none fits and the finest, index 0,
    // is taken. Equal widths go to the first: {2, 2, 4} at 3 gives 0, {4, 2, 2} at 1 gives 1. A
    // width of 0 counts as fine enough for any view, so {0, 2, 4} at 1 gives 0. No levels give -1.
    const Case cases[] = {
        {{1, 2, 4}, 3, 1},   {{1, 2, 4}, 2, 1},     {{1, 2, 4}, 0.5, 0}, {{1, 2, 4}, 10, 2},
        {{2, 2, 4}, 3, 0},   {{4, 2, 2}, 1, 1},     {{0, 2, 4}, 1, 0},   {{0, 2, 4}, 3, 1},
        {{}, 3, -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(nearLevel(c.widths, c.x), c.level) << c.x;
    // The draft level is the largest width, the first one if several are equal; an unmeasured 0
    // loses against a measured width.
    EXPECT_EQ(draftLevel({1, 4, 4, 2}), 1);
    EXPECT_EQ(draftLevel({0, 2}), 1);
    EXPECT_EQ(draftLevel({}), -1);
}

TEST(TileFiles, OnlyExistingRegularFilesAreTiles)
{
    const QDir dir(norvia::testing::newScratchDir());
    QFile tile(dir.filePath("a.tif"));
    // An empty file is enough, since the path check does not look at the content.
    ASSERT_TRUE(tile.open(QIODevice::WriteOnly));
    tile.close();
    dir.mkdir("folder");
    // A relative and an absolute name of the same file must lead to the same absolute path.
    EXPECT_EQ(tileFilePath(dir, "a.tif"), dir.absoluteFilePath("a.tif"));
    EXPECT_EQ(tileFilePath(dir, dir.absoluteFilePath("a.tif")), dir.absoluteFilePath("a.tif"));
    // "folder" does exist but is no regular file. The names with a GDAL virtual prefix or a URL
    // scheme name no file on disk, though GDAL itself might try to open some of them.
    for (const char *refused : {"missing.tif", "folder", "/vsicurl/http://example.invalid/a.tif",
                                "http://example.invalid/a.tif", "/VSIZIP/a.zip/a.tif", ""})
        EXPECT_TRUE(tileFilePath(dir, QString::fromLatin1(refused)).isEmpty()) << refused;
}

TEST_F(TilePyramid, OpensWithGdalsExtentSystemLevelsAndSize)
{
    // The copy's Cyrillic name sends a non-ASCII path through the index, the tile opening and,
    // further down, the object's name.
    const auto object = open(copyOfPyramid(QStringLiteral("пирамида")));
    ASSERT_TRUE(object);
    // GDAL reads the index of the original; the copy differs only in its folder, so the extents
    // must agree.
    handles::GdalDataset index(GDALOpenEx(QDir(pyramid()).filePath("idx.shp").toUtf8().constData(), GDAL_OF_VECTOR,
                                          nullptr, nullptr, nullptr));
    OGREnvelope envelope;
    ASSERT_EQ(OGR_L_GetExtent(GDALDatasetGetLayer(index.get(), 0), &envelope, TRUE), OGRERR_NONE);
    const QRectF extent = object->geoRect().rect();
    EXPECT_DOUBLE_EQ(extent.left(), envelope.MinX);
    EXPECT_DOUBLE_EQ(extent.right(), envelope.MaxX);
    // The rectangle is in map coordinates, so QRectF's top() holds the smallest Y and bottom() the
    // largest. Other code that picks corners, such as -projwin above, relies on this.
    EXPECT_DOUBLE_EQ(extent.top(), envelope.MinY);
    EXPECT_DOUBLE_EQ(extent.bottom(), envelope.MaxY);
    ASSERT_TRUE(object->coordSystem());
    EXPECT_EQ(object->coordSystem()->epsg(), 32633);

    QVector<double> widths;
    for (const auto &level : object->tileSource()->tileIndex()->levels())
        widths.append(level->widthByPixel());
    // The root keeps the source's 10 m pixels and each further level doubles them. The order is
    // that of the index, with the root first.
    EXPECT_EQ(widths, (QVector<double>{10, 20, 40, 80}));
    // 512 pixels of 10 m are 5120 m, which is 64 pixels at the coarsest level's 80 m.
    EXPECT_EQ(object->size(), QSize(SourceSide * 10 / 80, SourceSide * 10 / 80));
    EXPECT_EQ(object->name(), QStringLiteral("пирамида"));
    EXPECT_EQ(object->accessMode(), dp::Access_ReadOnly);
    EXPECT_TRUE(object->hasTransform());
}

TEST_F(TilePyramid, FoldersThatAreNoPyramidFailWithTheirReason)
{
    const QString empty = norvia::testing::newScratchDir();
    EXPECT_TRUE(openError(empty).startsWith(QStringLiteral("Не найден индекс SHP в каталоге"))) << openError(empty).toStdString();

    const QString noPrj = copyOfPyramid("no-prj");
    // Only the root loses its .prj; the levels below keep theirs, and yet the opening must fail.
    QFile::remove(QDir(noPrj).filePath("idx.prj"));
    EXPECT_EQ(openError(noPrj), QStringLiteral("Координатная система не определена"));

    // No level can be measured when no tile exists: refused, naming the folder.
    const QString noTiles = copyOfPyramid("no-tiles");
    // The search goes through the subfolders too. One tile left at the point where a level is
    // measured would give a width above zero, and the source would open.
    QDirIterator it(noTiles, {QStringLiteral("*.tif")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        QFile::remove(it.next());
    EXPECT_TRUE(openError(noTiles).contains(noTiles)) << openError(noTiles).toStdString();
}

TEST_F(TilePyramid, EachZoomDrawsTheLevelGdalDrawsForIt)
{
    const auto object = open(pyramid());
    ASSERT_TRUE(object);
    render::TileLayer layer(object, nullptr);
    struct Case
    {
        double unitsPerPixel;
        const char *level; // folder below the pyramid
    };
    // Own scales, between levels, finer than the root, coarser than the top.
    const Case cases[] = {{10, ""}, {20, "1"}, {40, "2"}, {80, "3"}, {30, "1"}, {5, ""}, {160, "3"}};
    // At 30 units the widths 10 and 20 are fine enough and the coarser, folder 1, wins. At 160 all
    // four are and folder 3 is taken. At 5 none is, so the finest level is enlarged, two view
    // pixels to each of its own.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.unitsPerPixel);
        const Difference d = drawnAgainstGdal(layer, *object, QDir(pyramid()).filePath(QString::fromLatin1(c.level)),
                                              c.unitsPerPixel);
        // Nearest sampling may pick the neighbour pixel where the view cuts a
        // level pixel (about 5 here); a tile one tile away differs by ~100.
        EXPECT_LT(d.mean, 8.0);
        // The window lies inside the extent, so even one transparent pixel would be a tile left
        // out or a seam between neighbours.
        EXPECT_EQ(d.transparent, 0);
    }
}

TEST_F(TilePyramid, AMissingTileLeavesAGapAndTheRestDraws)
{
    const QString dir = copyOfPyramid("gap");
    // The removal is asserted because a wrong name would leave the pyramid whole and the test
    // without a subject. Only the root's tile goes; the coarser levels still cover the place.
    ASSERT_TRUE(QFile::remove(QDir(dir).filePath("src_1_1.tif")));
    const auto object = open(dir);
    ASSERT_TRUE(object);
    render::TileLayer layer(object, nullptr);
    const QRectF extent = object->geoRect().rect();
    // The whole 5120 m on 512 pixels is 10 m per pixel, so the root is drawn and each view pixel
    // is one source pixel.
    const QImage image = drawLayer(layer, extent, object->coordSystem(), QSize(SourceSide, SourceSide));
    // The first tile is the upper left 64 x 64 pixels.
    EXPECT_EQ(qAlpha(image.pixel(10, 10)), 0);
    // Column 100 falls into the second tile, columns 64 to 127, which must be opaque and in its
    // place although its left neighbour is missing.
    EXPECT_EQ(qAlpha(image.pixel(100, 10)), 255);
    EXPECT_EQ(qRed(image.pixel(100, 10)), 100);
}

TEST_F(TilePyramid, TheWholeImageIsTheCoarsestLevelAtItsOwnResolution)
{
    const auto object = open(pyramid());
    ASSERT_TRUE(object);
    // The requested size equals that of the rectangle, so the final scaling changes nothing and
    // the coarsest level's pixels come through one to one.
    const QImage image = object->imageRect(object->rect(), object->size()).convertToFormat(QImage::Format_ARGB32);
    const QImage theirs = gdalPicture(QDir(pyramid()).filePath("3"), object->geoRect().rect(), object->size());
    // A tighter limit than the 8.0 of the other comparisons, since no view edge cuts through level
    // pixels here.
    EXPECT_LT(compare(image, theirs).mean, 1.0);
}

TEST_F(TilePyramid, TheProviderExtensionIsReadyOnceWhicheverOrderTheProvidersCome)
{
    // Registering OGR first makes the extension ready while it resolves; registering it later
    // makes it ready through the manager's signal.
    for (const bool ogrFirst : {true, false}) {
        SCOPED_TRACE(ogrFirst);
        Core core;
        OgrDataProvider other{QDir(ogrData)};
        auto *extension = new TileDataProviderExtension;
        int readies = 0;
        // Connected before the extension is added, because with OGR already present ready() is
        // emitted inside addExtension().
        QObject::connect(extension, &plugin::Extension::ready, [&readies] { ++readies; });
        if (ogrFirst)
            core.dataProviderManager()->registerProvider(&other);
        core.extensionManager()->addExtension(extension);
        EXPECT_EQ(readies, ogrFirst ? 1 : 0);
        if (!ogrFirst) {
            // The tile provider must not appear in the manager while its OGR provider is absent.
            EXPECT_FALSE(core.dataProviderManager()->providerById(TileDataProvider::Id));
            core.dataProviderManager()->registerProvider(&other);
        }
        // Checked right after the registering call and without an event loop, which works only
        // while the notification is direct. The count must be 1 in both orders, not 2.
        EXPECT_EQ(readies, 1);
        EXPECT_TRUE(core.dataProviderManager()->providerById(TileDataProvider::Id));
        // `other` is declared after `core` and so is destroyed before it; unregistering keeps the
        // manager from holding a dangling pointer in between.
        core.dataProviderManager()->unregisterProvider(&other);
    }
}

TEST_F(TilePyramid, AMapInWgs84ShowsThePyramidWhereGdalwarpPutsIt)
{
    const auto object = open(pyramid());
    ASSERT_TRUE(object);
    render::TileLayer layer(object, nullptr);
    // The extent in degrees, a little inside so that every pixel is covered.
    auto utm = norvia::testing::gdalEpsg(32633, true);
    auto geographic = norvia::testing::gdalEpsg(4326, true);
    handles::OgrTransformation toGeo(OCTNewCoordinateTransformation(utm.get(), geographic.get()));
    const QRectF extent = object->geoRect().rect();
    // 400 m are taken off each side: the edges of a UTM square are slightly turned in degrees, and
    // a box through the exact corners would reach past the pyramid.
    double xs[2] = {extent.left() + 400, extent.right() - 400}, ys[2] = {extent.top() + 400, extent.bottom() - 400};
    // Transforms in place: from here on xs and ys hold degrees.
    OCTTransform(toGeo.get(), 2, xs, ys, nullptr);
    const QRectF window(QPointF(xs[0], ys[0]), QPointF(xs[1], ys[1]));
    const QSize size(200, 200);
    const auto wgs84 = cs::OrvexFactory::defaultOrvexFactory()->createFromEpsg(4326);
    // The view's system differs from the pyramid's, so this goes through the layer's reprojection
    // and not straight into the native drawing.
    const QImage ours = drawLayer(layer, window, wgs84, size);

    // gdalwarp of the level our view chooses (20 m: 4400 m over 200 pixels).
    handles::GdalDataset vrt = levelVrt(QDir(pyramid()).filePath("1"));
    // The view keeps square pixels: the window it shows is centred on ours.
    render::MapViewport viewport(QRectF(QPointF(0, 0), QSizeF(size)), window, wgs84);
    const QRectF shown = viewport.sceneRect();
    // -te takes xmin, ymin, xmax, ymax, so top(), the smallest latitude, comes before bottom(),
    // the reverse of -projwin. Nine decimals of a degree are about a tenth of a millimetre on the
    // ground.
    const QStringList args = {"-of", "MEM", "-r", "near", "-t_srs", "EPSG:4326", "-te",
                              QString::number(shown.left(), 'f', 9), QString::number(shown.top(), 'f', 9),
                              QString::number(shown.right(), 'f', 9), QString::number(shown.bottom(), 'f', 9), "-ts",
                              "200", "200"};
    const handles::CplStringList argv = handles::stringList(args);
    const handles::GdalWarpAppOptions options(GDALWarpAppOptionsNew(argv.get(), nullptr));
    // GDALWarp() takes an array of source handles, here with one element; the handle still belongs
    // to `vrt`.
    GDALDatasetH source = vrt.get();
    handles::GdalDataset warped(GDALWarp("", nullptr, 1, &source, options.get(), nullptr));
    ASSERT_TRUE(warped);
    const QImage theirs = render::getQtImage(warped.get(), QRect(QPoint(0, 0), size), size);
    EXPECT_LT(compare(ours, theirs).mean, 8.0);
}

TEST_F(TilePyramid, AWorkspaceKeepsTheAbsoluteFolderAndReopensTheSamePyramid)
{
    const QString copy = copyOfPyramid(QStringLiteral("saved"));
    // The pyramid is opened by a relative path on purpose, so that the test sees whether the saved
    // element holds an absolute one.
    const QString relative = QDir::current().relativeFilePath(copy);
    const auto object = open(relative);
    ASSERT_TRUE(object);
    const PyramidMxpOpenerExtension extension;
    const auto element = extension.getDefinitionForDataObject(object);
    // A pointer into `element`, valid only as long as `element` lives.
    const auto *raster = dynamic_cast<const gui::mxp::RasterFileDataSourceDefinition *>(element.get());
    ASSERT_TRUE(raster);
    EXPECT_EQ(raster->fileName(), QDir(copy).absolutePath());

    gui::mxp::RasterFileDataSourceDefinition other;
    // The element names another provider, so the opener must decline it even though its type fits.
    other.setProviderId(QStringLiteral("OgrDataProvider"));
    EXPECT_FALSE(extension.canAcceptDefinition(&other));
    gui::mxp::RasterFileDataSourceDefinition mine;
    mine.setProviderId(TileDataProvider::Id);
    mine.setFileName(raster->fileName());
    EXPECT_TRUE(extension.canAcceptDefinition(&mine));

    // The way back from a workspace: the saved element becomes JSON, the JSON names the provider
    // that should open it, and that provider takes the folder from the JSON's source.
    dp::JsonDefinition json(extension.getJsonForMxp(&mine));
    EXPECT_EQ(dp::JsonController::openWith(json), TileDataProvider::Id);
    const auto source = provider.openJson(json);
    ASSERT_TRUE(source);
    const auto reopened = std::dynamic_pointer_cast<TileDataObject>(source->openDataObject(nullptr));
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->geoRect().rect(), object->geoRect().rect());
    EXPECT_EQ(reopened->size(), object->size());
    // Compared pixel by pixel without tolerance, since both objects read the same files through
    // the same code.
    EXPECT_EQ(reopened->imageRect(reopened->rect(), reopened->size()), object->imageRect(object->rect(), object->size()));
}

namespace {

// Runs a GDAL command-line tool in `dir`; arguments that are no plain ASCII
// go through an option file, so no locale decides their bytes.
void gdalTool(const QString &program, const QStringList &arguments, const QString &dir)
{
    QStringList args = arguments;
    // UTF-8 needs more bytes than UTF-16 has units as soon as one character is not ASCII.
    // "тайл_1_1.tif" has 12 units and 16 bytes, so it goes through the file, while plain ASCII has
    // equal counts.
    if (arguments.join(QString()).toUtf8().size() != arguments.join(QString()).size()) {
        QFile options(QDir(dir).filePath(QStringLiteral("options.txt")));
        ASSERT_TRUE(options.open(QIODevice::WriteOnly));
        // One quoted argument per line, so that spaces survive. Nothing is escaped: an argument
        // must not contain a double quote itself.
        for (const QString &argument : arguments)
            options.write("\"" + argument.toUtf8() + "\"\n");
        // Closing writes out the buffer; the tool would otherwise read an incomplete file.
        options.close();
        args = QStringList{QStringLiteral("--optfile"), options.fileName()};
    }
    QProcess run;
    run.setWorkingDirectory(dir);
    run.start(program, args);
    // In a helper an ASSERT leaves only the helper: the calling function goes on, with the failure
    // recorded.
    ASSERT_TRUE(run.waitForFinished(120000)) << program.toStdString();
    ASSERT_EQ(run.exitCode(), 0) << program.toStdString() << ": " << run.readAllStandardError().constData();
    // Removes the option file from the pyramid's folder; without one the call has no effect.
    QFile::remove(QDir(dir).filePath(QStringLiteral("options.txt")));
}

void removeIndex(const QDir &dir, const QString &base)
{
    // A shapefile is several files with one base name. They have to go together, or a leftover
    // .dbf or .prj would be paired with the next index of that name.
    for (const QString &file : dir.entryList({base + QStringLiteral(".*")}, QDir::Files))
        QFile::remove(dir.filePath(file));
}

// Rewrites a level's index through ogr2ogr with extra arguments.
void rewriteIndex(const QDir &level, const QStringList &arguments)
{
    // The new index gets a name of its own because ogr2ogr is still reading idx.shp while it
    // writes.
    gdalTool(QStringLiteral("ogr2ogr"), QStringList{QStringLiteral("new.shp"), QStringLiteral("idx.shp")} + arguments,
             level.path());
    // The old files must be gone before the renaming, since QFile::rename() does not overwrite an
    // existing file.
    removeIndex(level, QStringLiteral("idx"));
    for (const QString &file : level.entryList({QStringLiteral("new.*")}, QDir::Files))
        QFile::rename(level.filePath(file), level.filePath(QStringLiteral("idx.") + QFileInfo(file).suffix()));
}

// Two tiles cut from the source, overlapping by a quarter of its width, the
// second in inverted colours so that the overlap shows which is on top;
// indexed by gdaltindex in the given order.
void overlappingTiles(const QDir &dir, const QStringList &order)
{
    // Empties the folder, level subfolders included, so the root made below is the only level and
    // the expected widths are just {10}.
    for (const QString &file : dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
        QFileInfo(dir.filePath(file)).isDir() ? QDir(dir.filePath(file)).removeRecursively()
                                              : QFile::remove(dir.filePath(file));
    // The source lies beside the pyramid's folder, not in it, so the copies made by
    // copyOfPyramid() do not contain it.
    const QString source = pyramid() + QStringLiteral(".source/src.tif");
    // Each tile is 512 * 5 / 8 = 320 pixels wide. The first covers columns 0 to 319; the second
    // starts at 512 * 3 / 8 = 192 and ends at 511. They share 128 columns, a quarter of 512.
    const QString width = QString::number(SourceSide * 5 / 8), side = QString::number(SourceSide);
    gdalTool(QStringLiteral("gdal_translate"),
             {"-q", "-srcwin", "0", "0", width, side, source, "a.tif"}, dir.path());
    // -scale with a reversed target range inverts the colours: 0 becomes 255 and 100 becomes 155.
    gdalTool(QStringLiteral("gdal_translate"),
             {"-q", "-scale", "0", "255", "255", "0", "-srcwin", QString::number(SourceSide * 3 / 8), "0", width, side,
              source, "b.tif"},
             dir.path());
    // gdaltindex writes the features in the order of its arguments, and that order decides which
    // tile ends up on top.
    gdalTool(QStringLiteral("gdaltindex"), QStringList{"idx.shp"} + order, dir.path());
}

// The root tiles renamed in Cyrillic and indexed again by gdaltindex with
// the names' UTF-8 bytes, under a ".cpg" that claims Windows-1251.
void cyrillicTileNames(const QDir &root)
{
    QStringList tiles;
    for (const QString &tile : root.entryList({QStringLiteral("*.tif")}, QDir::Files, QDir::Name)) {
        // Replaces the three letters "src" and keeps the rest: "src_1_1.tif" becomes
        // "тайл_1_1.tif".
        const QString renamed = QStringLiteral("тайл") + tile.mid(3);
        QFile::rename(root.filePath(tile), root.filePath(renamed));
        tiles.append(renamed);
    }
    // gdaltindex adds to an index that exists, so the entries with the old names must be removed
    // first.
    removeIndex(root, QStringLiteral("idx"));
    gdalTool(QStringLiteral("gdaltindex"),
             QStringList{"--config", "SHAPE_ENCODING", "UTF-8", "idx.shp"} + tiles, root.path());
    // Opening for writing only truncates the file, so any code page written there before is
    // replaced. If the reader believed this claim, the tile names would come out garbled, no file
    // would be found and the root would stay unmeasured.
    QFile cpg(root.filePath(QStringLiteral("idx.cpg")));
    ASSERT_TRUE(cpg.open(QIODevice::WriteOnly));
    cpg.write("1251");
}

} // namespace

TEST_F(TilePyramid, PyramidVariantsOpenWithTheirLevelsAndDrawWhatGdalDraws)
{
    struct Variant
    {
        const char *name;
        // Alters the fresh copy in the folder it is given, before anything opens it.
        std::function<void(const QDir &)> change;
        // The expected pixel widths in the order of the levels, with 0 for a level that can't be
        // measured.
        QVector<double> widths;
        double drawAt;      // map units per view pixel
        const char *drawn;  // the level folder GDAL draws for that view
        int gapPixels;      // view pixels no tile covers
    };
    const Variant variants[] = {
        {"index named in capitals",
         [](const QDir &root) {
             // The whole name changes, extension included: "idx.shp" becomes "IDX.SHP".
             for (const QString &file : root.entryList({QStringLiteral("idx.*")}, QDir::Files))
                 QFile::rename(root.filePath(file), root.filePath(file.toUpper()));
         },
         {10, 20, 40, 80}, 10, "", 0},
        // The first by name is the root index, whatever the file system lists first.
        {"two shapefiles in the root",
         [](const QDir &root) {
             // Copies the coarsest level's index into the root as "z.shp" and its companions.
             // Taken for the root index, it would list a tile that is not in that folder, and the
             // first width would not be 10.
             for (const QString &file : QDir(root.filePath("3")).entryList({QStringLiteral("idx.*")}, QDir::Files))
                 QFile::copy(root.filePath("3/" + file), root.filePath("z" + file.mid(3)));
         },
         {10, 20, 40, 80}, 10, "", 0},
        {"a shapefile one folder too deep",
         [](const QDir &root) {
             // Levels are looked for in the root's direct subfolders. Once folder 3 sits in
             // "deeper" the 80 m level is gone, and a view at 80 falls back to folder 2 with its
             // 40 m.
             root.mkdir("deeper");
             ASSERT_TRUE(QDir().rename(root.filePath("3"), root.filePath("deeper/3")));
         },
         {10, 20, 40}, 80, "2", 0},
        // No tile at the centre: the root keeps pixel size 0 and still draws every finer view.
        {"centre tiles dropped",
         [](const QDir &root) {
             // The centre of the 8 x 8 root tiles is the corner where these four meet. Without
             // them the root's width is 0, which still counts as fine enough at 10. They cover 2 x
             // 2 tiles of 64 pixels, the expected gap of 128 x 128.
             rewriteIndex(root, {"-where", "location NOT IN ('src_4_4.tif', 'src_4_5.tif', 'src_5_4.tif', "
                                           "'src_5_5.tif')"});
         },
         {0, 20, 40, 80}, 10, "", 128 * 128},
        {"a level whose file field has another name",
         [](const QDir &root) { rewriteIndex(QDir(root.filePath("1")), {"-sql", "SELECT location AS tile FROM idx"}); },
         {10, 20, 40, 80}, 20, "1", 0},
        {"overlapping tiles, the inverted one later",
         [](const QDir &root) { overlappingTiles(root, {"a.tif", "b.tif"}); }, {10}, 10, "", 0},
        {"overlapping tiles, the inverted one first",
         [](const QDir &root) { overlappingTiles(root, {"b.tif", "a.tif"}); }, {10}, 10, "", 0},
        {"Cyrillic tile names under a Windows-1251 code page", cyrillicTileNames, {10, 20, 40, 80}, 10, "", 0},
    };
    int n = 0;
    for (const Variant &v : variants) {
        SCOPED_TRACE(v.name);
        // The counter gives each variant a folder name of its own.
        const QString dir = copyOfPyramid(QStringLiteral("variant-%1").arg(++n));
        v.change(QDir(dir));
        std::shared_ptr<TileDataObject> object;
        // An exception is recorded as a failure of this variant alone, and the loop goes on with
        // the next one.
        try {
            object = open(dir);
        } catch (const std::exception &e) {
            ADD_FAILURE() << e.what();
        }
        if (!object)
            continue;
        QVector<double> widths;
        for (const auto &level : object->tileSource()->tileIndex()->levels())
            widths.append(level->widthByPixel());
        EXPECT_EQ(widths, v.widths);
        const QRectF extent = object->geoRect().rect();
        // The size follows the coarsest measured level. For the variant without folder 3 that is
        // 40 m, so 5120 m give 128 pixels instead of 64.
        const double coarsest = *std::max_element(v.widths.begin(), v.widths.end());
        EXPECT_EQ(object->size(), QSize(qRound(extent.width() / coarsest), qRound(extent.height() / coarsest)));

        render::TileLayer layer(object, nullptr);
        // GDAL reads the altered copy and not the common pyramid, so both sides see the same
        // change.
        const Difference d = drawnAgainstGdal(layer, *object, QDir(dir).filePath(QString::fromLatin1(v.drawn)), v.drawAt);
        EXPECT_LT(d.mean, 8.0);
        // The allowance is a sixteenth of the gap, 1024 of 16384 pixels, as the view's edges do
        // not fall on the pixel grid. Without a gap it is 0, and no transparent pixel is accepted.
        EXPECT_NEAR(d.transparent, v.gapPixels, v.gapPixels / 16);
    }
}

// Two map views drawing one pyramid at the same time, each through its own
// copy of the layer as the views' drawing threads have them: the level
// tables are shared, and every picture equals the one drawn alone.
TEST_F(TilePyramid, TwoViewsDrawingAtOnceDrawWhatEachDrawsAlone)
{
    const auto object = open(pyramid());
    ASSERT_TRUE(object);
    const render::TileLayer layer(object, nullptr);
    const QRectF extent = object->geoRect().rect();
    const QSize size(160, 120);
    QList<QRectF> windows;
    // The windows share the extent's centre and differ in scale. At 5 units the view is 800 m wide
    // and well inside; at 80 it is 12800 m, more than the 5120 m extent, so its margin stays
    // empty.
    for (const double unitsPerPixel : {5.0, 10.0, 20.0, 30.0, 40.0, 80.0})
        windows.append(QRectF(extent.center() - QPointF(size.width(), size.height()) * unitsPerPixel / 2,
                              QSizeF(size) * unitsPerPixel));
    // The reference pictures are finished before a second thread exists.
    QList<QImage> alone;
    for (const QRectF &window : windows)
        alone.append(drawLayer(layer, window, object->coordSystem(), size));

    // The lambda captures by reference, so both threads must be joined before these locals go out
    // of scope. Each thread draws 8 rounds of 6 windows, 48 pictures.
    const auto view = [&](int first, int *differing) {
        // The clone is owned here, but it shares the tile object, and so the index, with the
        // original and with the other thread's clone.
        std::unique_ptr<render::Layer> copy(layer.clone());
        for (int round = 0; round < 8; ++round)
            for (int i = 0; i < windows.size(); ++i) {
                // Wraps around the list: starting at 3, step 4 takes window 7 % 6 = 1.
                const int at = (first + i) % windows.size();
                if (drawLayer(*copy, windows[at], object->coordSystem(), size) != alone[at])
                    ++*differing;
            }
    };
    // One counter per thread, so the two never write to the same integer; they are read only after
    // the joins.
    int differing[2] = {0, 0};
    std::thread one(view, 0, &differing[0]);
    // Starting three windows further on makes the threads use different levels at the same step,
    // for example 5 and 30 units per pixel at the start.
    std::thread other(view, 3, &differing[1]);
    one.join();
    other.join();
    EXPECT_EQ(differing[0], 0);
    EXPECT_EQ(differing[1], 0);
}
