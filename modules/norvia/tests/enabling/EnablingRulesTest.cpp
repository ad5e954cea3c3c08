// Which actions the window enables for what the catalog holds and which
// document view is current.

#include "../support/WindowTestSupport.h"

#include <norvia/gui/ActionIds.h>
#include <norvia/gui/ActionManager.h>
#include <norvia/gui/MapView.h>
#include <norvia/gui/StatusBar.h>
#include <norvia/gui/ReportView.h>
#include <norvia/gui/WidgetManagerService.h>
#include <norvia/gui/WindowSystem.h>

#include <norvia/tab/provider/TabDataProvider.h>
#include <norvia/tab/provider/TabDataSource.h>

#include <norvia/TypedSettings.h>
#include <norvia/cs/OrvexFactory.h>
#include <norvia/dp/DataCatalog.h>
#include <norvia/render/Map.h>
#include <norvia/render/Report.h>
#include <norvia/testing/TestSupport.h>

#include <QDir>
#include <QMenu>
#include <QShortcut>
#include <QTest>

#include <functional>
#include <set>

using namespace norvia;
using namespace norvia::testing;
namespace ids = norvia::gui::ActionIds;

namespace {

// Puts a main window into a chosen state through its data catalog and document views, then checks
// how actions, menus and shortcuts respond. The main test compares whole id lists: `enabled()` and
// `with()` both walk `observed`, so the two lists share one order. Tables are opened through a TAB
// provider once a coordinate-system factory, shared by the whole process, is installed as the
// default.
void useShippedCoordSystems()
{
    static const std::shared_ptr<cs::OrvexFactory> factory = [] {
        auto made = std::make_shared<cs::OrvexFactory>(QDir(QStringLiteral(":/CoordSystem")), QDir(newScratchDir()),
                                                       QStringLiteral("en"));
        cs::OrvexFactory::setDefaultOrvexFactory(made);
        // EXPECT is used because ASSERT returns without a value, which a lambda that returns the
        // factory cannot do.
        EXPECT_TRUE(made->initCoordSystemEnvironment());
        return made;
    }();
    // Runs on every call, so the shared factory becomes the default again even if another was
    // installed after the first call.
    cs::OrvexFactory::setDefaultOrvexFactory(factory);
}

dp::DataObjectPtr openTab(const QString &name)
{
    useShippedCoordSystems();
    // Static because the source is given its address, and the opened table can outlive this call
    // in a catalog.
    static TabDataProvider provider;
    auto source = std::make_shared<TabDataSource>(
        std::make_shared<dp::FileDefinition>(testDataPath(QStringLiteral("tab/") + name), dp::Access_ReadOnly),
        &provider);
    dp::DataObjectPtr object = source->openDataObject(nullptr);
    EXPECT_NE(object, nullptr) << name.toStdString();
    return object;
}

// A raster held in memory; only its kind and its georeference matter here.
class MemoryRaster : public dp::Raster
{
public:
    // The raster case expects NewMap on the strength of this answer; the non-spatial table case
    // does not list it.
    bool isSpatial() const override { return true; }
};

// The actions whose state the rules decide, and those always on.
const QStringList observed = {
    ids::NewReport,   ids::CloseTable,  ids::CloseAll,     ids::NewMap,      ids::CreateFile,
    ids::OpenFile,    ids::OpenMezzan,  ids::OpenDB,       ids::CloseMezzan, ids::OpenWorkspace,
    ids::SaveWorkspace, ids::NewLegend, ids::NewThematic,  ids::NewBrowser,  ids::LayerControl,
    QStringLiteral("OpenReportTemplateAction"), ids::SearchInTable, ids::SqlQuery, ids::RegisterRaster, ids::Exit,
};

// The nine ids expected with an empty catalog and no view. `with()` adds them to each case, so a
// case names just what its own state turns on.
const QStringList alwaysOn = {ids::NewReport,  ids::CreateFile,   ids::OpenFile,
                              ids::OpenMezzan, ids::OpenDB,       ids::OpenWorkspace,
                              ids::LayerControl, QStringLiteral("OpenReportTemplateAction"), ids::Exit};

class EnablingRulesTest : public MainWindowTest
{
public:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        window->show();
    }

