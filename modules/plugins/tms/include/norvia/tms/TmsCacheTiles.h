#pragma once
// The disk cache of one tile source: every known tile by quadkey with its
// state, the images in a folder tree below the cache folder (the key 0123
// in 0/1/p0123.png), an expiry for ready tiles and a growing pause after a
// failure, during which the tile reads as present with an error picture.
// Also the tiles that wait to be cut out of a coarser one.
//
// No lock of its own: its owner guards every call.

#include <QDateTime>
#include <QDir>
#include <QImage>
#include <QMap>
#include <QSet>
#include <QSize>

#include <functional>

class QPainter;

namespace norvia {

enum TileCacheState { Absent = 0, InProcess = 1, Ready = 2, Error = 3 };

struct TileCacheValue
{
    int state = Absent;
    int errorTimeout = 10000;
    QString errorText;
    QDateTime time;
};

class TmsCacheTiles
{
public:
    static constexpr int MaxErrorTimeout = 3600000;

    // The folder exists already; the tiles in it are loaded as ready.
    explicit TmsCacheTiles(const QString &path);

    // The time every age is measured against; tests set their own (null: the system clock).
    static void setClock(std::function<QDateTime()> clock);
    static QDateTime now();

    void setTileSize(const QSize &size) { m_tileSize = size; }
    QSize tileSize() const { return m_tileSize; }
    // Seconds; 0 keeps tiles for ever, negative values count as 0.
    void setLifeTime(int seconds) { m_lifeTime = std::max(seconds, 0); }
    QString cachePath() const { return m_dir.path(); }
    int count() const { return m_values.size(); }

    int state(const QString &key) const { return m_values.value(key).state; }
    TileCacheValue value(const QString &key) const { return m_values.value(key); }
    int inProcessCount() const;
    // A ready tile within its life time, or a failed one within its pause.
    bool tileExist(const QString &key) const;
    // Null when the tile is not present; the error picture of a failed one.
    QImage tile(const QString &key) const;
    QImage errorImage(const QSize &size, const QString &text, const QString &key) const;

    // A non-null image is written first; a write that fails records the tile
    // failed with the reason instead, so it is asked for again only after its pause.
    void setValue(const QString &key, int state, const QImage &image);
    // Doubles the pause (at most an hour) and records the text.
    void setValueError(const QString &key, const QString &text);
    void deleteBadTiles(const QStringList &keys);

    // The path of a tile's file with that extension ("png", "pbf").
    QString tilePath(const QString &key, const QString &extension) const;
    // False when the file cannot be written.
    bool writeData(const QString &key, const QByteArray &data);
    QByteArray readData(const QString &key) const;

    void addDependency(const QString &top, const QString &key);
    void removeDependency(const QString &top, const QString &key);
    // Two levels of waiting tiles; nothing removed.
    QStringList dependencies(const QString &key) const;
    // All waiting tiles below the key, each removed.
    QStringList takeDependencies(const QString &key);
    void dumpDeps() const;
    bool hasDependencies() const { return !m_deps.isEmpty(); }

private:
    void loadFromCache();
    QImage loadImage(const QString &key) const;
    // The reason a write failed; empty when it succeeded.
    QString saveImage(const QString &key, const QImage &image);
    bool makeDir(const QString &key);
    QString tileDir(const QString &key) const;
    void drawTileFrame(QPainter &painter, const QRect &rect, const QString &key) const;

    QMap<QString, TileCacheValue> m_values;
    QDir m_dir;
    QSize m_tileSize{256, 256};
    QMap<QString, QSet<QString>> m_deps;
    int m_lifeTime = 0;
    bool m_drawDimensions = false;
};

} // namespace norvia
