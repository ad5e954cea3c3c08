// Workspaces saved from the main window reopen the same data and windows in
// a fresh window and save to the same bytes; moved files are located, and a
// broken document opens nothing.

#include "../documents/DocumentTestSupport.h"
#include "WorkspaceFiles.h"

#include <norvia/DefaultSettingsList.h>
#include <norvia/TypedSettings.h>
#include <norvia/gui/mxp/Workspace.h>
#include <norvia/render/Layer.h>

#include <QCoreApplication>
#include <QFile>
#include <QMdiSubWindow>
#include <QProcess>
#include <QRegularExpression>

using namespace norvia;
using namespace norvia::testing;

namespace {

// Compares what a window shows before and after a workspace goes through a save and a load. Each
// test starts by opening known data files, usually through openFixture(), and most then save the
// workspace to a file or a string. restart() replaces the main window, the workspace or an altered
// copy is loaded, and windowFacts() and catalogNames() or plain counts are checked. The snapshots
// hold values and no pointers, so they stay usable after the window they came from is gone.
// Scripted answers in dialogs stand in for the user, and its recorded requests show what was
// asked.
struct LayerFacts
{
    QString name;
    bool visible;
    bool operator==(const LayerFacts &o) const { return name == o.name && visible == o.visible; }
};

// One subwindow as a value. A window that is not a map view keeps no layers, a null center and
// scale 0, so for a table only title, geometry and the minimized state can differ.
struct WindowFacts
{
    QString title;
    QRect geometry;
    bool minimized;
    QList<LayerFacts> layers;
    QPointF center;
    double scale;
    // Layers compare in list order, so the same layers stacked differently count as a difference.
    // Scale is compared with no tolerance: a save that rounded it would fail here.
    bool operator==(const WindowFacts &o) const
    {
        return title == o.title && geometry == o.geometry && minimized == o.minimized && layers == o.layers
            && center == o.center && scale == o.scale;
    }
};

// GoogleTest finds this by argument-dependent lookup and uses it when an expectation on
// WindowFacts fails. It prints the number of layers and leaves out their names and the center, so
// two windows that print alike can still be unequal.
void PrintTo(const WindowFacts &f, std::ostream *os)
{
    *os << f.title.toStdString() << " " << f.geometry.x() << "," << f.geometry.y() << " " << f.geometry.width() << "x"
        << f.geometry.height() << (f.minimized ? " min" : "") << " layers " << f.layers.size() << " scale " << f.scale;
}

class Workspaces : public DocumentWindowTest
{
protected:
    // Walks subWindows() in its own order and keeps it, so comparing two results also compares the
    // order of the windows. Tests index into it: after openFixture(), 0 is the renamed map, 1 the
    // map with two layers, 2 the table.
    QList<WindowFacts> windowFacts() const
    {
        QList<WindowFacts> facts;
        for (QWidget *sub : windows()->subWindows()) {
            WindowFacts f{sub->windowTitle(), sub->geometry(), sub->isMinimized(), {}, {}, 0};
            // The cast gives null for a table window, which then keeps the defaults set above.
            if (auto *view = qobject_cast<gui::MapView *>(windows()->getContent(sub))) {
                for (render::Layer *layer : view->map()->layers())
                    f.layers.append({layer->name(), layer->isVisible()});
                f.center = view->mapViewport().center();
                f.scale = view->mapViewport().scale();
            }
            facts.append(f);
        }
        return facts;
    }

    // Names stay in catalog order and are not sorted, so an equality check on two results covers
    // order as well as content.
    QStringList catalogNames() const
    {
        QStringList names;
        for (const auto &ref : impl()->dataCatalog()->allDataObjectRefs())
            names.append(ref->name());
        return names;
    }

