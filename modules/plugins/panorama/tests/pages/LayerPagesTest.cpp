// The property pages of a kit map's layer and its sheet list, alone and in
// the layer-properties dialog the extension runs.

#include "PanoramaLayerPages.h"

#include <norvia/testing/KitFixtures.h>
#include <norvia/testing/LayerPicture.h>
#include <norvia/testing/ShippedCoordSystems.h>
#include <norvia/testing/TestSupport.h>

#include <norvia/gui/ColorButton.h>
#include <norvia/gui/DialogAnswerer.h>
#include <norvia/gui/LayerPropertiesDialog.h>
#include <norvia/gui/WorkspaceStyles.h>
#include <norvia/gui/mxp/Workspace.h>

#include <QCheckBox>
#include <QDir>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

using namespace norvia;
namespace kit = norvia::testing::kit;

namespace {

// The south-west corner of the vector maps, from which the lakes and the drawn scenes are
// measured, in metres.
constexpr double East = 7300000, North = 6200000;

// Opens the first data object of the file, which must have at least one. The result is null if
// that object is of another type, so the tests assert on it before use.
std::shared_ptr<PanoramaDataObject> openKitMap(PanoramaDataProvider &provider, const QString &path)
{
    const dp::DataSourcePtr source =
        provider.openDataSource(std::make_shared<dp::FileDefinition>(path, dp::Access_ReadOnly));
    return std::dynamic_pointer_cast<PanoramaDataObject>(source->openDataObject(source->contents().first()));
}

// A vector map of one area in each of three sheets, or a raster map.
std::shared_ptr<PanoramaDataObject> vectorMap(PanoramaDataProvider &provider, int sheets = 3)
{
    norvia::testing::shippedFactory();
    kit::VectorMap map;
    map.layers = QStringList{QStringLiteral("Гидрография")};
    // Moves the frame's edge to 3000 m from East, which is room for three sheets of 1000 m each.
    map.frame[3] = East + 3000;
    // The numbers 0, 100, 1 recur in each object below and tie it to this entry. The colour has
    // its blue byte on top, so 0x00FF0000 is drawn as QColor(0, 0, 255).
    map.classifier = {{0, 100, 1, QStringLiteral("Озеро"), 0x00FF0000}};
    // Each sheet holds one square lake with a margin of 100 m. For sheet 2, x is 7301000 and the
    // lake runs from 7301100 to 7301900.
    for (int i = 1; i <= sheets; ++i) {
        map.sheets.append({QStringLiteral("N-37-%1").arg(i), QStringLiteral("Лист %1").arg(i)});
        const double x = East + 1000 * (i - 1);
        map.objects.push_back({QStringLiteral("POLYGON((%1 %2,%3 %2,%3 %4,%1 %4,%1 %2))")
                                .arg(x + 100)
                                .arg(North + 100)
                                .arg(x + 900)
                                .arg(North + 900),
                            i, i, 0, 100, 1, QString(), {}});
    }
    // With no sheets the loop adds nothing, so a single lake is written where sheet 1 would have
    // it, with 0 in place of the sheet number.
    if (map.objects.empty())
        map.objects.push_back({QStringLiteral("POLYGON((%1 %2,%3 %2,%3 %4,%1 %4,%1 %2))")
                                .arg(East + 100)
                                .arg(North + 100)
                                .arg(East + 900)
                                .arg(North + 900),
                            1, 0, 0, 100, 1, QString(), {}});
    const QString path = QDir(norvia::testing::newScratchDir()).filePath(QStringLiteral("листы.map"));
    EXPECT_TRUE(kit::writeVectorMap(path, map));
    return openKitMap(provider, path);
}

std::shared_ptr<PanoramaDataObject> rasterMap(PanoramaDataProvider &provider)
{
    norvia::testing::shippedFactory();
    const QString path = QDir(norvia::testing::newScratchDir()).filePath(QStringLiteral("снимок.rsw"));
    EXPECT_TRUE(kit::writeRmf(path, kit::Grid(), false));
    return openKitMap(provider, path);
}

// The view type goes in before the nodes, because choosing the printer view, type 6, switches the
// nodes off and would undo a value set earlier.
void store(render::PanoramaLayer &layer, int viewType, bool nodes)
{
    auto properties = std::dynamic_pointer_cast<render::PanoramaLayerProperties>(layer.mapItemProperties());
    properties->setViewType(viewType);
    properties->setShowNodes(nodes);
    layer.setProperties(properties);
}

} // namespace

