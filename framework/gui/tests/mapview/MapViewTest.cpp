// The map view draws TAB layers through the renderer off the GUI thread:
// colours where GDAL places the features, the navigation, selection and
// information tools, stale passes cancelled, the map tree edited while a
// pass runs, and the layer control's visibility switch.

#include "../common/TabFixtures.h"

#include <norvia/Gui.h>
#include <norvia/dp/AttributeDefinition.h>
#include <norvia/dp/SelectionManager.h>
#include <norvia/geometry/PolygonImpl.h>
#include <norvia/gui/ActionManager.h>
#include <norvia/gui/ColorButton.h>
#include <norvia/gui/Information.h>
#include <norvia/gui/LayerControl.h>
#include <norvia/gui/LayerPropertiesDialog.h>
#include <norvia/gui/MapTools.h>
#include <norvia/gui/MapView.h>
#include <norvia/gui/SelectionTools.h>
#include <norvia/gui/StyleCollectionEditor.h>
#include <norvia/gui/StyledButton.h>
#include <norvia/gui/Tool.h>
#include <norvia/gui/WidgetManagerService.h>
#include <norvia/render/LayerGroup.h>
#include <norvia/render/Map.h>
#include <norvia/render/MapContext.h>
#include <norvia/render/PolygonStyle.h>
#include <norvia/render/RasterSelection.h>
#include <norvia/render/SimpleStyles.h>
#include <norvia/render/TableLayer.h>

#include <QCheckBox>
#include <QComboBox>
#include <QSpinBox>

#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTableWidget>
#include <QTreeWidget>

#include <atomic>

namespace norvia::gui {
namespace {

// The colours of the brush and the line below, and the empty background; tests recognise a feature
// by the colour of a single pixel.
const QColor Red(0xff, 0, 0), Green(0, 0xc0, 0), White(Qt::white);

// The square covers x 10 to 30 and y 5 to 25, the line runs along y = 50 and the point lies at
// (70, 15). The space between them, such as (20, 40), is empty, and the tests use it as
// background.
const QList<norvia::testing::GdalFeature> Features = {
    {"POLYGON ((10 5,30 5,30 25,10 25,10 5))", "BRUSH(fc:#ff0000,id:\"mapinfo-brush-2\");PEN(c:#ff0000,w:1px,id:\"mapinfo-pen-2\")", "square"},
    {"LINESTRING (50 50,90 50)", "PEN(c:#00c000,w:5px,id:\"mapinfo-pen-2\")", "line"},
    {"POINT (70 15)", "SYMBOL(c:#000000,s:12pt,id:\"mapinfo-sym-34\")", "point"},
};

// GDAL's first vertex of each feature (grid-snapped as stored) and its field texts.
struct GdalRow
{
    QPointF first;
    // In scene coordinates with y growing upwards, so topLeft() holds the smallest x and y and
    // bottomRight() the largest.
    QRectF bounds;
    QString name;
    QString num;
};

// Reads the table by way of GDAL alone, to have positions and texts that do not come from the
// reader and renderer under test. Rows keep GDAL's order, which matches that of Features.
QList<GdalRow> readWithGdal(const QString &path)
{
    QList<GdalRow> rows;
    GDALDatasetH ds = GDALOpenEx(path.toUtf8().constData(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr);
    // The layer belongs to the dataset and the geometry to its feature: neither is freed here, and
    // neither may be used after its owner is gone.
    OGRLayerH layer = GDALDatasetGetLayer(ds, 0);
    while (OGRFeatureH feature = OGR_L_GetNextFeature(layer)) {
        OGRGeometryH geometry = OGR_F_GetGeometryRef(feature);
        OGREnvelope envelope;
        OGR_G_GetEnvelope(geometry, &envelope);
        // A polygon has no points of its own, they are in its rings, so the outer ring is taken.
        // Lines and points have no sub-geometries and are used directly.
        OGRGeometryH part = OGR_G_GetGeometryCount(geometry) > 0 ? OGR_G_GetGeometryRef(geometry, 0) : geometry;
        rows.append({QPointF(OGR_G_GetX(part, 0), OGR_G_GetY(part, 0)),
                     QRectF(QPointF(envelope.MinX, envelope.MinY), QPointF(envelope.MaxX, envelope.MaxY)),
                     QString::fromUtf8(OGR_F_GetFieldAsString(feature, 0)),
                     QString::fromUtf8(OGR_F_GetFieldAsString(feature, 1))});
        // Each feature handed out by the layer belongs to the caller. The row holds copies of its
        // texts by now.
        OGR_F_Destroy(feature);
    }
    GDALClose(ds);
    return rows;
}

// Writes the features to a fresh TAB table, reads them back once with GDAL and once through the
// program, and shows the latter in a view. Tests look at pixels at the positions GDAL gave and
// send mouse events there. The map tools are not registered here but in useTool, because one test
// needs to see their actions without an active view.
class MapViewFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        norvia::testing::registerTabLayers(gui);
        path = norvia::testing::writeGdalTab(norvia::testing::newScratchDir(), QStringLiteral("styled"), Features);
        gdal = readWithGdal(path);
        // Fatal, since the tests use rows 0 to 2 without asking again.
        ASSERT_EQ(gdal.size(), 3);
        opened = norvia::testing::openTabTable(path);
        ASSERT_TRUE(opened.table);
        view = makeView(opened.table);
    }

