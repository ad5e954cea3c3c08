/*
 * Checks how the process is prepared for PROJ and GDAL. The start gathers folders holding a PROJ
 * database from the settings and the data folder, hands them over in PROJ_LIB, and the factory
 * then goes on to read its catalogue. Environment variables, settings and GDAL options belong to
 * the whole process, so the fixture undoes its changes after each test and these tests must not
 * run side by side in one process.
 */
#include <norvia/testing/QtPrinters.h>

#include "norvia/cs/CoordSystemEnvironment.h"
#include "norvia/cs/OrvexFactory.h"
#include "norvia/cs/ProjPool.h"

#include <norvia/Logger.h>
#include <norvia/handles/Handles.h>
#include <norvia/testing/TestSupport.h>

#include <cpl_conv.h>
#include <proj.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>

#include <clocale>

using namespace norvia::cs;

namespace {

// The tests rely on the system's PROJ package being installed here.
const QString kDebianDatabase = QStringLiteral("/usr/share/proj/proj.db");

// The database a new PROJ context finds with the environment as it is now.
QString freshContextDatabase()
{
    // A new context is needed because an existing one may have settled on a database already. The
    // path belongs to the context, so it is copied before the context goes.
    const norvia::handles::ProjContext ctx(proj_context_create());
    const char *path = proj_context_get_database_path(ctx.get());
    return path ? QString::fromUtf8(path) : QString();
}

// A folder that PROJ accepts as its data directory.
QString projDataDir(const QString &path)
{
    QDir().mkpath(path);
    QFile::link(kDebianDatabase, path + QStringLiteral("/proj.db"));
    return QDir(path).absolutePath();
}

class Environment : public ::testing::Test
{
protected:
    // The sources are removed first, so that the last call works out the environment without them.
    void TearDown() override
    {
        qunsetenv("NORVIA_DATA");
        QSettings().remove(QStringLiteral("proj/ProjDataDir"));
        initProjLibEnvironment();
    }
};

} // namespace

TEST_F(Environment, DebianDatabaseIsFoundWithoutSettings)
{
    // Stale values must be dropped, or PROJ would search these folders instead of its built-in
    // one.
    qputenv("PROJ_LIB", "/nowhere/proj");
    qputenv("PROJ_DATA", "/nowhere/either");
    norvia::log::LogCapture capture;
    ASSERT_NO_THROW(initProjLibEnvironment());
    EXPECT_FALSE(qEnvironmentVariableIsSet("PROJ_LIB"));
    EXPECT_FALSE(qEnvironmentVariableIsSet("PROJ_DATA"));
    EXPECT_EQ(qgetenv("PROJ_SKIP_READ_USER_WRITABLE_DIRECTORY"), QByteArray("YES"));
    EXPECT_EQ(freshContextDatabase(), kDebianDatabase);
    EXPECT_FALSE(pool::databasePath().isEmpty());
    EXPECT_TRUE(capture.contains(norvia::log::Level::Info, QStringLiteral("proj version=")));
}

TEST_F(Environment, CandidatesAreJoinedInOrderWithTheListSeparator)
{
    const QString root = norvia::testing::newScratchDir();
    const QString fromSettings = projDataDir(root + QStringLiteral("/settings/proj"));
    const QString fromData = projDataDir(root + QStringLiteral("/proj"));
    QDir().mkpath(root + QStringLiteral("/data"));
    QSettings().setValue(QStringLiteral("proj/ProjDataDir"), fromSettings);
    // The folder found is the proj folder beside the data folder, not one inside it.
    qputenv("NORVIA_DATA", (root + QStringLiteral("/data")).toUtf8());

    initProjLibEnvironment();
    EXPECT_EQ(qEnvironmentVariable("PROJ_LIB"),
              QDir::toNativeSeparators(fromSettings) + QDir::listSeparator() + QDir::toNativeSeparators(fromData));
    // PROJ uses the first listed folder that has a database, so the settings win.
    EXPECT_EQ(freshContextDatabase(), fromSettings + QStringLiteral("/proj.db"));
}

TEST_F(Environment, DirectoriesWithoutTheDatabaseAreOnlyLogged)
{
    // The folder exists, but without proj.db it is treated as missing.
    const QString empty = norvia::testing::newScratchDir();
    QSettings().setValue(QStringLiteral("proj/ProjDataDir"), empty);
    norvia::log::LogCapture capture;
    initProjLibEnvironment();
    EXPECT_FALSE(qEnvironmentVariableIsSet("PROJ_LIB"));
    EXPECT_TRUE(capture.contains(norvia::log::Level::Trace,
                                 QStringLiteral("Каталог с ресурсами %1 не существует").arg(QDir(empty).absolutePath())));
}

TEST_F(Environment, MissingCatalogueStopsTheStartAfterTheEnvironment)
{
    const QString dir = norvia::testing::newScratchDir();
    OrvexFactory factory{QDir(dir), QDir(dir), QStringLiteral("ru")};
    // Cleared beforehand, so the YES seen below must come from this start.
    CPLSetConfigOption("MITAB_SET_TOWGS84_ON_KNOWN_DATUM", nullptr);
    EXPECT_FALSE(factory.initCoordSystemEnvironment());
    // A null locale only asks for the current one. The "C" locale keeps the decimal point in
    // numbers passed as text.
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    EXPECT_STREQ(CPLGetConfigOption("MITAB_SET_TOWGS84_ON_KNOWN_DATUM", ""), "YES");
    EXPECT_FALSE(factory.LatLongCoordSystem());
    EXPECT_FALSE(factory.latLongWgs84CoordSystem());
    EXPECT_FALSE(factory.currentCoordSystem());
    EXPECT_FALSE(factory.coordSystemEpsg3857());
}
