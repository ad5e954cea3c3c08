// The context pages follow the kind of the active window of a real ribbon
// window, as the widget manager reports it.

#include "../RibbonTestWindow.h"

#include <norvia/ribbon/ContextTabSwitcher.h>

#include <norvia/gui/LegendView.h>
#include <norvia/gui/MapView.h>
#include <norvia/gui/ReportView.h>
#include <norvia/gui/TableWindow.h>
#include <norvia/gui/WidgetManagerService.h>
#include <norvia/render/Map.h>
#include <norvia/render/Report.h>
#include <norvia/tab/provider/TabDataProvider.h>
#include <norvia/tab/provider/TabDataSource.h>
#include <norvia/testing/TestSupport.h>

#include <qtitan/Ribbon.h>

#include <gtest/gtest.h>

using namespace norvia;
using norvia::testing::RecordingAnswerer;
using norvia::testing::RibbonTestWindow;

namespace {

// Not a map window for the ribbon: only the class itself counts.
class OverviewMapView : public gui::MapView
{
    Q_OBJECT
public:
    using gui::MapView::MapView;
};

// The provider is static because the source gets a bare pointer to it; it thus outlives the tables
// the tests hold. The result is null when the opened object is no table, which SetUp() checks.
std::shared_ptr<dp::Table> firstTable()
{
    static TabDataProvider provider;
    auto source = std::make_shared<TabDataSource>(
        std::make_shared<dp::FileDefinition>(norvia::testing::testDataPath(QStringLiteral("tab/first_table.tab")),
                                             dp::Access_ReadOnly),
        &provider);
    return std::dynamic_pointer_cast<dp::Table>(source->openDataObject(nullptr));
}

// Builds a real ribbon window with windows of several kinds, which the tests activate through the
// widget manager. While the current page is the one for the active window's kind, it counts as a
// context page and changes along with the next active window; a page chosen otherwise stays.
class ContextPages : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Written before the window is built, since the switcher takes its starting state from
        // this setting.
        TypedSettings().setValue(TypedSettings::Key::EnableSmartTabs, true);
        ribbon.build(QStringLiteral("Titan"));
        bar = qobject_cast<Qtitan::RibbonBar *>(ribbon.window->menuWidget());
        ASSERT_NE(bar, nullptr);
        widgets = ribbon.gui->widgetManagerService();
        map = ribbon.gui->createMapView(new render::Map(), nullptr);
        overview = new OverviewMapView(new render::Map(), nullptr);
        widgets->registerWidget(overview);
        table = firstTable();
        ASSERT_NE(table, nullptr);
        tableWindow = ribbon.gui->createTableWindow(table, nullptr);
        report = ribbon.gui->createReportView(new render::Report(), nullptr);
        legend = ribbon.gui->createLegendView(map, nullptr);
    }

    // Runs after a failed SetUp() too; the pointers start as null, so deleting those not yet made
    // does nothing. The legend goes before the map it was made for.
    void TearDown() override
    {
        delete legend;
        delete report;
        delete tableWindow;
        delete overview;
        delete map;
    }

    // A page is found by its object name, which holds the tab id. An unknown id leaves the page as
    // it was and fails the assertion, which ends this helper but not the calling test.
    void select(const QString &tabId)
    {
        for (int i = 0; i < bar->getPageCount(); ++i)
            if (bar->getPage(i)->objectName() == tabId)
                bar->setCurrentPageIndex(i);
        ASSERT_EQ(page(), tabId);
    }
    QString page() const
    {
        Qtitan::RibbonPage *current = bar->getPage(bar->currentPageIndex());
        return current ? current->objectName() : QString();
    }
    void smartTabs(bool on) { ribbon.settings().setValue(TypedSettings::Key::EnableSmartTabs, on); }

    // Declared before the ribbon window, so it is in place while the window is built and until it
    // has been destroyed.
    RecordingAnswerer dialogs;
    RibbonTestWindow ribbon;
    Qtitan::RibbonBar *bar = nullptr;
    gui::WidgetManagerService *widgets = nullptr;
    gui::MapView *map = nullptr;
    OverviewMapView *overview = nullptr;
    std::shared_ptr<dp::Table> table;
    gui::TableWindow *tableWindow = nullptr;
    gui::ReportView *report = nullptr;
    gui::LegendView *legend = nullptr;
};

} // namespace

