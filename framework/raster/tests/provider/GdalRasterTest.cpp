// Rasters that GDAL reads: their georeference, their pixels as images,
// their drawing on a map of their own or another system, and the TAB files
// written for them, each checked against GDAL's own reading.
#include <norvia/raster/GdalRaster.h>
#include <norvia/raster/RasterTabFile.h>

#include <norvia/cs/OrvexFactory.h>
#include <norvia/dp/Json.h>
#include <norvia/handles/Handles.h>
#include <norvia/render/GdalImage.h>
#include <norvia/render/MapContext.h>
#include <norvia/testing/GdalPeer.h>
#include <norvia/testing/LayerPicture.h>
#include <norvia/testing/ShippedCoordSystems.h>
#include <norvia/testing/TestSupport.h>

#include <gdal.h>
#include <ogr_srs_api.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPainter>

#include <cmath>

using namespace norvia;
using norvia::testing::drawLayer;

namespace {

// With 64 pixels a side, position times 4 ends at 252, so each column and row has its own value
// within a byte.
constexpr int Side = 64;
// UTM 33N, 10 m pixels.
const double UtmGeo[6] = {500000, 10, 0, 6000000, 0, -10};

// GDAL allocates the text and the caller must free it, so it is copied into a QString first.
QString wktOf(int epsg)
{
    auto srs = norvia::testing::gdalEpsg(epsg);
    char *text = nullptr;
    OSRExportToWkt(srs.get(), &text);
    const QString wkt = QString::fromUtf8(text);
    CPLFree(text);
    return wkt;
}

// The colour of a pixel tells where it is: red the column, green the row.
void fillPositionColours(GDALDatasetH dataset, int bands)
{
    std::vector<GByte> values(Side * Side);
    // Bands count from 1. Band 3 is a constant 128 and a fourth is 200, so pixel (5, 9) holds 20,
    // 36, 128, 200.
    for (int b = 1; b <= bands; ++b) {
        for (int y = 0; y < Side; ++y)
            for (int x = 0; x < Side; ++x)
                values[y * Side + x] = GByte(b == 1 ? x * 4 : b == 2 ? y * 4 : b == 3 ? 128 : 200);
        EXPECT_EQ(CE_None, GDALRasterIO(GDALGetRasterBand(dataset, b), GF_Write, 0, 0, Side, Side, values.data(), Side, Side, GDT_Byte,
                     0, 0));
    }
}

// A raster written by GDAL: `bands` bands, optionally georeferenced in UTM
// (with `srs`), through the driver `driver` with its creation options.
QString makeRaster(const QDir &dir, const QString &name, const char *driver, int bands, bool georeferenced, bool srs,
                   QStringList options = {})
{
    const QString path = dir.filePath(name);
    // The raster is built in memory and then copied, because a driver such as PNG can't create an
    // empty file to be filled afterwards.
    handles::GdalDataset memory(GDALCreate(GDALGetDriverByName("MEM"), "", Side, Side, bands, GDT_Byte, nullptr));
    fillPositionColours(memory.get(), bands);
    if (georeferenced) {
        double geo[6];
        std::copy(UtmGeo, UtmGeo + 6, geo);
        GDALSetGeoTransform(memory.get(), geo);
    }
    if (srs)
        GDALSetProjection(memory.get(), wktOf(32633).toUtf8().constData());
    const handles::CplStringList argv = handles::stringList(options);
    handles::GdalDataset copy(GDALCreateCopy(GDALGetDriverByName(driver), path.toUtf8().constData(), memory.get(),
                                             FALSE, argv.get(), nullptr, nullptr));
    EXPECT_TRUE(copy) << CPLGetLastErrorMsg();
    // The copy is closed as the function returns, which writes out the rest of the file before a
    // caller opens it. A failed copy is recorded as a test failure, but the path is still
    // returned.
    return path;
}

// Keeps the provider and the source alive as long as the raster taken from them. Members are
// destroyed in reverse, so the raster goes first and the provider last.
struct Opened
{
    raster::GdalDataProvider provider;
    dp::DataSourcePtr source;
    std::shared_ptr<raster::GdalRaster> raster;
};

// The raster is null when the data object is of another type; the cast does not fail by itself.
std::unique_ptr<Opened> open(const QString &path)
{
    auto opened = std::make_unique<Opened>();
    opened->source = opened->provider.openDataSource(std::make_shared<dp::FileDefinition>(path));
    opened->raster = std::dynamic_pointer_cast<raster::GdalRaster>(opened->source->openDataObject(nullptr));
    return opened;
}

class GdalRasterTest : public ::testing::Test
{
protected:
    void SetUp() override { norvia::testing::shippedFactory(); }
    // A Cyrillic folder: paths reach GDAL as UTF-8.
    QDir dir{[] {
        // GoogleTest builds a new fixture for each test, so this runs again for each one, before
        // SetUp().
        QDir scratch(norvia::testing::newScratchDir());
        scratch.mkdir(QStringLiteral("растры"));
        return scratch.filePath(QStringLiteral("растры"));
    }()};
};

} // namespace

