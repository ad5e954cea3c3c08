// A script's button as the extensions it hands the application: a plain
// action, a ribbon placement with the size twice then -1, -1, nothing new
// for an action the application has; removal unloads them and deletes the
// action at the next turn; withdrawing an application action's placements
// tells the ribbon once per placement and keeps the action. And the
// progress flags a script's dialog gets.

#include <norvia/Gui.h>
#include <norvia/concurrent/ProgressHandler.h>
#include <norvia/gui/ActionManager.h>
#include <norvia/gui/Progress.h>
#include <norvia/gui/RibbonExtension.h>
#include <norvia/plugin/ExtensionManager.h>
#include <norvia/python/concurrent/ShadowTask.h>
#include <norvia/python/gui/ShadowGui.h>
#include <norvia/python/gui/ShadowMenuBar.h>
#include <norvia/python/gui/ShadowWidgets.h>

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QPointer>

#include <memory>

using norvia::python::gui::ShadowGui;
using norvia::python::gui::ShadowMenuBar;

namespace {

// Class names in load order, next to the placements found in the ribbon extensions among them. A
// plain action extension adds a kind but no placement, so the lists can differ in length.
struct Loaded
{
    QStringList kinds;
    QList<norvia::gui::RibbonExtension::Action> placements;
};

// What the extension manager holds beyond `before`.
Loaded loadedSince(const norvia::Gui &gui, int before)
{
    // Counting from the earlier size works because new extensions are appended. Nothing may be
    // unloaded between taking that size and this call, or the index would skip new entries.
    Loaded loaded;
    const auto extensions = gui.extensionManager()->extensions();
    for (int i = before; i < extensions.size(); ++i) {
        loaded.kinds << QString::fromLatin1(extensions[i]->metaObject()->className());
        if (auto *ribbon = qobject_cast<norvia::gui::RibbonExtension *>(extensions[i]))
            loaded.placements << ribbon->actions();
    }
    return loaded;
}

class MenuBar : public ::testing::Test
{
protected:
    // The object name serves as the action's id, which the placements are later checked against.
    // The Gui is the parent, so an action that a test never removes is still deleted with it.
    QAction *scriptAction(const QString &name)
    {
        auto *action = new QAction(QStringLiteral("Скрипт"), &gui);
        action->setObjectName(name);
        return action;
    }

