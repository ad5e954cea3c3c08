// "Preferences" shows every typed setting but the remembered ones on its
// pages, writes on OK what the controls hold, nothing on Cancel, and keys
// typed on its keys page into "Shortcuts" and the actions at once.

#include <norvia/Gui.h>
#include <norvia/TypedSettings.h>
#include <norvia/gui/ActionManager.h>
#include <norvia/gui/ColorButton.h>
#include <norvia/gui/PreferencesDialog.h>
#include <norvia/testing/TestSupport.h>

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QSpinBox>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <set>

namespace norvia::gui {
namespace {

using Key = DefaultSettingsList::Key;

class Preferences : public ::testing::Test
{
protected:
    Gui gui;
    // A new scratch file for each test, so nothing is stored at first and every value read is a
    // default.
    TypedSettings settings{QDir(norvia::testing::newScratchDir()).filePath(QStringLiteral("settings.ini")), nullptr};
};

TEST_F(Preferences, ThePagesShowEveryTypedSettingButTheRememberedOnesOnce)
{
    // Remembered values, a deprecated key, the scripting layer's list and the keys (their own page).
    const std::set<int> hidden = {39, 41, 45, 46, 47, 48, 49, 51, 52, 53, 57};
    // A multiset, so a key placed on two pages counts 2 and fails, where a plain set would hide
    // the repeat.
    std::multiset<int> shown;
    for (const auto &page : PreferencesDialog::pages())
        for (Key key : page.second)
            shown.insert(key);
    // Runs over all key numbers, not just those on the pages. A newly added key therefore fails
    // here until it is put on a page or listed as hidden.
    for (int key = 0; key < DefaultSettingsList::SettingsCount; ++key)
        EXPECT_EQ(shown.count(key), hidden.count(key) ? 0u : 1u) << DefaultSettingsList().name(Key(key)).toStdString();

    const PreferencesDialog dialog(settings, gui.actionManager());
    // These keys have a control that shows the value but cannot be edited.
    for (Key key : {Key::PenCatalogDefault, Key::BrushCatalogDefault, Key::SymbolCatalogDefault}) {
        ASSERT_TRUE(dialog.control(key));
        EXPECT_FALSE(dialog.control(key)->isEnabled()) << "read-only";
    }
    ASSERT_TRUE(dialog.control(Key::SnapSensitiveRadius));
    // Nothing has been stored, so 5 is the default; the tool tip mentions it too.
    EXPECT_EQ(qobject_cast<QSpinBox *>(dialog.control(Key::SnapSensitiveRadius))->value(), 5);
    EXPECT_TRUE(dialog.control(Key::SnapSensitiveRadius)->toolTip().contains(QLatin1Char('5')));
}

TEST_F(Preferences, OkWritesTheControlsAndCancelNothing)
{
    settings.setValue(Key::DistancePrecision, 4);
    // The same edits serve both dialogs, so the two runs differ only in how the dialog is closed.
    const auto edit = [](PreferencesDialog &dialog) {
        qobject_cast<QSpinBox *>(dialog.control(Key::SnapSensitiveRadius))->setValue(9);
        qobject_cast<QCheckBox *>(dialog.control(Key::RulerModeSpherical))->setChecked(false);
        qobject_cast<ButtonWithColor *>(dialog.control(Key::RulerColorLine))->setColor(QColor(Qt::green));
        qobject_cast<QLineEdit *>(dialog.control(Key::DefaultCoordSystem))->setText(QStringLiteral("epsg:2154"));
        qobject_cast<QLineEdit *>(dialog.control(Key::PhysicalScreenSize))->setText(QStringLiteral("not a size"));
    };
    {
        PreferencesDialog dialog(settings, gui.actionManager());
        EXPECT_EQ(qobject_cast<QSpinBox *>(dialog.control(Key::DistancePrecision))->value(), 4) << "the stored value";
        edit(dialog);
        dialog.reject();
    }
    EXPECT_EQ(settings.value(Key::SnapSensitiveRadius).toInt(), 5) << "Cancel writes nothing";
    // The value alone would not tell, since writing the default 5 would read the same; the key
    // itself must be absent.
    EXPECT_FALSE(settings.contains(DefaultSettingsList().name(Key::SnapSensitiveRadius)));

    // A new dialog, filled from the settings the cancelled one left untouched.
    PreferencesDialog dialog(settings, gui.actionManager());
    edit(dialog);
    dialog.accept();
    EXPECT_EQ(settings.value(Key::SnapSensitiveRadius).toInt(), 9);
    EXPECT_FALSE(settings.value(Key::RulerModeSpherical).toBool());
    EXPECT_EQ(settings.value(Key::RulerColorLine).value<QColor>(), QColor(Qt::green));
    EXPECT_EQ(settings.value(Key::DefaultCoordSystem).toString(), QStringLiteral("epsg:2154"));
    // This control was not edited, and the value stored at the start survives the OK.
    EXPECT_EQ(settings.value(Key::DistancePrecision).toInt(), 4);
    EXPECT_FALSE(settings.contains(DefaultSettingsList().name(Key::PhysicalScreenSize)))
        << "a text that is no size keeps the stored value";
    // Only changed controls are written, so a key the user never touched keeps following its
    // default.
    EXPECT_FALSE(settings.contains(DefaultSettingsList().name(Key::UseAntialiasing))) << "unchanged keys stay unset";
}

TEST_F(Preferences, KeysTypedOnTheKeysPageGoToShortcutsAndTheActionAtOnce)
{
    // Registered before the dialog is built, so that its keys page has a row for it. The action
    // itself does nothing.
    QAction *action = gui.actionManager()->addAction(QIcon(), QStringLiteral("Probe"), QStringLiteral("ProbeAction"),
                                                     nullptr, [] {});
    ASSERT_TRUE(action);
    PreferencesDialog dialog(settings, gui.actionManager());
    QTableWidget *table = dialog.shortcutTable();
    // Stays -1 when no row matches, which the assertion below turns into a failure before the
    // table is indexed. Rows are found by the action's id in column 0, not by its visible text
    // "Probe".
    int row = -1;
    for (int each = 0; each < table->rowCount(); ++each)
        if (table->item(each, 0)->text() == QStringLiteral("ProbeAction"))
            row = each;
    ASSERT_GE(row, 0);
    // Column 2 holds the key sequence as text; setting the item stands in for the user typing it.
    table->item(row, 2)->setText(QStringLiteral("Ctrl+Alt+K"));
    dialog.accept();
    EXPECT_EQ(action->shortcut(), QKeySequence(QStringLiteral("Ctrl+Alt+K")));
    // The setting is a hash from action id to key text, so the entry is looked up by
    // "ProbeAction".
    EXPECT_EQ(settings.value(Key::Shortcuts).toHash().value(QStringLiteral("ProbeAction")).toString(),
              QStringLiteral("Ctrl+Alt+K"));
}

} // namespace
} // namespace norvia::gui
