// The layer of a vector kit map as the map's selection and information
// tools reach it.

#include "PanoramaFeatures.h"
#include "PanoramaLayer.h"

#include <norvia/testing/KitFixtures.h>
#include <norvia/testing/LayerPicture.h>
#include <norvia/testing/ScopedService.h>
#include <norvia/testing/ShippedCoordSystems.h>
#include <norvia/testing/TestSupport.h>

#include <norvia/cs/CoordSystem.h>
#include <norvia/cs/OrvexFactory.h>
#include <norvia/dp/Cursor.h>
#include <norvia/dp/Feature.h>
#include <norvia/geometry/PolygonImpl.h>
#include <norvia/geometry/TransformOrvex.h>
#include <norvia/dp/TableSchema.h>
#include <norvia/render/StyleService.h>

#include <QDir>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace norvia;
namespace kit = norvia::testing::kit;

TEST(KitLayerObjects, ClicksSelectAndGiveTheTopRecord)
{
    norvia::testing::shippedFactory();
    const norvia::testing::ScopedService<render::StyleService> styles;
    kit::VectorMap map;
    map.sheets = {{QStringLiteral("N-37"), QStringLiteral("Лист")}};
    map.layers = QStringList{QStringLiteral("Гидрография")};
    // Each entry gives layer, code, kind of figure, name and colour. An object below finds its
    // entry by the same layer, code and kind, where 1 is an area, 0 a line and 2 a point.
    map.classifier = {{0, 100, 1, QStringLiteral("Озеро"), -1}, {0, 101, 1, QStringLiteral("Остров"), -1}};
    // Each object gives its geometry, its key, and further on its layer, code and kind, with the
    // semantics last as "name=value" texts. The island repeats one name and leaves another empty,
    // for the column names checked below.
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
    // The cast gives null for a data object of another class, and the layer below needs the kit's
    // own, so the result is asserted before use.
    const auto object = std::dynamic_pointer_cast<PanoramaDataObject>(source->openDataObject(source->contents().first()));
    ASSERT_TRUE(object);
    render::PanoramaLayer layer(object, nullptr);
    // Set up before the first query, so the count checked further down covers all calls on the
    // layer up to that point.
    QSignalSpy redraws(&layer, &render::MapItem::redrawNeeded);

    // Three squares 10 metres wide. The first is inside both the island (7300400 to 7300600) and
    // the lake (7300100 to 7300900), the second inside the lake only, and the third starts at
    // 7300950, beyond both.
    const QVector<QPointF> centre{{7300495, 6200495}, {7300505, 6200495}, {7300505, 6200505}, {7300495, 6200505}};
    const QVector<QPointF> rim{{7300150, 6200150}, {7300160, 6200150}, {7300160, 6200160}, {7300150, 6200160}};
    const QVector<QPointF> outside{{7300950, 6200950}, {7300960, 6200950}, {7300960, 6200960}, {7300950, 6200960}};

    // The island lies on the lake: its record, with the repeated and the unnamed semantics apart.
    const dp::FeaturePtr island = layer.objectAt(centre);
    ASSERT_TRUE(island);
    EXPECT_EQ(island->id().toInt(), 2);
    // The geometry and the rendition come first, then the semantics in the order of the record.
    // The second "Имя" gets the suffix _2, and the one without a name becomes DATA.
    EXPECT_EQ(island->schema().names(), (QStringList{QStringLiteral("object"), QStringLiteral("tr$$_rendition"),
                                                     QStringLiteral("Имя"), QStringLiteral("Имя_2"), QStringLiteral("DATA")}));
    const auto shape = std::dynamic_pointer_cast<geometry::PolygonImpl>(
        island->getAttribute(0).value<serialization::SerializablePtr>());
    ASSERT_TRUE(shape);
    EXPECT_EQ(shape->boundingRect(), QRectF(7300400, 6200400, 200, 200));
    // Index 3 is the column "Имя_2", so the second of the repeated values is kept and not
    // overwritten by the first or joined to it.
    EXPECT_EQ(island->getAttribute(3).toString(), QStringLiteral("Сухой"));
    const dp::FeaturePtr lake = layer.objectAt(rim);
    ASSERT_TRUE(lake);
    EXPECT_EQ(lake->getAttribute(QStringLiteral("Название")).toString(), QStringLiteral("Светлое"));
    EXPECT_FALSE(layer.objectAt(outside));
    // Three calls of objectAt() have gone before, two of them with a hit: asking for a record must
    // leave the selection as it was.
    EXPECT_FALSE(layer.hasSelection());

    EXPECT_TRUE(layer.selectInObject(centre, render::RasterSelectReplace));
    EXPECT_TRUE(layer.hasSelection());
    // value(0) gives a default record when the list is empty, so a lost selection fails this check
    // instead of reading past the end.
    EXPECT_EQ(object->panoramaInterface()->getSelectedGeometries(nullptr).value(0).key, 2);
    // In replace mode a miss is a change too: it empties the selection left by the click before it
    // and returns false.
    EXPECT_FALSE(layer.selectInObject(outside, render::RasterSelectReplace));
    EXPECT_FALSE(layer.hasSelection());
    // Selects the lake again, so that clearSelection() has something to clear and the check after
    // it can fail.
    EXPECT_TRUE(layer.selectInObject(rim, render::RasterSelectReplace));
    layer.clearSelection();
    EXPECT_FALSE(layer.hasSelection());
    // Three calls of selectInObject(), the miss included, and one of clearSelection() make four.
    // The earlier objectAt() calls must add none.
    ASSERT_EQ(redraws.size(), 4);
    EXPECT_EQ(redraws.last().at(1).toInt(), int(render::RedrawSelection));
    // Hiding the layer lets go of its selection.
    EXPECT_TRUE(layer.selectInObject(rim, render::RasterSelectReplace));
    // The lake is selected again just before, so the empty selection that follows is the work of
    // hiding alone.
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
    // The corners of the whole raster, taken round in order. A polygon that covers everything
    // can't miss the map, so the refusals below come from the map having no objects.
    const QVector<QPointF> all{frame.topLeft(), frame.topRight(), frame.bottomRight(), frame.bottomLeft()};
    mapSetMapAccessLanguage(2);
    EXPECT_FALSE(layer.selectInObject(all, render::RasterSelectReplace));
    EXPECT_FALSE(layer.objectAt(all));
    // Nothing asked of the kit leaves an error behind for the next opening to report.
    EXPECT_EQ(mapGetAccessError(), 0);
}

