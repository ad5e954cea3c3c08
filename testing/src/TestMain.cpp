// Test main: every run gets its own settings store and temporary folder, and
// a Qt application object (QApplication on the offscreen platform for GUI tests);
// tests that use GDAL as their peer get its drivers registered once, here.

#include <gtest/gtest.h>

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

#ifdef NORVIA_TEST_GUI
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

#ifdef NORVIA_TEST_GDAL
#include <norvia/testing/GdalPeer.h>
#endif

int main(int argc, char **argv)
{
    QTemporaryDir sandbox(QDir::tempPath() + QStringLiteral("/norvia-test-XXXXXX"));
    if (!sandbox.isValid())
        return 2;
    const QByteArray root = QFile::encodeName(sandbox.path());
    qputenv("NORVIA_TEST_SANDBOX", root);
    qputenv("XDG_CONFIG_HOME", root + "/config");
    qputenv("XDG_CACHE_HOME", root + "/cache");
    qputenv("XDG_DATA_HOME", root + "/data");
    qputenv("HOME", root + "/home");
    QDir().mkpath(sandbox.path() + QStringLiteral("/home"));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, sandbox.path() + QStringLiteral("/config"));
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, sandbox.path() + QStringLiteral("/system"));

    TestApplication app(argc, argv);
    TestApplication::setOrganizationName(QStringLiteral("KOLVAT"));
    TestApplication::setApplicationName(QStringLiteral("Norvia.GIS"));

#ifdef NORVIA_TEST_GDAL
    norvia::testing::registerGdalDrivers();
#endif

    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