    // Deletes whatever view is current; a test that makes another one has to delete the old one
    // first.
    void TearDown() override { delete view; }

    // Puts the table into a map of its own and returns a view on it after its first pass. The
    // layer comes from the Gui's own choice for the table, so that registration is tested along
    // the way. The caller deletes the view.
    MapView *makeView(const std::shared_ptr<dp::Table> &table)
    {
        auto *map = new render::Map;
        render::Layer *layer = gui.createLayerForDataObject(table);
        EXPECT_TRUE(dynamic_cast<TorvelFeatureLayer *>(layer));
        map->addLayer(layer);
        MapView *made = gui.createMapView(map);
        made->resize(400, 240);
        made->show();
        made->waitForRender();
        return made;
    }

    // Waits for the running pass first, otherwise the pixel could be from the picture before the
    // change. Truncating the coordinates gives the pixel that contains the point.
    QColor colourAt(const QPointF &scene)
    {
        view->waitForRender();
        const QImage image = view->grab().toImage();
        const QPointF device = view->mapViewport().mapToDevice(scene);
        return image.pixelColor(int(device.x()), int(device.y()));
    }

    // Registers the tools on each call, which is harmless as a repeated registration adds nothing.
    // Then it activates the view, without which the action would be disabled, and checks the
    // action.
    void useTool(const char *id)
    {
        registerMapTools(*gui.actionManager(), *gui.toolControllerManager(), *gui.widgetManagerService(),
                         gui.selectionManager());
        gui.widgetManagerService()->activateWidget(view);
        QAction *action = gui.actionManager()->actionByName(QString::fromLatin1(id));
        ASSERT_TRUE(action);
        ASSERT_TRUE(action->isEnabled());
        action->setChecked(true);
        ASSERT_TRUE(view->tool());
    }

    // Rounded to the nearest pixel for mouse events, whereas colourAt truncates; the two may
    // differ by one pixel.
    QPoint deviceOf(const QPointF &scene) const { return view->mapViewport().mapToDevice(scene).toPoint(); }

