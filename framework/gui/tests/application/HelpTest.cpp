// The help window: a key's own page when the help folder has one, else the
// index of the commands, which names the key that has no page.

#include <norvia/gui/ActionManager.h>
#include <norvia/gui/HelpManager.h>
#include <norvia/testing/TestSupport.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTextBrowser>

#include <gtest/gtest.h>

namespace norvia::gui {
namespace {

// Shows help in a QTextBrowser and reads it back as plain text. The fixture sets up a scratch
// folder with one page and an ActionManager with one action, which is what the command index
// lists. Its own HelpManager has no folder and so can show only the index; the test that needs
// pages makes another one over dir.
class Help : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = norvia::testing::newScratchDir();
        // The file name is the help key plus ".html", which is how a key finds its page.
        QFile page(QDir(dir).filePath(QStringLiteral("MapWindow.html")));
        ASSERT_TRUE(page.open(QIODevice::WriteOnly));
        page.write("<html><body><p>Map window page</p></body></html>");
        page.close();
        QAction *zoom = actions.addAction(QIcon(), QStringLiteral("&Zoom in"), QStringLiteral("ZoomIn"), &actions,
                                          [] {}, {}, QKeySequence(QStringLiteral("Ctrl+Shift+Z")));
        // The angle brackets here and the "&" in the label test the index: the first must be shown
        // as text, the second removed.
        zoom->setToolTip(QStringLiteral("Zooms in <twice>"));
        manager.setActionManager(&actions);
    }

    // Gives an empty string when there is no visible browser, so a check for contained text then
    // fails and nothing crashes.
    QString shown() const
    {
        auto *browser = qobject_cast<QTextBrowser *>(manager.helpWindow());
        return browser && browser->isVisible() ? browser->toPlainText() : QString();
    }

    QString dir;
    ActionManager actions;
    // Declared after actions, so it is destroyed before the action manager it was given.
    HelpManager manager{QString()};
};

TEST_F(Help, AKeyShowsItsPageOrTheIndexThatSaysThePageIsMissing)
{
    HelpManager help(dir);
    help.setActionManager(&actions);
    const struct
    {
        const char *key;
        QStringList present, absent;
    } cases[] = {
        {"MapWindow", {"Map window page"}, {"Zoom in"}},
        {"TableWindow", {"TableWindow", "Zoom in", "Zooms in <twice>", "Ctrl+Shift+Z"}, {"Map window page", "&"}},
        {"", {"Zoom in"}, {"Map window page"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        help.showHelp(QString::fromLatin1(c.key));
        auto *browser = qobject_cast<QTextBrowser *>(help.helpWindow());
        ASSERT_TRUE(browser);
        ASSERT_TRUE(browser->isVisible());
        const QString text = browser->toPlainText();
        for (const QString &part : c.present)
            EXPECT_TRUE(text.contains(part)) << part.toStdString() << " in " << text.toStdString();
        for (const QString &part : c.absent)
            EXPECT_FALSE(text.contains(part)) << part.toStdString() << " in " << text.toStdString();
    }
    help.closeHelpWindow();
    QApplication::processEvents();
    // Either outcome of closing will do: no window at all, or a hidden one.
    EXPECT_FALSE(help.helpWindow() && help.helpWindow()->isVisible());
}

TEST_F(Help, TheFocusedWidgetTakesTheKeyOfItsNearestParentThatHasOne)
{
    QWidget window;
    auto *inner = new QWidget(&window);
    auto *edit = new QLineEdit(inner);
    manager.enableFor(&window, QStringLiteral("MainWindow"));
    // The edit has no key, nor has inner yet, so the search climbs to the window. Once inner has a
    // key, it is nearer and wins.
    EXPECT_EQ(manager.keyFor(edit), QStringLiteral("MainWindow"));
    manager.enableFor(inner, QStringLiteral("Inner"));
    EXPECT_EQ(manager.keyFor(edit), QStringLiteral("Inner"));
    EXPECT_EQ(manager.keyFor(nullptr), QString());
    // Without a help folder the index names the key.
    manager.showHelp(manager.keyFor(edit));
    EXPECT_TRUE(shown().contains(QStringLiteral("Inner")));
    EXPECT_TRUE(shown().contains(QStringLiteral("Zoom in")));
    manager.closeHelpWindow();
}

} // namespace
} // namespace norvia::gui
