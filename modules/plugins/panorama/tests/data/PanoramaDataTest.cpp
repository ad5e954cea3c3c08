/*
 * Exercises the provider on small maps generated for each test: opening and its errors, access
 * mode and language, painting, and heights. Painted pictures are checked against GDAL's
 * independent reading of the same file, so the expected pixels don't come from the code under
 * test. Map rectangles are QRectF values whose y grows northwards, which makes top() the southern
 * edge and bottom() the northern one, while image rows run from north to south. Comparisons
 * between the two have to flip y.
 */
#include "PanoramaData.h"

#include <norvia/testing/KitFixtures.h>
#include <norvia/testing/ShippedCoordSystems.h>
#include <norvia/testing/TestSupport.h>

#include <norvia/cs/CoordSystem.h>
#include <norvia/cs/CoordTransform.h>
#include <norvia/cs/OrvexFactory.h>
#include <norvia/dp/Json.h>
#include <norvia/render/MapContext.h>
#include <norvia/utils/Exceptions.h>

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTextCodec>

#include <gtest/gtest.h>

using namespace norvia;
namespace kit = norvia::testing::kit;

namespace {

// Writes one picture and one height matrix, both from the same grid, into a new scratch folder.
// The Cyrillic folder and file names make every opening pass through non-ASCII paths. The provider
// is declared before the source, so the fixture lets go of the source first.
struct Fixture
{
    Fixture()
    {
        norvia::testing::shippedFactory();
        dir = QDir(norvia::testing::newScratchDir()).filePath(QStringLiteral("карты"));
        QDir().mkpath(dir);
        picture = QDir(dir).filePath(QStringLiteral("снимок.rsw"));
        heights = QDir(dir).filePath(QStringLiteral("рельеф.mtw"));
        EXPECT_TRUE(kit::writeRmf(picture, grid, false));
        EXPECT_TRUE(kit::writeRmf(heights, grid, true));
    }

    // Opens the first object the source lists, and gives null when it is not a kit map object. The
    // source is kept in the fixture, so a second call replaces the one from the first.
    std::shared_ptr<PanoramaDataObject> open(const QString &path)
    {
        auto definition = std::make_shared<dp::FileDefinition>(path, dp::Access_ReadOnly);
        source = provider.openDataSource(definition);
        // Kept because opening can change the definition's path, as it does for a TAB file.
        lastDefinition = definition;
        return std::dynamic_pointer_cast<PanoramaDataObject>(source->openDataObject(source->contents().first()));
    }

    kit::Grid grid;
    QString dir, picture, heights;
    PanoramaDataProvider provider;
    dp::DataSourcePtr source;
    std::shared_ptr<dp::FileDefinition> lastDefinition;
};

// Gives the error text of a failed opening, or an empty string when it succeeds. Aborted
// operations are caught first and prefixed, so a test expecting an ordinary error fails if the
// opening was aborted instead.
QString openError(PanoramaDataProvider &provider, const QString &path)
{
    try {
        provider.openDataSource(std::make_shared<dp::FileDefinition>(path, dp::Access_ReadOnly));
    } catch (const err::OperationAborted &aborted) {
        return QStringLiteral("aborted: ") + QString::fromUtf8(aborted.what());
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    }
    return QString();
}

} // namespace

