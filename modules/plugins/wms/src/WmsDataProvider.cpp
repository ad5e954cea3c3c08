/*
 * Connects to a WMS server, keeps its parsed capabilities and offers the chosen layers as a raster
 * object that can ask for map pictures. The provider turns a web definition or a JSON into a data
 * source, which fetches the capabilities through its downloader and blocks until they are parsed
 * or have failed. The data object is built after that, because it checks its coordinate system
 * against them. For a picture it has buildGetMapRequest describe the request and hands the result
 * to a downloader; placeAnswer later restores the placement from the parameters kept with that
 * request.
 */
#include <norvia/wms/WmsDataProvider.h>

#include <norvia/Logger.h>
#include <norvia/cs/CoordSystem.h>
#include <norvia/cs/CoordTransform.h>
#include <norvia/cs/OrvexFactory.h>
#include <norvia/wms/WmsGetMap.h>
#include <norvia/yarvik/WebUrl.h>
#include <norvia/yarvik/WebError.h>
#include <norvia/web/SslSettings.h>

#include <QEventLoop>
#include <QGuiApplication>
#include <QScreen>
#include <QNetworkReply>

namespace norvia {

WmsDataProvider::WmsDataProvider(QObject *parent) : dp::WebDataProvider(parent)
{
}

dp::DataSourcePtr WmsDataProvider::openDataSource_impl(const dp::DataSourceDefinitionPtr &definition)
{
    // A definition of another kind fails the cast and gives a null source instead of an error.
    auto web = std::dynamic_pointer_cast<dp::WebDefinition>(definition);
    if (!web)
        return nullptr;
    return std::make_shared<WmsDataSource>(web, this);
}

dp::DataSourcePtr WmsDataProvider::openJson_impl(const dp::JsonDefinition &json)
{
    const QString source = dp::JsonController::source(json);
    if (source.isEmpty())
        return nullptr;
    return std::make_shared<WmsDataSource>(createWebDefinition(QUrl(source, QUrl::TolerantMode)), this);
}

WmsDataSource::WmsDataSource(std::shared_ptr<dp::WebDefinition> definition, dp::DataProvider *provider)
    : dp::DataSource(provider), m_definition(std::move(definition)), m_downloader(new WmsDownloader(this)),
      m_capabilities(std::make_unique<WmsCapabilitiesParams>())
{
    // Server and certificate errors both end up in errorCapabilities, so waitForCapabilities has
    // just two signals to watch: ready or failed.
    connect(m_downloader, &WmsDownloader::readyCapabilities, this, &WmsDataSource::sl_readyCapabilities);
    connect(m_downloader, &Downloader::errorServer, this, &WmsDataSource::sl_errorServer);
    connect(m_downloader, &Downloader::certificateError, this, &WmsDataSource::sl_certificateError);
}

WmsDataSource::~WmsDataSource() = default;

bool WmsDataSource::canOpenJson(const dp::JsonDefinition &json) const
{
    // The layer list of a JSON is never empty; a layer without a name is no layer.
    if (!provider() || provider()->identify(json) != dp::Opening_Accepted)
        return false;
    // One named layer is enough to accept the JSON; the others may be nameless.
    const QList<WmsLayerProperties> layers = WmsJsonController::loadObjectDefinition(json).layers();
    return std::any_of(layers.cbegin(), layers.cend(), [](const auto &layer) { return !layer.name.isEmpty(); });
}

QAuthenticator WmsDataSource::authenticator() const
{
    QAuthenticator credentials;
    credentials.setUser(m_definition->user());
    credentials.setPassword(m_definition->password());
    return credentials;
}

QNetworkReply *WmsDataSource::retrieveCapabilites(const WebParameterList &params)
{
    QUrl url = m_definition->url();
    return m_downloader->getCapabilities(url, params, authenticator());
}

void WmsDataSource::retrieveCapabilitiesSynchronously()
{
    // The call only starts the request. The answer comes back through the event loop, which the
    // wait below runs.
    retrieveCapabilites(WebParameterList());
    waitForCapabilities();
}

// Turns the asynchronous answer into a blocking call: a local event loop runs until one of the two
// outcome signals quits it, and a failure is rethrown as WebError. Other events are still
// delivered meanwhile, so the caller's objects may be re-entered during the wait.
void WmsDataSource::waitForCapabilities()
{
    if (m_capabilities->isParsed())
        return;
    QEventLoop loop;
    QString failure;
    bool failed = false;
    // The lambda only records the failure and the throw waits until the loop has returned, because
    // an exception must not pass through Qt's signal delivery.
    const auto onError = connect(this, &WmsDataSource::errorCapabilities, &loop, [&](const QString &message) {
        failed = true;
        failure = message;
        loop.quit();
    });
    const auto onReady = connect(this, &WmsDataSource::readyCapabilities, &loop, &QEventLoop::quit);
    loop.exec();
    // The lambda refers to locals of this function, so the connection must not outlive it.
    disconnect(onError);
    disconnect(onReady);
    if (failed)
        throw WebError(failure, QString());
}

void WmsDataSource::sl_readyCapabilities(QNetworkReply *reply, const WebParameterList &params)
{
    try {
        // Three checks come in order: transport error, exception document, then the parse. Each
        // failure is thrown to the one catch below, so listeners get a single errorCapabilities.
        if (reply->error() != QNetworkReply::NoError)
            throw WebError(reply->errorString(), QString());
        const QByteArray body = reply->readAll();
        // Services answer their exceptions with status 200.
        const QString exception = m_downloader->parseXmlError(body);
        if (!exception.isEmpty())
            throw WebError(exception, QString());
        // Parsing comes before the signal, because whoever wakes on readyCapabilities reads
        // m_capabilities straight away.
        m_capabilities->parse(body, reply->url().toString());
        emit readyCapabilities(params);
    } catch (const std::exception &error) {
        LOG_ERROR() << "Capabilities of" << m_definition->description() << "failed:" << error.what();
        emit errorCapabilities(QString::fromUtf8(error.what()));
    }
}

void WmsDataSource::sl_errorServer(const QString &message, const QString &detail)
{
    emit errorCapabilities(detail.isEmpty() ? message : QStringLiteral("%1 (%2)").arg(message, detail));
}

void WmsDataSource::sl_certificateError(const QSslCertificate &certificate, const QString &reason)
{
    // A refused certificate is reported as a capabilities failure, which also releases a caller
    // blocked in waitForCapabilities. The digest lets the user tell which certificate was meant.
    emit errorCapabilities(tr("Сертификат сервера не принят (SHA-256 %1): %2")
                               .arg(web::SslSettings::digest(certificate), reason));
}

dp::DataObjectPtr WmsDataSource::openDataObject_impl(const dp::DataObjectDefinitionPtr &definition)
{
    auto wms = std::dynamic_pointer_cast<const WmsObjectDefinition>(definition);
    if (!wms)
        return nullptr;
    // Must come before the object is made: its constructor takes the supported systems from the
    // parsed capabilities.
    retrieveCapabilitiesSynchronously();
    return std::make_shared<WmsDataObject>(wms, std::static_pointer_cast<WmsDataSource>(shared_from_this()));
}

// Completes a JSON definition from the server's answer. Only empty fields are filled: the system
// becomes the first one listed for the first layer, the format the one the capabilities rate best.
// Values given in the JSON stay as they are.
std::shared_ptr<const WmsObjectDefinition> WmsDataSource::resolveJson(const dp::JsonDefinition &json)
{
    auto definition = std::make_shared<WmsObjectDefinition>(WmsJsonController::loadObjectDefinition(json));
    retrieveCapabilitiesSynchronously();
    const QStringList systems = m_capabilities->crsList(definition->layers().first().name);
    if (definition->crs().isEmpty() && !systems.isEmpty())
        definition->setCrs(systems.first());
    if (definition->imageFormat().isEmpty())
        definition->setImageFormat(m_capabilities->bestImageFormat());
    return definition;
}

dp::DataObjectPtr WmsDataSource::openJson_impl(const dp::JsonDefinition &json)
{
    return std::make_shared<WmsDataObject>(resolveJson(json), std::static_pointer_cast<WmsDataSource>(shared_from_this()));
}

// The base receives a copy of the source pointer before the member takes it over by move; bases
// are initialised first, so the order is sound. Throws std::logic_error when the definition's
// system is not shared by all its layers.
WmsDataObject::WmsDataObject(std::shared_ptr<const WmsObjectDefinition> definition,
                             std::shared_ptr<WmsDataSource> source)
    : dp::RasterDataObject(source), m_definition(std::move(definition)), m_source(std::move(source))
{
    const WmsCapabilitiesParams &capabilities = m_source->capabilitiesParams();
    // Without parsed capabilities there is nothing to check against, so m_supported stays empty
    // and the definition is accepted unchecked.
    if (!capabilities.isParsed())
        return;
    m_supported = supportedCrs(*m_definition, capabilities);
    // The comparison is case-sensitive: the definition must spell the system as the server does.
    if (!m_supported.contains(m_definition->crs()))
        throw std::logic_error(tr("Неверно задано значение %0 (%1). Возможные значения (%2)")
                                   .arg(QStringLiteral("CRS"), m_definition->crs(), m_supported.join(QLatin1Char(',')))
                                   .toStdString());
}

QHash<QString, QRectF> WmsDataObject::rectsLayers() const
{
    return m_source->capabilitiesParams().rectsLayers(m_definition->listLayerNames());
}

// Computes the extent in the definition's system on first use and keeps it. The server's own box
// for that system is preferred; otherwise a box in another system is transformed.
dp::GeoRect WmsDataObject::geoRect() const
{
    // A normal return, even an early one, settles the value for good. A throw leaves the flag
    // unset, so the next call tries again.
    std::call_once(m_geoRectOnce, [this] {
        const auto factory = cs::OrvexFactory::defaultOrvexFactory();
        if (!factory)
            return;
        const cs::CoordSystemPtr system = factory->createFromTaggedString(m_definition->crsFixed());
        const QHash<QString, QRectF> bounds = rectsLayers();
        if (bounds.isEmpty() || !system) {
            // The system is kept even without bounds, so coordSystem() of the result still works
            // where the rectangle is empty.
            m_geoRect = dp::GeoRect(QRectF(), system);
            return;
        }
        if (bounds.contains(m_definition->crs())) {
            m_geoRect = dp::GeoRect(bounds.value(m_definition->crs()), system);
            return;
        }
        // The hash has no order of its own: the smallest key stands in for "first".
        QStringList keys = bounds.keys();
        // Keys sort as text: of EPSG:3857 and EPSG:32637 the second comes first, since '2' is less
        // than '8'. Sorting makes the choice the same on every run.
        std::sort(keys.begin(), keys.end());
        const QString key = bounds.contains(CrsDefinition::string4326()) ? CrsDefinition::string4326() : keys.first();
        QRectF rect;
        const cs::CoordSystemPtr from = factory->createFromTaggedString(extractEpsgFromCrsAsString(key));
        if (!from || !cs::CoordTransform(from, system).forwardMesh(bounds.value(key), rect, 100))
            throw std::logic_error(tr("Проблемы при конвертации ограничивающего прямоугольника").toStdString());
        m_geoRect = dp::GeoRect(rect, system);
    });
    return m_geoRect;
}

QSize WmsDataObject::size() const
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->size() : QSize(1024, 768);
}

