#pragma once
// One opened tile service: its extent, the expanded templates taken in
// turn, the disk cache and the reader of its replies. Layers ask it from
// any thread whether a tile is present, in flight or failed, take tile
// images and ask for missing tiles; it fetches each tile with a request
// manager of its own on its thread (retries, one resend with the stored
// credentials after a 403, redirects within http and https), stores the
// result and announces every stored or failed tile with doneDownload.

#include <norvia/dp/DataSource.h>
#include <norvia/dp/GeoRect.h>
#include <norvia/dp/RasterDataObject.h>
#include <norvia/tms/TmsDefinition.h>

#include <QAuthenticator>
#include <QReadWriteLock>

#include <atomic>
#include <memory>

class QNetworkReply;

namespace norvia {

class TmsCacheTiles;
class TmsDataProvider;
class TileReader;

// The cache folder name of a definition (before the provider's prefix):
// the template without its server group, the characters a path cannot
// hold as "_", behind the definition's source name; a name too long ends
// in a hash of the whole name. Throws std::logic_error for an empty template.
QString tmsCacheDirName(const TmsDefinition &definition);

// The URL with the values of key, apikey, api_key, token and access_token
// and any user info replaced by "***", for log lines.
QString maskedUrl(const QString &url);

// Whether the URL is an instance of the template, with the numbers of
// {LEVEL}, {ROW} and {COL}; the level, or -1 when it is none.
int matchLevel(const QString &templateUrl, const QString &url);

class TmsUrlProvider
{
public:
    explicit TmsUrlProvider(QStringList urls) : m_urls(std::move(urls)) {}
    // The next template in turn.
    QString next();
    const QStringList &urls() const { return m_urls; }

private:
    QStringList m_urls;
    int m_next = 0;
    QReadWriteLock m_lock;
};

class TmsDataSource : public dp::DataSource
{
    Q_OBJECT
public:
    // Redirects followed in a row before the tile fails.
    static constexpr int MaxRedirects = 10;
    static constexpr int MaxInFlight = 32;

    // Throws for an unusable system text or cache folder.
    TmsDataSource(std::shared_ptr<TmsDefinition> definition, TmsDataProvider *provider);
    ~TmsDataSource() override;

    dp::DataSourceDefinitionPtr dataSourceDefinition() const override;
    QList<dp::DataObjectDefinitionPtr> contents() const override;
    dp::AccessMode accessMode() const override { return dp::Access_ReadOnly; }
    TmsDefinition *tmsDefinition() const;
    dp::GeoRect geoRect() const;
    // The spherical-Mercator world square.
    static dp::GeoRect tileGeoRect();

    QString cacheTilesPath() const;
    bool tileExist(const QString &quadKey) const;
    bool tileExist(int level, int x, int y) const;
    bool isProcess(const QString &quadKey) const;
    bool isProcess(int level, int x, int y) const;
    int inProcessCount() const;
    QImage tile(const QString &quadKey) const;
    QImage tile(int level, int x, int y) const;
    QStringList dependencies(const QString &quadKey) const;
    // The state and error text of a tile (for tests and messages).
    int tileState(const QString &quadKey) const;
    QString tileError(const QString &quadKey) const;

    void registerInProcess(const QString &quadKey);
    // Any thread: marks the tile in process and queues its request.
    void requestProcess(const QString &quadKey);
    QString urlByQuadKey(const QString &quadKey) const;

signals:
    void doneDownload(QString quadKey);
    void retrieveTileSignal(const QString &quadKey);

public slots:
    void retriveTile(const QString &quadKey);
    void deleteBadTiles(const QStringList &quadKeys);
    void replyFinished(QNetworkReply *reply);

protected:
    dp::DataObjectPtr openDataObject_impl(const dp::DataObjectDefinitionPtr &definition) override;

private:
    struct Private;
    class RequestManager;
    void handleReply(RequestManager *manager, QNetworkReply *reply);
    void handleError(RequestManager *manager, QNetworkReply *reply, int level);
    void handleRedirect(RequestManager *manager, QNetworkReply *reply);
    void handleData(RequestManager *manager, QNetworkReply *reply);
    void sendPlain(RequestManager *manager, const QUrl &url, bool withCredentials);
    // Records the tile and the tiles waiting on it failed.
    void recordFailed(const QString &quadKey, const QString &text);
    bool isOwnOrigin(const QUrl &url) const;

    std::unique_ptr<Private> d;
};

// Waits in a local event loop until every tile of a set is present (stored
// or failed), asking the source for the missing ones.
class TmsTilesDownloader : public QObject
{
    Q_OBJECT
public:
    TmsTilesDownloader(TmsDataSource *source, QVector<QString> quadKeys);

    // Returns when all have come, after the time-out (only when positive), or at once when none is missing.
    Q_INVOKABLE void download(int timeoutMs);
    bool isTimedOut() const { return m_timedOut; }

signals:
    void downloadComplete();
    void downloadTimeout();

public slots:
    void onTileDownloaded(QString quadKey);
    void onTimeout();

private:
    QVector<QString> m_quadKeys;
    TmsDataSource *m_source;
    std::atomic<int> m_remaining;
    bool m_timedOut = false;
};

// The raster object of a tile source: read-only, over the source's extent;
// its pixel size is that of the level-1 mosaic.
class TmsDataObject : public dp::RasterDataObject
{
    Q_OBJECT
public:
    TmsDataObject(std::shared_ptr<const dp::NamedObjectDefinition> definition, std::shared_ptr<TmsDataSource> source);

    dp::AccessMode accessMode() const override { return dp::Access_ReadOnly; }
    bool isSpatial() const override { return true; }
    dp::DataObjectDefinitionPtr definition() const override { return m_definition; }
    std::shared_ptr<dp::DataSource> originalSource() const override { return m_source; }
    const std::shared_ptr<TmsDataSource> &tmsSource() const { return m_source; }
    dp::GeoRect geoRect() const override { return m_source->geoRect(); }
    cs::CoordSystemPtr coordSystem() const override { return geoRect().coordSystem(); }
    bool hasTransform() const override { return true; }
    QSize size() const override;
    // The level-1 mosaic (four tiles, waited for at most PictureWaitMs) cut
    // to rect when size is its size, else cropped to size's proportions and
    // scaled to it; null when a tile did not come in time. The source's thread only.
    QImage imageRect(const QRect &rect, const QSize &size) const;

    static void setPictureWaitMs(int milliseconds);
    static int pictureWaitMs();

protected:
    QString defaultName_impl() const override;

private:
    std::shared_ptr<const dp::NamedObjectDefinition> m_definition;
    std::shared_ptr<TmsDataSource> m_source;
};

} // namespace norvia