TEST(KitMapProvider, OpeningFailuresAndTheFileTheKitOpened)
{
    Fixture f;
    const QString missing = QDir(f.dir).filePath(QStringLiteral("нет.rsw"));
    const QString damaged = QDir(f.dir).filePath(QStringLiteral("битый.rsw"));
    QFile bad(damaged);
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // The explicit length 4 keeps the NUL byte that a plain C string would drop. The file exists,
    // so it passes the existence check and fails inside the kit, which is where the numbered error
    // comes from.
    bad.write(QByteArray("RSW\0", 4) + QByteArray(100, 'x'));
    bad.close();
    EXPECT_EQ(openError(f.provider, missing), QStringLiteral("Файл '%1' не существует").arg(missing));
    EXPECT_EQ(openError(f.provider, damaged), QStringLiteral("%1 - 60006: ОШИБКА ОТКРЫТИЯ ФАЙЛА").arg(damaged));

    // A TAB file named in capitals: the definition ends naming the kit file.
    const QString tab = QDir(f.dir).filePath(QStringLiteral("СНИМОК.TAB"));
    QFile tabFile(tab);
    ASSERT_TRUE(tabFile.open(QIODevice::WriteOnly));
    // Encoded to match the charset line in the text itself; otherwise the Cyrillic file name would
    // be read back as other letters.
    tabFile.write(QTextCodec::codecForName("Windows-1251")->fromUnicode(QStringLiteral(
        "!table\n!version 300\n!charset WindowsCyrillic\n\nDefinition Table\n  File \"снимок.rsw\"\n  Type \"RASTER\"\n")));
    tabFile.close();
    const auto object = f.open(tab);
    ASSERT_TRUE(object);
    EXPECT_EQ(f.lastDefinition->path(), f.picture);
    EXPECT_EQ(object->name(), QStringLiteral("снимок"));
    EXPECT_EQ(f.provider.id(), QStringLiteral("PanoramaDataProvider"));
    ASSERT_EQ(f.provider.fileTypeCategories().size(), 1);
}

TEST(KitMapProvider, JsonOpensReadOnlyAndTheLanguageReachesTheKit)
{
    Fixture f;
    PanoramaDataProvider english(QStringLiteral("en"));
    // Changed after the provider was constructed, so finding 1 further down shows that opening
    // sets the language again.
    mapSetMapAccessLanguage(2);
    dp::JsonDefinition json;
    dp::JsonController::setSource(json, f.picture);
    // Asks for more than is granted: both the kit's last access and the resulting definition are
    // expected to be read-only.
    dp::JsonController::setAccessMode(json, dp::Access_ReadWrite);
    const dp::DataSourcePtr source = english.openJson(json);
    ASSERT_TRUE(source);
    EXPECT_EQ(mapGetMapAccessLanguage(), 1);
    EXPECT_EQ(mapGetLastOpenAccess(), KIT_ACCESS_READ);
    const auto definition = std::dynamic_pointer_cast<dp::FileDefinition>(source->dataSourceDefinition());
    ASSERT_TRUE(definition);
    EXPECT_EQ(definition->accessMode(), dp::Access_ReadOnly);
    EXPECT_EQ(definition->path(), f.picture);
}

