// The layer of a vector kit map as the map's selection and information
// tools reach it.

#include "PanoramaLayer.h"

#include <norvia/testing/KitFixtures.h>
#include <norvia/testing/ShippedCoordSystems.h>
#include <norvia/testing/TestSupport.h>

#include <norvia/dp/Feature.h>
#include <norvia/dp/TableSchema.h>

#include <QDir>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace norvia;
namespace kit = norvia::testing::kit;

TEST(KitLayerObjects, ClicksSelectAndGiveTheTopRecord)
{
    norvia::testing::shippedFactory();
    kit::VectorMap map;
    map.sheets = {{QStringLiteral("N-37"), QStringLiteral("Лист")}};
    map.layers = QStringList{QStringLiteral("Гидрография")};
    map.classifier = {{0, 100, 1, QStringLiteral("Озеро"), -1}, {0, 101, 1, QStringLiteral("Остров"), -1}};
    map.objects = {
        {QStringLiteral("POLYGON((7300100 6200100,7300900 6200100,7300900 6200900,7300100 6200900,7300100 6200100))"), 1, 1,
         0, 100, 1, QString(), {QStringLiteral("Название=Светлое")}},
        {QStringLiteral("POLYGON((7300400 6200400,7300600 6200400,7300600 6200600,7300400 6200600,7300400 6200400))"), 2, 1,
         0, 101, 1, QString(), {QStringLiteral("Имя=Малый"), QStringLiteral("Имя=Сухой"), QStringLiteral("=без имени")}},
    };
    const QString path = QDir(norvia::testing::newScratchDir()).filePath(QStringLiteral("озёра.map"));
    ASSERT_TRUE(kit::writeVectorMap(path, map));
    PanoramaDataProvider provider;
    const dp::DataSourcePtr source =
        provider.openDataSource(std::make_shared<dp::FileDefinition>(path, dp::Access_ReadOnly));
    const auto object = std::dynamic_pointer_cast<PanoramaDataObject>(source->openDataObject(source->contents().first()));
    ASSERT_TRUE(object);
    render::PanoramaLayer layer(object, nullptr);
    QSignalSpy redraws(&layer, &render::MapItem::redrawNeeded);

    const QVector<QPointF> centre{{7300495, 6200495}, {7300505, 6200495}, {7300505, 6200505}, {7300495, 6200505}};
    const QVector<QPointF> rim{{7300150, 6200150}, {7300160, 6200150}, {7300160, 6200160}, {7300150, 6200160}};
    const QVector<QPointF> outside{{7300950, 6200950}, {7300960, 6200950}, {7300960, 6200960}, {7300950, 6200960}};

    // The island lies on the lake: its record, with the repeated and the unnamed semantics apart.
    const dp::FeaturePtr island = layer.objectAt(centre);
    ASSERT_TRUE(island);
    EXPECT_EQ(island->id().toInt(), 2);
    EXPECT_EQ(island->schema().names(), (QStringList{QStringLiteral("object"), QStringLiteral("Имя"),
                                                     QStringLiteral("Имя_2"), QStringLiteral("DATA")}));
    EXPECT_EQ(island->getAttribute(0).toString(), QStringLiteral("Остров"));
    EXPECT_EQ(island->getAttribute(2).toString(), QStringLiteral("Сухой"));
    const dp::FeaturePtr lake = layer.objectAt(rim);
    ASSERT_TRUE(lake);
    EXPECT_EQ(lake->getAttribute(QStringLiteral("Название")).toString(), QStringLiteral("Светлое"));
    EXPECT_FALSE(layer.objectAt(outside));
    EXPECT_FALSE(layer.hasSelection());

    EXPECT_TRUE(layer.selectInObject(centre, render::RasterSelectReplace));
    EXPECT_TRUE(layer.hasSelection());
    EXPECT_EQ(object->panoramaInterface()->getSelectedGeometries(nullptr).value(0).key, 2);
    EXPECT_FALSE(layer.selectInObject(outside, render::RasterSelectReplace));
    EXPECT_FALSE(layer.hasSelection());
    EXPECT_TRUE(layer.selectInObject(rim, render::RasterSelectReplace));
    layer.clearSelection();
    EXPECT_FALSE(layer.hasSelection());
    ASSERT_EQ(redraws.size(), 4);
    EXPECT_EQ(redraws.last().at(1).toInt(), int(render::RedrawSelection));
    // Hiding the layer lets go of its selection.
    EXPECT_TRUE(layer.selectInObject(rim, render::RasterSelectReplace));
    layer.setVisible(false);
    EXPECT_FALSE(layer.hasSelection());
}

TEST(KitLayerObjects, ARasterMapHasNoObjectsToSelect)
{
    norvia::testing::shippedFactory();
    const QString path = QDir(norvia::testing::newScratchDir()).filePath(QStringLiteral("снимок.rsw"));
    ASSERT_TRUE(kit::writeRmf(path, kit::Grid(), false));
    PanoramaDataProvider provider;
    const dp::DataSourcePtr source =
        provider.openDataSource(std::make_shared<dp::FileDefinition>(path, dp::Access_ReadOnly));
    const auto object = std::dynamic_pointer_cast<PanoramaDataObject>(source->openDataObject(source->contents().first()));
    ASSERT_TRUE(object);
    render::PanoramaLayer layer(object, nullptr);
    const QRectF frame = object->geoRect().rect();
    const QVector<QPointF> all{frame.topLeft(), frame.topRight(), frame.bottomRight(), frame.bottomLeft()};
    mapSetMapAccessLanguage(2);
    EXPECT_FALSE(layer.selectInObject(all, render::RasterSelectReplace));
    EXPECT_FALSE(layer.objectAt(all));
    // Nothing asked of the kit leaves an error behind for the next opening to report.
    EXPECT_EQ(mapGetAccessError(), 0);
}
