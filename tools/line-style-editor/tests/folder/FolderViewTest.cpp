/*
 * Checks the folder view, first by itself and then inside the main window. penFolder lays out a
 * scratch folder of real pens and decoys, Folder shows a view of it, and the tests look at the
 * listed names and the signals sent on clicks, double clicks and menu actions. FolderInWindow
 * repeats this with the view that belongs to MainWindow, where the signals have effects: documents
 * are added or opened, and the page and status bar change. The numbers in the pen files double as
 * line offsets, so lineOffsets tells which files a document came from.
 */
#include "../support/EditorTesting.h"

#include "MainWindow.h"
#include "PatternFolderViewWidget.h"

#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>

using namespace editor_testing;

namespace {

// Pens 1, 12 and 118, written out of order, and files that are no pens.
QString penFolder()
{
    // The decoys fail in different ways: a wrong ending, the number 0, a prefix before the name,
    // and contents that cannot be read. Pen 12 holds two sub-patterns so that adding it can be
    // told from adding a single one.
    const QString dir = norvia::testing::newScratchDir();
    writeFile(dir + "/pen_118.trtp", penFile({118}));
    writeFile(dir + "/pen_001.trtp", penFile({1}));
    writeFile(dir + "/pen_12.trtp", penFile({12, 12.5}));
    writeFile(dir + "/pen_012.trtp.bak", penFile({99}));
    writeFile(dir + "/pen_0.trtp", penFile({0}));
    writeFile(dir + "/old_pen_3.trtp", penFile({3}));
    writeFile(dir + "/pen_4.trtp", "torvelSubPattern {\n"); // damaged: not listed
    return dir;
}

class Folder
{
public:
    Folder() : dir(penFolder())
    {
        // A fixed size leaves free space beside the three samples, which the test of the context
        // menu needs.
        view.resize(600, 400);
        view.show();
        view.updateModel(dir);
    }
    QListView *list() { return view.findChild<QListView *>("listView"); }
    QModelIndex row(int r) { return list()->model()->index(r, 0); }
    QStringList names()
    {
        QStringList result;
        // Asks the view for the name of each row in turn, so the result has the order shown to the
        // user, not that of the folder.
        for (int r = 0; r < list()->model()->rowCount(); ++r)
            result << view.patternFileName(row(r));
        return result;
    }

    QString dir;
    PatternFolderViewWidget view;
};

TEST(FolderView, ListsThePenFilesInNumberOrder)
{
    Folder folder;
    // Sorted as text, pen_118 would come before pen_12. The expected order 1, 12, 118 goes by the
    // number, and leading zeros make no difference.
    EXPECT_EQ(folder.names(),
              QStringList({folder.dir + "/pen_001.trtp", folder.dir + "/pen_12.trtp", folder.dir + "/pen_118.trtp"}));
    EXPECT_EQ(folder.view.findChild<QLabel *>("patternsLocation")->text(), folder.dir);
    // Each row shows a sample.
    const QPixmap sample = folder.row(0).data(Qt::DecorationRole).value<QPixmap>();
    EXPECT_EQ(sample.size(), QSize(70, 40));
    EXPECT_TRUE(folder.view.patternFileName(QModelIndex()).isEmpty());

    // A refresh reads the folder again.
    QFile::remove(folder.dir + "/pen_12.trtp");
    writeFile(folder.dir + "/pen_7.trtp", penFile({7}));
    // Pen 7 has to land between 1 and 118, so a refresh sorts again rather than appending what is
    // new.
    folder.view.refresh();
    EXPECT_EQ(folder.names(),
              QStringList({folder.dir + "/pen_001.trtp", folder.dir + "/pen_7.trtp", folder.dir + "/pen_118.trtp"}));
}

TEST(FolderView, NothingBeforeAFolderIsChosen)
{
    PatternFolderViewWidget view;
    // Refreshing without a folder must be harmless and leave the list empty.
    view.refresh();
    EXPECT_EQ(view.findChild<QListView *>("listView")->model()->rowCount(), 0);
    // Cancelling the folder dialog keeps the folder and the list.
    Folder folder;
    {
        const ScriptedDialogs dialogs({Reply::cancelled(DialogRequest::Directory)});
        folder.view.findChild<QToolButton *>("toolButton")->click();
        // value(0) yields an empty request if no dialog appeared, so the comparison fails instead
        // of the test crashing.
        EXPECT_EQ(dialogs.asked().value(0).title, QString("Выберите папку со стилями"));
        // The dialog starts in the folder now shown.
        EXPECT_EQ(dialogs.asked().value(0).directory, folder.dir);
    }
    EXPECT_EQ(folder.names().size(), 3);
    const QString other = norvia::testing::newScratchDir();
    writeFile(other + "/pen_002.trtp", penFile({2}));
    {
        const ScriptedDialogs dialogs({Reply::file(DialogRequest::Directory, other)});
        folder.view.findChild<QToolButton *>("toolButton")->click();
    }
    // Choosing a folder replaces the list; nothing of the three earlier pens remains.
    EXPECT_EQ(folder.names(), QStringList({other + "/pen_002.trtp"}));
}

TEST(FolderView, ActivationAddsAndTheMenuOpens)
{
    Folder folder;
    QSignalSpy added(&folder.view, &PatternFolderViewWidget::addPatternRequested);
    QSignalSpy opened(&folder.view, &PatternFolderViewWidget::openPatternRequested);
    QSignalSpy selected(&folder.view, &PatternFolderViewWidget::selectionChanged);
    const QRect middle = folder.list()->visualRect(folder.row(1));
    QTest::mouseClick(folder.list()->viewport(), Qt::LeftButton, {}, middle.center());
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected[0][0].toString(), folder.dir + "/pen_12.trtp");
    // A double click requests adding, not opening. Opening, which replaces the document, is left
    // to the menu.
    QTest::mouseDClick(folder.list()->viewport(), Qt::LeftButton, {}, middle.center());
    ASSERT_EQ(added.size(), 1);
    EXPECT_EQ(added[0][0].toString(), folder.dir + "/pen_12.trtp");