TEST(KitMapProvider, TheRasterPaintsAsGdalReadsTheMap)
{
    Fixture f;
    const auto object = f.open(f.picture);
    ASSERT_TRUE(object);
    const kit::Grid &g = f.grid;
    // The y of the rectangle is the southern edge, the northern one less the height of all rows.
    const QRectF frame(g.west, g.north - g.rows * g.cell, g.columns * g.cell, g.rows * g.cell);
    EXPECT_EQ(object->geoRect().rect(), frame);
    ASSERT_TRUE(object->coordSystem());
    EXPECT_TRUE(object->hasTransform());

    // A view of the whole map at one pixel per cell.
    QImage canvas(g.columns, g.rows, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&canvas);
    const render::MapViewport whole(QRectF(0, 0, g.columns, g.rows), frame, object->coordSystem());
    const render::MapContext context(&painter, whole);
    const double scale = object->scaleForContext(context);
    // One pixel covers one cell here, and one pixel on the device is 0.0254 / dpi metres wide. The
    // scale is the quotient: a 100 m cell at 96 dpi would give about 377953.
    EXPECT_NEAR(scale, g.cell / 0.0254 * context.dpi(), 1e-6);
    const PanoramaImageParams painted = object->image(context);
    ASSERT_FALSE(painted.image.isNull());
    EXPECT_EQ(painted.firstRect, frame);
    EXPECT_EQ(painted.secondRect, QRectF(0, 0, g.columns, g.rows));
    // Checked after painting because the object's pixel size follows the scale last painted.
    EXPECT_EQ(object->size(), QSize(g.columns, g.rows));
    norvia::handles::GdalDataset peer(GDALOpen(f.picture.toUtf8().constData(), GA_ReadOnly));
    std::vector<std::uint8_t> cells(std::size_t(g.columns * g.rows));
    // Reads the band unscaled, row by row from the north, so cell (x, y) lies at y * columns + x,
    // the same order as the image's pixels.
    ASSERT_EQ(GDALRasterIO(GDALGetRasterBand(peer.get(), 1), GF_Read, 0, 0, g.columns, g.rows, cells.data(), g.columns,
                           g.rows, GDT_Byte, 0, 0),
              CE_None);
    for (int y = 0; y < g.rows; ++y)
        for (int x = 0; x < g.columns; ++x)
            EXPECT_EQ(painted.image.pixelColor(x, y), QColor(cells[std::size_t(y * g.columns + x)], cells[std::size_t(y * g.columns + x)],
                                                             cells[std::size_t(y * g.columns + x)]))
                << x << " " << y;

    // Zooming in by two halves the scale; a view off the map paints nothing and keeps the kit's scale.
    const render::MapViewport half(QRectF(0, 0, g.columns, g.rows),
                                   QRectF(frame.center() - QPointF(frame.width() / 4, frame.height() / 4), frame.size() / 2),
                                   object->coordSystem());
    // The view keeps its pixels but spans half the width and height around the map's centre, so
    // each pixel covers half the ground.
    EXPECT_NEAR(object->scaleForContext(render::MapContext(&painter, half)), scale / 2, 1e-6);
    const double kept = mapGetShowScale(object->panoramaInterface()->mapHandle());
    // Moved east by three map widths, so the view and the map share no area.
    const render::MapViewport off(QRectF(0, 0, 10, 10), frame.translated(frame.width() * 3, 0), object->coordSystem());
    EXPECT_TRUE(object->image(render::MapContext(&painter, off)).image.isNull());
    EXPECT_EQ(mapGetShowScale(object->panoramaInterface()->mapHandle()), kept);
}

TEST(KitMapProvider, ViewsInKilometresAndDegreesCompareWithTheFrameInTheirUnits)
{
    Fixture f;
    const auto object = f.open(f.picture);
    ASSERT_TRUE(object);
    const kit::Grid &g = f.grid;
    const QRectF frame = object->geoRect().rect();
    QImage canvas(g.columns, g.rows, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&canvas);

    QString clause = object->coordSystem()->prjStr();
    // Only the unit name in the clause changes. The projection stays the same and every coordinate
    // shrinks by 1000, as the rectangle below does.
    clause.replace(QStringLiteral("\"m\""), QStringLiteral("\"km\""));
    const auto km = cs::OrvexFactory::defaultOrvexFactory()->createFromPrj(clause);
    const QRectF inKm(frame.x() / 1000, frame.y() / 1000, frame.width() / 1000, frame.height() / 1000);
    const PanoramaImageParams byKm =
        object->image(render::MapContext(&painter, render::MapViewport(QRectF(0, 0, g.columns, g.rows), inKm, km)));
    ASSERT_FALSE(byKm.image.isNull());
    EXPECT_NEAR(byKm.firstRect.width(), inKm.width(), 1e-9);
    EXPECT_NEAR(byKm.firstRect.left(), inKm.left(), 1e-9);
    EXPECT_EQ(byKm.image.size(), QSize(g.columns, g.rows));

    // A longitude/latitude view of the map's geodetic frame, with the kit drawing in that system.
    const auto geo = cs::OrvexFactory::defaultOrvexFactory()->createFromPrj(QStringLiteral("CoordSys Earth Projection 1, 104"));
    PanoramaInterface *kitMap = object->panoramaInterface();
    ASSERT_TRUE(kitMap->setRenderCoordSystem(geo));
    // Read while the geographic render system is set, so that the bounds and the picture's
    // rectangle are compared in degrees.
    const QRectF degrees = kitMap->boundingRectGeo();
    const PanoramaImageParams byDegrees =
        object->image(render::MapContext(&painter, render::MapViewport(QRectF(0, 0, 200, 200), degrees, geo)));
    // Cleared ahead of the assertions, because a failing ASSERT leaves the test at once.
    kitMap->clearRenderCoordSystem();
    ASSERT_FALSE(byDegrees.image.isNull());
    EXPECT_TRUE(degrees.adjusted(-1e-9, -1e-9, 1e-9, 1e-9).contains(byDegrees.firstRect));
    // Containment alone would also accept a tiny rectangle; this demands at least nine tenths of
    // the width.
    EXPECT_GT(byDegrees.firstRect.width(), degrees.width() * 0.9);
}

