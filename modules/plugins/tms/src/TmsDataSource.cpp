/*
 * Downloads map tiles, stores them in the cache and assembles the overview picture. A request
 * marks its tile as in process, builds a URL from the next template and sends it through a
 * RequestManager that lives until the tile is settled; replyFinished then leads to the error,
 * redirect or data branch. A tile that cannot be fetched at a deep level may wait for its parent,
 * whose picture is cut up on arrival. The cache is used under the lock in Private, and
 * doneDownload is emitted after that lock is released. TmsTilesDownloader turns these signals into
 * a blocking wait with a time limit.
 */
#include <norvia/tms/TmsDataSource.h>

#include <norvia/Logger.h>
#include <norvia/NotificationManager.h>
#include <norvia/cs/CoordSystem.h>
#include <norvia/cs/OrvexFactory.h>
#include <norvia/tms/TileAddress.h>
#include <norvia/tms/PbfTileReader.h>
#include <norvia/tms/TileReader.h>
#include <norvia/tms/TmsCacheTiles.h>
#include <norvia/tms/TmsDataProvider.h>
#include <norvia/utils/FaultInjection.h>
#include <norvia/utils/Paths.h>
#include <norvia/utils/ToString.h>
#include <norvia/web/NetworkErrorName.h>
#include <norvia/web/RepeatNetworkAccess.h>
#include <norvia/yarvik/NetworkAccessManager.h>
#include <norvia/yarvik/WebParameterList.h>
#include <norvia/yarvik/WebUrl.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QEventLoop>
#include <QPainter>
#include <QNetworkReply>
#include <QRegExp>
#include <QTimer>
#include <QRegularExpression>

#include <cmath>
#include <cstdlib>
#include <mutex>