// A raster has only the screen view, type 1, and no nodes. The page shows that state whatever the
// layer has stored, and so reports a change exactly when the stored values differ: view types 2
// and 6 do, and so does view type 1 with nodes.
TEST(KitLayerPages, AMapOfPicturesKeepsTheNormalViewAndNoNodes)
{
    struct Case
    {
        int viewType;
        bool nodes;
        bool changed;
    };
    const Case cases[] = {{1, false, false}, {2, false, true}, {6, false, true}, {1, true, true}};
    PanoramaDataProvider provider;
    const auto object = rasterMap(provider);
    ASSERT_TRUE(object);
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.viewType << " " << c.nodes);
        render::PanoramaLayer layer(object, nullptr);
        store(layer, c.viewType, c.nodes);
        gui::PanoramaLayerPropertiesWidget page;
        page.loadProperties(&layer);
        gui::PanoramaLayerDecorationPropertiesWidget *view = page.decorationPage();
        EXPECT_TRUE(view->screenButton()->isChecked());
        EXPECT_FALSE(view->contourButton()->isEnabled());
        EXPECT_FALSE(view->printButton()->isEnabled());
        EXPECT_FALSE(page.nodePage()->nodesBox()->isEnabled());
        EXPECT_FALSE(page.nodePage()->nodesBox()->isChecked());
        // Nothing has been clicked here; the difference comes from loading alone.
        EXPECT_EQ(page.propertiesAreChanged(), c.changed);
    }
}

TEST(KitLayerPages, ThePrinterViewTakesTheNodesAway)
{
    PanoramaDataProvider provider;
    const auto object = vectorMap(provider);
    ASSERT_TRUE(object);
    render::PanoramaLayer layer(object, nullptr);
    // Nodes start switched on in the screen view, so that the printer view has something to take
    // away.
    store(layer, 1, true);
    gui::PanoramaLayerPropertiesWidget page;
    page.loadProperties(&layer);
    QCheckBox *nodes = page.nodePage()->nodesBox();
    ASSERT_TRUE(nodes->isEnabled());
    ASSERT_TRUE(nodes->isChecked());
    QSignalSpy changes(&page, &gui::LayerPropertiesWidget::propertiesChanged);
    QTest::mouseClick(page.decorationPage()->printButton(), Qt::LeftButton);
    EXPECT_FALSE(nodes->isEnabled());
    EXPECT_FALSE(nodes->isChecked());
    // One click may send the signal more than once, as the view and the nodes both change, so only
    // a minimum is required.
    EXPECT_GE(changes.size(), 1);
    // Leaving the printer view makes the box usable again but does not bring its tick back.
    QTest::mouseClick(page.decorationPage()->contourButton(), Qt::LeftButton);
    EXPECT_TRUE(nodes->isEnabled());
    EXPECT_FALSE(nodes->isChecked());
    EXPECT_TRUE(page.isViewTypeChanged());
}

TEST(KitLayerPages, ChangesThatCancelOutLeaveThePageUnchanged)
{
    PanoramaDataProvider provider;
    const auto object = vectorMap(provider);
    ASSERT_TRUE(object);
    render::PanoramaLayer layer(object, nullptr);
    gui::PanoramaLayerPropertiesWidget page;
    page.loadProperties(&layer);
    gui::PanoramaLayerDecorationPropertiesWidget *view = page.decorationPage();
    QTest::mouseClick(view->grayscaleButton(), Qt::LeftButton);
    EXPECT_TRUE(view->grayscaleButton()->isChecked());
    EXPECT_FALSE(view->colorButton()->isChecked());
    EXPECT_TRUE(page.propertiesAreChanged());
    // Changes are judged against the loaded state and not by counting clicks, so going back to
    // colour clears the flag.
    QTest::mouseClick(view->colorButton(), Qt::LeftButton);
    EXPECT_FALSE(page.propertiesAreChanged());
    // Only the nodes: the kit's view mode changes all the same.
    page.nodePage()->nodesBox()->click();
    EXPECT_TRUE(page.isViewTypeChanged());
    // The decoration page looks at its own buttons only, while the whole page also counts the
    // nodes, which are stored in the same number as the view type.
    EXPECT_FALSE(view->isViewTypeChanged());
}

