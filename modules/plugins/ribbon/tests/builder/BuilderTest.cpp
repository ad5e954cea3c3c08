// The ribbon built from a small configuration and the placements of ribbon
// extensions, over a plain window and action manager.

#include <norvia/ribbon/MainWindowConfiguratorQtitan.h>

#include <norvia/gui/ActionManager.h>
#include <norvia/gui/RibbonExtension.h>

#include <norvia/Logger.h>
#include <norvia/ServiceLocator.h>
#include <norvia/TypedSettings.h>

#include <qtitan/Ribbon.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QStyle>
#include <QDir>
#include <QMainWindow>
#include <QStyleFactory>
#include <QTabBar>
#include <QTemporaryDir>
#include <QWriteLocker>

using namespace norvia;
using Qtitan::RibbonButtonControl;
using Qtitan::RibbonGroup;
using Qtitan::RibbonPage;

namespace {

// Base for the builder tests: a plain window, an action manager filled with known ids, and
// settings kept in a temporary directory. A test calls build() first, because group(), tabText()
// and the checks on the bar all need the pointer it sets.
class RibbonBuild : public ::testing::Test
{
protected:
    void SetUp() override
    {
        {
            // The inner block limits the write lock to the registration; it is released before the
            // actions are added.
            QWriteLocker lock(&serviceLocator.lock());
            serviceLocator.add<TypedSettings>(&settings);
        }
        // Each action starts with a text made from its id, for example "Текст a1", so a test can
        // tell a text set by the configuration from an untouched one.
        for (const char *name : {"a1", "a2", "a3", "a4", "a5", "a6", "b1", "b2", "b3", "c1", "c2", "c3", "d1", "h1"})
            actions.addAction(QIcon(), QStringLiteral("Текст %1").arg(QLatin1String(name)), QLatin1String(name),
                              &window, std::function<void()>());
    }

    void TearDown() override
    {
        // The configurator goes first, while the settings are still registered and the window and
        // action manager it points to still exist. If build() was not called the pointer is null
        // and the delete does nothing.
        delete configurator;
        QWriteLocker lock(&serviceLocator.lock());
        serviceLocator.remove<TypedSettings>(&settings);
        // The application style outlives a single test, so the one installed by the configurator
        // is replaced before the next test starts.
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("fusion")));
    }

    // Has to return void, because ASSERT_NE leaves the function with a plain return. The bar is
    // fetched after configure() and kept for the helpers.
    void build(const QString &file = QStringLiteral(NORVIA_TEST_AREA_DIR "/ribbon.json"))
    {
        configurator = new MainWindowConfiguratorQtitan(&window, &actions, nullptr, nullptr);
        configurator->configure(file);
        bar = configurator->menuBar();
        ASSERT_NE(bar, nullptr);
    }

    // The search goes page first, then group, so the same group id under another tab is not picked
    // up. A missing page and a missing group both give null.
    RibbonGroup *group(const QString &tab, const QString &id) const
    {
        auto *page = bar->findChild<RibbonPage *>(tab);
        return page ? page->findChild<RibbonGroup *>(id) : nullptr;
    }

    // Each control of the group as "name:style", or "|" for a separator line.
    static QStringList controls(RibbonGroup *group)
    {
        QStringList shown;
        // Only direct children count, which keeps widgets nested inside a button out of the list.
        // QLabel derives from QFrame, so labels must be excluded before a frame may be taken for a
        // separator.
        for (QWidget *child : group->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
            if (auto *button = qobject_cast<RibbonButtonControl *>(child))
                shown << QStringLiteral("%1:%2").arg(button->defaultAction()->objectName()).arg(int(button->widget()->toolButtonStyle()));
            else if (child->inherits("QFrame") && !child->inherits("QLabel"))
                shown << QStringLiteral("|");
        }
        return shown;
    }

    QString tabText(int index) const { return bar->findChild<QTabBar *>()->tabText(index); }

    // The directory must be declared before the settings: their file path is built from it, and
    // members are destroyed in reverse order, so the settings are gone before the directory is
    // removed.
    QTemporaryDir dir;
    TypedSettings settings{QDir(dir.path()).filePath(QStringLiteral("settings.ini")), nullptr};
    QMainWindow window;
    gui::ActionManager actions;
    MainWindowConfiguratorQtitan *configurator = nullptr;
    Qtitan::RibbonBar *bar = nullptr;
};

