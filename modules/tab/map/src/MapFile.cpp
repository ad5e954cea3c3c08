/*
 * Opens a MAP file through the engine and answers questions about its blocks: where a chain of
 * blocks starts and goes on, what type a block has, and what an index or object block holds. The
 * work goes through m_access, whose engine file is there only between a successful open and a
 * close. The block queries therefore test isOpen() and otherwise answer -1, an empty list or null.
 * A walk of the tree starts at rootEntry() and goes down by passing each child address to
 * childEntries().
 */
#include <norvia/map/MapFile.h>

#include <norvia/mimap/SpatialFile.h>
#include <norvia/utils/RandomFile.h>

#include <QObject>

#include <cpl_error.h>

#include <stdexcept>

#include <sys/mman.h>

namespace norvia::map {

namespace {

// Only for the text of the open error. ReadWrite sets both bits and gives wb+; a mode with neither
// bit gives x.
QString modeText(QIODevice::OpenMode mode)
{
    const bool read = mode & QIODevice::ReadOnly;
    const bool write = mode & QIODevice::WriteOnly;
    return read && write ? QStringLiteral("wb+") : read ? QStringLiteral("rb") : write ? QStringLiteral("wb") : QStringLiteral("x");
}

} // namespace

MapFile::MapFile(const QString &path) : m_info(path) {}

MapFile::MapFile(QFileDevice &map, QFileDevice &id) : m_info(map.fileName())
{
    QFileDevice *mapDevice = &map;
    QFileDevice *idDevice = &id;
    // The lambda keeps the addresses of both devices, so they must outlive this object and any
    // other that takes its access over by a move.
    m_access.deviceFactory = [mapDevice, idDevice](mimap::MIMapFile kind) {
        QIODevice *device = kind == mimap::MapFileKind ? mapDevice : kind == mimap::IdFileKind ? idDevice : nullptr;
        // The empty deleter leaves the device with the caller; a file kind other than these two
        // gets a null pointer.
        return mimap::DevicePtr(device, [](QIODevice *) {});
    };
}

MapFile::MapFile(MapFile &&other) noexcept : m_access(std::move(other.m_access)), m_info(std::move(other.m_info))
{
    // Clears whatever the move left behind, because the destructor of the source still closes its
    // access.
    other.m_access = MapObjectAccess();
}

MapFile &MapFile::operator=(MapFile &&other) noexcept
{
    if (this != &other) {
        // Closed explicitly, as assigning over the shared pointer would only drop this holder's
        // reference without clearing the cache or closing the engine file.
        m_access.close();
        m_access = std::move(other.m_access);
        other.m_access = MapObjectAccess();
        std::swap(m_info, other.m_info);
    }
    return *this;
}

MapFile::~MapFile() { m_access.close(); }

void MapFile::cleanup() { m_access.cleanup(); }

// Lets the kernel drop the resident pages while the mapping stays in place; the next access reads
// them from the file again. Does nothing unless the device is a RandomFile with a mapping.
void MapFile::releaseMappedPages()
{
    const auto *file = m_access.file ? dynamic_cast<const utils::RandomFile *>(m_access.file->device()) : nullptr;
    if (file && file->mappedData())
        madvise(const_cast<uchar *>(file->mappedData()), std::size_t(file->size()), MADV_DONTNEED);
}

// Converts two opposite corners; normalized() puts them in order where an axis turns round in the
// conversion. A failed corner gives a null rectangle.
QRectF MapFile::implConvertRectToOrvex(int xmin, int ymin, int xmax, int ymax) const
{
    if (!isOpen())
        return QRectF();
    mimap::Point2D<double> a;
    mimap::Point2D<double> b;
    if (m_access.file->int2Orvex({xmin, ymin}, a) != 0 || m_access.file->int2Orvex({xmax, ymax}, b) != 0)
        return QRectF();
    return QRectF(QPointF(a.x, a.y), QPointF(b.x, b.y)).normalized();
}

void MapFile::checkExists() const
{
    if (!m_info.exists())
        throw std::logic_error(QObject::tr("Файл '%1' отсутствует").arg(m_info.absoluteFilePath()).toStdString());
}

bool MapFile::hasValidSuffix(const QString &suffix) const
{
    return m_info.suffix().compare(suffix, Qt::CaseInsensitive) == 0;
}

// QString::arg documents markers from %1 on, so %0 is filled by replace() first.
void MapFile::checkIsMapFile() const
{
    if (!hasValidSuffix(QStringLiteral("map")))
        throw std::logic_error(QObject::tr("Расширение файла должно быть '%0' (обнаружено '%1')")
                                   .replace(QLatin1String("%0"), QLatin1String("map"))
                                   .arg(m_info.suffix())
                                   .toStdString());
}

const mimap::GeomTypeInfo &MapFile::currStat() const { return mimap::geomTypeInfo(m_access.currType()); }

// Both objects then hold one engine file, so the current object or filter set through one is also
// seen by the other.
void MapFile::sync(const MapFile &other)
{
    m_access.close();
    m_access.file = other.m_access.file;
}

// MapObjectAccess::open clears the CPL error before it starts, so the message quoted here belongs
// to this attempt. The three-value arg() fills its markers in one pass, which leaves a path that
// itself contains %2 intact.
void MapFile::open_impl(QIODevice::OpenMode mode)
{
    if (!m_access.open(m_info, mode))
        throw std::runtime_error(QObject::tr("Не могу открыть файл '%1' в режиме '%2', ошибка %3")
                                     .arg(m_info.absoluteFilePath(), modeText(mode),
                                          QString::fromUtf8(CPLGetLastErrorMsg()))
                                     .toStdString());
}

// The last field is -1 because this entry is no object; childEntries() puts an object's id there.
MapFile::BlockEntry MapFile::rootEntry() const
{
    if (!isOpen() || !m_access.file->headerBlock())
        return BlockEntry{mimap::emptyBounds(), -1, -1};
    const mimap::HeaderBlock *h = m_access.file->headerBlock();
    return BlockEntry{h->bounds, h->firstIndexBlock, -1};
}

int MapFile::firstBlock(mimap::MapBlock kind) const
{
    const mimap::HeaderBlock *h = isOpen() ? m_access.file->headerBlock() : nullptr;
    if (!h)
        return -1;
    switch (kind) {
    case mimap::HeaderBlockType: return 0;
    // Address 0 is the header's own, so a zero here means there is no garbage block.
    case mimap::GarbageBlockType: return h->firstGarbageBlock == 0 ? -1 : h->firstGarbageBlock;
    case mimap::ToolBlockType: return h->firstToolBlock;
    default: return -1;
    }
}

int MapFile::nextBlock(int address, mimap::MapBlock kind) const
{
    // blockSize() is -1 without a file; testing bs <= 0 before the remainder also rules out a
    // division by zero.
    const int bs = blockSize();
    if (!isOpen() || bs <= 0 || address % bs != 0)
        return -1;
    mimap::SpatialFile &file = *m_access.file;
    switch (kind) {
    case mimap::HeaderBlockType:
        // The header can span several regular blocks and is stepped through in units of bs: with a
        // 1024-byte header and bs 512, address 0 gives 512 and 512 gives -1.
        return address + bs < file.headerBlock()->getBlockSize() ? address + bs : -1;
    case mimap::CoordBlockType: {
        auto *block = dynamic_cast<mimap::CoordBlock *>(file.coordBlock(address));
        return block ? block->nextCoordBlock : -1;
    }
    case mimap::GarbageBlockType: {
        int next = 0;
        return file.garbageBlock(address, next) == 0 && next > 0 ? next : -1;
    }
    case mimap::ToolBlockType: {
        const auto block = file.toolBlock(address);
        return block && block->nextToolBlock > 0 ? block->nextToolBlock : -1;
    }
    default: return -1;
    }
}

// Reads the block's first byte straight from the device and so moves its position. An unreadable
// byte gives 255; the cast to unsigned keeps bytes above 127 from turning negative and being taken
// for the -1 of a closed file.
int MapFile::blockType(int address) const
{
    if (!isOpen())
        return -1;
    QIODevice *device = m_access.file->device();
    char type = 0;
    if (!device || !device->seek(address) || !device->getChar(&type))
        return 255;
    return static_cast<unsigned char>(type);
}

MapFile::ChildList MapFile::childEntries(int address) const
{
    ChildList list;
    if (!isOpen())
        return list;
    mimap::SpatialFile &file = *m_access.file;
    const mimap::BlockGuard<mimap::RawBlock> block = file.indexObjectBlock(address);
    if (auto *index = dynamic_cast<mimap::IndexBlock *>(block.get())) {
        list.kind = 1;
        for (int i = 0; i < index->numEntries(); ++i)
            list.entries.push_back(BlockEntry{index->entry(i)->bounds, index->entry(i)->childAddress, -1});
    } else if (auto *objects = dynamic_cast<mimap::ObjectBlock *>(block.get()); objects && file.headerBlock()) {
        list.kind = 2;
        list.extra[0] = objects->firstCoordBlock;
        list.extra[1] = objects->lastCoordBlock;
        // Only a starting capacity: 512 bytes give (512 - 20) / 10 = 49 entries. The max() keeps a
        // negative count from becoming a huge size_t.
        list.entries.reserve(size_t(std::max(0, (objects->getBlockSize() - 20) / 10)));
        // Reading starts from the first object, wherever an earlier pass over this block stopped.
        objects->rewind();
        while (auto obj = mimap::ObjHeader::readNextObj(*objects, *file.headerBlock()))
            list.entries.push_back(
                BlockEntry{obj->mbr, objects->startAddress() + objects->currentObjectOffset(), obj->id});
    }
    return list;
}

std::unique_ptr<mimap::SpatialIndex::Cursor> MapFile::objectBlockCursor(mimap::SpatialIndex::Predicate predicate) const
{
    if (!isOpen())
        return nullptr;
    return m_access.file->indexCursor(predicate ? predicate : mimap::SpatialIndex::Cursor::isIntersecting);
}

} // namespace norvia::map