TEST(KitLayerPages, ABackgroundWithAlphaComesBackOpaque)
{
    PanoramaDataProvider provider;
    const auto object = vectorMap(provider);
    ASSERT_TRUE(object);
    render::PanoramaLayer layer(object, nullptr);
    gui::PanoramaLayerPropertiesWidget page;
    page.loadProperties(&layer);
    // The alpha of 40 has nowhere to go: qRgb() below builds an opaque colour, and transparency is
    // kept as a separate flag.
    page.decorationPage()->backgroundButton()->setColor(QColor(10, 20, 30, 40));
    // The background starts transparent.
    ASSERT_TRUE(page.decorationPage()->transparentBox()->isChecked());
    page.decorationPage()->transparentBox()->click();
    ASSERT_TRUE(page.propertiesAreChanged());
    page.applyChanges(&layer);
    EXPECT_EQ(layer.panoramaProperties()->transparentColor(), qRgb(10, 20, 30));
    EXPECT_FALSE(layer.panoramaProperties()->useTransparentColor());
    // A second page, loaded from the layer, shows that the stored colour reads back without
    // counting as a change. If the alpha had stayed in the comparison, the new page would report
    // one at once.
    gui::PanoramaLayerPropertiesWidget again;
    again.loadProperties(&layer);
    EXPECT_EQ(again.decorationPage()->backgroundButton()->color(), QColor(10, 20, 30));
    EXPECT_FALSE(again.propertiesAreChanged());
}

