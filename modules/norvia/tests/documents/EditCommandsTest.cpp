// The window's commands over a map's edits: the editable layer chosen and
// ended, the active table's history walked, the selection deleted in one
// step and the edits saved into the file that GDAL then reads.

#include "DocumentTestSupport.h"

#include <norvia/dp/SelectionManager.h>
#include <norvia/dp/TransactionalTable.h>
#include <norvia/geometry/PolygonImpl.h>
#include <norvia/gui/CoordinateLineEdit.h>
#include <norvia/gui/EditableLayer.h>
#include <norvia/gui/ItemPropertiesDialog.h>
#include <norvia/render/TableLayer.h>

#include <QAction>
#include <QApplication>
#include <QTest>

using namespace norvia;
using namespace norvia::testing;

namespace {

// The features GDAL reads one by one (deleted records are none of them).
qint64 readFeatures(const QString &path)
{
    // Opens the file afresh through GDAL, so the count reflects what is on disk and not the state
    // of the window's table.
    handles::GdalDataset ds(GDALOpenEx(path.toUtf8().constData(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr));
    // -1 keeps an unreadable file apart from an empty one.
    if (!ds)
        return -1;
    OGRLayerH layer = GDALDatasetGetLayer(ds.get(), 0);
    qint64 count = 0;
    OGR_L_ResetReading(layer);
    // The handle lives for one turn of the loop and frees its feature; a null feature ends the
    // count.
    while (handles::OgrFeature feature{OGR_L_GetNextFeature(layer)})
        ++count;
    return count;
}

// Drives edits through the actions by name, as a menu would, and checks them on the table and in
// the saved file. The usual order is to open the file on a map, switch ToggleEdit on, take the
// table from editableTableOf, then edit and save.
class EditCommands : public DocumentWindowTest
{
protected:
    // The one map window of the file and its table layer, the window active.
    gui::MapView *openOnMap(const QString &file)
    {
        EXPECT_TRUE(impl()->openFile(file, gui::NewWindow));
        const QList<gui::MapView *> views = viewsOf<gui::MapView>(*windows());
        // Null unless there is exactly one map view, so a test can't go on with the wrong window.
        if (views.size() != 1)
            return nullptr;
        impl()->setActiveSubWindow(views.front());
        settle();
        return views.front();
    }

    void trigger(const QString &id)
    {
        QAction *command = gui->actionManager()->actionByName(id);
        // A fatal failure here leaves trigger() but not the calling test, which carries on with
        // its next line.
        ASSERT_TRUE(command) << id.toStdString();
        ASSERT_TRUE(command->isEnabled()) << id.toStdString();
        command->trigger();
        settle();
    }

    bool enabled(const QString &id) const
    {
        // False for an unknown command as well as for a disabled one, so a misspelt name would
        // satisfy an EXPECT_FALSE.
        QAction *command = gui->actionManager()->actionByName(id);
        return command && command->isEnabled();
    }
};

TEST_F(EditCommands, theLayerOfAMapTakesEditsThatUndoRedoDeleteAndSaveWorkOn)
{
    const QString file = dataFile(QStringLiteral("all_geoms.tab"));
    const qint64 stored = readFeatures(file);
    // Two stored objects get deleted below, so at least one must remain; this also catches the -1
    // of a failed read.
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
    // The extent's centre becomes the square's corner, not its middle. For an extent from (0, 0)
    // to (100, 50) it runs from (50, 25) to (60, 30), well inside the layer.
    auto square = std::make_shared<geometry::PolygonImpl>(
        table->coordSystem(), QPolygonF(QRectF(extent.center(), extent.size() / 10)));
    ASSERT_TRUE(gui::EditableLayerInsert::insertSafely(map, square, nullptr, nullptr).isValid());
    EXPECT_TRUE(enabled(QStringLiteral("SaveTables")));
    trigger(QStringLiteral("Undo"));
    // The insert was the sole edit, so undoing it must leave the table without changes.
    EXPECT_FALSE(table->hasChanges());
    trigger(QStringLiteral("Redo"));
    EXPECT_EQ(table->history().inserted().size(), 1);

    // Two selected objects go in one step, and come back in one.
    gui->selectionManager()->setSelection(table.get(), {dp::FeatureId(0), dp::FeatureId(1)});
    trigger(QStringLiteral("DeleteSelected"));
    // One inserted and two deleted. With 3 stored features the count goes 4, then 2 after the
    // delete, 4 after Undo and 2 again after Redo.
    EXPECT_EQ(table->count(dp::QuerySelectAll()), quint64(stored - 1));
    trigger(QStringLiteral("Undo"));
    EXPECT_EQ(table->count(dp::QuerySelectAll()), quint64(stored + 1));
    trigger(QStringLiteral("Redo"));

    trigger(QStringLiteral("SaveTables"));
    EXPECT_FALSE(table->hasChanges());
    EXPECT_FALSE(enabled(QStringLiteral("Undo"))) << "a save ends the history";
    // The save must reach the file itself, with the insert and both deletions in it.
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
    // Set after the map is open, so it is the start of editing that meets the read-only table.
    table->setReadOnly(true);
    dialogs.requests.clear();

    // trigger() also requires the command to be enabled: the refusal comes as a message when it
    // runs, not as a greyed-out command.
    trigger(QStringLiteral("ToggleEdit"));
    EXPECT_FALSE(view->map()->editableLayer());
    ASSERT_EQ(dialogs.requests.size(), 1);
    EXPECT_TRUE(dialogs.requests.front().text.contains(layer->name())) << dialogs.requests.front().text.toStdString();
}

// The open properties dialog's first edge, moved by one unit to the left.
void moveFirstEdge()
{
    // Called from the dialog answer while the modal dialog is still open, so the dialog is found
    // among the top-level widgets.
    for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *dialog = qobject_cast<gui::ItemPropertiesDialog *>(top)) {
            auto *edge = dialog->pane()->findChild<gui::CoordinateLineEdit *>();
            ASSERT_TRUE(edge);
            // The editor formats the new value itself, so the typed text has the form it expects.
            const QString text = edge->textFromValue(edge->value() - 1);
            // Selecting the old text first makes the typed keys replace it instead of adding to
            // it.
            edge->selectAll();
            QTest::keyClicks(edge, text);
            return;
        }
    FAIL() << "no properties dialog";
}

// A drawn object, saved, stays selected under the id the save gave it; its
// properties dialog changes it in one step on OK and not at all on Cancel.
TEST_F(EditCommands, aSavedObjectStaysSelectedAndItsPropertiesChangeItInOneStep)
{
    gui::MapView *view = openOnMap(dataFile(QStringLiteral("all_geoms.tab")));
    ASSERT_TRUE(view);
    render::Map *map = view->map();
    trigger(QStringLiteral("ToggleEdit"));
    const auto table = gui::editableTableOf(map);
    ASSERT_TRUE(table);
    const QRectF extent = map->editableLayer()->boundingRect();
    const QRectF drawn(extent.center(), extent.size() / 10);
    auto square = std::make_shared<geometry::PolygonImpl>(table->coordSystem(), QPolygonF(drawn));
    const dp::FeatureId transient = gui::EditableLayerInsert::insertSafely(map, square, nullptr, nullptr);
    // Until the save the object has a temporary id.
    ASSERT_TRUE(dp::isTransientFeatureId(transient));
    // Selected under the temporary id on purpose: the save must carry the selection over to the
    // new one.
    gui->selectionManager()->setSelection(table.get(), {transient});
    trigger(QStringLiteral("SaveTables"));
    const QList<dp::FeatureId> selected = gui->selectionManager()->selection(table.get());
    ASSERT_EQ(selected.size(), 1) << "the saved object stays selected";
    EXPECT_FALSE(dp::isTransientFeatureId(selected.front()));
    // Queries the table anew on each call, so it shows the current geometry. A missing feature,
    // column or geometry gives an empty rectangle.
    const auto boxOfSelected = [&] {
        const dp::CursorPtr cursor =
            table->select(dp::QuerySelectById({selected.front()}, table->tableSchema().names()));
        const dp::FeaturePtr feature = cursor->moveNext() ? cursor->item() : nullptr;
        const int at = table->tableSchema().tryIndexOf(
            qobject_cast<render::TableLayer *>(map->editableLayer())->geometryAttributeName());
        const auto geometry = feature && at >= 0 ? std::dynamic_pointer_cast<geometry::Geometry>(
                                                       feature->getAttribute(at).value<serialization::SerializablePtr>())
                                                 : nullptr;
        return geometry ? geometry->boundingRect() : QRectF();
    };
    const QRectF saved = boxOfSelected();
    // Some other feature under this id would most likely have its left edge elsewhere; the
    // tolerance is a hundredth of the square's width.
    EXPECT_NEAR(saved.left(), drawn.left(), drawn.width() / 100) << "the id is that of the drawn object";

    struct Case
    {
        const char *label;
        int button;
        bool changes;
    };
    // Cancel has to come first. The save left no history, so canUndo() must still be false after
    // it; run after OK, it would find the step that OK had made.
    const Case cases[] = {{"Cancel", QDialog::Rejected, false}, {"OK", QDialog::Accepted, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        dialogs.answer = [&](const gui::DialogRequest &request) {
            gui::DialogAnswer answer;
            // The edge is moved in both cases, so Cancel is tested with a pending change to throw
            // away.
            if (request.kind == gui::DialogRequest::Modal) {
                moveFirstEdge();
                answer.button = c.button;
            }
            return answer;
        };
        trigger(QStringLiteral("PropsSelection"));
        EXPECT_EQ(table->canUndo(), c.changes);
        const QRectF now = boxOfSelected();
        EXPECT_NEAR(now.left(), c.changes ? saved.left() - 1 : saved.left(), 1e-3);
        // The right edge stays, so the change resizes the object and does not shift it.
        EXPECT_NEAR(now.right(), saved.right(), 1e-3);
    }
    // A single Undo must be enough, even though the dialog took the new value as a series of key
    // strokes.
    trigger(QStringLiteral("Undo"));
    EXPECT_FALSE(table->hasChanges()) << "the change was one step";
    EXPECT_NEAR(boxOfSelected().left(), saved.left(), 1e-9);
}

} // namespace
