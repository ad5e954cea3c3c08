/*
 * Checks the document life of MainWindow: title, modified flag, file name, visible page, number of
 * sub-patterns, and whether the window is still open. A row of the table names a start state, an
 * action and the replies to the dialogs it raises; reach brings a new window to that state, act
 * performs the action while ScriptedDialogs answers, and the test compares the outcome. The
 * separate tests below look at what the table cannot show, namely the contents written to disk and
 * the behaviour when a save or a read fails. Files supplies a scratch folder, so the cases do not
 * see one another's saves.
 */
#include "../support/EditorTesting.h"

#include "MainWindow.h"
#include "PatternFolderViewWidget.h"
#include "TorvelStrokePatternWidget.h"

#include <QAction>
#include <QDir>
#include <QKeyEvent>
#include <QPushButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTest>

using namespace editor_testing;

namespace {

const QString Program = QStringLiteral("Редактор стилей линий");
const QString PromptTitle = QStringLiteral("Изменения не были сохранены.");

// The two halves of a name are independent: titled means a.trtp was opened through the dialog,
// modified means a sub-pattern was added afterwards.
enum class Start { UntitledClean, UntitledModified, TitledClean, TitledModified };
enum class Action {
    None, New, Open, Add, OpenFromFolder, Save, SaveAs, Back, BackForward, Close, Exit
};

// The files of a case: A holds two line sub-patterns, B one; old.TRTP is in the way of a save.
struct Files
{
    Files() : dir(norvia::testing::newScratchDir())
    {
        writeFile(a(), penFile({1, 2}));
        writeFile(b(), penFile({7}));
        writeFile(dir + "/old.TRTP", penFile({9}));
    }
    QString a() const { return dir + "/a.trtp"; }
    QString b() const { return dir + "/b.trtp"; }
    // Symbolic names of the table: "A", "B", or a name below the folder.
    QString path(const QString &name) const
    {
        if (name == "A")
            return a();
        if (name == "B")
            return b();
        // An empty name stays empty instead of becoming the folder, so an untitled row with ""
        // matches the empty string that EditorWindow::file() returns.
        return name.isEmpty() ? QString() : dir + "/" + name;
    }
    QString dir;
};

// Wraps a shown MainWindow and reaches its controls by object name, so renaming one of them in the
// window breaks the lookups here. The lookups are repeated at each call, and no pointer is kept.
class EditorWindow
{
public:
    // The window has to be visible from the start, because the close and exit rows tell a refused
    // close from an accepted one by isVisible().
    EditorWindow() { window.show(); }

    QAction *action(const char *name) { return window.findChild<QAction *>(name); }
    TorvelStrokePatternWidget *page() { return window.findChild<TorvelStrokePatternWidget *>("patternWidget"); }
    PatternFolderViewWidget *folderView() { return window.findChild<PatternFolderViewWidget *>("patternFolderView"); }
    int currentPage() { return window.findChild<QStackedWidget *>("stackedWidget")->currentIndex(); }
    // A change as the user makes it: a new sub-pattern.
    void edit() { page()->findChild<QPushButton *>("pbNew")->click(); }
    // Keeps a missing pattern (-1) apart from a pattern without sub-patterns (0). The clean
    // untitled row expects 0, so a new document does own a pattern.
    int rows() { return window.pattern() ? window.pattern()->subPatterns().size() : -1; }
    QString file() { return window.fileDefinition() ? window.fileDefinition()->fileName : QString(); }
    void sendKeys(QKeySequence::StandardKey key) { sendStandardKey(&window, key); }