// Returns true once the request is handed to the downloader and false when the view shows nothing
// to ask for. A failure is both emitted as errorServer and rethrown, so the caller should log it
// but not report it again.
bool WmsDataObject::requestImage2(const render::ViewportImpl &viewport, WmsDownloader *downloader) const
{
    try {
        const cs::CoordSystemPtr system = viewport.coordSystem();
        WmsView view;
        view.crs = crsForCoordSystem(system);
        view.sceneRect = viewport.sceneRect();
        view.deviceRect = viewport.deviceRect();
        view.sceneToDevice = viewport.sceneToDevice();
        // These bounds are the fallback limit when the server gives no usable box for the
        // requested system.
        view.systemBounds = system ? system->rectNumericOrvex() : QRectF();
        view.prj = system ? system->prjStr() : QString();
        const auto request = buildGetMapRequest(*m_definition, m_source->capabilitiesParams(),
                                                m_source->webDefinition().url(), m_supported, view);
        if (!request)
            return false;
        downloader->getImage(request->url, request->params, m_source->authenticator());
        return true;
    } catch (const std::exception &error) {
        emit downloader->errorServer(QString::fromUtf8(error.what()), QString());
        throw;
    }
}

// The reverse of the parameter block written by buildGetMapRequest; the key names must match
// there. The first result is the picture with the clipped area it covers, the second the whole
// viewport that was asked for.
std::pair<render::ImageCoordSystem, render::ViewportImpl> WmsDataObject::placeAnswer(const QImage &image,
                                                                                    const WebParameterList &params)
{
    const auto factory = cs::OrvexFactory::defaultOrvexFactory();
    if (!factory)
        throw std::logic_error("no coordinate-system factory");
    const cs::CoordSystemPtr system = factory->createFromPrj(params.value(QStringLiteral("prj")).toString());
    const auto viewport = [&](const char *device, const char *scene) {
        return render::ViewportImpl(params.value(QLatin1String(device)).toRectF(),
                                    params.value(QLatin1String(scene)).toRectF(), render::ViewportImpl::FlipY, system);
    };
    return {render::ImageCoordSystem{image, viewport("deviceResult", "sceneResult")},
            viewport("deviceSource", "sceneSource")};
}

QString WmsDataObject::defaultName_impl() const
{
    QStringList names;
    // Keeps what follows the last slash: "base/roads" and "rivers" give "roads;rivers".
    for (const QString &layer : m_definition->listLayerNames())
        names << layer.section(QLatin1Char('/'), -1);
    return names.join(QLatin1Char(';'));
}

} // namespace norvia
