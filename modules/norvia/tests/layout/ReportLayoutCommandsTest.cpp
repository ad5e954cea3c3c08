// The report window's layout commands as the main window offers them:
// enabled where they apply, each one step of the edit history, alignment in
// page millimetres whatever the zoom, groups selected and moved whole, and
// the scale bar and table items drawn into the page.

#include "../documents/DocumentTestSupport.h"

#include <norvia/app/MainWindowImpl.h>
#include <norvia/dp/CatalogOperations.h>
#include <norvia/dp/TransactionalTable.h>
#include <norvia/TypedSettings.h>
#include <norvia/app/ReportCommands.h>
#include <norvia/gui/ActionIds.h>
#include <norvia/gui/ReportDialogs.h>
#include <norvia/gui/ReportView.h>
#include <norvia/render/Report.h>
#include <norvia/render/ReportLayout.h>
#include <norvia/render/ReportPainter.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QSpinBox>
#include <QThread>

#include <functional>

using namespace norvia;
using namespace norvia::testing;
namespace ids = norvia::gui::ActionIds;

namespace {

// Drives the report window through the main window's actions and through mouse and key events,
// then checks the report's items. Each test starts with a map opened from a TAB file and a new
// report on top of it. Items are placed in page millimetres, selected by key or index, and changed
// with `run()`, which lets events settle around the trigger. Grouping inserts an item and shifts
// the indexes, so tests read items afresh through `at()`.
class ReportLayoutCommands : public DocumentWindowTest
{
protected:
    void SetUp() override
    {
        DocumentWindowTest::SetUp();
        ASSERT_TRUE(impl()->openFile(dataFile(QStringLiteral("polygon_without_index.tab")), gui::NewWindow));
        settle();
        // Must come before the report is made, because the map is found as the current window and
        // the report then takes that place. The cast gives null if the current window is not a map
        // view.
        map = qobject_cast<gui::MapView *>(windows()->getContent(windows()->currentSubWindow()));
        ASSERT_NE(map, nullptr);
        report = impl()->newReport();
        ASSERT_NE(report, nullptr);
        settle();
    }

    QAction *action(const QString &id) const { return window->findAction(id); }
    // Settles first so that the enabled state reflects the latest selection, and again so that the
    // command's effects are in place on return. A failed ASSERT leaves this helper only; the
    // calling test goes on.
    void run(const QString &id)
    {
        settle();
        QAction *found = action(id);
        ASSERT_NE(found, nullptr) << id.toStdString();
        ASSERT_TRUE(found->isEnabled()) << id.toStdString();
        found->trigger();
        settle();
    }
    // Looks the item up at each call, so an index kept from before a command that inserts or
    // reorders items may name a different one.
    const render::ReportItem &at(int index) const { return report->report()->items()[index]; }
    int text(const QRectF &rect) { return report->addText(QStringLiteral("Т"), rect); }

    gui::MapView *map = nullptr;
    gui::ReportView *report = nullptr;
};

} // namespace

