// Closing asks about unsaved edits once and respects reports; new maps and
// browsers come from open data; map windows follow their layers unless renamed.

#include "DocumentTestSupport.h"

#include <norvia/dp/CatalogOperations.h>
#include <norvia/dp/Query.h>
#include <norvia/dp/TransactionalTable.h>
#include <norvia/gui/DataCatalogWidget.h>
#include <norvia/gui/DocumentWindows.h>
#include <norvia/gui/ReportView.h>
#include <norvia/render/CosmeticLayer.h>
#include <norvia/render/Legend.h>
#include <norvia/render/Report.h>
#include <norvia/render/TableLayer.h>

#include <QAction>
#include <QCloseEvent>
#include <QMdiSubWindow>
#include <QScrollArea>
#include <QTest>

#include <memory>
#include <stdexcept>

using namespace norvia;
using namespace norvia::testing;

namespace {

// Adds one helper to the window test fixture: a table left with an uncommitted change, so that a
// close has something to ask about.
class Closing : public DocumentWindowTest
{
protected:
    // Opens a copy named "edits" in a new window and changes foo in its first row, leaving the
    // change pending. Returns null when the object opened last is not a transactional table, so
    // callers assert on the result. The checks inside are EXPECT_ ones because ASSERT_ macros need
    // a function returning void.
    std::shared_ptr<dp::TransactionalTable> openAndEdit()
    {
        const QString path = copyTabSet(QStringLiteral("first_table"), QStringLiteral("edits"));
        EXPECT_TRUE(impl()->openFile(path, gui::NewWindow));
        // Relies on the newest object standing last in the catalog's list, so this lookup has to
        // follow the open directly, with nothing else opened in between.
        auto table = std::dynamic_pointer_cast<dp::TransactionalTable>(
            impl()->dataCatalog()->allDataObjectRefs().last()->dataObject());
        if (!table)
            return nullptr;
        dp::CursorPtr cursor = table->select(dp::QuerySelectAll(table->tableSchema().names()));
        // The cursor starts before the first row; item() is read only after this step.
        EXPECT_TRUE(cursor->moveNext());
        // The edit is made on a copy of the row, so the cursor's own item stays as it was read.
        auto feature = std::make_shared<dp::Feature>(*cursor->item());
        feature->setAttribute(QStringLiteral("foo"), QStringLiteral("edited"));
        table->modifyFeature(feature);
        return table;
    }
};

// Refuses every close of the window it watches.
class CloseRefuser : public QObject
{
public:
    using QObject::QObject;

protected:
    // Both steps are needed. A close event starts out accepted, so swallowing it alone would still
    // let QWidget::close() go ahead; ignore() makes close() report failure, and returning true
    // keeps the window's own handler from accepting the event again.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Close) {
            event->ignore();
            return true;
        }
        return false;
    }
};

} // namespace

// One of the two open tables has a pending edit. Cancel must stop the whole operation: the clean
// table stays in the catalog too, and the edit is still pending afterwards.
TEST_F(Closing, CancellingTheUnsavedEditsQuestionKeepsEverything)
{
    ASSERT_TRUE(impl()->openFile(dataFile(QStringLiteral("second_table.tab")), gui::NewWindow));
    const auto table = openAndEdit();
    ASSERT_NE(table, nullptr);
    // Requests recorded while opening are dropped, so the count below covers the close alone.
    dialogs.requests.clear();
    dialogs.answer = [](const gui::DialogRequest &) {
        gui::DialogAnswer reply;
        reply.button = QMessageBox::Cancel;
        return reply;
    };
    EXPECT_FALSE(impl()->closeAllDataObjects());
    EXPECT_EQ(dialogs.requests.size(), 1);
    EXPECT_EQ(impl()->dataCatalog()->allDataObjectRefs().size(), 2);
    EXPECT_TRUE(table->hasChanges());
}

TEST_F(Closing, WithoutEditsNothingIsAsked)
{
    ASSERT_TRUE(impl()->openFile(dataFile(QStringLiteral("first_table.tab")), gui::NewWindow));
    dialogs.requests.clear();
    EXPECT_TRUE(impl()->closeAllDataObjects());
    EXPECT_TRUE(dialogs.requests.isEmpty());
    EXPECT_TRUE(impl()->dataCatalog()->allDataObjectRefs().isEmpty());
}

