#include "norvia/cs/CoordSystemEnvironment.h"

#include "GdalSpatialReference.h"
#include "norvia/cs/Exceptions.h"
#include "norvia/cs/OrvexFactory.h"
#include "norvia/cs/OrvexRect.h"
#include "norvia/cs/ProjPool.h"
#include "norvia/cs/ProjectionParamsManager.h"
#include "norvia/cs/TorvelCoordSystem.h"
#include "norvia/cs/UserCoordSystem.h"

#include <norvia/Logger.h>

#include <cpl_conv.h>
#include <proj.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QReadLocker>
#include <QWriteLocker>
#include <QSettings>
#include <QStringList>

#include <clocale>
#include <future>

namespace norvia::cs {

namespace {

QString tr(const char *text) { return QCoreApplication::translate("norvia::cs::OrvexFactory", text); }

const char *const kProjLib = "PROJ_LIB";

QStringList candidateDirectories()
{
    const QString program = QCoreApplication::applicationDirPath();
    QStringList candidates{QStringLiteral("../../third-party/out/share/proj"),
                           QStringLiteral("../../../third-party/out/share/proj"),
                           program + QStringLiteral("/../share/proj"),
                           program + QStringLiteral("/../Resources/proj"),
                           program,
                           QDir::toNativeSeparators(QSettings().value(QStringLiteral("proj/ProjDataDir")).toString()),
                           program + QStringLiteral("/../../share/proj")};
    const QString data = qEnvironmentVariable("NORVIA_DATA");
    if (!data.isEmpty())
        candidates << data + QStringLiteral("/../proj") << data + QStringLiteral("/../third-party/out/share/proj");
    return candidates;
}

} // namespace

namespace {

void setProjLibVariables()
{
    qputenv("PROJ_SKIP_READ_USER_WRITABLE_DIRECTORY", "YES");
    // PROJ 9 reads PROJ_DATA before PROJ_LIB: an inherited value of either would win.
    qunsetenv(kProjLib);
    qunsetenv("PROJ_DATA");

    QStringList found;
    for (const QString &candidate : candidateDirectories()) {
        const QDir dir(candidate);
        const QString path = dir.absolutePath();
        if (dir.exists() && QFileInfo(dir.filePath(QStringLiteral("proj.db"))).isFile()) {
            LOG_TRACE().noquote() << tr("Добавлен каталог с ресурсами %1").arg(path);
            found << QDir::toNativeSeparators(path);
        } else {
            LOG_TRACE().noquote() << tr("Каталог с ресурсами %1 не существует").arg(path);
        }
    }
    // PROJ splits the variable at the platform's list separator.
    const QString joined = found.join(QDir::listSeparator());
    LOG_TRACE().noquote() << QStringLiteral("Put %0 value: %1").replace(QLatin1String("%0"), QLatin1String(kProjLib)).arg(joined);
    // With no candidate PROJ keeps its built-in directory (/usr/share/proj on Debian).
    if (!joined.isEmpty())
        qputenv(kProjLib, joined.toUtf8());
}

// Opens PROJ's database, which takes milliseconds.
void checkProjDatabase()
{
    const PJ_INFO info = proj_info();
    LOG_INFO().noquote() << QStringLiteral("proj version=%1").arg(QString::fromUtf8(info.version));
    LOG_DEBUG().noquote() << QStringLiteral("proj data path (%0)=%1")
                                 .replace(QLatin1String("%0"), QLatin1String(kProjLib))
                                 .arg(QString::fromUtf8(info.searchpath));
    if (pool::databasePath().isEmpty())
        throw CoordSystemException(tr("Не найден файл \"%1\". Необходимо указать путь к нему в переменной окружения %2.")
                                       .arg(QStringLiteral("proj.db"), QLatin1String(kProjLib)));
}

} // namespace

void initProjLibEnvironment()
{
    setProjLibVariables();
    checkProjDatabase();
}

bool OrvexFactory::initCoordSystemEnvironment()
{
    std::setlocale(LC_NUMERIC, "C");
    // The environment is set before other threads start: setenv races with getenv.
    setProjLibVariables();
    LOG_INFO().noquote() << tr("Инициализация координатных систем");
    m_clauseReferences->clear();
    // The three catalogues read independent files into their own objects:
    // they load side by side while this thread opens PROJ's database. Each
    // gets its own QDir (one QDir caches paths, unguarded). The futures wait
    // for their work when they go, on every way out.
    const QString resources = m_resourceDir.path();
    auto params = std::async(std::launch::async, [this, resources] {
        return m_projectionParams->initFromXML(QDir(resources), m_language);
    });
    auto predefined = std::async(std::launch::async,
                                 [this, resources] { return m_torvel->loadFromPRJ(QDir(resources), m_language); });
    auto bounds = std::async(std::launch::async, [this, resources] { m_orvexRect->initFromXML(QDir(resources)); });
    checkProjDatabase();
    CPLSetConfigOption("MITAB_SET_TOWGS84_ON_KNOWN_DATUM", "YES");
    if (!params.get())
        return false;
    if (!predefined.get())
        return false;
    bounds.get();
    try {
        m_userSystems->loadFromFile(true);
    } catch (const std::exception &e) {
        // An unreadable user file must not stop coordinate systems; the tree stays as it was.
        LOG_ERROR().noquote() << QString::fromUtf8(e.what());
    }
    {
        QWriteLocker locker(&m_lock);
        m_current.reset();
        m_currentPending = true;
    }
    std::lock_guard<std::recursive_mutex> lock(m_wellKnownLock);
    m_latLong.reset();
    m_latLongWgs84.reset();
    m_epsg3857.reset();
    m_wellKnownBuildable = true;
    return true;
}

CoordSystemPtr OrvexFactory::LatLongCoordSystem() const
{
    std::lock_guard<std::recursive_mutex> lock(m_wellKnownLock);
    if (!m_latLong && m_wellKnownBuildable)
        m_latLong = createFromPrj(QStringLiteral("Earth Projection 1, 0"));
    return m_latLong;
}

CoordSystemPtr OrvexFactory::latLongWgs84CoordSystem() const
{
    std::lock_guard<std::recursive_mutex> lock(m_wellKnownLock);
    if (!m_latLongWgs84 && m_wellKnownBuildable)
        m_latLongWgs84 = createFromPrj(QStringLiteral("Earth Projection 1, 104"));
    return m_latLongWgs84;
}

CoordSystemPtr OrvexFactory::coordSystemEpsg3857() const
{
    std::lock_guard<std::recursive_mutex> lock(m_wellKnownLock);
    if (!m_epsg3857 && m_wellKnownBuildable)
        m_epsg3857 = createFromEpsg(3857);
    return m_epsg3857;
}

CoordSystemPtr OrvexFactory::currentCoordSystem() const
{
    {
        QReadLocker locker(&m_lock);
        if (!m_currentPending)
            return m_current;
    }
    // Built outside the lock; when two threads race, the first one's stays.
    // Its own object: the EPSG code set here must not show on the shared one.
    CoordSystemPtr current = createFromPrj(QStringLiteral("Earth Projection 1, 104"));
    current->setEpsg(CoordSystem::LAT_LON_EPSG);
    QWriteLocker locker(&m_lock);
    if (m_currentPending) {
        m_current = std::move(current);
        m_currentPending = false;
    }
    return m_current;
}

void OrvexFactory::setCurrentCoordSystem(const CoordSystemPtr &system)
{
    QWriteLocker locker(&m_lock);
    m_current = system;
    m_currentPending = false;
}

void OrvexFactory::clearEnvironment()
{
    LOG_INFO().noquote() << tr("Очистка ресурсов координатных систем");
    m_torvel->clear();
    m_orvexRect->clear();
    m_projectionParams->clear();
    m_clauseReferences->clear();
    {
        QWriteLocker locker(&m_lock);
        m_currentPending = false;
    }
    std::lock_guard<std::recursive_mutex> lock(m_wellKnownLock);
    m_epsg3857.reset();
    m_wellKnownBuildable = false;
}

} // namespace norvia::cs