TEST_F(ReportLayoutCommands, EveryCommandIsAMainWindowActionEnabledWhereItApplies)
{
    // The legend ids are checked here too, although a report is the active window: the actions
    // must exist with text and icon whichever window is current.
    for (const QString &id : ReportCommands::reportIds() + ReportCommands::legendIds()) {
        QAction *found = action(id);
        ASSERT_NE(found, nullptr) << id.toStdString();
        EXPECT_FALSE(found->text().isEmpty()) << id.toStdString();
        EXPECT_FALSE(found->icon().isNull()) << id.toStdString();
    }
    // Nothing selected: no item command.
    for (const QString &id : {ids::AlignLeftGuideline, ids::GroupItems, ids::UngroupItems, ids::AddScaleBar,
                              ids::ReportElement, ids::DistributeVertically, ids::BringToFrontReport})
        EXPECT_FALSE(action(id)->isEnabled()) << id.toStdString();
    // These two need no selection, unlike the commands above.
    EXPECT_TRUE(action(ids::ReportTable)->isEnabled());
    EXPECT_TRUE(action(ids::ReportProperties)->isEnabled());
    const int frame = report->addMapFrame(map, QRectF(10, 10, 100, 60));
    report->setSelectedItem(frame);
    settle();
    for (const QString &id : {ids::AddScaleBar, ids::ActivateElement, ids::ShowAllMapReportItem, ids::ReportElement,
                              ids::AlignLeftGuideline, ids::BringToFrontReport})
        EXPECT_TRUE(action(id)->isEnabled()) << id.toStdString();
    // One selected item is not enough to form a group.
    EXPECT_FALSE(action(ids::GroupItems)->isEnabled());
    const int a = text(QRectF(10, 100, 30, 10));
    const int b = text(QRectF(50, 120, 30, 10));
    report->setSelectedKeys({at(frame).key, at(a).key, at(b).key});
    settle();
    EXPECT_TRUE(action(ids::DistributeVertically)->isEnabled());
    EXPECT_TRUE(action(ids::GroupItems)->isEnabled());
    // The frame is still selected, but together with two texts, and a scale bar needs the frame
    // alone.
    EXPECT_FALSE(action(ids::AddScaleBar)->isEnabled());
    // Toggles follow and write their settings.
    run(ids::ShowMeshAlign);
    EXPECT_TRUE(report->showMesh());
    EXPECT_TRUE(action(ids::ShowMeshAlign)->isChecked());
    EXPECT_TRUE(gui->settings()->value(DefaultSettingsList::ShowMeshLayout).toBool());
    // Another window active: every report command is off.
    impl()->setActiveSubWindow(map);
    settle();
    EXPECT_FALSE(action(ids::AlignLeftGuideline)->isEnabled());
    // The toggle goes unchecked with the map window active, although the report was set to show
    // its mesh above.
    EXPECT_FALSE(action(ids::ShowMeshAlign)->isChecked());
}

TEST_F(ReportLayoutCommands, AlignmentLandsOnTheSamePagePositionAtAnyZoom)
{
    // Holds the rectangles of the first pass; the second pass, at another zoom, must arrive at the
    // same ones.
    std::optional<QList<QRectF>> first;
    for (const double zoom : {1.0, 0.37}) {
        SCOPED_TRACE(zoom);
        // Starts both passes from an empty page, so neither items nor guidelines carry over.
        report->report()->setItems({});
        report->clearGuidelines();
        report->setScale100();
        // The loop value only chooses between the two branches. `showAllPages()` sets a zoom of
        // its own, and 0.37 is not applied as a factor.
        if (zoom != 1.0)
            report->showAllPages();
        const int a = text(QRectF(10, 100, 30, 10));
        const int b = text(QRectF(57.3, 130, 20, 10));
        const int c = text(QRectF(33, 170, 40, 25));
        // The guideline lies right of the leftmost edge, 10, so the 42.5 expected below shows that
        // the items align to the guideline and not to each other.
        report->addGuideline(Qt::Vertical, 42.5);
        report->setSelectedKeys({at(a).key, at(b).key, at(c).key});
        run(ids::AlignLeftGuideline);
        run(ids::DistributeVertically);
        QList<QRectF> rects{at(a).rect, at(b).rect, at(c).rect};
        for (const QRectF &rect : rects)
            EXPECT_DOUBLE_EQ(rect.left(), 42.5);
        // The gaps start out as 20 mm (110 to 130) and 30 mm (140 to 170) and must be equal after
        // the distribution.
        EXPECT_NEAR(rects[1].top() - rects[0].bottom(), rects[2].top() - rects[1].bottom(), 1e-9);
        if (first) {
            EXPECT_EQ(rects, *first);
        }
        first = rects;
    }
}