// Gives the enum as the same decimal number that controls() appends. ToolButtonTextUnderIcon is 3,
// so a button for x2 in that style reads "x2:3".
QString style(Qt::ToolButtonStyle s)
{
    return QString::number(int(s));
}

} // namespace

TEST_F(RibbonBuild, PagesGroupsAndButtonsFollowTheConfiguration)
{
    // The capture has to exist before build(), since the error about the unknown action is logged
    // during configuration.
    log::LogCapture log;
    build();
    EXPECT_EQ(bar->objectName(), QStringLiteral("norviaTitanRibbonBar"));
    EXPECT_EQ(window.menuWidget(), bar);
    EXPECT_FALSE(bar->keyTipsEnabled());
    EXPECT_FALSE(bar->isTitleBarVisible());
    ASSERT_EQ(bar->getPageCount(), 2);
    EXPECT_EQ(bar->getPage(0)->objectName(), QStringLiteral("Home"));
    EXPECT_EQ(bar->getPage(1)->objectName(), QStringLiteral("Map"));
    // An empty title shows the default name of the id.
    EXPECT_EQ(tabText(0), QStringLiteral("Дом"));
    EXPECT_EQ(tabText(1), gui::RibbonId::Tab::defaultName(QStringLiteral("Map")));
    EXPECT_EQ(tabText(1), QStringLiteral("Карта"));
    ASSERT_NE(group(QStringLiteral("Home"), QStringLiteral("Create")), nullptr);
    EXPECT_EQ(group(QStringLiteral("Home"), QStringLiteral("Create"))->title(), QStringLiteral("Создать"));
    EXPECT_EQ(group(QStringLiteral("Map"), QStringLiteral("Maptool"))->title(), QStringLiteral("Инструменты"));
    EXPECT_EQ(group(QStringLiteral("Home"), QStringLiteral("six"))->titleElideMode(), Qt::ElideNone);

    // With Qt's enum values the six-entry group reads a1:0, a2:4, a3:0, a4:4, a5:0, a6:0, where 0
    // is icon only and 4 follows the style.
    const QString icon = style(Qt::ToolButtonIconOnly), follow = style(Qt::ToolButtonFollowStyle),
                  beside = style(Qt::ToolButtonTextBesideIcon), under = style(Qt::ToolButtonTextUnderIcon);
    // Six entries: a text of its own follows the style, none gives an icon.
    EXPECT_EQ(controls(group(QStringLiteral("Home"), QStringLiteral("six"))),
              (QStringList{"a1:" + icon, "a2:" + follow, "a3:" + icon, "a4:" + follow, "a5:" + icon, "a6:" + icon}));
    // Five entries go by the size; the unknown one is skipped, {} is a separator.
    EXPECT_EQ(controls(group(QStringLiteral("Home"), QStringLiteral("Create"))),
              (QStringList{"b1:" + beside, "b2:" + under, "|", "b3:" + under}));
    // The configured text is written to the shared action itself, not just to its button, while a1
    // keeps the text from SetUp.
    EXPECT_EQ(actions.actionByName(QStringLiteral("a2"))->text(), QStringLiteral("Второе"));
    EXPECT_EQ(actions.actionByName(QStringLiteral("a1"))->text(), QStringLiteral("Текст a1"));
    // A button follows its action's visibility.
    window.show();
    auto *a3 = qobject_cast<RibbonButtonControl *>(
        group(QStringLiteral("Home"), QStringLiteral("six"))->controlByAction(actions.actionByName(QStringLiteral("a3"))));
    ASSERT_NE(a3, nullptr);
    // The visibility is changed on the action and read on the widget, in both directions.
    // isHidden() looks at the widget's own state, so the result does not depend on whether its
    // page is the current tab.
    actions.actionByName(QStringLiteral("a3"))->setVisible(false);
    EXPECT_TRUE(a3->widget()->isHidden());
    actions.actionByName(QStringLiteral("a3"))->setVisible(true);
    EXPECT_FALSE(a3->widget()->isHidden());
    // Configured actions belong to their groups, and the manager still finds them.
    EXPECT_EQ(actions.actionByName(QStringLiteral("a1"))->parent(), group(QStringLiteral("Home"), QStringLiteral("six")));

    // The whole list is compared, so an error other than the one for the unknown id also fails the
    // test.
    const QStringList errors = log.messages(log::Level::Error);
    EXPECT_EQ(errors, QStringList{QStringLiteral("Не удалось найти действие nope")});
}