    gui::IWindowSystem &windows() { return *window->windowSystem(); }

    // An id without an action is left out just like a disabled one, so a missing action is noticed
    // only where a case expects it on.
    QStringList enabled() const
    {
        QStringList on;
        for (const QString &id : observed) {
            QAction *a = action(id);
            if (a && a->isEnabled())
                on << id;
        }
        return on;
    }

    void showView(QWidget *view)
    {
        windows().addSubWindow(view);
        // Lets queued events run, so the action states can catch up with the new view before a
        // test reads them.
        QCoreApplication::processEvents();
    }

    gui::MapView *showMap(const QList<dp::DataObjectPtr> &layers)
    {
        auto *map = new render::Map();
        for (const auto &object : layers)
            map->addLayer(gui->createLayerForDataObject(object));
        gui::MapView *view = gui->createMapView(map);
        showView(view);
        view->waitForRender();
        return view;
    }

    void showReport() { showView(gui->createReportView(new render::Report())); }
};

// Reorders the ids to match `observed`: `with({ids::CloseAll})` gives NewReport, CloseAll,
// CreateFile and so on, ten ids in all. An id missing from `observed` is dropped silently, so a
// new expectation must be added there too.
QStringList with(QStringList ids)
{
    ids.append(alwaysOn);
    QStringList ordered;
    for (const QString &id : observed) {
        if (ids.contains(id))
            ordered << id;
    }
    return ordered;
}

} // namespace