    // Two map windows (one renamed and minimized, one with two layers, one
    // hidden, and a moved viewport) and a table window.
    void openFixture()
    {
        // The fixture opens four files into three windows, because all_geoms.tab joins the second
        // map. The counts of 3 windows and 4 catalog names in the tests come from here. The
        // function returns void because the ASSERT macros need that.
        ASSERT_TRUE(impl()->openFile(dataFile(QStringLiteral("first_table.tab")), gui::NewWindow));
        settle();
        // Taken now, while the first map is current; the next file opened in a new window takes
        // that place.
        QWidget *first = windows()->currentSubWindow();
        ASSERT_TRUE(impl()->openFile(dataFile(QStringLiteral("second_table.tab")), gui::NewWindow));
        ASSERT_TRUE(impl()->openFile(dataFile(QStringLiteral("all_geoms.tab")), gui::ActiveWindow));
        settle();
        auto *second = qobject_cast<gui::MapView *>(windows()->getContent(windows()->currentSubWindow()));
        ASSERT_NE(second, nullptr);
        ASSERT_EQ(second->map()->layers().size(), 2);
        // Hiding a layer, then changing scale and center, gives the second map a state that merely
        // adding the same layers again would not reproduce.
        second->map()->layers().at(1)->setVisible(false);
        second->setScale(second->mapViewport().scale() * 1.5);
        second->setCenter(second->mapViewport().center() + QPointF(0.125, -0.25));
        ASSERT_TRUE(impl()->openFile(dataFile(QStringLiteral("aspatial-table.tab")), gui::TableOnly));
        settle();
        // The title mixes Cyrillic with & and angle brackets, which XML text must escape, so a
        // mistake in encoding or escaping shows up as a changed title.
        windows()->setWindowTitle(windows()->getContent(first), QStringLiteral("Мир & <первый>"));
        first->showMinimized();
        // Activation comes after the first window is minimized, so the second map is the current
        // window when a test saves.
        impl()->setActiveSubWindow(static_cast<QWidget *>(second));
        settle();
        ASSERT_EQ(windows()->getContent(windows()->currentSubWindow()), second);
    }

    // Runs the fixture's teardown and setup in the middle of a test to get a new main window.
    // Pointers taken earlier from impl() or windows() must not be used afterwards. The saved
    // folder is a member of this class that neither call touches, so files written there remain
    // for the next load.
    void restart()
    {
        TearDown();
        SetUp();
        settle();
    }

    // Lives as long as the test object, across each restart(), and is deleted with its contents at
    // the end.
    QTemporaryDir saved;
};

} // namespace

TEST_F(Workspaces, ReopenedInAFreshWindowTheyShowTheSameAndSaveTheSameBytes)
{
    openFixture();
    const QList<WindowFacts> before = windowFacts();
    const QStringList catalog = catalogNames();
    ASSERT_EQ(before.size(), 3);
    const QString path = saved.filePath(QStringLiteral("набор.mws"));
    impl()->saveWorkspace(path);
    // Read before the second save, which writes over the same path; this copy in memory is what
    // the later bytes are compared with.
    const QByteArray bytes = readAll(path);
    EXPECT_EQ(schemaErrors(path), QString());
    QString text;
    // Called by name through the meta-object, so the test also fails if the method stops being
    // invokable that way. The direct connection makes the result available as soon as the call
    // returns.
    ASSERT_TRUE(QMetaObject::invokeMethod(impl(), "saveWorkspaceToString", Qt::DirectConnection,
                                          Q_RETURN_ARG(QString, text)));

    restart();
    // Drops requests recorded so far, so the check for load errors sees only what reopening
    // caused.
    dialogs.requests.clear();
    ASSERT_TRUE(QMetaObject::invokeMethod(impl(), "openWorkspace", Qt::DirectConnection, Q_ARG(QString, path)));
    settle();
    EXPECT_TRUE(dialogs.requestsTitled(QStringLiteral("Ошибки при загрузке рабочего набора")).isEmpty());
    EXPECT_EQ(catalogNames(), catalog);
    EXPECT_EQ(windowFacts(), before);
    impl()->saveWorkspace(path);
    EXPECT_EQ(readAll(path), bytes);

    restart();
    ASSERT_TRUE(QMetaObject::invokeMethod(impl(), "openWorkspaceFromString", Qt::DirectConnection, Q_ARG(QString, text)));
    settle();
    EXPECT_EQ(windowFacts(), before);
    EXPECT_EQ(impl()->saveWorkspaceToString(), text);
}

