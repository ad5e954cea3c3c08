#pragma once
// A file for random block access (the MAP and ID files): reads and writes at
// any offset go through a cache of fixed-size pages, so that many small
// transfers become few large ones.

#include <QFile>

#include <map>
#include <utility>
#include <vector>

namespace norvia::utils {

struct RandomFileSetup
{
    RandomFileSetup() = default;
    RandomFileSetup(int minimum, int readAhead, int maximum, qint64 direct)
        : minPages(minimum), readAheadPages(readAhead), maxPages(maximum), directThreshold(direct)
    {
    }

    // Pages kept when the cache is trimmed.
    int minPages = 8;
    // Pages one read from the disk fetches at most; only a miss that continues
    // a walk in file order reads more than its own page.
    int readAheadPages = 4;
    // The cache is trimmed (dirty pages written) when it holds more.
    int maxPages = 64;
    // Transfers of at least this many bytes go straight to the disk; 0: never.
    qint64 directThreshold = 0;
    // Read-only files: a read of at most a page that misses the cache and does
    // not continue the previous one goes straight to the disk and caches
    // nothing (rows read at random would each fill a page read once). A read
    // that then continues it reads ahead as a walk in file order.
    bool directRandomReads = false;
    // Read-only files are mapped into memory and read from there: no cache,
    // no system call per miss, the kernel's pages shared by every reader.
    // Only for files nobody truncates while they are open (a shorter file
    // would fault on its former bytes).
    bool mapReadOnly = false;
};

// A QFile (so its name, times and permissions are those of the file) whose
// data goes through the page cache. Written pages reach the disk on flush(),
// close(), resize() or when the cache is trimmed; size() includes what is
// still cached. Write-only opening truncates, as for QFile.
class RandomFile : public QFile
{
    Q_OBJECT
public:
    explicit RandomFile(const QString &name, int pageSize = 4096, const RandomFileSetup &setup = {},
                        QObject *parent = nullptr);
    ~RandomFile() override;

    bool open(OpenMode mode) override;
    void close() override;
    qint64 size() const override;
    bool seek(qint64 pos) override;
    bool atEnd() const override;
    bool isSequential() const override;
    bool resize(qint64 size) override;
    // Writes every cached change to the disk.
    bool flush();
    // flush(), then fsync: the changes are durable.
    bool sync();
    // A transfer to the disk failed since the file was opened (also one that
    // close() or the destructor made and could not report).
    bool hasWriteError() const { return m_writeError; }

    // What read() gives after seek(at), without moving the position and
    // without QIODevice's work per call (for callers that always read at an
    // offset of their own); -1 when the file is not open for reading.
    qint64 readAt(qint64 at, char *data, qint64 length);
    // Bytes [at, at + length) of a file open read-only, straight from the
    // disk, from any thread at once: it touches neither the cache nor any
    // other state of the file. The bytes read (fewer past the disk's end),
    // -1 on an error or for a file open for writing.
    qint64 readShared(qint64 at, char *data, qint64 length) const;

    // The whole file when it is mapped (see RandomFileSetup::mapReadOnly), else null.
    const uchar *mappedData() const { return m_mapped; }

    int pageSize() const { return m_pageSize; }
    const RandomFileSetup &setup() const { return m_setup; }

protected:
    // Called before bytes [from, to) of the disk file change (written, cut
    // off or added by a resize), for every range of one disk transfer at
    // once; false fails the transfer. Subclasses log former content here.
    using Range = std::pair<qint64, qint64>;
    virtual bool beforeDiskChange(const std::vector<Range> &ranges);

    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 size) override;

private:
    struct Page
    {
        QByteArray data;
        bool dirty = false;
        quint64 lastUse = 0;
    };

    qint64 readFrom(qint64 at, char *data, qint64 maxSize);
    Page *fetch(qint64 index, bool wholePageWritten);
    // The bytes the disk holds: a read-only file's size as opened, without a system call.
    qint64 diskSize() const { return isWritable() ? m_file.size() : m_size; }
    bool readsAtRandom(qint64 at, qint64 length) const;
    // Bytes [at, at + length) by pread, what lies past the disk's end as
    // zeros; -1 on an error, with the bytes read before it in readBeforeError.
    qint64 readFromDisk(char *data, qint64 at, qint64 length, qint64 *readBeforeError = nullptr);
    qint64 directRead(char *data, qint64 at, qint64 length);
    // Storage of an evicted page when one is spare, else a new one.
    QByteArray takePageStorage();
    // Reads `length` bytes from `at` into the pages in order with one system
    // call (more only after a short read); the bytes read, -1 on failure.
    qint64 diskRead(qint64 at, const std::vector<Page *> &pages, qint64 length);
    bool writePages(const std::map<qint64, Page *> &pages);
    bool trim();
    void forgetLastPage()
    {
        m_lastIndex = -1;
        m_lastPage = nullptr;
    }
    void takeFileError();
    bool diskWrite(qint64 at, const char *data, qint64 length);
    bool writeFailed(const QString &error);

    QFile m_file;
    int m_pageSize;
    RandomFileSetup m_setup;
    std::map<qint64, Page> m_pages;
    // Storage of evicted pages, reused: a walk through a large file would
    // otherwise allocate and free a page for every page it passes.
    std::vector<QByteArray> m_spareStorage;
    quint64 m_useClock = 0;
    // The page fetched last: neighbouring small reads fall on it without a
    // look-up. Forgotten whenever pages leave m_pages.
    qint64 m_lastIndex = -1;
    Page *m_lastPage = nullptr;
    // The page that a walk in file order misses next: only a miss there reads ahead.
    qint64 m_sequentialPage = 0;
    qint64 m_size = 0;
    uchar *m_mapped = nullptr;
    bool m_writeError = false;
};

} // namespace norvia::utils