TEST(KitMapProvider, HeightsAtPointsOfAnotherSystem)
{
    Fixture f;
    const auto heights = f.open(f.heights);
    ASSERT_TRUE(heights && heights->hasZCoord());
    const auto wgs84 = cs::OrvexFactory::defaultOrvexFactory()->createFromEpsg(4326);
    // On cells of 100 units this is 2.5 cells east and 1.5 south of the north-west corner, the
    // middle of column 2, row 1. Small errors of the transformation can't push the point into a
    // neighbouring cell.
    const QPointF plane(f.grid.west + 250, f.grid.north - 150);
    QPointF geo;
    ASSERT_TRUE(cs::CoordTransform(heights->coordSystem(), wgs84).forward(plane, geo));
    bool ok = false;
    EXPECT_NEAR(heights->getZcoord(geo, wgs84, ok), kit::cellValue(2, 1), 1e-9);
    EXPECT_TRUE(ok);
    // The map's own system needs no transformation of the point, so the value has to match
    // exactly.
    EXPECT_EQ(heights->getZcoord(plane, heights->coordSystem(), ok), kit::cellValue(2, 1));

    kit::VectorMap written;
    written.sheets = {{QStringLiteral("N-37"), QStringLiteral("Лист")}};
    const QString vector = QDir(f.dir).filePath(QStringLiteral("план.map"));
    ASSERT_TRUE(kit::writeVectorMap(vector, written));
    const auto map = f.open(vector);
    ASSERT_TRUE(map);
    // A vector map has no heights to give. Since 0 could also be a real height, the flag is what
    // tells the caller that nothing was found.
    EXPECT_EQ(map->getZcoord(QPointF(7300500, 6200500), map->coordSystem(), ok), 0);
    EXPECT_FALSE(ok);
}

namespace {

// GDAL's picture of the map rectangle at `size` (nearest neighbour), grey as the kit paints one band.
QImage gdalPicture(const QString &path, const QRectF &rect, const QSize &size)
{
    norvia::handles::GdalDataset source(GDALOpen(path.toUtf8().constData(), GA_ReadOnly));
    // Held in named arrays because the option list stores bare pointers into them, which must stay
    // valid until the options have been parsed.
    const QByteArray w = QByteArray::number(size.width()), h = QByteArray::number(size.height());
    // Fixed notation with six decimals keeps large coordinates whole; the default six significant
    // digits would turn 6200512.5 into 6.20051e+06. The window wants its upper left corner first,
    // and north is bottom() here.
    const QByteArray ulx = QByteArray::number(rect.left(), 'f', 6), uly = QByteArray::number(rect.bottom(), 'f', 6),
                     lrx = QByteArray::number(rect.right(), 'f', 6), lry = QByteArray::number(rect.top(), 'f', 6);
    const char *options[] = {"-of", "MEM", "-r", "near", "-projwin", ulx.constData(), uly.constData(), lrx.constData(),
                             lry.constData(), "-outsize", w.constData(), h.constData(), nullptr};
    norvia::handles::GdalTranslateOptions translate(GDALTranslateOptionsNew(const_cast<char **>(options), nullptr));
    norvia::handles::GdalDataset picture(GDALTranslate("", source.get(), translate.get(), nullptr));
    // QImage pads its rows to multiples of four bytes, so the read below passes bytesPerLine() as
    // the line spacing. A width of 62 takes 64 bytes per row.
    QImage image(size, QImage::Format_Grayscale8);
    if (!picture
        || GDALRasterIO(GDALGetRasterBand(picture.get(), 1), GF_Read, 0, 0, size.width(), size.height(), image.bits(),
                        size.width(), size.height(), GDT_Byte, 0, image.bytesPerLine())
               != CE_None)
        return {};
    return image;
}

} // namespace