TEST_F(ReportLayoutCommands, EachCommandIsOneUndoStep)
{
    const int a = text(QRectF(10, 10, 30, 10));
    const int b = text(QRectF(60, 40, 30, 10));
    report->setSelectedKeys({at(a).key, at(b).key});
    const QList<render::ReportItem> before = report->report()->items();
    const struct
    {
        QString id;
    } steps[] = {{ids::AlignTopGuideline}, {ids::GroupItems}, {ids::SendToBackReport}, {ids::FitReportPages}};
    // Entry i is the layout just before step i, so undoing step i has to bring it back.
    QList<QList<QRectF>> rects;
    for (const auto &step : steps) {
        rects.append(render::itemRects(report->report()->items()));
        run(step.id);
        EXPECT_TRUE(action(ids::Undo)->isEnabled()) << step.id.toStdString();
    }
    // Undoes in reverse order: the first undo takes back FitReportPages and must give `rects[3]`,
    // the layout that SendToBackReport left. A group is an item of its own, so a group left behind
    // would show as a longer list.
    for (int i = int(std::size(steps)) - 1; i >= 0; --i) {
        run(ids::Undo);
        EXPECT_EQ(render::itemRects(report->report()->items()), rects[i]) << steps[i].id.toStdString();
    }
    EXPECT_EQ(report->report()->items().size(), before.size());
    // Adding an item was a step of its own.
    run(ids::Undo);
    // The four commands are undone by now, so this fifth undo removes the second text and leaves
    // one item.
    EXPECT_EQ(report->report()->items().size(), 1);
    run(ids::Redo);
    run(ids::Redo);
    // The first redo adds the second text again and the second repeats the top alignment, so the
    // tops that began at 10 and 40 agree.
    EXPECT_DOUBLE_EQ(at(0).rect.top(), at(1).rect.top());
}