    Gui gui;
    QString path;
    QList<GdalRow> gdal;
    norvia::testing::OpenedTable opened;
    MapView *view = nullptr;
};

// Positions come from GDAL and colours from the styles, so the test fails if the renderer shifts,
// scales or mirrors the map. The point is only required to be something other than white, because
// its symbol has no plain area to rely on.
TEST_F(MapViewFixture, GrabbedViewShowsFeatureColoursWhereGdalPlacesThem)
{
    EXPECT_GE(view->passCount(), 1);
    EXPECT_EQ(colourAt(gdal[0].bounds.center()), Red);
    EXPECT_EQ(colourAt((gdal[1].bounds.topLeft() + gdal[1].bounds.bottomRight()) / 2), Green);
    EXPECT_NE(colourAt(gdal[2].first), White);
    // The centre is (20, 15), so this is (20, 30), above the square's upper edge at 25 and below
    // the line at 50.
    EXPECT_EQ(colourAt(gdal[0].bounds.center() + QPointF(0, 15)), White);
    // Mirrored in y, the square would lie here.
    EXPECT_EQ(colourAt(QPointF(gdal[0].bounds.center().x(), 40)), White);
}

// The layer's properties: its polygons take the one style the dialog gives
// the layer's "Polygonal" entry while it is ticked, their own style comes
// back when it is not, and a transparent layer shows nothing. The map's
// properties set its units and decimals.
TEST_F(MapViewFixture, LayerAndMapPropertiesDialogsChangeWhatTheViewShows)
{
    auto *layer = qobject_cast<render::TableLayer *>(view->map()->layers().first());
    ASSERT_TRUE(layer);
    const QPointF square = gdal[0].bounds.center();
    const QColor blue(0, 0, 0xff);
    // Outline and fill are both blue, so the pixel is blue whichever of them covers it.
    const auto blueFill = std::make_shared<render::PolygonStyleImpl>(std::make_shared<render::LineStringStyleImpl>(blue),
                                                                     std::make_shared<render::PolygonFillStyleImpl>(blue));
    {
        // Each step uses a new dialog in a block of its own. What it shows must therefore come
        // from the layer and not from the dialog before.
        LayerPropertiesDialog dialog(layer);
        dialog.uniformBox()->setChecked(true);
        StyledButton *polygons = nullptr;
        // Finds the button by the id of its geometry class, as the order of the entries is not
        // settled here. Buttons without a class are passed over.
        for (StyledButton *button : dialog.styleEditor()->partButtons())
            if (button->geometryClass() && button->geometryClass()->id() == QLatin1String("Polygonal"))
                polygons = button;
        ASSERT_TRUE(polygons) << "an entry per geometry class";
        polygons->setStyle(blueFill);
        dialog.apply();
    }
    // The features keep their red brush in the table; just the layer's uniform style covers it,
    // which is why unticking the box brings red back below.
    EXPECT_EQ(colourAt(square), blue);
    {
        LayerPropertiesDialog dialog(layer);
        EXPECT_TRUE(dialog.uniformBox()->isChecked());
        dialog.uniformBox()->setChecked(false);
        dialog.apply();
    }
    EXPECT_EQ(colourAt(square), Red);
    {
        LayerPropertiesDialog dialog(layer);
        // Nothing but the opacity changes, so a white pixel here means the layer has become
        // invisible and not that its style is gone.
        dialog.opacityBox()->setValue(0);
        dialog.apply();
    }
    EXPECT_EQ(colourAt(square), White);

    MapPropertiesDialog units(view);
    // The entries carry the unit's code as data, so they are looked up by code and not by position
    // or translated text. The area box uses codes of the same enumeration.
    units.distanceUnitBox()->setCurrentIndex(units.distanceUnitBox()->findData(int(cs::LinearUnit::Kilometers)));
    units.areaUnitBox()->setCurrentIndex(units.areaUnitBox()->findData(int(cs::LinearUnit::Hectares)));
    units.decimalsBox()->setValue(4);
    units.apply();
    const render::MapProperties properties = view->mapProperties();
    EXPECT_EQ(properties.mapCalcUnits().distanceUnit().unitCode(), int(cs::LinearUnit::Kilometers));
    EXPECT_EQ(properties.mapCalcUnits().areaUnit().unitCode(), int(cs::LinearUnit::Hectares));
    EXPECT_EQ(properties.distanceDigitsAfterPoint(), 4);
    // The view measures in the chosen unit too, not only the properties hold it.
    EXPECT_EQ(view->distanceUnit().unitCode(), int(cs::LinearUnit::Kilometers));
}

// The map keeps the units: those set on it (as a script sets them) are
// what the dialog shows and what the view measures in, and the dialog's
// choice goes back into the map, also into a copy of it.
TEST_F(MapViewFixture, TheMapKeepsTheUnitsTheDialogShowsAndSets)
{
    // Builds a unit from its code by way of a value of 1 in that unit.
    const auto unit = [](cs::LinearUnit::MIUnitCode code) { return cs::LinearUnitValue(1.0, code).unit(); };
    // Kept for the end, when the map's unit is taken away and the view has to return to its own
    // choice.
    const cs::LinearUnit shownBefore = view->distanceUnit();
    EXPECT_FALSE(view->map()->mapProperties()->distanceUnit().isValid()) << "the view's system chooses";
    view->map()->mapProperties()->setDistanceUnit(unit(cs::LinearUnit::Miles));
    view->map()->mapProperties()->setAreaUnit(unit(cs::LinearUnit::Acres));
    EXPECT_EQ(view->distanceUnit().unitCode(), int(cs::LinearUnit::Miles));
    {
        MapPropertiesDialog units(view);
        EXPECT_EQ(units.distanceUnitBox()->currentData().toInt(), int(cs::LinearUnit::Miles));
        EXPECT_EQ(units.areaUnitBox()->currentData().toInt(), int(cs::LinearUnit::Acres));
        // Only the distance is changed in the dialog. The area must still be acres after apply(),
        // so the dialog may not write back defaults for what was left alone.
        units.distanceUnitBox()->setCurrentIndex(units.distanceUnitBox()->findData(int(cs::LinearUnit::Meters)));
        units.apply();
    }
    EXPECT_EQ(view->map()->mapProperties()->distanceUnit().unitCode(), int(cs::LinearUnit::Meters));
    EXPECT_EQ(view->map()->mapProperties()->areaUnit().unitCode(), int(cs::LinearUnit::Acres));
    // The copy belongs to the test and is released at its end.
    const std::unique_ptr<render::Map> copy(view->map()->clone());
    EXPECT_EQ(copy->mapProperties()->distanceUnit().unitCode(), int(cs::LinearUnit::Meters));
    // An invalid unit means that the map has none, and the view falls back to the unit it showed
    // at first.
    view->map()->mapProperties()->setDistanceUnit({});
    EXPECT_EQ(view->distanceUnit().unitCode(), shownBefore.unitCode());
}

// The labels page: the names of the features in the chosen colour and
// size, shown by the view; unticked, they go; the settings come back into a
// new dialog as they were given.
TEST_F(MapViewFixture, TheLabelsPageShowsTheNamesOfTheFeatures)
{
    auto *layer = qobject_cast<render::TableLayer *>(view->map()->layers().first());
    ASSERT_TRUE(layer);
    const QColor magenta(0xff, 0, 0xff);
    // Counts nearly magenta pixels in the grabbed view. The limits are loose because the edges of
    // letters are blended with what lies behind. Neither the red square, which has no blue, nor
    // the green line can be counted.
    const auto magentaPixels = [&] {
        view->waitForRender();
        const QImage image = view->grab().toImage();
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                count += c.red() > 200 && c.blue() > 200 && c.green() < 80 ? 1 : 0;
            }
        return count;
    };
    // Without labels there is no such pixel, so what is counted later comes from the labels.
    EXPECT_EQ(magentaPixels(), 0);
    {
        LayerPropertiesDialog dialog(layer);
        LabelSettingsPage *page = dialog.labelPage();
        ASSERT_TRUE(page);
        ASSERT_GE(page->attributeBox()->findText(QStringLiteral("name")), 0) << "the table's fields, not its geometry";
        // A negative index means that the geometry column is not offered as a label.
        EXPECT_LT(page->attributeBox()->findText(QStringLiteral("object")), 0);
        page->showBox()->setChecked(true);
        page->attributeBox()->setCurrentIndex(page->attributeBox()->findText(QStringLiteral("name")));
        page->sizeBox()->setValue(14);
        page->colorButton()->setColor(magenta);
        // Entry 1 is the halo and entry 2 of the box below is trying another position; the
        // properties read after apply() confirm both.
        page->backgroundBox()->setCurrentIndex(1);
        page->overlapBox()->setCurrentIndex(2);
        dialog.apply();
    }
    // A low bound and not an exact number, since fonts differ between systems.
    EXPECT_GT(magentaPixels(), 30);
    const auto properties = layer->featureLayerProperties();
    EXPECT_EQ(properties->labelingAttributeName(), QStringLiteral("name"));
    EXPECT_EQ(properties->textRenderer().textBackground(), render::TextRenderer::Halo);
    EXPECT_EQ(properties->labelPlacementPolicy().overlap(), render::LabelPlacementPolicy::LabelingAlgorithmType::TryOtherPosition);
    {
        // A second dialog on the same layer must show what the first one stored, and it then takes
        // the labels away with the one box.
        LayerPropertiesDialog dialog(layer);
        LabelSettingsPage *page = dialog.labelPage();
        EXPECT_TRUE(page->showBox()->isChecked());
        EXPECT_EQ(page->sizeBox()->value(), 14);
        EXPECT_EQ(page->colorButton()->color(), magenta);
        EXPECT_EQ(page->overlapBox()->currentIndex(), 2);
        page->showBox()->setChecked(false);
        dialog.apply();
    }
    EXPECT_EQ(magentaPixels(), 0);
}

