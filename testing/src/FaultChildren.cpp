/*
 * Runs the current test program again as child processes, one per path, and reports how each
 * ended. Environment variables tell a child its path and where and how to fail; its standard
 * output tells what it reached.
 */
#include <norvia/testing/FaultChildren.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <memory>

namespace norvia::testing {

std::vector<ChildRun> runFaultChildren(const FaultChild &child, const QStringList &paths, const std::vector<int> &at,
                                       const char *mode, const QString &trace)
{
    constexpr int parallel = 8;
    std::vector<ChildRun> runs(size_t(paths.size()));
    std::vector<std::unique_ptr<QProcess>> children;
    // Results go to the index of their path, whatever order the children finish in. A timeout is
    // recorded as a test failure and does not stop the remaining runs.
    const auto collect = [&](size_t i) {
        QProcess &process = *children[i];
        EXPECT_TRUE(process.waitForFinished(child.timeoutMs)) << paths[int(i)].toStdString();
        const QByteArray out = process.readAllStandardOutput();
        runs[i].killed = process.exitStatus() == QProcess::CrashExit;
        runs[i].saved = out.contains("child: saved");
        runs[i].fired = out.contains("child: fault fired");
        runs[i].output = out + process.readAllStandardError().right(3000);
    };
    for (int i = 0; i < paths.size(); ++i) {
        // Before child i starts, child i - 8 is waited for, which keeps the number running at 8 or
        // fewer. With 10 paths, children 0 and 1 are collected here and 2 to 9 after the loop.
        if (i >= parallel)
            collect(size_t(i - parallel));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(child.pathVariable, paths[i]);
        if (child.quiet)
            env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("*=false"));
        // at runs parallel to paths and must be as long; zero or less starts the child without a
        // fault.
        if (at[size_t(i)] > 0) {
            env.insert(QStringLiteral("NORVIA_FAULT_AT"), QString::number(at[size_t(i)]));
            env.insert(QStringLiteral("NORVIA_FAULT_MODE"), QString::fromLatin1(mode));
        }
        if (!trace.isEmpty())
            env.insert(QStringLiteral("NORVIA_FAULT_TRACE"), trace);
        children.push_back(std::make_unique<QProcess>());
        children.back()->setProcessEnvironment(env);
        children.back()->start(QCoreApplication::applicationFilePath(),
                               {QStringLiteral("--gtest_filter=") + child.gtestFilter});
    }
    for (size_t i = paths.size() > parallel ? size_t(paths.size() - parallel) : 0; i < size_t(paths.size()); ++i)
        collect(i);
    return runs;
}

} // namespace norvia::testing
