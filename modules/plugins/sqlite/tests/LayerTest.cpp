// SQLite tables on a map: the layer the plug-in makes draws each feature
// with the style stored in its row, rows without one in the layer's default
// style, and a style override of the layer over every feature.

#include "AmbrelTestSupport.h"

#include <norvia/ServiceLocator.h>
#include <norvia/dp/LinkedObject.h>
#include <norvia/render/Map.h>
#include <norvia/render/MapContext.h>
#include <norvia/render/MapRenderer.h>
#include <norvia/render/OverridenStyleTableLayer.h>
#include <norvia/render/SimpleStyles.h>
#include <norvia/style/TorvelStyleServiceImpl.h>

#include <QPainter>

#include <thread>

namespace norvia::testing {
namespace {

// Draws small maps from SQLite tables into images and checks the colour of single pixels inside
// and between the squares. The AmbrelLayer fixture registers the style service, opens the styled
// table of the database named by the parameter, and sets a viewport; its helpers turn a table into
// a layer, a layer into an image and a map point into a colour. Further tests look at the columns
// a layer's style provider asks for and at a query with two style columns. The service is
// registered before a table is opened, and one test removes it to see the effect.
const QColor Red(0xff, 0, 0), White(Qt::white);

// Squares of 10° at x 0, 15 and 30 (red fill, NULL style, empty style), 0..10 in y.
const QPointF RedSquare(5, 5), UnstyledSquare(20, 5), EmptyStyleSquare(35, 5), Outside(12.5, 5);

class AmbrelLayer : public ::testing::TestWithParam<const char *>
{
protected:
    void SetUp() override
    {
        serviceLocator.add<render::TorvelStyleService>(&TorvelStyleServiceImpl::instance());
        table = openSqliteTable(openSqlite(database(QString::fromLatin1(GetParam()))), "styled");
        ASSERT_TRUE(table);
        // 460 by 120 pixels show 46 by 12 map units, so one unit is ten pixels and a square is 100
        // pixels wide. The view starts at x = -3, which leaves a margin around the squares.
        viewport = render::MapViewport(QRectF(0, 0, 460, 120), QRectF(-3, -1, 46, 12), table->coordSystem());
    }
    void TearDown() override { serviceLocator.remove<render::TorvelStyleService>(&TorvelStyleServiceImpl::instance()); }

    std::unique_ptr<render::Layer> makeLayer(const std::shared_ptr<dp::DataObject> &object) const
    {
        // The plug-in returns a raw pointer and the caller takes ownership of it, hence the
        // immediate wrapping.
        return std::unique_ptr<render::Layer>(ambrelCore().createLayerForDataObject(object));
    }

    QImage draw(const render::Layer &layer) const
    {
        return render::MapRenderer().render(QList<const render::Layer *>{&layer}, viewport, 96);
    }

    QColor at(const QImage &image, const QPointF &scene) const
    {
        // The point 5 5 lands on pixel 80, 60, since (5 + 3) * 10 is 80. The sample points lie
        // well inside a square or the gap, so edge smoothing does not reach them.
        const QPointF device = viewport.mapToDevice(scene);
        return image.pixelColor(int(device.x()), int(device.y()));
    }