// The same check on a table from the test data instead of one written by GDAL on the spot. It has
// a single feature, whose symbol must appear at GDAL's position.
TEST_F(MapViewFixture, SharedTestTableShowsItsSymbol)
{
    const auto first = norvia::testing::openTabTable(norvia::testing::testDataPath(QStringLiteral("tab/first_table.tab")));
    ASSERT_TRUE(first.table);
    const QList<GdalRow> rows = readWithGdal(norvia::testing::testDataPath(QStringLiteral("tab/first_table.tab")));
    ASSERT_EQ(rows.size(), 1);
    // The fixture's view is replaced, and TearDown will delete the new one.
    delete view;
    view = makeView(first.table);
    EXPECT_NE(colourAt(rows[0].first), White);
    // The viewport's scale is in scene units per pixel, so scale() * 40 is a distance of 40 pixels
    // to the right, whatever the zoom: clear of the symbol.
    EXPECT_EQ(colourAt(rows[0].first + QPointF(view->mapViewport().scale() * 40, 0)), White);
}

// Runs the tools one after another on the same view, each starting from what the one before left.
// The scale and extent noted first are what ZoomExtend must return to at the end.
TEST_F(MapViewFixture, NavigationTools)
{
    const QRectF extent = view->mapViewport().sceneRect();
    const double scale = view->mapViewport().scale();
    // Away from the centre of the 400 by 240 view, so that a zoom about the pointer can be told
    // from one about the centre.
    const QPoint at(100, 60);

    struct Step
    {
        const char *tool;
        std::function<void()> act;
        double scaleFactor;
        bool pointStays;
    };
    // The factors apply to scene units per pixel: zooming in halves them, zooming out doubles
    // them. The two clicks together lead back to the scale at the start.
    const Step steps[] = {
        {"ZoomIn", [&] { QTest::mouseClick(view, Qt::LeftButton, {}, at); }, 0.5, true},
        {"ZoomOut", [&] { QTest::mouseClick(view, Qt::LeftButton, {}, at); }, 2.0, true},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.tool);
        useTool(step.tool);
        // Taken before the click, because the same pixel has to show the same scene point after
        // it.
        const QPointF before = view->mapToScene(at);
        const double was = view->mapViewport().scale();
        step.act();
        EXPECT_NEAR(view->mapViewport().scale(), was * step.scaleFactor, was * 1e-9);
        const QPointF after = view->mapToScene(at);
        EXPECT_NEAR(after.x(), before.x(), 1e-6);
        EXPECT_NEAR(after.y(), before.y(), 1e-6);
    }

    // Dragging with ZoomIn shows the band.
    useTool("ZoomIn");
    // Worked out before the drag, as the viewport has changed afterwards and would map the pixels
    // elsewhere.
    const QRectF band = view->mapViewport().mapToScene(QRectF(QPointF(40, 40), QPointF(200, 140)));
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(40, 40));
    QTest::mouseMove(view, QPoint(120, 90));
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(200, 140));
    // The view must contain the band but need not equal it: the band is 160 by 100 pixels, the
    // view 400 by 240, so the proportions differ and some more is seen at the sides. The rectangle
    // is shrunk by 1e-6 to allow for rounding.
    EXPECT_TRUE(view->mapViewport().sceneRect().contains(band.adjusted(1e-6, 1e-6, -1e-6, -1e-6)));
    EXPECT_NEAR(view->mapViewport().sceneRect().center().x(), band.center().x(), 1e-6);

    // Pan: the scene follows the mouse.
    useTool("Pan");
    // The scene point under the mouse at the press must lie under it at the release, 60 pixels
    // right and 30 up. The release is at another place than the last move, so its position has to
    // count as well.
    const QPointF grabbed = view->mapToScene(QPointF(100, 100));
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mouseMove(view, QPoint(130, 80));
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(160, 70));
    const QPointF now = view->mapToScene(QPointF(160, 70));
    EXPECT_NEAR(now.x(), grabbed.x(), 1e-6);
    EXPECT_NEAR(now.y(), grabbed.y(), 1e-6);

    // ZoomExtend: back to the whole table.
    QAction *extend = gui.actionManager()->actionByName(QStringLiteral("ZoomExtend"));
    ASSERT_TRUE(extend);
    ASSERT_TRUE(extend->isEnabled());
    // Triggered and not checked: it acts once and does not become the active tool.
    extend->trigger();
    EXPECT_NEAR(view->mapViewport().scale(), scale, scale * 1e-9);
    EXPECT_NEAR(view->mapViewport().sceneRect().center().x(), extent.center().x(), 1e-6);
    // Everything drawn again at the end.
    EXPECT_EQ(colourAt(gdal[0].bounds.center()), Red);
}