// Rows count from 0 and sheets from 1, so row 0 is N-37-1. Column 0 holds the sheet's code, column
// 1 its name and column 2 the tick for its visibility.
TEST(KitLayerPages, TheSheetListShowsAndSetsSheetsByRow)
{
    PanoramaDataProvider provider;
    const auto object = vectorMap(provider);
    ASSERT_TRUE(object);
    render::PanoramaLayer layer(object, nullptr);
    gui::PanoramaLayerSheetListWidget page;
    page.loadProperties(&layer);
    QStandardItemModel *model = page.model();
    ASSERT_EQ(model->rowCount(), 3);
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(model->index(row, 0).data().toString(), QStringLiteral("N-37-%1").arg(row + 1));
        EXPECT_EQ(model->index(row, 1).data().toString(), QStringLiteral("Лист %1").arg(row + 1));
        EXPECT_EQ(model->index(row, 2).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    }
    EXPECT_EQ(model->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Номенклатура"));
    EXPECT_FALSE(model->headerData(0, Qt::Vertical, Qt::DisplayRole).isValid());
    // The texts are for reading only, and the tick in column 2 is what a user can change.
    EXPECT_FALSE(model->flags(model->index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_TRUE(model->flags(model->index(0, 2)) & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(page.propertiesAreChanged());
    const QRectF scene(East, North, 3000, 1000);

    // Unchecked and checked again: still a change, applied to every row.
    model->setData(model->index(0, 2), Qt::Unchecked, Qt::CheckStateRole);
    model->setData(model->index(0, 2), Qt::Checked, Qt::CheckStateRole);
    model->setData(model->index(1, 2), Qt::Unchecked, Qt::CheckStateRole);
    // Unlike the view page, which compares with the loaded state, this one remembers that a tick
    // was touched.
    EXPECT_TRUE(page.propertiesAreChanged());
    QSignalSpy redraws(&layer, &render::MapItem::redrawNeeded);
    page.applyChanges(&layer);
    // One redraw comes for each of the three rows, including the third, which nobody touched. A
    // change that applies only differing rows would alter this count.
    ASSERT_EQ(redraws.size(), 3);
    EXPECT_EQ(redraws.first().at(1).toInt(), int(render::RedrawVisibility));
    const QList<PanoramaSheetInfo> sheets = layer.sheets();
    EXPECT_EQ((QList<bool>{sheets[0].visible, sheets[1].visible, sheets[2].visible}), (QList<bool>{true, false, true}));

    // The hidden sheet's lake is no longer drawn.
    const QImage picture = norvia::testing::drawLayer(layer, scene, object->coordSystem(), QSize(300, 100));
    EXPECT_EQ(picture.pixelColor(50, 50), QColor(0, 0, 255));
    EXPECT_NE(picture.pixelColor(150, 50), QColor(0, 0, 255));
    EXPECT_EQ(picture.pixelColor(250, 50), QColor(0, 0, 255));
}

TEST(KitLayerPages, AMapWithoutSheetsListsAndAppliesNothing)
{
    PanoramaDataProvider provider;
    // The map still holds one lake, so it is the sheet list that is empty and not the map.
    const auto object = vectorMap(provider, 0);
    ASSERT_TRUE(object);
    render::PanoramaLayer layer(object, nullptr);
    ASSERT_TRUE(layer.sheets().isEmpty());
    gui::PanoramaLayerSheetListWidget page;
    page.loadProperties(&layer);
    EXPECT_EQ(page.model()->rowCount(), 0);
    // The spy is set up after loading, so it counts only what applyChanges() causes.
    QSignalSpy redraws(&layer, &render::MapItem::redrawNeeded);
    page.applyChanges(&layer);
    EXPECT_TRUE(redraws.isEmpty());
}

TEST(KitLayerPages, TheDialogAppliesTheViewTypeAndTheMapDrawsOtherwise)
{
    PanoramaDataProvider provider;
    const auto object = vectorMap(provider, 1);
    ASSERT_TRUE(object);
    render::PanoramaLayer layer(object, nullptr);
    gui::PanoramaLayerPropertyWidgetExtension extension;
    ASSERT_TRUE(extension.isSupportLayerType(&layer));
    EXPECT_FALSE(extension.isSupportLayerType(nullptr));
    const QRectF scene(East, North, 1000, 1000);
    // Taken before the dialog runs, as the picture to compare the changed view with.
    const QImage normal = norvia::testing::drawLayer(layer, scene, object->coordSystem(), QSize(100, 100));

    QWidget parent;
    int asked = 0;
    // The answerer has to exist before showLayerProperties(), which does not return until its
    // modal dialog is answered. It captures parent and asked by reference, and both are declared
    // earlier and so outlive it.
    const gui::ScopedDialogAnswerer answerer([&](const gui::DialogRequest &request) {
        gui::DialogAnswer answer;
        // Other kinds of request get a default answer and are not counted, so asked stays at the
        // number of modal dialogs.
        if (request.kind != gui::DialogRequest::Modal)
            return answer;
        ++asked;
        // The page is looked up through parent, because the extension builds the dialog itself and
        // hands out no pointer to it.
        auto *page = parent.findChild<gui::PanoramaLayerPropertiesWidget *>();
        EXPECT_TRUE(page);
        if (page)
            QTest::mouseClick(page->decorationPage()->contourButton(), Qt::LeftButton);
        // Accepting is what carries the clicked view type over to the layer.
        answer.button = QDialog::Accepted;
        return answer;
    });
    QSignalSpy redraws(&layer, &render::MapItem::redrawNeeded);
    extension.showLayerProperties(&layer, &parent);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(layer.panoramaProperties()->viewType(), int(PanoramaSchematicView));
    EXPECT_FALSE(redraws.isEmpty());
    // The dialog and its page went with the call.
    EXPECT_FALSE(parent.findChild<gui::PanoramaLayerPropertiesWidget *>());

    const QImage schematic = norvia::testing::drawLayer(layer, scene, object->coordSystem(), QSize(100, 100));
    EXPECT_EQ(normal.pixelColor(50, 50), QColor(0, 0, 255));
    EXPECT_NE(schematic.pixelColor(50, 50), QColor(0, 0, 255));
    // At 10 m to a pixel, column 10 lies on the lake's western edge, 100 m from East. The outline
    // is still blue there while the middle, at pixel 50, has lost its fill.
    EXPECT_EQ(schematic.pixelColor(10, 50), QColor(0, 0, 255));
}

TEST(KitLayerPages, ViewTypeAndNodesTravelAsText)
{
    struct Case
    {
        int viewType;
        bool nodes;
        QString text;
    };
    // The number is twice the view type, plus 1 when nodes are shown: 2 * 2 + 1 = 5 and 6 * 2 + 1
    // = 13. Type 6 with nodes is a valid text even though setting that view type drops them.
    const Case cases[] = {{1, false, QStringLiteral("viewtype:2;")}, {2, true, QStringLiteral("viewtype:5;")},
                          {6, false, QStringLiteral("viewtype:12;")}, {6, true, QStringLiteral("viewtype:13;")}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        render::PanoramaLayerProperties read;
        // The foreign entry in front has to be skipped on reading, and it is not written back.
        read.setExtendedAttributes(QStringLiteral("other:1;") + c.text);
        EXPECT_EQ(read.viewType(), c.viewType);
        EXPECT_EQ(read.showNodes(), c.nodes);
        EXPECT_EQ(read.extendedAttributes(), c.text);
    }
    render::PanoramaLayerProperties kept;
    kept.setViewType(2);
    kept.setShowNodes(true);
    // A text with no viewtype entry leaves the earlier values in place instead of resetting them.
    for (const QString &text : {QString(), QStringLiteral("nothing;")}) {
        kept.setExtendedAttributes(text);
        EXPECT_EQ(kept.extendedAttributes(), QStringLiteral("viewtype:5;"));
    }
    // The printer view takes the nodes away when set, not when read.
    kept.setViewType(6);
    EXPECT_FALSE(kept.showNodes());
    // Nodes can be set while the printer view is on, and they stay when the view changes to type
    // 2.
    kept.setShowNodes(true);
    kept.setViewType(2);
    EXPECT_TRUE(kept.showNodes());
}

TEST(KitLayerPages, AWorkspaceKeepsSheetsSublayersAndTheViewType)
{
    struct Case
    {
        int sheets;
        QList<int> hidden;
        QString overrides;
    };
    // With nine sheets and none hidden a sheets entry is still written, while a map that has no
    // sheets gives an empty text.
    const Case cases[] = {{3, {2}, QStringLiteral("sheets:BQA;")}, {9, {}, QStringLiteral("sheets:/wEA;")}, {0, {}, QString()}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sheets);
        PanoramaDataProvider provider;
        const auto object = vectorMap(provider, c.sheets);
        ASSERT_TRUE(object);
        render::PanoramaLayer layer(object, nullptr);
        for (int number : c.hidden)
            layer.showSheet(number, false);
        EXPECT_EQ(layer.saveSublayerOverrides(), c.overrides);
    }

    PanoramaDataProvider provider;
    const auto object = vectorMap(provider);
    ASSERT_TRUE(object);
    render::PanoramaLayer layer(object, nullptr);
    // Sheet, sublayer, view type and nodes all move away from their defaults, so a value lost on
    // the way cannot pass for one that was restored.
    layer.showSheet(2, false);
    ASSERT_EQ(layer.sublayers().size(), 1);
    layer.sublayers()[0]->setVisible(false);
    store(layer, 2, true);
    gui::mxp::Layer saved;
    gui::saveDisplay(layer, saved);
    // Sheets and sublayers go into the overrides and the view type into the properties. The
    // sublayer is named by its index, 0, and the sheets part equals that of the first case above,
    // where sheet 2 was hidden too.
    EXPECT_EQ(saved.overrides, QStringLiteral("hidden:0;sheets:BQA;"));
    EXPECT_EQ(saved.properties, QStringLiteral("viewtype:5;"));

    // Read back into a fresh layer of the same map, through a workspace's text.
    gui::mxp::Workspace workspace;
    workspace.sources = {{QStringLiteral("1"), gui::mxp::SourceKind::File, QStringLiteral("листы"),
                          QStringLiteral("PanoramaDataProvider"), QStringLiteral("/data/листы.map"), {}, {}}};
    gui::mxp::Map map;
    map.id = QStringLiteral("2");
    // The layer must name its source by the id given above, and this has to be set before the
    // layer is copied into the map.
    saved.sourceId = QStringLiteral("1");
    map.layers = {saved};
    workspace.maps = {map};
    gui::mxp::Workspace read;
    read.loadFromString(workspace.saveString());
    render::PanoramaLayer reopened(object, nullptr);
    // value(0) gives a default-constructed item when the list is empty, so a map or layer lost in
    // the text shows up as failed checks below and not as a crash.
    gui::applyDisplay(reopened, read.maps.value(0).layers.value(0));
    const QList<PanoramaSheetInfo> sheets = reopened.sheets();
    EXPECT_EQ((QList<bool>{sheets[0].visible, sheets[1].visible, sheets[2].visible}), (QList<bool>{true, false, true}));
    EXPECT_FALSE(reopened.sublayers()[0]->isVisible());
    EXPECT_EQ(reopened.panoramaProperties()->viewType(), 2);
    EXPECT_TRUE(reopened.panoramaProperties()->showNodes());
    // An empty text changes nothing.
    reopened.loadSublayerOverrides(QString());
    EXPECT_FALSE(reopened.sublayers()[0]->isVisible());
}