// Takes one raster for each place a georeference can come from and checks which file the binding
// names as its source, as well as the transform, the system and the extent.
TEST_F(GdalRasterTest, TheGeoreferenceIsTheOneGdalUsedAndNamesItsFile)
{
    struct Case
    {
        const char *name;
        const char *driver;
        bool georeferenced;
        bool srs;
        QStringList options;
        const char *bindSuffix; // "" without transform
        bool hasSystem;
    };
    // The TIFF carries its georeference inside and so names itself. WORLDFILE=YES puts a .wld
    // beside the PNG, which holds a transform but no system; the third case therefore has a
    // transform and no system, and the last has neither.
    const Case cases[] = {
        {"own.tif", "GTiff", true, true, {}, "tif", true},
        {"world.png", "PNG", true, true, {"WORLDFILE=YES"}, "wld", true},
        {"world-no-srs.png", "PNG", true, false, {"WORLDFILE=YES"}, "wld", false},
        {"plain.png", "PNG", false, false, {}, "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = makeRaster(dir, QString::fromLatin1(c.name), c.driver, 3, c.georeferenced, c.srs, c.options);
        const auto opened = open(path);
        ASSERT_TRUE(opened->raster);
        EXPECT_EQ(opened->raster->size(), QSize(Side, Side));
        EXPECT_EQ(opened->raster->hasTransform(), *c.bindSuffix != 0);
        EXPECT_EQ(bool(opened->raster->coordSystem()), c.hasSystem);
        const auto binding = opened->raster->bindingDefinition();
        // A binding is expected even for the plain picture. It then names no file, so the suffix
        // compared below is empty.
        ASSERT_TRUE(binding);
        EXPECT_EQ(QFileInfo(binding->sourceFileOfBindPoints()).suffix().toLower(), QString::fromLatin1(c.bindSuffix));
        // QRectF's top is the smaller y, which here is the southern edge: 64 pixels of 10 m give
        // 5999360 at the top, 6000000 at the bottom, and 500640 on the right.
        if (*c.bindSuffix) {
            const QRectF extent = opened->raster->geoRect().rect();
            EXPECT_DOUBLE_EQ(extent.left(), 500000);
            EXPECT_DOUBLE_EQ(extent.right(), 500000 + Side * 10);
            EXPECT_DOUBLE_EQ(extent.top(), 6000000 - Side * 10);
            EXPECT_DOUBLE_EQ(extent.bottom(), 6000000);
        }
        EXPECT_EQ(opened->raster->name(), QFileInfo(path).completeBaseName());
    }
}

// The bytes are no image in spite of the suffix, so opening must throw, and the message must name
// the file.
TEST_F(GdalRasterTest, AFileThatIsNoRasterFailsWithGdalsText)
{
    QFile junk(dir.filePath("junk.png"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a picture");
    // Closing flushes the text to disk; without it the provider could find an empty file.
    junk.close();
    norvia::testing::GdalQuietErrors quiet;
    raster::GdalDataProvider provider;
    try {
        provider.openDataSource(std::make_shared<dp::FileDefinition>(junk.fileName()));
        FAIL() << "opened";
    } catch (const std::runtime_error &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(junk.fileName())) << e.what();
    }
}

// Checks how the band count decides the meaning of the bands, then how a reduced window is
// sampled, and last how palette entries, no data and a window outside the raster come out.
TEST_F(GdalRasterTest, ImagesOfOneToFourBandsAndPalettes)
{
    struct Case
    {
        int bands;
        QRgb expected; // pixel (5, 9)
    };
    // One band is grey and a second one is alpha: at (5, 9) the grey is 5 * 4 = 20 and the alpha 9
    // * 4 = 36. Three bands are red, green and blue, and the fourth is alpha again.
    const Case cases[] = {
        {1, qRgba(20, 20, 20, 255)},
        {2, qRgba(20, 20, 20, 36)},
        {3, qRgba(20, 36, 128, 255)},
        {4, qRgba(20, 36, 128, 200)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bands);
        handles::GdalDataset memory(GDALCreate(GDALGetDriverByName("MEM"), "", Side, Side, c.bands, GDT_Byte, nullptr));
        fillPositionColours(memory.get(), c.bands);
        const QImage whole = render::getQtImage(memory.get(), QRect(0, 0, Side, Side), QSize(Side, Side));
        ASSERT_EQ(whole.size(), QSize(Side, Side));
        EXPECT_EQ(whole.pixel(5, 9), c.expected);
        // A part reduced to half: the pixel under each output pixel's centre.
        const QImage part = render::getQtImage(memory.get(), QRect(4, 8, 16, 16), QSize(8, 8));
        ASSERT_EQ(part.size(), QSize(8, 8));
        // Each output pixel covers 2 x 2 source pixels. The centre of (1, 0) lies at 4 + 1.5 * 2 =
        // 7 across and 8 + 0.5 * 2 = 9 down, hence source pixel (7, 9).
        EXPECT_EQ(part.pixel(1, 0), whole.pixel(7, 9));
    }

    // Four pixels in a row try the palette: index 0 is a colour that is also no data, index 1 is
    // half transparent, and index 7 lies past the two entries set below.
    handles::GdalDataset palette(GDALCreate(GDALGetDriverByName("MEM"), "", 4, 1, 1, GDT_Byte, nullptr));
    GDALColorTableH table = GDALCreateColorTable(GPI_RGB);
    const GDALColorEntry red{255, 0, 0, 255}, blue{0, 0, 255, 128};
    GDALSetColorEntry(table, 0, &red);
    GDALSetColorEntry(table, 1, &blue);
    GDALRasterBandH band = GDALGetRasterBand(palette.get(), 1);
    GDALSetRasterColorTable(band, table);
    GDALSetRasterColorInterpretation(band, GCI_PaletteIndex);
    // The band keeps its own copy of the table, so this one is freed at once.
    GDALDestroyColorTable(table);
    GByte indices[4] = {0, 1, 1, 7};
    ASSERT_EQ(CE_None, GDALRasterIO(band, GF_Write, 0, 0, 4, 1, indices, 4, 1, GDT_Byte, 0, 0));
    // Index 0 is an opaque red in the table, so a transparent first pixel shows that no data wins
    // over the palette.
    GDALSetRasterNoDataValue(band, 0);
    const QImage image = render::getQtImage(palette.get(), QRect(0, 0, 4, 1), QSize(4, 1));
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0); // no data
    EXPECT_EQ(image.pixel(1, 0), qRgba(0, 0, 255, 128));
    EXPECT_EQ(qAlpha(image.pixel(3, 0)), 0); // outside the table

    // Columns 2 to 5 are asked of a raster 4 wide. A window that sticks out gives a null image,
    // not a clipped one.
    EXPECT_TRUE(render::getQtImage(palette.get(), QRect(2, 0, 4, 1), QSize(4, 1)).isNull());
}

// The colours say which raster pixel was drawn, so reading a device pixel back shows whether the
// layer put it in the right place, first without and then with a reprojection.
TEST_F(GdalRasterTest, TheLayerDrawsEachPixelWhereItsCoordinatesFallInItsOwnAndAnotherSystem)
{
    const auto opened = open(makeRaster(dir, "own.tif", "GTiff", 3, true, true));
    raster::GdalRasterLayer layer(opened->raster, nullptr);
    // Native: the extent on 128 × 128 device pixels, each raster pixel 2 × 2.
    const QImage native = drawLayer(layer, layer.boundingRect(), opened->raster->coordSystem(), QSize(128, 128));
    for (const QPoint &pixel : {QPoint(0, 0), QPoint(5, 9), QPoint(63, 63), QPoint(31, 40)}) {
        // Raster pixel (5, 9) covers device columns 10 to 11 and rows 18 to 19; the one read is
        // (11, 19). No tolerance is needed, because nothing is resampled across pixel borders at
        // this whole-number scale.
        const QRgb seen = native.pixel(pixel * 2 + QPoint(1, 1));
        EXPECT_EQ(qRed(seen), pixel.x() * 4);
        EXPECT_EQ(qGreen(seen), pixel.y() * 4);
    }

    // In WGS 84: the pixel centre's position, mapped by GDAL, shows its colour.
    const auto wgs84 = cs::OrvexFactory::defaultOrvexFactory()->createFromEpsg(4326);
    auto utm = norvia::testing::gdalEpsg(32633, true);
    auto geographic = norvia::testing::gdalEpsg(4326, true);
    handles::OgrTransformation toGeo(OCTNewCoordinateTransformation(utm.get(), geographic.get()));
    // The lower left and upper right corners of the extent, in that order, so that the scene has
    // its smaller y first, like the native extent.
    double xs[2] = {500000, 500000 + Side * 10}, ys[2] = {6000000 - Side * 10, 6000000};
    OCTTransform(toGeo.get(), 2, xs, ys, nullptr);
    const QRectF scene(QPointF(xs[0], ys[0]), QPointF(xs[1], ys[1]));
    const QSize size(256, 256);
    const QImage mapped = drawLayer(layer, scene, wgs84, size);
    // Built from the same scene and size as the drawing, so that its mapping gives the device
    // pixel where a position was drawn.
    render::MapViewport viewport(QRectF(QPointF(0, 0), QSizeF(size)), scene, wgs84);
    int checked = 0;
    for (const QPoint &pixel : {QPoint(10, 10), QPoint(32, 32), QPoint(50, 20), QPoint(20, 50)}) {
        // The half moves from the pixel's corner to its centre, and y falls as rows go down: pixel
        // (10, 10) lies at 500105, 5999895.
        double x = 500000 + (pixel.x() + 0.5) * 10, y = 6000000 - (pixel.y() + 0.5) * 10;
        OCTTransform(toGeo.get(), 1, &x, &y, nullptr);
        const QPoint at = viewport.sceneToDevice().map(QPointF(x, y)).toPoint();
        const QRgb seen = mapped.pixel(at);
        // Neighbouring pixels differ by 4, so the tolerance allows for a miss by one raster pixel,
        // which rounding to a device pixel or the reprojection can cause.
        EXPECT_NEAR(qRed(seen), pixel.x() * 4, 4) << pixel.x() << "," << pixel.y();
        EXPECT_NEAR(qGreen(seen), pixel.y() * 4, 4) << pixel.x() << "," << pixel.y();
        ++checked;
    }
    EXPECT_EQ(checked, 4);
}

// Lends the georeference of one raster to a bare picture of the same size, writes the TAB file
// from that pair, and lets GDAL open the picture again to see whether it finds the same transform
// and system.
TEST_F(GdalRasterTest, ATabFileWrittenForABindingIsTheGeoreferenceGdalReads)
{
    const QString tif = makeRaster(dir, "own.tif", "GTiff", 3, true, true);
    // GDAL's GeoTIFF driver reads both the transform and the system of a TAB
    // file beside the image (its PNG driver reads neither, JPEG no system).
    const QString png = makeRaster(dir, "снимок.tif", "GTiff", 3, false, false);
    const auto georeferenced = open(tif);
    const auto picture = open(png);
    // A copy of the binding, so the wrapper shares no binding object with the raster it came from.
    auto binding = std::make_shared<dp::BindingDefinition>(*georeferenced->raster->bindingDefinition());
    const dp::RasterWrapper bound(picture->raster, binding);

    const QString tab = raster::writeRasterTabFile(bound, png);
    EXPECT_EQ(QFileInfo(tab).fileName(), QStringLiteral("снимок.tab"));
    QFile file(tab);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // The file is not UTF-8, but the strings looked for are ASCII, which has the same bytes in
    // Windows-1251.
    EXPECT_TRUE(text.contains("Type \"RASTER\"")) << text.constData();
    EXPECT_TRUE(text.contains("CoordSys Earth Projection")) << text.constData();

    // GDAL looks for files beside the image as it opens it. The picture opened earlier had no TAB
    // then, so a new dataset is needed here.
    handles::GdalDataset reread(GDALOpen(png.toUtf8().constData(), GA_ReadOnly));
    ASSERT_TRUE(reread);
    double geo[6];
    ASSERT_EQ(GDALGetGeoTransform(reread.get(), geo), CE_None);
    // The numbers went through decimal text and were fitted again from points, so they are
    // compared within a millionth and not exactly.
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(geo[i], UtmGeo[i], 1e-6) << i;
    // The systems are compared by meaning, because a system read from a TAB clause need not have
    // the names or the WKT text of the EPSG one.
    auto expected = norvia::testing::gdalEpsg(32633);
    handles::OgrSpatialReference read(OSRNewSpatialReference(GDALGetProjectionRef(reread.get())));
    EXPECT_TRUE(OSRIsSame(read.get(), expected.get())) << GDALGetProjectionRef(reread.get()) << "\n" << text.constData();

    // Without a transform nothing is written.
    EXPECT_THROW(raster::writeRasterTabFile(*open(makeRaster(dir, "bare.png", "PNG", 1, false, false))->raster,
                                            dir.filePath("bare.png")),
                 std::runtime_error);
    // The missing transform is found before the output path is even put together, so no .tab may
    // appear beside the picture.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("bare.tab")));
}

TEST_F(GdalRasterTest, TheProviderAndItsLayerAreRegisteredOnce)
{
    plugin::ExtensionManager manager(nullptr);
    raster::registerGdalRaster(manager);
    // The second call must add nothing: the count stays at two, the provider and its layer, where
    // a plain repeat would make four.
    raster::registerGdalRaster(manager);
    EXPECT_EQ(manager.extensions().size(), 2);
}
