// A layer added to the active map: a system the map cannot carry it into is
// asked about, naming both; one it can is added silently. The layers'
// order follows drops in the layer control and its menu, and workspaces keep it.

#include "DocumentTestSupport.h"

#include <norvia/Gui.h>
#include <norvia/cs/CoordSystem.h>
#include <norvia/di/DependencyContainer.h>
#include <norvia/gui/LayerControl.h>
#include <norvia/gui/Panels.h>
#include <norvia/render/Layer.h>

#include <QTreeWidget>

#include <QMessageBox>

using namespace norvia;
using namespace norvia::testing;

namespace {

// A copy of a table in another system, written by GDAL's ogr2ogr.
QString reprojected(const QString &tab, const QString &target, const QString &srs)
{
    QProcess convert;
    // The arguments go as a list with no shell in between, so paths need no quoting. ogr2ogr
    // expects the target before the source.
    convert.start(QStringLiteral("ogr2ogr"), {QStringLiteral("-f"), QStringLiteral("MapInfo File"), QStringLiteral("-t_srs"),
                                              srs, target, tab});
    // Allows a minute. A failure is recorded without ending the test, since ADD_FAILURE does not
    // return; the path is handed back even then, and opening it is checked by the caller.
    if (!convert.waitForFinished(60000) || convert.exitCode() != 0)
        ADD_FAILURE() << convert.readAllStandardError().constData();
    return target;
}

struct SystemCase
{
    const char *name;
    const char *mapTable;
    // Empty: polygon_without_index carried into EPSG:4326.
    const char *addedTable;
    // The button the question is answered with; it has no effect in a case where nothing is asked.
    int answer;
    // Expected.
    bool asked;
    // Whether the map's system, as it stands after the question, can take the added layer.
    bool mapTakesTheLayers;
    bool warned;
};

class LayerSystems : public DocumentWindowTest, public ::testing::WithParamInterface<SystemCase>
{
};

} // namespace

TEST_P(LayerSystems, TheQuestionNamesBothSystemsAndNoLeavesTheLayerUndrawn)
{
    const SystemCase &c = GetParam();
    ASSERT_TRUE(impl()->openFile(dataFile(QString::fromLatin1(c.mapTable)), gui::NewWindow));
    settle();
    auto *view = viewsOf<gui::MapView>(*windows()).value(0);
    ASSERT_NE(view, nullptr);
    // Taken before the layer is added: answering Yes changes the view's system, while the question
    // has to name the old one.
    const cs::CoordSystemPtr before = view->viewport()->coordSystem();
    ASSERT_NE(before, nullptr);
    const QString added = *c.addedTable
                              ? dataFile(QString::fromLatin1(c.addedTable))
                              : reprojected(dataFile(QStringLiteral("polygon_without_index.tab")),
                                            dataFile(QStringLiteral("communes_wgs84.tab")), QStringLiteral("EPSG:4326"));
    dialogs.answer = [&c](const gui::DialogRequest &) {
        gui::DialogAnswer reply;
        reply.button = c.answer;
        return reply;
    };
    // Created before the file is opened, so that it hears the notice raised during the opening.
    NotificationLog notifications;
    ASSERT_TRUE(impl()->openFile(added, gui::ActiveWindow));
    settle();

    ASSERT_EQ(layerCount(view), 2) << "the layer joins the map in every case";
    // The added layer lies on top, so it is the first in the list.
    render::Layer *layer = view->map()->layers().first();
    const auto questions = dialogs.requestsTitled(QStringLiteral("Координатная система"));
    ASSERT_EQ(questions.size(), c.asked ? 1 : 0);
    if (c.asked) {
        // A system without a description is named by its definition string, and the expected text
        // follows the same rule.
        EXPECT_TRUE(questions.first().text.contains(layer->coordSystem()->description().isEmpty()
                                                        ? layer->coordSystem()->prjStr()
                                                        : layer->coordSystem()->description()))
            << questions.first().text.toStdString();
        EXPECT_TRUE(questions.first().text.contains(before->description().isEmpty() ? before->prjStr()
                                                                                    : before->description()))
            << questions.first().text.toStdString();
    }
    const cs::CoordSystemPtr shown = view->viewport()->coordSystem();
    // Yes to the switch leaves a system the layer can be carried into, No keeps one it cannot.
    // Where nothing was asked, the two must be transformable anyway.
    EXPECT_EQ(gui::MapView::isTransformable(layer->coordSystem(), shown), c.mapTakesTheLayers || !c.asked);
    EXPECT_EQ(notifications.titled(QStringLiteral("Слой не показан")).size(), c.warned ? 1 : 0);
}

