// "ManagePlugins" lists the plug-ins found with their texts in the
// interface language (else Russian), state and load errors; only those not
// hidden can be switched off, which OK writes for the next start.

#include <norvia/gui/PluginsDialog.h>
#include <norvia/testing/TestSupport.h>

#include <QDir>
#include <QSettings>
#include <QTableWidget>

#include <gtest/gtest.h>

namespace norvia::gui {
namespace {

// Builds a plug-in record whose names and file path derive from the id. The name is given in two
// languages but the description in Russian only, so a dialog in English has to fall back for it.
plugin::PluginInfo info(const char *id, bool hidden, bool loaded, QStringList errors = {})
{
    plugin::PluginInfo made;
    made.id = QString::fromLatin1(id);
    made.displayName = {{QStringLiteral("ru"), QStringLiteral("Модуль %1").arg(made.id)},
                        {QStringLiteral("en"), QStringLiteral("Module %1").arg(made.id)}};
    made.description = {{QStringLiteral("ru"), QStringLiteral("Описание")}};
    made.hidden = hidden;
    made.loaded = loaded;
    made.fileName = QStringLiteral("/plugins/lib%1.so").arg(made.id);
    made.errors = std::move(errors);
    return made;
}

TEST(PluginsDialog, ListsThePluginsAndSwitchesOffOnlyThoseNotHidden)
{
    // An ini file in a scratch directory keeps the test away from the user's real settings.
    QSettings settings(QDir(norvia::testing::newScratchDir()).filePath(QStringLiteral("s.ini")), QSettings::IniFormat);
    // Stored before the dialog is built, because the dialog takes the initial check marks from it.
    settings.setValue(PluginsDialog::DisabledPluginsKey, QStringList{QStringLiteral("Other")});
    // Two hidden plug-ins, then two that are not; the row numbers below follow this order.
    const QVector<plugin::PluginInfo> plugins = {info("Ours", true, true),
                                                 info("Broken", true, false, {QStringLiteral("cannot start")}),
                                                 info("Other", false, false), info("Extra", false, true)};
    PluginsDialog dialog(plugins, QStringLiteral("en"), settings);
    QTableWidget *table = dialog.table();
    ASSERT_EQ(table->rowCount(), 4);
    EXPECT_EQ(table->item(0, 0)->text(), QStringLiteral("Module Ours"));
    EXPECT_EQ(table->item(0, 1)->text(), QStringLiteral("Описание")) << "no English description: the Russian one";
    EXPECT_EQ(table->item(1, 4)->text(), QStringLiteral("cannot start"));
    // Without this flag the user cannot tick or untick the row.
    EXPECT_FALSE(table->item(0, 0)->flags() & Qt::ItemIsUserCheckable) << "part of the program";
    EXPECT_TRUE(table->item(2, 0)->flags() & Qt::ItemIsUserCheckable);
    EXPECT_EQ(table->item(2, 0)->checkState(), Qt::Unchecked) << "switched off before";
    EXPECT_EQ(table->item(3, 0)->checkState(), Qt::Checked);

    // Both free rows are reversed: "Other" goes back on and "Extra" goes off.
    table->item(2, 0)->setCheckState(Qt::Checked);
    table->item(3, 0)->setCheckState(Qt::Unchecked);
    dialog.accept();
    // OK replaces the whole list, so "Other" leaves it as "Extra" enters. "Broken" failed to load
    // but was not switched off, so it is not written either.
    EXPECT_EQ(settings.value(PluginsDialog::DisabledPluginsKey).toStringList(), QStringList{QStringLiteral("Extra")});
}

} // namespace
} // namespace norvia::gui
