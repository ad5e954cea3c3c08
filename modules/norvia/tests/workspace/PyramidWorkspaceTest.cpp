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
#include <norvia/testing/TestSupport.h>

#include <QAction>
#include <QPainter>
#include <QProcess>

using namespace norvia;
using namespace norvia::testing;

namespace {

class PyramidWorkspaces : public DocumentWindowTest
{
protected:
    // The rasters shown in the map windows, with their layers' names.
    QList<std::pair<QString, std::shared_ptr<dp::RasterDataObject>>> rasters() const
    {
        QList<std::pair<QString, std::shared_ptr<dp::RasterDataObject>>> found;
        for (gui::MapView *view : viewsOf<gui::MapView>(*windows()))
            for (render::Layer *layer : view->map()->layers())
                if (auto *raster = qobject_cast<render::ReprojectableLayer *>(layer))
                    found.append({layer->name(), raster->rasterObject()});
        return found;
    }

    void restart()
    {
        TearDown();
        SetUp();
        settle();
        dialogs.requests.clear();
    }

    QTemporaryDir saved;
};

// What a map in the pyramid's own system draws of the whole pyramid.
QImage picture(render::Layer &layer, const dp::RasterDataObject &raster)
{
    const QSize size(200, 200);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    render::MapViewport viewport(QRectF(QPointF(0, 0), QSizeF(size)), raster.geoRect().rect(), raster.coordSystem());
    render::MapContext context(&painter, viewport);
    layer.render(context);
    return image;
}

} // namespace

TEST_F(PyramidWorkspaces, AMapWithAPyramidReopensTheSamePyramidFromItsAbsoluteFolder)
{
    // ASCII: the script's arguments pass through the locale's encoding.
    const QString pyramid = QDir(newScratchDir()).filePath(QStringLiteral("pyramid"));
    QProcess make;
    make.start(QStringLiteral("/usr/bin/python3"),
               {QStringLiteral(NORVIA_SOURCE_DIR "/modules/plugins/tile/tests/make-pyramid.py"), QStringLiteral("256"),
                QStringLiteral("2"), pyramid});
    ASSERT_TRUE(make.waitForFinished(120000));
    ASSERT_EQ(make.exitCode(), 0) << make.readAllStandardError().constData();
    QAction *openTile = gui->actionManager()->actionByName(QStringLiteral("openTile"));
    ASSERT_TRUE(openTile) << "the tile plug-in is not loaded";
    dialogs.answer = [pyramid](const gui::DialogRequest &request) {
        gui::DialogAnswer reply;
        if (request.kind == gui::DialogRequest::Directory)
            reply.paths = QStringList{pyramid};
        return reply;
    };
    openTile->trigger();
    settle();
    const auto shown = rasters();
    ASSERT_EQ(shown.size(), 1);
    ASSERT_TRUE(shown.first().second);
    const dp::GeoRect extent = shown.first().second->geoRect();
    const QSize size = shown.first().second->size();
    const QImage drawn = picture(*viewsOf<gui::MapView>(*windows()).first()->map()->layers().first(),
                                 *shown.first().second);

    const QString path = saved.filePath(QStringLiteral("пирамида.mws"));
    dialogs.requests.clear();
    impl()->saveWorkspace(path);
    EXPECT_TRUE(dialogs.requests.isEmpty()) << "the layer is saved with no warning";
    EXPECT_EQ(schemaErrors(path), QString());
    gui::mxp::Workspace document;
    document.loadFile(path);
    ASSERT_EQ(document.maps.size(), 1);
    ASSERT_EQ(document.maps.first().layers.size(), 1);
    ASSERT_EQ(document.sources.size(), 1);
    EXPECT_EQ(document.maps.first().layers.first().sourceId, document.sources.first().id);
    EXPECT_EQ(document.sources.first().kind, gui::mxp::SourceKind::Definition);
    EXPECT_EQ(document.sources.first().providerId, QStringLiteral("TileDataProvider"));
    EXPECT_EQ(document.sources.first().fileName, QDir(pyramid).absolutePath());

    restart();
    impl()->openWorkspace(path);
    settle();
    for (const auto &request : dialogs.requests)
        ADD_FAILURE() << request.title.toStdString() << ": " << request.text.toStdString() << " "
                      << request.detail.toStdString();
    const auto reopened = rasters();
    ASSERT_EQ(reopened.size(), 1);
    ASSERT_TRUE(reopened.first().second);
    EXPECT_EQ(reopened.first().first, shown.first().first);
    EXPECT_EQ(reopened.first().second->geoRect().rect(), extent.rect());
    EXPECT_TRUE(cs::CoordSystem::testEqual(reopened.first().second->coordSystem(), extent.coordSystem()));
    EXPECT_EQ(reopened.first().second->size(), size);
    EXPECT_EQ(picture(*viewsOf<gui::MapView>(*windows()).first()->map()->layers().first(), *reopened.first().second),
              drawn);
}