TEST_F(RibbonBuild, DropDownsTakeTheNamedOrFirstResolvableAction)
{
    build();
    RibbonGroup *drops = group(QStringLiteral("Home"), QStringLiteral("drops"));
    ASSERT_NE(drops, nullptr);
    const auto buttons = drops->findChildren<RibbonButtonControl *>();
    // The size is asserted before the list is indexed, so a missing drop-down ends the test
    // instead of reading past the end.
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_EQ(buttons[0]->defaultAction()->objectName(), QStringLiteral("c1"));
    QMenu *menu = buttons[0]->widget()->menu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->actions(), (QList<QAction *>{actions.actionByName(QStringLiteral("c1")),
                                                 actions.actionByName(QStringLiteral("c2"))}));
    EXPECT_TRUE(menu->toolTipsVisible());
    EXPECT_EQ(buttons[0]->widget()->popupMode(), QToolButton::MenuButtonPopup);
    EXPECT_EQ(buttons[0]->widget()->toolButtonStyle(), Qt::ToolButtonFollowStyle);
    // The second button shows c3 while its menu holds only c1: the default action need not be one
    // of the menu's entries.
    EXPECT_EQ(buttons[1]->defaultAction()->objectName(), QStringLiteral("c3"));
    EXPECT_EQ(buttons[1]->widget()->menu()->actions(), QList<QAction *>{actions.actionByName(QStringLiteral("c1"))});
    // The drop-downs go with the window.
    EXPECT_EQ(menu->parent(), drops);
}

TEST_F(RibbonBuild, BarsAndMenusLeaveUnknownActionsOut)
{
    build();
    QAction *a1 = actions.actionByName(QStringLiteral("a1"));
    QAction *h1 = actions.actionByName(QStringLiteral("h1"));
    EXPECT_TRUE(bar->quickAccessBar()->actions().contains(a1));
    EXPECT_FALSE(bar->quickAccessBar()->actionCustomizeButton()->isVisible());
    QMenu *system = bar->getSystemButton()->defaultAction()->menu();
    ASSERT_NE(system, nullptr);
    // A separator is an action too, so a1, the line and h1 make three entries.
    ASSERT_EQ(system->actions().size(), 3);
    EXPECT_EQ(system->actions()[0], a1);
    EXPECT_TRUE(system->actions()[1]->isSeparator());
    EXPECT_EQ(system->actions()[2], h1);
    EXPECT_EQ(bar->getSystemButton()->toolButtonStyle(), Qt::ToolButtonTextOnly);
    EXPECT_EQ(bar->getSystemButton()->text(), QStringLiteral("Файл"));
    QMenu *help = nullptr;
    // The help menu is recognised by its title among the bar's own child menus; menus that belong
    // to groups are not direct children and are passed over.
    for (QMenu *menu : bar->findChildren<QMenu *>(QString(), Qt::FindDirectChildrenOnly))
        if (menu->title() == QStringLiteral("Справка"))
            help = menu;
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->actions(), QList<QAction *>{h1});
}