// One map is shown in a report and the other is not. The refusal holds back the report, the map it
// shows and both tables, while the unrelated map still closes; closeAll() reports the partial
// result as false.
TEST_F(Closing, AReportRefusingToCloseKeepsItsMapAndTheData)
{
    ASSERT_TRUE(impl()->openFile(dataFile(QStringLiteral("first_table.tab")), gui::NewWindow));
    ASSERT_TRUE(impl()->openFile(dataFile(QStringLiteral("second_table.tab")), gui::NewWindow));
    settle();
    const auto maps = viewsOf<gui::MapView>(*windows());
    ASSERT_EQ(maps.size(), 2);
    gui::ReportView *report = impl()->newReport();
    ASSERT_NE(report, nullptr);
    // The item's id, taken from the first map view, is what ties that map to the report. The
    // second map is left out on purpose, as the one free to close.
    report->report()->addItem(render::ReportItem{gui::ReportView::itemIdOf(maps.first()), QRectF(10, 10, 100, 100)});
    // The filter sits on the sub-window around the report, where the close event arrives, and the
    // report is its parent, so the filter is freed together with it.
    windows()->windowOf(report)->installEventFilter(new CloseRefuser(report));
    // QPointer turns null when its object is destroyed, so both views can be tested after the
    // close without reading a dangling pointer.
    const QPointer<gui::MapView> kept = maps.first();
    const QPointer<gui::MapView> closed = maps.last();

    EXPECT_FALSE(impl()->closeAll());
    settle();
    EXPECT_TRUE(kept);
    EXPECT_FALSE(closed);
    EXPECT_EQ(impl()->dataCatalog()->allDataObjectRefs().size(), 2);
}

// A legend window does not count as a use of the data: closeAll() succeeds and empties the catalog
// although the legend view is still open.
TEST_F(Closing, OnlyLegendsLeftClosesTheData)
{
    ASSERT_TRUE(impl()->openFile(dataFile(QStringLiteral("first_table.tab")), gui::NewWindow));
    settle();
    ASSERT_NE(impl()->newLegend(), nullptr);
    EXPECT_TRUE(impl()->closeAll());
    settle();
    EXPECT_EQ(viewsOf<gui::LegendView>(*windows()).size(), 1);
    EXPECT_TRUE(viewsOf<gui::MapView>(*windows()).isEmpty());
    EXPECT_TRUE(impl()->dataCatalog()->allDataObjectRefs().isEmpty());
}

TEST_F(Closing, TheCloseCommandSendsTheChosenObjectsThroughTheQuestionOnce)
{
    // Opened before the edited copy, because openAndEdit() takes the last catalog entry and would
    // otherwise pick up this table.
    ASSERT_TRUE(impl()->openFile(dataFile(QStringLiteral("second_table.tab")), gui::CatalogOnly));
    ASSERT_NE(openAndEdit(), nullptr);
    impl()->createDataListView(window.get());
    int questions = 0;
    // The command raises two kinds of request. The list request picks which objects to close and
    // is not counted; whatever else comes is counted as a question and answered with Discard, so
    // the edited table may go.
    dialogs.answer = [&questions](const gui::DialogRequest &request) {
        gui::DialogAnswer reply;
        if (request.kind == gui::DialogRequest::List) {
            reply.rows = {0}; // "edits", first by name
        } else {
            ++questions;
            reply.button = QMessageBox::Discard;
        }
        return reply;
    };
    impl()->closeDataObject();
    EXPECT_EQ(questions, 1);
    const auto refs = impl()->dataCatalog()->allDataObjectRefs();
    // Stops the test here on an empty list, since first() needs at least one element.
    ASSERT_EQ(refs.size(), 1);
    EXPECT_EQ(refs.first()->name(), QStringLiteral("second_table"));
}

