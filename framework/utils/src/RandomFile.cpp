/*
 * Serves reads and writes at any offset through a cache of fixed-size pages, held in m_pages by
 * page number. fetch() brings pages in and trim() evicts the least recently used once there are
 * too many; dirty pages reach the disk through writePages() on eviction, flush(), sync(), resize()
 * or close(). Large transfers, random reads and read-only mappings go around the cache. m_size is
 * the logical length and can run ahead of the disk while pages are dirty. beforeDiskChange() is
 * asked before bytes on disk change and can refuse.
 */
#include "norvia/utils/RandomFile.h"

#include "norvia/utils/FaultInjection.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>

namespace norvia::utils {

RandomFile::RandomFile(const QString &name, int pageSize, const RandomFileSetup &setup, QObject *parent)
    : QFile(name, parent), m_pageSize(std::max(pageSize, 1)), m_setup(setup)
{
    // maxPages is settled first because it is the upper bound of both clamps below. Given maxPages
    // 0, minPages 5 and readAheadPages 8, all three end as 1.
    m_setup.maxPages = std::max(m_setup.maxPages, 1);
    m_setup.minPages = std::clamp(m_setup.minPages, 0, m_setup.maxPages);
    m_setup.readAheadPages = std::clamp(m_setup.readAheadPages, 1, m_setup.maxPages);
}

RandomFile::~RandomFile()
{
    // QFileDevice's destructor would not reach our close().
    RandomFile::close();
}

bool RandomFile::open(OpenMode mode)
{
    if (isOpen())
        return false;
    // Other flags, such as Text, are kept from m_file so that it moves raw bytes; they still reach
    // QIODevice::open() at the end.
    OpenMode inner = mode & (ReadOnly | WriteOnly | Append | Truncate | NewOnly | ExistingOnly);
    if (mode & WriteOnly) {
        // The cache reads the pages it writes into.
        inner |= ReadOnly;
        // Qt truncates on a plain WriteOnly but not on ReadWrite, so the ReadOnly added above
        // would lose the truncation unless it is asked for here.
        if (!(mode & (ReadOnly | Append)))
            inner |= Truncate;
    }
    m_file.setFileName(fileName());
    // The Create fault point is consulted only when this open would make or empty the file.
    if (mode & WriteOnly && (inner & Truncate || !m_file.exists()) && !fault::pass(fault::Operation::Create, fileName())) {
        setErrorString(QString::fromLocal8Bit(strerror(EIO)));
        return false;
    }
    // Unbuffered: every disk transfer is one system call, seen by a crash as it is.
    if (!m_file.open(inner | Unbuffered)) {
        setErrorString(m_file.errorString());
        return false;
    }
    m_size = m_file.size();
    m_mapped = nullptr;
    // A mapping that cannot be made leaves the file to the cache.
    if (m_setup.mapReadOnly && !(mode & WriteOnly) && m_size > 0)
        m_mapped = m_file.map(0, m_size);
    m_pages.clear();
    // m_lastPage points into m_pages, so whatever erases pages must forget it too, or fetch()
    // would hand out a dangling pointer.
    forgetLastPage();
    m_writeError = false;
    // Only the QIODevice state is opened, not the QFile base: the descriptor belongs to m_file.
    // Unbuffered keeps QIODevice from holding a second copy of data that the page cache already
    // holds.
    return QIODevice::open(mode | Unbuffered);
}

// The flush comes first, while m_file is open and m_size still tells where the last page ends. Its
// result does not stop the closing, so a caller that must know about a failed write calls flush()
// or sync() beforehand.
void RandomFile::close()
{
    if (!isOpen())
        return;
    flush();
    m_pages.clear();
    forgetLastPage();
    m_spareStorage.clear();
    if (m_mapped)
        m_file.unmap(m_mapped);
    m_mapped = nullptr;
    m_file.close();
    QIODevice::close();
}

qint64 RandomFile::size() const
{
    // While open, the length counts bytes that so far exist only in dirty pages.
    return isOpen() ? m_size : QFile::size();
}

bool RandomFile::seek(qint64 pos)
{
    if (pos < 0)
        return false;
    // This moves only the QIODevice position; the disk transfers set their own offsets.
    return QIODevice::seek(pos);
}

bool RandomFile::atEnd() const
{
    return pos() >= size();
}

bool RandomFile::isSequential() const
{
    return false;
}

void RandomFile::takeFileError()
{
    setErrorString(m_file.errorString());
}

// The result is false in every case, so callers can return it directly. m_writeError stays set
// until the next open().
bool RandomFile::writeFailed(const QString &error)
{
    setErrorString(error);
    m_writeError = true;
    return false;
}

// Ranges are half-open, from the first byte to one past the last. The call comes while the former
// bytes are still on disk, and on false the caller gives up the change.
bool RandomFile::beforeDiskChange(const std::vector<Range> &)
{
    return true;
}

// A short write counts as a failure. m_size is left to the caller.
bool RandomFile::diskWrite(qint64 at, const char *data, qint64 length)
{
    if (!fault::pass(fault::Operation::Write, fileName()))
        return writeFailed(QString::fromLocal8Bit(strerror(EIO)));
    if (!m_file.seek(at) || m_file.write(data, length) != length)
        return writeFailed(m_file.errorString());
    return true;
}

// Returns the cached page, loading it on a miss, or null with the error string set when the read
// fails. With wholePageWritten the disk is not read, so the caller must then overwrite every byte.
// The cache may grow past maxPages here; callers run trim() once they no longer hold the pointer.
RandomFile::Page *RandomFile::fetch(qint64 index, bool wholePageWritten)
{
    if (index == m_lastIndex) {
        // The shortcut must stamp the page as well, or a page in constant use would look old to
        // trim().
        m_lastPage->lastUse = ++m_useClock;
        return m_lastPage;
    }
    auto found = m_pages.find(index);
    if (found != m_pages.end()) {
        found->second.lastUse = ++m_useClock;
        m_lastIndex = index;
        m_lastPage = &found->second;
        return &found->second;
    }
    const qint64 ps = m_pageSize;
    const qint64 diskSize = this->diskSize();
    // One read for this page and the uncached pages right after it, when the
    // miss continues a walk in file order: a random access would only fetch
    // pages nobody asks for.
    qint64 count = 1;
    // Take 4096-byte pages, readAheadPages 4, a disk length of 10000 and an expected miss on page
    // 1. Page 2 starts at 8192 and joins, page 3 would start at 12288 and does not, so count is 2
    // and page 3 is expected next. Stopping at a cached page keeps a dirty one from being
    // overwritten with older disk bytes.
    if (!wholePageWritten && index == m_sequentialPage) {
        while (count < m_setup.readAheadPages && (index + count) * ps < diskSize && !m_pages.count(index + count))
            ++count;
    }
    m_sequentialPage = index + count;
    // The pages take the bytes straight from one read: no staging buffer to clear and copy out.
    std::vector<Page *> fetched;
    fetched.reserve(size_t(count));
    for (qint64 i = 0; i < count; ++i) {
        // Map nodes do not move, so the pointers collected here stay valid while further pages are
        // inserted.
        Page &page = m_pages[index + i];
        page.data = takePageStorage();
        page.lastUse = ++m_useClock;
        fetched.push_back(&page);
    }
    qint64 got = 0;
    if (!wholePageWritten && index * ps < diskSize) {
        got = diskRead(index * ps, fetched, std::min(count * ps, diskSize - index * ps));
        if (got < 0) {
            // All of these pages were new, so no changes are lost by erasing them, and none may
            // stay because their storage holds no valid bytes.
            for (qint64 i = 0; i < count; ++i)
                m_pages.erase(index + i);
            forgetLastPage();
            return nullptr;
        }
    }
    // What lies past the disk's end reads as zeros.
    for (qint64 i = 0; i < count; ++i) {
        // If 5000 bytes came in for two 4096-byte pages, the first is full and the second has 904,
        // leaving 3192 to clear. Without a read, got is 0 and the whole page is cleared.
        const qint64 filled = std::clamp<qint64>(got - i * ps, 0, ps);
        if (filled < ps)
            std::memset(fetched[size_t(i)]->data.data() + filled, 0, size_t(ps - filled));
    }
    m_lastIndex = index;
    m_lastPage = fetched.front();
    return fetched.front();
}

// The storage holds leftover or uninitialized bytes, so fetch() has to fill all of it, by the read
// or with zeros.
QByteArray RandomFile::takePageStorage()
{
    if (m_spareStorage.empty())
        return QByteArray(m_pageSize, Qt::Uninitialized);
    QByteArray storage = std::move(m_spareStorage.back());
    m_spareStorage.pop_back();
    return storage;
}

// Reads one stretch of the file into several pages at once. Returns the bytes read, fewer than
// length if the file ends early, or -1 on error. The last part is cut to what is wanted: 5000
// bytes over 4096-byte pages give parts of 4096 and 904.
qint64 RandomFile::diskRead(qint64 at, const std::vector<Page *> &pages, qint64 length)
{
    std::vector<iovec> parts;
    parts.reserve(pages.size());
    for (std::size_t i = 0; i < pages.size() && qint64(i) * m_pageSize < length; ++i)
        parts.push_back({pages[i]->data.data(), size_t(std::min<qint64>(m_pageSize, length - qint64(i) * m_pageSize))});
    qint64 done = 0;
    std::size_t first = 0;
    while (done < length && first < parts.size()) {
        const ssize_t n = ::preadv(m_file.handle(), parts.data() + first, int(parts.size() - first), off_t(at + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            setErrorString(QString::fromLocal8Bit(strerror(errno)));
            return -1;
        }
        if (n == 0)
            break;
        done += n;
        // A short read leaves the rest of the vector for the next call.
        qint64 left = n;
        // If 4500 bytes arrive for parts of 4096 and 904, the first part is done and the second
        // goes on 404 bytes in with 500 left.
        while (first < parts.size() && left >= qint64(parts[first].iov_len)) {
            left -= qint64(parts[first].iov_len);
            ++first;
        }
        if (left > 0) {
            parts[first].iov_base = static_cast<char *>(parts[first].iov_base) + left;
            parts[first].iov_len -= size_t(left);
        }
    }
    return done;
}

// Collects all runs first, so that beforeDiskChange() sees every range in one call before the
// first byte is written. The map's order by page number is what makes neighbours adjacent.
bool RandomFile::writePages(const std::map<qint64, Page *> &pages)
{
    // Runs of neighbouring pages become one write.
    const qint64 ps = m_pageSize;
    struct Run
    {
        std::map<qint64, Page *>::const_iterator begin, end;
        qint64 start;
        QByteArray data;
    };
    std::vector<Run> runs;
    std::vector<Range> ranges;
    auto it = pages.begin();
    while (it != pages.end()) {
        Run run{it, it, it->first * ps, {}};
        qint64 next = it->first;
        while (run.end != pages.end() && run.end->first == next) {
            run.data += run.end->second->data;
            ++run.end;
            ++next;
        }
        // The last page is cut at the logical length, or the file would grow to a multiple of the
        // page size. Pages 0 and 1 of 4096 bytes with m_size 5000 give a run of 5000 bytes, not
        // 8192.
        run.data.truncate(int(std::max<qint64>(0, std::min(qint64(run.data.size()), m_size - run.start))));
        if (!run.data.isEmpty())
            ranges.emplace_back(run.start, run.start + run.data.size());
        it = run.end;
        runs.push_back(std::move(run));
    }
    if (!ranges.empty() && !beforeDiskChange(ranges))
        return writeFailed(errorString());
    for (const Run &run : runs) {
        if (!run.data.isEmpty() && !diskWrite(run.start, run.data.constData(), run.data.size()))
            return false;
        // Pages become clean only after their own run is written; on a failure this run and the
        // later ones stay dirty and can be tried again.
        for (auto p = run.begin; p != run.end; ++p)
            p->second->dirty = false;
    }
    return true;
}

// Does nothing up to maxPages, then goes down to minPages in one step, so that evictions come in
// batches. If writing the dirty pages fails, no page is evicted.
bool RandomFile::trim()
{
    if (qint64(m_pages.size()) <= m_setup.maxPages)
        return true;
    std::vector<std::pair<quint64, qint64>> byUse;
    byUse.reserve(m_pages.size());
    for (const auto &entry : m_pages)
        byUse.emplace_back(entry.second.lastUse, entry.first);
    // With maxPages 100 and minPages 80, the 101st page makes 21 go.
    const std::size_t evict = m_pages.size() - std::size_t(m_setup.minPages);
    // Only which pages go matters, not their order: every use has its own clock value.
    std::nth_element(byUse.begin(), byUse.begin() + std::ptrdiff_t(evict), byUse.end());
    std::map<qint64, Page *> dirty;
    for (std::size_t i = 0; i < evict; ++i) {
        Page &page = m_pages[byUse[i].second];
        if (page.dirty)
            dirty.emplace(byUse[i].second, &page);
    }
    if (!writePages(dirty))
        return false;
    forgetLastPage();
    for (std::size_t i = 0; i < evict; ++i) {
        const auto found = m_pages.find(byUse[i].second);
        QByteArray &storage = found->second.data;
        // Storage is kept for reuse only if it has the page size and nobody shares it, since a
        // shared array would be copied on the next write into it.
        if (storage.size() == m_pageSize && storage.isDetached() && qint64(m_spareStorage.size()) < m_setup.maxPages)
            m_spareStorage.push_back(std::move(storage));
        m_pages.erase(found);
    }
    return true;
}

// Hands dirty pages to the operating system; only sync() also waits for the storage device.
bool RandomFile::flush()
{
    if (!isOpen())
        return false;
    std::map<qint64, Page *> dirty;
    for (auto &entry : m_pages)
        if (entry.second.dirty)
            dirty.emplace(entry.first, &entry.second);
    return writePages(dirty) && m_file.flush();
}

bool RandomFile::sync()
{
    if (!flush())
        return false;
    if (!fault::pass(fault::Operation::Sync, fileName()) || ::fsync(m_file.handle()) != 0)
        return writeFailed(QString::fromLocal8Bit(strerror(errno)));
    return true;
}

// Flushing first makes the cached pages and the disk agree before either is cut. Pages wholly past
// the new end are dropped, and the tail of the boundary page is cleared so that later growth shows
// zeros there.
bool RandomFile::resize(qint64 newSize)
{
    if (!isOpen())
        return QFile::resize(newSize);
    if (newSize < 0 || !flush())
        return false;
    const qint64 ps = m_pageSize;
    // The division rounds up to the first page wholly past the end. For newSize 5000 and 4096-byte
    // pages, pages from 2 on go and page 1 is cleared from byte 904.
    m_pages.erase(m_pages.lower_bound((newSize + ps - 1) / ps), m_pages.end());
    forgetLastPage();
    const auto last = m_pages.find(newSize / ps);
    if (last != m_pages.end() && newSize % ps)
        std::memset(last->second.data.data() + newSize % ps, 0, size_t(ps - newSize % ps));
    const qint64 diskSize = m_file.size();
    // Growing changes no former byte but the length, which a log must know too.
    if (newSize != diskSize && !beforeDiskChange({{std::min(newSize, diskSize), std::max(newSize, diskSize)}}))
        return writeFailed(errorString());
    if (!fault::pass(fault::Operation::Resize, fileName()))
        return writeFailed(QString::fromLocal8Bit(strerror(EIO)));
    if (!m_file.resize(newSize))
        return writeFailed(m_file.errorString());
    m_size = newSize;
    if (pos() > newSize)
        QIODevice::seek(newSize);
    return true;
}

// Leaves pos() alone but uses and changes the page cache, so unlike readShared() it does not suit
// parallel calls.
qint64 RandomFile::readAt(qint64 at, char *data, qint64 length)
{
    if (!isReadable() || at < 0 || length < 0)
        return -1;
    return readFrom(at, data, length);
}

// Touches neither the cache nor the file position, since pread() carries its own offset, so
// parallel readers do not disturb each other. Writable files are refused because their dirty pages
// may be newer than the disk.
qint64 RandomFile::readShared(qint64 at, char *data, qint64 length) const
{
    if (!isReadable() || isWritable() || at < 0 || length < 0)
        return -1;
    if (m_mapped) {
        const qint64 n = std::min(length, m_size - at);
        if (n <= 0)
            return 0;
        std::memcpy(data, m_mapped + at, size_t(n));
        return n;
    }
    qint64 done = 0;
    while (done < length) {
        const ssize_t n = ::pread(m_file.handle(), data + done, size_t(length - done), off_t(at + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

qint64 RandomFile::readData(char *data, qint64 maxSize)
{
    return readFrom(pos(), data, maxSize);
}

// Clips the request to the logical length, then picks a way: the mapping, a direct read for large
// requests, a direct read for random small ones, or the cache.
qint64 RandomFile::readFrom(qint64 at, char *data, qint64 maxSize)
{
    const qint64 n = std::min(maxSize, m_size - at);
    if (n <= 0)
        return 0;
    if (m_mapped) {
        std::memcpy(data, m_mapped + at, size_t(n));
        return n;
    }
    const qint64 ps = m_pageSize;
    if (m_setup.directThreshold > 0 && n >= m_setup.directThreshold) {
        // Straight from the disk, then what the cache holds over it.
        if (readFromDisk(data, at, n) < 0)
            return -1;
        for (auto it = m_pages.lower_bound(at / ps); it != m_pages.end() && it->first * ps < at + n; ++it) {
            // For a read of 10000 bytes at 5000 with 4096-byte pages, cached page 1 supplies bytes
            // 5000 to 8191, taken from its offset 904. Dirty pages are newer than the disk, so
            // they must be copied last.
            const qint64 from = std::max(at, it->first * ps);
            const qint64 to = std::min(at + n, (it->first + 1) * ps);
            std::memcpy(data + (from - at), it->second.data.constData() + (from - it->first * ps), size_t(to - from));
        }
        return n;
    }
    if (readsAtRandom(at, n))
        return directRead(data, at, n);
    qint64 done = 0;
    while (done < n) {
        const qint64 offset = at + done;
        Page *page = fetch(offset / ps, false);
        // Bytes already copied are reported as a short read; -1 means that nothing was read.
        if (!page)
            return done > 0 ? done : -1;
        const qint64 inPage = offset % ps;
        const qint64 chunk = std::min(n - done, ps - inPage);
        std::memcpy(data + done, page->data.constData() + inPage, size_t(chunk));
        done += chunk;
    }
    // Eviction may have to write dirty pages, so a read can fail on a write error.
    if (!trim())
        return -1;
    return n;
}

// Bypassing the cache needs no overlay here because a file that is not writable has no dirty
// pages. A read that crosses into a second page is judged by its first.
bool RandomFile::readsAtRandom(qint64 at, qint64 length) const
{
    if (!m_setup.directRandomReads || isWritable() || length > m_pageSize)
        return false;
    const qint64 index = at / m_pageSize;
    return index != m_sequentialPage && index != m_lastIndex && m_pages.find(index) == m_pages.end();
}

// Success returns the full length even if the disk ends early. On error, readBeforeError receives
// the count of good bytes at the start of data.
qint64 RandomFile::readFromDisk(char *data, qint64 at, qint64 length, qint64 *readBeforeError)
{
    qint64 done = 0;
    while (done < length) {
        const ssize_t n = ::pread(m_file.handle(), data + done, size_t(length - done), off_t(at + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            setErrorString(QString::fromLocal8Bit(strerror(errno)));
            if (readBeforeError)
                *readBeforeError = done;
            return -1;
        }
        if (n == 0)
            break;
        done += n;
    }
    // As through the cache: what lies past the disk's end reads as zeros.
    std::memset(data + done, 0, size_t(length - done));
    return length;
}

qint64 RandomFile::directRead(char *data, qint64 at, qint64 length)
{
    qint64 done = 0;
    if (readFromDisk(data, at, length, &done) < 0)
        return done > 0 ? done : -1;
    // A read that continues this one walks on in file order.
    m_sequentialPage = (at + length - 1) / m_pageSize;
    return length;
}

// Small writes only dirty cached pages, and the disk follows at eviction or flush. Writes of at
// least directThreshold go to the disk at once. In Append mode the data lands at the logical end
// whatever pos() says.
qint64 RandomFile::writeData(const char *data, qint64 size)
{
    if (size <= 0)
        return 0;
    const qint64 at = (openMode() & Append) ? m_size : pos();
    const qint64 ps = m_pageSize;
    if (m_setup.directThreshold > 0 && size >= m_setup.directThreshold) {
        if (!beforeDiskChange({{at, at + size}})) {
            writeFailed(errorString());
            return -1;
        }
        if (!diskWrite(at, data, size))
            return -1;
        // Cached pages keep their other changes and take these bytes.
        for (auto it = m_pages.lower_bound(at / ps); it != m_pages.end() && it->first * ps < at + size; ++it) {
            const qint64 from = std::max(at, it->first * ps);
            const qint64 to = std::min(at + size, (it->first + 1) * ps);
            std::memcpy(it->second.data.data() + (from - it->first * ps), data + (from - at), size_t(to - from));
        }
        m_size = std::max(m_size, at + size);
        return size;
    }
    qint64 done = 0;
    while (done < size) {
        const qint64 offset = at + done;
        const qint64 inPage = offset % ps;
        const qint64 chunk = std::min(size - done, ps - inPage);
        // A chunk of page size covers its page from the first byte to the last, so the old content
        // need not be read. Writing 6000 bytes at 4096 with 4096-byte pages fills page 1 without a
        // read, but loads page 2 for the remaining 1904.
        Page *page = fetch(offset / ps, chunk == ps);
        if (!page)
            return done > 0 ? done : -1;
        std::memcpy(page->data.data() + inPage, data + done, size_t(chunk));
        page->dirty = true;
        done += chunk;
        // This has to precede trim(), because writePages() cuts at m_size and would otherwise drop
        // the new bytes.
        m_size = std::max(m_size, offset + chunk);
    }
    if (!trim())
        return -1;
    return size;
}

} // namespace norvia::utils
