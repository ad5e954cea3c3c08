// Both interfaces over a real main window: every action of the action
// manager reachable, the interface switch stored for the next start, the
// theme menu.

#include "../RibbonTestWindow.h"

#include <norvia/ribbon/NorviaRibbonStyle.h>

#include <norvia/gui/ActionIds.h>
#include <norvia/gui/EditorExtensions.h>
#include <norvia/gui/RibbonExtension.h>
#include <norvia/gui/Theme.h>
#include <norvia/plugin/ExtensionManager.h>

#include <qtitan/Ribbon.h>

#include <gtest/gtest.h>

#include <QSettings>

using namespace norvia;
using norvia::testing::RecordingAnswerer;
using norvia::testing::RibbonTestWindow;

namespace {

// Flushes pending changes, then reads the same file through a plain QSettings with the literal
// key, so the stored key name is checked along with the value. A missing key gives an empty
// string.
QString iniValue(TypedSettings &settings, const char *key)
{
    settings.sync();
    return QSettings(settings.fileName(), QSettings::IniFormat).value(QLatin1String(key)).toString();
}

// Prepares the stored state and must run before ribbon.build(), which reads the settings while
// making the window. The sync writes both values out first.
void store(const QString &interfaceType, const QString &theme)
{
    TypedSettings settings;
    settings.setValue(TypedSettings::Key::UsingTypeInterface, interfaceType);
    settings.setValue(TypedSettings::Key::TitanInterfaceStyle, theme);
    settings.sync();
}

gui::DialogAnswer answer(int button)
{
    gui::DialogAnswer reply;
    reply.button = button;
    return reply;
}

// Null means the window has the classic interface, or no menu widget at all.
Qtitan::RibbonBar *ribbonOf(QMainWindow &window)
{
    return qobject_cast<Qtitan::RibbonBar *>(window.menuWidget());
}

// Lists the manager's actions that cannot be reached and are not excused by mayMiss, sorted for a
// stable failure message. An action without an object name is reported as an empty string, because
// the collector skips empty names.
QStringList missingIds(RibbonTestWindow &ribbon, const QStringList &mayMiss)
{
    const QSet<QString> reachable = norvia::testing::reachableActionIds(*ribbon.window);
    QStringList missing;
    for (QAction *action : ribbon.gui->actionManager()->actions())
        if (!reachable.contains(action->objectName()) && !mayMiss.contains(action->objectName()))
            missing << action->objectName();
    missing.sort();
    return missing;
}

// An action a plug-in brings later, placed by its ribbon extension first.
class LateActionExtension : public gui::ActionExtension
{
public:
    // The RibbonActionInfo is left empty, so the place in the ribbon has to come from the separate
    // RibbonExtension.
    LateActionExtension() : gui::ActionExtension(QStringLiteral("LateAction"), gui::RibbonActionInfo{}) {}

protected:
    void customizeAction(QAction *action) const override { action->setText(QStringLiteral("Позднее")); }
};

// Items are matched by their shown text and the first match wins. Null means that the menu or the
// item is absent; the window must already have a menu widget.
QAction *themeItem(QMainWindow &window, const QString &text)
{
    auto *menu = window.menuWidget()->findChild<QMenu *>(QStringLiteral("norviaRibbonStyles"));
    if (!menu)
        return nullptr;
    for (QAction *action : menu->actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

QStringList checkedThemeItems(QMainWindow &window)
{
    QStringList checked;
    auto *menu = window.menuWidget()->findChild<QMenu *>(QStringLiteral("norviaRibbonStyles"));
    for (QAction *action : menu ? menu->actions() : QList<QAction *>())
        if (action->isChecked())
            checked << action->text();
    return checked;
}

} // namespace

// Members are destroyed in reverse order, so the answerer declared first is still there while the
// ribbon window closes.
class Interfaces : public ::testing::TestWithParam<const char *>
{
protected:
    RecordingAnswerer dialogs;
    RibbonTestWindow ribbon;
};

TEST_P(Interfaces, EveryActionOfTheManagerIsReachable)
{
    store(QLatin1String(GetParam()), QStringLiteral("Office2010Silver"));
    ribbon.build();
    const bool titan = QLatin1String(GetParam()) == QLatin1String("Titan");
    ASSERT_EQ(ribbonOf(*ribbon.window) != nullptr, titan);
    // The switch action exists in the manager under both interfaces, so the exception for Titan
    // below concerns a real action.
    ASSERT_NE(ribbon.gui->actionManager()->actionByName(gui::ActionIds::SwitchToRibbon), nullptr);
    // The ribbon offers the classic interface in its place.
    const QStringList mayMiss = titan ? QStringList{gui::ActionIds::SwitchToRibbon} : QStringList{};
    EXPECT_EQ(missingIds(ribbon, mayMiss), QStringList()) << "missing in " << GetParam();
}

TEST_P(Interfaces, AnActionAPlugInAddsLaterIsReachable)
{
    store(QLatin1String(GetParam()), QStringLiteral("Office2010Silver"));
    ribbon.build();
    auto *placement = new gui::RibbonExtension;
    placement->addTab(QStringLiteral("Plugin"), QStringLiteral("Модуль"));
    placement->addGroup(QStringLiteral("Plugin"), QStringLiteral("Late"), QStringLiteral("Позже"));
    placement->addAction(QStringLiteral("LateAction"), QStringLiteral("Plugin"), QStringLiteral("Late"));
    // The placement is registered before the action it names, so under Titan the ribbon must fill
    // it in afterwards. Under Classic the id must be reachable as well.
    ribbon.gui->extensionManager()->addExtension(placement);
    ribbon.gui->extensionManager()->addExtension(new LateActionExtension);
    ASSERT_NE(ribbon.gui->actionManager()->actionByName(QStringLiteral("LateAction")), nullptr);
    EXPECT_TRUE(norvia::testing::reachableActionIds(*ribbon.window).contains(QStringLiteral("LateAction")));
}

// Each TEST_P runs once per value, and the value is also the string stored as the interface type.
INSTANTIATE_TEST_SUITE_P(ClassicAndRibbon, Interfaces, ::testing::Values("Classic", "Titan"));

class Switching : public ::testing::Test
{
protected:
    RecordingAnswerer dialogs;
    RibbonTestWindow ribbon;
};

TEST_F(Switching, YesUnderClassicStoresTheRibbonForTheNextStart)
{
    store(QStringLiteral("Classic"), QStringLiteral("Office2016Black"));
    ribbon.build();
    // The answer must be set before trigger(), because the question is asked inside that call.
    dialogs.answer = [](const gui::DialogRequest &) { return answer(QMessageBox::Yes); };
    ribbon.gui->actionManager()->actionByName(gui::ActionIds::SwitchToRibbon)->trigger();

    ASSERT_EQ(dialogs.requestsTitled(QStringLiteral("Смена интерфейса")).size(), 1);
    EXPECT_EQ(iniValue(ribbon.settings(), "UsingTypeInterface"), QStringLiteral("Titan"));
    // The test starts from Office2016Black, so this shows that the switch replaces the theme as
    // well as the interface.
    EXPECT_EQ(iniValue(ribbon.settings(), "TitanInterfaceStyle"), QStringLiteral("Office2010Silver"));
    EXPECT_EQ(ribbonOf(*ribbon.window), nullptr);
    EXPECT_NE(ribbon.window->findChild<QMenu *>(QStringLiteral("mnuFile")), nullptr);
    EXPECT_TRUE(ribbon.window->menuBar()->actions().contains(
        ribbon.window->findChild<QMenu *>(QStringLiteral("mnuFile"))->menuAction()));

    // Closing and building again stands for a restart: the old window and Gui are destroyed, and
    // the new ones read the stored interface.
    ribbon.close();
    ribbon.build();
    ASSERT_NE(ribbonOf(*ribbon.window), nullptr);
    EXPECT_EQ(ribbonOf(*ribbon.window)->objectName(), QStringLiteral("norviaTitanRibbonBar"));
}

TEST_F(Switching, NoStoresNothing)
{
    // The stored theme differs from the one a Yes would write, so an unwanted write would show in
    // either key.
    store(QStringLiteral("Classic"), QStringLiteral("Office2016White"));
    ribbon.build();
    dialogs.answer = [](const gui::DialogRequest &) { return answer(QMessageBox::No); };
    ribbon.gui->actionManager()->actionByName(gui::ActionIds::SwitchToRibbon)->trigger();
    ASSERT_EQ(dialogs.requestsTitled(QStringLiteral("Смена интерфейса")).size(), 1);
    EXPECT_EQ(iniValue(ribbon.settings(), "UsingTypeInterface"), QStringLiteral("Classic"));
    EXPECT_EQ(iniValue(ribbon.settings(), "TitanInterfaceStyle"), QStringLiteral("Office2016White"));
}

TEST_F(Switching, TheClassicItemStoresClassicAndAsksForARestart)
{
    store(QStringLiteral("Titan"), QStringLiteral("Office2010Silver"));
    ribbon.build();
    QAction *classic = themeItem(*ribbon.window, QStringLiteral("Классический интерфейс"));
    ASSERT_NE(classic, nullptr);
    classic->trigger();
    const auto boxes = dialogs.requestsTitled(QStringLiteral("Смена интерфейса"));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes.first().text, QStringLiteral("Чтобы изменения вступили в силу, перезапустите приложение"));
    EXPECT_EQ(iniValue(ribbon.settings(), "UsingTypeInterface"), QStringLiteral("Classic"));
    // The choice is stored, yet the open window keeps its ribbon until it is rebuilt below.
    EXPECT_NE(ribbonOf(*ribbon.window), nullptr);

    ribbon.close();
    ribbon.build();
    EXPECT_EQ(ribbonOf(*ribbon.window), nullptr);
    EXPECT_NE(ribbon.window->findChild<QMenu *>(QStringLiteral("mnuFile")), nullptr);
}

// Adds nothing to the base; it gives the theme tests a suite name of their own.
class Themes : public Switching
{
};

TEST_F(Themes, BlackSwitchesBothThemesAtOnceAndIsStored)
{
    store(QStringLiteral("Titan"), QStringLiteral("Office2010Silver"));
    ribbon.build();
    auto *style = qobject_cast<NorviaRibbonStyle *>(QApplication::style());
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(style->theme(), 5);
    themeItem(*ribbon.window, QStringLiteral("Черная"))->trigger();
    EXPECT_EQ(iniValue(ribbon.settings(), "TitanInterfaceStyle"), QStringLiteral("Office2016Black"));
    EXPECT_EQ(iniValue(ribbon.settings(), "UsingTypeInterface"), QStringLiteral("Titan"));
    EXPECT_EQ(theme::interfaceTheme(), 0);
    // The pointer fetched before the trigger is used again: the theme changes within the installed
    // style object, from 5 to 14, and no new window is needed.
    EXPECT_EQ(style->theme(), 14);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window),
              style->getThemeColor(QStringLiteral("Palette"), QStringLiteral("Window")));

    // The default item stores Office2010Silver, which brings the style back to 5 and the interface
    // theme to 1.
    themeItem(*ribbon.window, QStringLiteral("По умолчанию"))->trigger();
    EXPECT_EQ(iniValue(ribbon.settings(), "TitanInterfaceStyle"), QStringLiteral("Office2010Silver"));
    EXPECT_EQ(theme::interfaceTheme(), 1);
    EXPECT_EQ(style->theme(), 5);
}