// A separate process shares no memory with this one, so the result cannot lean on state left
// behind here, and output that depended on something set per process, such as Qt's hash seed,
// could come out different.
TEST_F(Workspaces, ReopenedByAFreshProcessTheySaveTheSameBytes)
{
    openFixture();
    // The workspace's name is its path: the other process saves over the same file.
    const QString path = saved.filePath(QStringLiteral("набор.mws"));
    impl()->saveWorkspace(path);
    const QByteArray bytes = readAll(path);
    QProcess resave;
    resave.setProcessChannelMode(QProcess::MergedChannels);
    resave.start(QCoreApplication::applicationDirPath() + QStringLiteral("/norvia_workspace_resave"), {path, path});
    // False after two minutes, and also when the program could not be started.
    ASSERT_TRUE(resave.waitForFinished(120000));
    const QString output = QString::fromLocal8Bit(resave.readAll());
    ASSERT_EQ(resave.exitCode(), 0) << output.right(2000).toStdString();
    // Compared as std::string so that a failure prints readable text.
    EXPECT_EQ(QString::fromUtf8(readAll(path)).toStdString(), QString::fromUtf8(bytes).toStdString());
}

TEST_F(Workspaces, LoadingTheSameWorkspaceTwiceWarnsOnceForTheOpenObjects)
{
    openFixture();
    const QString text = impl()->saveWorkspaceToString();
    NotificationLog log;
    // Loaded without a restart, so all four objects of the fixture are still open. The warning
    // must count 4, and the catalog must stay at 4 names instead of growing to 8.
    impl()->openWorkspaceFromString(text);
    settle();
    const auto warnings = log.titled(QStringLiteral("Ошибки при загрузке рабочего набора"));
    ASSERT_FALSE(warnings.isEmpty());
    EXPECT_EQ(warnings.first().text(), QStringLiteral("Несколько объектов данных (4) уже открыты."));
    EXPECT_EQ(catalogNames().size(), 4);
}

TEST_F(Workspaces, AMovedFileIsLocatedAndAGivenUpOneIsALoadErrorNamingIt)
{
    openFixture();
    const QString path = saved.filePath(QStringLiteral("moved.mws"));
    impl()->saveWorkspace(path);
    restart();
    // The copy is made first, because the loop below deletes the five files of the original table.
    const QString moved = copyTabSet(QStringLiteral("first_table"), QStringLiteral("first_moved"));
    for (const char *suffix : {"tab", "dat", "id", "map", "ind"})
        QFile::remove(dataFile(QStringLiteral("first_table.%1").arg(QLatin1String(suffix))));
    QDir(saved.path()).mkdir(QStringLiteral("start"));
    gui->settings()->setValue(DefaultSettingsList::LastOpenPath, saved.filePath(QStringLiteral("start")) + QLatin1Char('/'));

    const QString title = QStringLiteral("Файл 'first_table.tab' не найден. Укажите его местоположение");
    // Answers only the question about the missing file, with its new place; other requests get an
    // empty reply. It holds title and moved by reference, so both must outlive the load.
    dialogs.answer = [&](const gui::DialogRequest &request) {
        gui::DialogAnswer reply;
        if (request.title == title)
            reply.paths = QStringList{moved};
        return reply;
    };
    impl()->openWorkspace(path);
    settle();
    const auto asked = dialogs.requestsTitled(title);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(QDir(asked.first().directory), QDir(saved.filePath(QStringLiteral("start"))));
    EXPECT_EQ(asked.first().items.value(0), QStringLiteral("first_table.tab"));
    // The folder of the file that was picked replaces the start folder as the last open path.
    EXPECT_EQ(gui->settings()->value(DefaultSettingsList::LastOpenPath).toString(),
              QFileInfo(moved).absolutePath() + QLatin1Char('/'));
    EXPECT_EQ(windows()->subWindows().size(), 3);

    // Given up: the load goes on without what shows only that file.
    restart();
    for (const char *suffix : {"tab", "dat", "id", "map", "ind"})
        QFile::remove(dataFile(QStringLiteral("first_table.%1").arg(QLatin1String(suffix))));
    // With no answer function set, the question about the file goes without a path.
    dialogs.answer = {};
    impl()->openWorkspace(path);
    settle();
    const auto boxes = dialogs.requestsTitled(QStringLiteral("Ошибки при загрузке рабочего набора"));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes.first().text.contains(QStringLiteral("first_table.tab"))) << boxes.first().text.toStdString();
    // The first map showed only the lost table, so 3 windows become 2 and 4 catalog names become
    // 3.
    EXPECT_EQ(windows()->subWindows().size(), 2);
    EXPECT_EQ(catalogNames().size(), 3);
}