TEST_F(ReportLayoutCommands, AClickSelectsTheWholeGroupAndADragMovesIt)
{
    report->setScale100();
    const int a = text(QRectF(20, 20, 30, 10));
    const int b = text(QRectF(20, 60, 30, 10));
    const int c = text(QRectF(120, 60, 30, 10));
    report->setSelectedKeys({at(a).key, at(b).key});
    run(ids::GroupItems);
    // The group item is put at the front of the list, which moves a, b and c from 0, 1 and 2 to 1,
    // 2 and 3. This is why the indexes below have 1 added.
    ASSERT_TRUE(at(0).group);
    // Cleared so that the selection seen below can come only from the click.
    report->setSelectedKeys({});
    const QRectF bBefore = at(b + 1).rect;
    // The point (25, 25) lies inside the first text, which spans 20 to 50 by 20 to 30.
    const QPoint press = report->toWidget(QPointF(25, 25)).toPoint();
    QMouseEvent down(QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(report, &down);
    // Clicking one member selects both; the group item itself is not among the selected indexes.
    EXPECT_EQ(report->selectedIndexes(), (QList<int>{a + 1, b + 1}));
    const QPoint to = report->toWidget(QPointF(35, 30)).toPoint();
    // A move event names no button of its own, and the held left button is passed in the second
    // argument, as Qt does during a drag.
    QMouseEvent move(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(report, &move);
    QMouseEvent up(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(report, &up);
    // Measured on the member that was not grabbed. The pointer goes from (25, 25) to (35, 30), so
    // the shift is 10 by 5 mm, with 0.5 allowed for rounding to whole pixels.
    const QPointF shift = at(b + 1).rect.topLeft() - bBefore.topLeft();
    EXPECT_NEAR(shift.x(), 10, 0.5);
    EXPECT_NEAR(shift.y(), 5, 0.5);
    EXPECT_EQ(at(c + 1).rect, QRectF(120, 60, 30, 10));
    run(ids::UngroupItems);
    // Ungrouping removes the group item as well, so four items become three again.
    EXPECT_EQ(report->report()->items().size(), 3);
    for (const render::ReportItem &item : report->report()->items())
        EXPECT_TRUE(item.parentId.isEmpty());
}

TEST_F(ReportLayoutCommands, AScaleBarFollowsItsFrameAndATableShowsTheRowsThatFit)
{
    const int frame = report->addMapFrame(map, QRectF(10, 10, 150, 100));
    report->setSelectedItem(frame);
    run(ids::AddScaleBar);
    // The new bar is appended, so it is the last item and the frame's index stays valid.
    const int bar = report->report()->items().size() - 1;
    ASSERT_TRUE(at(bar).isScaleBar());
    // The bar refers to its frame by key, which does not change when indexes shift.
    EXPECT_EQ(at(bar).scaleBarOf, at(frame).key);
    EXPECT_GT(at(bar).rect.top(), at(frame).rect.bottom());

    const auto tables = dp::findTransationalTables(impl()->gui().dataCatalog()->allDataObjectRefs());
    ASSERT_FALSE(tables.isEmpty());
    const int table = report->addTable(tables.first(), {}, QRectF(10, 150, 120, 4 * render::TableRowMm));
    // The rows arrive while events are processed, so this polls for up to 200 times 10 ms, about
    // two seconds. A timeout just ends the loop, and the check for rows below then fails.
    for (int i = 0; i < 200 && at(table).table.rows.isEmpty(); ++i) {
        QThread::msleep(10);
        settle();
    }
    ASSERT_EQ(at(table).table.columns.size(), 2);
    EXPECT_FALSE(at(table).table.rows.isEmpty());
    // The properties say how many fit: three below the header.
    report->setSelectedItem(table);
    // The dialog is never shown: its boxes are set directly, and the item it returns is applied to
    // the report.
    gui::ReportItemDialog dialog(*report->report(), table);
    ASSERT_NE(dialog.fittingLabel(), nullptr);
    EXPECT_TRUE(dialog.fittingLabel()->text().endsWith(QStringLiteral("3")));
    dialog.rowNumbersBox()->setChecked(true);
    dialog.firstRowBox()->setValue(2);
    report->applyItem(table, dialog.item());

    EXPECT_TRUE(at(table).table.rowNumbers);
    // The box counts rows from 1 and the item stores them from 0, so 2 in the dialog becomes 1
    // here.
    EXPECT_EQ(at(table).table.firstRow, 1);

    // Removing the frame takes its bar.
    report->setSelectedItem(frame);
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(report, &del);
    for (const render::ReportItem &item : report->report()->items())
        EXPECT_FALSE(item.isScaleBar() || item.isMapFrame());
}

// Every report and legend command: a main-window action, on its window's
// ribbon page and in the classic menu of its window kind.
TEST_F(ReportLayoutCommands, EveryIdIsOnItsRibbonPageAndInItsClassicMenu)
{
    QFile file(QStringLiteral(":/norvia/interface/MainWindowRibbon.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Content that cannot be parsed gives an empty array rather than an error, and then each id
    // fails the check for its ribbon page.
    const QJsonArray tabs = QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("tabs")).toArray();
    // The ids a tab places, in groups, menus and named entries.
    const auto placed = [&tabs](const QString &tab) {
        QStringList found;
        // A `std::function` because the lambda calls itself. Strings are collected, arrays walked,
        // and objects followed through three keys; a missing key gives an undefined value that
        // matches no branch and ends there. A group's name is collected as well, so the list may
        // hold more than action ids, which does not matter to a `contains` check.
        std::function<void(const QJsonValue &)> walk = [&](const QJsonValue &value) {
            if (value.isString()) {
                found.append(value.toString());
            } else if (value.isArray()) {
                for (const QJsonValue &each : value.toArray())
                    walk(each);
            } else if (value.isObject()) {
                const QJsonObject object = value.toObject();
                walk(object.value(QStringLiteral("name")));
                walk(object.value(QStringLiteral("menu")));
                walk(object.value(QStringLiteral("actions")));
            }
        };
        for (const QJsonValue &each : tabs)
            if (each.toObject().value(QStringLiteral("id")).toString() == tab)
                for (const QJsonValue &group : each.toObject().value(QStringLiteral("groups")).toArray())
                    walk(group);
        return found;
    };
    // The actions a menu of the window reaches, submenus too.
    const auto reached = [this](const QString &menuName) {
        QStringList found;
        std::function<void(QMenu *)> walk = [&](QMenu *menu) {
            for (QAction *each : menu->actions()) {
                found.append(each->objectName());
                if (each->menu())
                    walk(each->menu());
            }
        };
        // A menu that is not found gives an empty list, so the ids fail below with the menu's name
        // in the message.
        if (auto *menu = window->findChild<QMenu *>(menuName))
            walk(menu);
        return found;
    };
    const struct
    {
        QStringList ids;
        QString tab;
        QString menu;
    } kinds[] = {
        {ReportCommands::reportIds(), QStringLiteral("Report"), QStringLiteral("mnuReport")},
        {ReportCommands::legendIds(), QStringLiteral("Legend"), QStringLiteral("mnuLegend")},
    };
    for (const auto &kind : kinds) {
        const QStringList onTab = placed(kind.tab);
        const QStringList inMenu = reached(kind.menu);
        for (const QString &id : kind.ids) {
            EXPECT_NE(action(id), nullptr) << id.toStdString();
            EXPECT_TRUE(onTab.contains(id)) << id.toStdString() << " not on the " << kind.tab.toStdString() << " page";
            EXPECT_TRUE(inMenu.contains(id)) << id.toStdString() << " not in " << kind.menu.toStdString();
        }
    }
    // The report menu only while a report window is active.
    auto *menu = window->findChild<QMenu *>(QStringLiteral("mnuReport"));
    ASSERT_NE(menu, nullptr);
    // SetUp left the report as the active window, so its menu is visible without further steps.
    EXPECT_TRUE(menu->menuAction()->isVisible());
    impl()->setActiveSubWindow(map);
    settle();
    EXPECT_FALSE(menu->menuAction()->isVisible());
}

// A frame made a live map: zooming it changes the frame's scale and centre
// when Escape ends it, as one step; "ShowAllMapReportItem" shows the whole map.
TEST_F(ReportLayoutCommands, AnActivatedFrameKeepsWhatTheLiveMapShowed)
{
    const int frame = report->addMapFrame(map, QRectF(10, 10, 150, 100));
    report->setSelectedItem(frame);
    const double scale = at(frame).mapScale;
    run(ids::ActivateElement);
    gui::MapView *live = report->activeMap();
    ASSERT_NE(live, nullptr);
    // The live view works on the very map object of the opened map window, not on a copy.
    EXPECT_EQ(live->map(), map->map());
    live->setScale(live->mapViewport().scale() / 2);
    live->setCenter(live->mapViewport().center() + QPointF(100, -50));
    // Read back after both changes, so the frame is compared with what the live view really holds.
    const QPointF center = live->mapViewport().center();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Escape goes to the live map, which has the input while the frame is active, and not to the
    // report. `live` is not used after this.
    QApplication::sendEvent(live, &escape);
    settle();
    EXPECT_EQ(report->activeMap(), nullptr);
    // The tolerance is relative to the scale, since an absolute one would suit only scales of one
    // size.
    EXPECT_NEAR(at(frame).mapScale, scale / 2, scale * 1e-9);
    EXPECT_NEAR(at(frame).mapCenter.x(), center.x(), 1e-6);
    EXPECT_NEAR(at(frame).mapCenter.y(), center.y(), 1e-6);
    // A single undo restores the old scale, which shows that the zoom and the move were not
    // recorded one by one.
    run(ids::Undo);
    EXPECT_NEAR(at(frame).mapScale, scale, scale * 1e-9);
    report->setSelectedItem(frame);
    run(ids::ShowAllMapReportItem);
    // A scale of 0 marks a frame that shows the whole map instead of a fixed scale.
    EXPECT_EQ(at(frame).mapScale, 0);
}

namespace {

// Sends a press, four moves and a release. The moves fall on the quarter points, so a 40-pixel
// drag moves to 10, 20, 30 and 40, and the last one is already at the release point.
void drag(QWidget *widget, const QPointF &from, const QPointF &to, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QMouseEvent down(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton, modifiers);
    QApplication::sendEvent(widget, &down);
    for (int step = 1; step <= 4; ++step) {
        QMouseEvent move(QEvent::MouseMove, from + (to - from) * step / 4, Qt::NoButton, Qt::LeftButton, modifiers);
        QApplication::sendEvent(widget, &move);
    }
    QMouseEvent up(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton, modifiers);
    QApplication::sendEvent(widget, &up);
}

} // namespace

// A guideline dragged out of a ruler, then items dragged near it and near
// the grid: their edges land on them in page millimetres.
TEST_F(ReportLayoutCommands, DraggedItemsSnapToGuidelinesAndTheGrid)
{
    report->setScale100();
    // Out of the top ruler: a vertical guideline where it is dropped.
    drag(report, QPointF(report->toWidget(QPointF(60, 0)).x(), 5), report->toWidget(QPointF(60, 100)));
    ASSERT_EQ(report->report()->guidelines(Qt::Vertical).size(), 1);
    // The cases are built on where the guideline really landed, so the pixel rounding of the drop
    // does not disturb them.
    const double guide = report->report()->guidelines(Qt::Vertical).first();
    EXPECT_NEAR(guide, 60, 0.5);
    // A vertical guideline acts on x alone, so 150.3 stays as it is, while the grid moves both
    // coordinates: 30.7 to 30 and 149.4 to 150. In the last case the right edge comes to guide -
    // 0.8 and is drawn to the guideline, which puts the left edge at guide - 20.
    const struct
    {
        bool guides, mesh;
        QPointF to;        // where the item's corner is dragged, page mm
        QPointF expected;  // where it lands
    } cases[] = {
        {true, false, {guide + 0.6, 150.3}, {guide, 150.3}},
        {false, true, {30.7, 149.4}, {30, 150}},
        {false, false, {30.7, 149.4}, {30.7, 149.4}},
        // The right edge (20 mm on) snaps as well.
        {true, false, {guide - 20.8, 140.2}, {guide - 20, 140.2}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.guides << c.mesh << " to " << c.to.x());
        report->setSnapToGuidelines(c.guides);
        report->setSnapToMesh(c.mesh);
        // Removes the previous case's item, so that it is neither grabbed nor in the way.
        report->report()->setItems({});
        const int index = text(QRectF(100, 200, 20, 10));
        // The item is held 5 mm in from its corner, so the drop point below has the same 5 mm
        // added to make the corner land on `to`.
        const QPointF grab(105, 205);
        drag(report, report->toWidget(grab), report->toWidget(c.to + QPointF(5, 5)));
        // The tolerance is below the 0.6 to 0.8 mm by which snapping moves an edge in these cases,
        // so an edge that did not snap fails.
        EXPECT_NEAR(at(index).rect.left(), c.expected.x(), 0.3);
        EXPECT_NEAR(at(index).rect.top(), c.expected.y(), 0.3);
    }
    // The last case turned the grid off, and the setting must have followed.
    EXPECT_FALSE(gui->settings()->value(DefaultSettingsList::SnapToMeshLayout).toBool());
    // The guideline chosen and deleted.
    report->report()->setItems({});
    // With the items gone, this click can hit nothing but the guideline, and Delete then acts on
    // it.
    QMouseEvent pick(QEvent::MouseButtonPress, report->toWidget(QPointF(guide, 250)), Qt::LeftButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(report, &pick);
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(report, &del);
    EXPECT_TRUE(report->report()->guidelines(Qt::Vertical).isEmpty());
}

TEST_F(ReportLayoutCommands, SizeToContentKeepsTheCornerAndFitsTheContent)
{
    // The picture is twice as wide as high, so in a 50 by 50 box it keeps the width of 50 and gets
    // a height of 25.
    QImage picture(40, 20, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    const int image = report->addPicture(picture, QRectF(20, 30, 50, 50));
    const int words = report->addText(QStringLiteral("Две строки\nтекста"), QRectF(20, 100, 150, 60));
    for (const int index : {image, words}) {
        report->setSelectedItem(index);
        run(ids::CalcElementSize);
    }
    EXPECT_EQ(at(image).rect, QRectF(20, 30, 50, 25));
    EXPECT_EQ(at(words).rect.topLeft(), QPointF(20, 100));
    EXPECT_LT(at(words).rect.width(), 60);
    // Two lines of 12 points, at 25.4 mm to 72 points, make about 8.5 mm; nine tenths of that,
    // about 7.6 mm, is the lower bound. With the upper bound of 30 this shows the box, 60 mm high
    // at first, shrinking without cutting off the second line.
    EXPECT_GT(at(words).rect.height(), 2 * 12 * 25.4 / 72 * 0.9);
    EXPECT_LT(at(words).rect.height(), 30);
}
