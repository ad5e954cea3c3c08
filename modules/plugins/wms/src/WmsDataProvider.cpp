#include <norvia/wms/WmsDataProvider.h>

#include <norvia/Logger.h>
#include <norvia/yarvik/WebError.h>
#include <norvia/web/SslSettings.h>

#include <QEventLoop>
#include <QNetworkReply>

namespace norvia {

WmsDataProvider::WmsDataProvider(QObject *parent) : dp::WebDataProvider(parent)
{
}

dp::DataSourcePtr WmsDataProvider::openDataSource_impl(const dp::DataSourceDefinitionPtr &definition)
{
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
    const QList<WmsLayerProperties> layers = WmsJsonController::loadObjectDefinition(json).layers();
    return std::any_of(layers.cbegin(), layers.cend(), [](const auto &layer) { return !layer.name.isEmpty(); });
}

QNetworkReply *WmsDataSource::retrieveCapabilites(const WebParameterList &params)
{
    QUrl url = m_definition->url();
    return m_downloader->getCapabilities(url, params, QAuthenticator());
}

void WmsDataSource::retrieveCapabilitiesSynchronously()
{
    retrieveCapabilites(WebParameterList());
    waitForCapabilities();
}

void WmsDataSource::waitForCapabilities()
{
    if (m_capabilities->isParsed())
        return;
    QEventLoop loop;
    QString failure;
    bool failed = false;
    const auto onError = connect(this, &WmsDataSource::errorCapabilities, &loop, [&](const QString &message) {
        failed = true;
        failure = message;
        loop.quit();
    });
    const auto onReady = connect(this, &WmsDataSource::readyCapabilities, &loop, &QEventLoop::quit);
    loop.exec();
    disconnect(onError);
    disconnect(onReady);
    if (failed)
        throw WebError(failure, QString());
}

void WmsDataSource::sl_readyCapabilities(QNetworkReply *reply, const WebParameterList &params)
{
    try {
        if (reply->error() != QNetworkReply::NoError)
            throw WebError(reply->errorString(), QString());
        const QByteArray body = reply->readAll();
        // Services answer their exceptions with status 200.
        const QString exception = m_downloader->parseXmlError(body);
        if (!exception.isEmpty())
            throw WebError(exception, QString());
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
    emit errorCapabilities(tr("Сертификат сервера не принят (SHA-256 %1): %2")
                               .arg(web::SslSettings::digest(certificate), reason));
}

dp::DataObjectPtr WmsDataSource::openDataObject_impl(const dp::DataObjectDefinitionPtr &definition)
{
    auto wms = std::dynamic_pointer_cast<const WmsObjectDefinition>(definition);
    if (!wms)
        return nullptr;
    retrieveCapabilitiesSynchronously();
    return std::make_shared<WmsDataObject>(wms, shared_from_this());
}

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
    return std::make_shared<WmsDataObject>(resolveJson(json), shared_from_this());
}

WmsDataObject::WmsDataObject(std::shared_ptr<const WmsObjectDefinition> definition,
                             std::shared_ptr<dp::DataSource> source)
    : dp::Raster(std::move(source)), m_definition(std::move(definition))
{
}

QString WmsDataObject::defaultName_impl() const
{
    const QString name = m_definition->displayName();
    return name.isEmpty() ? m_definition->listLayerNames().join(QLatin1Char('_')) : name;
}

} // namespace norvia