TEST_F(RibbonBuild, TheBarFoldsAndUnfoldsAndKeepsItsContextMenuToItself)
{
    build();
    window.resize(800, 600);
    window.show();
    auto *fold = bar->findChild<QAction *>(QStringLiteral("norviaRibbonFold"));
    ASSERT_NE(fold, nullptr);
    EXPECT_EQ(fold->toolTip(), QStringLiteral("Скрыть"));
    // Taken before the first trigger as the reference: folding must give a smaller height, and
    // unfolding must bring back exactly this one.
    const int unfolded = bar->sizeHint().height();
    // One action does both jobs, and its tool tip names what the next trigger will do: hide while
    // the bar is open, show while it is folded.
    fold->trigger();
    EXPECT_TRUE(bar->isMinimized());
    EXPECT_EQ(fold->toolTip(), QStringLiteral("Показать"));
    EXPECT_LT(bar->sizeHint().height(), unfolded);
    fold->trigger();
    EXPECT_FALSE(bar->isMinimized());
    EXPECT_EQ(bar->sizeHint().height(), unfolded);

    // Unconsumed, the window would offer its panel menu.
    struct Recorder : QObject
    {
        // Counts the context menu events that get as far as the window and swallows them, so no
        // real menu opens during the test.
        int menus = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() != QEvent::ContextMenu)
                return false;
            ++menus;
            return true;
        }
    } recorder;
    // Qt passes an unaccepted context menu event from a widget to its parent. The window is the
    // bar's parent chain, so a count of zero means the bar accepted the event itself.
    window.installEventFilter(&recorder);
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(5, 5));
    QApplication::sendEvent(bar, &menuEvent);
    EXPECT_EQ(recorder.menus, 0);
}

TEST_F(RibbonBuild, WithoutTypedSettingsOnlyTheStyleIsInstalled)
{
    {
        // Only the registration is undone; the settings object lives on in the fixture. This must
        // come before build(), as the configurator would otherwise find the service.
        QWriteLocker lock(&serviceLocator.lock());
        serviceLocator.remove<TypedSettings>(&settings);
    }
    build();
    EXPECT_TRUE(QApplication::style()->inherits("norvia::NorviaRibbonStyle"));
    EXPECT_EQ(bar->getPageCount(), 0);
    // The bar object exists, since build() asserts it, but it is not installed as the window's
    // menu widget.
    EXPECT_NE(window.menuWidget(), bar);
}

TEST_F(RibbonBuild, AMissingConfigurationBuildsTheFixedMenusOnly)
{
    log::LogCapture log;
    build(QStringLiteral(NORVIA_TEST_AREA_DIR "/no-such-file.json"));
    EXPECT_EQ(bar->getPageCount(), 0);
    // The style menu does not come from the file, so it is present even though no page could be
    // built.
    EXPECT_NE(bar->findChild<QMenu *>(QStringLiteral("norviaRibbonStyles")), nullptr);
    EXPECT_FALSE(log.messages(log::Level::Error).isEmpty());
}

// Adds helpers for extensions registered after the bar has been built from the configuration.
class Placements : public RibbonBuild
{
protected:
    // Every call makes a new extension with the same tab id and group ids; only the tab title
    // differs. That lets a test register two that collide on purpose.
    gui::RibbonExtension *extension(const QString &tabTitle)
    {
        auto *made = new gui::RibbonExtension(&window);
        made->addTab(QStringLiteral("Ext"), tabTitle);
        made->addGroup(QStringLiteral("Ext"), QStringLiteral("g1"), QStringLiteral("Первая"));
        made->addGroup(QStringLiteral("Ext"), QStringLiteral("g2"), QStringLiteral("Вторая"));
        return made;
    }
    // Group ids in page order. A page that does not exist gives an empty list, just like a page
    // without groups.
    QStringList groupIds(const QString &tab) const
    {
        QStringList ids;
        if (auto *page = bar->findChild<RibbonPage *>(tab))
            for (RibbonGroup *g : page->groups())
                ids << g->objectName();
        return ids;
    }
};

TEST_F(Placements, OneTabIdGivesOnePageAndTheFirstTitleWins)
{
    build();
    configurator->registerExtension(extension(QStringLiteral("Первый")));
    configurator->registerExtension(extension(QStringLiteral("Второй")));
    // The configuration supplies two pages and both extensions share one more, hence three, with
    // the shared page at index 2.
    ASSERT_EQ(bar->getPageCount(), 3);
    EXPECT_EQ(bar->findChildren<RibbonPage *>(QStringLiteral("Ext")).size(), 1);
    EXPECT_EQ(tabText(2), QStringLiteral("Первый"));
    EXPECT_EQ(groupIds(QStringLiteral("Ext")), (QStringList{"g1", "g2"}));
}

