/*
 * Opens and closes a .MAP file together with its ID file, tracks whether changes are pending, and
 * converts between grid integers and floating-point coordinates. Both path forms of open() end in
 * the one that takes a DeviceFactory, which reads or creates the header and then sets up the
 * object block, ID file, filter, block manager and index, as the mode requires. close() syncs
 * pending changes before it lets these go. Conversions are passed on to the header, so they work
 * once open() has set one.
 */
#include <norvia/mimap/SpatialFile.h>

#include "SpatialFileParts.h"
#include "Status.h"

#include <norvia/utils/LockInfo.h>
#include <norvia/utils/Paths.h>
#include <norvia/utils/RandomFile.h>

#include <cpl_error.h>

#include <QBuffer>
#include <QFileInfo>

#include <algorithm>

namespace norvia::mimap {

namespace {

// From this version on the header runs past its first block.
constexpr int LongHeaderVersion = 500;

DevicePtr noDevice() { return DevicePtr(nullptr, [](QIODevice *) {}); }

} // namespace

SpatialFile::SpatialFile() = default;

SpatialFile::~SpatialFile() { close(); }

// ---- Opening and closing -----------------------------------------------------

int SpatialFile::open(const char *path, const char *access, bool missingIsEmpty, int blockSize)
{
    // The first letter alone decides, so "rw" opens read-only and "wb" write-only. Read-write
    // access needs the overload that takes an OpenMode.
    const char c = access ? access[0] : '\0';
    if (c == 'r' || c == 'R')
        return open(path, QIODevice::ReadOnly, missingIsEmpty, blockSize);
    if (c == 'w' || c == 'W')
        return open(path, QIODevice::WriteOnly, missingIsEmpty, blockSize);
    CPLError(CE_Failure, CPLE_FileIO, "Open() failed: access mode \"%s\" not supported", access ? access : "");
    return -1;
}

// Wraps the path in a factory that makes a new device at each call, since open() may ask for the
// map device a second time to report its name. Mapping the files into memory is requested when
// mapFiles is set and nothing will be written.
int SpatialFile::open(const char *path, QIODevice::OpenMode mode, bool missingIsEmpty, int blockSize)
{
    const QString mapPath = QString::fromUtf8(path ? path : "");
    const bool writing = mode & QIODevice::WriteOnly;
    const bool mapped = mapFiles && !writing;
    return open(
        [mapPath, writing, mapped](MIMapFile kind) -> DevicePtr {
            const auto deleter = [](QIODevice *d) { delete d; };
            if (kind == MapFileKind) {
                if (writing)
                    return DevicePtr(new utils::RandomFile(mapPath, 1000, utils::RandomFileSetup(8192, 128, 16384, 1024000)),
                                     deleter);
                // Readers walk the blocks in file order: pages of 32 blocks keep the cache's bookkeeping
                // per block small. The same 16 MB at most and 32 KB per read as for pages of 1000 bytes.
                utils::RandomFileSetup setup(512, 2, 1024, 128000);
                setup.mapReadOnly = mapped;
                return DevicePtr(new utils::RandomFile(mapPath, 16384, setup), deleter);
            }
            if (kind == IdFileKind) {
                const QFileInfo map(mapPath);
                const QString suffix = utils::makeSensitiveExtension(QStringLiteral("id"), map.suffix());
                const QString idPath = utils::findExistingFileWithExtension(map, suffix).filePath();
                auto setup = writing ? utils::RandomFileSetup(16, 8, 32, 3200) : utils::RandomFileSetup(1, 1, 8, 8000);
                setup.mapReadOnly = mapped;
                return DevicePtr(new utils::RandomFile(idPath, 1000, setup), deleter);
            }
            return noDevice();
        },
        mode, missingIsEmpty, blockSize);
}


// The version is unknown before the first read, so one default block is loaded to find it, and a
// long header is then read again in full into a fresh object. On failure header is left null.
int SpatialFile::readHeader(QIODevice &dev)
{
    header = std::make_unique<HeaderBlock>(accessMode);
    bool ok = header->readFromFile(dev, 0, DefaultBlockSize) == 0;
    if (ok && header->version >= LongHeaderVersion) {
        header = std::make_unique<HeaderBlock>(accessMode);
        ok = header->readFromFile(dev, 0, HeaderBlock::Size) == 0;
    }
    if (!ok)
        header.reset();
    return ok ? 0 : -1;
}

// Returns 0 on success and -1 on failure. The result 1 means that no device could be opened but
// missingIsEmpty is set; the object then has an empty header and no map device.
int SpatialFile::open(const DeviceFactory &factory, QIODevice::OpenMode mode, bool missingIsEmpty, int blockSize)
{
    CPLErrorReset();
    const detail::FailureWatch watch(false);
    if (mapDevice && mapDevice->isOpen()) {
        CPLError(CE_Failure, CPLE_FileIO, "Open() failed: object already contains an open file");
        return -1;
    }
    minimumVersion = 300;
    header.reset();
    idFile.reset();
    cursor.reset();
    index.reset();
    readOnlyTree.reset();
    treeWalk = false;
    tools.reset();
    accessMode = mode & QIODevice::ReadWrite;
    fileState = State::Clean;

    // The requested block size is checked for write-only access, where a new file is laid out with
    // it. In the reading modes the header supplies the size.
    if (accessMode == QIODevice::WriteOnly
        && (blockSize < DefaultBlockSize || blockSize > MaxBlockSize || blockSize % DefaultBlockSize != 0)) {
        CPLError(CE_Failure, CPLE_NotSupported, "Open() failed: invalid block size: %d", blockSize);
        return -1;
    }
    DevicePtr dev = factory(MapFileKind);
    manager.reset();
    // ReadOnly is always added: opening write-only must not truncate an existing file.
    if (dev && !dev->isOpen() && !dev->open(accessMode | QIODevice::ReadOnly))
        dev.reset();

    if (dev && (accessMode & QIODevice::ReadOnly)) {
        if (readHeader(*dev) != 0) {
            const QByteArray n = norvia::fileName(dev.get());
            dev->close();
            CPLError(CE_Failure, CPLE_FileIO, "Open() failed: [%s] does not appear to be a valid .MAP file",
                     n.constData());
            return -1;
        }
        manager.setBlockSize(header->regularBlockSize);
    } else if (dev) {
        header = std::make_unique<HeaderBlock>(accessMode);
        header->initNewBlock(dev.get(), blockSize, 0);
        manager.setBlockSize(blockSize);
        // allocNewBlock() adds one block to the last pointer, so the first block handed out lies
        // at twice DefaultBlockSize, or at blockSize when blocks are larger. What lies before it
        // is left to the header.
        manager.setLastPtr(blockSize == DefaultBlockSize ? DefaultBlockSize : 0);
        fileState = State::Modified;
    }
    if (!dev) {
        if (missingIsEmpty) {
            curType = 0;
            header = std::make_unique<HeaderBlock>(accessMode);
            header->initNewBlock(nullptr, DefaultBlockSize, 0);
            return 1;
        }
        // dev was dropped when it failed to open, so a second device is made just to get the file
        // name for the message and for the lock lookup.
        const DevicePtr probe = factory(MapFileKind);
        const QByteArray n = norvia::fileName(probe.get());
        const QString reason = n.isEmpty() ? QString()
                                           : utils::LockInfo(QFileInfo(QString::fromUtf8(n))).lockReason(". ");
        CPLError(CE_Failure, CPLE_FileIO, "Open() failed for [%s]%s", n.constData(), reason.toUtf8().constData());
        return -1;
    }
    mapDevice = std::move(dev);
    name = norvia::fileName(mapDevice.get()).toStdString();

    // A read-write file whose header names no index block has no object block to start from, so
    // this step is passed over.
    if (accessMode == QIODevice::ReadOnly || (accessMode == QIODevice::ReadWrite && header->firstIndexBlock != 0))
        initObjBlock();

    idFile = std::make_unique<IdFile>();
    if (idFile->open(factory, accessMode) != 0) {
        close();
        return -1;
    }
    // Until setCoordFilter() is called, the filter covers the whole extent given in the header.
    if (accessMode & QIODevice::ReadOnly)
        filter = normalized(header->bounds);
    if (accessMode == QIODevice::ReadWrite) {
        if (initBlockManager() != 0)
            return -1;
        if (header->firstIndexBlock != 0)
            loadSpatialIndex();
    }
    if (!index && curObjectBlock && idFile->maxObjId() == 1 && idFile->objPtr(1) > 0
        && curObjectBlock->gotoByteInFile(idFile->objPtr(1)) != 0) {
        // One object whose ID entry points nowhere: it is the first object of the only block.
        CPLErrorReset();
        RawBlock *block = pushBlock(header->firstIndexBlock);
        if (block && block->startAddress() > 0) {
            auto buffer = std::make_unique<QBuffer>();
            buffer->open(QIODevice::ReadWrite);
            // The object follows the block header directly. Its address becomes a one-entry ID
            // table kept in a memory buffer, which the deleter given below frees along with its
            // DevicePtr.
            const int address = block->startAddress() + ObjectBlock::HeaderSize;
            buffer->write(reinterpret_cast<const char *>(&address), 4);
            if (idFile->replaceDevice(DevicePtr(buffer.release(), [](QIODevice *d) { delete d; })) != 0) {
                close();
                return -1;
            }
        }
    }
    if (!index)
        cursor.reset();
    tools.reset();
    if (accessMode == QIODevice::ReadWrite)
        initDrawingTools();
    // Steps such as initObjBlock() and loadSpatialIndex() are called without looking at a result,
    // so the watch is asked once at the end, and a failure undoes the whole opening.
    if (watch.failed()) {
        close();
        return -1;
    }
    return 0;
}

// The order matters: changes are synced while header, index and blocks still exist, these are
// dropped next, and the map device is closed last. In state Failed the sync is skipped and -1
// returned. With nothing open the call returns 0, so it can be repeated.
int SpatialFile::close()
{
    int status = 0;
    if (mapDevice || header) {
        const bool writing = accessMode != QIODevice::ReadOnly;
        if (writing && fileState == State::Failed) {
            CPLError(CE_Failure, CPLE_FileIO,
                     "Close(): %s left unsynchronised after a failed write; restore it from the rollback log",
                     name.c_str());
            status = -1;
        } else if (writing && isUnsynced() && syncToDisk() != 0) {
            status = -1;
        }
        cursor.reset();
        index.reset();
        readOnlyTree.reset();
        treeWalk = false;
        walkBlock.reset();
        curObjectBlock.reset();
        curCoord.reset();
        storage.clear();
        header.reset();
        // A failure to close the ID file changes the result when writing; for a read-only file it
        // is passed over.
        if (idFile && idFile->close() != 0 && writing)
            status = -1;
        idFile.reset();
        invalidateCurObj();
        tools.reset();
        if (mapDevice) {
            mapDevice->close();
            // Closing writes the last cached pages; a page that failed before has no other report.
            if (writing && !flushDevice(mapDevice.get()) && status == 0) {
                CPLError(CE_Failure, CPLE_FileIO, "Close() failed writing %s", name.c_str());
                status = -1;
            }
        }
        mapDevice.reset();
        name.clear();
    }
    curObjectBlock.reset();
    walkBlock.reset();
    curCoord.reset();
    storage.clear();
    coordCache.clear();
    fileState = State::Clean;
    return status;
}

int SpatialFile::reopenReadWrite()
{
    // The path has to be copied, because close() clears name. The block size passed to open() has
    // no effect here, as read-write access takes it from the header.
    const std::string path = name;
    close();
    return open(path.c_str(), QIODevice::ReadWrite, false, DefaultBlockSize) == 0 ? 0 : -1;
}

void SpatialFile::setXsMode(QIODevice::OpenMode mode)
{
    accessMode = mode & QIODevice::ReadWrite;
    // Only a read-only file keeps its tree as read once.
    if (accessMode != QIODevice::ReadOnly)
        readOnlyTree.reset();
    if (index)
        index->modeChanged();
}

// Rounds up, so a partial last block counts: 1300 bytes in blocks of 512 give 3. Without an open
// device or a usable block size the result is -1.
int SpatialFile::blockCount() const
{
    if (!mapDevice || !mapDevice->isOpen() || !header || header->regularBlockSize <= 0)
        return -1;
    const qint64 bs = header->regularBlockSize;
    return int((mapDevice->size() + bs - 1) / bs);
}

// ---- State -----------------------------------------------------------------------

bool SpatialFile::isUnsynced() const
{
    // Failed is not among these states, so a file with a failed write does not count as waiting
    // for a sync; close() deals with it separately.
    return fileState == State::Writing || fileState == State::Modified || fileState == State::ModifiedReading;
}

void SpatialFile::enterReading()
{
    // Reading is noted beside the modified state, so that leaveReading() can restore what was
    // there: Modified becomes ModifiedReading and then Modified again. Writing and Failed pass
    // through both calls unchanged.
    if (fileState == State::Clean)
        fileState = State::Reading;
    else if (fileState == State::Modified)
        fileState = State::ModifiedReading;
}

void SpatialFile::leaveReading()
{
    if (fileState == State::Reading)
        fileState = State::Clean;
    else if (fileState == State::ModifiedReading)
        fileState = State::Modified;
}

void SpatialFile::markModified()
{
    // A change made during a read keeps the reading part, so Reading becomes ModifiedReading and
    // leaveReading() later ends at Modified, which still calls for a sync.
    if (fileState == State::Clean)
        fileState = State::Modified;
    else if (fileState == State::Reading)
        fileState = State::ModifiedReading;
}

// ---- Grid conversions and filter -------------------------------------------------

int SpatialFile::int2Orvex(const Point2D<int> &p, Point2D<double> &out) const
{
    // Without a header this and the three conversions below return -1 and leave their output
    // untouched.
    return header ? header->int2Orvex(p, out) : -1;
}

int SpatialFile::orvex2Int(const Point2D<double> &p, Point2D<int> &out, bool ignoreOverflow)
{
    return header ? header->orvex2Int(p, out, ignoreOverflow) : -1;
}

int SpatialFile::int2OrvexDist(int dx, int dy, double &x, double &y) const
{
    return header ? header->int2OrvexDist(dx, dy, x, y) : -1;
}

int SpatialFile::orvex2IntDist(const Point2D<double> &d, Point2D<int> &out) const
{
    return header ? header->orvex2IntDist(d, out) : -1;
}

// Converts two opposite corners, with ignoreOverflow off, and then puts them in order, since a
// grid axis may run against its coordinate axis. out is not changed on failure.
int SpatialFile::rect2Int(const QRectF &r, Bounds<int> &out)
{
    Point2D<int> a, b;
    if (orvex2Int({r.x(), r.y()}, a, false) != 0 || orvex2Int({r.x() + r.width(), r.y() + r.height()}, b, false) != 0)
        return -1;
    out = normalized({a.x, a.y, b.x, b.y});
    return 0;
}

// The filter holds grid integers taken under the former bounds, so it is reset to the full extent
// once new bounds are accepted.
int SpatialFile::setOrvexBounds(const Bounds<double> &b)
{
    if (!header || header->setOrvexBounds(b) != 0)
        return -1;
    resetCoordFilter();
    return 0;
}

// Overflow is ignored here, unlike in rect2Int(), so a filter reaching past the grid is not
// refused. Without a header the present filter stays and is merely put in order.
void SpatialFile::setCoordFilter(const Bounds<double> &b)
{
    if (header) {
        Point2D<int> a, c;
        header->orvex2Int({b.xmin, b.ymin}, a, true);
        header->orvex2Int({b.xmax, b.ymax}, c, true);
        filter = {a.x, a.y, c.x, c.y};
    }
    filter = normalized(filter);
}

void SpatialFile::resetCoordFilter() { filter = normalized(header->bounds); }

// Needs a header. The minimum and maximum are taken after the conversion because a flipped axis
// swaps the corners. The result can differ a little from what setCoordFilter() was given, as the
// filter is kept in grid integers.
Bounds<double> SpatialFile::coordFilter() const
{
    Point2D<double> a, b;
    header->int2Orvex({filter.xmin, filter.ymin}, a);
    header->int2Orvex({filter.xmax, filter.ymax}, b);
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}


} // namespace norvia::mimap