// Registration may be repeated, the actions follow the active view, and checking one tool lets go
// of the other.
TEST_F(MapViewFixture, ToolActionsNeedAMapView)
{
    registerMapTools(*gui.actionManager(), *gui.toolControllerManager(), *gui.widgetManagerService(),
                     gui.selectionManager());
    // Twice: nothing new.
    const int count = gui.actionManager()->actions().size();
    registerMapTools(*gui.actionManager(), *gui.toolControllerManager(), *gui.widgetManagerService(),
                     gui.selectionManager());
    EXPECT_EQ(gui.actionManager()->actions().size(), count);
    // The view exists, but no widget has been activated yet.
    for (const char *id : {"ZoomIn", "ZoomOut", "Pan", "Select", "ZoomExtend"})
        EXPECT_FALSE(gui.actionManager()->actionByName(QString::fromLatin1(id))->isEnabled()) << id;
    gui.widgetManagerService()->activateWidget(view);
    for (const char *id : {"ZoomIn", "ZoomOut", "Pan", "Select", "ZoomExtend"})
        EXPECT_TRUE(gui.actionManager()->actionByName(QString::fromLatin1(id))->isEnabled()) << id;
    // One tool at a time.
    gui.actionManager()->actionByName(QStringLiteral("ZoomIn"))->setChecked(true);
    gui.actionManager()->actionByName(QStringLiteral("Pan"))->setChecked(true);
    EXPECT_FALSE(gui.actionManager()->actionByName(QStringLiteral("ZoomIn"))->isChecked());
    EXPECT_TRUE(qobject_cast<PanTool *>(view->tool()));
    // Unchecking the active tool leaves the view with none; no default takes its place.
    gui.actionManager()->actionByName(QStringLiteral("Pan"))->setChecked(false);
    EXPECT_EQ(view->tool(), nullptr);
}

// Clicks on the square and then on empty space. The id from the selection is looked up in the
// table to see that it is the feature that was clicked.
TEST_F(MapViewFixture, SelectPicksTheFeatureUnderTheCursor)
{
    useTool("Select");
    // Connected before the click, to catch the change that the click causes.
    QSignalSpy changed(gui.selectionManager(), &dp::SelectionManager::changed);
    QTest::mouseClick(view, Qt::LeftButton, {}, deviceOf(gdal[0].bounds.center()));
    // Selections are kept per table, with the table's address as the key.
    const QList<dp::FeatureId> ids = gui.selectionManager()->selection(opened.table.get());
    ASSERT_EQ(ids.size(), 1);
    const dp::CursorPtr cursor = opened.table->select(dp::QuerySelectById(ids, opened.table->tableSchema().names()));
    ASSERT_TRUE(cursor->moveNext());
    EXPECT_EQ(cursor->item()->getAttribute(QStringLiteral("name")).toString(), "square");
    EXPECT_GE(changed.count(), 1);
    // Empty space clears the selection.
    QTest::mouseClick(view, Qt::LeftButton, {}, deviceOf(QPointF(20, 40)));
    EXPECT_TRUE(gui.selectionManager()->isEmpty());
}

