// A map showing a tile pyramid keeps it in a workspace by the pyramid's
// absolute folder; loading the workspace shows the same pyramid again,
// asking nothing (a pyramid knows its system and extent: no registration).

#include "../documents/DocumentTestSupport.h"
#include "WorkspaceFiles.h"

#include <norvia/cs/CoordSystem.h>
#include <norvia/dp/RasterDataObject.h>
#include <norvia/gui/ActionManager.h>
#include <norvia/gui/mxp/Workspace.h>
#include <norvia/render/MapContext.h>
#include <norvia/render/RasterLayer.h>
#include <norvia/testing/LayerPicture.h>
#include <norvia/testing/TestSupport.h>

#include <ogr_srs_api.h>

#include <QAction>
#include <QPainter>

using namespace norvia;
using namespace norvia::testing;

namespace {

// What a map in the raster's own system draws of the whole raster.
QImage picture(render::Layer &layer, const dp::RasterDataObject &raster)
{
    // The frame and the system both come from the raster, so a picture taken before saving and one
    // taken after loading cover the same ground at the same size and can be compared as images.
    return drawLayer(layer, raster.geoRect().rect(), raster.coordSystem(), QSize(200, 200));
}

// The tests open a raster by different means and then share roundTrip(), which does the saving,
// restarting and comparing. What is particular to a provider is checked by the test on the source
// that roundTrip() returns.
class PyramidWorkspaces : public DocumentWindowTest
{
protected:
    // The rasters shown in the map windows, with their layers' names.
    QList<std::pair<QString, std::shared_ptr<dp::RasterDataObject>>> rasters() const
    {
        // The raster is held by a shared pointer, while the name is copied; both can therefore be
        // read after the window they came from has gone.
        QList<std::pair<QString, std::shared_ptr<dp::RasterDataObject>>> found;
        for (gui::MapView *view : viewsOf<gui::MapView>(*windows()))
            for (render::Layer *layer : view->map()->layers())
                if (auto *raster = qobject_cast<render::ReprojectableLayer *>(layer))
                    found.append({layer->name(), raster->rasterObject()});
        return found;
    }

    // Saves the one map with its one raster, checks the document, loads it
    // in a fresh window and compares; answers the saved source.
    gui::mxp::Source roundTrip()
    {
        const auto shown = rasters();
        EXPECT_EQ(shown.size(), 1);
        // ASSERT cannot be used in a function that returns a value, so each count is expected and
        // then tested again. The empty source returned here makes the caller's checks on the
        // provider and file name fail as well.
        if (shown.size() != 1 || !shown.first().second)
            return {};
        // The extent, size and picture are taken before restart(), because the layer needed for
        // drawing goes with the window.
        const dp::GeoRect extent = shown.first().second->geoRect();
        const QSize size = shown.first().second->size();
        const QImage drawn = picture(*viewsOf<gui::MapView>(*windows()).first()->map()->layers().first(),
                                     *shown.first().second);

        const QString path = saved.filePath(QStringLiteral("растр.mws"));
        // Drops what opening the raster asked, so the next check sees the requests of the saving
        // alone.
        dialogs.requests.clear();
        impl()->saveWorkspace(path);
        EXPECT_TRUE(dialogs.requests.isEmpty()) << "the layer is saved with no warning";
        EXPECT_EQ(schemaErrors(path), QString());
        gui::mxp::Workspace document;
        document.loadFile(path);
        EXPECT_EQ(document.maps.size(), 1);
        EXPECT_EQ(document.sources.size(), 1);
        if (document.maps.size() != 1 || document.sources.size() != 1)
            return {};
        EXPECT_EQ(document.maps.first().layers.size(), 1);
        // The layer finds its raster by the source's id. value(0) gives a default layer if the
        // list is empty, so this line fails without crashing.
        EXPECT_EQ(document.maps.first().layers.value(0).sourceId, document.sources.first().id);

        restart();
        impl()->openWorkspace(path);
        settle();
        // Every request left over is a failure of its own and prints its text, which says more
        // than a bare "list is not empty".
        for (const auto &request : dialogs.requests)
            ADD_FAILURE() << request.title.toStdString() << ": " << request.text.toStdString() << " "
                          << request.detail.toStdString();
        const auto reopened = rasters();
        EXPECT_EQ(reopened.size(), 1);
        // The saved source is returned even though nothing usable reopened, so the caller can
        // still check what was written.
        if (reopened.size() != 1 || !reopened.first().second)
            return document.sources.first();
        EXPECT_EQ(reopened.first().first, shown.first().first);
        EXPECT_EQ(reopened.first().second->geoRect().rect(), extent.rect());
        EXPECT_TRUE(cs::CoordSystem::testEqual(reopened.first().second->coordSystem(), extent.coordSystem()));
        EXPECT_EQ(reopened.first().second->size(), size);
        // Equal extent and size would not show wrong contents; the drawn picture does, as it
        // compares the pixels.
        EXPECT_EQ(picture(*viewsOf<gui::MapView>(*windows()).first()->map()->layers().first(),
                          *reopened.first().second),
                  drawn);
        return document.sources.first();
    }

