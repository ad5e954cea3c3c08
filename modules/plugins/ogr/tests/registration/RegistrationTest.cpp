#include "../support/OgrTestSupport.h"

#include <norvia/ogr/OgrDataProvider.h>
#include <norvia/ogr/OgrDataSource.h>
#include <norvia/ogr/OgrTable.h>
#include <norvia/ogr/OgrTableLayer.h>

#include <norvia/Render.h>
#include <norvia/dp/Json.h>
#include <norvia/plugin/PluginManager.h>
#include <norvia/render/Map.h>
#include <norvia/render/MapRenderer.h>

#include <QCoreApplication>
#include <QImage>

#include <gtest/gtest.h>

using namespace norvia;
namespace nt = norvia::testing;

namespace {

// As the program starts: the plug-in manager finds the library's plug-in in the build's plug-in folder.
TEST(OgrRegistration, ProgramFindsTheProviderAndDrawsAnOgrTable)
{
    Render render;
    render.pluginManager()->setPluginDirectories(
        {QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../lib/plugins"))});
    render.pluginManager()->loadPlugins();
    render.pluginManager()->loadPlugins(); // a second pass adds nothing
    int ogrProviders = 0;
    for (dp::DataProvider *provider : render.dataProviderManager()->providers())
        ogrProviders += provider->id() == QLatin1String("OgrDataProvider");
    ASSERT_EQ(ogrProviders, 1);
    dp::DataProvider *provider = render.dataProviderManager()->providerById(QStringLiteral("OgrDataProvider"));
    ASSERT_TRUE(qobject_cast<OgrDataProvider *>(provider));

    nt::shippedOrvexFactory();
    const QString path = nt::makeFromCsv(QDir(nt::newScratchDir()).filePath(QStringLiteral("square.shp")),
                                         QStringLiteral("ESRI Shapefile"),
                                         "wkt,name\n\"POLYGON ((20 20,40 20,40 40,20 40,20 20))\",a\n");
    dp::JsonDefinition definition;
    dp::JsonController::setSource(definition, path);
    dp::JsonController::setCodec(definition, QStringLiteral("UTF-8"));
    const dp::DataSourcePtr source = provider->openJson(definition);
    ASSERT_TRUE(source);
    const dp::DataObjectPtr table = source->openDataObject(std::make_shared<dp::NamedObjectDefinition>());
    ASSERT_TRUE(std::dynamic_pointer_cast<OgrTable>(table));

    std::unique_ptr<render::Layer> made(render.createLayerForDataObject(table));
    ASSERT_TRUE(dynamic_cast<OgrTableLayer *>(made.get()));

    // Where GDAL puts the square: 4 pixels per unit, y upwards.
    const auto peer = nt::openPeer(path);
    const std::vector<nt::GdalRow> rows = peer->rows();
    ASSERT_EQ(rows.size(), 1u);
    const QRectF square(rows[0].envelope.MinX, rows[0].envelope.MinY, rows[0].envelope.MaxX - rows[0].envelope.MinX,
                        rows[0].envelope.MaxY - rows[0].envelope.MinY);
    const render::MapViewport viewport{QRectF(0, 0, 400, 240), QRectF(0, 0, 100, 60)};
    render::Map map;
    map.addLayer(made.release());
    const QImage image = render::MapRenderer().render(map, viewport, 96);
    auto at = [&](const QPointF &scene) {
        const QPointF device = viewport.mapToDevice(scene);
        return image.pixelColor(int(device.x()), int(device.y()));
    };
    const QColor background = at(QPointF(80, 50));
    // The outline lies on the square's edges, whatever the fill: the TAB
    // family's default region is filled white, as the background is.
    const auto outlined = [&](const QPointF &scene) {
        const QPointF device = viewport.mapToDevice(scene);
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
                if (image.pixelColor(int(device.x()) + dx, int(device.y()) + dy) != background)
                    return true;
        return false;
    };
    EXPECT_TRUE(outlined(QPointF(square.left(), square.center().y())));
    EXPECT_TRUE(outlined(QPointF(square.center().x(), square.top())));
    EXPECT_FALSE(outlined(QPointF(square.center().x(), 60 - square.center().y() + 15)));
}

} // namespace
