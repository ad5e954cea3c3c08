/*
 * Checks the way from an opened map to a TAB file and back, which TAB files the extension claims,
 * and how a map object handles coordinate systems and pixel rectangles. The round trip runs
 * through the framework's extension manager and opening workflow, so registration, writing,
 * parsing and the provider all take part. The written text is also examined line by line, because
 * a matching mistake in writing and reading would otherwise go unseen.
 */
#include "PanoramaTabFile.h"

#include <norvia/testing/KitFixtures.h>
#include <norvia/testing/ShippedCoordSystems.h>
#include <norvia/testing/TestSupport.h>

#include <norvia/cs/CoordSystem.h>
#include <norvia/cs/OrvexFactory.h>
#include <norvia/dp/OverrideTableSchemaDefinition.h>
#include <norvia/render/MapContext.h>

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTextCodec>

#include <gtest/gtest.h>

using namespace norvia;
namespace kit = norvia::testing::kit;

namespace {

// Holds one generated picture and the objects a TAB needs to be opened. The manager is given a
// pointer to the extension, which is declared before it and therefore outlives it.
struct Maps
{
    Maps()
    {
        norvia::testing::shippedFactory();
        dir = QDir(norvia::testing::newScratchDir()).filePath(QStringLiteral("карты"));
        QDir().mkpath(dir);
        picture = QDir(dir).filePath(QStringLiteral("снимок.rsw"));
        EXPECT_TRUE(kit::writeRmf(picture, grid, false));
        tabs.registerExtension(&extension);
    }

    dp::DataObjectPtr openTab(const QString &tab) const
    {
        // The cast is needed because this method is const while the workflow takes mutable
        // providers; the tests create Maps as non-const objects.
        return dp::FileOpeningWorkflow({const_cast<PanoramaDataProvider *>(&provider)}, &tabs).tryOpenTabFile(tab);
    }

    // Without a definition the first object of the source is opened. Passing one lets a test
    // override what the map says of itself.
    std::shared_ptr<PanoramaDataObject> open(const QString &path, const dp::DataObjectDefinitionPtr &object = {})
    {
        source = provider.openDataSource(std::make_shared<dp::FileDefinition>(path, dp::Access_ReadOnly));
        return std::dynamic_pointer_cast<PanoramaDataObject>(
            source->openDataObject(object ? object : source->contents().first()));
    }

    QString writeTab(const QString &name, const QByteArray &definition) const
    {
        const QString path = QDir(dir).filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // The file is flushed and closed by its destructor on return, before the caller can read
        // it.
        file.write("!table\n!version 300\n!charset WindowsCyrillic\n\nDefinition Table\n" + definition);
        return path;
    }

    kit::Grid grid;
    QString dir, picture;
    PanoramaDataProvider provider;
    PanoramaTabFileExtension extension;
    dp::TabFileExtensionManager tabs;
    dp::DataSourcePtr source;
};

// Decodes the bytes as Windows-1251. An unreadable file gives an empty string, on which the
// callers' contains() checks fail.
QString textOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QTextCodec::codecForName("Windows-1251")->toUnicode(file.readAll()) : QString();
}

} // namespace

TEST(KitMapTab, AnExportedTabNamesTheKitFileAndOpensItAgain)
{
    Maps m;
    const auto object = m.open(m.picture);
    ASSERT_TRUE(object);
    // Set before the export, which reads the background colour from the open map and stores it as
    // the transparent one.
    object->panoramaInterface()->setBackColor(QColor(10, 20, 30));
    const QString tab = QDir(m.dir).filePath(QStringLiteral("снимок.tab"));
    EXPECT_EQ(m.tabs.exportToTabFile(object.get(), QFileInfo(tab), &m.provider), 1);
    const QString text = textOf(tab);
    EXPECT_TRUE(text.startsWith(QStringLiteral("!table\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("  File \"снимок.rsw\"\n Type RASTER\n"))) << text.toStdString();
    for (const char *line : {"RasterStyle 1 50\n", "RasterStyle 2 50\n", "RasterStyle 4 1\n", "RasterStyle 8 255\n"})
        EXPECT_TRUE(text.contains(QLatin1String(line))) << line;
    // The colour is stored as one number with red in the highest byte: 10, 20, 30 becomes 655360 +
    // 5120 + 30 = 660510.
    EXPECT_TRUE(text.contains(QStringLiteral("RasterStyle 7 %1\n").arg((10 << 16) | (20 << 8) | 30)));

    // Back through the framework's TAB reading: the kit file, its background transparent.
    const auto reopened = std::dynamic_pointer_cast<PanoramaDataObject>(m.openTab(tab));
    ASSERT_TRUE(reopened);
    EXPECT_EQ(dp::fileDefFromObject(reopened.get())->path(), m.picture);
    ASSERT_TRUE(reopened->rasterProperties());
    const dp::RasterDisplaySettings &shown = reopened->rasterProperties()->rasterLayerProperties();
    EXPECT_TRUE(shown.useTransparentColor);
    EXPECT_EQ(shown.transparentColor, QColor(10, 20, 30));
    EXPECT_EQ(shown.transparency, 0);

    // A map opened through a TAB exports a TAB naming the kit file, not that TAB.
    const QString second = QDir(m.dir).filePath(QStringLiteral("копия.tab"));
    // Called directly and without a provider, which the extension's implementation doesn't use.
    EXPECT_EQ(m.extension.exportToTabFile(reopened.get(), QFileInfo(second), nullptr), 1);
    EXPECT_TRUE(textOf(second).contains(QStringLiteral("File \"снимок.rsw\""))) << textOf(second).toStdString();

    // Nothing written for nothing, nor for another provider's object.
    const QString none = QDir(m.dir).filePath(QStringLiteral("нет.tab"));
    PanoramaTabFileParser parser;
    parser.setTabFile(QFileInfo(none));
    // Returns before anything is opened, so the check at the end finds no file from this call or
    // from the refused export after it.
    parser.save(nullptr);
    EXPECT_EQ(m.extension.exportToTabFile(nullptr, QFileInfo(none), nullptr), 2);
    EXPECT_FALSE(QFileInfo::exists(none));
}