TEST(KitMapProvider, ViewsOfPartsAndBeyondTheMapPaintAsGdalTranslatesTheirRectangles)
{
    Fixture f;
    const auto object = f.open(f.picture);
    ASSERT_TRUE(object);
    const kit::Grid &g = f.grid;
    const QRectF frame(g.west, g.north - g.rows * g.cell, g.columns * g.cell, g.rows * g.cell);
    QImage canvas(64, 48, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&canvas);
    // The half view has the same 64 pixels across half the width, so it is drawn twice as fine as
    // the whole. The last view is shifted west by a quarter and north by a third, which leaves
    // three quarters of its width and two thirds of its height on the map.
    const struct
    {
        const char *name;
        QRectF scene;
        QSizeF device;
    } views[] = {{"whole", frame, QSizeF(64, 48)},
                 {"left half", QRectF(frame.topLeft(), QSizeF(frame.width() / 2, frame.height())), QSizeF(64, 96)},
                 {"partly off", frame.translated(-frame.width() / 4, frame.height() / 3), QSizeF(64, 48)}};
    std::vector<PanoramaImageParams> painted;
    for (const auto &v : views) {
        const render::MapViewport viewport(QRectF(QPointF(0, 0), v.device), v.scene, object->coordSystem());
        painted.push_back(object->image(render::MapContext(&painter, viewport)));
        // Valid only within this pass, since the next push_back may move the elements.
        const PanoramaImageParams &p = painted.back();
        ASSERT_FALSE(p.image.isNull()) << v.name;
        EXPECT_TRUE(frame.adjusted(-1e-6, -1e-6, 1e-6, 1e-6).contains(p.firstRect)) << v.name;
        // GDAL is asked for the rectangle the object says it painted, not for the requested view,
        // so a wrong firstRect shows up as differing pixels.
        const QImage peer = gdalPicture(f.picture, p.firstRect, p.image.size());
        ASSERT_FALSE(peer.isNull()) << v.name;
        double difference = 0;
        for (int y = 0; y < peer.height(); ++y)
            for (int x = 0; x < peer.width(); ++x)
                difference += std::abs(qGray(p.image.pixel(x, y)) - qGray(peer.pixel(x, y)));
        // The mean tolerates a few pixels that fall on the other side of a cell edge. In a 64 by
        // 48 picture, 12 pixels off by the full 255 sum to 3060, just under the 3072 allowed.
        EXPECT_LT(difference / (peer.width() * peer.height()), 1.0) << v.name;
    }
    // The half, placed at its rectangle, agrees with the whole where they overlap (one pixel of tolerance).
    const PanoramaImageParams &whole = painted[0], &half = painted[1];
    // Pixels per map unit in each picture, used to go from a pixel to the map and back into the
    // other picture.
    const double wx = whole.image.width() / whole.firstRect.width(), hx = half.image.width() / half.firstRect.width();
    int compared = 0, differing = 0;
    for (int y = 1; y + 1 < whole.image.height(); ++y)
        for (int x = 1; x + 1 < whole.image.width(); ++x) {
            // The half added to x and y takes the pixel's centre. Rows count down from the north,
            // hence the subtraction from bottom().
            const QPointF at(whole.firstRect.left() + (x + 0.5) / wx,
                             whole.firstRect.bottom() - (y + 0.5) / (whole.image.height() / whole.firstRect.height()));
            // Keeps two of the half picture's pixels clear of its border, so the lookups below
            // stay inside the image.
            if (!half.firstRect.adjusted(2 / hx, 2 / hx, -2 / hx, -2 / hx).contains(at))
                continue;
            const int hxp = int((at.x() - half.firstRect.left()) * hx);
            const int hyp = int((half.firstRect.bottom() - at.y()) * (half.image.height() / half.firstRect.height()));
            ++compared;
            differing += qGray(whole.image.pixel(x, y)) != qGray(half.image.pixel(hxp, hyp));
        }
    // Guards against passing with hardly any overlap. Of 1400 compared pixels, fewer than 70 may
    // then differ.
    EXPECT_GT(compared, 100);
    EXPECT_LT(differing, compared / 20);
}