    // The order of these three matters: the shadow takes a pointer to the Gui and the bar one to
    // the shadow. Members are destroyed in reverse, so none of them outlives what it points to.
    norvia::Gui gui;
    ShadowGui shadow{&gui};
    ShadowMenuBar bar{&shadow};
};

TEST_F(MenuBar, LoadsTheActionThePlacementOrOnlyThePlacement)
{
    // Registered before the cases run, because the rows named appOpen look this action up in the
    // manager.
    gui.actionManager()->addAction(QIcon(), QStringLiteral("Открыть"), QStringLiteral("appOpen"), &gui, [] {});
    // The rows cover both choices: whether the application already has the action, and whether a
    // tab is given. A tab adds a ribbon extension, and an unknown action adds an action extension
    // after it. A known action without a tab therefore loads nothing.
    const struct
    {
        QString name;
        QString tab;
        int size;
        QStringList kinds;
    } cases[] = {
        {QStringLiteral("scriptPlain"), QString(), 1, {QStringLiteral("norvia::gui::ActionExtension")}},
        {QStringLiteral("scriptPlaced"), QStringLiteral("Scripts"), 3,
         {QStringLiteral("norvia::gui::RibbonExtension"), QStringLiteral("norvia::gui::ActionExtension")}},
        {QStringLiteral("appOpen"), QStringLiteral("Scripts"), 1, {QStringLiteral("norvia::gui::RibbonExtension")}},
        {QStringLiteral("appOpen"), QString(), 1, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name.toStdString() + " " + c.tab.toStdString());
        // Taken anew for each row, since the extensions of earlier rows stay loaded.
        const int before = gui.extensionManager()->extensions().size();
        // For appOpen the manager's own object is passed. A new action under the same name would
        // test another situation.
        QAction *action = c.name == QLatin1String("appOpen") ? gui.actionManager()->actionByName(c.name)
                                                             : scriptAction(c.name);
        bar.add_button(action, nullptr, c.tab, QStringLiteral("Скрипты"), QStringLiteral("Tools"),
                       QStringLiteral("Инструменты"), QString(), c.size);
        const Loaded loaded = loadedSince(gui, before);
        EXPECT_EQ(loaded.kinds, c.kinds);
        // Without a tab there is no placement to look at; the comparison of kinds has already
        // covered the row.
        if (c.tab.isEmpty())
            continue;
        ASSERT_EQ(loaded.placements.size(), 1);
        const auto &placement = loaded.placements.first();
        EXPECT_EQ(placement.name, c.name);
        EXPECT_EQ(placement.tab, c.tab);
        // The placement carries the group's id, not the title passed right after it.
        EXPECT_EQ(placement.group, QStringLiteral("Tools"));
        // For scriptPlaced with size 3 the four numbers are 3, 3, -1, -1.
        EXPECT_EQ(QVector<int>({placement.row, placement.column, placement.style, placement.span}),
                  QVector<int>({c.size, c.size, -1, -1}));
    }
}

TEST_F(MenuBar, RemoveUnloadsAndDeletesTheActionAtTheNextTurn)
{
    const int before = gui.extensionManager()->extensions().size();
    // The guarded pointer turns null when the action is destroyed, so the test can watch the
    // deletion without touching freed memory.
    QPointer<QAction> action(scriptAction(QStringLiteral("scriptGone")));
    bar.add_button(action, nullptr, QStringLiteral("Scripts"), QString(), QStringLiteral("Tools"), QString(), QString());
    // A new action with a tab counts twice: one extension for the placement and one for the
    // action.
    ASSERT_EQ(gui.extensionManager()->extensions().size(), before + 2);
    bar.remove(action);
    EXPECT_EQ(gui.extensionManager()->extensions().size(), before);
    EXPECT_FALSE(action.isNull()) << "deleted later, not in the call";
    // Delivers the pending deferred deletions at once, without an event loop. Without this call
    // the action would still be alive at the next check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(action.isNull());

    // Removal also deletes an action that was never added, so a caller must not go on using an
    // action after handing it to remove.
    QPointer<QAction> neverAdded(scriptAction(QStringLiteral("scriptNever")));
    bar.remove(neverAdded);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(neverAdded.isNull());
}

TEST_F(MenuBar, RemoveSystemWithdrawsEachPlacementAndKeepsTheAction)
{
    QAction *open =
        gui.actionManager()->addAction(QIcon(), QStringLiteral("Открыть"), QStringLiteral("appOpen"), &gui, [] {});
    QStringList heard;
    QObject::connect(gui.actionManager(), &norvia::gui::ActionManager::actionRemoved, &gui,
                     [&heard](const QString &id, const QString &tab, const QString &group) {
                         heard << id + QLatin1Char('/') + tab + QLatin1Char('/') + group;
                     });
    const int before = gui.extensionManager()->extensions().size();
    bar.add_button(open, nullptr, QStringLiteral("Scripts"), QString(), QStringLiteral("Tools"), QString(), QString());
    bar.removeSystem(open);
    // One placement was stored, so one signal is expected, carrying the action's id, the tab and
    // the group.
    EXPECT_EQ(heard, QStringList{QStringLiteral("appOpen/Scripts/Tools")});
    EXPECT_EQ(gui.extensionManager()->extensions().size(), before);
    bar.removeSystem(open);
    EXPECT_EQ(heard.size(), 1) << "nothing is stored any more";
    // Flushes deferred deletions before the last check. If removeSystem had scheduled the action
    // for deletion as remove does, it would vanish here and the lookup would no longer find it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(gui.actionManager()->actionByName(QStringLiteral("appOpen")), open);
}

TEST_F(MenuBar, ANullActionIsRefusedBeforeAnythingLoads)
{
    const int before = gui.extensionManager()->extensions().size();
    try {
        bar.add_button(nullptr, nullptr, QStringLiteral("Scripts"), QString(), QStringLiteral("Tools"), QString(),
                       QString());
        // Reached only if add_button returned normally.
        FAIL() << "no error";
    } catch (const std::runtime_error &error) {
        EXPECT_STREQ(error.what(), "Action is not defined for button");
    }
    // The unchanged count shows that the null check comes before either extension is loaded; a
    // later check could leave a placement without an action.
    EXPECT_EQ(gui.extensionManager()->extensions().size(), before);
}

TEST(MenuBarWithoutGui, LoadsNothing)
{
    ShadowGui shadow(nullptr);
    ShadowMenuBar bar(&shadow);
    // No parent this time, so the remove call below is what gets the action deleted, even though
    // there is no Gui to load it into or unload it from.
    QPointer<QAction> action(new QAction(QStringLiteral("Скрипт")));
    bar.add_button(action, nullptr, QStringLiteral("Scripts"), QString(), QStringLiteral("Tools"), QString(), QString());
    bar.remove(action);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(action.isNull());
}

TEST(ScriptProgressDialog, TakesCancelFromBitOneAndPassesBitTwo)
{
    // The bit of value 2 asks for cancel: if it is missing, the framework flags get 1 instead. The
    // bit of value 4 is passed on and others are dropped. So 6 stays 6, 0 becomes 1, 4 becomes 4 +
    // 1 = 5, and 8 becomes 1.
    const struct
    {
        int script;
        int framework;
    } cases[] = {{6, 6}, {1, 1}, {0, 1}, {2, 2}, {4, 5}, {8, 1}};
    // One task serves all rows and is declared outside the loop, so it outlives each dialog built
    // on its progress handler.
    norvia::python::concurrent::ShadowTask task;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.script);
        norvia::python::gui::ShadowProgressSpec spec;
        spec.description = QStringLiteral("Считаю");
        spec.window_title = QStringLiteral("Скрипт");
        spec.flags = c.script;
        // The factory returns a bare pointer, and the test takes ownership so that each dialog is
        // deleted at the end of its round.
        std::unique_ptr<QDialog> dialog(norvia::python::gui::ShadowProgressElementFactory::make_dialog_for_task(&task, spec));
        auto *element = qobject_cast<norvia::gui::ProgressElement *>(dialog.get());
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(element->spec().flags, c.framework);
        // The dialog must use the task's own handler; with another one it would not follow the
        // task's progress.
        EXPECT_EQ(element->progressHandler(), task.progress_handler());
        EXPECT_EQ(element->text(), spec.description);
        EXPECT_EQ(element->windowTitle(), spec.window_title);
    }
}

} // namespace
