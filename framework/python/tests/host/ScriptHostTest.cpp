// Scripts run in the program's interpreter: what counts as a failure and
// what it reports, and what a script finds and leaves behind.

#include <norvia/python/ScriptHost.h>
#include <norvia/testing/TestSupport.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QCoreApplication>
#include <QFileInfo>

using norvia::python::ScriptHost;

namespace {

QString scriptFile(const QString &text)
{
    const QString path = QDir(norvia::testing::newScratchDir()).filePath(QStringLiteral("сценарий.py"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
    return path;
}

} // namespace

TEST(ScriptHost, ReportsFailuresWithTheirTracebackAndTakesACleanExitAsSuccess)
{
    struct Case
    {
        const char *script;
        const char *reported; // empty: success
    };
    const Case cases[] = {
        {"x = 1\n", ""},
        {"raise SystemExit\n", ""},
        {"import sys\nsys.exit(0)\n", ""},
        {"raise SystemExit(3)\n", "SystemExit: 3"},
        {"def f():\n    raise ValueError('нет слоя')\nf()\n", "ValueError: нет слоя"},
        {"def (:\n", "SyntaxError"},
        {"import no_such_module_here\n", "ModuleNotFoundError"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script);
        const QString path = scriptFile(QString::fromUtf8(c.script));
        const QString error = ScriptHost::runFile(path);
        if (!*c.reported) {
            EXPECT_TRUE(error.isEmpty()) << error.toStdString();
            continue;
        }
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.reported))) << error.toStdString();
        EXPECT_TRUE(error.contains(QStringLiteral("SystemExit")) || error.contains(path)) << error.toStdString();
    }
}

TEST(ScriptHost, AScriptThatCannotBeReadIsNamed)
{
    const QString missing = QDir(norvia::testing::newScratchDir()).filePath(QStringLiteral("нет.py"));
    const QString error = ScriptHost::runFile(missing);
    EXPECT_TRUE(error.startsWith(QStringLiteral("Cannot read the script ") + missing)) << error.toStdString();
}

TEST(ScriptHost, AScriptRunsAsMainWithThePackageOnItsPathAndLeavesNothingBehind)
{
    const QString released = QDir(norvia::testing::newScratchDir()).filePath(QStringLiteral("released"));
    const QString first = scriptFile(QStringLiteral(R"(
import os, sys
assert __name__ == "__main__"
assert __file__ == sys.argv[0] == os.path.abspath(__file__), (__file__, sys.argv)
assert sys.path[0] == %1, sys.path
class Held:
    def __del__(self):
        open(%2, "w").close()
held = Held()
kept = 1
)")
                                         .arg(QLatin1Char('"') + ScriptHost::packageFolder() + QLatin1Char('"'),
                                              QLatin1Char('"') + released + QLatin1Char('"')));
    EXPECT_EQ(ScriptHost::runFile(first), QString());
    EXPECT_TRUE(QFileInfo::exists(released));
    EXPECT_EQ(ScriptHost::packageFolder(), QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../python"));

    const QString second = scriptFile(QStringLiteral("assert 'kept' not in globals()\n"));
    EXPECT_EQ(ScriptHost::runFile(second), QString());
}

TEST(ScriptHost, WhatAScriptLeavesToTheProgramKeepsTheNamesItUses)
{
    const QString answer = QDir(norvia::testing::newScratchDir()).filePath(QStringLiteral("answer"));
    const QString released = QDir(norvia::testing::newScratchDir()).filePath(QStringLiteral("released"));
    const QString leaving = scriptFile(QStringLiteral(R"(
import sys
class Held:
    def __del__(self):
        open(%1, "w").close()
held = Held()
def helper():
    return "kept %d" % len(str(held))
sys.left_behind = lambda: helper()
)")
                                           .arg(QLatin1Char('"') + released + QLatin1Char('"')));
    EXPECT_EQ(ScriptHost::runFile(leaving), QString());
    EXPECT_FALSE(QFileInfo::exists(released));
    const QString calling = scriptFile(QStringLiteral(R"(
import sys
with open(%1, "w") as out:
    out.write(sys.left_behind()[:4])
del sys.left_behind
)")
                                           .arg(QLatin1Char('"') + answer + QLatin1Char('"')));
    EXPECT_EQ(ScriptHost::runFile(calling), QString());
    QFile file(answer);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("kept"));
    // Once nothing refers to it, the first script's names go too.
    EXPECT_TRUE(QFileInfo::exists(released));
}

// A button's handler is a function of a script that has ended: what it
// calls still imports when the program calls it (strptime imports as the
// program's own modules do, through the caller's globals).
TEST(ScriptHost, AFunctionTheProgramKeepsImportsAfterItsScriptEnded)
{
    const QString written = QDir(norvia::testing::newScratchDir()).filePath(QStringLiteral("written"));
    const QString keeping = scriptFile(QStringLiteral(R"(
import sys
def later():
    import datetime
    with open(%1, "w") as out:
        out.write(str(datetime.datetime.strptime("2", "%d").day))
sys.norvia_kept_handler = later
)")
                                           .replace(QStringLiteral("%1"), QLatin1Char('"') + written + QLatin1Char('"')));
    EXPECT_EQ(ScriptHost::runFile(keeping), QString());
    const QString calling = scriptFile(QStringLiteral("import sys\nsys.norvia_kept_handler()\ndel sys.norvia_kept_handler\n"));
    EXPECT_EQ(ScriptHost::runFile(calling), QString());
    QFile file(written);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("2"));
}
