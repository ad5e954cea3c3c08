#pragma once
// A cache of drawn pictures under text keys, shared by drawing threads.
// Pictures are kept as QImage (safe to use on any thread); a QPixmap given
// to insert is stored as its image. The least recently used pictures go
// when the cache grows past its limit.

#include <QHash>
#include <QImage>
#include <QString>

#include <list>
#include <mutex>

class QPixmap;

namespace norvia::render {

class PixmapCache
{
public:
    // The limit is in kilobytes of image data.
    explicit PixmapCache(qint64 limitKb = 20 * 1024);
    PixmapCache(const PixmapCache &) = delete;
    PixmapCache &operator=(const PixmapCache &) = delete;

    // True and the picture in `image` when the key is cached.
    bool find(const QString &key, QImage *image) const;
    void insert(const QString &key, const QImage &image);
    void insert(const QString &key, const QPixmap &pixmap);
    void remove(const QString &key);
    void clear();

    qint64 cacheLimit() const;
    void setCacheLimit(qint64 limitKb);
    int count() const;

private:
    struct Entry
    {
        QString key;
        QImage image;
    };
    using Order = std::list<Entry>;

    void trim();

    mutable std::mutex m_mutex;
    mutable Order m_order; // most recently used first
    QHash<QString, Order::iterator> m_entries;
    qint64 m_limitBytes;
    qint64 m_bytes = 0;
};

} // namespace norvia::render
