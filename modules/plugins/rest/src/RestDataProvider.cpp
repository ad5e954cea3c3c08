/*
 * Opens a REST service as a raster source with a single object and fetches the picture of its
 * whole extent. A definition, given directly or read from JSON, goes into the source, which
 * derives its extent from the imageSR code. The object fetches its picture on first demand: a pool
 * task runs fetchRestImage with its own client and event loop while a progress dialog waits on the
 * calling thread. The picture is then cached and later requests are cut from it. The time limit is
 * one value shared by the whole process.
 */
#include <norvia/rest/RestDataProvider.h>

#include <norvia/Logger.h>
#include <norvia/concurrent/Task.h>
#include <norvia/concurrent/TaskThreadPool.h>
#include <norvia/cs/CoordSystem.h>
#include <norvia/cs/OrvexFactory.h>
#include <norvia/gui/MessageBox.h>
#include <norvia/gui/Progress.h>
#include <norvia/rest/RestDownloader.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>

#include <atomic>

namespace norvia {

namespace {

// ArcGIS's own number for Web Mercator. The factory is asked by EPSG code, so coordSystemForWkid
// turns 102100 into 3857 and passes other codes on unchanged.
constexpr int ArcGisWebMercator = 102100;
constexpr int WebMercator = 3857;

// Milliseconds, so 30 seconds at first. Atomic because one thread may change it while another
// reads it.
std::atomic<int> g_waitMs{30000};

} // namespace

RestDataProvider::RestDataProvider(QObject *parent) : dp::WebDataProvider(parent)
{
}

std::shared_ptr<dp::WebDefinition> RestDataProvider::createWebDefinition(const QUrl &url) const
{
    return std::make_shared<RestDefinition>(url);
}

dp::DataSourcePtr RestDataProvider::openDataSource_impl(const dp::DataSourceDefinitionPtr &definition)
{
    auto rest = std::dynamic_pointer_cast<RestDefinition>(definition);
    if (!rest)
        return nullptr;
    // The source shares the caller's definition object and does not copy it, so later changes to
    // that object reach the source.
    return std::make_shared<RestDataSource>(rest, this);
}

dp::DataSourcePtr RestDataProvider::openJson_impl(const dp::JsonDefinition &json)
{
    const QString source = dp::JsonController::source(json);
    if (source.isEmpty())
        return nullptr;
    auto definition = std::make_shared<RestDefinition>(QUrl(source, QUrl::TolerantMode));
    // The setters tidy what JSON leaves out: a missing format becomes the first of the list, and a
    // dpi of 0 changes nothing.
    definition->setFormat(RestJsonController::format(json));
    definition->setTransparent(RestJsonController::transparent(json));
    definition->setSize(RestJsonController::size(json));
    definition->setDpi(RestJsonController::dpi(json));
    definition->setLayers(RestJsonController::layers(json));
    // The JSON holds one code for both the picture and the rectangle. 0 means none was given, and
    // the definition's own values stay.
    if (const int code = RestJsonController::imageSR(json)) {
        definition->setImageSR(code);
        definition->setBboxSR(code);
    }
    definition->setMaxAttempts(RestJsonController::maxAttempts(json));
    return std::make_shared<RestDataSource>(definition, this);
}

cs::CoordSystemPtr RestDataSource::coordSystemForWkid(int wkid)
{
    const auto factory = cs::OrvexFactory::defaultOrvexFactory();
    if (!factory)
        return nullptr;
    return factory->createFromEpsg(wkid == ArcGisWebMercator ? WebMercator : wkid);
}

RestDataSource::RestDataSource(std::shared_ptr<RestDefinition> definition, dp::DataProvider *provider)
    : dp::DataSource(provider), m_definition(std::move(definition))
{
    // Without a factory or a known system the source is still made, but its extent stays as
    // default-constructed.
    cs::CoordSystemPtr system = coordSystemForWkid(m_definition->imageSR());
    if (!system)
        return;
    try {
        // The clause's own system carries the catalogue's bounds.
        if (cs::CoordSystemPtr again = cs::OrvexFactory::defaultOrvexFactory()->createFromPrj(system->prjStr()))
            system = again;
    } catch (const std::exception &error) {
        LOG_DEBUG() << "System of imageSR" << m_definition->imageSR() << "kept as made:" << error.what();
    }
    m_geoRect = dp::GeoRect(system->rectNumericOrvex(), system);
}

QList<dp::DataObjectDefinitionPtr> RestDataSource::contents() const
{
    return {dp::NamedObjectDefinition::emptyInstance()};
}

// Gives null for a definition of another kind. The object keeps a shared pointer to this source
// and so keeps it alive; shared_from_this requires the source itself to be held by a shared_ptr.
dp::DataObjectPtr RestDataSource::openDataObject_impl(const dp::DataObjectDefinitionPtr &definition)
{
    auto named = std::dynamic_pointer_cast<const dp::NamedObjectDefinition>(definition);
    if (!named)
        return nullptr;
    return std::make_shared<RestDataObject>(named, std::static_pointer_cast<RestDataSource>(shared_from_this()));
}

dp::DataObjectPtr RestDataSource::openJson_impl(const dp::JsonDefinition &)
{
    return openDataObject(std::make_shared<dp::NamedObjectDefinition>(QString()));
}

RestDataObject::RestDataObject(const std::shared_ptr<const dp::NamedObjectDefinition> &definition,
                               const std::shared_ptr<RestDataSource> &source)
    : dp::RasterDataObject(source), m_definition(definition), m_source(source)
{
    // The object is named after the host with dots replaced, so "a.b.c" becomes "a_b_c".
    QString name = m_source->restDefinition()->url().host(QUrl::FullyDecoded);
    name.replace(QRegularExpression(QStringLiteral("[.]")), QStringLiteral("_"));
    setName(name);
}

int RestDataObject::waitMs()
{
    return g_waitMs;
}

void RestDataObject::setWaitMs(int milliseconds)
{
    g_waitMs = milliseconds;
}

// `rect` is in pixels of the cached picture, and the cut is stretched to `size` without keeping
// its proportions. From a picture of 1024 x 1024, the rectangle 0, 0, 512, 512 with size 256 x 256
// gives the upper left quarter at half scale. The thread check applies only while nothing is
// cached.
QImage RestDataObject::imageRect(const QRect &rect, const QSize &size) const
{
    if (!m_preview) {
        // The fetch runs a modal dialog: never from a drawing thread.
        if (QCoreApplication::instance() && QThread::currentThread() != QCoreApplication::instance()->thread()) {
            LOG_ERROR() << "Whole-extent picture of" << name() << "asked outside the GUI thread";
            return QImage();
        }
        QImage picture = initPreviewImage();
        // A failed fetch is not kept: the next call asks again.
        if (picture.isNull())
            return picture;
        m_preview = std::move(picture);
    }
    return m_preview->copy(rect).scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

QImage RestDataObject::initPreviewImage() const
{
    const QUrl url = m_source->restDefinition()->urlForRect(geoRect().rect());
    gui::ProgressElement *dialog = gui::ProgressElementFactory::makeDialog(
        gui::ProgressSpec(QString(), gui::globalDialogParent(), gui::ProgressSpec::Cancelable,
                          QCoreApplication::translate("QObject", "Получение растра")));
    const int wait = waitMs();
    // The address and the wait are captured by value because the task runs on a pool thread.
    // Future and progress handler are taken before the start, and the task pointer is not used
    // after it.
    auto *task = new concurrent::FunctionTask<QImage>(
        [url, wait](const concurrent::ProgressHandlerPtr &handler) { return fetchRestImage(url, wait, handler); });
    concurrent::Future<QImage> result = task->future();
    dialog->setProgressHandler(task->progressHandler());
    concurrent::TaskThreadPool::globalInstance()->start(task, 0);
    QThread::yieldCurrentThread();
    // A task that has already finished needs no dialog; get then returns its picture at once.
    if (!result.isFinished())
        dialog->exec();
    return result.get();
}

QImage fetchRestImage(const QUrl &url, int waitMs, const concurrent::ProgressHandlerPtr &handler)
{
    // Stays null on an error, a cancel or a timeout, which callers take as failure. The loop is
    // declared after the client and so destroyed first; as the context of the connections it takes
    // them along before the client goes.
    QImage result;
    RestDownloader client;
    QEventLoop loop;
    // Cancel in the progress dialog ends the wait; the loop quits on its own thread.
    if (handler)
        QObject::connect(handler.get(), &concurrent::ProgressHandler::canceled, &loop, &QEventLoop::quit);
    QObject::connect(
        &client, &RestDownloader::readyImage, &loop,
        [&](QImage &image, QRectF) {
            result = image;
            loop.quit();
        },
        Qt::DirectConnection);
    // A refused or failing service ends the wait at once.
    QObject::connect(
        &client, &Downloader::errorServer, &loop,
        [&](const QString &message, const QString &) {
            LOG_WARNING() << "Export of" << url.toDisplayString(QUrl::RemoveUserInfo) << "failed:" << message;
            loop.quit();
        },
        Qt::DirectConnection);
    QObject::connect(&client, &Downloader::certificateError, &loop, &QEventLoop::quit, Qt::DirectConnection);
    client.requestData(url);
    // The wait counts from the sending of the request. With the loop as its context, the timer
    // cannot fire into a loop that is gone.
    QTimer::singleShot(waitMs, &loop, &QEventLoop::quit);
    // A cancel that came before the connection above sends no signal to this loop, so the flag is
    // read before waiting.
    if (!handler || !handler->isCanceled())
        loop.exec();
    return result;
}

} // namespace norvia