TEST(KitMapTab, OnlyRasterTabsOfKitMapsAreClaimed)
{
    Maps m;
    struct Case
    {
        const char *name;
        QByteArray definition;
        bool claimed;
    };
    // Both the type and the suffix have to match. The accepted cases cover a suffix in capitals
    // and a type without quotes; the refused ones fail by suffix (sxf, tif) or by type (NATIVE).
    const Case cases[] = {
        {"site.tab", "  File \"карта.SIT\"\n  Type \"RASTER\"\n", true},
        {"matrix.tab", "  File \"m.mtw\"\n  Type RASTER\n", true},
        {"exchange.tab", "  File \"обмен.sxf\"\n  Type \"RASTER\"\n", false},
        {"vector.tab", "  Type NATIVE Charset \"WindowsCyrillic\"\n  Fields 1\n    A Char (10) ;\n", false},
        {"image.tab", "  File \"photo.tif\"\n  Type \"RASTER\"\n", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new parser for each case, so nothing read from the previous TAB can affect the answer.
        dp::TabFileParser parser;
        ASSERT_TRUE(parser.parse(m.writeTab(QString::fromLatin1(c.name), c.definition)));
        EXPECT_EQ(m.extension.isSupport(parser), c.claimed);
        if (c.claimed) {
            EXPECT_EQ(std::static_pointer_cast<dp::FileDefinition>(m.extension.sourceDefinition(parser))->path(),
                      parser.tabFile().absoluteFilePath());
        }
    }
}

TEST(KitMapObject, SystemsPicturesOfPixelRectanglesAndHeightSupport)
{
    Maps m;
    const auto object = m.open(m.picture);
    ASSERT_TRUE(object);
    const auto own = object->coordSystem();
    EXPECT_TRUE(object->coordSystemEquals(own.get()));
    const auto wgs84 = cs::OrvexFactory::defaultOrvexFactory()->createFromEpsg(4326);
    EXPECT_FALSE(object->coordSystemEquals(wgs84.get()));
    EXPECT_FALSE(object->isNonEarth());
    // Shares the open map but is given no coordinate system, to show that a missing system equals
    // only another missing one.
    PanoramaDataObject without(object->panoramaInterface(), object->definition(), m.source, nullptr);
    EXPECT_TRUE(without.coordSystemEquals(nullptr));
    EXPECT_FALSE(without.coordSystemEquals(own.get()));
    // Asked through the height interface, as a caller interested only in heights would; a picture
    // has none.
    const dp::HeightDataObjectSupport &heights = *object;
    EXPECT_FALSE(heights.hasZCoord());

    // An override-schema definition's system wins over the map's.
    auto override = std::make_shared<dp::OverrideTableSchemaDefinition>(object->name());
    override->setCoordSystem(wgs84);
    const auto overridden = m.open(m.picture, override);
    ASSERT_TRUE(overridden);
    EXPECT_TRUE(overridden->coordSystemEquals(wgs84.get()));

    // The pixel grid follows the last painting's scale: one pixel a cell.
    QImage canvas(m.grid.columns, m.grid.rows, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&canvas);
    // Painting comes first because imageRect() below counts in pixels of the scale last painted.
    // The size check after it confirms that one pixel is one cell.
    object->image(render::MapContext(
        &painter, render::MapViewport(QRectF(0, 0, m.grid.columns, m.grid.rows), object->geoRect().rect(), own)));
    ASSERT_EQ(object->size(), QSize(m.grid.columns, m.grid.rows));
    // Pixels (2, 1) … (5, 3) drawn twice as large equal GDAL's nearest reading of them.
    const QRect part(2, 1, 4, 3);
    const QSize size(8, 6);
    const QImage picture = object->imageRect(part, size);
    ASSERT_EQ(picture.size(), size);
    norvia::handles::GdalDataset peer(GDALOpen(m.picture.toUtf8().constData(), GA_ReadOnly));
    std::vector<std::uint8_t> cells(std::size_t(size.width() * size.height()));
    // Four by three cells are read into eight by six pixels, so each cell fills a 2 by 2 block.
    // Output pixel (5, 4) comes from cell (2 + 2, 1 + 2) = (4, 3).
    ASSERT_EQ(GDALRasterIO(GDALGetRasterBand(peer.get(), 1), GF_Read, part.x(), part.y(), part.width(), part.height(),
                           cells.data(), size.width(), size.height(), GDT_Byte, 0, 0),
              CE_None);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            const int grey = cells[std::size_t(y * size.width() + x)];
            EXPECT_EQ(picture.pixelColor(x, y), QColor(grey, grey, grey)) << x << " " << y;
        }
    // An empty pixel rectangle gives a null image, even with a valid target size.
    EXPECT_TRUE(object->imageRect(QRect(), size).isNull());
}