TEST_F(Workspaces, BrokenDocumentsOpenNothingAndChangeNoSetting)
{
    openFixture();
    const QString good = impl()->saveWorkspaceToString();
    restart();
    // Marker values that no real load would store, so a write to either setting shows up in the
    // checks below.
    gui->settings()->setValue(DefaultSettingsList::LastOpenPath, QStringLiteral("/keep/open/"));
    gui->settings()->setValue(DefaultSettingsList::LastPathWorkspace, QStringLiteral("/keep/workspace/"));
    QString dangling = good;
    // Points references to source 1 at id 77, leaving the XML well formed but the reference
    // without a target.
    dangling.replace(QStringLiteral("source=\"1\""), QStringLiteral("source=\"77\""));
    QString huge = good;
    // 1e300 is still a readable number but far beyond the range of an int, so it tests the range
    // check and not the parsing.
    huge.replace(QRegularExpression(QStringLiteral("width=\"[0-9.]+\"")), QStringLiteral("width=\"1e300\""));
    const std::vector<std::pair<const char *, QString>> cases = {
        {"not xml", QStringLiteral("{}")},
        {"truncated", good.left(good.size() / 2)},
        {"doctype", QStringLiteral("<?xml version=\"1.0\"?><!DOCTYPE Workspace [<!ENTITY e \"x\">]>") + good.mid(good.indexOf(QStringLiteral("<Workspace")))},
        {"dangling source", dangling},
        {"huge width", huge},
    };
    for (const auto &[name, input] : cases) {
        SCOPED_TRACE(name);
        // The altered inputs depend on how attributes are spelled in the saved text. If a
        // replacement matched nothing, the input would equal the good document, and this stops the
        // test there.
        ASSERT_NE(input, good);
        const QString path = saved.filePath(QStringLiteral("broken.mws"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(input.toUtf8());
        file.close();
        // Set anew on each pass, since it refers to the path of that pass.
        dialogs.answer = [&](const gui::DialogRequest &request) {
            gui::DialogAnswer reply;
            if (request.kind == gui::DialogRequest::OpenFile)
                reply.paths = QStringList{path};
            return reply;
        };
        // Each input goes in both ways, as a file picked in the dialog and as a string, and both
        // must throw. The window is not restarted between cases, so anything one case left open
        // would be found by the checks below.
        EXPECT_THROW(impl()->openWorkspace(), gui::mxp::WorkspaceError);
        EXPECT_THROW(impl()->openWorkspaceFromString(input), gui::mxp::WorkspaceError);
        settle();
        EXPECT_TRUE(catalogNames().isEmpty());
        EXPECT_TRUE(windows()->subWindows().isEmpty());
        EXPECT_EQ(gui->settings()->value(DefaultSettingsList::LastOpenPath).toString(), QStringLiteral("/keep/open/"));
        EXPECT_EQ(gui->settings()->value(DefaultSettingsList::LastPathWorkspace).toString(),
                  QStringLiteral("/keep/workspace/"));
    }
}

TEST_F(Workspaces, TheCommandsAskWithTheirFiltersAddTheSuffixAndRememberOnlySuccess)
{
    openFixture();
    const QString typed = saved.filePath(QStringLiteral("без суффикса"));
    dialogs.answer = [&](const gui::DialogRequest &request) {
        gui::DialogAnswer reply;
        // Saving gets the name without a suffix, while opening gets it with .mws, the file the
        // save is expected to have made.
        if (request.kind == gui::DialogRequest::SaveFile || request.kind == gui::DialogRequest::OpenFile)
            reply.paths = QStringList{request.kind == gui::DialogRequest::SaveFile ? typed : typed + QStringLiteral(".mws")};
        return reply;
    };
    impl()->saveWorkspace();
    const auto save = dialogs.requestsTitled(QStringLiteral("Сохранение рабочего набора"));
    ASSERT_EQ(save.size(), 1);
    EXPECT_EQ(save.first().items, QStringList{QStringLiteral("Файлы рабочего набора (*.mws)")});
    EXPECT_TRUE(QFileInfo::exists(typed + QStringLiteral(".mws")));
    EXPECT_EQ(gui->settings()->value(DefaultSettingsList::LastPathWorkspace).toString(), saved.path() + QLatin1Char('/'));

    restart();
    // Emptied so that the value checked after opening can only come from the open, not from the
    // earlier save.
    gui->settings()->setValue(DefaultSettingsList::LastPathWorkspace, QString());
    impl()->openWorkspace();
    const auto open = dialogs.requestsTitled(QStringLiteral("Открытие рабочего набора"));
    ASSERT_EQ(open.size(), 1);
    EXPECT_EQ(open.first().items, QStringList{QStringLiteral("Файлы рабочего набора(*.mws)")});
    settle();
    EXPECT_EQ(windows()->subWindows().size(), 3);
    EXPECT_EQ(gui->settings()->value(DefaultSettingsList::LastPathWorkspace).toString(), saved.path() + QLatin1Char('/'));

    // Cancelled: no file, no setting.
    restart();
    gui->settings()->setValue(DefaultSettingsList::LastPathWorkspace, QString());
    dialogs.answer = {};
    impl()->saveWorkspace();
    impl()->openWorkspace();
    EXPECT_TRUE(gui->settings()->value(DefaultSettingsList::LastPathWorkspace).toString().isEmpty());
    // The one file is from the first save; the cancelled commands added none.
    EXPECT_EQ(QDir(saved.path()).entryList(QDir::Files).size(), 1);
}

TEST_F(Workspaces, AWindowsCopyHasItsLayersAndShowsNoWarnings)
{
    openFixture();
    const QList<WindowFacts> before = windowFacts();
    auto *second = qobject_cast<gui::MapView *>(windows()->getContent(windows()->subWindows().at(1)));
    ASSERT_NE(second, nullptr);
    NotificationLog log;
    dialogs.requests.clear();
    // Emits the view's own signal, so the connection to the main window is tested along with the
    // copying.
    emit second->duplicate();
    settle();
    const QList<WindowFacts> after = windowFacts();
    ASSERT_EQ(after.size(), before.size() + 1);
    EXPECT_EQ(after.last().layers, before.at(1).layers);
    EXPECT_EQ(after.last().title, before.at(1).title);
    EXPECT_EQ(after.last().scale, before.at(1).scale);
    EXPECT_TRUE(log.titled(QStringLiteral("Ошибки при загрузке рабочего набора")).isEmpty());
    EXPECT_TRUE(dialogs.requests.isEmpty());
    // Still 4: the copy shows the objects already open and adds none to the catalog.
    EXPECT_EQ(catalogNames().size(), 4);

    // Index 2 is still the table, because the copied map was added at the end.
    auto *table = qobject_cast<gui::TableWindow *>(windows()->getContent(windows()->subWindows().at(2)));
    ASSERT_NE(table, nullptr);
    emit table->duplicate();
    settle();
    EXPECT_EQ(windows()->subWindows().size(), before.size() + 2);

    // A null view is accepted and adds no window.
    impl()->duplicateMapView(nullptr);
    EXPECT_EQ(windows()->subWindows().size(), before.size() + 2);
}

TEST_F(Workspaces, AQueryThatCannotRunHereIsALoadErrorThatRunsNothing)
{
    ASSERT_TRUE(impl()->openFile(dataFile(QStringLiteral("first_table.tab")), gui::NewWindow));
    settle();
    QString workspace = impl()->saveWorkspaceToString();
    restart();
    const QString attached = saved.filePath(QStringLiteral("attached.db"));
    // Adds a query whose statement names a file that does not exist, and below it a table window
    // showing that query through source 90. The rest of the workspace stays loadable.
    workspace.replace(QStringLiteral("<Sources>"),
                      QStringLiteral("<Sources><Source id=\"90\" kind=\"Query\" name=\"attach\" dialect=\"Norvia\">"
                                     "ATTACH DATABASE '%1' AS x</Source>")
                          .arg(attached));
    workspace.replace(QStringLiteral("</Windows>"),
                      QStringLiteral("<Window id=\"91\" kind=\"Table\" source=\"90\" active=\"false\" x=\"0\" y=\"0\" "
                                     "width=\"200\" height=\"100\" state=\"0\"/></Windows>"));
    impl()->openWorkspaceFromString(workspace);
    settle();
    const auto boxes = dialogs.requestsTitled(QStringLiteral("Ошибки при загрузке рабочего набора"));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes.first().text.contains(QStringLiteral("attach"))) << boxes.first().text.toStdString();
    // Had the statement run, this file could have appeared; its absence is the sign that it did
    // not.
    EXPECT_FALSE(QFile::exists(attached));
    // Only the map of first_table.tab opens: the window on the refused query is left out, and the
    // query is not in the catalog.
    EXPECT_EQ(windows()->subWindows().size(), 1);
    EXPECT_EQ(catalogNames().size(), 1);
}