TEST(KitLayerObjects, HidingASublayerTakesItsObjectsOutOfThePictureAndTheSelection)
{
    norvia::testing::shippedFactory();
    kit::VectorMap map;
    map.sheets = {{QStringLiteral("N-37"), QStringLiteral("Лист")}};
    map.layers = QStringList{QStringLiteral("Гидрография"), QStringLiteral("Дороги")};
    // The lowest byte of a colour is red and the third is blue: 0x00FF0000 is drawn as (0, 0, 255)
    // and 0x000000FF as (255, 0, 0), the values the pixels are compared with.
    map.classifier = {{0, 100, 1, QStringLiteral("Озеро"), 0x00FF0000}, {1, 200, 1, QStringLiteral("Площадь"), 0x000000FF}};
    // The lake covers 100 to 400 metres east of 7300000 and the square 600 to 900. They don't
    // touch, so each can be looked at and clicked by itself.
    map.objects = {
        {QStringLiteral("POLYGON((7300100 6200100,7300400 6200100,7300400 6200900,7300100 6200900,7300100 6200100))"), 1, 1,
         0, 100, 1, QString(), {}},
        {QStringLiteral("POLYGON((7300600 6200100,7300900 6200100,7300900 6200900,7300600 6200900,7300600 6200100))"), 2, 1,
         1, 200, 1, QString(), {}},
    };
    const QString path = QDir(norvia::testing::newScratchDir()).filePath(QStringLiteral("слои.map"));
    ASSERT_TRUE(kit::writeVectorMap(path, map));
    PanoramaDataProvider provider;
    const dp::DataSourcePtr source =
        provider.openDataSource(std::make_shared<dp::FileDefinition>(path, dp::Access_ReadOnly));
    const auto object = std::dynamic_pointer_cast<PanoramaDataObject>(source->openDataObject(source->contents().first()));
    ASSERT_TRUE(object);
    render::PanoramaLayer layer(object, nullptr);
    const QList<render::RasterSublayer *> sublayers = layer.sublayers();
    // One sublayer for each name in map.layers and in that order, so index 0 is the lake's layer
    // and index 1 the roads'.
    ASSERT_EQ(sublayers.size(), 2);
    EXPECT_EQ(sublayers[0]->name(), QStringLiteral("Гидрография"));
    EXPECT_EQ(sublayers[1]->index(), 1);
    EXPECT_TRUE(sublayers[0]->isVisible() && sublayers[1]->isVisible());
    EXPECT_EQ(sublayers[0]->parent(), &layer);

    const QRectF scene(7300000, 6200000, 1000, 1000);
    // The layer is captured by reference, so every call draws it with the visibility it has at
    // that moment.
    const auto draw = [&] { return norvia::testing::drawLayer(layer, scene, object->coordSystem(), QSize(100, 100)); };
    // The scene puts 1000 metres on 100 pixels, 10 metres each. Pixel 25 is 7300250, inside the
    // lake, and pixel 75 is 7300750, inside the square. Row 50 is the middle whichever way the
    // picture runs.
    const QPoint lake(25, 50), square(75, 50);
    const QImage both = draw();
    EXPECT_EQ(both.pixelColor(lake), QColor(0, 0, 255));
    EXPECT_EQ(both.pixelColor(square), QColor(255, 0, 0));

    const QVector<QPointF> onSquare{{7300740, 6200490}, {7300760, 6200490}, {7300760, 6200510}, {7300740, 6200510}};
    const QVector<QPointF> onLake{{7300240, 6200490}, {7300260, 6200490}, {7300260, 6200510}, {7300240, 6200510}};
    ASSERT_TRUE(layer.selectInObject(onLake, render::RasterSelectReplace));
    // The second argument adds to the selection instead of replacing it, so the lake and the
    // square are now both selected, one in each sublayer. The return value is the number selected.
    ASSERT_EQ(object->panoramaInterface()->selectObjectByKey(2, true), 2);
    // Made only after the selecting, so the redraws it holds come from hiding the sublayer.
    QSignalSpy redraws(&layer, &render::MapItem::redrawNeeded);
    // Hiding the roads: their square goes, and with it the lake's selection too.
    sublayers[1]->setVisible(false);
    EXPECT_FALSE(layer.hasSelection());
    ASSERT_FALSE(redraws.isEmpty());
    EXPECT_EQ(redraws.last().at(1).toInt(), int(render::RedrawVisibility));
    const QImage lakeOnly = draw();
    EXPECT_EQ(lakeOnly.pixelColor(lake), QColor(0, 0, 255));
    // Only "not red" is asked for, because the test sets no background colour that it could expect
    // here.
    EXPECT_NE(lakeOnly.pixelColor(square), QColor(255, 0, 0));
    // What is hidden is not selected either.
    EXPECT_FALSE(layer.selectInObject(onSquare, render::RasterSelectReplace));
    // Hiding a layer without selected objects keeps the selection.
    sublayers[1]->setVisible(true);
    // The square becomes visible again on the line before and is selected alone. The selection is
    // now in sublayer 1 only, and hiding sublayer 0 must not touch it.
    ASSERT_TRUE(layer.selectInObject(onSquare, render::RasterSelectReplace));
    sublayers[0]->setVisible(false);
    EXPECT_TRUE(layer.hasSelection());

    // A copy draws with the same sublayers shown.
    std::unique_ptr<render::Layer> copy(layer.clone());
    // The sublayers are read through the kit's layer class, and clone() returns the base type. The
    // unique_ptr above keeps the ownership; this pointer only looks.
    const auto *copied = dynamic_cast<render::PanoramaLayer *>(copy.get());
    ASSERT_TRUE(copied);
    ASSERT_EQ(copied->sublayers().size(), 2);
    // Sublayer 0 was hidden last and sublayer 1 shown again, so a copy that started with
    // everything visible would fail here.
    EXPECT_FALSE(copied->sublayers()[0]->isVisible());
    EXPECT_TRUE(copied->sublayers()[1]->isVisible());
}

