// The window's commands over a map's edits: the editable layer chosen and
// ended, the active table's history walked, the selection deleted in one
// step and the edits saved into the file that GDAL then reads.

#include "DocumentTestSupport.h"

#include <norvia/dp/SelectionManager.h>
#include <norvia/dp/TransactionalTable.h>
#include <norvia/geometry/PolygonImpl.h>
#include <norvia/gui/EditableLayer.h>
#include <norvia/render/TableLayer.h>

#include <QAction>

using namespace norvia;
using namespace norvia::testing;

namespace {

// The features GDAL reads one by one (deleted records are none of them).
qint64 readFeatures(const QString &path)
{
    handles::GdalDataset ds(GDALOpenEx(path.toUtf8().constData(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr));
    if (!ds)
        return -1;
    OGRLayerH layer = GDALDatasetGetLayer(ds.get(), 0);
    qint64 count = 0;
    OGR_L_ResetReading(layer);
    while (handles::OgrFeature feature{OGR_L_GetNextFeature(layer)})
        ++count;
    return count;
}

class EditCommands : public DocumentWindowTest
{
protected:
    // The one map window of the file and its table layer, the window active.
    gui::MapView *openOnMap(const QString &file)
    {
        EXPECT_TRUE(impl()->openFile(file, gui::NewWindow));
        const QList<gui::MapView *> views = viewsOf<gui::MapView>(*windows());
        if (views.size() != 1)
            return nullptr;
        impl()->setActiveSubWindow(views.front());
        settle();
        return views.front();
    }

    void trigger(const QString &id)
    {
        QAction *command = gui->actionManager()->actionByName(id);
        ASSERT_TRUE(command) << id.toStdString();
        ASSERT_TRUE(command->isEnabled()) << id.toStdString();
        command->trigger();
        settle();
    }

    bool enabled(const QString &id) const
    {
        QAction *command = gui->actionManager()->actionByName(id);
        return command && command->isEnabled();
    }
};

TEST_F(EditCommands, theLayerOfAMapTakesEditsThatUndoRedoDeleteAndSaveWorkOn)
{
    const QString file = dataFile(QStringLiteral("all_geoms.tab"));
    const qint64 stored = readFeatures(file);
    ASSERT_GT(stored, 2);
    gui::MapView *view = openOnMap(file);
    ASSERT_TRUE(view);
    render::Map *map = view->map();
    ASSERT_FALSE(map->editableLayer());
    EXPECT_FALSE(enabled(QStringLiteral("Undo")));

    trigger(QStringLiteral("ToggleEdit"));
    ASSERT_TRUE(map->editableLayer());
    EXPECT_TRUE(gui->actionManager()->actionByName(QStringLiteral("ToggleEdit"))->isChecked());
    const auto table = gui::editableTableOf(map);
    ASSERT_TRUE(table);

    const QRectF extent = map->editableLayer()->boundingRect();
    auto square = std::make_shared<geometry::PolygonImpl>(
        table->coordSystem(), QPolygonF(QRectF(extent.center(), extent.size() / 10)));
    ASSERT_TRUE(gui::EditableLayerInsert::insertSafely(map, square, nullptr, nullptr).isValid());
    EXPECT_TRUE(enabled(QStringLiteral("SaveTables")));
    trigger(QStringLiteral("Undo"));
    EXPECT_FALSE(table->hasChanges());
    trigger(QStringLiteral("Redo"));
    EXPECT_EQ(table->history().inserted().size(), 1);

    // Two selected objects go in one step, and come back in one.
    gui->selectionManager()->setSelection(table.get(), {dp::FeatureId(0), dp::FeatureId(1)});
    trigger(QStringLiteral("DeleteSelected"));
    EXPECT_EQ(table->count(dp::QuerySelectAll()), quint64(stored - 1));
    trigger(QStringLiteral("Undo"));
    EXPECT_EQ(table->count(dp::QuerySelectAll()), quint64(stored + 1));
    trigger(QStringLiteral("Redo"));

    trigger(QStringLiteral("SaveTables"));
    EXPECT_FALSE(table->hasChanges());
    EXPECT_FALSE(enabled(QStringLiteral("Undo"))) << "a save ends the history";
    EXPECT_EQ(readFeatures(file), stored - 1);

    trigger(QStringLiteral("ToggleEdit"));
    EXPECT_FALSE(map->editableLayer());
}

TEST_F(EditCommands, aLayerWhoseTableCannotBeWrittenIsRefusedSayingWhy)
{
    gui::MapView *view = openOnMap(dataFile(QStringLiteral("all_geoms.tab")));
    ASSERT_TRUE(view);
    auto *layer = qobject_cast<render::TableLayer *>(view->map()->layers().value(0));
    ASSERT_TRUE(layer);
    auto table = std::dynamic_pointer_cast<dp::TransactionalTable>(layer->table());
    ASSERT_TRUE(table);
    table->setReadOnly(true);
    dialogs.requests.clear();

    trigger(QStringLiteral("ToggleEdit"));
    EXPECT_FALSE(view->map()->editableLayer());
    ASSERT_EQ(dialogs.requests.size(), 1);
    EXPECT_TRUE(dialogs.requests.front().text.contains(layer->name())) << dialogs.requests.front().text.toStdString();
}

} // namespace