TEST_F(EnablingRulesTest, CatalogAndCurrentViewDecideTheEnabledActions)
{
    struct Case
    {
        const char *name;
        std::function<void(EnablingRulesTest &, dp::DataCatalog &)> arrange;
        QStringList enabled;
    };
    // A spatial table adds NewMap to the ids of a non-spatial one, and a raster trades the
    // browser, search and query ids for RegisterRaster. CloseMezzan is observed but listed in no
    // case, so it has to stay off throughout.
    const Case cases[] = {
        {"empty catalog, no view", [](EnablingRulesTest &, dp::DataCatalog &) {}, with({})},
        {"one non-spatial table",
         [](EnablingRulesTest &, dp::DataCatalog &catalog) { catalog.add(openTab("aspatial-table.tab")); },
         with({ids::CloseTable, ids::CloseAll, ids::SaveWorkspace, ids::NewBrowser, ids::SearchInTable, ids::SqlQuery})},
        {"one spatial table",
         [](EnablingRulesTest &, dp::DataCatalog &catalog) { catalog.add(openTab("first_table.tab")); },
         with({ids::CloseTable, ids::CloseAll, ids::SaveWorkspace, ids::NewMap, ids::NewBrowser,
               ids::SearchInTable, ids::SqlQuery})},
        {"only a raster",
         [](EnablingRulesTest &, dp::DataCatalog &catalog) { catalog.add(std::make_shared<MemoryRaster>()); },
         with({ids::CloseTable, ids::CloseAll, ids::SaveWorkspace, ids::NewMap, ids::RegisterRaster})},
        {"report view, catalog emptied",
         [](EnablingRulesTest &test, dp::DataCatalog &catalog) {
             auto table = openTab("aspatial-table.tab");
             catalog.add(table);
             test.showReport();
             // The report window is open before the catalog is emptied, and SaveWorkspace is still
             // expected; the last case, which leaves the catalog alone, expects just CloseAll on
             // top of the common ids.
             catalog.remove(table.get());
         },
         with({ids::CloseAll, ids::SaveWorkspace})},
        {"map view of a table layer",
         [](EnablingRulesTest &test, dp::DataCatalog &catalog) {
             auto table = openTab("first_table.tab");
             catalog.add(table);
             test.showMap({table});
         },
         with({ids::CloseTable, ids::CloseAll, ids::SaveWorkspace, ids::NewMap, ids::NewBrowser,
               ids::SearchInTable, ids::SqlQuery, ids::NewLegend, ids::NewThematic})},
        {"map view without a table layer", [](EnablingRulesTest &test, dp::DataCatalog &) { test.showMap({}); },
         with({ids::CloseAll})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The framework has already run SetUp for this test and will run TearDown after it, so
        // tearing down first keeps the calls paired and gives each case a fresh window and
        // catalog.
        TearDown();
        SetUp();
        c.arrange(*this, *gui->dataCatalog());
        EXPECT_EQ(enabled(), c.enabled);
    }
}

TEST_F(EnablingRulesTest, WindowActionsFollowTheDocumentWindows)
{
    const QStringList windowActions = {ids::CloseAllWindows, ids::CloseCurrentWindow, ids::MdiCascade, ids::MdiTile};
    for (const QString &id : windowActions)
        EXPECT_FALSE(action(id)->isEnabled()) << id.toStdString();
    showMap({});
    for (const QString &id : windowActions)
        EXPECT_TRUE(action(id)->isEnabled()) << id.toStdString();
}

TEST_F(EnablingRulesTest, MapAndObjectMenusFollowTheCurrentView)
{
    // Only the parent and the object name tie these menus to the window. They are made after it,
    // so the window has to look them up by the time the current view changes.
    auto *mapMenu = new QMenu(window.get());
    mapMenu->setObjectName(QStringLiteral("mnuMap"));
    auto *objectsMenu = new QMenu(window.get());
    objectsMenu->setObjectName(QStringLiteral("mnuObjects"));

    showReport();
    EXPECT_FALSE(mapMenu->menuAction()->isVisible());
    EXPECT_TRUE(objectsMenu->menuAction()->isVisible());
    showMap({});
    EXPECT_TRUE(mapMenu->menuAction()->isVisible());
    EXPECT_TRUE(objectsMenu->menuAction()->isVisible());
}

TEST_F(EnablingRulesTest, ShortcutSTogglesTheSnapModeOfTheActiveView)
{
    QShortcut *snap = nullptr;
    for (QShortcut *shortcut : window->findChildren<QShortcut *>()) {
        if (shortcut->key() == QKeySequence(QStringLiteral("S")))
            snap = shortcut;
    }
    ASSERT_NE(snap, nullptr);
    emit snap->activated(); // no active view: nothing happens
    gui::MapView *view = showMap({});
    ASSERT_EQ(gui->widgetManagerService()->activeWidget(), view);
    // The starting mode is read rather than assumed, so the test holds whichever default the view
    // has.
    const bool before = view->snapMode();
    auto *bar = window->findChild<gui::StatusBar *>();
    ASSERT_TRUE(bar);
    const auto snapText = [](bool on) { return on ? QStringLiteral("Привязка") : QString(); };
    EXPECT_EQ(bar->snapText(), snapText(before));
    emit snap->activated();
    EXPECT_EQ(view->snapMode(), !before);
    EXPECT_EQ(bar->snapText(), snapText(!before)) << "the status bar shows the mode";
    emit snap->activated();
    EXPECT_EQ(view->snapMode(), before);
    EXPECT_EQ(bar->snapText(), snapText(before));
}

TEST(MainWindowShortcutsTest, UserShortcutTableReplacesTheDefault)
{
    AnsweredDialogs dialogs;
    Gui gui;
    gui.initialize();
    // Written after `initialize()` and before the window is made, so the table is in place when
    // the window sets up its shortcuts.
    gui.settings()->setValue(TypedSettings::Key::Shortcuts,
                             QVariantHash{{QStringLiteral("NewMap"), QStringLiteral("Ctrl+M")}});
    auto window = makeMainWindow(gui);
    EXPECT_EQ(gui.actionManager()->actionByName(ids::NewMap)->shortcut(), QKeySequence(QStringLiteral("Ctrl+M")));
    // NewBrowser is not in the user's table, so it must keep F3.
    EXPECT_EQ(gui.actionManager()->actionByName(ids::NewBrowser)->shortcut(), QKeySequence(Qt::Key_F3));
}