// The catalog grows step by step. Empty, or holding only a table without geometry, it gives no
// map; with one mappable table the map is made without a dialog; with two the user has to choose.
TEST_F(DocumentWindowTest, NewMapForNoneOneAndSeveralObjects)
{
    EXPECT_EQ(impl()->newMap(), nullptr);
    ASSERT_TRUE(impl()->openFile(dataFile(QStringLiteral("aspatial-table.tab")), gui::CatalogOnly));
    EXPECT_EQ(impl()->newMap(), nullptr);

    ASSERT_TRUE(impl()->openFile(dataFile(QStringLiteral("second_table.tab")), gui::CatalogOnly));
    dialogs.requests.clear();
    gui::MapView *single = impl()->newMap();
    ASSERT_NE(single, nullptr);
    // Two objects are open by now, but the aspatial one is no candidate, which leaves a single
    // choice and nothing to ask.
    EXPECT_TRUE(dialogs.requests.isEmpty());
    EXPECT_EQ(layerCount(single), 1);

    ASSERT_TRUE(impl()->openFile(dataFile(QStringLiteral("first_table.tab")), gui::CatalogOnly));
    dialogs.answer = [](const gui::DialogRequest &request) {
        gui::DialogAnswer reply;
        reply.rows = {1, 0}; // second_table, then first_table
        EXPECT_EQ(request.title, QStringLiteral("Выбор слоя для карты"));
        // The offer is sorted by name, not by opening order (second_table was opened first), and
        // leaves out the aspatial table. The rows in the reply are indexes into this list.
        EXPECT_EQ(request.items, (QStringList{QStringLiteral("first_table"), QStringLiteral("second_table")}));
        return reply;
    };
    gui::MapView *several = impl()->newMap();
    ASSERT_NE(several, nullptr);
    // The map lists them in reverse order of the choice: the last chosen on top.
    QStringList names;
    for (render::Layer *layer : several->map()->layers())
        names << layer->name();
    EXPECT_EQ(names, (QStringList{QStringLiteral("first_table"), QStringLiteral("second_table")}));
}

// Unlike a new map, a browser accepts a table without geometry, so the aspatial table counts as a
// candidate and its arrival is what brings up the dialog.
TEST_F(DocumentWindowTest, NewBrowserOffersOnlyTablesWithPlainAttributes)
{
    ASSERT_TRUE(impl()->openFile(dataFile(QStringLiteral("first_table.tab")), gui::CatalogOnly));
    dialogs.requests.clear();
    const auto one = impl()->newBrowser();
    ASSERT_EQ(one.size(), 1);
    EXPECT_TRUE(dialogs.requests.isEmpty());

    ASSERT_TRUE(impl()->openFile(dataFile(QStringLiteral("aspatial-table.tab")), gui::CatalogOnly));
    dialogs.answer = [](const gui::DialogRequest &request) {
        gui::DialogAnswer reply;
        EXPECT_EQ(request.title, QStringLiteral("Выберите таблицу"));
        // The table's name differs from its file's: aspatial-table.tab is listed as
        // aspatial_table. It sorts first, so row 1 in the reply means first_table.
        EXPECT_EQ(request.items, (QStringList{QStringLiteral("aspatial_table"), QStringLiteral("first_table")}));
        reply.rows = {1};
        return reply;
    };
    const auto chosen = impl()->newBrowser();
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen.first()->table()->name(), QStringLiteral("first_table"));
}

TEST_F(DocumentWindowTest, ALegendWindowIsFiftyPixelsLargerThanItsLegendsAndNoLargerThanTheArea)
{
    ASSERT_TRUE(impl()->openFile(dataFile(QStringLiteral("first_table.tab")), gui::NewWindow));
    settle();
    gui::LegendView *legend = impl()->newLegend();
    ASSERT_NE(legend, nullptr);
    QWidget *sub = windows()->windowOf(legend);
    ASSERT_NE(sub, nullptr);
    const QRectF legends = legend->legendsRect();
    const QRect area = windows()->widget()->rect();
    // The width is rounded before the margin is added, then capped by the area. Legends 120.4 wide
    // give 120 + 50 = 170, but in an area 150 wide the window gets 150.
    EXPECT_EQ(sub->width(), qMin(qRound(legends.width()) + 50, area.width()));
    EXPECT_EQ(sub->height(), qMin(qRound(legends.height()) + 50, area.height()));
}

