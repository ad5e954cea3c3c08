/*
 * Creates tile data sources from definitions or JSON and decides where their caches live. The
 * extension at the end hands out the provider: it receives the Core through the dependency
 * manager, waits until the OGR provider is registered, then announces itself ready, and builds the
 * provider on the first request after that.
 */
#include <norvia/tms/TmsDataProvider.h>

#include <norvia/Core.h>
#include <norvia/ServiceLocator.h>
#include <norvia/cs/CoordSystem.h>
#include <norvia/cs/OrvexFactory.h>
#include <norvia/TypedSettings.h>
#include <norvia/dp/DataProvider.h>
#include <norvia/tms/TmsDataSource.h>
#include <norvia/tms/TmsDefinition.h>
#include <norvia/utils/Exceptions.h>
#include <norvia/utils/Paths.h>

#include <QFileInfo>

namespace norvia {

const QString TmsDataProvider::Id = QStringLiteral("TmsDataProvider");

TmsDataProvider::TmsDataProvider(Core *core, QObject *parent) : dp::WebDataProvider(parent), m_core(core)
{
}

QString TmsDataProvider::displayDescription() const
{
    return tr("Тайловые сервисы");
}

void TmsDataProvider::setCacheDirParameters(const QString &dir, const QString &prefix)
{
    m_cacheDir = dir;
    m_cachePrefix = prefix;
}

// The folder set by setCacheDirParameters wins, then the path from the settings, then the default
// cache folder. The prefix is joined directly to the name.
QString TmsDataProvider::fullCachePath(const QString &name) const
{
    QString base = m_cacheDir;
    if (base.isEmpty()) {
        // The lock covers both the lookup and the use of the settings pointer.
        QReadLocker locker(&serviceLocator.lock());
        if (const auto *settings = serviceLocator.get<TypedSettings>())
            base = settings->value(DefaultSettingsList::DefaultPathCache).toString();
    }
    // An empty setting would make the working folder the base.
    if (base.isEmpty())
        base = utils::defaultPathCache(true).absolutePath();
    return QFileInfo(QDir(base), m_cachePrefix + name).absoluteFilePath();
}

// Web definitions cannot be made from a bare URL here, so every call throws.
std::shared_ptr<dp::WebDefinition> TmsDataProvider::createWebDefinition(const QUrl &) const
{
    throw err::NotImplementedOperation(std::string());
}

// Accepts what the base class accepts, and also sources beginning with "file" in any letter case.
dp::OpeningStatus TmsDataProvider::identifyJson_impl(const dp::JsonDefinition &json) const
{
    if (dp::WebDataProvider::identifyJson_impl(json) == dp::Opening_Accepted)
        return dp::Opening_Accepted;
    return dp::JsonController::source(json).startsWith(QLatin1String("file"), Qt::CaseInsensitive) ? dp::Opening_Accepted
                                                                                                      : dp::Opening_Refused;
}

// A definition of another type gives null rather than an exception.
dp::DataSourcePtr TmsDataProvider::openDataSource_impl(const dp::DataSourceDefinitionPtr &definition)
{
    auto tms = std::dynamic_pointer_cast<TmsDefinition>(definition);
    if (!tms)
        return nullptr;
    return std::make_shared<TmsDataSource>(tms, this);
}

// Copies the JSON fields into a new definition; an empty source gives null. The definition must be
// complete before TmsDataSource is built, since that constructor reads the tile size, the
// coordinate system and the life time at once.
dp::DataSourcePtr TmsDataProvider::openJson_impl(const dp::JsonDefinition &json)
{
    const QString source = dp::JsonController::source(json);
    if (source.isEmpty())
        return nullptr;
    auto definition = std::make_shared<TmsDefinition>(source);
    definition->setTypeAddress(TmsJsonController::typeAddress(json));
    definition->setMinLevel(TmsJsonController::minLevel(json));
    definition->setMaxLevel(TmsJsonController::maxLevel(json));
    definition->setTileSize(TmsJsonController::tileSize(json));
    const QString prj = dp::JsonController::prj(json);
    // The text passes through the factory, so the definition stores the system's own prjStr()
    // instead of the JSON spelling.
    if (!prj.isEmpty())
        definition->setCoordSystemStr(cs::OrvexFactory::defaultOrvexFactory()->createFromPrj(prj)->prjStr());
    definition->setWatermarkText(TmsJsonController::watermarkText(json));
    // The style is read only when there is a watermark text to apply it to.
    if (!definition->watermarkText().isEmpty())
        definition->setWatermarkStyle(TmsJsonController::watermarkStyle(json));
    definition->setTileLiveTime(TmsJsonController::liveTime(json));
    definition->setMaxAttempts(TmsJsonController::maxAttempts(json));
    return std::make_shared<TmsDataSource>(definition, this);
}

TmsProviderExtension::TmsProviderExtension()
{
    // The callback only stores the Core, and onResolved() then uses it.
    dependencyManager()->addDependency(&Core::staticMetaObject, QString::fromLatin1(Core::staticMetaObject.className()),
                                       [this](QObject *object) { m_core = qobject_cast<Core *>(object); });
}

TmsProviderExtension::~TmsProviderExtension() = default;

bool TmsProviderExtension::isReady() const
{
    return m_ready && dp::DataProviderExtension::isReady();
}

void TmsProviderExtension::onResolved()
{
    if (!m_core)
        return;
    // Connected before the check below, so a provider registered later triggers a new check, while
    // one already present is found at once.
    connect(m_core->dataProviderManager(), &dp::DataProviderManager::providerRegistered, this,
            [this] { readinessCheck(); }, Qt::DirectConnection);
    readinessCheck();
}

void TmsProviderExtension::readinessCheck()
{
    // Vector tiles open through the OGR provider.
    if (m_ready || !m_core || !m_core->dataProviderManager()->providerById(QStringLiteral("OgrDataProvider")))
        return;
    // Set before the signal, so a nested or later check returns early and ready() is emitted once.
    m_ready = true;
    emit ready();
}

// Null until readinessCheck() has succeeded. The extension keeps ownership of the returned
// provider.
dp::DataProvider *TmsProviderExtension::provider()
{
    if (!m_provider && m_ready)
        m_provider = std::make_unique<TmsDataProvider>(m_core.data());
    return m_provider.get();
}

} // namespace norvia
