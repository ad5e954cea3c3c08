/*
 * Keeps the state of each known tile in memory and its picture on disk, and records which tiles
 * wait for a parent tile. At start the map is filled from the files found in the cache folder;
 * later setValue and setValueError move entries between states, and tileExist decides by age
 * whether an entry still counts. The maps have no lock here: TmsDataSource takes its own lock
 * around the calls. Only the replaceable clock, common to all instances, has a mutex.
 */
#include <norvia/tms/TmsCacheTiles.h>

#include <norvia/Logger.h>
#include <norvia/tms/TileAddress.h>
#include <norvia/utils/FaultInjection.h>
#include <norvia/utils/Text.h>

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QPainter>
#include <QSaveFile>

#include <mutex>

namespace norvia {

namespace {

std::mutex clockMutex;
std::function<QDateTime()> clockOverride;

QString writeFailure(const QString &path, const QString &reason)
{
    return QCoreApplication::translate("QObject", "Не могу записать тайл в файл '%1': %2").arg(path, reason);
}

} // namespace

TmsCacheTiles::TmsCacheTiles(const QString &path) : m_dir(path)
{
    LOG_INFO() << QCoreApplication::translate("QObject", "Каталог кэша: %1").arg(path);
    loadFromCache();
    m_drawDimensions = utils::checkEnvinronment("NORVIA_TMS_DRAW_DIMENSIONS");
}

// An empty function brings back the system clock. The replacement runs while clockMutex is held,
// so it must not call now() or setClock() itself.
void TmsCacheTiles::setClock(std::function<QDateTime()> clock)
{
    std::lock_guard<std::mutex> lock(clockMutex);
    clockOverride = std::move(clock);
}

QDateTime TmsCacheTiles::now()
{
    std::lock_guard<std::mutex> lock(clockMutex);
    return clockOverride ? clockOverride() : QDateTime::currentDateTime();
}

// Takes every file below the folder as a ready tile. The key is the base name without its first
// character, the "p" that tilePath adds, and the file's modification time becomes the tile's age,
// so the life time also holds across restarts.
void TmsCacheTiles::loadFromCache()
{
    QDirIterator it(m_dir.absolutePath(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo file = it.fileInfo();
        const QString key = file.baseName().mid(1);
        m_values.insert(key, TileCacheValue{Ready, 10000, QString(), file.lastModified()});
    }
    LOG_INFO() << QCoreApplication::translate("QObject", "Инициализировано тайлов из кэша %1 шт.").arg(m_values.size());
}

int TmsCacheTiles::inProcessCount() const
{
    return int(std::count_if(m_values.cbegin(), m_values.cend(),
                             [](const TileCacheValue &value) { return value.state == InProcess; }));
}

// Tells whether the tile need not be requested now. A ready tile counts for m_lifeTime seconds, or
// without limit when that is 0. A failed tile also counts until its errorTimeout in milliseconds
// has passed, which holds back new requests and lets tile() show the error text. A tile in process
// does not count.
bool TmsCacheTiles::tileExist(const QString &key) const
{
    const auto it = m_values.constFind(key);
    if (it == m_values.cend())
        return false;
    switch (it->state) {
    case Ready:
        return m_lifeTime == 0 || it->time.msecsTo(now()) / 1000.0 <= m_lifeTime;
    case Error:
        return it->time.msecsTo(now()) < it->errorTimeout;
    default:
        return false;
    }
}

QImage TmsCacheTiles::tile(const QString &key) const
{
    if (!tileExist(key))
        return {};
    const TileCacheValue value = m_values.value(key);
    if (value.state == Error)
        return errorImage(m_tileSize, value.errorText, key);
    return loadImage(key);
}

QImage TmsCacheTiles::loadImage(const QString &key) const
{
    QImage image(tilePath(key, QStringLiteral("png")));
    if (m_drawDimensions && !image.isNull()) {
        // Painting needs a format QPainter can draw on; a PNG may load as an indexed image, which
        // it cannot.
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        drawTileFrame(painter, image.rect(), key);
    }
    return image;
}

QImage TmsCacheTiles::errorImage(const QSize &size, const QString &text, const QString &key) const
{
    // A QImage, not a QPixmap: tiles are drawn on render threads.
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    // The pixels of a new QImage are uninitialized, so they are cleared before the text is drawn.
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    painter.fillRect(image.rect(), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setPen(Qt::gray);
    painter.drawText(image.rect(), Qt::AlignCenter | Qt::TextWordWrap, text);
    if (m_drawDimensions)
        drawTileFrame(painter, image.rect(), key);
    return image;
}

void TmsCacheTiles::drawTileFrame(QPainter &painter, const QRect &rect, const QString &key) const
{
    painter.setPen(QPen(QBrush(Qt::red), 1, Qt::DotLine, Qt::SquareCap, Qt::BevelJoin));
    painter.drawRect(rect);
    painter.drawLine(rect.topLeft(), rect.bottomRight());
    painter.drawLine(rect.bottomLeft(), rect.topRight());
    painter.drawText(rect, Qt::AlignCenter | Qt::TextWordWrap, tileTitle(key));
}

// A null image changes the state alone and keeps the time. Otherwise the picture is saved first,
// and a failed save turns the tile into an error.
void TmsCacheTiles::setValue(const QString &key, int state, const QImage &image)
{
    TileCacheValue value = m_values.value(key);
    value.state = state;
    if (!image.isNull()) {
        const QString failure = saveImage(key, image);
        if (!failure.isEmpty()) {
            m_values.insert(key, value);
            setValueError(key, failure);
            return;
        }
        value.time = now();
    }
    m_values.insert(key, value);
}

// Doubles the wait after each failure up to MaxErrorTimeout. An entry loaded from disk starts at
// 10000, so its first failure asks for 20000 ms, subject to that limit.
void TmsCacheTiles::setValueError(const QString &key, const QString &text)
{
    TileCacheValue value = m_values.value(key);
    value.errorTimeout = std::min(value.errorTimeout * 2, MaxErrorTimeout);
    value.state = Error;
    LOG_DEBUG() << QStringLiteral("Next error timeout for key [%0]: %1").arg(key).arg(value.errorTimeout);
    value.errorText = text;
    value.time = now();
    m_values.insert(key, value);
}

// Removing the entry also forgets its grown errorTimeout. Tiles in other states stay, and files
// are not touched.
void TmsCacheTiles::deleteBadTiles(const QStringList &keys)
{
    for (const QString &key : keys) {
        if (m_values.value(key).state == Error)
            m_values.remove(key);
    }
}

// One folder per digit except the last two: "21302" goes to 2/1/3. Keys of one or two digits are
// their own folder.
QString TmsCacheTiles::tileDir(const QString &key) const
{
    if (key.size() <= 2)
        return key;
    QStringList levels;
    for (int i = 0; i < key.size() - 2; ++i)
        levels << key.mid(i, 1);
    return levels.join(QLatin1Char('/'));
}

// For "21302" and png this gives 2/1/3/p21302.png. loadFromCache relies on the one-character
// prefix.
QString TmsCacheTiles::tilePath(const QString &key, const QString &extension) const
{
    const QString dir = tileDir(key);
    return m_dir.absoluteFilePath(QStringLiteral("%1p%2.%3").arg(dir.isEmpty() ? QString() : dir + QLatin1Char('/'), key,
                                                                  extension));
}

bool TmsCacheTiles::makeDir(const QString &key)
{
    const QString dir = tileDir(key);
    if (dir.isEmpty() || m_dir.exists(dir))
        return true;
    return utils::fault::pass(utils::fault::Operation::Create, m_dir.absoluteFilePath(dir)) && m_dir.mkpath(dir);
}

QString TmsCacheTiles::saveImage(const QString &key, const QImage &image)
{
    const QString path = tilePath(key, QStringLiteral("png"));
    if (!makeDir(key))
        return writeFailure(path, QCoreApplication::translate("QObject", "не могу создать каталог"));
    // QSaveFile replaces the target only in commit(), so a failure at an earlier step leaves the
    // former file as it was.
    QSaveFile file(path);
    if (!utils::fault::pass(utils::fault::Operation::Write, path) || !file.open(QIODevice::WriteOnly)
        || !image.save(&file, "PNG") || !file.commit())
        return writeFailure(path, file.errorString());
    return {};
}

bool TmsCacheTiles::writeData(const QString &key, const QByteArray &data)
{
    const QString path = tilePath(key, QStringLiteral("pbf"));
    QSaveFile file(path);
    // The folder must exist before open(), and a short write stops the chain before commit().
    return makeDir(key) && utils::fault::pass(utils::fault::Operation::Write, path) && file.open(QIODevice::WriteOnly)
           && file.write(data) == data.size() && file.commit();
}

// A missing file and an empty one both give an empty array.
QByteArray TmsCacheTiles::readData(const QString &key) const
{
    QFile file(tilePath(key, QStringLiteral("pbf")));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void TmsCacheTiles::addDependency(const QString &top, const QString &key)
{
    m_deps[top].insert(key);
}

void TmsCacheTiles::removeDependency(const QString &top, const QString &key)
{
    const auto it = m_deps.find(top);
    if (it == m_deps.end())
        return;
    // A parent with no waiting tiles left is dropped from the map.
    it->remove(key);
    if (it->isEmpty())
        m_deps.erase(it);
}

// Looks two steps down and leaves the map unchanged, unlike takeDependencies.
QStringList TmsCacheTiles::dependencies(const QString &key) const
{
    QStringList result;
    for (const QString &d : m_deps.value(key)) {
        result << d;
        for (const QString &dd : m_deps.value(d))
            result << dd;
    }
    return result;
}

// Collects the waiting tiles at every depth and removes them from the map. The entry is taken out
// before the recursion, so even a circular chain ends.
QStringList TmsCacheTiles::takeDependencies(const QString &key)
{
    const QSet<QString> direct = m_deps.take(key);
    QStringList result(direct.cbegin(), direct.cend());
    // The loop walks a copy because result grows inside it.
    const QStringList walked = result;
    for (const QString &d : walked)
        result << takeDependencies(d);
    return result;
}

void TmsCacheTiles::dumpDeps() const
{
    for (auto it = m_deps.cbegin(); it != m_deps.cend(); ++it)
        LOG_TRACE() << "DUMP" << tileTitle(it.key()) << tileTitles(QStringList(it->cbegin(), it->cend()));
}

} // namespace norvia
