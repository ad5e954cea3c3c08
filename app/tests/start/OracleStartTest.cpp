// The built program with the Oracle plug-in of the build, started on a
// display of its own: without an Oracle client the plug-in's provider
// cannot start, which the program logs, shows no box for, and runs on;
// with the SQLite stand-in named the provider starts.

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

TEST(OracleStart, WithTheStandInNamedTheProviderStartsAndTheProgramRuns)
{
    const QStringList missing = XvfbSession::missingTools();
    if (!missing.isEmpty())
        GTEST_SKIP() << "Not installed: " << missing.join(' ').toStdString() << " (scripts/install-deps.sh)";
    const QString database = QDir(norvia::testing::newScratchDir()).filePath(QStringLiteral("gis.db"));
    QProcess sqlite;
    sqlite.start(QStringLiteral("sqlite3"), {database, QStringLiteral("create table dual(\"user\" VARCHAR2(30));"
                                                                       "insert into dual values ('GIS');")});
    ASSERT_TRUE(sqlite.waitForFinished(30000) && sqlite.exitCode() == 0) << sqlite.readAllStandardError().toStdString();

    XvfbSession x;
    ASSERT_TRUE(x.isRunning()) << x.error().toStdString();
    QProcessEnvironment environment = x.environment();
    environment.insert(QStringLiteral("NORVIA_ORACLE_STANDIN"), database);
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(NORVIA_PROGRAM), {sampleTabCopy(QStringLiteral("polygon_without_index"))});
    const unsigned long window = x.waitForWindow(QLatin1Char('^') + MainTitle + QLatin1Char('$'), 120000);
    ASSERT_NE(window, 0u) << program.readAllStandardError().toStdString();

    QString log;
    XvfbSession::waitUntil(
        [&] {
            program.waitForReadyRead(100);
            log += QString::fromUtf8(program.readAllStandardError());
            return log.contains(QLatin1String("SQLite stand-in"));
        },
        60000);
    EXPECT_TRUE(log.contains(QStringLiteral("OraclePlugin: Oracle databases are answered by the SQLite stand-in"))) << log.toStdString();

    for (int i = 0; i < 45 && program.state() != QProcess::NotRunning; ++i) {
        x.requestClose(window);
        program.waitForFinished(2000);
    }
    log += QString::fromUtf8(program.readAllStandardError());
    EXPECT_FALSE(log.contains(QLatin1String("Oracle client not available"))) << log.toStdString();
    ASSERT_EQ(program.state(), QProcess::NotRunning);
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
}
