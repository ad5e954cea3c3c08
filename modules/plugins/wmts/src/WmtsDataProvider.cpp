/*
 * Opens WMTS layers by describing them as a GDAL_WMTS connection string and handing that to the
 * GDAL provider. A JSON definition is turned into such a string, wrapped as a
 * WmtsObjectDefinition, and goes through the same openDataObject_impl as a definition passed in
 * directly. There the text becomes a data: URL, which the GDAL provider opens as a web source. The
 * extension therefore waits until both Core and the GDAL provider are known before it creates the
 * WMTS provider.
 */
#include <norvia/wmts/WmtsDataProvider.h>

#include <norvia/Core.h>
#include <norvia/dp/DataObject.h>
#include <norvia/serialization/Values.h>
#include <norvia/wmts/WmtsDownloader.h>
#include <norvia/yarvik/WebUrl.h>
#include <norvia/Logger.h>

#include <QJsonObject>

namespace norvia {

namespace {

// The same text is the key in the JSON and the element name in the connection string. The
// workspace opener looks the element up in this lower-case spelling, so a change here must be made
// there too.
const QString MatrixSetKey = QStringLiteral("tilematrixset");
const QString StyleKey = QStringLiteral("style");
const QString GdalProviderId = QStringLiteral("GdalDataProvider");

// Clearing a value leaves the JSON as if the key had not been set, so readers have one "absent"
// case to handle.
void setOrRemoveEmpty(dp::JsonDefinition &json, const QString &key, const QString &value)
{
    if (value.isEmpty())
        json.object().remove(key);
    else
        json.setValue(key, value);
}

} // namespace

const QString WmtsDataProvider::Id = QStringLiteral("WmtsDataProvider");

WmtsDataProvider::WmtsDataProvider(dp::DataProvider *gdalProvider, QObject *parent)
    : dp::WebDataProvider(parent), m_gdalProvider(gdalProvider)
{
    WmtsDownloader::initEnvironment();
}

dp::DataSourcePtr WmtsDataProvider::openDataSource_impl(const dp::DataSourceDefinitionPtr &definition)
{
    // The cast yields null for a null definition and for one of another kind; both end as a null
    // source.
    auto web = std::dynamic_pointer_cast<dp::WebDefinition>(definition);
    return web ? std::make_shared<WmtsDataSource>(web, this) : nullptr;
}

dp::DataSourcePtr WmtsDataProvider::openJson_impl(const dp::JsonDefinition &json)
{
    return std::make_shared<WmtsDataSource>(
        std::make_shared<dp::WebDefinition>(QUrl(dp::JsonController::source(json), QUrl::TolerantMode)), this);
}

WmtsProviderExtension::WmtsProviderExtension()
{
    dependencyManager()->addDependency(&Core::staticMetaObject, QString::fromLatin1(Core::staticMetaObject.className()),
                                       [this](QObject *object) { m_core = qobject_cast<Core *>(object); });
}

WmtsProviderExtension::~WmtsProviderExtension() = default;

bool WmtsProviderExtension::isReady() const
{
    return m_ready && dp::DataProviderExtension::isReady();
}

void WmtsProviderExtension::onResolved()
{
    if (!m_core)
        return;
    // The GDAL provider may be registered later or may be there already: the signal covers the
    // first case, the direct call below the second.
    connect(m_core->dataProviderManager(), &dp::DataProviderManager::providerRegistered, this,
            [this] { readinessCheck(); });
    readinessCheck();
}

void WmtsProviderExtension::readinessCheck()
{
    // Stops later registrations from emitting ready() again while the GDAL provider is held.
    if (m_gdalProvider || !m_core)
        return;
    dp::DataProvider *gdal = m_core->dataProviderManager()->providerById(GdalProviderId);
    if (!gdal)
        return;
    m_gdalProvider = gdal;
    // provider() creates m_provider only once m_ready is set, so one exists here only if readiness
    // was reached before and m_gdalProvider has become null since.
    if (m_provider)
        m_provider->setGdalDataProvider(gdal);
    // Set before the signal, so that a slot calling provider() gets an object and not null.
    m_ready = true;
    emit ready();
}

dp::DataProvider *WmtsProviderExtension::provider()
{
    // Created on first request after readiness; until then callers get null. The extension keeps
    // ownership of the returned pointer.
    if (!m_provider && m_ready)
        m_provider = std::make_unique<WmtsDataProvider>(m_gdalProvider.data());
    return m_provider.get();
}

WmtsDataSource::WmtsDataSource(std::shared_ptr<dp::WebDefinition> definition, dp::DataProvider *provider)
    : dp::DataSource(provider), m_definition(std::move(definition))
{
}

bool WmtsDataSource::canOpenJson(const dp::JsonDefinition &json) const
{
    return provider() && provider()->identify(json) == 1;
}

dp::DataProvider *WmtsDataSource::gdalDataProvider() const
{
    const auto *wmts = qobject_cast<const WmtsDataProvider *>(provider());
    return wmts ? wmts->gdalDataProvider() : nullptr;
}

dp::DataObjectPtr WmtsDataSource::openDataObject_impl(const dp::DataObjectDefinitionPtr &definition)
{
    const auto *layer = dynamic_cast<const WmtsObjectDefinition *>(definition.get());
    dp::DataProvider *gdal = gdalDataProvider();
    if (!layer || !gdal)
        return nullptr;
    dp::DataObjectPtr object;
    try {
        // The connection string already selects the layer, hence the null object definition below.
        const dp::DataSourcePtr source =
            gdal->openDataSource(std::make_shared<dp::WebDefinition>(WmtsObjectDefinition::dataUrl(layer->url())));
        object = source ? source->openDataObject(nullptr) : nullptr;
    } catch (const std::exception &error) {
        LOG_WARNING("WMTS layer not opened: %s", error.what());
        return nullptr;
    }
    if (!object)
        return nullptr;
    // The whole identifier: WMTS names hold "-", ":" and "." as well.
    const QString identifier = WmtsDownloader::parseGdalWmtsString(layer->url()).value(QStringLiteral("layer"));
    // Without a layer element the object keeps the name GDAL's provider gave it.
    if (!identifier.isEmpty())
        object->setName(identifier);
    return object;
}

dp::DataObjectPtr WmtsDataSource::openJson_impl(const dp::JsonDefinition &json)
{
    QMap<QString, QString> options;
    options.insert(QStringLiteral("layer"), dp::JsonController::object(json));
    const QString matrixSet = WmtsJsonController::matrixSet(json);
    if (!matrixSet.isEmpty())
        options.insert(MatrixSetKey, matrixSet);
    const QString style = WmtsJsonController::style(json);
    if (!style.isEmpty())
        options.insert(StyleKey, style);
    // A default-constructed authenticator is null, so no UserPwd element is written. For layer
    // "roads" and set "EPSG:3857" the string holds GetCapabilitiesUrl, layer and tilematrixset, in
    // that order.
    const QString connection =
        WmtsDownloader::prepareQueryString(fixUrlForWork(dp::JsonController::source(json)), options, QAuthenticator());
    // Both arguments go in through one arg() call: a "%20" or "%1" inside the connection is then
    // left alone, which chained calls would not guarantee.
    return openDataObject_impl(std::make_shared<WmtsObjectDefinition>(QStringLiteral("%0:%1").arg(QStringLiteral("data"), connection)));
}

const QString WmtsObjectDefinition::typeName = QStringLiteral("WmtsObjectDefinition");

std::shared_ptr<dp::DataObjectDefinition> WmtsObjectDefinition::clone() const
{
    return std::make_shared<WmtsObjectDefinition>(*this);
}

void WmtsObjectDefinition::load(serialization::InputArchive &archive, quint16)
{
    serialization::loadItem(archive, {QStringLiteral("url"), 0}, m_url);
}

void WmtsObjectDefinition::save(serialization::OutputArchive &archive, quint16) const
{
    serialization::saveItem(archive, {QStringLiteral("url"), 0}, m_url);
}

// Compares the text as it stands: two strings with the same elements in another order count as
// different.
bool WmtsObjectDefinition::isSame(const dp::DataObjectDefinition &other) const
{
    const auto *wmts = dynamic_cast<const WmtsObjectDefinition *>(&other);
    return wmts && wmts->m_url == m_url;
}

QString WmtsObjectDefinition::displayName() const
{
    return WmtsDownloader::parseGdalWmtsString(m_url).value(QStringLiteral("layer"));
}

QUrl WmtsObjectDefinition::dataUrl(const QString &text)
{
    QString connection = text;
    // The prefix is optional, so text with and without "data:" gives the same URL; 5 is its
    // length.
    if (connection.startsWith(QLatin1String("data:")))
        connection.remove(0, 5);
    QUrl url;
    url.setScheme(QStringLiteral("data"));
    // Decoded mode: "%", "?" and "#" are the text's own characters.
    url.setPath(connection, QUrl::DecodedMode);
    return url;
}

QString WmtsObjectDefinition::dataText(const QUrl &url)
{
    // Full decoding undoes the decoded-mode setPath() of dataUrl(), so the XML comes back as
    // written. Another scheme gives an empty text, which parseGdalWmtsString() turns into an empty
    // map.
    return url.scheme() == QLatin1String("data") ? url.path(QUrl::FullyDecoded) : QString();
}

QString WmtsJsonController::matrixSet(const dp::JsonDefinition &json)
{
    return json.value(MatrixSetKey).toString();
}

void WmtsJsonController::setMatrixSet(dp::JsonDefinition &json, const QString &matrixSet)
{
    setOrRemoveEmpty(json, MatrixSetKey, matrixSet);
}

QString WmtsJsonController::style(const dp::JsonDefinition &json)
{
    return json.value(StyleKey).toString();
}

void WmtsJsonController::setStyle(dp::JsonDefinition &json, const QString &style)
{
    setOrRemoveEmpty(json, StyleKey, style);
}

void registerWmtsSerialization()
{
    serialization::Serializable::registerType(WmtsObjectDefinition::typeName, [] { return new WmtsObjectDefinition; });
}

} // namespace norvia
