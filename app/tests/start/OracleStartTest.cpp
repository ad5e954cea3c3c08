// The built program with the Oracle plug-in of the build, started on a
// display of its own: without an Oracle client the plug-in's provider
// cannot start, which the program logs, shows no box for, and runs on.

#include <norvia/testing/TestSupport.h>
#include <norvia/testing/XvfbSession.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

using norvia::testing::XvfbSession;

namespace {

const QString MainTitle = QStringLiteral("ГИС Норвия");

using norvia::testing::sampleTabCopy;

} // namespace

TEST(OracleStart, WithoutAClientThePlugInIsLoadedItsFailureLoggedAndTheProgramRuns)
{
    const QStringList missing = XvfbSession::missingTools();
    if (!missing.isEmpty())
        GTEST_SKIP() << "Not installed: " << missing.join(' ').toStdString() << " (scripts/install-deps.sh)";
    ASSERT_TRUE(QFileInfo::exists(QStringLiteral(NORVIA_ORACLE_PLUGIN)));

    XvfbSession x;
    ASSERT_TRUE(x.isRunning()) << x.error().toStdString();
    QProcess program;
    program.setProcessEnvironment(x.environment());
    program.start(QStringLiteral(NORVIA_PROGRAM), {sampleTabCopy(QStringLiteral("polygon_without_index"))});
    const unsigned long window = x.waitForWindow(QLatin1Char('^') + MainTitle + QLatin1Char('$'), 120000);
    ASSERT_NE(window, 0u) << program.readAllStandardError().toStdString();

    // The plug-in's load error is logged; no box or notification window is shown for it.
    QString log;
    const QString failure = QStringLiteral("OraclePlugin: Ошибка инициализации модуля. Oracle client not available");
    XvfbSession::waitUntil(
        [&] {
            program.waitForReadyRead(100);
            log += QString::fromUtf8(program.readAllStandardError());
            return log.contains(failure);
        },
        60000);
    EXPECT_TRUE(log.contains(failure)) << log.toStdString();
    const auto visible = [&] {
        QStringList names;
        for (const QString &id : x.xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                            QStringLiteral(".")})
                                     .split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            names << x.windowName(id.toULong());
        return names;
    };
    // The splash screen may still be going.
    XvfbSession::waitUntil([&] { return visible() == QStringList{MainTitle}; }, 60000);
    EXPECT_EQ(visible(), QStringList{MainTitle});

    for (int i = 0; i < 45 && program.state() != QProcess::NotRunning; ++i) {
        x.requestClose(window);
        program.waitForFinished(2000);
    }
    ASSERT_EQ(program.state(), QProcess::NotRunning);
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
}
