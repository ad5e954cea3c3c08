/*
 * Keeps a table that maps object ids, counted from 1, to int32 addresses, four bytes per id. Both
 * open() calls and replaceDevice() meet in openDevice(), which picks one of two modes: a writable
 * file without entries is built up in the entries vector, while other files go through idBlock, a
 * window on the device. Setting an id above MemoryLimit writes the vector out and switches to the
 * window. maxId serves both modes: it bounds reads and fixes the file's size in syncToDisk(),
 * which close() calls in write mode before it drops the device.
 */
#include <norvia/mimap/IdFile.h>

#include <norvia/utils/LockInfo.h>

#include <QFile>
#include <QFileDevice>
#include <QtEndian>

#include <cpl_error.h>

#include <algorithm>
#include <limits>

namespace norvia::mimap {

namespace {
constexpr int windowSize = 2048;
// The largest id count whose fourfold still fits an int: 4 * 536870911 = 2147483644.
constexpr qint64 largestIdFile = 536870911;

// Byte offset of an id's entry; -1 when it lies beyond the int32 address range.
int entryAddress(int id)
{
    // Id 3 sits at offset 8. The 64-bit product cannot overflow before it is compared; id
    // 536870913 is the first to give -1.
    const int64_t address = (int64_t(id) - 1) * 4;
    return address > std::numeric_limits<int>::max() ? -1 : int(address);
}
} // namespace

IdFile::IdFile() : device(nullptr, [](QIODevice *) {}) {}

IdFile::~IdFile() { close(); }

int IdFile::open(const DeviceFactory &factory, QIODevice::OpenMode mode)
{
    if (device && device->isOpen()) {
        CPLError(CE_Failure, CPLE_FileIO, "Open() failed: object already contains an open file");
        return -1;
    }
    accessMode = mode;
    if ((mode & QIODevice::ReadWrite) == QIODevice::WriteOnly) {
        // A file opened for writing is always also read.
        accessMode = (mode & ~QIODevice::OpenMode(QIODevice::ReadWrite)) | QIODevice::ReadWrite;
    } else if (!(mode & QIODevice::ReadOnly)) {
        CPLError(CE_Failure, CPLE_FileIO, "Open() failed: access mode \"%d\" not supported", int(mode));
        return -1;
    }
    device = factory ? factory(IdFileKind) : DevicePtr(nullptr, [](QIODevice *) {});
    // Noted before opening and left alone by replaceDevice(), so that isReplaced() can tell a
    // later device with another name.
    fileName = norvia::fileName(device.get());
    return openDevice();
}

int IdFile::open(const char *path, const char *access)
{
    QIODevice::OpenMode mode;
    // Just the first letter counts, so "rb" and "r+" both open for reading only.
    if (access && (access[0] == 'r' || access[0] == 'R')) {
        mode = QIODevice::ReadOnly;
    } else if (access && (access[0] == 'w' || access[0] == 'W')) {
        mode = QIODevice::WriteOnly;
    } else {
        CPLError(CE_Failure, CPLE_FileIO, "Open() failed: access mode \"%s\" not supported", access ? access : "");
        return -1;
    }
    // Paths arrive as UTF-8, so names outside Latin-1 open too.
    const QString name = QString::fromUtf8(path ? path : "");
    return open(
        [name](MIMapFile kind) {
            if (kind != IdFileKind)
                return DevicePtr(nullptr, [](QIODevice *) {});
            return DevicePtr(new QFile(name), [](QIODevice *d) { delete d; });
        },
        mode);
}

// Keeps accessMode and fileName but drops entries held in memory without writing them; call
// syncToDisk() first if they must survive.
int IdFile::replaceDevice(DevicePtr newDevice)
{
    idBlock.reset();
    inMemory = false;
    entries.clear();
    if (device && device->isOpen())
        device->close();
    device = std::move(newDevice);
    return openDevice();
}

int IdFile::openDevice()
{
    if (!device || (!device->isOpen() && !device->open(accessMode))) {
        QString reason;
        const bool replaced = isReplaced();
        if (!replaced)
            reason = utils::LockInfo(QFileInfo(QString::fromUtf8(fileName))).lockReason(QStringLiteral(". "));
        CPLError(CE_Failure, CPLE_FileIO, "Open() failed for '%s'%s", fileName.constData(), reason.toUtf8().constData());
        // After a replacement the original name stays, as isReplaced() compares against it.
        if (!replaced)
            fileName.clear();
        return -1;
    }
    const qint64 size = device->size();
    if (size < 0) {
        // Has to come before close(), which clears fileName.
        CPLError(CE_Failure, CPLE_FileIO, "stat() failed for %s", fileName.constData());
        close();
        return -1;
    }
    // A trailing partial entry is ignored: 10 bytes give maxId 2.
    maxId = size > largestIdFile ? int(largestIdFile) : int(size / 4);
    inMemory = maxId == 0 && (accessMode & QIODevice::WriteOnly);
    entries.clear();
    // Equal ends mean that no entry in memory waits to be written.
    changedFrom = changedTo = 0;
    return inMemory ? 0 : openWindow();
}

int IdFile::openWindow()
{
    const qint64 size = device->size();
    // A short file fits into one block, 100 ids giving 400 bytes; from 512 ids on the window stays
    // at 2048.
    blockSize = size > largestIdFile ? windowSize : std::min(4 * maxId, windowSize);
    idBlock = std::make_unique<RawBlock>(accessMode, false);
    // Also reached from leaveMemory() when the very first id set lies above MemoryLimit: the file
    // is still empty, so there is no block to read.
    if (size / 4 == 0) {
        blockSize = 512;
        return idBlock->initNewBlock(device.get(), blockSize, 0);
    }
    if (idBlock->readFromFile(*device, 0, blockSize) != 0) {
        close();
        return -1;
    }
    return 0;
}

int IdFile::writeMemory()
{
    // The range is zero-based and half-open. Setting ids 3 and 5 makes it 2 to 5, so 12 bytes go
    // to offset 8, with id 4 between them as 0 if it was never set.
    if (changedFrom >= changedTo)
        return 0;
    const qint64 bytes = qint64(changedTo - changedFrom) * 4;
    std::vector<char> out(size_t(bytes), '\0');
    for (int i = changedFrom; i < changedTo; ++i)
        qToLittleEndian<qint32>(entries[size_t(i)], out.data() + qint64(i - changedFrom) * 4);
    if (!device->seek(qint64(changedFrom) * 4) || device->write(out.data(), bytes) != bytes) {
        CPLError(CE_Failure, CPLE_FileIO, "SyncToDisk() failed writing %s", fileName.constData());
        return -1;
    }
    // Reached on success only; after a failed write the range stays, and the next sync tries
    // again.
    changedFrom = changedTo = 0;
    return 0;
}

int IdFile::leaveMemory()
{
    // The window reads from the device, so the entries must be there before the vector is given
    // up. On failure the object stays in memory mode with nothing lost.
    if (writeMemory() != 0)
        return -1;
    inMemory = false;
    entries.clear();
    entries.shrink_to_fit();
    return openWindow();
}

// Gives -1 on failure and 0 for an id in memory that was skipped over. Although const, a read
// through idBlock moves the position that setObjPtr() uses too.
int IdFile::objPtr(int id) const
{
    if (!idBlock && !inMemory)
        return -1;
    if (id < 1 || id > maxId) {
        CPLError(CE_Failure, CPLE_IllegalArg, "GetObjPtr(): Invalid object ID %d (valid range is [1..%d])", id, maxId);
        return -1;
    }
    if (inMemory)
        return size_t(id) <= entries.size() ? entries[size_t(id) - 1] : 0;
    if (idBlock->gotoByteInFile(entryAddress(id), false, false) != 0)
        return -1;
    return idBlock->readInt32();
}

int IdFile::setObjPtr(int id, int address)
{
    if (!idBlock && !inMemory)
        return -1;
    if (!(accessMode & QIODevice::WriteOnly)) {
        CPLError(CE_Failure, CPLE_NotSupported, "SetObjPtr() can be used only with Write access.");
        return -1;
    }
    if (id < 1) {
        CPLError(CE_Failure, CPLE_IllegalArg, "SetObjPtr(): Invalid object ID %d (must be greater than zero)", id);
        return -1;
    }
    if (inMemory && id > MemoryLimit && leaveMemory() != 0)
        return -1;
    if (inMemory) {
        // Doubling keeps rising ids from resizing on each call: with 100 entries, id 101 grows the
        // vector to 200. It may thus be longer than maxId.
        if (size_t(id) > entries.size())
            entries.resize(std::max(size_t(id), entries.size() * 2), 0);
        entries[size_t(id) - 1] = address;
        maxId = std::max(maxId, id);
        changedFrom = changedFrom < changedTo ? std::min(changedFrom, id - 1) : id - 1;
        changedTo = std::max(changedTo, id);
        return 0;
    }
    const int entry = entryAddress(id);
    // True if the entry's block is not beyond the one with the last entry, and so may hold entries
    // to preserve. With maxId 1000 and 2048-byte blocks, id 1024 (offset 4092) shares block 1 with
    // the last entry, while id 1025 starts block 2.
    const bool forceRead = maxId >= 1 && entry >= 0 && ((maxId - 1) * 4) / blockSize >= entry / blockSize;
    if (idBlock->gotoByteInFile(entry, forceRead, false) != 0)
        return -1;
    maxId = std::max(maxId, id);
    return idBlock->writeInt32(address);
}

int IdFile::syncToDisk()
{
    if (!(accessMode & QIODevice::WriteOnly)) {
        CPLError(CE_Failure, CPLE_NotSupported, "SyncToDisk() can be used only with Write access.");
        return -1;
    }
    if (!idBlock && !inMemory)
        return 0;
    if (const int status = inMemory ? writeMemory() : idBlock->commitToFile())
        return status;
    // The file must end up with exactly four bytes per id, because openDevice() derives maxId from
    // the size alone. Devices that are not files skip the resize.
    auto *file = qobject_cast<QFileDevice *>(device.get());
    if ((file && !file->resize(qint64(maxId) * 4)) || !flushDevice(device.get())) {
        CPLError(CE_Failure, CPLE_FileIO, "SyncToDisk() failed writing %s", fileName.constData());
        return -1;
    }
    return 0;
}

int IdFile::close()
{
    if (!device)
        return 0;
    int status = 0;
    if ((idBlock || inMemory) && (accessMode & QIODevice::WriteOnly))
        status = syncToDisk();
    idBlock.reset();
    inMemory = false;
    entries.clear();
    device->close();
    // Closing writes the last cached pages.
    if ((accessMode & QIODevice::WriteOnly) && !flushDevice(device.get()) && status == 0) {
        CPLError(CE_Failure, CPLE_FileIO, "Close() failed writing %s", fileName.constData());
        status = -1;
    }
    // With device and name gone, open() works again and a second close() returns 0.
    device.reset();
    fileName.clear();
    return status;
}

bool IdFile::isActual() const { return isFileActual(device.get()); }

bool IdFile::isReplaced() const { return norvia::fileName(device.get()) != fileName; }

} // namespace norvia::mimap
