// "PolygonStyle" on selected polygons of the editable layer: the page's red
// fill is kept in a TAB table in one step of its history (GDAL reads it
// after the save) and goes
// to new polygons; a shapefile, which keeps no style per object, says so,
// and the style goes to its layer only when the user agrees.

#include "DocumentTestSupport.h"

#include <norvia/dp/SelectionManager.h>
#include <norvia/gui/ColorButton.h>
#include <norvia/gui/EditableLayer.h>
#include <norvia/gui/StyleEditorDialog.h>
#include <norvia/gui/StyleWidget.h>
#include <norvia/render/CollectionStyle.h>
#include <norvia/render/Style.h>
#include <norvia/render/StyleService.h>
#include <norvia/render/TableLayer.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QProcess>

using namespace norvia;
using namespace norvia::testing;

namespace {

// The style strings GDAL reads of the file's first features.
QStringList stylesOf(const QString &path, int count)
{
    // Holds fewer than count entries when the file does not open or runs out of features, so the
    // caller checks the size before indexing.
    QStringList styles;
    handles::GdalDataset ds(GDALOpenEx(path.toUtf8().constData(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr));
    if (!ds)
        return styles;
    OGRLayerH layer = GDALDatasetGetLayer(ds.get(), 0);
    OGR_L_ResetReading(layer);
    while (styles.size() < count)
        if (handles::OgrFeature feature{OGR_L_GetNextFeature(layer)}) {
            // The text is copied into a QString while the feature is still alive. A feature
            // without a style adds an empty entry, which keeps positions in step with the feature
            // order.
            const char *style = OGR_F_GetStyleString(feature.get());
            styles << (style ? QString::fromUtf8(style) : QString());
        } else {
            break;
        }
    return styles;
}

// Supplies the steps the tests share: open a file for editing, script the style dialog, select the
// first features and read the style kept for new polygons. The script has to be set before the
// style command is triggered, because the handler is what fills in and accepts the dialog.
class ObjectStyles : public DocumentWindowTest
{
protected:
    // Returns null unless exactly one map window is open afterwards, so a test that opens a second
    // file must close the first one before.
    gui::MapView *openEditable(const QString &file)
    {
        EXPECT_TRUE(impl()->openFile(file, gui::NewWindow));
        settle();
        const QList<gui::MapView *> views = viewsOf<gui::MapView>(*windows());
        if (views.size() != 1)
            return nullptr;
        impl()->setActiveSubWindow(views.front());
        settle();
        // The window is made active before this, so that the toggle applies to its map.
        gui->actionManager()->actionByName(QStringLiteral("ToggleEdit"))->trigger();
        settle();
        return views.front();
    }

    // The style page's fill turns red and OK is given; a question gets `reply`.
    void answerRedFill(int reply = QMessageBox::No)
    {
        // The reply is captured by value because the handler runs long after this function has
        // returned. It replaces the handler set before.
        dialogs.answer = [reply](const gui::DialogRequest &request) {
            gui::DialogAnswer answer;
            if (request.kind == gui::DialogRequest::Message) {
                answer.button = reply;
                return answer;
            }
            // The request does not carry the dialog itself, so the open one is looked up among the
            // top-level widgets. If the page or its colour button is not found, the default answer
            // goes back without Accepted being set.
            for (QWidget *widget : QApplication::topLevelWidgets())
                if (auto *dialog = qobject_cast<gui::StyleEditorDialog *>(widget))
                    if (QWidget *fill = dialog->findChild<QWidget *>(QStringLiteral("fillStyleWidget")))
                        if (auto *colour = fill->findChild<gui::ColorButton *>(QStringLiteral("colorButton"))) {
                            colour->setColor(Qt::red);
                            answer.button = QDialog::Accepted;
                        }
            return answer;
        };
    }

    // Selects the first count features in the table's own order and fails if there are fewer. The
    // map must already have an editable table.
    void selectFirst(gui::MapView *view, int count = 1)
    {
        const auto table = gui::editableTableOf(view->map());
        ASSERT_TRUE(table);
        const dp::CursorPtr cursor = table->select(dp::QuerySelectAll(QStringList()));
        QList<dp::FeatureId> ids;
        // The size is tested first, so the cursor does not move past the last feature needed.
        while (ids.size() < count && cursor->moveNext())
            ids.append(cursor->item()->id());
        ASSERT_EQ(ids.size(), count);
        gui->selectionManager()->setSelection(table.get(), ids);
        settle();
    }

    // Gives an empty text when there is no collection, no polygon style or a style of another
    // class, so a check for the red brush then fails instead of crashing.
    QString newPolygonStyleText() const
    {
        const auto collection = gui->styleService()->newObjectStyle();
        const render::StylePtr style = collection ? collection->style(QStringLiteral("Polygonal")) : nullptr;
        const auto *ogr = dynamic_cast<const render::OgrStyle *>(style.get());
        return ogr ? ogr->toOgrString() : QString();
    }
};

TEST_F(ObjectStyles, SelectedTabPolygonsAndNewPolygonsTakeTheStyleInOneStep)
{
    const QString path = dataFile(QStringLiteral("polygon_without_index.tab"));
    gui::MapView *view = openEditable(path);
    ASSERT_TRUE(view);
    selectFirst(view, 2);
    answerRedFill();
    QAction *command = gui->actionManager()->actionByName(QStringLiteral("PolygonStyle"));
    ASSERT_TRUE(command && command->isEnabled());
    command->trigger();
    settle();
    EXPECT_TRUE(dialogs.requestsTitled(QStringLiteral("Стиль объектов")).isEmpty()) << "a TAB table keeps styles";
    // Only the start of the brush is compared, because more parameters may follow the colour.
    EXPECT_TRUE(newPolygonStyleText().contains(QLatin1String("BRUSH(fc:#ff0000"))) << newPolygonStyleText().toStdString();
    // Both polygons in one step of the history.
    const auto table = gui::editableTableOf(view->map());
    ASSERT_TRUE(table && table->canUndo());
    // One undo has to empty the history. With a step for each polygon, one would remain and
    // canUndo would still be true.
    table->undo();
    EXPECT_FALSE(table->canUndo());
    // The style must be back in place before saving, or the file would be written without it.
    table->redo();
    gui->actionManager()->actionByName(QStringLiteral("SaveTables"))->trigger();
    settle();
    // Two selected polygons and a third as the control.
    const QStringList saved = stylesOf(path, 3);
    ASSERT_EQ(saved.size(), 3);
    EXPECT_TRUE(saved[0].contains(QLatin1String("BRUSH(fc:#ff0000"))) << saved[0].toStdString();
    EXPECT_TRUE(saved[1].contains(QLatin1String("BRUSH(fc:#ff0000"))) << saved[1].toStdString();
    EXPECT_FALSE(saved[2].contains(QLatin1String("BRUSH(fc:#ff0000"))) << "the third was not selected";
}

TEST_F(ObjectStyles, AShapefileSaysItKeepsNoStyleAndItsLayerTakesItOnlyWhenAsked)
{
    const QString shp = dataFile(QStringLiteral("communes.shp"));
    // ogr2ogr takes the target first and the source second. A tool that cannot be started gives a
    // negative result, so comparing with 0 covers that as well.
    ASSERT_EQ(QProcess::execute(QStringLiteral("ogr2ogr"), {shp, dataFile(QStringLiteral("polygon_without_index.tab"))}), 0);
    // The same shapefile is opened afresh for each reply.
    for (const int reply : {int(QMessageBox::No), int(QMessageBox::Yes)}) {
        SCOPED_TRACE(reply);
        // The shapefile's settings page comes first; its defaults are taken.
        dialogs.answer = [](const gui::DialogRequest &request) {
            gui::DialogAnswer answer;
            answer.button = request.kind == gui::DialogRequest::Modal ? int(QDialog::Accepted) : int(QMessageBox::Ok);
            return answer;
        };
        gui::MapView *view = openEditable(shp);
        ASSERT_TRUE(view);
        selectFirst(view);
        // Only now is the handler replaced: while the file was opening, its settings page still
        // needed the one above.
        answerRedFill(reply);
        // Drops the requests made while opening, so the count below covers the style command
        // alone.
        dialogs.requests.clear();
        gui->actionManager()->actionByName(QStringLiteral("PolygonStyle"))->trigger();
        settle();
        EXPECT_EQ(dialogs.requestsTitled(QStringLiteral("Стиль объектов")).size(), 1);
        auto *layer = qobject_cast<render::TableLayer *>(view->map()->editableLayer());
        ASSERT_TRUE(layer);
        // Covers both rounds: after No the layer must have no style of its own, after Yes it must
        // have one.
        EXPECT_EQ(layer->overridenStyle() != nullptr, reply == QMessageBox::Yes);
        // New polygons take the red fill whichever reply was given.
        EXPECT_TRUE(newPolygonStyleText().contains(QLatin1String("BRUSH(fc:#ff0000")));
        // Without this the second round would find two map windows and openEditable would return
        // null.
        ASSERT_TRUE(impl()->closeAll());
        settle();
    }
}

// With nothing selected "SymbolStyle" edits the style of new points only;
// its list of kinds puts each kind's page in place, and the kind chosen is
// what new points get.
TEST_F(ObjectStyles, TheSymbolStyleSwitchesKindAndNewPointsTakeIt)
{
    QStringList kinds;
    QString chosenPage;
    dialogs.answer = [&](const gui::DialogRequest &request) {
        gui::DialogAnswer answer;
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *dialog = qobject_cast<gui::StyleEditorDialog *>(widget); dialog && dialog->kindBox()) {
                QComboBox *box = dialog->kindBox();
                // The list grows each time the handler meets the dialog, so the size of 3 checked
                // below also means that it was met once.
                for (int i = 0; i < box->count(); ++i)
                    kinds << box->itemText(i);
                // Steps to the next kind and wraps around: with three kinds, index 2 goes to 0.
                const int other = (box->currentIndex() + 1) % box->count();
                box->setCurrentIndex(other);
                // Setting the index from code does not send activated, which stands for a choice
                // made by the user, so it is sent by hand.
                emit box->activated(other);
                // The class name is kept as text because the page belongs to a dialog that is
                // about to close.
                chosenPage = dialog->page() ? QString::fromLatin1(dialog->page()->metaObject()->className()) : QString();
                answer.button = request.kind == gui::DialogRequest::Modal ? int(QDialog::Accepted) : 0;
            }
        return answer;
    };
    // Fetched before the command runs, to be compared with the style fetched afterwards.
    const render::StylePtr before = gui->styleService()->newObjectStyle()->style(QStringLiteral("Point"));
    ASSERT_TRUE(before);
    gui->actionManager()->actionByName(QStringLiteral("SymbolStyle"))->trigger();
    settle();
    EXPECT_EQ(kinds.size(), 3) << kinds.join(QStringLiteral(", ")).toStdString();
    const render::StylePtr after = gui->styleService()->newObjectStyle()->style(QStringLiteral("Point"));
    ASSERT_TRUE(after);
    EXPECT_NE(after->class_id(), before->class_id()) << "the other kind";
    EXPECT_FALSE(chosenPage.isEmpty());
}

} // namespace
