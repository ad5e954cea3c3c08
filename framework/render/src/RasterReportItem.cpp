/*
 * Turns a raster source, either a file or a web address, into a still picture that a report can
 * place on its page. create() picks the way by the source's type: a file goes through the file
 * providers and is drawn as a layer over its whole extent, an address is fetched with one blocking
 * request. Trouble on the way is raised as an exception through fail(), and create() wraps it with
 * the source's description. The finished item holds the image itself, so reportItem() needs
 * neither the file nor the network again.
 */
#include <norvia/render/RasterReportItem.h>

#include <norvia/Core.h>
#include <norvia/Render.h>
#include <norvia/dp/DataProvider.h>
#include <norvia/dp/DataSource.h>
#include <norvia/dp/RasterDataObject.h>
#include <norvia/render/Layer.h>
#include <norvia/render/Map.h>
#include <norvia/render/MapRenderer.h>
#include <norvia/web/RepeatNetworkAccess.h>
#include <norvia/web/SslNetworkAccessManager.h>

#include <QEventLoop>
#include <QNetworkReply>

#include <exception>
#include <stdexcept>

namespace norvia::render {

namespace {

[[noreturn]] void fail(const QString &message)
{
    throw std::runtime_error(message.toStdString());
}

// One GET of the address, waited for here; http and https only, so a script's
// text never reaches a file or another protocol.
QImage fetchedPicture(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        fail(QStringLiteral("Raster address '%1' is refused: only http and https addresses are fetched")
                 .arg(url.toDisplayString(QUrl::RemoveUserInfo)));
    web::SslNetworkAccessManager manager;
    web::RepeatNetworkAccess access(&manager, QNetworkRequest(url), 1);
    QEventLoop loop;
    QNetworkReply *reply = nullptr;
    // The lambda writes to a local of this function by reference. That holds because exec() below
    // keeps the function on the stack until the signal arrives.
    QObject::connect(&access, &web::RepeatNetworkAccess::finished, &loop, [&](QNetworkReply *last) {
        reply = last;
        loop.quit();
    });
    access.start();
    // User input is held back while the loop runs, so a click or key can't re-enter the caller
    // halfway. Network events and timers still get through, which the request needs to finish.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // Declared after the manager, so the reply is deleted before it on every way out, including
    // the throws below.
    const std::unique_ptr<QNetworkReply> owned(reply);
    // The messages show the address without its user name and password.
    const QString shown = url.toDisplayString(QUrl::RemoveUserInfo);
    if (!reply)
        fail(QStringLiteral("Raster address '%1' gave no answer").arg(shown));
    if (reply->error() != QNetworkReply::NoError)
        fail(QStringLiteral("Raster address '%1' is not read: %2")
                 .arg(shown, access.timedOut() ? QStringLiteral("time-out") : reply->errorString()));
    // The format is found from the bytes themselves. A text page sent with a success status
    // therefore passes the error check above and is caught by the null check below.
    const QImage picture = QImage::fromData(reply->readAll());
    if (picture.isNull())
        fail(QStringLiteral("Raster address '%1' gave no picture").arg(shown));
    return picture;
}

// The raster's whole grid drawn by the layer the render service makes for it.
QImage rasterPicture(const std::shared_ptr<dp::RasterDataObject> &raster, const Render &render)
{
    // The layer comes as a raw pointer and is owned here until the map takes it over through
    // release().
    std::unique_ptr<Layer> layer(render.createLayerForDataObject(raster));
    if (!layer)
        fail(QStringLiteral("No layer shows the raster '%1'").arg(raster->name()));
    const QRectF rect = raster->geoRect().rect();
    QSize size = raster->size();
    if (size.isEmpty() || rect.isEmpty())
        fail(QStringLiteral("The raster '%1' is empty").arg(raster->name()));
    // The longer side is cut to the limit and the other follows: a raster twice as wide as the
    // limit and exactly as high as it comes out at the limit by half of it. Smaller rasters keep
    // their own size.
    if (qMax(size.width(), size.height()) > RasterReportItem::MaximumSide)
        size.scale(RasterReportItem::MaximumSide, RasterReportItem::MaximumSide, Qt::KeepAspectRatio);
    Map map;
    map.addLayer(layer.release());
    MapViewport viewport(QRectF(QPointF(0, 0), QSizeF(size)), rect, raster->coordSystem());
    // The ratio is let go before showRect(), so that the geographic rectangle fills the picture to
    // its edges even when a cell is not square.
    viewport.setPreserveRatio(false);
    viewport.showRect(rect);
    return MapRenderer(Qt::transparent).render(map, viewport, DefaultDpi);
}

// Asks the file providers in their list order and takes the first that yields a raster. No source,
// or a source whose preferred object is not a raster, passes the turn on silently. An exception is
// noted and passes the turn on too, and since rasterPicture() runs inside the same try, a raster
// that opens but can't be drawn also leaves the next provider its chance.
QImage filePicture(const std::shared_ptr<dp::FileDefinition> &file, const RasterProviders &providers)
{
    if (!providers.render)
        fail(QStringLiteral("The program's render service is not running"));
    QStringList refusals;
    for (dp::FileDataProvider *provider : providers.files) {
        try {
            const dp::DataSourcePtr source = provider->openDataSource(file);
            if (!source)
                continue;
            const auto raster = std::dynamic_pointer_cast<dp::RasterDataObject>(
                source->openDataObject(source->preferredObjectDefinition()));
            if (raster)
                return rasterPicture(raster, *providers.render);
        } catch (const std::exception &error) {
            refusals.append(QStringLiteral("%1: %2").arg(provider->id(), QString::fromUtf8(error.what())));
        }
    }
    // With refusals the message reads like: No raster provider opens 'a.tif' (x: bad header; y: no
    // access). Without them the bracket is left out.
    fail(QStringLiteral("No raster provider opens '%1'%2")
             .arg(file->path(), refusals.isEmpty() ? QString() : QStringLiteral(" (") + refusals.join(QStringLiteral("; ")) + QLatin1Char(')')));
}

} // namespace

// The render service is the core itself when that is a Render. For a plain Core the cast gives
// null, which filePicture() reports before it tries a provider.
RasterProviders rasterProviders(const Core &core)
{
    RasterProviders found;
    for (dp::DataProvider *provider : core.dataProviders())
        if (auto *file = qobject_cast<dp::FileDataProvider *>(provider))
            found.files.append(file);
    found.render = qobject_cast<const Render *>(&core);
    return found;
}

std::unique_ptr<RasterReportItem> RasterReportItem::create(const RasterReportItemModel &model,
                                                           const RasterProviders &providers, QObject *parent)
{
    try {
        QImage picture;
        if (const auto file = std::dynamic_pointer_cast<dp::FileDefinition>(model.source))
            picture = filePicture(file, providers);
        else if (const auto web = std::dynamic_pointer_cast<dp::WebDefinition>(model.source))
            picture = fetchedPicture(web->url());
        else
            fail(QStringLiteral("A raster item shows a file or a web address"));
        return std::unique_ptr<RasterReportItem>(new RasterReportItem(model, std::move(picture), parent));
    } catch (...) {
        // The first cause stays nested inside the new exception. what() gives just the outer text,
        // so a caller who wants the reason must unwrap it with std::rethrow_if_nested.
        std::throw_with_nested(std::runtime_error(
            QStringLiteral("Raster item '%1' is not made")
                .arg(model.source ? model.source->description() : QString()).toStdString()));
    }
}

RasterReportItem::RasterReportItem(const RasterReportItemModel &model, QImage picture, QObject *parent)
    : QObject(parent), m_model(model), m_picture(std::move(picture))
{
}

ReportItem RasterReportItem::reportItem() const
{
    ReportItem item;
    item.rect = m_model.rect;
    item.picture = m_picture;
    item.pictureKeepsRatio = m_model.keepRatio;
    return item;
}

} // namespace norvia::render