// The tool puts the attributes of the clicked feature into the mediator and the panel takes them
// from there. The test checks both ends against GDAL's texts.
TEST_F(MapViewFixture, InfoToolShowsTheClickedFeaturesAttributes)
{
    InformationMediator mediator;
    auto *controller = new InformationToolController(&mediator, gui.widgetManagerService(), gui.extensionManager());
    gui.toolControllerManager()->addController(controller);
    QAction action;
    // The name is set before connecting the action to the controller.
    action.setObjectName(QStringLiteral("InfoTool"));
    controller->connectAction(&action);
    gui.widgetManagerService()->activateWidget(view);
    ASSERT_TRUE(action.isEnabled());
    action.setChecked(true);
    InformationWidget panel(&mediator);

    struct Case
    {
        int row;
        QPointF scene;
    };
    const Case cases[] = {{0, gdal[0].bounds.center()}, {1, (gdal[1].bounds.topLeft() + gdal[1].bounds.bottomRight()) / 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.row);
        QTest::mouseClick(view, Qt::LeftButton, {}, deviceOf(c.scene));
        const auto attributes = mediator.attributes();
        // The two fields, name and num; the geometry is not listed.
        ASSERT_EQ(attributes.size(), 2);
        EXPECT_EQ(attributes[0], qMakePair(QStringLiteral("name"), gdal[c.row].name));
        EXPECT_EQ(attributes[1], qMakePair(QStringLiteral("num"), gdal[c.row].num));
        EXPECT_EQ(panel.table()->rowCount(), 2);
        // Column 1 holds the value; row 0 is the name field.
        EXPECT_EQ(panel.table()->item(0, 1)->text(), gdal[c.row].name);
    }
    // A click that hits nothing empties the mediator, so the last feature's attributes do not stay
    // on show.
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_TRUE(mediator.attributes().isEmpty());
}

// The switch works in both directions: from the check box to the layer and its view, and from the
// layer back to the check box.
TEST_F(MapViewFixture, LayerControlTogglesVisibilityAndReportsIt)
{
    LayerControlWidget control;
    control.setMapView(view);
    ASSERT_EQ(control.tree()->topLevelItemCount(), 1);
    QTreeWidgetItem *row = control.tree()->topLevelItem(0);
    EXPECT_EQ(row->checkState(0), Qt::Checked);
    QList<render::MapItem *> fromControl, fromView;
    // One list for each signal's sender, to count the reports as well as see which item they name.
    QObject::connect(&control, &LayerControlWidget::itemVisibilityChanged, [&](render::MapItem *i) { fromControl << i; });
    QObject::connect(view, &MapView::mapItemVisibilityChanged, [&](render::MapItem *i) { fromView << i; });

    // Changes the row as a user would. The control and the view must each report the layer exactly
    // once, and the picture must lose it.
    row->setCheckState(0, Qt::Unchecked);
    render::Layer *layer = view->map()->layers().constFirst();
    EXPECT_FALSE(layer->isVisible());
    EXPECT_EQ(fromControl, QList<render::MapItem *>{layer});
    EXPECT_EQ(fromView, QList<render::MapItem *>{layer});
    EXPECT_EQ(colourAt(gdal[0].bounds.center()), White);

    // Shown again from elsewhere, the check box follows.
    layer->setVisible(true);
    EXPECT_EQ(row->checkState(0), Qt::Checked);
    // Still the one report from before: a check box that merely follows the layer must not report
    // a change of its own.
    EXPECT_EQ(fromControl.count(), 1);
    EXPECT_EQ(colourAt(gdal[0].bounds.center()), Red);
}

// A layer whose drawing waits until released or cancelled; its copies share the state.
struct Gate
{
    // Atomic, because drawing runs on another thread while the test reads the counters and opens
    // the gate.
    std::atomic_int started{0};
    std::atomic_int canceled{0};
    std::atomic_bool open{false};
};

// Holds a rendering pass at a known place, so the tests can act in the middle of it without
// relying on timing. A pass draws copies of the layers, so the gate is shared by pointer: the
// test's object and the copy being drawn see the same counters.
class GatedLayer : public render::Layer
{
public:
    GatedLayer(std::shared_ptr<Gate> gate, QColor colour) : m_gate(std::move(gate)), m_colour(colour) {}
    // Copies the pointer and not the gate. With a gate of its own, a copy could neither be counted
    // nor released by the test.
    GatedLayer(const GatedLayer &other) : render::Layer(other), m_gate(other.m_gate), m_colour(other.m_colour) {}

    render::Layer *clone() const override { return new GatedLayer(*this); }
    QString defaultName() const override { return QStringLiteral("gated"); }
    cs::CoordSystemPtr coordSystem() const override { return {}; }
    QRectF boundingRect() const override { return QRectF(0, 0, 100, 60); }

protected:
    // The start is counted before the wait, which tells the test that the pass is now held here.
    // Cancellation is asked once more after the loop, so a cancelled pass paints nothing even if
    // the gate has been opened meanwhile.
    void render_impl(const render::MapContext &ctx) const override
    {
        ++m_gate->started;
        while (!m_gate->open && !ctx.isCanceled())
            QThread::yieldCurrentThread();
        if (ctx.isCanceled()) {
            ++m_gate->canceled;
            return;
        }
        // Fills the whole device area, so any pixel shows which layer was drawn last.
        ctx.painter()->fillRect(ctx.mapViewport().deviceRect(), m_colour);
    }

private:
    std::shared_ptr<Gate> m_gate;
    QColor m_colour;
};

