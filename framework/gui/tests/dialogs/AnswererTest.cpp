// Every framework dialog asks the one answerer instead of showing itself:
// what it asks (kind, title, text, buttons, choices) and what it makes of
// the answer.

#include <norvia/gui/ChoiceOneDialog.h>
#include <norvia/gui/DialogAnswerer.h>
#include <norvia/gui/FileDialogs.h>
#include <norvia/gui/MessageBox.h>
#include <norvia/testing/TestSupport.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QInputDialog>

#include <gtest/gtest.h>

#include <functional>

namespace norvia::gui {
namespace {

// Gives the same prepared answer to every request and keeps the requests in order.
struct Recorder
{
    QList<DialogRequest> requests;
    DialogAnswer answer;

    DialogAnswerer answerer()
    {
        // The lambda holds a pointer to this recorder, so the recorder must outlive the installed
        // answerer and stay in place. The tests declare it before the ScopedDialogAnswerer, which
        // is then destroyed first.
        return [this](const DialogRequest &request) {
            requests.append(request);
            return answer;
        };
    }
};

// The box is built inside `show`, so it is made and run only after the answerer of its own case is
// installed.
struct BoxCase
{
    const char *name;
    std::function<int()> show;
    QString title;
    // Left empty when the text is not compared, as for the error list, whose markup has a test of
    // its own.
    QString text;
    int buttons;
    // Serves twice: as the button the recorder answers with and as the value messageDlg must
    // return.
    int pressed;
};

TEST(Answerer, MessageBoxesAskInsteadOfShowing)
{
    // The rows also fix the default buttons: a question offers Yes and No, an error and a plain
    // message only Ok, and a warning takes the set it is given.
    const BoxCase cases[] = {
        {"question", [] { return messageDlg(QuestionMsg(QStringLiteral("Вопрос"), QStringLiteral("Сохранить?"))); },
         QStringLiteral("Вопрос"), QStringLiteral("Сохранить?"), int(QMessageBox::Yes | QMessageBox::No),
         QMessageBox::Yes},
        {"error", [] { return messageDlg(ErrorMsg(QStringLiteral("Ошибка"), QStringLiteral("Нет файла"))); },
         QStringLiteral("Ошибка"), QStringLiteral("Нет файла"), int(QMessageBox::Ok), QMessageBox::Ok},
        {"warning with cancel",
         [] {
             return messageDlg(WarningMsg(QStringLiteral("W"), QStringLiteral("t"), QMessageBox::Ok | QMessageBox::Cancel));
         },
         QStringLiteral("W"), QStringLiteral("t"), int(QMessageBox::Ok | QMessageBox::Cancel), QMessageBox::Cancel},
        {"empty title takes the default",
         [] { return messageDlg(BaseMsg(QString(), QStringLiteral("x"))); }, BaseMsg::DefaultTitle,
         QStringLiteral("x"), int(QMessageBox::Ok), QMessageBox::Ok},
        {"error list",
         [] { return messageDlg(initErrorMessageBox({QStringLiteral("outer"), QStringLiteral("<inner>")})); },
         BaseMsg::DefaultTitle, QString(), int(QMessageBox::Ok), QMessageBox::Ok},
    };
    for (const BoxCase &c : cases) {
        SCOPED_TRACE(c.name);
        Recorder recorder;
        recorder.answer.button = c.pressed;
        // Lives for one pass of the loop, so each case talks to its own recorder.
        ScopedDialogAnswerer scoped(recorder.answerer());
        EXPECT_EQ(c.show(), c.pressed);
        // One box must ask exactly once; the first request is read right after this.
        ASSERT_EQ(recorder.requests.size(), 1);
        const DialogRequest &request = recorder.requests.constFirst();
        EXPECT_EQ(request.kind, DialogRequest::Message);
        EXPECT_EQ(request.title, c.title);
        if (!c.text.isEmpty()) {
            EXPECT_EQ(request.text, c.text);
        }
        EXPECT_EQ(request.buttons, c.buttons);
        // No modal window may remain once the call has returned.
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}

TEST(Answerer, ErrorListIsEscapedHtmlOutermostFirst)
{
    const ErrorMsg box = initErrorMessageBox({QStringLiteral("outer"), QStringLiteral("<inner>")}, QStringLiteral("T"));
    EXPECT_EQ(box.icon(), QMessageBox::Critical);
    EXPECT_EQ(box.title(), "T");
    // A missing second text gives -1, and nothing is below that, so the check also proves the
    // escaped form is there.
    EXPECT_LT(box.text().indexOf("outer"), box.text().indexOf("&lt;inner&gt;"));
    EXPECT_FALSE(box.text().contains("<inner>"));
    // The box must not guess: a text without tags would show its entities.
    EXPECT_EQ(box.textFormat(), Qt::RichText);
}

TEST(Answerer, FileDialogsTakeTheAnsweredPathOrNone)
{
    // Functions that return a single path are wrapped in a one-element list, so all five can be
    // compared the same way.
    struct Case
    {
        const char *name;
        DialogRequest::Kind kind;
        std::function<QStringList()> show;
        QStringList answered;
        QStringList expected;
    };
    // Answered to the single-file dialog as well, which must keep the first path and drop the
    // second.
    const QStringList two{QStringLiteral("/a/one.tab"), QStringLiteral("/a/two.tab")};
    const Case cases[] = {
        {"open", DialogRequest::OpenFile,
         [] { return QStringList{getOpenFileName(nullptr, QStringLiteral("Открыть"), QStringLiteral("/tmp"), QStringLiteral("TAB (*.tab);;Все (*)"))}; },
         two, {two.first()}},
        {"open cancelled", DialogRequest::OpenFile,
         [] { return QStringList{getOpenFileName(nullptr, QStringLiteral("Открыть"))}; }, {}, {QString()}},
        {"open several", DialogRequest::OpenFiles,
         [] { return getOpenFileNames(nullptr, QStringLiteral("Открыть"), QStringLiteral("/tmp"), QStringLiteral("TAB (*.tab);;Все (*)")); },
         two, two},
        {"directory", DialogRequest::Directory,
         [] { return QStringList{getExistingDirectory(nullptr, QStringLiteral("Открыть"), QStringLiteral("/tmp"))}; },
         {QStringLiteral("/a")}, {QStringLiteral("/a")}},
        {"save", DialogRequest::SaveFile,
         [] { return QStringList{getSaveFileName(nullptr, QStringLiteral("Открыть"), QStringLiteral("/tmp"), QStringLiteral("TAB (*.tab);;Все (*)"))}; },
         {two.last()}, {two.last()}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Recorder recorder;
        recorder.answer.paths = c.answered;
        ScopedDialogAnswerer scoped(recorder.answerer());
        // For the cancelled case the expected value is a list holding one empty string, not an
        // empty list: the dialog returns an empty path and `show` wraps it.
        EXPECT_EQ(c.show(), c.expected);
        ASSERT_EQ(recorder.requests.size(), 1);
        EXPECT_EQ(recorder.requests[0].kind, c.kind);
        EXPECT_EQ(recorder.requests[0].title, "Открыть");
    }
    // The answer stays empty and the returned path is ignored; this part looks only at the
    // request.
    Recorder recorder;
    ScopedDialogAnswerer scoped(recorder.answerer());
    getOpenFileName(nullptr, QStringLiteral("c"), QStringLiteral("/tmp"), QStringLiteral("TAB (*.tab);;Все (*)"));
    EXPECT_EQ(recorder.requests[0].directory, "/tmp");
    // The filter string is split at ";;", so the request offers each filter as a choice of its
    // own.
    EXPECT_EQ(recorder.requests[0].items, (QStringList{QStringLiteral("TAB (*.tab)"), QStringLiteral("Все (*)")}));
}

TEST(Answerer, ListDialogKeepsValidRowsOnly)
{
    // `code` follows from the rows: with at least one valid row the dialog is accepted, with none
    // it is rejected.
    struct Case
    {
        const char *name;
        QAbstractItemView::SelectionMode mode;
        QList<int> answered;
        QStringList expected;
        int code;
    };
    // Rows 7 and -1 lie outside a list of three, so nothing is left and the result equals a
    // cancel. For {2, 0} single selection keeps "c", while multiple selection gives "c", "a" in
    // the order answered, not in list order.
    const Case cases[] = {
        {"one", QAbstractItemView::SingleSelection, {1}, {QStringLiteral("b")}, QDialog::Accepted},
        {"cancel", QAbstractItemView::SingleSelection, {}, {}, QDialog::Rejected},
        {"rows outside the list", QAbstractItemView::SingleSelection, {7, -1}, {}, QDialog::Rejected},
        {"single keeps the first", QAbstractItemView::SingleSelection, {2, 0}, {QStringLiteral("c")}, QDialog::Accepted},
        {"several", QAbstractItemView::MultiSelection, {2, 0}, {QStringLiteral("c"), QStringLiteral("a")}, QDialog::Accepted},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Recorder recorder;
        // The answer's button is left at its default in every case, so the code returned by exec()
        // has to come from the rows.
        recorder.answer.rows = c.answered;
        ScopedDialogAnswerer scoped(recorder.answerer());
        ChoiceOneDialog dialog(QStringLiteral("Выберите растр"));
        dialog.setSelectionMode(c.mode);
        dialog.addItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
        EXPECT_EQ(dialog.exec(), c.code);
        EXPECT_EQ(dialog.resultListItems(), c.expected);
        ASSERT_EQ(recorder.requests.size(), 1);
        EXPECT_EQ(recorder.requests[0].kind, DialogRequest::List);
        EXPECT_EQ(recorder.requests[0].title, "Выберите растр");
        EXPECT_EQ(recorder.requests[0].items.size(), 3);
    }
}

TEST(Answerer, AnyModalDialogRunThroughTheFramework)
{
    Recorder recorder;
    recorder.answer.button = QDialog::Accepted;
    ScopedDialogAnswerer scoped(recorder.answerer());
    QInputDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Переименовать"));
    // The answered button comes back as the return value and is also stored as the dialog's
    // result, so code that asks the dialog later sees the same outcome.
    EXPECT_EQ(execDialog(dialog), QDialog::Accepted);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    ASSERT_EQ(recorder.requests.size(), 1);
    EXPECT_EQ(recorder.requests[0].kind, DialogRequest::Modal);
    // The request takes its title from the window title, which therefore has to be set before the
    // dialog is run.
    EXPECT_EQ(recorder.requests[0].title, "Переименовать");
    EXPECT_FALSE(dialog.isVisible());
}

TEST(Answerer, ScopedAnswererRestoresTheFormerOne)
{
    Recorder outer;
    outer.answer.button = QMessageBox::No;
    ScopedDialogAnswerer first(outer.answerer());
    {
        // The inner block ends the second answerer's life, and its destruction must put the first
        // one back rather than leave none installed.
        Recorder inner;
        inner.answer.button = QMessageBox::Yes;
        ScopedDialogAnswerer second(inner.answerer());
        EXPECT_EQ(messageDlg(QuestionMsg(QString(), QStringLiteral("?"))), QMessageBox::Yes);
    }
    EXPECT_EQ(messageDlg(QuestionMsg(QString(), QStringLiteral("?"))), QMessageBox::No);
    // One request, not two: the question asked inside the block went to the inner recorder alone.
    EXPECT_EQ(outer.requests.size(), 1);
}

TEST(FileChecks, UsableStartDirectoryAndExistingFiles)
{
    const QString dir = norvia::testing::newScratchDir();
    const QString file = QDir(dir).filePath(QStringLiteral("a.tab"));
    // Creates an empty file; the temporary QFile closes it at the end of the statement.
    QFile(file).open(QIODevice::WriteOnly);
    struct Case
    {
        QString stored;
        QString expected;
    };
    // The stored path leads to the nearest directory that exists: a file gives its folder, and
    // gone/deeper/x.tab climbs two missing levels to `dir`. An empty or relative path gives the
    // home directory.
    const Case cases[] = {
        {dir, dir},
        {file, dir},
        {QDir(dir).filePath(QStringLiteral("gone/deeper/x.tab")), dir},
        {QString(), QDir::homePath()},
        {QStringLiteral("relative/x.tab"), QDir::homePath()},
    };
    // Compared as QDir, so the spelling of a path, such as a trailing slash, does not matter.
    for (const Case &c : cases)
        EXPECT_EQ(QDir(checkDirExistsProgressWithDefault(c.stored)), QDir(c.expected)) << c.stored.toStdString();
    EXPECT_TRUE(checkFilenameExistsProgress(file));
    // The path exists but is a directory, and that does not count as a file.
    EXPECT_FALSE(checkFilenameExistsProgress(dir));
    EXPECT_FALSE(checkFilenameExistsProgress(QDir(dir).filePath(QStringLiteral("missing.tab"))));
    EXPECT_FALSE(checkFilenameExistsProgress(QString()));
}

} // namespace
} // namespace norvia::gui