TEST_F(Placements, APlacementBeforeItsActionShowsWhenTheActionComes)
{
    build();
    gui::RibbonExtension *ext = extension(QString());
    // The same action is placed twice. The explicit numbers here lead to text beside the icon in
    // g1, while the defaults used for g2 lead to text under it.
    ext->addAction(QStringLiteral("late"), QStringLiteral("Ext"), QStringLiteral("g1"), 0, 0, 1);
    ext->addAction(QStringLiteral("late"), QStringLiteral("Ext"), QStringLiteral("g2"));
    // This extension declares no tab called Nowhere, so the placement has no target; the other
    // placements must still work next to it.
    ext->addAction(QStringLiteral("a1"), QStringLiteral("Nowhere"), QStringLiteral("g1"));
    configurator->registerExtension(ext);
    EXPECT_TRUE(group(QStringLiteral("Ext"), QStringLiteral("g1"))->findChildren<RibbonButtonControl *>().isEmpty());

    // No events are processed before the checks below, so the buttons must appear within the
    // addAction() call itself.
    QAction *late = actions.addAction(QIcon(), QStringLiteral("Позднее"), QStringLiteral("late"), &window,
                                      std::function<void()>());
    EXPECT_EQ(controls(group(QStringLiteral("Ext"), QStringLiteral("g1"))),
              QStringList{"late:" + style(Qt::ToolButtonTextBesideIcon)});
    EXPECT_EQ(controls(group(QStringLiteral("Ext"), QStringLiteral("g2"))),
              QStringList{"late:" + style(Qt::ToolButtonTextUnderIcon)});
    // An action placed by an extension keeps its parent, unlike the configured ones, which become
    // children of their group.
    EXPECT_EQ(late->parent(), &window);
    // Placed once; and an action without a ribbon place of its own takes nothing away when it goes.
    actions.removeAction(QStringLiteral("late"));
    // The same object is added again, so removal from the manager did not delete it. Its first
    // button stayed in g1, and the count must remain one rather than grow to two.
    actions.addAction(late);
    EXPECT_EQ(group(QStringLiteral("Ext"), QStringLiteral("g1"))->findChildren<RibbonButtonControl *>().size(), 1);
}

TEST_F(Placements, RemovingAGroupsLastActionRemovesTheGroupAndThenThePage)
{
    build();
    gui::RibbonExtension *ext = extension(QString());
    ext->addAction(QStringLiteral("x1"), QStringLiteral("Ext"), QStringLiteral("g1"));
    ext->addAction(QStringLiteral("x2"), QStringLiteral("Ext"), QStringLiteral("g1"));
    ext->addAction(QStringLiteral("x3"), QStringLiteral("Ext"), QStringLiteral("g2"));
    configurator->registerExtension(ext);
    for (const char *name : {"x1", "x2", "x3"}) {
        // x1 and x2 share g1 and x3 is alone in g2. The RibbonActionInfo passed with each action
        // names that same place, which is what sets these apart from the late action above.
        const QString group = QLatin1String(name) == QLatin1String("x3") ? QStringLiteral("g2") : QStringLiteral("g1");
        actions.addAction(QIcon(), QLatin1String(name), QLatin1String(name), &window, std::function<void()>(),
                          gui::RibbonActionInfo{QStringLiteral("Ext"), group, QString()});
    }
    ASSERT_EQ(bar->getPageCount(), 3);

    actions.removeAction(QStringLiteral("x1"));
    EXPECT_EQ(controls(group(QStringLiteral("Ext"), QStringLiteral("g1"))),
              QStringList{"x2:" + style(Qt::ToolButtonTextUnderIcon)});
    // x2 was the last in g1, so the group goes, but the page stays because g2 still holds x3.
    actions.removeAction(QStringLiteral("x2"));
    EXPECT_EQ(groupIds(QStringLiteral("Ext")), QStringList{"g2"});
    EXPECT_EQ(bar->getPageCount(), 3);
    // With x3 the last group empties and the page goes too, leaving the two configured pages.
    actions.removeAction(QStringLiteral("x3"));
    EXPECT_EQ(bar->getPageCount(), 2);
    EXPECT_EQ(bar->findChild<RibbonPage *>(QStringLiteral("Ext")), nullptr);
    // An action the ribbon never showed changes nothing.
    actions.removeAction(QStringLiteral("a1"));
    // a1 sits in a configured group and was added without a RibbonActionInfo, so taking it from
    // the manager leaves the pages alone.
    EXPECT_EQ(bar->getPageCount(), 2);
}