// The same pair of tables is run with Yes and with No, so the answer alone decides between a
// switched map and a warning. The last case answers No to a question that must not come.
INSTANTIATE_TEST_SUITE_P(
    Systems, LayerSystems,
    ::testing::Values(
        SystemCase{"EarthIntoNonEarthSwitched", "all_geoms.tab", "polygon_without_index.tab", QMessageBox::Yes, true, true, false},
        SystemCase{"EarthIntoNonEarthKept", "all_geoms.tab", "polygon_without_index.tab", QMessageBox::No, true, false, true},
        SystemCase{"NonEarthIntoEarthKept", "polygon_without_index.tab", "all_geoms.tab", QMessageBox::No, true, false, true},
        SystemCase{"EarthIntoOtherEarth", "polygon_without_index.tab", "", QMessageBox::No, false, true, false}),
    [](const ::testing::TestParamInfo<SystemCase> &param) { return std::string(param.param.name); });

namespace {

class LayerOrder : public DocumentWindowTest
{
protected:
    // Two layers of one system in one map: the later one on top.
    gui::MapView *twoLayers()
    {
        EXPECT_TRUE(impl()->openFile(dataFile(QStringLiteral("polygon_without_index.tab")), gui::NewWindow));
        EXPECT_TRUE(impl()->openFile(dataFile(QStringLiteral("single_point_mapinfo.tab")), gui::ActiveWindow));
        settle();
        return viewsOf<gui::MapView>(*windows()).value(0);
    }
    // Lists the direct children from top to bottom; a group appears by its own name, not by its
    // content.
    static QStringList names(render::LayerGroup *group)
    {
        QStringList result;
        for (int i = 0; i < group->count(); ++i)
            result << group->item(i)->name();
        return result;
    }
    gui::LayerControlWidget *control() const { return window->findChild<gui::LayerControlWidget *>(); }
};

} // namespace

