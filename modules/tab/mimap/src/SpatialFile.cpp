#include <norvia/mimap/SpatialFile.h>

#include "Status.h"

#include <norvia/utils/LockInfo.h>
#include <norvia/utils/Paths.h>
#include <norvia/utils/RandomFile.h>

#include <cpl_error.h>

#include <QBuffer>
#include <QFileInfo>

#include <algorithm>
#include <set>

namespace norvia::mimap {

namespace {

constexpr int DeletedBit = 0x40000000;
constexpr int MaxCoordBufSize = 524288;

bool isEmptyBounds(const Bounds<int> &b) { return b.xmax < b.xmin || b.ymax < b.ymin; }

Bounds<int> unite(Bounds<int> a, const Bounds<int> &b)
{
    expandBounds(a, b);
    return a;
}

DevicePtr noDevice() { return DevicePtr(nullptr, [](QIODevice *) {}); }

} // namespace

SpatialFile::SpatialFile()
{
    int2OrvexFunc = [this](const Point2D<int> &p, Point2D<double> &out) {
        return header ? header->int2Orvex(p, out) : -1;
    };
    int2OrvexDistFunc = [this](int dx, int dy, double &x, double &y) {
        return header ? header->int2OrvexDist(dx, dy, x, y) : -1;
    };
}

SpatialFile::~SpatialFile() { close(); }

// ---- Opening and closing -----------------------------------------------------

int SpatialFile::open(const char *path, const char *access, bool missingIsEmpty, int blockSize)
{
    const char c = access ? access[0] : '\0';
    if (c == 'r' || c == 'R')
        return open(path, QIODevice::ReadOnly, missingIsEmpty, blockSize);
    if (c == 'w' || c == 'W')
        return open(path, QIODevice::WriteOnly, missingIsEmpty, blockSize);
    CPLError(CE_Failure, CPLE_FileIO, "Open() failed: access mode \"%s\" not supported", access ? access : "");
    return -1;
}

int SpatialFile::open(const char *path, QIODevice::OpenMode mode, bool missingIsEmpty, int blockSize)
{
    const QString mapPath = QString::fromUtf8(path ? path : "");
    const bool writing = mode & QIODevice::WriteOnly;
    return open(
        [mapPath, writing](MIMapFile kind) -> DevicePtr {
            const auto deleter = [](QIODevice *d) { delete d; };
            if (kind == MapFileKind) {
                const auto setup = writing ? utils::RandomFileSetup(256, 128, 512, 1024000)
                                           : utils::RandomFileSetup(64, 32, 128, 128000);
                return DevicePtr(new utils::RandomFile(mapPath, 1000, setup), deleter);
            }
            if (kind == IdFileKind) {
                const QFileInfo map(mapPath);
                const QString suffix = utils::makeSensitiveExtension(QStringLiteral("id"), map.suffix());
                const QString idPath = utils::findExistingFileWithExtension(map, suffix).filePath();
                const auto setup = writing ? utils::RandomFileSetup(16, 8, 32, 3200)
                                           : utils::RandomFileSetup(1, 1, 8, 8000);
                return DevicePtr(new utils::RandomFile(idPath, 1000, setup), deleter);
            }
            return noDevice();
        },
        mode, missingIsEmpty, blockSize);
}

int SpatialFile::open(const DeviceFactory &factory, QIODevice::OpenMode mode, bool missingIsEmpty, int blockSize)
{
    CPLErrorReset();
    const detail::FailureWatch watch(false);
    if (mapDevice && mapDevice->isOpen()) {
        CPLError(CE_Failure, CPLE_FileIO, "Open() failed: object already contains an open file");
        return -1;
    }
    minimumVersion = 300;
    if (header) {
        storage.release(header);
        header = nullptr;
    }
    idFile.reset();
    cursor.reset();
    index.reset();
    tools.reset();
    accessMode = mode & QIODevice::ReadWrite;
    updated = lastWasRead = lastWasWrite = failed = false;

    if (accessMode == QIODevice::WriteOnly && (blockSize < 512 || blockSize > 32256 || blockSize % 512 != 0)) {
        CPLError(CE_Failure, CPLE_NotSupported, "Open() failed: invalid block size: %d", blockSize);
        return -1;
    }
    DevicePtr dev = factory(MapFileKind);
    manager.reset();
    // ReadOnly is always added: opening write-only must not truncate an existing file.
    if (dev && !dev->isOpen() && !dev->open(accessMode | QIODevice::ReadOnly))
        dev.reset();

    if (dev && (accessMode & QIODevice::ReadOnly)) {
        header = new HeaderBlock(accessMode);
        storage.add(std::unique_ptr<RawBlock>(header));
        bool ok = header->readFromFile(*dev, 0, 512) == 0;
        if (ok && header->version >= 500) {
            storage.release(header);
            header = new HeaderBlock(accessMode);
            storage.add(std::unique_ptr<RawBlock>(header));
            ok = header->readFromFile(*dev, 0, HeaderBlock::Size) == 0;
        }
        if (!ok) {
            storage.release(header);
            header = nullptr;
            const QByteArray n = norvia::fileName(dev.get());
            dev->close();
            CPLError(CE_Failure, CPLE_FileIO, "Open() failed: [%s] does not appear to be a valid .MAP file",
                     n.constData());
            return -1;
        }
        manager.setBlockSize(header->regularBlockSize);
    } else if (dev) {
        header = new HeaderBlock(accessMode);
        storage.add(std::unique_ptr<RawBlock>(header));
        header->initNewBlock(dev.get(), blockSize, 0);
        manager.setBlockSize(blockSize);
        manager.setLastPtr(blockSize == 512 ? 512 : 0);
        updated = true;
    }
    if (!dev) {
        if (missingIsEmpty) {
            curType = 0;
            header = new HeaderBlock(accessMode);
            storage.add(std::unique_ptr<RawBlock>(header));
            header->initNewBlock(nullptr, 512, 0);
            return 1;
        }
        const DevicePtr probe = factory(MapFileKind);
        const QByteArray n = norvia::fileName(probe.get());
        const QString reason = n.isEmpty() ? QString()
                                           : utils::LockInfo(QFileInfo(QString::fromUtf8(n))).lockReason(". ");
        CPLError(CE_Failure, CPLE_FileIO, "Open() failed for [%s]%s", n.constData(), reason.toUtf8().constData());
        return -1;
    }
    mapDevice = std::move(dev);
    name = norvia::fileName(mapDevice.get()).toStdString();

    if (accessMode == QIODevice::ReadOnly || (accessMode == QIODevice::ReadWrite && header->firstIndexBlock != 0))
        initObjBlock();

    idFile = std::make_unique<IdFile>();
    if (idFile->open(factory, accessMode) != 0) {
        close();
        return -1;
    }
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
    if (watch.failed()) {
        close();
        return -1;
    }
    return 0;
}

int SpatialFile::close()
{
    int status = 0;
    if (mapDevice || header) {
        const bool writing = accessMode != QIODevice::ReadOnly;
        if (writing && failed) {
            CPLError(CE_Failure, CPLE_FileIO,
                     "Close(): %s left unsynchronised after a failed write; restore it from the rollback log",
                     name.c_str());
            status = -1;
        } else if (writing && updated && syncToDisk() != 0) {
            status = -1;
        }
        cursor.reset();
        index.reset();
        storage.clear();
        header = nullptr;
        if (idFile && idFile->close() != 0 && writing)
            status = -1;
        idFile.reset();
        invalidateCurObj();
        curObjectBlock = nullptr;
        curCoordBlockPtr = nullptr;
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
    storage.clear();
    coordCache.clear();
    failed = false;
    return status;
}

int SpatialFile::reopenReadWrite()
{
    const std::string path = name;
    close();
    return open(path.c_str(), QIODevice::ReadWrite, false, 512) == 0 ? 0 : -1;
}

void SpatialFile::setXsMode(QIODevice::OpenMode mode)
{
    accessMode = mode & QIODevice::ReadWrite;
    if (index)
        index->modeChanged();
}

int SpatialFile::blockCount() const
{
    if (!mapDevice || !mapDevice->isOpen() || !header || header->regularBlockSize <= 0)
        return -1;
    const qint64 bs = header->regularBlockSize;
    return int((mapDevice->size() + bs - 1) / bs);
}

// ---- Grid conversions and filter -------------------------------------------------

int SpatialFile::int2Orvex(const Point2D<int> &p, Point2D<double> &out) const
{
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

int SpatialFile::rect2Int(const QRectF &r, Bounds<int> &out)
{
    Point2D<int> a, b;
    if (orvex2Int({r.x(), r.y()}, a, false) != 0 || orvex2Int({r.x() + r.width(), r.y() + r.height()}, b, false) != 0)
        return -1;
    out = normalized({a.x, a.y, b.x, b.y});
    return 0;
}

int SpatialFile::setOrvexBounds(const Bounds<double> &b)
{
    if (!header || header->setOrvexBounds(b) != 0)
        return -1;
    resetCoordFilter();
    return 0;
}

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

Bounds<double> SpatialFile::coordFilter() const
{
    Point2D<double> a, b;
    header->int2Orvex({filter.xmin, filter.ymin}, a);
    header->int2Orvex({filter.xmax, filter.ymax}, b);
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

// ---- Reading ----------------------------------------------------------------------

void SpatialFile::invalidateCurObj()
{
    curType = 127;
    curAddress = -1;
    curId = -1;
}

int SpatialFile::moveToObjId(int id)
{
    if (lastWasWrite) {
        CPLError(CE_Failure, CPLE_AppDefined, "MoveToObjId() cannot be called after write operation");
        return -1;
    }
    if (accessMode == QIODevice::WriteOnly && reopenReadWrite() != 0)
        return -1;
    lastWasRead = true;
    if (!mapDevice) {
        curAddress = 0;
        curId = id;
        curType = 0;
        return 0;
    }
    if (!idFile) {
        CPLError(CE_Failure, CPLE_AssertionFailed, "MoveToObjId(): file not opened!");
        invalidateCurObj();
        return -1;
    }
    const int address = id == curId ? curAddress : idFile->objPtr(id);
    if (address == -1) {
        invalidateCurObj();
        return -1;
    }
    if (address == 0) {
        curAddress = 0;
        curId = id;
        curType = 0;
        return 0;
    }
    if (!curObjectBlock) {
        CPLError(CE_Failure, CPLE_AssertionFailed, "MoveToObjId(): no current object block!");
        invalidateCurObj();
        return -1;
    }
    if (curObjectBlock->gotoByteInFile(address, true) != 0) {
        invalidateCurObj();
        return -1;
    }
    curAddress = address;
    curType = curObjectBlock->readByte();
    const int readId = curObjectBlock->readInt32();
    curId = readId;
    if (readId == id)
        return 0;
    if (readId == (id | DeletedBit))
        CPLError(CE_Failure, CPLE_FileIO,
                 "Object %d is marked as deleted in the .MAP file but not in the .ID file. File may be corrupt.", id);
    else if (readId & DeletedBit)
        CPLError(CE_Failure, CPLE_FileIO,
                 "Object ID from the .ID file (%d) differs from the deleted value in the .MAP file (%d). File may be "
                 "corrupt.",
                 id, readId & (DeletedBit - 1));
    else
        CPLError(CE_Failure, CPLE_FileIO,
                 "Object ID from the .ID file (%d) differs from the value in the .MAP file (%d). File may be corrupt.",
                 id, readId);
    invalidateCurObj();
    return -1;
}

int SpatialFile::loadCurrentBlock()
{
    if (curType < 1 || curType > 71 || !isValidGeomType(curType) || !header)
        return -1;
    const int bs = header->regularBlockSize;
    const int blockAddress = curAddress - curAddress % bs;
    if (!curObjectBlock || curObjectBlock->startAddress() != blockAddress) {
        RawBlock *raw = indexObjectBlock(blockAddress);
        auto *block = dynamic_cast<ObjectBlock *>(raw);
        if (!block || raw->data()[0] != ObjectBlockType) {
            releaseBlock(raw);
            return -1;
        }
        setCurrentObjectBlock(block);
    }
    curObjectBlock->rewind();
    while (curObjectBlock->advanceToNextObject(*header) != -1)
        if (curObjectBlock->startAddress() + curObjectBlock->currentObjectOffset() == curAddress)
            return curObjectBlock->gotoByteInFile(curAddress + 5);
    return -1;
}

int SpatialFile::nextFeatureId(int previousId)
{
    if (lastWasWrite) {
        CPLError(CE_Failure, CPLE_AppDefined, "GetNextFeatureId() cannot be called after write operation");
        return -1;
    }
    if (accessMode == QIODevice::WriteOnly && reopenReadWrite() != 0)
        return -1;
    lastWasRead = true;
    if (!mapDevice)
        return -1;
    if (previousId == -1 || previousId == 0) {
        curId = -1;
        if (!loadNextMatchingObjectBlock(true))
            return -1;
    } else if (previousId != curId) {
        CPLError(CE_Failure, CPLE_AppDefined, "TABMAPFile::GetNextFeatureId(%d) called out of sequence.", previousId);
        return -1;
    }
    for (;;) {
        const int id = advanceToNextSpatialObject();
        if (id != -1) {
            curType = curObjectBlock->currentObjectType();
            curId = id;
            curAddress = curObjectBlock->startAddress() + curObjectBlock->currentObjectOffset();
            return id;
        }
        if (!loadNextMatchingObjectBlock(false))
            return -1;
    }
}

bool SpatialFile::loadNextMatchingObjectBlock(bool first)
{
    if (first) {
        if (!header || header->firstIndexBlock == 0)
            return false;
        cursor = indexCursor();
    }
    if (!cursor || !cursor->moveNext())
        return false;
    return pushBlock(cursor->item().block) != nullptr;
}

int SpatialFile::advanceToNextSpatialObject()
{
    if (!curObjectBlock)
        return -1;
    for (;;) {
        const int id = curObjectBlock->advanceToNextObject(*header);
        if (id == -1 || !cursor)
            return id;
        const int offset = curObjectBlock->currentObjectOffset();
        auto obj = ObjHeader::newObj(GeomType(curObjectBlock->currentObjectType()), id);
        if (!obj || obj->readObj(*curObjectBlock) != 0) {
            curObjectBlock->rewind();
            return -1;
        }
        if (cursor->mbrCorrect(obj->mbr)) {
            curObjectBlock->gotoByteInBlock(offset);
            return id;
        }
    }
}

void SpatialFile::resetReading()
{
    if (lastWasWrite)
        commitObjAndCoordBlocks(false);
    if (index)
        index->flush();
    cursor.reset();
    lastWasRead = lastWasWrite = false;
}

Bounds<int> SpatialFile::curObjectBlockMBR()
{
    if (!curObjectBlock || !header)
        return emptyBounds();
    const int pos = curObjectBlock->curPosition();
    const Bounds<int> b = curObjectBlock->actualMBR(*header);
    curObjectBlock->gotoByteInBlock(pos);
    return b;
}

// ---- Spatial index ----------------------------------------------------------------

bool SpatialFile::loadSpatialIndex()
{
    cursor.reset();
    index.reset();
    if (!header)
        return false;
    index = std::make_unique<SpatialIndex>(*this);
    if (!index->hasBounds(0)) {
        CPLError(CE_Failure, CPLE_AppDefined, "Cannot find first index block at offset %d", header->firstIndexBlock);
        index.reset();
        return false;
    }
    return true;
}

SpatialIndex *SpatialFile::spatialIndex()
{
    if (!index)
        loadSpatialIndex();
    return index.get();
}

void SpatialFile::setMapTreeProperties(rtree::MapTreeProperties properties)
{
    SpatialIndex *idx = spatialIndex();
    if (!idx)
        return;
    idx->setSearchMode(properties.searchMode());
    idx->setFillLevel(properties.fillLevel());
    idx->setEntriesDistance(properties.entriesDistance());
}

std::unique_ptr<SpatialIndex::Cursor> SpatialFile::indexCursor(SpatialIndex::Predicate predicate)
{
    SpatialIndex *idx = spatialIndex();
    if (!idx)
        return nullptr;
    return std::make_unique<SpatialIndex::Cursor>(*idx, filter, std::move(predicate));
}

// ---- Blocks -----------------------------------------------------------------------

void SpatialFile::eraseStored(RawBlock *&block)
{
    if (block)
        storage.release(block);
    block = nullptr;
}

void SpatialFile::setCurrentObjectBlock(ObjectBlock *block)
{
    if (curObjectBlock && curObjectBlock != block)
        storage.release(curObjectBlock);
    curObjectBlock = block;
}

RawBlock *SpatialFile::indexObjectBlock(int address)
{
    const int bs = header ? header->regularBlockSize : 0;
    Buf data(size_t(std::max(bs, 0)), 0);
    if (!mapDevice || bs <= 0 || address < 0 || address > mapDevice->size() || !mapDevice->seek(address)
        || mapDevice->read(reinterpret_cast<char *>(data.data()), bs) != bs) {
        CPLError(CE_Failure, CPLE_FileIO, "GetIndexBlock() failed reading %d bytes at offset %d.", bs, address);
        return nullptr;
    }
    std::unique_ptr<RawBlock> made;
    if (data[0] == IndexBlockType)
        made = std::make_unique<IndexBlock>(accessMode);
    else
        made = std::make_unique<ObjectBlock>(accessMode);
    RawBlock *block = storage.add(std::move(made));
    if (block->initBlockFromData(std::move(data), bs, bs, mapDevice.get(), address) != 0) {
        storage.release(block);
        return nullptr;
    }
    return block;
}

RawBlock *SpatialFile::pushBlock(int address)
{
    RawBlock *block = indexObjectBlock(address);
    auto *objects = dynamic_cast<ObjectBlock *>(block);
    if (!objects || block->data()[0] != ObjectBlockType)
        return nullptr;
    setCurrentObjectBlock(objects);
    curAddress = address;
    curType = 0;
    curId = -1;
    return block;
}

void SpatialFile::releaseBlock(RawBlock *block)
{
    if (block && storage.contains(block))
        storage.release(block);
}

IndexBlock *SpatialFile::addIndexBlock(int address)
{
    if (!header)
        return nullptr;
    const int bs = header->regularBlockSize;
    if (address <= 0) {
        if (accessMode == QIODevice::ReadOnly) {
            const qint64 size = mapDevice ? mapDevice->size() : 0;
            address = int((size + bs - 1) / bs * bs);
        } else {
            address = manager.allocNewBlock();
        }
    }
    auto *block = static_cast<IndexBlock *>(storage.add(std::make_unique<IndexBlock>(accessMode)));
    if (block->initNewBlock(mapDevice.get(), bs, address) != 0) {
        storage.release(block);
        return nullptr;
    }
    return block;
}

std::unique_ptr<ToolBlock> SpatialFile::toolBlock(int address)
{
    auto block = std::make_unique<ToolBlock>(QIODevice::ReadOnly);
    if (!mapDevice || !header || block->readFromFile(*mapDevice, address, header->regularBlockSize) != 0
        || block->gotoByteInBlock(ToolBlock::HeaderSize) != 0)
        return nullptr;
    return block;
}

void SpatialFile::ensureCoordBlock()
{
    if (curCoordBlockPtr)
        return;
    curCoordBlockPtr = static_cast<CoordBlock *>(storage.add(std::make_unique<CoordBlock>(accessMode)));
    curCoordBlockPtr->initNewBlock(mapDevice.get(), header->regularBlockSize, 0);
    curCoordBlockPtr->setBlockManager(&manager);
}

RawBlock *SpatialFile::coordBlock(int address)
{
    if (!header || !mapDevice)
        return nullptr;
    ensureCoordBlock();
    const int bs = header->regularBlockSize;
    if (curCoordBlockPtr->gotoByteInFile(address, true) != 0)
        return nullptr;
    if (address % bs == 0 && curCoordBlockPtr->gotoByteInBlock(CoordBlock::HeaderSize) != 0)
        return nullptr;
    return curCoordBlockPtr;
}

int SpatialFile::garbageBlock(int address, int &next)
{
    next = 0;
    unsigned char bytes[6];
    if (!mapDevice || address < 0 || address > mapDevice->size() || !mapDevice->seek(address)
        || mapDevice->read(reinterpret_cast<char *>(bytes), 6) != 6) {
        CPLError(CE_Failure, CPLE_AppDefined, "Cannot read garbage block at offset %d", address);
        return -1;
    }
    const int type = bytes[0] | bytes[1] << 8;
    if (type != GarbageBlockType) {
        CPLError(CE_Failure, CPLE_AppDefined, "Got block type (%d) instead of %d at offset %d", type,
                 int(GarbageBlockType), address);
        return -1;
    }
    next = int(unsigned(bytes[2]) | unsigned(bytes[3]) << 8 | unsigned(bytes[4]) << 16 | unsigned(bytes[5]) << 24);
    return 0;
}

// ---- Drawing tools ------------------------------------------------------------------

int SpatialFile::initDrawingTools()
{
    if (!header)
        return -1;
    if (tools)
        return 0;
    tools = std::make_unique<StyleTable>();
    if ((accessMode & QIODevice::ReadOnly) && header->firstToolBlock != 0) {
        auto block = toolBlock(header->firstToolBlock);
        if (!block)
            return -1;
        return tools->readAllToolDefs(*block);
    }
    return 0;
}

bool SpatialFile::ensureTools() { return tools || initDrawingTools() == 0; }

namespace {
template <class Def>
int copyDef(Def *found, Def &out, const Def &fallback)
{
    out = found ? *found : fallback;
    return found ? 0 : -1;
}
} // namespace

int SpatialFile::readPenDef(int i, TABPenDef &def)
{
    TABPenDef fallback;
    fallback.pixelWidth = 1;
    fallback.linePattern = 2;
    return copyDef(ensureTools() ? tools->penDefRef(i) : nullptr, def, fallback);
}

int SpatialFile::readBrushDef(int i, TABBrushDef &def)
{
    TABBrushDef fallback;
    fallback.fillPattern = 1;
    fallback.rgbBGColor = 0xFFFFFF;
    return copyDef(ensureTools() ? tools->brushDefRef(i) : nullptr, def, fallback);
}

int SpatialFile::readFontDef(int i, TABFontDef &def)
{
    TABFontDef fallback;
    std::copy_n("Arial", 6, fallback.fontName);
    return copyDef(ensureTools() ? tools->fontDefRef(i) : nullptr, def, fallback);
}

int SpatialFile::readSymbolDef(int i, TABSymbolDef &def)
{
    TABSymbolDef fallback;
    fallback.symbolNo = 35;
    fallback.pointSize = 12;
    return copyDef(ensureTools() ? tools->symbolDefRef(i) : nullptr, def, fallback);
}

int SpatialFile::writePenDef(const TABPenDef &def) { return ensureTools() ? tools->addPenDefRef(def) : -1; }
int SpatialFile::writeBrushDef(const TABBrushDef &def) { return ensureTools() ? tools->addBrushDefRef(def) : -1; }
int SpatialFile::writeFontDef(const TABFontDef &def) { return ensureTools() ? tools->addFontDefRef(def) : -1; }
int SpatialFile::writeSymbolDef(const TABSymbolDef &def) { return ensureTools() ? tools->addSymbolDefRef(def) : -1; }

int SpatialFile::commitDrawingTools()
{
    if (accessMode == QIODevice::ReadOnly || !header) {
        CPLError(CE_Failure, CPLE_AssertionFailed, "CommitDrawingTools() failed: file not opened for write access.");
        return -1;
    }
    if (!tools || (tools->numPen() == 0 && tools->numBrushes() == 0 && tools->numFonts() == 0 && tools->numSymbols() == 0))
        return 0;
    const int bs = header->regularBlockSize;
    // The continuation blocks of the old chain are freed first; the rewrite takes them back.
    if (header->firstToolBlock > 0) {
        std::set<int> seen{header->firstToolBlock};
        for (auto block = toolBlock(header->firstToolBlock); block && block->nextToolBlock > 0;) {
            const int next = block->nextToolBlock;
            if (!seen.insert(next).second)
                break;
            manager.pushGarbageBlock(next);
            block = toolBlock(next);
        }
    }
    ToolBlock block(accessMode);
    const int first = header->firstToolBlock != 0 ? header->firstToolBlock : manager.allocNewBlock();
    block.initNewBlock(mapDevice.get(), bs, first);
    block.setBlockManager(&manager);
    header->firstToolBlock = first;
    header->penCount = uint8_t(tools->numPen());
    header->brushCount = uint8_t(tools->numBrushes());
    header->fontCount = uint8_t(tools->numFonts());
    header->symbolCount = uint8_t(tools->numSymbols());
    const int status = tools->writeAllToolDefs(block);
    header->toolBlockCount = uint8_t(block.numBlocksInChain);
    return status;
}

// ---- Writing ------------------------------------------------------------------------

int SpatialFile::recordSizeOf(int type) const
{
    const ObjKind kind = geomTypeInfo(type).objKind();
    return kind != ObjKind::Invalid && kind != ObjKind::None ? recordSize(type) : 255;
}

void SpatialFile::updateMapHeaderInfo(GeomType type)
{
    switch (geomTypeInfo(type).objKind()) {
    case ObjKind::Symbol:
    case ObjKind::FontSymbol:
    case ObjKind::CustomSymbol:
    case ObjKind::MultiPoint: ++header->pointCount; break;
    case ObjKind::Region:
    case ObjKind::Rectangle:
    case ObjKind::RoundRect:
    case ObjKind::Ellipse: ++header->regionCount; break;
    case ObjKind::Line:
    case ObjKind::Polyline:
    case ObjKind::MultiPolyline:
    case ObjKind::Arc: ++header->lineCount; break;
    case ObjKind::Text: ++header->textCount; break;
    default: break;
    }
    minimumVersion = std::max(minimumVersion, int(geomTypeInfo(type).minVersion));
}

int SpatialFile::saveId(int id, int address) { return idFile ? idFile->setObjPtr(id, address) : -1; }

int SpatialFile::prepareNewObj(ObjHeader &object)
{
    CPLErrorReset();
    const detail::FailureWatch watch(false);
    invalidateCurObj();
    if (accessMode == QIODevice::ReadOnly || !idFile || !header || failed) {
        CPLError(CE_Failure, CPLE_AssertionFailed, "PrepareNewObj() failed: file not opened for write access.");
        return -1;
    }
    if (lastWasRead) {
        lastWasRead = false;
        if (index)
            index->flush();
    }
    if (object.type == GeomNone) {
        curAddress = 0;
        curId = object.id;
        curType = 0;
        return idFile->setObjPtr(object.id, 0);
    }
    updateMapHeaderInfo(object.geomType());
    if (chooseObjectBlock(object) != 0)
        return -1;
    object.fixType(*curObjectBlock);
    const int address = curObjectBlock->prepareNewObject(object);
    if (address < 0) {
        CPLError(CE_Failure, CPLE_FileIO, "Failed writing object header for feature id %d", object.id);
        return -1;
    }
    curAddress = address;
    curId = object.id;
    curType = object.type;
    idFile->setObjPtr(object.id, address);
    if (header->objectUsesCoordBlock(object.type))
        prepareCoordBlock(*curObjectBlock, curCoordBlockPtr);
    else if (curCoordBlockPtr && curObjectBlock->lastCoordBlock != 0)
        moveCoordBlock(curCoordBlockPtr, curObjectBlock->lastCoordBlock);
    if (watch.failed())
        return -1;
    updated = lastWasWrite = true;
    return 0;
}

int SpatialFile::chooseObjectBlock(ObjHeader &object)
{
    SpatialIndex *idx = spatialIndex();
    if (!idx)
        return -1;
    if (!idx->hasChildren(0)) {
        if (commitObjAndCoordBlocks(true) != 0)
            return -1;
        ObjectBlock *block = newObjBlock(QIODevice::ReadWrite);
        if (!block)
            return -1;
        // Current before it enters the index, which reads it from memory.
        setCurrentObjectBlock(block);
        block->setMBR(object.mbr);
        return idx->addObjectBlock(object.mbr, block->startAddress());
    }
    const int blockAddress = idx->findObjectBlock(object.mbr, uint16_t(recordSizeOf(object.type)));
    if (blockAddress == -1) {
        CPLError(CE_Failure, CPLE_AssertionFailed, "ChooseLeafForInsert failed");
        return -1;
    }
    if (curObjectBlock && curObjectBlock->startAddress() != blockAddress && commitObjAndCoordBlocks(true) != 0)
        return -1;
    if (!curObjectBlock && loadObjAndCoordBlocks(blockAddress) != 0)
        return -1;
    curObjectBlock->lockCenter();
    if (isEmptyBounds(curObjectBlock->mbr()))
        curObjectBlock->setMBR(idx->mbr(blockAddress));
    const int size = header->objectSize(object.estimateType(*curObjectBlock));
    if (size > curObjectBlock->unusedBytes()) {
        auto records = readLiveRecords();
        int live = ObjectBlock::HeaderSize;
        for (const auto &r : records)
            live += header->objectSize(r->type);
        if (live < curObjectBlock->usedBytes() && packObjectBlock(records) != 0) {
            failed = true;
            return -1;
        }
    }
    if (size <= curObjectBlock->unusedBytes())
        return refreshBlockMBR(object.mbr, curObjectBlock->unusedBytes() - size);
    ObjectBlock *newBlock = splitObjBlock(object, size);
    if (!newBlock) {
        failed = true;
        return -1;
    }
    int status = refreshBlockMBR(object.mbr, curObjectBlock->unusedBytes() - size);
    if (idx->addObjectBlock(newBlock->mbr(), newBlock->startAddress()) != 0)
        status = -1;
    storage.release(newBlock);
    return status;
}

int SpatialFile::refreshBlockMBR(const Bounds<int> &objectBounds, int freeBytes)
{
    const Bounds<int> before = curObjectBlock->mbr();
    const Bounds<int> after = isEmptyBounds(before) ? objectBounds : unite(before, objectBounds);
    curObjectBlock->setMBR(after);
    const Point2D<int> centre = rtree::centrePoint(isEmptyBounds(before) ? after : before);
    return index->updateObjectBlock(curObjectBlock->startAddress(), centre, after, freeBytes);
}

std::vector<std::unique_ptr<ObjHeader>> SpatialFile::readLiveRecords()
{
    std::vector<std::unique_ptr<ObjHeader>> records;
    records.reserve(size_t(std::max(0, (header->regularBlockSize - 20) / 10)));
    curObjectBlock->rewind();
    while (auto obj = ObjHeader::readNextObj(*curObjectBlock, *header))
        records.push_back(std::move(obj));
    return records;
}

int SpatialFile::carryBuffers(std::vector<std::unique_ptr<ObjHeader>> &records, ObjectBlockBuffers &buffers)
{
    buffers.reserve(header->regularBlockSize);
    const int bs = header->regularBlockSize;
    for (auto &r : records) {
        auto *withCoord = dynamic_cast<ObjHeaderWithCoord *>(r.get());
        if (!withCoord || !header->objectUsesCoordBlock(r->type))
            continue;
        if (!buffers.addCached(coordCache, r->id)) {
            const int ptr = withCoord->coordBlockPtr;
            CoordBlock reader(QIODevice::ReadOnly);
            if (ptr <= 0 || reader.readFromFile(*mapDevice, ptr - ptr % bs, bs) != 0
                || reader.gotoByteInBlock(ptr % bs == 0 ? CoordBlock::HeaderSize : ptr % bs) != 0)
                return -1;
            buffers.addBuffer(withCoord->readCoordBlock(reader), r->id);
        }
        withCoord->coordBlockPtr = 0;
    }
    return 0;
}

int SpatialFile::recycle(CoordBlock &, int firstAddress)
{
    std::set<int> seen;
    const int bs = header->regularBlockSize;
    for (int address = firstAddress; address > 0;) {
        if (!seen.insert(address).second)
            return -1;
        CoordBlock reader(QIODevice::ReadOnly);
        if (reader.readFromFile(*mapDevice, address, bs) != 0)
            return -1;
        manager.pushGarbageBlock(address);
        address = reader.nextCoordBlock;
    }
    return 0;
}

int SpatialFile::placeRecord(ObjHeader &record, ObjectBlock &block)
{
    const int address = block.prepareNewObject(record);
    if (address < 0 || block.commitNewObject(record) != 0) {
        CPLError(CE_Failure, CPLE_FileIO, "Failed writing object header for feature id %d", record.id);
        return -1;
    }
    idFile->setObjPtr(record.id, address);
    return address;
}

int SpatialFile::moveObjToBlock(ObjHeader &record, const ObjectBlockBuffers &buffers, ObjectBlock &block,
                                CoordBlock *&coordBlock)
{
    if (header->objectUsesCoordBlock(record.type)) {
        auto *withCoord = dynamic_cast<ObjHeaderWithCoord *>(&record);
        if (!withCoord || prepareCoordBlock(block, coordBlock) != 0)
            return -1;
        const CoordBuf *buffer = buffers.findBuffer(record.id);
        if (!buffer) {
            CPLError(CE_Failure, CPLE_FileIO, "Failed locating object %d in cache", record.id);
            return -1;
        }
        const int address = coordBlock->curAddress();
        if (coordBlock->writeBuffer(*buffer) != 0)
            return -1;
        withCoord->coordBlockPtr = address;
        block.addCoordBlockRef(coordBlock->startAddress());
    }
    return placeRecord(record, block);
}

int SpatialFile::packObjectBlock(std::vector<std::unique_ptr<ObjHeader>> &records)
{
    if (loadObjCoordBlocks() != 0)
        return -1;
    if (curCoordBlockPtr) {
        ObjectBlockBuffers buffers;
        if (carryBuffers(records, buffers) != 0 || recycle(*curCoordBlockPtr, curObjectBlock->firstCoordBlock) != 0)
            return -1;
        RawBlock *coord = curCoordBlockPtr;
        eraseStored(coord);
        curCoordBlockPtr = nullptr;
        curObjectBlock->resetCoordBlock();
        for (auto &r : records) {
            auto *withCoord = dynamic_cast<ObjHeaderWithCoord *>(r.get());
            const CoordBuf *buffer = buffers.findBuffer(r->id);
            if (!withCoord || !buffer)
                continue;
            if (prepareCoordBlock(*curObjectBlock, curCoordBlockPtr) != 0)
                return -1;
            withCoord->coordBlockPtr = curCoordBlockPtr->curAddress();
            if (curCoordBlockPtr->writeBuffer(*buffer) != 0)
                return -1;
            curObjectBlock->addCoordBlockRef(curCoordBlockPtr->startAddress());
        }
    }
    if (curObjectBlock->clearObjects() != 0)
        return -1;
    for (auto &r : records)
        if (placeRecord(*r, *curObjectBlock) < 0)
            return -1;
    return 0;
}

ObjectBlock *SpatialFile::splitObjBlock(const ObjHeader &newObject, int size)
{
    auto records = readLiveRecords();
    ObjectBlockBuffers buffers;
    if (loadObjCoordBlocks() != 0 || carryBuffers(records, buffers) != 0 || records.size() < 2)
        return nullptr;
    if (curObjectBlock->firstCoordBlock > 0) {
        ensureCoordBlock();
        if (recycle(*curCoordBlockPtr, curObjectBlock->firstCoordBlock) != 0)
            return nullptr;
    }
    RawBlock *coord = curCoordBlockPtr;
    eraseStored(coord);
    curCoordBlockPtr = nullptr;

    ObjectBlock &current = *curObjectBlock;
    const bool wasLocked = current.isCenterLocked();
    current.initNewBlockKeepCenter(mapDevice.get(), header->regularBlockSize, current.startAddress());
    ObjectBlock *fresh = newObjBlock(accessMode);
    if (!fresh)
        return nullptr;
    fresh->setCenterFromOtherBlock(current);

    size_t i = 0;
    auto [s1, s2] = rtree::distantEntries(index->getEntriesDistance(),
                                          [&](IndexBlockEntry &e) {
                                              if (i == records.size())
                                                  return false;
                                              e.bounds = records[i]->mbr;
                                              e.childAddress = int(i);
                                              ++i;
                                              return true;
                                          });
    if (s1 == s2)
        s1 = s2 == 0 ? 1 : 0;
    if (computeAreaDiff(records[size_t(s1)]->mbr, newObject.mbr) > computeAreaDiff(records[size_t(s2)]->mbr, newObject.mbr))
        std::swap(s1, s2);

    CoordBlock *freshCoord = nullptr;
    bool currentCompressed = false;
    bool freshCompressed = false;
    const auto move = [&](ObjHeader &r, bool toCurrent) {
        (toCurrent ? currentCompressed : freshCompressed) |= r.hasBlockCompression();
        return toCurrent ? moveObjToBlock(r, buffers, current, curCoordBlockPtr)
                         : moveObjToBlock(r, buffers, *fresh, freshCoord);
    };
    bool ok = move(*records[size_t(s1)], true) >= 0 && move(*records[size_t(s2)], false) >= 0;
    for (size_t k = 0; ok && k < records.size(); ++k) {
        if (int(k) == s1 || int(k) == s2)
            continue;
        ObjHeader &r = *records[k];
        const int need = header->objectSize(r.type) + size;
        bool toCurrent;
        if (need > current.unusedBytes())
            toCurrent = false;
        else if (need > fresh->unusedBytes())
            toCurrent = true;
        else
            toCurrent = computeAreaDiff(current.mbr(), r.mbr) < computeAreaDiff(fresh->mbr(), r.mbr);
        ok = move(r, toCurrent) >= 0;
    }
    if (ok) {
        if (!freshCompressed)
            fresh->unlockCenter();
        if (!wasLocked || !currentCompressed)
            current.unlockCenter();
        if (freshCoord) {
            ok = freshCoord->commitToFile() == 0;
            RawBlock *raw = freshCoord;
            eraseStored(raw);
        }
        ok = ok && fresh->commitToFile() == 0;
    } else if (freshCoord) {
        RawBlock *raw = freshCoord;
        eraseStored(raw);
    }
    if (!ok) {
        storage.release(fresh);
        return nullptr;
    }
    return fresh;
}

int SpatialFile::writeCoords(const CoordBuf &buffer, CoordBlock *&block, ObjHeaderWithCoord &object)
{
    if (!block)
        block = curCoordBlockPtr;
    if (!block)
        return -1;
    const int address = block->curAddress();
    const int status = block->writeBuffer(buffer);
    if (status == 0)
        object.coordBlockPtr = address;
    return status;
}

int SpatialFile::commitNewObj(const ObjHeader &object)
{
    if (object.type == GeomNone)
        return 0;
    if (curCoordBlockPtr && header->objectUsesCoordBlock(object.type))
        curObjectBlock->addCoordBlockRef(curCoordBlockPtr->startAddress());
    if (index)
        takeIndexBounds();
    return curObjectBlock->commitNewObject(object);
}

ObjectBlock *SpatialFile::newObjBlock(QIODevice::OpenMode mode)
{
    auto *block = static_cast<ObjectBlock *>(storage.add(std::make_unique<ObjectBlock>(mode)));
    if (block->initNewBlock(mapDevice.get(), header->regularBlockSize, manager.allocNewBlock()) != 0) {
        storage.release(block);
        return nullptr;
    }
    return block;
}

int SpatialFile::initObjBlock()
{
    auto *block = static_cast<ObjectBlock *>(storage.add(std::make_unique<ObjectBlock>(accessMode)));
    setCurrentObjectBlock(block);
    return block->initNewBlock(mapDevice.get(), header->regularBlockSize, 0);
}

int SpatialFile::commitObjBlock(ObjectBlock *block)
{
    SpatialIndex *idx = spatialIndex();
    if (!idx) {
        storage.release(block);
        return -1;
    }
    int status = block->commitToFile();
    if (status == 0)
        status = idx->addObjectBlock(block->mbr(), block->startAddress());
    storage.release(block);
    return status;
}

int SpatialFile::prepareCoordBlock(ObjectBlock &block, CoordBlock *&coordBlock)
{
    CPLErrorReset();
    const detail::FailureWatch watch(false);
    const int bs = header->regularBlockSize;
    if (block.lastCoordBlock < 1) {
        RawBlock *old = coordBlock;
        eraseStored(old);
        coordBlock = static_cast<CoordBlock *>(storage.add(std::make_unique<CoordBlock>(accessMode)));
        coordBlock->initNewBlock(mapDevice.get(), bs, manager.allocNewBlock());
        coordBlock->setBlockManager(&manager);
        block.addCoordBlockRef(coordBlock->startAddress());
    } else if (moveCoordBlock(coordBlock, block.lastCoordBlock) != 0) {
        return -1;
    }
    if (coordBlock->unusedBytes() < 4) {
        const int next = manager.allocNewBlock();
        coordBlock->setNextCoordBlock(next);
        coordBlock->commitToFile();
        coordBlock->initNewBlock(mapDevice.get(), bs, next);
        block.addCoordBlockRef(next);
    }
    coordBlock->seekEnd();
    return watch.failed() ? -1 : 0;
}

int SpatialFile::moveCoordBlock(CoordBlock *&coordBlock, int address)
{
    if (coordBlock && coordBlock->startAddress() == address)
        return 0;
    RawBlock *raw = RawBlock::createBlockFromFile(storage, *mapDevice, address, header->regularBlockSize, true,
                                                  QIODevice::ReadWrite);
    auto *coord = dynamic_cast<CoordBlock *>(raw);
    if (!coord) {
        releaseBlock(raw);
        CPLError(CE_Failure, CPLE_FileIO, "LoadObjAndCoordBlocks() failed for coord block at %d.", address);
        return -1;
    }
    RawBlock *old = coordBlock;
    eraseStored(old);
    coordBlock = coord;
    coordBlock->setBlockManager(&manager);
    return 0;
}

int SpatialFile::loadObjAndCoordBlocks(int address)
{
    if ((accessMode & QIODevice::WriteOnly) && curObjectBlock) {
        const int status = commitObjAndCoordBlocks(true);
        if (status != 0)
            return status;
    }
    RawBlock *raw = RawBlock::createBlockFromFile(storage, *mapDevice, address, header->regularBlockSize, true,
                                                  QIODevice::ReadWrite);
    auto *block = dynamic_cast<ObjectBlock *>(raw);
    if (!block) {
        releaseBlock(raw);
        CPLError(CE_Failure, CPLE_FileIO, "LoadObjAndCoordBlocks() failed for object block at %d.", address);
        return -1;
    }
    setCurrentObjectBlock(block);
    return loadObjCoordBlocks();
}

int SpatialFile::loadObjCoordBlocks()
{
    if (curCoordBlockPtr) {
        curCoordBlockPtr->commitToFile();
        RawBlock *raw = curCoordBlockPtr;
        eraseStored(raw);
        curCoordBlockPtr = nullptr;
    }
    if (curObjectBlock && curObjectBlock->lastCoordBlock != 0)
        return moveCoordBlock(curCoordBlockPtr, curObjectBlock->lastCoordBlock);
    return 0;
}

int SpatialFile::commitObjAndCoordBlocks(bool release)
{
    if (!curObjectBlock)
        return 0;
    if (accessMode == QIODevice::ReadOnly) {
        CPLError(CE_Failure, CPLE_AssertionFailed,
                 "CommitObjAndCoordBlocks() failed: file not opened for write access.");
        return -1;
    }
    const auto forget = [this] {
        RawBlock *coord = curCoordBlockPtr;
        eraseStored(coord);
        curCoordBlockPtr = nullptr;
        RawBlock *objects = curObjectBlock;
        eraseStored(objects);
        curObjectBlock = nullptr;
    };
    if (!lastWasWrite) {
        if (release)
            forget();
        return 0;
    }
    lastWasWrite = false;
    int status = 0;
    if (curCoordBlockPtr) {
        status = curCoordBlockPtr->commitToFile();
        if (status == 0) {
            // The chain length bounds what a reader must buffer for one object.
            const int bs = header->regularBlockSize;
            int count = 0;
            int last = 0;
            std::set<int> seen;
            for (int a = curObjectBlock->firstCoordBlock; a > 0 && seen.insert(a).second; ++count) {
                CoordBlock reader(QIODevice::ReadOnly);
                if (reader.readFromFile(*mapDevice, a, bs) != 0)
                    break;
                last = a;
                a = reader.nextCoordBlock;
            }
            header->maxCoordBufSize = std::max(header->maxCoordBufSize, count * bs);
            if (last > 0)
                curObjectBlock->addCoordBlockRef(last);
        }
    }
    if (status == 0 || !release) {
        const int written = curObjectBlock->commitToFile();
        if (status == 0)
            status = written;
    }
    if (release)
        forget();
    return status;
}

void SpatialFile::takeIndexBounds()
{
    // An emptied tree has no bounds; the header keeps its last ones rather than invalid ones.
    const Bounds<int> b = index->mbr(0);
    if (!isEmptyBounds(b))
        header->bounds = b;
}

int SpatialFile::commitSpatialIndex()
{
    if (accessMode == QIODevice::ReadOnly || !header) {
        CPLError(CE_Failure, CPLE_AssertionFailed, "CommitSpatialIndex() failed: file not opened for write access.");
        return -1;
    }
    if (!index)
        return 0;
    takeIndexBounds();
    return index->flush();
}

int SpatialFile::commitGarbage()
{
    std::vector<int> all;
    for (BlockManager rest = manager; rest.firstGarbageBlock() != 0;)
        all.push_back(rest.popGarbageBlock());
    for (size_t i = 0; i < all.size(); ++i) {
        RawBlock block(accessMode, true);
        block.initNewBlock(mapDevice.get(), header->regularBlockSize, all[i]);
        const int status = block.commitAsDeleted(i + 1 < all.size() ? all[i + 1] : 0);
        if (status != 0)
            return status;
    }
    return 0;
}

int SpatialFile::initBlockManager()
{
    const qint64 size = mapDevice ? mapDevice->size() : -1;
    if (size < 0) {
        close();
        return -1;
    }
    const int bs = header->regularBlockSize;
    manager.setBlockSize(bs);
    manager.setLastPtr(int(bs * ((size - 1) / bs)));
    std::set<int> seen;
    for (int a = header->firstGarbageBlock; a != 0 && seen.insert(a).second;) {
        manager.pushGarbageBlock(a);
        int next = 0;
        if (garbageBlock(a, next) != 0)
            break;
        a = next;
    }
    return 0;
}

int SpatialFile::syncToDisk()
{
    if (accessMode == QIODevice::ReadOnly) {
        CPLError(CE_Failure, CPLE_NotSupported, "SyncToDisk() can be used only with Write access.");
        return -1;
    }
    if (!updated)
        return 0;
    if (failed) {
        CPLError(CE_Failure, CPLE_FileIO, "SyncToDisk(): %s is in a failed state after a failed write.", name.c_str());
        return -1;
    }
    if (commitAll() != 0) {
        // What reached the disk is not what the file holds: no later sync or close may pass for a good one.
        failed = true;
        return -1;
    }
    updated = false;
    return 0;
}

int SpatialFile::commitAll()
{
    if (commitObjAndCoordBlocks(false) != 0 || commitDrawingTools() != 0 || commitSpatialIndex() != 0)
        return -1;
    if (header) {
        if (minimumVersion >= 450)
            header->maxCoordBufSize = std::min(header->maxCoordBufSize, MaxCoordBufSize);
        header->firstGarbageBlock = manager.firstGarbageBlock();
        if (header->firstGarbageBlock != 0 && commitGarbage() != 0)
            return -1;
        if (header->commitToFile() != 0)
            return -1;
    }
    if (header && header->boundsOverflow) {
        Point2D<double> a, b;
        header->int2Orvex({-1000000000, -1000000000}, a);
        header->int2Orvex({1000000000, 1000000000}, b);
        CPLError(CE_Warning, CPLErrorNum(503),
                 "Some objects were written outside of the file's predefined bounds.\nThese objects may have invalid "
                 "coordinates when the file is reopened.\nPredefined bounds: (%.15g,%.15g)-(%.15g,%.15g)\n",
                 a.x, a.y, b.x, b.y);
    }
    if (idFile && idFile->syncToDisk() != 0)
        return -1;
    if (!flushDevice(mapDevice.get())) {
        CPLError(CE_Failure, CPLE_FileIO, "SyncToDisk() failed writing %s", name.c_str());
        return -1;
    }
    return 0;
}

// ---- Deleting -----------------------------------------------------------------------

int SpatialFile::removeCurrentObjectCoordBlocks()
{
    if (loadObjCoordBlocks() != 0)
        return 0;
    int status = 0;
    if (curCoordBlockPtr && curObjectBlock->firstCoordBlock > 0)
        status = recycle(*curCoordBlockPtr, curObjectBlock->firstCoordBlock);
    RawBlock *coord = curCoordBlockPtr;
    eraseStored(coord);
    curCoordBlockPtr = nullptr;
    curObjectBlock->resetCoordBlock();
    curObjectBlock->rewind();
    return status;
}

int SpatialFile::removeCurrentBlock(int address)
{
    const int status = removeCurrentObjectCoordBlocks();
    manager.pushGarbageBlock(address);
    return status;
}

int SpatialFile::markAsDeleted()
{
    if (accessMode == QIODevice::ReadOnly || !curObjectBlock || !header)
        return -1;
    if (curAddress <= 0)
        return 0;
    int status = 0;
    if (curType != GeomNone) {
        // The index is loaded first: without it a block could not be told from its neighbours.
        SpatialIndex *idx = spatialIndex();
        const int blockAddress = curObjectBlock->startAddress();
        const Bounds<int> before = curObjectBlockMBR();
        if (curObjectBlock->gotoByteInFile(curAddress + 1) != 0)
            return -1;
        curObjectBlock->writeInt32(curId | DeletedBit);
        if (curObjectBlock->commitToFile() != 0)
            status = -1;
        const Bounds<int> after = curObjectBlockMBR();
        if (isEmptyBounds(after)) {
            // Freed only when no live record is left in it.
            if (idx) {
                removeCurrentObjectCoordBlocks();
                if (idx->removeObjectBlock(blockAddress, rtree::centrePoint(before)) != 0)
                    status = -1;
            } else if (removeCurrentBlock(blockAddress) != 0) {
                status = -1;
            }
        } else if (idx) {
            curObjectBlock->setMBR(after);
            if (idx->updateObjectBlockBounds(blockAddress, before, after, recordSizeOf(curType)) != 0)
                status = -1;
        }
    }
    const int idStatus = idFile ? idFile->setObjPtr(curId, 0) : -1;
    invalidateCurObj();
    updated = true;
    return idStatus != 0 ? -1 : status;
}

void SpatialFile::cleanup()
{
    resetReading();
    initObjBlock();
    invalidateCurObj();
    RawBlock *coord = curCoordBlockPtr;
    eraseStored(coord);
    curCoordBlockPtr = nullptr;
    if (header)
        resetCoordFilter();
}

} // namespace norvia::mimap