TEST(KitLayerObjects, TheSelectionReadsAsFeaturesInTheMapsUnits)
{
    norvia::testing::shippedFactory();
    const norvia::testing::ScopedService<render::StyleService> styles;
    kit::VectorMap map;
    map.sheets = {{QStringLiteral("N-37"), QStringLiteral("Лист")}};
    map.layers = QStringList{QStringLiteral("Гидрография")};
    map.classifier = {{0, 100, 1, QStringLiteral("Озеро"), -1}, {0, 101, 0, QStringLiteral("Ручей"), -1}};
    // The second ring of the lake is a triangular hole. The two records share only the name "Имя",
    // and the stream has it twice, so the common list of columns has to be put together from both.
    map.objects = {
        {QStringLiteral("POLYGON((7300100 6200100,7300900 6200100,7300900 6200900,7300100 6200900,7300100 6200100),"
                        "(7300400 6200400,7300600 6200400,7300600 6200600,7300400 6200400))"),
         4, 1, 0, 100, 1, QString(), {QStringLiteral("Глубина=3"), QStringLiteral("Имя=Светлое")}},
        {QStringLiteral("LINESTRING(7300000 6200950,7301000 6200950)"), 9, 1, 0, 101, 0, QString(),
         {QStringLiteral("Имя=Быстрый"), QStringLiteral("Имя=Шумный"), QStringLiteral("Ширина=2")}},
    };
    const QString path = QDir(norvia::testing::newScratchDir()).filePath(QStringLiteral("свойства.map"));
    ASSERT_TRUE(kit::writeVectorMap(path, map));
    PanoramaDataProvider provider;
    const dp::DataSourcePtr source =
        provider.openDataSource(std::make_shared<dp::FileDefinition>(path, dp::Access_ReadOnly));
    const auto metres = std::dynamic_pointer_cast<PanoramaDataObject>(source->openDataObject(source->contents().first()));
    ASSERT_TRUE(metres);
    PanoramaInterface *kitMap = metres->panoramaInterface();
    // The same map in a system of kilometres.
    QString clause = metres->coordSystem()->prjStr();
    // Only the unit in the text of the system is changed, so the same place gets coordinates a
    // thousand times smaller.
    clause.replace(QStringLiteral("\"m\""), QStringLiteral("\"km\""));
    const auto km = cs::OrvexFactory::defaultOrvexFactory()->createFromPrj(clause);
    // Both data objects work on the same kitMap, so objects selected through it by key are
    // selected for the layer of either one.
    const auto kilometres = std::make_shared<PanoramaDataObject>(kitMap, metres->definition(), source, km);

    PanoramaRasterAsVectorExtension extension;
    struct Case
    {
        std::shared_ptr<PanoramaDataObject> object;
        // Metres in one unit of the object's system; the expected coordinates below are the stored
        // metres divided by it.
        double unit;
    };
    for (const Case &c : {Case{metres, 1.0}, Case{kilometres, 1000.0}}) {
        SCOPED_TRACE(c.unit);
        render::PanoramaLayer layer(c.object, nullptr);
        ASSERT_TRUE(extension.isLayerSupport(&layer));
        ASSERT_TRUE(extension.isDataObjectSupport(c.object));
        kitMap->selectObjectByKey(4, false);
        // The call before it, with false, starts a new selection with the lake; true adds the
        // stream to it.
        kitMap->selectObjectByKey(9, true);
        EXPECT_EQ(extension.selectionCount(&layer), 2);
        const dp::CursorPtr cursor = extension.selectionAsCursor(&layer);
        ASSERT_TRUE(cursor);
        QList<dp::FeaturePtr> features;
        // The cursor starts before its first record, so moveNext() has to come before each item().
        while (cursor->moveNext())
            features.append(cursor->item());
        ASSERT_EQ(features.size(), 2);
        // The lake's own schema also lists "Имя_2" and "Ширина", which only the stream has: the
        // columns are gathered over the whole selection, each name once.
        EXPECT_EQ(features[0]->schema().names(),
                  (QStringList{QStringLiteral("object"), QStringLiteral("tr$$_rendition"), QStringLiteral("Глубина"),
                               QStringLiteral("Имя"), QStringLiteral("Имя_2"), QStringLiteral("Ширина")}));
        EXPECT_EQ(features[0]->id().toInt(), 4);
        EXPECT_EQ(features[1]->getAttribute(QStringLiteral("Имя_2")).toString(), QStringLiteral("Шумный"));
        // The stream has no depth, and its column reads as empty text.
        EXPECT_TRUE(features[1]->getAttribute(QStringLiteral("Глубина")).toString().isEmpty());
        const auto lake = std::dynamic_pointer_cast<geometry::PolygonImpl>(
            features[0]->getAttribute(QStringLiteral("object")).value<serialization::SerializablePtr>());
        ASSERT_TRUE(lake);
        EXPECT_EQ(lake->interiorsCount(), 1);
        // In metres the left edge is 7300100 and the width 800; in kilometres they are 7300.1 and
        // 0.8. The division isn't exact in a double, hence the tolerance.
        EXPECT_NEAR(lake->boundingRect().left(), 7300100 / c.unit, 1e-6);
        EXPECT_NEAR(lake->boundingRect().width(), 800 / c.unit, 1e-6);
        const auto stream = std::dynamic_pointer_cast<geometry::Geometry>(
            features[1]->getAttribute(QStringLiteral("object")).value<serialization::SerializablePtr>());
        ASSERT_TRUE(stream);
        // top() of a QRectF is the smallest y. The line is level, so this is its one northing:
        // 6200950 metres or 6200.95 kilometres.
        EXPECT_NEAR(stream->boundingRect().top(), 6200950 / c.unit, 1e-6);
        // The selection belongs to the kit map that both passes share, so it is emptied before the
        // next one.
        extension.clearSelection(&layer);
        EXPECT_EQ(extension.selectionCount(&layer), 0);
    }
    // A polygon in degrees is taken into the map's system first.
    render::PanoramaLayer layer(metres, nullptr);
    const auto wgs84 = cs::OrvexFactory::defaultOrvexFactory()->createFromEpsg(4326);
    QPolygonF around{QVector<QPointF>{{7300490, 6200490}, {7300510, 6200490}, {7300510, 6200510}, {7300490, 6200510}}};
    // Turns the square from the map's metres into degrees in place, which makes the input for the
    // call below. A failed transformation would leave no usable polygon, so the test stops then.
    ASSERT_TRUE(geometry::TransformOrvex(metres->coordSystem(), wgs84).mapPoints(around));
    // The square is 20 metres wide about (7300500, 6200500), a point on the slanting side of the
    // hole. Half of it lies on the lake, so the lake is found, while the stream at 6200950 is far
    // away.
    EXPECT_EQ(extension.selectInObject(around, wgs84, &layer, gui::RasterAsVectorExtension::Replace), 1);
}
