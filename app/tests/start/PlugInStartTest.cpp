// The built program finds the plug-ins of the build itself: every module the
// build lists loads from the one plug-in folder and starts, and the tile
// plug-in's "openTile" takes its place in the ribbon's menus.

#include <norvia/testing/TestSupport.h>
#include <norvia/testing/XvfbSession.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>

using norvia::testing::XvfbSession;

namespace {

constexpr int StartMs = 120000;

// The plug-ins the program reported loaded (after initialize() and
// createExtensions() succeeded): file name -> the folder it came from.
QMap<QString, QString> loadedPlugins(const QString &log)
{
    QMap<QString, QString> loaded;
    static const QRegularExpression line(QStringLiteral("Plugin loaded: \"[^\"]*\" \"([^\"]+)\""));
    for (auto it = line.globalMatch(log); it.hasNext();) {
        const QFileInfo file(it.next().captured(1));
        loaded.insert(file.fileName(), file.absolutePath());
    }
    return loaded;
}

TEST(PlugInStart, EveryPlugInOfTheBuildIsLoadedByTheProgramAndOpenTileIsInTheRibbon)
{
    const QStringList missingTools = XvfbSession::missingTools();
    if (!missingTools.isEmpty())
        GTEST_SKIP() << "Not installed: " << missingTools.join(' ').toStdString() << " (scripts/install-deps.sh)";
    XvfbSession x;
    ASSERT_TRUE(x.isRunning()) << x.error().toStdString();

    // A user who chose the ribbon at the last start; its pages name "openTile".
    QProcessEnvironment environment = x.environment();
    {
        QSettings settings(environment.value(QStringLiteral("XDG_CONFIG_HOME")) + QStringLiteral("/KOLVAT/Norvia.GIS.ini"),
                           QSettings::IniFormat);
        settings.setValue(QStringLiteral("UsingTypeInterface"), QStringLiteral("Titan"));
    }
    // The plug-in manager tells each plug-in it started at the info level.
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("norvia.info=true"));
    // Into a file: a pipe nobody reads while the test waits would stop the program once full.
    const QString logFile = QDir(norvia::testing::newScratchDir()).filePath(QStringLiteral("stderr.txt"));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setStandardErrorFile(logFile);
    program.start(QStringLiteral(NORVIA_PROGRAM), QStringList());
    const auto readLog = [&logFile] {
        QFile file(logFile);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    const unsigned long window = x.waitForWindow(QStringLiteral("^ГИС Норвия$"), StartMs);
    ASSERT_NE(window, 0u) << readLog().toStdString();
    for (int i = 0; i < 45 && program.state() != QProcess::NotRunning; ++i) {
        x.requestClose(window);
        program.waitForFinished(2000);
    }
    const QString log = readLog();
    ASSERT_EQ(program.state(), QProcess::NotRunning) << log.toStdString();
    EXPECT_EQ(program.exitCode(), 0) << log.toStdString();

    const QStringList built = QStringLiteral(NORVIA_BUILT_PLUGINS).split(QLatin1Char(','), Qt::SkipEmptyParts);
    ASSERT_TRUE(built.contains(QStringLiteral("libtile.so"))) << NORVIA_BUILT_PLUGINS;
    const QMap<QString, QString> loaded = loadedPlugins(log);
    const QString folder = QFileInfo(QStringLiteral(NORVIA_PLUGIN_DIR)).absoluteFilePath();
    QStringList missing;
    // Without an Oracle client the Oracle plug-in is found and loaded, and its
    // provider cannot start: the program logs that and runs on.
    const QMap<QString, QString> startsWithoutClient{
        {QStringLiteral("liboracle.so"), QStringLiteral("OraclePlugin: Ошибка инициализации модуля. Oracle client not available")}};
    for (const QString &file : built) {
        if (!loaded.contains(file)) {
            const auto failure = startsWithoutClient.find(file);
            if (failure == startsWithoutClient.end() || !log.contains(*failure))
                missing << file;
            continue;
        }
        EXPECT_EQ(loaded.value(file), folder) << file.toStdString();
    }
    EXPECT_TRUE(missing.isEmpty()) << "not loaded by the program: " << missing.join(", ").toStdString() << "\n"
                                   << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("User interface type: Titan"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("is not available; the classic interface is installed"))) << log.toStdString();
    // The ribbon tells every action of its pages that it cannot find; it
    // places the others in its pages and menus.
    EXPECT_FALSE(log.contains(QStringLiteral("Не удалось найти действие openTile"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("Не удалось найти действие OpenWms"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("Не удалось найти действие OpenWmts"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("Action without a text"))) << log.toStdString();
}

} // namespace