TEST_F(Themes, TheStoredThemeChecksItsFirstItem)
{
    // Each row gives a stored name and what must follow from it. Office2016Black, for instance,
    // yields style theme 14, interface theme 0 and one checked item, while Office2007Blue is
    // applied as theme 0 but checks no item.
    const struct
    {
        const char *stored;
        int kitTheme;
        int interfaceTheme;
        QStringList checked;
    } cases[] = {
        {"Office2010Silver", 5, 1, {QStringLiteral("Серая")}},
        {"Office2016White", 12, 1, {QStringLiteral("Белая")}},
        {"Office2016Black", 14, 0, {QStringLiteral("Черная")}},
        {"Office2007Blue", 0, 1, {}},
    };
    for (const auto &c : cases) {
        // Adds the stored name to failure messages, since all rows share the same checks.
        SCOPED_TRACE(c.stored);
        store(QStringLiteral("Titan"), QLatin1String(c.stored));
        ribbon.build();
        auto *style = qobject_cast<NorviaRibbonStyle *>(QApplication::style());
        ASSERT_NE(style, nullptr);
        EXPECT_EQ(style->theme(), c.kitTheme);
        EXPECT_EQ(theme::interfaceTheme(), c.interfaceTheme);
        EXPECT_EQ(checkedThemeItems(*ribbon.window), c.checked);
        // Ends the round by destroying the window and resetting the style, so the next row does
        // not see the previous theme.
        ribbon.close();
    }
}