    auto *menu = folder.view.findChild<QMenu *>();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->text(), QString("Открыть выбранный стиль"));
    EXPECT_EQ(menu->actions()[1]->text(), QString("Добавить выбранный стиль"));
    // A right click on empty space shows no menu; on a sample it does.
    emit folder.list()->customContextMenuRequested(QPoint(folder.list()->viewport()->width() - 5,
                                                          folder.list()->viewport()->height() - 5));
    EXPECT_FALSE(menu->isVisible());
    emit folder.list()->customContextMenuRequested(middle.center());
    // The emit has returned while the menu is still showing, so the view must not wait for the
    // menu to close; a blocking call would hang here.
    EXPECT_TRUE(menu->isVisible());
    menu->hide();
    // The actions work on the selected row, still pen 12 from the click above, and do not need the
    // menu to be open.
    menu->actions()[0]->trigger();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0][0].toString(), folder.dir + "/pen_12.trtp");
    menu->actions()[1]->trigger();
    // One request from the double click and one from the menu action.
    EXPECT_EQ(added.size(), 2);
}

// Through the main window: a double click adds and shows the editor, the
// menu opens asking about changes first, the status bar names the file.
class FolderInWindow
{
public:
    FolderInWindow()
    {
        window.show();
        view()->updateModel(folder.dir);
    }
    PatternFolderViewWidget *view() { return window.findChild<PatternFolderViewWidget *>("patternFolderView"); }
    QListView *list() { return view()->findChild<QListView *>("listView"); }
    int page() { return window.findChild<QStackedWidget *>("stackedWidget")->currentIndex(); }
    // Switches to the folder page and lets pending events run, so the page is settled before a
    // test clicks in it.
    void back()
    {
        sendStandardKey(&window, QKeySequence::Back);
        QApplication::processEvents();
    }
    void click(int row, bool twice)
    {
        // Item views may put off their layout, for instance while their page is hidden. Forcing it
        // makes the rectangle below valid.
        list()->doItemsLayout();
        const QPoint at = list()->visualRect(list()->model()->index(row, 0)).center();
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, at);
        if (twice)
            QTest::mouseDClick(list()->viewport(), Qt::LeftButton, {}, at);
        QApplication::processEvents();
    }
    // Relies on the order of the two menu actions, open first and add second, which the test above
    // checks.
    QAction *openAction() { return view()->findChild<QMenu *>()->actions()[0]; }

    // Supplies the directory; its own separate view takes no part. Being declared before the
    // window, it is built first and destroyed last.
    Folder folder;
    MainWindow window;
};

TEST(FolderView, InTheMainWindow)
{
    FolderInWindow editor;
    editor.back();
    ASSERT_EQ(editor.page(), 1);
    ASSERT_EQ(editor.list()->model()->rowCount(), 3);

    editor.click(0, false);
    EXPECT_EQ(editor.window.statusBar()->currentMessage(), editor.folder.dir + "/pen_001.trtp");
    editor.click(0, true);
    EXPECT_EQ(editor.page(), 0);
    EXPECT_TRUE(editor.window.statusBar()->currentMessage().isEmpty());
    // The document was new and untouched, so adding pen 1 gives it that file's name and leaves it
    // unmodified.
    EXPECT_EQ(lineOffsets(*editor.window.pattern()), QList<double>({1}));
    EXPECT_FALSE(editor.window.isModified());
    EXPECT_EQ(editor.window.fileDefinition()->fileName, editor.folder.dir + "/pen_001.trtp");

    // A second one into the titled document: modified.
    editor.back();
    editor.click(1, true);
    // Pen 12 brings its two sub-patterns, appended after the one from pen 1.
    EXPECT_EQ(lineOffsets(*editor.window.pattern()), QList<double>({1, 12, 12.5}));
    EXPECT_TRUE(editor.window.isModified());

    // Open the third from the menu: the prompt comes first.
    editor.back();
    editor.click(2, false);
    {
        const ScriptedDialogs dialogs({Reply::button(QMessageBox::Cancel)});
        editor.openAction()->trigger();
    }
    // After Cancel neither the document nor the page may have changed; the same action is then
    // repeated with Discard and goes through.
    EXPECT_EQ(lineOffsets(*editor.window.pattern()), QList<double>({1, 12, 12.5}));
    EXPECT_EQ(editor.page(), 1);
    {
        const ScriptedDialogs dialogs({Reply::button(QMessageBox::Discard)});
        editor.openAction()->trigger();
    }
    EXPECT_EQ(lineOffsets(*editor.window.pattern()), QList<double>({118}));
    EXPECT_EQ(editor.window.fileDefinition()->fileName, editor.folder.dir + "/pen_118.trtp");
    EXPECT_FALSE(editor.window.isModified());
    EXPECT_EQ(editor.page(), 0);

    // Forward from the folder page, and its ">" button.
    editor.back();
    // The key goes to the view this time, not the window as in back(), so Forward has to work from
    // there too.
    sendStandardKey(editor.view(), QKeySequence::Forward);
    EXPECT_EQ(editor.page(), 0);
    editor.back();
    editor.view()->findChild<QToolButton *>("nextPageButton")->click();
    EXPECT_EQ(editor.page(), 0);
}

} // namespace