TEST_F(DocumentWindowTest, AClickInALegendWindowChoosesTheLegendUnderItForItsProperties)
{
    ASSERT_TRUE(impl()->openFile(dataFile(QStringLiteral("first_table.tab")), gui::NewWindow));
    settle();
    gui::LegendView *legend = impl()->newLegend();
    ASSERT_NE(legend, nullptr);
    // The new legend window already holds one legend; this adds one for the layer that had none,
    // which makes the two items checked below.
    ASSERT_EQ(legend->addLayerLegends(legend->layersWithoutLegend()), 1);
    render::LegendItemGroup *group = legend->legendItemGroup();
    ASSERT_EQ(group->count(), 2);
    auto *scroll = legend->findChild<QScrollArea *>();
    ASSERT_NE(scroll, nullptr);
    // Clicks go to the widget inside the scroll area, since the points are worked out in its
    // coordinates.
    QWidget *canvas = scroll->widget();
    // The legends sit 8 pixels in from the window's corner, in their group's layout.
    const auto at = [&](int index) {
        // Moves the item's centre from the group's coordinates to the canvas. With the group's
        // corner at (5, 5) and a centre at (45, 25), the click lands at (48, 28).
        return (group->at(index)->rect().center() - group->rect().topLeft() + QPointF(8, 8)).toPoint();
    };
    QAction *properties = legend->command(QStringLiteral("LegendItemProperties"));
    ASSERT_NE(properties, nullptr);
    // -1 stands for a click on no legend. It comes last, so it also shows that an earlier choice
    // is cleared and the command is disabled again.
    for (const int index : {0, 1, -1}) {
        // Two pixels inside the canvas's bottom right corner, a spot expected to lie outside both
        // legends.
        const QPoint point = index < 0 ? QPoint(canvas->width() - 2, canvas->height() - 2) : at(index);
        QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, point);
        EXPECT_EQ(legend->currentLegend(), index);
        EXPECT_EQ(properties->isEnabled(), index >= 0) << index;
    }
}

TEST_F(DocumentWindowTest, ShowOnAMapAsksOnceForSeveralObjectsAndTheAnswerCarriesOver)
{
    ASSERT_TRUE(impl()->openFile(dataFile(QStringLiteral("second_table.tab")), gui::NewWindow));
    ASSERT_TRUE(impl()->openFile(dataFile(QStringLiteral("first_table.tab")), gui::CatalogOnly));
    const QString third = copyTabSet(QStringLiteral("first_table"), QStringLiteral("third"));
    ASSERT_TRUE(impl()->openFile(third, gui::CatalogOnly));
    ASSERT_TRUE(impl()->openFile(dataFile(QStringLiteral("aspatial-table.tab")), gui::CatalogOnly));
    settle();
    auto *panel = qobject_cast<gui::DataCatalogWidget *>(impl()->createDataListView(window.get()));
    ASSERT_NE(panel, nullptr);
    dialogs.requests.clear();
    dialogs.answer = [](const gui::DialogRequest &request) {
        gui::DialogAnswer reply;
        // Only the question with this title gets 2; the aspatial table's warning gets a plain Ok.
        // With this reply both spatial tables end up in the map already open, as the counts below
        // show.
        reply.button = request.title == QStringLiteral("Открытие данных") ? 2 : QMessageBox::Ok;
        reply.checked = true;
        return reply;
    };
    // Skips second_table, which was opened first and is already on the map. That leaves
    // first_table, the copy and the aspatial table.
    QList<dp::DataObjectRefPtr> refs = impl()->dataCatalog()->allDataObjectRefs().mid(1);
    emit panel->listView()->showMapper(refs);
    settle();
    EXPECT_EQ(dialogs.requestsTitled(QStringLiteral("Открытие данных")).size(), 1);
    // The aspatial table gets the no-geometry warning instead.
    EXPECT_EQ(dialogs.requests.size(), 2);
    const auto maps = viewsOf<gui::MapView>(*windows());
    ASSERT_EQ(maps.size(), 1);
    // One layer from the start plus one for each of the two spatial tables.
    EXPECT_EQ(layerCount(maps.first()), 3);
    // The ticked box holds for this batch only; the stored setting still says to ask next time.
    EXPECT_EQ(impl()->getTypeShowOpen(), int(gui::Ask));
}

