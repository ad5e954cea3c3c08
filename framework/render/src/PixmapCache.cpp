/*
 * Keeps images by key within a byte limit and drops the least recently used first. m_order runs
 * from the newest entry to the oldest, m_entries maps a key to its place in that list, and m_bytes
 * sums the image sizes; the three must change together under m_mutex.
 */
#include <norvia/render/PixmapCache.h>

#include <QPixmap>

namespace norvia::render {

PixmapCache::PixmapCache(qint64 limitKb) : m_limitBytes(limitKb * 1024) {}

bool PixmapCache::find(const QString &key, QImage *image) const
{
    std::lock_guard lock(m_mutex);
    const auto found = m_entries.constFind(key);
    if (found == m_entries.constEnd())
        return false;
    // Splicing moves the entry to the front without invalidating its iterator, so m_entries stays
    // correct. A lookup with a null image counts as a use too.
    m_order.splice(m_order.begin(), m_order, *found);
    if (image)
        *image = (*found)->image;
    return true;
}

void PixmapCache::insert(const QString &key, const QImage &image)
{
    std::lock_guard lock(m_mutex);
    const auto found = m_entries.find(key);
    if (found != m_entries.end()) {
        // The old image leaves the sum first, so a replaced key is not counted twice.
        m_bytes -= (*found)->image.sizeInBytes();
        m_order.erase(*found);
        m_entries.erase(found);
    }
    m_order.push_front({key, image});
    m_entries.insert(key, m_order.begin());
    m_bytes += image.sizeInBytes();
    trim();
}

void PixmapCache::insert(const QString &key, const QPixmap &pixmap)
{
    // The conversion runs before the other overload takes the lock.
    insert(key, pixmap.toImage());
}

void PixmapCache::remove(const QString &key)
{
    std::lock_guard lock(m_mutex);
    const auto found = m_entries.find(key);
    if (found == m_entries.end())
        return;
    m_bytes -= (*found)->image.sizeInBytes();
    m_order.erase(*found);
    m_entries.erase(found);
}

void PixmapCache::clear()
{
    std::lock_guard lock(m_mutex);
    m_order.clear();
    m_entries.clear();
    m_bytes = 0;
}

qint64 PixmapCache::cacheLimit() const
{
    std::lock_guard lock(m_mutex);
    return m_limitBytes / 1024;
}

void PixmapCache::setCacheLimit(qint64 limitKb)
{
    std::lock_guard lock(m_mutex);
    m_limitBytes = limitKb * 1024;
    trim();
}

int PixmapCache::count() const
{
    std::lock_guard lock(m_mutex);
    return m_entries.size();
}

// The newest entry stays even when it alone is over the limit.
void PixmapCache::trim()
{
    while (m_bytes > m_limitBytes && m_order.size() > 1) {
        const Entry &last = m_order.back();
        m_bytes -= last.image.sizeInBytes();
        // The key lives in the list entry, so the map must let go of it before pop_back() destroys
        // it.
        m_entries.remove(last.key);
        m_order.pop_back();
    }
}

} // namespace norvia::render
