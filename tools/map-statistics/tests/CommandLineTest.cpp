// The built program over its command line: what it prints where, and its exit status.

#include "DunmoreTesting.h"

#include <norvia/testing/TestSupport.h>

#include <QFile>
#include <QProcess>

using namespace norvia::dunmore::testing;

namespace {

// The status stays -1 when the program did not start, ran past the time limit or crashed, so it
// matches none of the expected values.
struct Outcome
{
    int status = -1;
    QString out;
    QString err;
};

// Runs the program to its end in a copy of the current environment with a few variables replaced,
// so that the language and locale set on the machine do not decide the output.
Outcome runProgram(const QStringList &arguments, const QString &language = QStringLiteral("en_US"))
{
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LANGUAGE"), language);
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    // Without it Qt itself warns on the standard error.
    const QString runtime = norvia::testing::newScratchDir();
    // Qt expects this directory to be accessible to its owner alone, mode 0700; wider rights would
    // bring a warning as well.
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(DUNMORE_PROGRAM), arguments);
    Outcome outcome;
    // The limit is two minutes. The early return leaves both texts empty, and a process still
    // running is killed when its QProcess is destroyed.
    if (!program.waitForFinished(120000) || program.exitStatus() != QProcess::NormalExit)
        return outcome;
    outcome.status = program.exitCode();
    outcome.out = QString::fromUtf8(program.readAllStandardOutput());
    outcome.err = QString::fromUtf8(program.readAllStandardError());
    return outcome;
}

// Status 2 goes with a command line that names nothing to process, 1 with a name that failed, even
// beside a good one, and 0 with success. With help beside a map the usage is still printed.
TEST(CommandLineTest, OutputAndStatusFollowWhatWasNamed)
{
    const QString dir = norvia::testing::newScratchDir();
    const QString map = writeWithGdal(dir + "/a.tab", 512, 20, mixedGeometry);
    // A file with another suffix than .map, to tell the wrong kind of file from a missing one.
    const QString dat = dir + "/a.dat";
    const QString empty = norvia::testing::newScratchDir();
    const QString usage = QStringLiteral("Usage: Dunmore <.map file name>...");
    const QString missing = dir + "/nosuchfile.map";
    const struct
    {
        QStringList arguments;
        int status;
        QString out; // a text the standard output holds, or empty for none at all
        QString err; // likewise for the standard error
    } cases[] = {
        {{"--help"}, 0, usage, {}},
        {{"help"}, 0, "\t help - this description", {}},
        {{}, 2, {}, usage},
        {{"svg", "speed"}, 2, {}, usage},
        {{missing}, 1, {}, missing},
        {{dat}, 1, "Not a .map", dat},
        {{empty}, 1, "Processing directory " + empty, empty},
        {{map}, 0, "Processing " + map, {}},
        {{map, missing}, 1, "Processing " + map, missing},
        {{"help", map}, 0, usage, {}},
    };
    for (const auto &c : cases) {
        const Outcome o = runProgram(c.arguments);
        const std::string which = c.arguments.join(' ').toStdString();
        EXPECT_EQ(o.status, c.status) << which << "\n" << o.err.toStdString();
        if (c.out.isEmpty())
            EXPECT_TRUE(o.out.isEmpty()) << which << ": " << o.out.toStdString();
        else
            EXPECT_TRUE(o.out.contains(c.out)) << which << ": " << o.out.toStdString();
        // A stray library warning would fail the cases that expect an empty error stream, which is
        // why runProgram prepares a runtime directory.
        if (c.err.isEmpty())
            EXPECT_TRUE(o.err.isEmpty()) << which << ": " << o.err.toStdString();
        else
            EXPECT_TRUE(o.err.contains(c.err)) << which << ": " << o.err.toStdString();
    }
}

TEST(CommandLineTest, TheUsageIsTranslatedForARussianUser)
{
    // LC_ALL stays at C.UTF-8 here too, so the Russian text has to come from LANGUAGE.
    const Outcome o = runProgram({QStringLiteral("help")}, QStringLiteral("ru_RU"));
    EXPECT_EQ(o.status, 0);
    EXPECT_TRUE(o.out.startsWith(QStringLiteral("Использование: Dunmore"))) << o.out.toStdString();
}

} // namespace