// Runs the GUI thread's events in short rounds and asks the condition again after each. The gate's
// counters are changed by the drawing thread without an event to announce it, so waiting for a
// signal would not do. Returns only once the condition holds.
void processUntil(const std::function<bool()> &done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

// Holds the first pass at the gate, moves the view and waits until the pass for the new rectangle
// has started. The first must have been cancelled by then and not merely have had its result
// dropped.
TEST(MapViewPasses, NewerViewCancelsTheStalePass)
{
    auto gate = std::make_shared<Gate>();
    auto *map = new render::Map;
    map->addLayer(new GatedLayer(gate, Qt::blue));
    MapView view(map);
    view.resize(200, 100);
    view.show();
    processUntil([&] { return gate->started == 1; });

    // Makes the running pass stale while it is still waiting in the layer.
    view.showRect(QRectF(10, 10, 20, 10));
    processUntil([&] { return gate->started == 2; });
    EXPECT_EQ(gate->canceled, 1);
    // Opened only now: earlier, the first pass could have finished before it was cancelled.
    gate->open = true;
    view.waitForRender();

    EXPECT_EQ(view.canceledPassCount(), 1);
    // The middle of the 200 by 100 view, in the picture of the finished pass and then in the
    // widget itself.
    EXPECT_EQ(view.renderedImage().pixelColor(100, 50), QColor(Qt::blue));
    const QImage grabbed = view.grab().toImage();
    EXPECT_EQ(grabbed.pixelColor(100, 50), QColor(Qt::blue));
}

// Removes and deletes the layer while its copy is being drawn, then adds another. The view must
// end up showing the new tree, whatever becomes of the old pass.
TEST(MapViewPasses, MapTreeEditedWhileAPassRuns)
{
    auto gate = std::make_shared<Gate>();
    auto *map = new render::Map;
    map->addLayer(new GatedLayer(gate, Qt::blue));
    MapView view(map);
    view.resize(200, 100);
    view.show();
    processUntil([&] { return gate->started == 1; });

    // The running pass draws its own copies: the tree may change meanwhile.
    delete map->rootGroup()->take(0);
    auto other = std::make_shared<Gate>();
    // Open from the start, so the green layer never holds a pass.
    other->open = true;
    map->addLayer(new GatedLayer(other, Qt::green));
    // Lets the blue copy go on if it is still being drawn; its result must not be the one that
    // stays.
    gate->open = true;
    view.waitForRender();
    EXPECT_EQ(view.renderedImage().pixelColor(100, 50), QColor(Qt::green));
}

// The view is deleted while the drawing thread is inside the layer. The test keeps its own share
// of the gate, so the counters can still be read after view and map are gone.
TEST(MapViewPasses, ViewDestroyedWhileItsPassRuns)
{
    auto gate = std::make_shared<Gate>();
    auto *map = new render::Map;
    map->addLayer(new GatedLayer(gate, Qt::blue));
    // On the heap, as the other tests' local views could not be destroyed in the middle of a pass.
    auto *view = new MapView(map);
    view->resize(200, 100);
    view->show();
    processUntil([&] { return gate->started == 1; });
    delete view;
    // The pass stops and its late delivery finds no view.
    processUntil([&] { return gate->canceled == 1; });
    // One more round of events, so that a delivery still queued would be handled now and show
    // itself.
    QCoreApplication::processEvents();
    EXPECT_EQ(gate->started, 1);
}

// A layer keeping objects of its own, one object in an area: it answers
// the tools as such a layer does.
class ObjectsLayer : public render::Layer, public render::RasterObjectSelection
{
public:
    ObjectsLayer(cs::CoordSystemPtr cs, const QRectF &object) : m_cs(std::move(cs)), m_object(object) {}
    // Copies the system and the area only; the selection and the recorded modes of a copy start
    // empty.
    ObjectsLayer(const ObjectsLayer &other) : render::Layer(other), m_cs(other.m_cs), m_object(other.m_object) {}

    render::Layer *clone() const override { return new ObjectsLayer(*this); }
    QString defaultName() const override { return QStringLiteral("objects"); }
    cs::CoordSystemPtr coordSystem() const override { return m_cs; }
    QRectF boundingRect() const override { return QRectF(0, 0, 100, 60); }

    // Records how it was asked and then answers. A hit selects; a miss lets go of the object
    // unless the toggle bit is set. A hit never deselects, even with that bit, which is enough
    // here because the tests look at the modes passed in.
    bool selectInObject(const QVector<QPointF> &polygon, render::RasterSelectionMode mode) override
    {
        modes.append(int(mode));
        if (meets(polygon))
            selected = true;
        else if (!(mode & render::RasterSelectToggle))
            selected = false;
        return selected;
    }
    bool hasSelection() const override { return selected; }
    void clearSelection() override { selected = false; }
    // Null where the object is not met. Otherwise a feature made up on the spot, with a single
    // attribute named object whose value is lake, for the information tool to show.
    dp::FeaturePtr objectAt(const QVector<QPointF> &polygon) const override
    {
        if (!meets(polygon))
            return nullptr;
        const dp::TableSchema schema(
            {dp::AttributeDefinitionPtr(new dp::SimpleAttributeDefinitionImpl(QStringLiteral("object"), QMetaType::QString))});
        return std::make_shared<dp::Feature>(schema, QVariant(7), QVector<QVariant>{QStringLiteral("lake")});
    }

    // Public, so that the test can look at them directly. The modes are kept in the order of the
    // calls.
    bool selected = false;
    QList<int> modes;

protected:
    // Draws nothing: the layer takes part in hits only and leaves the picture as it is.
    void render_impl(const render::MapContext &) const override {}

private:
    // Compares bounding rectangles, so a shape whose bounds touch the area counts as a hit. That
    // is exact for the upright rectangles used here.
    bool meets(const QVector<QPointF> &polygon) const { return QPolygonF(polygon).boundingRect().intersects(m_object); }

    cs::CoordSystemPtr m_cs;
    QRectF m_object;
};

// The object covers x 15 to 25 and y 35 to 45, between the square, which ends at 25, and the line
// at 50. A click on it thus meets no feature. The test goes through clicks, shapes and the
// information tool in turn, and reads from the recorded modes how the layer was asked.
TEST_F(MapViewFixture, ALayerOfItsOwnObjectsSelectsAndInformsWhereNoFeatureIs)
{
    const QPointF lake(20, 40);
    // Given the table's coordinate system, so the scene coordinates mean the same in both layers.
    auto *objects = new ObjectsLayer(opened.table->coordSystem(), QRectF(lake - QPointF(5, 5), QSizeF(10, 10)));
    objects->setName(QStringLiteral("objects"));
    view->map()->addLayer(objects);
    useTool("Select");
    QTest::mouseClick(view, Qt::LeftButton, {}, deviceOf(lake));
    EXPECT_TRUE(objects->selected);
    EXPECT_TRUE(gui.selectionManager()->isEmpty());
    // A feature hit lets go of the objects; Shift toggles them and keeps the features.
    QTest::mouseClick(view, Qt::LeftButton, {}, deviceOf(gdal[0].bounds.center()));
    EXPECT_FALSE(objects->selected);
    EXPECT_EQ(gui.selectionManager()->selection(opened.table.get()).size(), 1);
    QTest::mouseClick(view, Qt::LeftButton, Qt::ShiftModifier, deviceOf(lake));
    EXPECT_TRUE(objects->selected);
    EXPECT_EQ(gui.selectionManager()->selection(opened.table.get()).size(), 1);
    // Three clicks but two entries: the click on the square did not ask the layer to select, it
    // cleared its selection instead.
    EXPECT_EQ(objects->modes, (QList<int>{render::RasterSelectReplace, render::RasterSelectToggle}));
    // Shapes select the objects of one layer, Shift adds them, Ctrl leaves them.
    const QRectF band(lake - QPointF(8, 8), QSizeF(16, 16));
    // The band covers x 12 to 28 and y 32 to 48: the whole object, but neither the square nor the
    // line.
    selectFeaturesIn(*view, *gui.selectionManager(), band, {});
    selectFeaturesIn(*view, *gui.selectionManager(), band, Qt::ShiftModifier);
    selectIntersecting(*view, *gui.selectionManager(), geometry::PolygonImpl(opened.table->coordSystem(), QPolygonF(band)),
                       SelectionMode::Shrink);
    // Skips the two entries of the clicks. Three shapes leave two new ones, as the shrinking one
    // does not reach the layer at all.
    EXPECT_EQ(objects->modes.mid(2), (QList<int>{render::RasterSelectLayer,
                                                 render::RasterSelectToggle | render::RasterSelectLayer}));

    InformationMediator mediator;
    auto *controller = new InformationToolController(&mediator, gui.widgetManagerService(), gui.extensionManager());
    gui.toolControllerManager()->addController(controller);
    QAction action;
    action.setObjectName(QStringLiteral("InfoTool"));
    controller->connectAction(&action);
    // Takes the place of the Select tool as the view's active tool.
    action.setChecked(true);
    QTest::mouseClick(view, Qt::LeftButton, {}, deviceOf(lake));
    EXPECT_EQ(mediator.attributes(), (QList<QPair<QString, QString>>{{QStringLiteral("object"), QStringLiteral("lake")}}));
    // With no table behind the object, the name given to the layer above stands in its place.
    EXPECT_EQ(mediator.tableName(), QStringLiteral("objects"));
    // Neither a feature nor the object lies there, so the object's attributes have to go.
    QTest::mouseClick(view, Qt::LeftButton, {}, deviceOf(QPointF(95, 5)));
    EXPECT_TRUE(mediator.attributes().isEmpty());
}

} // namespace
} // namespace norvia::gui
