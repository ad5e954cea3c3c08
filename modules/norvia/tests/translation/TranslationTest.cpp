// A translation changes the window's texts in the contexts they belong to.

#include "../support/WindowTestSupport.h"

#include <norvia/gui/ActionIds.h>
#include <norvia/gui/ActionManager.h>

#include <QCoreApplication>
#include <QMenu>
#include <QTranslator>

using namespace norvia;
using namespace norvia::testing;
namespace ids = norvia::gui::ActionIds;

TEST(MainWindowTranslationTest, TestTranslationReplacesTheTextsOfEachContext)
{
    QTranslator translator;
    ASSERT_TRUE(translator.load(QStringLiteral(":/testtranslations/norvia_test.qm")));
    QCoreApplication::installTranslator(&translator);
    {
        AnsweredDialogs dialogs;
        Gui gui;
        gui.initialize();
        auto window = makeMainWindow(gui);
        QAction *newMap = gui.actionManager()->actionByName(ids::NewMap);
        EXPECT_EQ(newMap->text(), QStringLiteral("New map..."));
        EXPECT_EQ(newMap->toolTip(), QStringLiteral("Creates a map window"));
        EXPECT_EQ(gui.actionManager()->actionByName(ids::InfoTool)->text(), QStringLiteral("Information"));
        EXPECT_EQ(gui.actionManager()->actionByName(ids::CloseAllWindows)->toolTip(),
                  QStringLiteral("Closes all windows"));
        // Untranslated texts stay as they are.
        EXPECT_EQ(gui.actionManager()->actionByName(ids::NewBrowser)->text(), QStringLiteral("Новый список..."));
        EXPECT_EQ(window->windowTitle(), QStringLiteral("Norvia GIS"));
        EXPECT_EQ(window->findChild<QMenu *>(QStringLiteral("mnuFile"))->title(), QStringLiteral("File"));

        window->processArguments(QStringList{QStringLiteral("/no/such/file.tab")});
        ASSERT_EQ(dialogs.requests.size(), 1);
        EXPECT_TRUE(dialogs.requests.first().text.contains(QStringLiteral("No file /no/such/file.tab")));
    }
    QCoreApplication::removeTranslator(&translator);
}

TEST(MainWindowTranslationTest, ModuleTranslationsAreCompiledIn)
{
    QTranslator translator;
    EXPECT_TRUE(translator.load(QStringLiteral(":/translations/norvia_en.qm")));
}