TEST_F(DocumentWindowTest, AnUnrenamedMapWindowFollowsItsLayersARenamedOneKeepsItsTitle)
{
    // Characters that mean something in a pattern.
    const QString odd = copyTabSet(QStringLiteral("first_table"), QStringLiteral("a+b.(c)"));
    ASSERT_TRUE(impl()->openFile(odd, gui::NewWindow));
    settle();
    gui::MapView *view = impl()->widgetManager()->activeWidget<gui::MapView>();
    ASSERT_NE(view, nullptr);
    const QString firstTitle = view->windowTitle();
    EXPECT_EQ(firstTitle, view->defaultName());

    // A numbered default title still counts as unrenamed.
    windows()->setWindowTitle(view, firstTitle + QStringLiteral(" (2)"));
    // Adding a layer changes the default name, and the title has to follow. That works only if the
    // old title, suffix included, is recognised as a default one even with +, dots and brackets in
    // the name.
    ASSERT_TRUE(impl()->openFile(dataFile(QStringLiteral("second_table.tab")), gui::ActiveWindow));
    EXPECT_EQ(view->windowTitle(), view->defaultName());
    EXPECT_NE(view->windowTitle(), firstTitle);
    // The view and the sub-window around it each carry a title, and the two must stay equal.
    EXPECT_EQ(windows()->windowOf(view)->windowTitle(), view->windowTitle());

    // A map view registered with a title of the user's keeps it.
    auto *layer = gui->createLayerForDataObject(impl()->dataCatalog()->allDataObjectRefs().first()->dataObject());
    gui::MapView *renamed = impl()->createMapViewForLayerList({layer}, QStringLiteral("Моя карта"));
    ASSERT_NE(renamed, nullptr);
    gui::setWidgetRenamed(renamed, true);
    // ActiveWindow adds to whichever map is active, so the renamed one has to be activated before
    // the next open.
    impl()->setActiveSubWindow(renamed);
    settle();
    ASSERT_TRUE(impl()->openFile(dataFile(QStringLiteral("first_table.tab")), gui::ActiveWindow));
    // Proves that the layer did arrive, so the title below was kept through a real change of
    // layers.
    EXPECT_EQ(layerCount(renamed), 2);
    EXPECT_EQ(renamed->windowTitle(), QStringLiteral("Моя карта"));
}

TEST_F(DocumentWindowTest, AMapWithoutACoordinateSystemGivesItsLayersBackAndOpensNoWindow)
{
    ASSERT_TRUE(impl()->openFile(dataFile(QStringLiteral("first_table.tab")), gui::NewWindow));
    settle();
    const int before = windows()->subWindows().size();
    // The layers stay in unique_ptrs and only raw pointers are passed on. When the call throws,
    // ownership must still be here; a map that had kept or deleted them would lead to a double
    // free.
    auto first = std::make_unique<render::CosmeticLayer>();
    auto second = std::make_unique<render::CosmeticLayer>();
    EXPECT_THROW(impl()->createMapViewForLayerList({first.get(), second.get()}, QString()), std::logic_error);
    settle();
    // Still the caller's: in no map, and freed here once.
    EXPECT_EQ(first->map(), nullptr);
    EXPECT_EQ(second->map(), nullptr);
    EXPECT_EQ(windows()->subWindows().size(), before);
}

TEST_F(DocumentWindowTest, AddingToAWindowByPositionNeedsAMapWindowThere)
{
    // The table window first, the map window second.
    ASSERT_TRUE(impl()->openFile(dataFile(QStringLiteral("aspatial-table.tab")), gui::NewWindow));
    ASSERT_TRUE(impl()->openFile(dataFile(QStringLiteral("first_table.tab")), gui::NewWindow));
    settle();
    // The table opened last has geometry, so a refusal in the loop comes from the mode and not
    // from the data.
    const auto object = impl()->dataCatalog()->allDataObjectRefs().last()->dataObject();
    struct Row
    {
        int mode;
        bool added;
    };
    // 0: the table window; 256: past the list; 32 and 160: flags without a window bit.
    for (const Row &row : {Row{0, false}, Row{256, false}, Row{32, false}, Row{160, false}}) {
        // Each pass needs a new layer, because a refused one is deleted at the end of the pass.
        render::Layer *layer = gui->createLayerForDataObject(object);
        gui::MapView *view = impl()->addLayer(layer, gui::OpenModeType(row.mode));
        EXPECT_EQ(view != nullptr, row.added) << row.mode;
        // A null result means no map took the layer, so it is still the caller's to free.
        if (!view)
            delete layer;
    }
    render::Layer *layer = gui->createLayerForDataObject(object);
    // Positions count from zero in opening order: 1 is the map window, whose layer count goes from
    // one to two.
    gui::MapView *view = impl()->layerAddInSpecificWindow(layer, 1);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(layerCount(view), 2);
    // A negative position is refused as well. The layer already belongs to the map from the call
    // above, so it is not deleted here.
    EXPECT_EQ(impl()->layerAddInSpecificWindow(layer, -1), nullptr);
}