    // Gives the load a window that has not seen the raster, with no requests pending from its
    // start.
    void restart()
    {
        TearDown();
        SetUp();
        settle();
        dialogs.requests.clear();
    }

    // Outlives the windows made within one test, so the file written by roundTrip() is there for
    // the second one.
    QTemporaryDir saved;
};


// A 64 x 64 GeoTIFF in UTM 33N with 10 m pixels, coloured by position.
void writeGeoTiff(const QString &path)
{
    // Filled in memory first and then copied, so the GeoTIFF is written in one go with its system
    // and position already set.
    handles::GdalDataset memory(GDALCreate(GDALGetDriverByName("MEM"), "", 64, 64, 3, GDT_Byte, nullptr));
    // The upper left corner is at 500000, 6000000 and rows run south, hence the -10. With 64
    // pixels of 10 m the raster covers 500000 to 500640 east and 5999360 to 6000000 north.
    double geo[6] = {500000, 10, 0, 6000000, 0, -10};
    GDALSetGeoTransform(memory.get(), geo);
    handles::OgrSpatialReference utm(OSRNewSpatialReference(nullptr));
    OSRImportFromEPSG(utm.get(), 32633);
    char *wkt = nullptr;
    OSRExportToWkt(utm.get(), &wkt);
    GDALSetProjection(memory.get(), wkt);
    // OSRExportToWkt allocates the string and the caller has to release it with CPLFree;
    // GDALSetProjection has taken what it needs by then.
    CPLFree(wkt);
    std::vector<GByte> pixels(64 * 64);
    for (int band = 1; band <= 3; ++band) {
        // Band 1 grows with the column, band 2 with the row, and band 3 is constant. Pixel 131 is
        // column 3 of row 2 and gets 12, 8, 128. The largest value is 63 * 4 = 252, which fits a
        // byte. A flipped or shifted raster would therefore draw differently.
        for (int i = 0; i < 64 * 64; ++i)
            pixels[i] = GByte(band == 1 ? i % 64 * 4 : band == 2 ? i / 64 * 4 : 128);
        EXPECT_EQ(GDALRasterIO(GDALGetRasterBand(memory.get(), band), GF_Write, 0, 0, 64, 64, pixels.data(), 64, 64,
                               GDT_Byte, 0, 0),
                  CE_None);
    }
    handles::GdalDataset copy(GDALCreateCopy(GDALGetDriverByName("GTiff"), path.toUtf8().constData(), memory.get(),
                                             FALSE, nullptr, nullptr, nullptr));
    EXPECT_TRUE(copy);
}

} // namespace

TEST_F(PyramidWorkspaces, AMapWithAPyramidReopensTheSamePyramidFromItsAbsoluteFolder)
{
    const QString pyramid = makePyramid();
    ASSERT_FALSE(pyramid.isEmpty());
    QAction *openTile = gui->actionManager()->actionByName(QStringLiteral("openTile"));
    ASSERT_TRUE(openTile) << "the tile plug-in is not loaded";
    // Answers the request for a folder with the pyramid; any other kind of request gets a reply
    // without paths.
    dialogs.answer = [pyramid](const gui::DialogRequest &request) {
        gui::DialogAnswer reply;
        if (request.kind == gui::DialogRequest::Directory)
            reply.paths = QStringList{pyramid};
        return reply;
    };
    // The pyramid is opened through the plug-in's action, as a user would do it, and not through
    // openFile().
    openTile->trigger();
    settle();
    const gui::mxp::Source source = roundTrip();
    EXPECT_EQ(source.kind, gui::mxp::SourceKind::Definition);
    EXPECT_EQ(source.providerId, QStringLiteral("TileDataProvider"));
    // Compared as an absolute path, so the workspace does not depend on the folder it is saved in.
    EXPECT_EQ(source.fileName, QDir(pyramid).absolutePath());
}

// The same road serves any raster bound by its own means.
TEST_F(PyramidWorkspaces, AMapWithAGeoTiffReopensItAskingNothing)
{
    if (!hasProvider(QStringLiteral("GdalDataProvider")))
        GTEST_SKIP() << "needs GdalDataProvider";
    const QString tiff = dataFile(QStringLiteral("снимок.tif"));
    writeGeoTiff(tiff);
    ASSERT_TRUE(impl()->openFile(tiff, gui::NewWindow));
    settle();
    const gui::mxp::Source source = roundTrip();
    EXPECT_EQ(source.providerId, QStringLiteral("GdalDataProvider"));
    // The file name is absolute here too, though the workspace lies in another folder than the
    // raster.
    EXPECT_EQ(source.fileName, QFileInfo(tiff).absoluteFilePath());
}
