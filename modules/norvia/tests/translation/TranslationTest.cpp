// A translation changes the window's texts in the contexts they belong to;
// the shipped English one leaves nothing Russian and nothing unfinished.

#include "../support/WindowTestSupport.h"

#include <norvia/gui/ActionIds.h>
#include <norvia/gui/ActionManager.h>

#include <norvia/Core.h>
#include <norvia/plugin/PluginManager.h>
#include <norvia/testing/DocumentWindowFixture.h>

#include <QCoreApplication>
#include <QDirIterator>
#include <QDockWidget>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QRegularExpression>
#include <QSettings>
#include <QTranslator>
#include <QXmlStreamReader>

using namespace norvia;
using namespace norvia::testing;
namespace ids = norvia::gui::ActionIds;

// Covers translation from three sides: a test catalogue installed by hand, the module's English
// one as a resource and by its effect on a whole window, and the .ts sources on disk. The tests
// that need a window put the language in place first, then build Gui and window in an inner block.
// That block ends before the translator or the setting is changed again, because both are shared
// by the whole process and no window should live through the switch.
TEST(MainWindowTranslationTest, TestTranslationReplacesTheTextsOfEachContext)
{
    QTranslator translator;
    ASSERT_TRUE(translator.load(QStringLiteral(":/testtranslations/norvia_test.qm")));
    // Installing does not pass ownership. If an ASSERT below returns early, QTranslator's
    // destructor uninstalls it.
    QCoreApplication::installTranslator(&translator);
    {
        // Declared before the Gui and the window, so it is destroyed after them and answers boxes
        // raised during their teardown too.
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
        // ASSERT, because first() on an empty list is not allowed.
        ASSERT_EQ(dialogs.requests.size(), 1);
        EXPECT_TRUE(dialogs.requests.first().text.contains(QStringLiteral("No file /no/such/file.tab")));
    }
    QCoreApplication::removeTranslator(&translator);
}

TEST(MainWindowTranslationTest, ModuleTranslationsAreCompiledIn)
{
    // Loaded but not installed, so the texts of other tests stay untouched.
    QTranslator translator;
    EXPECT_TRUE(translator.load(QStringLiteral(":/translations/norvia_en.qm")));
}

// Under English, with the build's plug-ins, the window speaks English
// throughout: no action, menu or dock keeps a Russian text.
TEST(MainWindowTranslationTest, UnderEnglishNoActionMenuOrDockTextIsRussian)
{
    QSettings settings;
    // Written before the Gui exists, so that its start-up and the window's creation both run under
    // English.
    settings.setValue(Core::LanguageKey, QStringLiteral("en"));
    {
        AnsweredDialogs dialogs;
        Gui gui;
        gui.initialize();
        auto window = makeMainWindow(gui);
        // The Unicode block U+0400 to U+04FF; a single letter from it is enough to report a text.
        const QRegularExpression cyrillic(QStringLiteral("[\\x{0400}-\\x{04FF}]"));
        QStringList russian;
        // Collects instead of failing at once, so one run lists every leftover.
        const auto check = [&](const QString &what, const QString &text) {
            if (text.contains(cyrillic))
                russian << what + QStringLiteral(": ") + text;
        };
        QList<QAction *> actions = gui.actionManager()->actions();
        // The two lists may overlap: an action known to the manager can also be a child of the
        // window.
        actions += window->findChildren<QAction *>();
        for (QAction *action : qAsConst(actions)) {
            check(QStringLiteral("action ") + action->objectName(), action->text());
            check(QStringLiteral("tip of ") + action->objectName(), action->toolTip());
        }
        for (QMenu *menu : window->findChildren<QMenu *>())
            check(QStringLiteral("menu ") + menu->objectName(), menu->title());
        for (QDockWidget *dock : window->findChildren<QDockWidget *>())
            check(QStringLiteral("dock ") + dock->objectName(), dock->windowTitle());
        // An action met in both lists gave the same line twice; afterwards the size counts
        // distinct lines.
        russian.removeDuplicates();
        EXPECT_TRUE(russian.isEmpty()) << russian.size() << "\n" << russian.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(window->windowTitle(), QStringLiteral("Norvia GIS"));
    }
    // The setting outlives this test, and others compare Russian texts.
    settings.setValue(Core::LanguageKey, QStringLiteral("ru"));
}

TEST(MainWindowTranslationTest, NoEnglishTranslationIsLeftUnfinished)
{
    QStringList unfinished;
    QDirIterator files(QStringLiteral(NORVIA_SOURCE_DIR), {QStringLiteral("*_en.ts")}, QDir::Files,
                       QDirIterator::Subdirectories);
    int found = 0;
    while (files.hasNext()) {
        QFile file(files.next());
        // The whole path is tested, so anything under a folder such as /build-debug is skipped as
        // well.
        if (file.fileName().contains(QLatin1String("/build")))
            continue;
        ++found;
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        QXmlStreamReader xml(&file);
        QString source;
        while (!xml.atEnd()) {
            xml.readNext();
            if (!xml.isStartElement())
                continue;
            // In a .ts message the source comes before its translation, so the text kept here
            // names the message reported below.
            if (xml.name() == QLatin1String("source")) {
                source = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            } else if (xml.name() == QLatin1String("translation")) {
                // Read before the element's text: readElementText moves the reader to the end tag,
                // where the attributes are gone.
                const bool open = xml.attributes().value(QStringLiteral("type")) == QLatin1String("unfinished");
                // A message marked unfinished is listed even if it has text; one without the mark
                // is listed if only blanks remain after reading. Child elements are included
                // because plural forms are nested inside the translation, and the default
                // behaviour would raise an error on them.
                if (open || xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed().isEmpty())
                    unfinished << QFileInfo(file.fileName()).fileName() + QStringLiteral(": ") + source;
            }
        }
        // atEnd() is also true after a parse error, so a broken file would otherwise end the loop
        // quietly.
        EXPECT_FALSE(xml.hasError()) << file.fileName().toStdString() << ": " << xml.errorString().toStdString();
    }
    // Keeps the test from passing when the search matched no files or skipped them all.
    EXPECT_GE(found, 2);
    EXPECT_TRUE(unfinished.isEmpty()) << unfinished.size() << "\n" << unfinished.join(QLatin1Char('\n')).toStdString();
}