    MainWindow window;
};

Reply prompt(QMessageBox::StandardButton button)
{
    return Reply::button(button);
}

// One row of the table. File names in it are symbolic because the scratch folder is not known
// until the case runs; Files::path and resolved turn them into real paths.
struct DocumentCase
{
    const char *name;
    Start start;
    Action action;
    // "A", "B" or a file name below the case's folder.
    QString actionFile;
    QList<Reply> replies;
    // Expected: the end of the title after " - ", the flag, the file, the page, the rows, open.
    QString titleEnd;
    bool modified;
    QString file;
    int page;
    int rows;
    // Defaults to true, so just the rows that close the window need to mention it.
    bool open = true;
};

// A titled start really opens a.trtp and its 2 sub-patterns; the modified form then adds one,
// which is why such rows expect 3. An untitled modified start goes from 0 to 1.
void reach(EditorWindow &editor, const Files &files, Start start)
{
    if (start == Start::TitledClean || start == Start::TitledModified) {
        // The script lives in this block, so it is gone before the caller sets up the replies for
        // the case itself.
        ScriptedDialogs dialogs({Reply::file(DialogRequest::OpenFile, files.a())});
        editor.action("actionOpen")->trigger();
    }
    if (start == Start::UntitledModified || start == Start::TitledModified)
        editor.edit();
}

void act(EditorWindow &editor, const Files &files, const DocumentCase &c)
{
    // Used by the folder action alone. The other actions receive their file from a scripted dialog
    // reply.
    const QString target = files.path(c.actionFile);
    switch (c.action) {
    case Action::None: break;
    case Action::New: editor.action("actionNew")->trigger(); break;
    case Action::Open: editor.action("actionOpen")->trigger(); break;
    case Action::Add: editor.action("actionAdd")->trigger(); break;
    // Emitting the signal stands in for the folder view's menu, so the window's reaction is tested
    // without showing a list of files.
    case Action::OpenFromFolder: emit editor.folderView()->openPatternRequested(target); break;
    case Action::Save: editor.action("actionSave")->trigger(); break;
    case Action::SaveAs: editor.action("actionSaveAs")->trigger(); break;
    case Action::Back: editor.sendKeys(QKeySequence::Back); break;
    case Action::BackForward:
        editor.sendKeys(QKeySequence::Back);
        // The message is placed while the folder page is showing; going forward has to clear it.
        // Without it the check below would pass on a bar that was empty anyway.
        editor.window.statusBar()->showMessage("selected");
        editor.sendKeys(QKeySequence::Forward);
        EXPECT_TRUE(editor.window.statusBar()->currentMessage().isEmpty());
        break;
    case Action::Close: editor.window.close(); break;
    case Action::Exit: editor.action("actionExit")->trigger(); break;
    }
}

// Replies of the table name their files symbolically; this makes them real.
QList<Reply> resolved(const QList<Reply> &replies, const Files &files)
{
    QList<Reply> result;
    // Each reply is taken by value, since the table is constant and its symbolic names must
    // survive for its other uses. With the folder /tmp/d, "B" becomes /tmp/d/b.trtp and "x"
    // becomes /tmp/d/x.
    for (Reply reply : replies) {
        for (QString &path : reply.answer.paths)
            path = files.path(path);
        result << reply;
    }
    return result;
}

using R = Reply;
using K = DialogRequest;
const auto Save = QMessageBox::Save;
const auto Discard = QMessageBox::Discard;
const auto Cancel = QMessageBox::Cancel;

// Row counts follow from the files: adding B (1) to a titled A (2) gives 3 and sets the flag,
// while adding it to a clean untitled document gives 1, takes over B's name and stays unmodified.
// The suffix rule distinguishes case: x.TRTP does not exist and becomes x.TRTP.trtp, whereas
// old.TRTP exists and is kept as typed. A discarded close still expects "A*", because the document
// is not reset when the window goes away.
const DocumentCase DocumentCases[] = {
    // The four states.
    {"untitled clean", Start::UntitledClean, Action::None, "", {}, "Новый", false, "", 0, 0},
    {"untitled modified", Start::UntitledModified, Action::None, "", {}, "Новый*", true, "", 0, 1},
    {"titled clean", Start::TitledClean, Action::None, "", {}, "A", false, "A", 0, 2},
    {"titled modified", Start::TitledModified, Action::None, "", {}, "A*", true, "A", 0, 3},
    // New and Open while modified.
    {"new, discard", Start::UntitledModified, Action::New, "", {prompt(Discard)}, "Новый", false, "", 0, 0},
    {"new, cancel", Start::UntitledModified, Action::New, "", {prompt(Cancel)}, "Новый*", true, "", 0, 1},
    {"new, save titled", Start::TitledModified, Action::New, "", {prompt(Save)}, "Новый", false, "", 0, 0},
    {"new, save untitled as x", Start::UntitledModified, Action::New, "",
     {prompt(Save), R::file(K::SaveFile, "x")}, "Новый", false, "", 0, 0},
    {"new, save then cancel the save dialog", Start::UntitledModified, Action::New, "",
     {prompt(Save), R::cancelled(K::SaveFile)}, "Новый*", true, "", 0, 1},
    {"new when clean asks nothing", Start::TitledClean, Action::New, "", {}, "Новый", false, "", 0, 0},
    {"open, discard", Start::TitledModified, Action::Open, "", {prompt(Discard), R::file(K::OpenFile, "B")},
     "B", false, "B", 0, 1},
    {"open, cancel", Start::TitledModified, Action::Open, "", {prompt(Cancel)}, "A*", true, "A", 0, 3},
    {"open, save then cancel the save dialog", Start::UntitledModified, Action::Open, "",
     {prompt(Save), R::cancelled(K::SaveFile)}, "Новый*", true, "", 0, 1},
    {"open, save titled", Start::TitledModified, Action::Open, "", {prompt(Save), R::file(K::OpenFile, "B")},
     "B", false, "B", 0, 1},
    {"open, file dialog cancelled", Start::TitledClean, Action::Open, "", {R::cancelled(K::OpenFile)}, "A", false,
     "A", 0, 2},
    {"open a missing file", Start::TitledClean, Action::Open, "", {R::file(K::OpenFile, "missing.trtp")}, "A",
     false, "A", 0, 2},
    // Add, into an untitled and a titled document.
    {"add into untitled", Start::UntitledClean, Action::Add, "", {R::file(K::OpenFile, "B")}, "B", false, "B", 0, 1},
    {"add into untitled modified keeps the flag", Start::UntitledModified, Action::Add, "",
     {R::file(K::OpenFile, "B")}, "B*", true, "B", 0, 2},
    {"add into titled", Start::TitledClean, Action::Add, "", {R::file(K::OpenFile, "B")}, "A*", true, "A", 0, 3},
    {"add cancelled", Start::TitledClean, Action::Add, "", {R::cancelled(K::OpenFile)}, "A", false, "A", 0, 2},
    // Open from the folder view.
    {"open from folder", Start::UntitledClean, Action::OpenFromFolder, "B", {}, "B", false, "B", 0, 1},
    {"open from folder, discard", Start::TitledModified, Action::OpenFromFolder, "B", {prompt(Discard)}, "B",
     false, "B", 0, 1},
    {"open from folder, cancel", Start::TitledModified, Action::OpenFromFolder, "B", {prompt(Cancel)}, "A*", true,
     "A", 0, 3},
    // Saving an untitled document: the suffix is added unless the typed name exists.
    {"save without suffix", Start::UntitledModified, Action::Save, "", {R::file(K::SaveFile, "x")}, "x.trtp",
     false, "x.trtp", 0, 1},
    {"save with suffix", Start::UntitledModified, Action::Save, "", {R::file(K::SaveFile, "x.trtp")}, "x.trtp",
     false, "x.trtp", 0, 1},
    {"save with capital suffix", Start::UntitledModified, Action::Save, "", {R::file(K::SaveFile, "x.TRTP")},
     "x.TRTP.trtp", false, "x.TRTP.trtp", 0, 1},
    {"save under an existing name", Start::UntitledModified, Action::Save, "", {R::file(K::SaveFile, "old.TRTP")},
     "old.TRTP", false, "old.TRTP", 0, 1},
    {"save dialog cancelled", Start::UntitledModified, Action::Save, "", {R::cancelled(K::SaveFile)}, "Новый*",
     true, "", 0, 1},
    {"save titled asks nothing", Start::TitledModified, Action::Save, "", {}, "A", false, "A", 0, 3},
    {"save as", Start::TitledModified, Action::SaveAs, "", {R::file(K::SaveFile, "c")}, "c.trtp", false, "c.trtp",
     0, 3},
    {"save as cancelled", Start::TitledModified, Action::SaveAs, "", {R::cancelled(K::SaveFile)}, "A*", true, "A",
     0, 3},
    // Keys.
    {"back", Start::TitledModified, Action::Back, "", {}, "A*", true, "A", 1, 3},
    {"back and forward", Start::TitledClean, Action::BackForward, "", {}, "A", false, "A", 0, 2},
    // Closing.
    {"close clean", Start::TitledClean, Action::Close, "", {}, "A", false, "A", 0, 2, false},
    {"close, cancel", Start::TitledModified, Action::Close, "", {prompt(Cancel)}, "A*", true, "A", 0, 3, true},
    {"close, discard", Start::TitledModified, Action::Close, "", {prompt(Discard)}, "A*", true, "A", 0, 3, false},
    {"close, save untitled", Start::UntitledModified, Action::Close, "", {prompt(Save), R::file(K::SaveFile, "s")},
     "s.trtp", false, "s.trtp", 0, 1, false},
    {"close, save cancelled", Start::UntitledModified, Action::Close, "",
     {prompt(Save), R::cancelled(K::SaveFile)}, "Новый*", true, "", 0, 1, true},
    {"exit, cancel", Start::UntitledModified, Action::Exit, "", {prompt(Cancel)}, "Новый*", true, "", 0, 1, true},
    {"exit, discard", Start::UntitledModified, Action::Exit, "", {prompt(Discard)}, "Новый*", true, "", 0, 1,
     false},
};

// GoogleTest finds this function by the argument's type and uses it to print the parameter;
// otherwise a failure would show the raw bytes of the struct.
void PrintTo(const DocumentCase &c, std::ostream *out)
{
    *out << c.name;
}

// Empty because the test body builds its own files, window and dialogs for each row.
class DocumentTable : public ::testing::TestWithParam<DocumentCase>
{
};

// Performs one row. The order matters: the start state is reached with its own dialogs before the
// row's replies are installed.
TEST_P(DocumentTable, TitleFlagFileAndPage)
{
    const DocumentCase &c = GetParam();
    const Files files;
    EditorWindow editor;
    reach(editor, files, c.start);
    {
        ScriptedDialogs dialogs(resolved(c.replies, files));
        act(editor, files, c);
        for (const DialogRequest &asked : dialogs.asked()) {
            // File dialogs are passed over here. In this table a message box can only be the
            // question about unsaved changes, so its wording and its exact set of three buttons
            // are checked.
            if (asked.kind == DialogRequest::Message) {
                EXPECT_EQ(asked.title, PromptTitle);
                EXPECT_EQ(asked.text, QStringLiteral("Сохранить изменения?"));
                // Comparing the whole mask also rejects an additional button, which testing for
                // single flags would let through.
                EXPECT_EQ(asked.buttons, int(QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel));
            }
        }
    }
    QString titleEnd = c.titleEnd;
    // The star has to come off before the name can be resolved, and goes back on afterwards. "A*"
    // becomes "A", then the full path of a.trtp, then that path with a star. The word for a new
    // document is no file name and is left as it is.
    const bool star = titleEnd.endsWith('*');
    titleEnd.chop(star ? 1 : 0);
    if (titleEnd != "Новый")
        titleEnd = files.path(titleEnd);
    if (star)
        titleEnd += '*';
    EXPECT_EQ(editor.window.windowTitle(), Program + " - " + titleEnd);
    EXPECT_EQ(editor.window.isModified(), c.modified);
    EXPECT_EQ(editor.file(), files.path(c.file));
    EXPECT_EQ(editor.currentPage(), c.page);
    EXPECT_EQ(editor.rows(), c.rows);
    EXPECT_EQ(editor.window.isVisible(), c.open);
}

INSTANTIATE_TEST_SUITE_P(MainWindow, DocumentTable, ::testing::ValuesIn(DocumentCases),
                         [](const ::testing::TestParamInfo<DocumentCase> &param) {
                             // GoogleTest accepts letters, digits and underscores in such names,
                             // so "new, discard" becomes "new__discard". Row names must still
                             // differ after this replacement.
                             std::string name = param.param.name;
                             // isalnum is undefined for negative values, which a plain char can
                             // hold, hence the cast to unsigned char.
                             for (char &ch : name)
                                 if (!isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

// What a prompt's Save wrote, and that the pending operation then went on.
TEST(MainWindowSave, PromptSaveWritesTheEditsFirst)
{
    const Files files;
    EditorWindow editor;
    reach(editor, files, Start::TitledModified);
    // Two replies are enough: the document already has a file, so Save asks for no name and the
    // next dialog is the one for opening.
    ScriptedDialogs dialogs({prompt(Save), Reply::file(DialogRequest::OpenFile, files.b())});
    editor.action("actionOpen")->trigger();
    const auto saved = readPattern(files.a());
    ASSERT_TRUE(saved);
    // The 2 sub-patterns of a.trtp and the one added by the edit. Reading from disk shows that the
    // save took place before B replaced the document.
    EXPECT_EQ(saved->subPatterns().size(), 3);
    EXPECT_EQ(editor.file(), files.b());
}

// A save that cannot write warns with the file's name and leaves the
// document modified; the file in the way is not touched.
TEST(MainWindowSave, FailedSaveWarnsAndKeepsTheDocumentModified)
{
    const Files files;
    const QString blocked = files.dir + "/blocked.trtp";
    // A folder occupies the target's name, so no file can be written there. The second target
    // fails for another reason, as its parent folders do not exist.
    ASSERT_TRUE(QDir().mkpath(blocked));
    const QString noFolder = files.dir + "/no/such/folder/x.trtp";
    for (const QString &target : {blocked, noFolder}) {
        EditorWindow editor;
        reach(editor, files, Start::TitledModified);
        {
            ScriptedDialogs dialogs({Reply::file(DialogRequest::SaveFile, target), Reply::button(QMessageBox::Ok)});
            editor.action("actionSaveAs")->trigger();
            // Exactly the save dialog and the warning are expected. The assertion also makes the
            // index 1 below valid.
            ASSERT_EQ(dialogs.asked().size(), 2);
            EXPECT_TRUE(dialogs.asked()[1].text.contains(target)) << dialogs.asked()[1].text.toStdString();
        }
        // A failed Save As must not adopt the new name: the document still belongs to a.trtp and
        // keeps its star.
        EXPECT_TRUE(editor.window.isModified());
        EXPECT_EQ(editor.file(), files.a());
        EXPECT_TRUE(editor.window.windowTitle().endsWith(files.a() + "*"));
        EXPECT_TRUE(QFileInfo(blocked).isDir());

        // A close that tries to save there keeps the window open.
        ScriptedDialogs closing({prompt(Save), Reply::button(QMessageBox::Ok)});
        // The document is titled, so Save in the closing prompt writes to a.trtp without asking
        // for a name. Putting a folder in that file's place makes this write fail too.
        QFile::remove(files.a());
        ASSERT_TRUE(QDir().mkpath(files.a()));
        editor.window.close();
        EXPECT_TRUE(editor.window.isVisible());
        EXPECT_TRUE(editor.window.isModified());
        // The files are shared by both rounds of the loop, so a.trtp is restored for the next call
        // of reach.
        QDir(files.a()).removeRecursively();
        writeFile(files.a(), penFile({1, 2}));
    }
}

// A file the reader rejects leaves the document as it was, with a message
// naming the file and the reader's complaint.
TEST(MainWindowRead, DamagedFilesAreReportedAndChangeNothing)
{
    const Files files;
    const QString damaged = files.dir + "/damaged.trtp";
    // Two blocks are opened and neither is closed, so the reader hits the end of the text inside
    // them.
    writeFile(damaged, "torvelSubPattern {\n\tmainLine {\n");
    // Adding replaces nothing and therefore raises no prompt; the other two actions ask about the
    // changes first. The paths are real ones already and need no resolving.
    const struct
    {
        Action action;
        QList<Reply> replies;
    } cases[] = {
        {Action::Open, {prompt(Discard), Reply::file(DialogRequest::OpenFile, damaged)}},
        {Action::Add, {Reply::file(DialogRequest::OpenFile, damaged)}},
        {Action::OpenFromFolder, {prompt(Discard)}},
    };
    for (const auto &c : cases) {
        EditorWindow editor;
        reach(editor, files, Start::TitledModified);
        {
            ScriptedDialogs dialogs(c.replies);
            // The error message comes last in all three cases, so its Ok is appended here rather
            // than repeated in the table.
            dialogs.expect(Reply::button(QMessageBox::Ok));
            // act reads just the action and the file name of a row; the remaining fields are
            // fillers.
            act(editor, files, DocumentCase{"", Start::TitledModified, c.action, "damaged.trtp", {}, "", false, "", 0, 0});
            ASSERT_FALSE(dialogs.asked().isEmpty());
            const DialogRequest &error = dialogs.asked().last();
            EXPECT_TRUE(error.text.contains(damaged)) << error.text.toStdString();
            // A text with over 20 characters beyond the file name has to say something about the
            // cause as well.
            EXPECT_GT(error.text.size(), damaged.size() + 20) << error.text.toStdString();
        }
        // Discard was answered before the read failed, yet the changes must still be there: the
        // old document may be given up only once the new one has been read.
        EXPECT_TRUE(editor.window.isModified());
        EXPECT_EQ(editor.file(), files.a());
        EXPECT_EQ(editor.rows(), 3);
        EXPECT_EQ(editor.window.windowTitle(), Program + " - " + files.a() + "*");
    }
}

} // namespace