namespace norvia {

namespace {

const QString UserAgent = QStringLiteral("norvia-gis");
const QByteArray AuthorizationHeader = QByteArrayLiteral("Authorization");
constexpr int DefaultAttempts = 5;
constexpr int MaxCacheNameLength = 245; // 254 less "$$cache$$"

bool isHttp(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

} // namespace

// Turns the template into a folder name by replacing reserved characters, so "a/{LEVEL}.png"
// becomes "a__LEVEL__png", and puts the source name in front.
QString tmsCacheDirName(const TmsDefinition &definition)
{
    QString name = definition.templateUrl();
    const QStringList sections = name.split(QRegExp(QStringLiteral("[\\[|\\]]")));
    // A first section in square brackets is cut out, so templates that differ only there get the
    // same name.
    if (sections.size() > 1 && !sections.at(1).isEmpty())
        name.remove(QLatin1Char('[') + sections.at(1) + QLatin1Char(']'));
    static const QString replaced = QStringLiteral("{}./:\"|?*<>&,=");
    for (QChar &c : name) {
        if (replaced.contains(c))
            c = QLatin1Char('_');
    }
    // Tested before the source name is added, since afterwards the name might no longer be empty.
    // A template of "[a]" alone ends here.
    if (name.isEmpty())
        throw std::logic_error(QCoreApplication::translate("TmsDataSource", "Не могу сгенерировать имя каталога для %1").arg(definition.templateUrl()).toStdString());
    name.prepend(definition.srcName());
    if (name.size() >= MaxCacheNameLength) {
        // Two templates alike in their first characters must not share a cache.
        const QString hash = QString::fromLatin1(
            QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha1).toHex().left(8));
        // The hash is taken from the whole name before the cut. 236 characters, "_" and 8 hash
        // digits make exactly 245.
        name = name.left(MaxCacheNameLength - hash.size() - 1) + QLatin1Char('_') + hash;
    }
    return name;
}

// For log and error texts: "?token=abc&z=1" becomes "?token=***&z=1", and anything between "://"
// and "@" becomes "***". The result is not usable for a request.
QString maskedUrl(const QString &text)
{
    // On the text, not through QUrl: it also masks addresses inside error messages.
    static const QRegularExpression secrets(QStringLiteral("([?&](?:key|apikey|api_key|token|access_token)=)[^&#\\s]*"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression userInfo(QStringLiteral("(://)[^/@\\s]+@"));
    return QString(text).replace(secrets, QStringLiteral("\\1***")).replace(userInfo, QStringLiteral("\\1***@"));
}

// Reads the level back out of a sent URL, or returns -1 if the URL does not fit the template. With
// "t/{LEVEL}/{ROW}/{COL}.png" and "t/3/5/2.png" it compares "t/", reads 3, 5 and 2 around the
// slashes, checks ".png" and returns 3. All three placeholders must occur, so a template with only
// a quad key gives -1.
int matchLevel(const QString &templateUrl, const QString &url)
{
    static const QStringList names{QStringLiteral("LEVEL}"), QStringLiteral("ROW}"), QStringLiteral("COL}")};
    long long numbers[3] = {-1, -1, -1};
    int t = 0;
    int u = 0;
    QString literal;
    while (t < templateUrl.size()) {
        if (templateUrl.at(t) != QLatin1Char('{')) {
            literal += templateUrl.at(t++);
            continue;
        }
        int which = -1;
        for (int i = 0; i < names.size(); ++i) {
            // The names include the closing brace, so "{LEVELS}" does not pass for "{LEVEL}".
            if (templateUrl.midRef(t + 1, names.at(i).size()) == names.at(i))
                which = i;
        }
        if (which < 0) {
            // An unknown brace is ordinary text and must appear in the URL as it is.
            literal += templateUrl.at(t++);
            continue;
        }
        // The text gathered since the last placeholder must stand here in the URL before a number
        // is read.
        if (url.midRef(u, literal.size()) != literal)
            return -1;
        u += literal.size();
        literal.clear();
        int digits = 0;
        // Takes as many digits as it can, up to ten, which toLongLong() holds without overflow.
        while (u + digits < url.size() && url.at(u + digits).isDigit() && digits < 10)
            ++digits;
        if (digits == 0)
            return -1;
        const long long number = url.midRef(u, digits).toLongLong();
        // A placeholder may be repeated, but then each occurrence must carry the same number.
        if (numbers[which] >= 0 && numbers[which] != number)
            return -1;
        numbers[which] = number;
        u += digits;
        t += 1 + names.at(which).size();
    }
    // Compares the rest of both strings, so extra characters at the end of the URL also fail.
    if (url.midRef(u) != literal)
        return -1;
    for (const long long number : numbers) {
        if (number < 0)
            return -1;
    }
    return numbers[0] <= TmsMaxLevel ? int(numbers[0]) : -1;
}

// Hands out the templates in turn, starting over after the last. The list must not be empty. A
// write lock is needed because each call moves m_next.
QString TmsUrlProvider::next()
{
    QWriteLocker locker(&m_lock);
    const QString url = m_urls.at(m_next);
    if (++m_next >= m_urls.size())
        m_next = 0;
    return url;
}

// One tile's requests, from the first GET to the last retry, the resend
// with credentials and the redirects.
class TmsDataSource::RequestManager : public NetworkAccessManager
{
public:
    using NetworkAccessManager::NetworkAccessManager;

    QString tileKey;
    QString sentUrl; // the text as sent: a reply's QUrl re-encodes braces and "|"
    // Counts the first request too, so a limit of 5 allows four retries. Redirects and the resend
    // with credentials do not count.
    int attempts = 1;
    int maxAttempts = DefaultAttempts;
    // Counts over the whole life of the request; a retry does not reset it.
    int redirects = 0;
    // Once set it stays set, so credentials are not added even if a later redirect leads back to
    // the first server.
    bool leftOrigin = false;
};

struct TmsDataSource::Private
{
    std::shared_ptr<TmsDefinition> definition;
    dp::GeoRect rect;
    std::shared_ptr<TmsUrlProvider> urlProvider;
    std::shared_ptr<TmsCacheTiles> cache;
    std::shared_ptr<TileReader> reader;
    // Guards the contents of cache. It is not recursive, so code holding it must not call the
    // public methods that take it again.
    mutable QReadWriteLock lock;
    QAuthenticator authenticator;
    QUrl origin;
};

TmsDataSource::TmsDataSource(std::shared_ptr<TmsDefinition> definition, TmsDataProvider *provider)
    : dp::DataSource(provider), d(std::make_unique<Private>())
{
    d->definition = std::move(definition);
    // The source address list is read once; later changes to the definition do not reach the
    // provider of URLs.
    d->urlProvider = std::make_shared<TmsUrlProvider>(d->definition->listTemplateUrl());
    if (d->definition->isVector())
        d->reader = std::make_shared<PbfTileReader>(d->definition->tileSize(), d->definition->baseUrl());
    else
        d->reader = std::make_shared<RasterTileReader>();
    if (!d->definition->coordSystemStr().isEmpty()) {
        const cs::CoordSystemPtr system =
            cs::OrvexFactory::defaultOrvexFactory()->createFromPrj(d->definition->coordSystemStr());
        d->rect = dp::GeoRect(system->rectNumericOrvex(), system);
    } else {
        d->rect = tileGeoRect();
    }
    const double w = d->rect.rect().width();
    const double h = d->rect.rect().height();
    // Width and height may differ by one part in 10^12, about 0.00004 for a side of 40075016. A
    // larger difference only brings a notification, and opening goes on.
    if (std::abs(w - h) * 1e12 > std::min(std::abs(w), std::abs(h)))
        NotificationManager::staticPush(QStringLiteral("TMS"),
                                        QCoreApplication::translate("QObject", "Охват тайлов источника '%0' должен быть квадратом %1.")
                                            .arg(d->definition->templateUrlHost(), utils::toString(d->rect.rect())),
                                        1, 5000);

    const QString name = tmsCacheDirName(*d->definition);
    // Without a provider the folder goes under the default cache path with the "$$cache$$" prefix.
    const QString path = provider ? provider->fullCachePath(name)
                                  : utils::defaultPathCache(true).absoluteFilePath(QStringLiteral("$$cache$$") + name);
    // The folder has to exist before TmsCacheTiles is created, whose constructor scans it.
    if (!utils::fault::pass(utils::fault::Operation::Create, path) || !QDir::root().mkpath(path))
        throw std::logic_error(QCoreApplication::translate("TmsDataSource", "Не могу создать каталог для кэша %1").arg(path).toStdString());
    d->cache = std::make_shared<TmsCacheTiles>(path);
    d->cache->setTileSize(d->definition->tileSize());
    d->cache->setLifeTime(d->definition->tileLiveTime());

    // With the automatic connection type, a signal emitted in another thread runs retriveTile in
    // the thread this object belongs to.
    connect(this, &TmsDataSource::retrieveTileSignal, this, &TmsDataSource::retriveTile);

    WebParameterList servers;
    servers.restoreSettings(QStringLiteral("tms"));
    d->authenticator = authenticatorFromJson(servers.server(d->definition->templateUrl()));
    d->origin = d->definition->url();
}

TmsDataSource::~TmsDataSource() = default;

dp::DataSourceDefinitionPtr TmsDataSource::dataSourceDefinition() const
{
    return d->definition;
}

QList<dp::DataObjectDefinitionPtr> TmsDataSource::contents() const
{
    return {std::make_shared<dp::NamedObjectDefinition>(d->definition->templateUrlHost())};
}

TmsDefinition *TmsDataSource::tmsDefinition() const
{
    return d->definition.get();
}

dp::GeoRect TmsDataSource::geoRect() const
{
    return d->rect;
}

// The world square in EPSG:3857, built once and then shared. If the factory has no such system,
// call_once still counts as done, so made stays false and every later call throws as well.
dp::GeoRect TmsDataSource::tileGeoRect()
{
    static std::once_flag once;
    static dp::GeoRect world;
    static bool made = false;
    std::call_once(once, [] {
        const cs::CoordSystemPtr mercator = cs::OrvexFactory::defaultOrvexFactory()->coordSystemEpsg3857();
        if (!mercator)
            return;
        // The rectangle is set on a clone, which leaves the factory's object unchanged.
        const cs::CoordSystemPtr system = mercator->clone();
        system->setRectCoordSystem(worldRect3857());
        world = dp::GeoRect(system->rectNumericOrvex(), system);
        made = true;
    });
    if (!made)
        throw std::logic_error(QCoreApplication::translate("TmsDataSource", "Ошибочная инициализация КС").toStdString());
    return world;
}

QString TmsDataSource::cacheTilesPath() const
{
    QReadLocker locker(&d->lock);
    return d->cache->cachePath();
}

// True also for a failed tile whose retry wait has not passed; use tileState() to tell the two
// apart.
bool TmsDataSource::tileExist(const QString &quadKey) const
{
    QReadLocker locker(&d->lock);
    return d->cache->tileExist(quadKey);
}

bool TmsDataSource::tileExist(int level, int x, int y) const
{
    return tileExist(TileXYToQuadKey(level, x, y));
}

bool TmsDataSource::isProcess(const QString &quadKey) const
{
    QReadLocker locker(&d->lock);
    return d->cache->state(quadKey) == InProcess;
}

bool TmsDataSource::isProcess(int level, int x, int y) const
{
    return isProcess(TileXYToQuadKey(level, x, y));
}

int TmsDataSource::inProcessCount() const
{
    QReadLocker locker(&d->lock);
    return d->cache->inProcessCount();
}

// The read lock stays held while the picture is loaded from disk, so writers wait but other
// readers do not.
QImage TmsDataSource::tile(const QString &quadKey) const
{
    QReadLocker locker(&d->lock);
    return d->cache->tile(quadKey);
}

QImage TmsDataSource::tile(int level, int x, int y) const
{
    return tile(TileXYToQuadKey(level, x, y));
}

QStringList TmsDataSource::dependencies(const QString &quadKey) const
{
    QReadLocker locker(&d->lock);
    return d->cache->dependencies(quadKey);
}

int TmsDataSource::tileState(const QString &quadKey) const
{
    QReadLocker locker(&d->lock);
    return d->cache->state(quadKey);
}

// The text outlives a later success, because setValue does not clear it. Check tileState() first.
QString TmsDataSource::tileError(const QString &quadKey) const
{
    QReadLocker locker(&d->lock);
    return d->cache->value(quadKey).errorText;
}

void TmsDataSource::deleteBadTiles(const QStringList &quadKeys)
{
    QWriteLocker locker(&d->lock);
    d->cache->deleteBadTiles(quadKeys);
}

// The null image means that nothing is written and the tile keeps its earlier time.
void TmsDataSource::registerInProcess(const QString &quadKey)
{
    QWriteLocker locker(&d->lock);
    d->cache->setValue(quadKey, InProcess, QImage());
}

// Marks the tile before the signal, so callers see it in process even when the slot runs later in
// another thread.
void TmsDataSource::requestProcess(const QString &quadKey)
{
    registerInProcess(quadKey);
    emit retrieveTileSignal(quadKey);
}

// Example for key "213": {LEVEL} becomes 3, {ROW} 3 and {COL} 5. Each call also moves on to the
// next template.
QString TmsDataSource::urlByQuadKey(const QString &quadKey) const
{
    QString url = d->urlProvider->next();
    if (d->definition->typeAddress() == TmsDefinition::QuadKey)
        return url.replace(QStringLiteral("{QUADKEY}"), quadKey, Qt::CaseInsensitive);
    const TileAddress a = QuadKeyToTileXY(quadKey);
    // {ROW} takes the column and {COL} the row: stored templates rely on it.
    return url.replace(QStringLiteral("{LEVEL}"), QString::number(a.level), Qt::CaseInsensitive)
        .replace(QStringLiteral("{ROW}"), QString::number(a.x), Qt::CaseInsensitive)
        .replace(QStringLiteral("{COL}"), QString::number(a.y), Qt::CaseInsensitive);
}

// Same scheme, host and port. A missing port counts as 443 for https and as 80 otherwise, so https
// without a port equals https with port 443.
bool TmsDataSource::isOwnOrigin(const QUrl &url) const
{
    return url.scheme().compare(d->origin.scheme(), Qt::CaseInsensitive) == 0
           && url.host().compare(d->origin.host(), Qt::CaseInsensitive) == 0
           && url.port(url.scheme() == QLatin1String("https") ? 443 : 80)
                  == d->origin.port(d->origin.scheme() == QLatin1String("https") ? 443 : 80);
}

void TmsDataSource::sendPlain(RequestManager *manager, const QUrl &url, bool withCredentials)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, UserAgent);
    // Qt must not follow redirects itself: handleRedirect counts them and decides about the
    // credentials.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(web::RepeatNetworkAccess::transferTimeout());
    if (withCredentials) {
        LOG_DEBUG() << "Add basic authorization";
        request.setRawHeader(AuthorizationHeader,
                             "Basic "
                                 + QStringLiteral("%1:%2")
                                       .arg(d->authenticator.user(), d->authenticator.password())
                                       .toUtf8()
                                       .toBase64());
    }
    manager->get(request);
}

// Starts one tile and must run in this object's thread, since the manager becomes its child. It
// registers the tile itself because the downloader calls it directly, without requestProcess.
void TmsDataSource::retriveTile(const QString &quadKey)
{
    registerInProcess(quadKey);
    const QString url = urlByQuadKey(quadKey);
    auto *manager = new RequestManager(this);
    // Zero in the definition stands for the default of five attempts.
    if (d->definition->maxAttempts() != 0)
        manager->maxAttempts = d->definition->maxAttempts();
    manager->tileKey = quadKey;
    manager->sentUrl = url;
    // The authentication handler answers the template's own server only.
    if (!d->authenticator.user().isEmpty()) {
        manager->setAuthenticator(d->authenticator);
        manager->setOrigin(d->origin);
    }
    connect(manager, &QNetworkAccessManager::finished, this, &TmsDataSource::replyFinished);
    // The first request carries no Authorization header; handleError adds it after the server has
    // denied access.
    sendPlain(manager, QUrl(url, QUrl::TolerantMode), false);
    LOG_TRACE() << QStringLiteral("GET: %0 URL:%1").arg(tileTitle(quadKey), maskedUrl(url));
}

// Entry point for every reply. sender() identifies the manager, so this must run as a slot of its
// finished signal.
void TmsDataSource::replyFinished(QNetworkReply *reply)
{
    auto *manager = dynamic_cast<RequestManager *>(sender());
    if (!manager) {
        LOG_TRACE() << "Unknown sender";
        return;
    }
    try {
        handleReply(manager, reply);
    } catch (const std::exception &error) {
        // Nothing may leave through the event loop, and the tile must not stay in process.
        LOG_ERROR() << "Tile" << tileTitle(manager->tileKey) << "failed:" << error.what();
        // Also marks the tiles still waiting for this one, while the signal below names this tile
        // alone.
        recordFailed(manager->tileKey, QString::fromUtf8(error.what()));
        emit doneDownload(manager->tileKey);
        reply->deleteLater();
        manager->deleteLater();
    }
}

// Chooses the branch for the reply. An error comes first, so a redirect target is looked at only
// in a reply without one.
void TmsDataSource::handleReply(RequestManager *manager, QNetworkReply *reply)
{
    LOG_DEBUG() << QStringLiteral("REPLY: %0 URL:%1").arg(tileTitle(manager->tileKey), maskedUrl(manager->sentUrl));
    int level = -1;
    // Templates are used in turn, so the one that produced this URL has to be found again. The
    // level stays -1 if none fits.
    for (const QString &templateUrl : d->urlProvider->urls()) {
        level = matchLevel(templateUrl, manager->sentUrl);
        if (level >= 0)
            break;
    }
    if (reply->error() != QNetworkReply::NoError)
        handleError(manager, reply, level);
    else if (reply->attribute(QNetworkRequest::RedirectionTargetAttribute).isValid())
        handleRedirect(manager, reply);
    else
        handleData(manager, reply);
}

// Tries in order: a resend with credentials, a plain retry, and the parent tile. The first two
// return early and keep the manager for the next reply; otherwise the error is stored and the
// manager is released.
void TmsDataSource::handleError(RequestManager *manager, QNetworkReply *reply, int level)
{
    const int code = reply->error();
    const QString key = manager->tileKey;
    LOG_ERROR() << QStringLiteral("%2 (NetworkError=%1)").arg(web::codeToString(code), maskedUrl(reply->errorString()));
    bool final = false;
    if (code == QNetworkReply::ContentAccessDenied && !d->authenticator.user().isEmpty()) {
        // A refusal of the credentials themselves is final: retrying would lock the account.
        if (!reply->request().rawHeader(AuthorizationHeader).isEmpty())
            final = true;
        else if (!manager->leftOrigin && isOwnOrigin(reply->url())) {
            sendPlain(manager, reply->url(), true);
            reply->deleteLater();
            return;
        }
    }
    // Not found and unknown content errors are not retried. With a limit of 5, attempts 1 to 4
    // lead here and the fifth failure goes on below.
    if (!final && code != QNetworkReply::ContentNotFoundError && code != QNetworkReply::UnknownContentError
        && manager->attempts < manager->maxAttempts) {
        LOG_TRACE() << "Attempt:" << manager->attempts;
        ++manager->attempts;
        // Goes to the address of the last reply, which after a redirect is its target and not the
        // template's URL.
        sendPlain(manager, reply->url(), false);
        reply->deleteLater();
        return;
    }
    // From level 8 on, a missing tile can be cut from its parent if the definition allows
    // splitting. For level 8 the parent is at level 7, and if that fails too, the climb stops.
    if ((code == QNetworkReply::ContentNotFoundError || code == QNetworkReply::ConnectionRefusedError) && level > 7
        && level < d->definition->maxLevel() && d->definition->isNeedSplit()) {
        const QString top = topTileForQuadKey(key);
        {
            QWriteLocker locker(&d->lock);
            // Recorded even when the parent is already on its way, because handleData looks for
            // waiting tiles when the parent's reply arrives.
            d->cache->addDependency(top, key);
        }
        // A parent in process is not requested a second time.
        if (!tileExist(key) && !isProcess(top)) {
            LOG_TRACE() << "Resend for tile:" << tileTitle(key) << tileTitles(dependencies(key));
            LOG_TRACE() << "Resend top:" << tileTitle(top) << tileTitles(dependencies(top));
            // Waits 0 to 99 ms. With this as context the call is dropped if the source is
            // destroyed first.
            QTimer::singleShot(std::rand() % 100, this, [this, top] { retriveTile(top); });
        }
    }
    {
        QWriteLocker locker(&d->lock);
        // Another reply may have stored the tile meanwhile, for example as a quarter of its
        // parent; that result is kept.
        if (!d->cache->tileExist(key))
            d->cache->setValueError(key, maskedUrl(reply->errorString()));
    }
    emit doneDownload(key);
    reply->deleteLater();
    manager->deleteLater();
}

void TmsDataSource::handleRedirect(RequestManager *manager, QNetworkReply *reply)
{
    // A relative target is resolved against the address that answered.
    const QUrl target = reply->url().resolved(reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl());
    QString failure;
    if (!isHttp(target))
        failure = QCoreApplication::translate("TmsDataSource", "Перенаправление на неподдерживаемый адрес %1").arg(maskedUrl(target.toString()));
    else if (++manager->redirects > MaxRedirects)
        failure = QCoreApplication::translate("TmsDataSource", "Слишком много перенаправлений (более %1)").arg(MaxRedirects);
    if (!failure.isEmpty()) {
        LOG_ERROR() << failure;
        recordFailed(manager->tileKey, failure);
        emit doneDownload(manager->tileKey);
        reply->deleteLater();
        manager->deleteLater();
        return;
    }
    // Credentials never follow a redirect to another server or from https down to http.
    if (!isOwnOrigin(target)) {
        manager->leftOrigin = true;
        manager->setAuthenticator(QAuthenticator());
    }
    // Credentials are left out even on the own server; a new denial there brings them back through
    // handleError.
    sendPlain(manager, target, false);
    reply->deleteLater();
}

// Stores a finished download. Without waiting tiles the data is one picture; with them the reader
// returns the parent first and the child tiles after it, and each is stored under its own key.
void TmsDataSource::handleData(RequestManager *manager, QNetworkReply *reply)
{
    const QString key = manager->tileKey;
    const QByteArray data = reply->readAll();
    QStringList waiting;
    {
        QWriteLocker locker(&d->lock);
        d->cache->dumpDeps();
        // Taking the waiting tiles out of the map means that this reply alone settles them.
        waiting = d->cache->takeDependencies(key);
    }
    if (waiting.isEmpty() || !d->definition->isNeedSplit()) {
        // Decoding runs without the lock, so drawing threads can go on reading the cache.
        const QImage image = d->reader->image(data, key);
        {
            QWriteLocker locker(&d->lock);
            if (image.isNull())
                d->cache->setValueError(key, QCoreApplication::translate("TmsDataSource", "Ошибка чтения данных"));
            else
                d->cache->setValue(key, Ready, image);
        }
        // Emitted after the lock is released: a slot that calls tileExist() in the same thread
        // would otherwise block for good.
        emit doneDownload(key);
    } else {
        LOG_TRACE() << QStringLiteral("Crop for %1:").arg(tileTitle(key)) << tileTitles(waiting);
        const QVector<TileImage> images = d->reader->images(data, key, waiting);
        if (images.isEmpty() || images.constFirst().image.isNull()) {
            // No picture of the parent: it and every tile waiting on it fail.
            QStringList failed = waiting;
            failed << key;
            for (const QString &tileKey : failed) {
                recordFailed(tileKey, QCoreApplication::translate("TmsDataSource", "Ошибка чтения данных"));
                emit doneDownload(tileKey);
            }
        } else {
            QStringList stored;
            for (const TileImage &image : images) {
                if (image.image.isNull())
                    continue;
                // Locked anew for each picture, so readers get a turn between the file writes.
                QWriteLocker locker(&d->lock);
                d->cache->setValue(image.quadKey, Ready, image.image);
                stored << image.quadKey;
            }
            // Signals follow once all pictures are stored, so a receiver of the first one already
            // finds its neighbours.
            for (const QString &tileKey : stored)
                emit doneDownload(tileKey);
        }
    }
    reply->deleteLater();
    manager->deleteLater();
}

// Marks the tile and everything still waiting for it as failed, and removes those dependencies. It
// takes the write lock itself, so the caller must not hold it, and it emits no signal.
void TmsDataSource::recordFailed(const QString &quadKey, const QString &text)
{
    QWriteLocker locker(&d->lock);
    for (const QString &waiting : d->cache->takeDependencies(quadKey))
        d->cache->setValueError(waiting, text);
    d->cache->setValueError(quadKey, text);
}

dp::DataObjectPtr TmsDataSource::openDataObject_impl(const dp::DataObjectDefinitionPtr &definition)
{
    auto named = std::dynamic_pointer_cast<const dp::NamedObjectDefinition>(definition);
    if (!named)
        return nullptr;
    // The object shares ownership of the source, which therefore lives as long as any object
    // opened from it. This requires the source to be held by a shared_ptr.
    auto object = std::make_shared<TmsDataObject>(named, std::static_pointer_cast<TmsDataSource>(shared_from_this()));
    object->setName(dp::DataObject::makeValidObjectName(d->definition->templateUrlHost()));
    return object;
}

TmsDataObject::TmsDataObject(std::shared_ptr<const dp::NamedObjectDefinition> definition,
                             std::shared_ptr<TmsDataSource> source)
    : dp::RasterDataObject(source), m_definition(std::move(definition)), m_source(std::move(source))
{
}

// Size of the level 1 picture, two tiles by two: 512 by 512 for tiles of 256.
QSize TmsDataObject::size() const
{
    const QSize tile = m_source->tmsDefinition()->tileSize();
    return QSize(int(std::lround(tile.width() * 2.0)), int(std::lround(tile.height() * 2.0)));
}

namespace {
// Milliseconds that imageRect waits for its tiles, common to all objects. Atomic, so it can be
// changed while another thread draws.
std::atomic<int> pictureWait{3000};
}

void TmsDataObject::setPictureWaitMs(int milliseconds)
{
    pictureWait = milliseconds;
}

int TmsDataObject::pictureWaitMs()
{
    return pictureWait;
}

// Draws the world from the four tiles of level 1. Blocks for up to pictureWait and returns a null
// image if time runs out; a value of 0 or less waits without limit.
QImage TmsDataObject::imageRect(const QRect &rect, const QSize &size) const
{
    // The order must match corners below: upper left, upper right, lower left, lower right.
    const QVector<QString> keys{TileXYToQuadKey(1, 0, 0), TileXYToQuadKey(1, 1, 0), TileXYToQuadKey(1, 0, 1),
                                TileXYToQuadKey(1, 1, 1)};
    {
        // The inner scope destroys the downloader, and with it its connections, before drawing
        // starts.
        TmsTilesDownloader downloader(m_source.get(), keys);
        downloader.download(pictureWait);
        if (downloader.isTimedOut())
            return {};
    }
    const QSize tileSize = m_source->tmsDefinition()->tileSize();
    QImage canvas(this->size(), QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        const QPoint corners[] = {{0, 0}, {tileSize.width(), 0}, {0, tileSize.height()}, {tileSize.width(), tileSize.height()}};
        for (int i = 0; i < keys.size(); ++i) {
            if (!m_source->tileExist(keys[i]))
                continue;
            QImage tile = m_source->tile(keys[i]);
            // A served tile may differ in size from the definition; it is scaled to the expected
            // width with its proportions kept.
            if (tile.size() != tileSize)
                tile = tile.scaledToWidth(tileSize.width(), Qt::FastTransformation);
            painter.drawImage(corners[i], tile);
        }
    }
    // Equal sizes need no scaling, so the part of rect inside the canvas is copied pixel by pixel.
    if (size == rect.size())
        return canvas.copy(rect.intersected(canvas.rect()));
    // Otherwise the canvas is cut from its upper left corner to the wanted proportions, then
    // scaled. For 300 by 600, x is 0.5, so a 512 canvas gives a crop of 256 by 512.
    const double x = double(size.width()) / size.height();
    const QImage crop = x <= 1 ? canvas.copy(0, 0, int(canvas.width() * x), canvas.height())
                               : canvas.copy(0, 0, canvas.width(), int(canvas.height() / x));
    return crop.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

TmsTilesDownloader::TmsTilesDownloader(TmsDataSource *source, QVector<QString> quadKeys)
    : QObject(source), m_quadKeys(std::move(quadKeys)), m_source(source), m_remaining(m_quadKeys.size())
{
}

// Requests the tiles that are not yet there and runs a local event loop until each has reported or
// time is up. Failed tiles report too, so completion does not mean success. Other events are
// handled meanwhile, so callers must expect reentry.
void TmsTilesDownloader::download(int timeoutMs)
{
    QEventLoop loop;
    m_timedOut = false;
    QVector<QString> missing;
    for (const QString &key : qAsConst(m_quadKeys)) {
        // An error that is still within its wait counts as present and is not requested again.
        if (m_source->tileExist(key))
            --m_remaining;
        else
            missing << key;
    }
    m_quadKeys = missing;
    if (m_quadKeys.isEmpty()) {
        emit downloadComplete();
        return;
    }
    // All connections are made before the requests start, so no report can be missed.
    connect(m_source, &TmsDataSource::doneDownload, this, &TmsTilesDownloader::onTileDownloaded);
    connect(this, &TmsTilesDownloader::downloadComplete, &loop, &QEventLoop::quit);
    connect(this, &TmsTilesDownloader::downloadTimeout, &loop, &QEventLoop::quit);
    for (const QString &key : qAsConst(m_quadKeys))
        m_source->retriveTile(key);
    QTimer timer;
    if (timeoutMs > 0) {
        timer.setSingleShot(true);
        connect(&timer, &QTimer::timeout, this, &TmsTilesDownloader::onTimeout);
        connect(this, &TmsTilesDownloader::downloadComplete, &timer, &QTimer::stop);
        timer.start(timeoutMs);
    }
    // A quit() sent before exec() has no effect, so the loop is entered only while something is
    // outstanding.
    if (m_remaining > 0)
        loop.exec();
}

void TmsTilesDownloader::onTileDownloaded(QString quadKey)
{
    // Signals for other tiles of the source arrive here as well. A key is removed at its first
    // report, so a tile that fails and is later cut from its parent counts once.
    if (!m_quadKeys.contains(quadKey))
        return;
    m_quadKeys.removeOne(quadKey);
    if (--m_remaining == 0) {
        m_timedOut = false;
        emit downloadComplete();
    }
}

void TmsTilesDownloader::onTimeout()
{
    // Only the waiting ends. The requests belong to the source and go on, so their tiles can still
    // reach the cache for a later call.
    m_timedOut = true;
    emit downloadTimeout();
}

// Falls back to the host of the template when the definition is absent or has no name.
QString TmsDataObject::defaultName_impl() const
{
    const QString name = m_definition ? m_definition->name() : QString();
    return name.isEmpty() ? m_source->tmsDefinition()->templateUrlHost() : name;
}

} // namespace norvia