TEST_F(LayerOrder, ADropOrAMenuEntryReordersTheMapAndItsTreeAndTheWorkspaceKeepsIt)
{
    gui::MapView *view = twoLayers();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(layerCount(view), 2);
    render::LayerGroup *root = view->map()->rootGroup();
    const QStringList opened = names(root);
    ASSERT_EQ(opened, (QStringList{"single_point_mapinfo", "polygon_without_index"}));
    gui::LayerControlWidget *layers = control();
    ASSERT_NE(layers, nullptr);
    layers->setMapView(view);
    int reordered = 0;
    QObject::connect(root, &render::LayerGroup::childOrderChanged, [&] { ++reordered; });
    view->waitForRender();
    // Read after the pending drawing has finished, so a higher count later can only come from what
    // follows.
    const int passes = view->passCount();

    // The bottom layer dropped above the top one.
    layers->dropItem(root->item(1), root->item(0), gui::LayerControlWidget::DropPlace::Above);
    EXPECT_EQ(names(root), (QStringList{"polygon_without_index", "single_point_mapinfo"}));
    EXPECT_EQ(reordered, 1);
    EXPECT_EQ(layers->itemOf(layers->tree()->topLevelItem(0)), root->item(0)) << "the tree follows";
    view->waitForRender();
    EXPECT_GT(view->passCount(), passes) << "the map is drawn again";

    // Down from the menu puts it back; the bottom item offers no further down.
    gui::MoveLayerDownActionExtension down;
    gui::MoveLayerUpActionExtension up;
    // The top item cannot go up, just as the bottom one below cannot go down.
    EXPECT_FALSE(up.accepts(view, root->item(0)));
    ASSERT_TRUE(down.accepts(view, root->item(0)));
    down.trigger(view, root->item(0));
    EXPECT_EQ(names(root), opened);
    EXPECT_FALSE(down.accepts(view, root->item(1)));
    up.trigger(view, root->item(1));
    EXPECT_EQ(names(root), (QStringList{"polygon_without_index", "single_point_mapinfo"}));

    // Into a group and below the other layer again.
    gui::GroupLayerActionExtension group;
    ASSERT_TRUE(group.accepts(view, root->item(1)));
    // The point layer at position 1 is replaced by a new group at the same position that contains
    // it.
    group.trigger(view, root->item(1));
    auto *made = qobject_cast<render::LayerGroup *>(root->item(1));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(names(made), QStringList{"single_point_mapinfo"});
    // A drop onto a group makes the layer its first child. The root is then left with the group
    // alone, which the count of 1 below relies on.
    layers->dropItem(root->item(0), made, gui::LayerControlWidget::DropPlace::Onto);
    EXPECT_EQ(names(made), (QStringList{"polygon_without_index", "single_point_mapinfo"}));
    // The target lies inside the dragged group, so the drop has to be refused; carrying it out
    // would cut the group off from the root.
    layers->dropItem(made, made->item(0), gui::LayerControlWidget::DropPlace::Above);
    EXPECT_EQ(root->count(), 1) << "a group does not go into itself";
    // With no target item, the layer goes to the end of the root, below the group.
    layers->dropItem(made->item(0), nullptr, gui::LayerControlWidget::DropPlace::End);
    EXPECT_EQ(names(root).last(), QStringLiteral("polygon_without_index"));
    // layers() counts the layers inside groups too and leaves out the group itself, so it gives 2
    // throughout.
    EXPECT_EQ(view->map()->layers().size(), 2);

    // The workspace keeps the order, groups included.
    const QStringList drawn = [&] {
        QStringList result;
        for (render::Layer *layer : view->map()->layers())
            result << layer->name();
        return result;
    }();
    const QString workspace = impl()->saveWorkspaceToString();
    // The first map is not closed, so there are two afterwards and the last one is the reopened
    // map.
    impl()->openWorkspaceFromString(workspace);
    settle();
    const auto maps = viewsOf<gui::MapView>(*windows());
    ASSERT_EQ(maps.size(), 2);
    QStringList reopened;
    for (render::Layer *layer : maps.last()->map()->layers())
        reopened << layer->name();
    // Both lists run through the groups, so this compares the drawing order and not just the top
    // level.
    EXPECT_EQ(reopened, drawn);
}

TEST_F(LayerOrder, TheMenuEntriesOfATableLayerReachTheDocumentOperations)
{
    gui::MapView *view = twoLayers();
    ASSERT_NE(view, nullptr);
    render::MapItem *layer = view->map()->rootGroup()->item(0);
    // The three actions that open something for the layer get the application's container; the two
    // further down are made without it.
    di::DependencyContainer *container = gui->dependencyContainer();
    gui::ShowTableDataActionExtension table(container);
    gui::ShowSchemaActionExtension schema(container);
    gui::AddThematicsActionExtension thematic(container);
    EXPECT_TRUE(table.accepts(view, layer));
    EXPECT_TRUE(schema.accepts(view, layer));
    EXPECT_TRUE(thematic.accepts(view, layer));
    // Of the offered actions only this one is carried out, and its effect is a single table
    // window.
    table.trigger(view, layer);
    settle();
    EXPECT_EQ(viewsOf<gui::TableWindow>(*windows()).size(), 1);
    gui::TabFileMetadataActionExtension metadata;
    EXPECT_TRUE(metadata.accepts(view, layer));
    gui::ClearCosmeticActionExtension cosmetic;
    EXPECT_FALSE(cosmetic.accepts(view, layer)) << "not a cosmetic layer: not offered";
}
