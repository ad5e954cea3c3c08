// The coordinate-system chooser over the shipped catalogue, and the
// coordinate-system button that runs it.

#include <norvia/gui/ChooseCoordSystemDialog.h>
#include <norvia/gui/DialogAnswerer.h>
#include <norvia/gui/OrvexButton.h>

#include <norvia/cs/CoordSystem.h>
#include <norvia/cs/TorvelCoordSystem.h>
#include <norvia/testing/ShippedCoordSystems.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>

using namespace norvia;

namespace {

// Searches the dialog's children at any depth by object name. The result is dereferenced at once,
// so the name must stay the one the dialog gives its tree.
QTreeWidget &tree(gui::ChooseCoordSystemDialog &dialog)
{
    return *dialog.findChild<QTreeWidget *>(QStringLiteral("coordSystemTree"));
}

// Asks for the standard button rather than a label, so the interface language does not matter.
QPushButton &okButton(gui::ChooseCoordSystemDialog &dialog)
{
    return *dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
}

// The entry of the catalogue whose name starts with `name`.
QTreeWidgetItem *entry(gui::ChooseCoordSystemDialog &dialog, const QString &name)
{
    // The recursive search also matches the categories, which are top-level items without a
    // parent; the loop skips them and takes the first real entry. With no match the result is
    // null.
    const auto found = tree(dialog).findItems(name, Qt::MatchStartsWith | Qt::MatchCaseSensitive | Qt::MatchRecursive);
    for (QTreeWidgetItem *item : found)
        if (item->parent())
            return item;
    return nullptr;
}

// Only the beginning of the entry's name, which is why it is compared with startsWith and looked
// up by prefix.
const char *const Zone37 = "UTM Zone 37, Northern Hemisphere (WGS 84)";

} // namespace

TEST(ChooseCoordSystemDialog, ListsTheCatalogueAndOpensOnTheGivenSystem)
{
    const auto factory = norvia::testing::shippedFactory();
    // The factory's own list is the expected content: one top-level item per category in the same
    // order, with as many children as the category has entries.
    const cs::CoordSystemDirParamsList categories = factory->torvelCoordSystem()->projectionList();
    gui::ChooseCoordSystemDialog dialog(factory->createFromEpsg(32637));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Выбор системы координат"));
    // The loop below indexes the tree by category, so a differing count has to stop the test here.
    ASSERT_EQ(tree(dialog).topLevelItemCount(), categories.size());
    for (int c = 0; c < categories.size(); ++c) {
        EXPECT_EQ(tree(dialog).topLevelItem(c)->text(0), categories[c].name);
        EXPECT_EQ(tree(dialog).topLevelItem(c)->childCount(), categories[c].entries.size());
    }
    ASSERT_NE(tree(dialog).currentItem(), nullptr);
    // The dialog was given a system made from the code 32637, not a tree item, so it had to find
    // the matching entry itself.
    EXPECT_TRUE(tree(dialog).currentItem()->text(0).startsWith(QLatin1String(Zone37)));
    EXPECT_TRUE(okButton(dialog).isEnabled());

    // A category is no choice; an entry is.
    tree(dialog).setCurrentItem(tree(dialog).topLevelItem(0));
    // Moving the selection to a category must switch OK off again; it was enabled for the entry
    // the dialog opened on.
    EXPECT_FALSE(okButton(dialog).isEnabled());
    QTreeWidgetItem *mercator = entry(dialog, QStringLiteral("Mercator (WGS 84)"));
    ASSERT_NE(mercator, nullptr);
    tree(dialog).setCurrentItem(mercator);
    EXPECT_TRUE(okButton(dialog).isEnabled());
    const cs::CoordSystemPtr chosen = dialog.chosenCoordSystem();
    ASSERT_NE(chosen, nullptr);
    // The item carries its category and entry numbers under two data roles, and getProj takes that
    // pair to fetch the catalogue's own system for comparison.
    const cs::CoordSystemPtr shared = factory->torvelCoordSystem()->getProj(
        mercator->data(0, gui::ChooseCoordSystemDialog::CategoryRole).toInt(),
        mercator->data(0, gui::ChooseCoordSystemDialog::EntryRole).toInt());
    // An equal system of the caller's own, named as the entry.
    EXPECT_NE(chosen, shared);
    EXPECT_TRUE(chosen->isEqual(shared));
    EXPECT_EQ(chosen->description(), shared->description());
}

TEST(ChooseCoordSystemDialog, WithoutAnEntryTheGivenSystemStays)
{
    const auto factory = norvia::testing::shippedFactory();
    // Not in the catalogue: nothing is current, and the choice is the given system.
    const cs::CoordSystemPtr odd = factory->createFromPrj(
        QStringLiteral("CoordSys Earth Projection 8, 104, \"m\", 41.5, 0, 0.9996, 500000, 0"));
    gui::ChooseCoordSystemDialog dialog(odd);
    EXPECT_EQ(tree(dialog).currentItem(), nullptr);
    EXPECT_FALSE(okButton(dialog).isEnabled());
    // Compares pointers: the choice is the very object passed in, not an equal copy.
    EXPECT_EQ(dialog.chosenCoordSystem(), odd);
    // A null start is allowed and stays null as the choice.
    gui::ChooseCoordSystemDialog none(nullptr);
    EXPECT_EQ(none.chosenCoordSystem(), nullptr);
}

TEST(OrvexButton, ClickChoosesTheSystemInTheChooser)
{
    const auto factory = norvia::testing::shippedFactory();
    const struct {
        const char *label;
        bool accept;
        bool chosen; // the zone 37 system ends on the button
    } cases[] = {{"accepted", true, true}, {"cancelled", false, false}};
    // Both cases select the zone 37 entry in the chooser and differ only in the answer, so the
    // cancelled one shows that a selection alone changes nothing.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        gui::OrvexButton button;
        button.setText(QStringLiteral("Проекция..."));
        const cs::CoordSystemPtr start = factory->createFromEpsg(4326);
        button.setCoordSystem(start);
        // Made after the starting system is set, so that call cannot add to the count.
        QSignalSpy updated(&button, &gui::OrvexButton::coordSystemUpdated);
        QString title;
        // Called while click() is still running, when the chooser exists as a child of the button.
        // The entry can thus be selected before the answer closes the dialog.
        const gui::ScopedDialogAnswerer answerer([&](const gui::DialogRequest &request) {
            title = request.title;
            auto *dialog = button.findChild<gui::ChooseCoordSystemDialog *>();
            // An ASSERT would not compile here, because it returns without a value and this lambda
            // returns an answer; hence the plain check and the `if` after it.
            EXPECT_NE(dialog, nullptr);
            if (dialog)
                tree(*dialog).setCurrentItem(entry(*dialog, QLatin1String(Zone37)));
            gui::DialogAnswer answer;
            answer.button = c.accept ? QDialog::Accepted : QDialog::Rejected;
            return answer;
        });
        button.click();
        EXPECT_EQ(title, QStringLiteral("Выбор системы координат"));
        EXPECT_EQ(updated.count(), c.chosen ? 1 : 0);
        if (c.chosen) {
            ASSERT_NE(button.coordSystem(), nullptr);
            // Compared by value with a newly made system, since the button holds an object of its
            // own.
            EXPECT_TRUE(button.coordSystem()->isEqual(factory->createFromEpsg(32637)));
            EXPECT_TRUE(button.text().startsWith(QLatin1String(Zone37))) << button.text().toStdString();
        } else {
            // After a cancel the button must still hold the same object it started with.
            EXPECT_EQ(button.coordSystem(), start);
        }
    }
}
