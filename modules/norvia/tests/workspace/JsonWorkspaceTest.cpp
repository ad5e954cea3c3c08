// Workspaces reached by JSON: a workspace definition loads the workspace
// through the application's opener, and a workspace's JSON sources open
// through the providers.

#include "../documents/DocumentTestSupport.h"

#include <norvia/app/MainJsonOpener.h>

#include <norvia/dp/Json.h>
#include <norvia/gui/Menus.h>

#include <QJsonDocument>

using namespace norvia;
using namespace norvia::testing;

namespace {

// Checks the two ways JSON leads into a workspace. The first test saves a workspace from one open
// table, starts a new window and hands a JSON definition of the saved file to MainJsonOpener; the
// second embeds JSON definitions as the sources of a hand-written workspace and loads the string.
// Both then count windows and catalog objects and read the dialogs that were asked for. Those
// counts mean something because restart() leaves a fresh window and an empty request list.
class JsonWorkspaces : public DocumentWindowTest
{
protected:
    // Ends the current window and builds a new one inside the same test. The requests are cleared
    // last, after settle(), so that what starting up asked is not counted against the load that
    // follows.
    void restart()
    {
        TearDown();
        SetUp();
        settle();
        dialogs.requests.clear();
    }

    // Answers an empty list when the window has no such menu, so a "does not contain" check passes
    // on a missing menu too; the test asserts the menu itself first.
    QStringList recentWorkspaces() const
    {
        const auto *menu = window->findChild<gui::RecentFilesMenu *>();
        return menu ? menu->workspaces() : QStringList();
    }

    // A member of the fixture and not of the window, so the saved workspace is still on disk after
    // restart(); the folder goes with the test object.
    QTemporaryDir saved;
};

QString jsonText(const dp::JsonDefinition &definition)
{
    return QString::fromUtf8(QJsonDocument(definition.object()).toJson(QJsonDocument::Compact));
}

} // namespace

TEST_F(JsonWorkspaces, AWorkspaceDefinitionLoadsItAndAddsTheRecentFile)
{
    // One table gives the saved workspace one window and one data object, the two counts checked
    // after each load.
    ASSERT_TRUE(impl()->openFile(dataFile(QStringLiteral("first_table.tab")), gui::NewWindow));
    settle();
    const QString path = saved.filePath(QStringLiteral("набор.mws"));
    impl()->saveWorkspace(path);

    struct Case
    {
        const char *name;
        QString openWith;
    };
    // With a format named the opener is told what the file is; with the null string the key stays
    // unset and the suffix .mws has to decide.
    for (const Case &c : {Case{"opened with MWS", QStringLiteral("MWS")}, Case{"by the file's suffix", QString()}}) {
        SCOPED_TRACE(c.name);
        restart();
        // The settings outlive the window: the first case's entry goes first.
        auto *menu = window->findChild<gui::RecentFilesMenu *>();
        ASSERT_NE(menu, nullptr);
        menu->removeRecentFile(path);
        // Without this check an entry left from before could satisfy the last check on the recent
        // files though the load added nothing.
        ASSERT_FALSE(recentWorkspaces().contains(path));
        dp::JsonDefinition definition;
        dp::JsonController::setSource(definition, path);
        if (!c.openWith.isEmpty())
            dp::JsonController::setOpenWith(definition, c.openWith);
        // Built inside the loop because it takes the window and the extensions of the current run,
        // which restart() has just replaced.
        MainJsonOpener opener(impl());
        opener.registerExtensions(*gui->extensionManager());
        EXPECT_EQ(opener.open(definition, gui.get(), impl()->dataCatalog()), 1);
        settle();
        EXPECT_EQ(windows()->subWindows().size(), 1);
        EXPECT_EQ(impl()->dataCatalog()->allDataObjectRefs().size(), 1);
        EXPECT_TRUE(recentWorkspaces().contains(path)) << recentWorkspaces().join(' ').toStdString();
        EXPECT_TRUE(dialogs.requests.isEmpty());
    }
}

TEST_F(JsonWorkspaces, JsonSourcesOpenAndAnUnreadableOneIsALoadErrorNamingIt)
{
    dp::JsonDefinition table;
    dp::JsonController::setSource(table, dataFile(QStringLiteral("first_table.tab")));
    // Source 2 holds JSON that stops after the colon, so it cannot be parsed. Source 1 is escaped
    // because its JSON becomes the text of an XML element. Each source has its own window, so the
    // broken one should cost window 4 and leave window 3.
    const QString workspace =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Workspace version=\"1\"><Sources>"
                       "<Source id=\"1\" kind=\"Json\" name=\"таблица\">%1</Source>"
                       "<Source id=\"2\" kind=\"Json\" name=\"сломанный\">{\"source\": </Source>"
                       "</Sources><Maps/><Windows>"
                       "<Window id=\"3\" kind=\"Table\" source=\"1\" x=\"0\" y=\"0\" width=\"300\" height=\"200\" state=\"0\"/>"
                       "<Window id=\"4\" kind=\"Table\" source=\"2\" x=\"0\" y=\"0\" width=\"300\" height=\"200\" state=\"0\"/>"
                       "</Windows></Workspace>")
            .arg(jsonText(table).toHtmlEscaped());
    impl()->openWorkspaceFromString(workspace);
    settle();
    EXPECT_EQ(windows()->subWindows().size(), 1);
    ASSERT_EQ(impl()->dataCatalog()->allDataObjectRefs().size(), 1);
    const auto boxes = dialogs.requestsTitled(QStringLiteral("Ошибки при загрузке рабочего набора"));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes.first().text.contains(QStringLiteral("сломанный"))) << boxes.first().text.toStdString();
}