    dp::TablePtr table;
    render::MapViewport viewport;
};

TEST_P(AmbrelLayer, featuresDrawWithTheirStoredStyleElseTheDefault)
{
    const std::unique_ptr<render::Layer> layer = makeLayer(table);
    ASSERT_TRUE(layer);
    // The class is checked by its meta-object name, so the test needs no header of the plug-in's
    // layer.
    EXPECT_STREQ(layer->metaObject()->className(), "norvia::SqliteTableLayer");
    EXPECT_EQ(layer->name(), "styled");

    const QImage image = draw(*layer);
    // A plain TableLayer over the same table ignores the stored styles and so supplies the default
    // colour to compare with.
    const QImage plain = draw(render::TableLayer(table));
    const QColor byDefault = at(plain, UnstyledSquare);
    // These two are preconditions: if the default were white or red, the checks below could not
    // tell a default fill from the background or from the stored style.
    ASSERT_NE(byDefault, White) << "the default style fills polygons";
    ASSERT_NE(byDefault, Red);
    EXPECT_EQ(at(image, RedSquare), Red);
    EXPECT_EQ(at(image, UnstyledSquare), byDefault) << "a NULL style draws in the layer's default";
    EXPECT_EQ(at(image, EmptyStyleSquare), byDefault) << "an empty style draws in the layer's default";
    EXPECT_EQ(at(image, Outside), White);
    EXPECT_EQ(at(plain, RedSquare), byDefault);
}

TEST_P(AmbrelLayer, drawingPassesOnSeveralThreadsShareOneConnection)
{
    // Map views draw on their own threads over the one connection of the source.
    const std::unique_ptr<render::Layer> layer = makeLayer(table);
    ASSERT_TRUE(layer);
    // Drawn once before the threads start, as the picture every pass has to reproduce exactly.
    const QImage expected = draw(*layer);
    // Sized in advance, because each thread keeps a reference to its element and growing the
    // vector would invalidate it.
    std::vector<QImage> images(4);
    std::vector<std::thread> passes;
    for (QImage &image : images)
        passes.emplace_back([&] {
            // Each thread draws with a layer of its own, but the clones read the same table, so
            // the connection is what they share.
            const std::unique_ptr<render::Layer> copy(layer->clone());
            for (int i = 0; i < 5; ++i)
                image = draw(*copy);
        });
    // The threads write into images and use layer, so all of them must have ended before the
    // pictures are compared or the layer goes away.
    for (std::thread &pass : passes)
        pass.join();
    for (const QImage &image : images)
        EXPECT_EQ(image, expected);
}

TEST_P(AmbrelLayer, theLayersStyleOverrideWinsOverStoredStyles)
{
    const std::unique_ptr<render::Layer> layer = makeLayer(table);
    auto *overridable = dynamic_cast<render::OverridenStyleTableLayer *>(layer.get());
    ASSERT_TRUE(overridable);
    const QColor green(0, 0xc0, 0);
    overridable->setOverridenStyle(std::make_shared<render::PolygonFillStyleImpl>(green));
    const QImage image = draw(*layer);
    for (const QPointF &square : {RedSquare, UnstyledSquare, EmptyStyleSquare})
        EXPECT_EQ(at(image, square), green) << square.x();

    // A copy keeps the override; ending it brings the stored styles back.
    const std::unique_ptr<render::Layer> copy(layer->clone());
    // A null style ends the override on this layer only; the copy made just before still draws
    // green.
    overridable->setOverridenStyle(nullptr);
    EXPECT_EQ(at(draw(*layer), RedSquare), Red);
    EXPECT_EQ(at(draw(*copy), RedSquare), green);
}

TEST_P(AmbrelLayer, withoutTheStyleServiceStoredStylesDrawInTheDefault)
{
    serviceLocator.remove<render::TorvelStyleService>(&TorvelStyleServiceImpl::instance());
    // Opened again after the removal, because the fixture's table was opened while the service was
    // registered. TearDown removes the service a second time, so removing an absent one has to be
    // harmless.
    const dp::TablePtr unstyled = openSqliteTable(openSqlite(database(QString::fromLatin1(GetParam()))), "styled");
    const std::unique_ptr<render::Layer> layer = makeLayer(unstyled);
    ASSERT_TRUE(layer);
    const QImage image = draw(*layer);
    EXPECT_EQ(at(image, RedSquare), at(image, UnstyledSquare));
    EXPECT_NE(at(image, RedSquare), Red);
}

INSTANTIATE_TEST_SUITE_P(Stored, AmbrelLayer, ::testing::Values("styled.gpkg", "extras.sqlite"),
                         [](const ::testing::TestParamInfo<const char *> &param) {
                             // GoogleTest allows no dots in these names, so the file name cannot
                             // be used. The first letter decides: styled.gpkg gives GeoPackage and
                             // extras.sqlite gives SpatiaLite. A further file needs a name of its
                             // own here, as names must be unique.
                             return std::string(param.param[0] == 's' ? "GeoPackage" : "SpatiaLite");
                         });

TEST(AmbrelLayerStyles, theProviderAsksForEveryStyleColumnAndCopiesShareIt)
{
    // Exists only because a MapContext needs a painter; nothing is checked in this image.
    QImage image(4, 4, QImage::Format_ARGB32);
    QPainter painter(&image);
    const render::MapContext ctx(&painter, render::MapViewport(QRectF(0, 0, 4, 4), QRectF(0, 0, 4, 4)));
    struct Case
    {
        const char *file, *table;
        QStringList required;
    } const cases[] = {
        {"styled.gpkg", "styled", {"MI_STYLE"}},
        {"extras.sqlite", "styled", {"MI_STYLE"}},
        {"layers.gpkg", "places", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const dp::TablePtr table = openSqliteTable(openSqlite(database(QString::fromLatin1(c.file))), c.table);
        const std::unique_ptr<render::Layer> layer(ambrelCore().createLayerForDataObject(table));
        const auto *tableLayer = dynamic_cast<const render::TableLayer *>(layer.get());
        ASSERT_TRUE(tableLayer);
        const render::FeatureStyleProvider *provider = tableLayer->featureStyleProvider(ctx);
        // A provider is expected for the places table too, which has no style column; it then
        // simply asks for no attributes.
        ASSERT_TRUE(provider);
        EXPECT_EQ(provider->requiredAttributes(), c.required);
        const std::unique_ptr<render::TableLayer> copy(tableLayer->clone());
        // The same pointer is expected, not an equal provider: a clone shares the original's.
        EXPECT_EQ(copy->featureStyleProvider(ctx), provider);
    }
}

class AmbrelLayerColumns : public ::testing::Test
{
protected:
    void SetUp() override { serviceLocator.add<render::TorvelStyleService>(&TorvelStyleServiceImpl::instance()); }
    void TearDown() override { serviceLocator.remove<render::TorvelStyleService>(&TorvelStyleServiceImpl::instance()); }
};

TEST_F(AmbrelLayerColumns, theFirstStyleColumnDecides)
{
    // The second style column would paint every square blue.
    const auto query = std::make_shared<dp::SqlObjectDefinition>(
        QStringLiteral("select id, geometry, MI_STYLE, 'Brush (2, 255, 16777215)' as mi_style from styled"),
        QStringLiteral("two styles"));
    // The layer is made over a query, whose two style columns differ only in the case of their
    // names.
    const auto table = std::dynamic_pointer_cast<dp::Table>(openSqlite(database("extras.sqlite"))->openDataObject(query));
    ASSERT_TRUE(table);
    const render::MapViewport viewport(QRectF(0, 0, 460, 120), QRectF(-3, -1, 46, 12), table->coordSystem());
    const std::unique_ptr<render::Layer> layer(ambrelCore().createLayerForDataObject(table));
    ASSERT_TRUE(layer);
    const QImage image = render::MapRenderer().render(QList<const render::Layer *>{layer.get()}, viewport, 96);
    const render::TableLayer plainLayer(table);
    const QImage plain = render::MapRenderer().render(QList<const render::Layer *>{&plainLayer}, viewport, 96);
    const auto at = [&](const QImage &picture, const QPointF &scene) {
        const QPointF device = viewport.mapToDevice(scene);
        return picture.pixelColor(int(device.x()), int(device.y()));
    };
    EXPECT_EQ(at(image, RedSquare), Red);
    // The unstyled square has NULL in the first style column and blue in the second. It must come
    // out in the default colour, so a NULL in the first column does not fall through to the
    // second.
    EXPECT_EQ(at(image, UnstyledSquare), at(plain, UnstyledSquare));

    QImage scratch(4, 4, QImage::Format_ARGB32);
    QPainter painter(&scratch);
    const render::MapContext ctx(&painter, viewport);
    const auto *tableLayer = dynamic_cast<const render::TableLayer *>(layer.get());
    ASSERT_TRUE(tableLayer);
    // Both style columns are requested, although only the first one decides the drawing.
    EXPECT_EQ(tableLayer->featureStyleProvider(ctx)->requiredAttributes().size(), 2);
}

} // namespace
} // namespace norvia::testing