TEST_F(ContextPages, TheContextPageFollowsTheActiveWindowAndBack)
{
    ASSERT_NE(bar->findChild<ContextTabSwitcher *>(), nullptr);
    widgets->activateWidget(map);
    select(QStringLiteral("Map"));
    widgets->activateWidget(tableWindow);
    EXPECT_EQ(page(), QStringLiteral("Table"));
    // The switch it made itself already saw the table as active.
    widgets->activateWidget(map);
    EXPECT_EQ(page(), QStringLiteral("Map"));
    widgets->activateWidget(report);
    EXPECT_EQ(page(), QStringLiteral("Report"));
    widgets->activateWidget(legend);
    EXPECT_EQ(page(), QStringLiteral("Legend"));
}

TEST_F(ContextPages, AnotherPageStaysWhateverWindowBecomesActive)
{
    widgets->activateWidget(map);
    // Choosing Main by hand ends the following of windows; even going back to the map must not
    // bring the map page up.
    select(QStringLiteral("Main"));
    for (QWidget *next : {static_cast<QWidget *>(tableWindow), static_cast<QWidget *>(report),
                          static_cast<QWidget *>(map)}) {
        widgets->activateWidget(next);
        EXPECT_EQ(page(), QStringLiteral("Main"));
    }
    // A context page chosen while another kind is active is no context page either.
    select(QStringLiteral("Report"));
    widgets->activateWidget(tableWindow);
    EXPECT_EQ(page(), QStringLiteral("Report"));
}

TEST_F(ContextPages, AWindowWithoutAPageKeepsThePageAndTheContext)
{
    widgets->activateWidget(tableWindow);
    select(QStringLiteral("Table"));
    widgets->activateWidget(nullptr);
    EXPECT_EQ(page(), QStringLiteral("Table"));
    // OverviewMapView derives from MapView; a test by inheritance would take it for a map and
    // change to Map here.
    widgets->activateWidget(overview);
    EXPECT_EQ(page(), QStringLiteral("Table"));
    // The switch away from Table shows that the two steps without a page did not end the context.
    widgets->activateWidget(map);
    EXPECT_EQ(page(), QStringLiteral("Map"));
}

TEST_F(ContextPages, SmartTabsSwitchOffAndOnAtRunTime)
{
    widgets->activateWidget(map);
    select(QStringLiteral("Map"));
    smartTabs(false);
    widgets->activateWidget(tableWindow);
    EXPECT_EQ(page(), QStringLiteral("Map"));
    smartTabs(true);
    // The context of the last page change still holds: the map page was chosen for the map.
    widgets->activateWidget(map);
    widgets->activateWidget(report);
    EXPECT_EQ(page(), QStringLiteral("Report"));
}

// The switcher is made even when smart tabs are off, just disabled, so turning the setting on
// later needs no new window. The fixture is not used because its SetUp() turns the setting on.
TEST(ContextSwitcher, SmartTabsOffAtStartLeaveItDisabled)
{
    RecordingAnswerer dialogs;
    TypedSettings().setValue(TypedSettings::Key::EnableSmartTabs, false);
    RibbonTestWindow ribbon;
    ribbon.build(QStringLiteral("Titan"));
    auto *switcher = ribbon.window->menuWidget()->findChild<ContextTabSwitcher *>();
    ASSERT_NE(switcher, nullptr);
    EXPECT_FALSE(switcher->isEnabled());
    ribbon.settings().setValue(TypedSettings::Key::EnableSmartTabs, true);
    EXPECT_TRUE(switcher->isEnabled());
}

#include "SwitcherTest.moc"
