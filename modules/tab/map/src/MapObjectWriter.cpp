#include <norvia/map/MapObjectWriter.h>

#include "EngineStatus.h"

#include <norvia/Logger.h>
#include <norvia/geometry/Geometry.h>
#include <norvia/map/MapObjectAccess.h>
#include <norvia/map/ObjConverter.h>
#include <norvia/map/SpatialFileWriteGeometry.h>
#include <norvia/mimap/SpatialFile.h>
#include <norvia/utils/Exceptions.h>

#include <QObject>

#include <exception>
#include <stdexcept>

namespace norvia::map {

namespace {

constexpr size_t MaxCells = 1294;
constexpr size_t CellsEvicted = 323;
constexpr int BlockHeaderSize = 20;
constexpr int NearlyFullMargin = 148;

bool isPointKind(mimap::ObjKind kind)
{
    return kind == mimap::ObjKind::Symbol || kind == mimap::ObjKind::FontSymbol || kind == mimap::ObjKind::CustomSymbol;
}

} // namespace

MapObjectWriter::CellKey MapObjectWriter::cellKey(const mimap::Point2D<int> &p)
{
    auto cell = [](int v) { return uint16_t((uint64_t(int64_t(v) + 2147483648LL)) >> 16); };
    return {cell(p.x), cell(p.y)};
}

MapObjectWriter::MapObjectWriter(int lowestVersion, int highestVersion, mimap::rtree::MapTreeProperties properties)
    : m_lowestVersion(lowestVersion), m_highestVersion(highestVersion), m_properties(properties)
{
}

MapObjectWriter::~MapObjectWriter()
{
    if (const size_t n = bufferedPoints())
        LOG_ERROR("%zu buffered point objects were never written to the MAP file", n);
}

size_t MapObjectWriter::bufferedPoints() const
{
    size_t n = 0;
    for (const auto &cell : m_cells)
        n += cell.second.size();
    return n;
}

bool MapObjectWriter::writeGeometry(MapObjectAccess &access, const std::shared_ptr<geometry::Geometry> &geometry,
                                    const std::shared_ptr<render::Style> &style, int id)
{
    int code = 0;
    try {
        ObjConverter converter;
        converter.setCode(geometry, style, m_lowestVersion, isCompressionAllowed());
        if (converter.needCentroid() && geometry)
            converter.setCentroid(geometry->centroid());
        code = converter.code();
        mimap::SpatialFile &file = *access.file;
        if (isPointKind(mimap::geomTypeInfo(code).objKind())) {
            distribute(access, converter, id);
            checkEngine(file.saveId(id, 0), "mapFile.saveId");
        } else {
            auto header = mimap::ObjHeader::newObj(mimap::GeomType(code), id);
            if (!header)
                throw err::NullArgument("objHdr");
            checkEngine(map::writeGeometry(file, *header, converter), "writeGeometry");
        }
    } catch (const std::invalid_argument &e) {
        std::throw_with_nested(std::runtime_error(QObject::tr("Не задан аргумент: %0").arg(e.what()).toStdString()));
    } catch (const std::exception &e) {
        std::throw_with_nested(
            std::runtime_error(QObject::tr("Ошибка MITAB: запись геометрии: %0").arg(e.what()).toStdString()));
    }
    return m_highestVersion < int(mimap::geomTypeInfo(code).minVersion);
}

int MapObjectWriter::recordsSize(const Records &records)
{
    int size = 0;
    for (const auto &r : records)
        size += mimap::recordSize(r->type);
    return size;
}

void MapObjectWriter::distribute(MapObjectAccess &access, const ObjConverter &converter, int id)
{
    mimap::SpatialFile &file = *access.file;
    const mimap::Point2D<int> p = converter.toPoint(file);
    const CellKey key = cellKey(p);
    Records &records = m_cells[key];
    m_cellsBySize.erase({records.size(), key});

    const int code = converter.code();
    std::unique_ptr<mimap::ObjPoint> record;
    switch (mimap::geomTypeInfo(code).objKind()) {
    case mimap::ObjKind::FontSymbol:
        record = std::make_unique<mimap::ObjFontPoint>(mimap::GeomType(code), id);
        converter.writeFontPoint(file, p, *record);
        break;
    case mimap::ObjKind::CustomSymbol:
        record = std::make_unique<mimap::ObjCustomPoint>(mimap::GeomType(code), id);
        converter.writeCustomPoint(file, p, *record);
        break;
    default:
        record = std::make_unique<mimap::ObjPoint>(mimap::GeomType(code), id);
        converter.writePoint(file, p, *record);
        break;
    }
    record->id = id;
    if (isCompressionAllowed()) {
        record->setCompressedType();
        record->compressionRequest = 1;
    }
    records.push_back(std::move(record));

    if (BlockHeaderSize + recordsSize(records) > file.headerBlock()->regularBlockSize)
        layIntoBlock(file, records, records.size() - 1);
    if (m_cells.size() > MaxCells)
        evictSmallest(file, key);
    m_cellsBySize.insert({records.size(), key});
}

void MapObjectWriter::evictSmallest(mimap::SpatialFile &file, const CellKey &keep)
{
    size_t evicted = 0;
    for (auto it = m_cellsBySize.begin(); it != m_cellsBySize.end() && evicted < CellsEvicted;) {
        if (it->second == keep) {
            ++it;
            continue;
        }
        auto cell = m_cells.find(it->second);
        insertOneByOne(file, cell->second);
        m_cells.erase(cell);
        it = m_cellsBySize.erase(it);
        ++evicted;
    }
}

void MapObjectWriter::layIntoBlock(mimap::SpatialFile &file, Records &records, size_t count)
{
    if (count == 0)
        return;
    mimap::BlockGuard<mimap::ObjectBlock> block = file.newObjBlock(QIODevice::ReadWrite);
    checkEngine(block ? 0 : -1, "mapFile.newObjBlock");
    for (size_t i = 0; i < count; ++i)
        block->expandMBR(records[i]->point);
    block->setCenter();
    block->lockCenter();
    // A cell spans 65536 units, so a point at its far edge can lie 32768 from
    // the block centre: such points go through the R-tree on their own.
    Records strays;
    for (size_t i = 0; i < count; ++i) {
        mimap::ObjPoint &r = *records[i];
        if (r.isCompressedType() && !r.canBeCompressed(block->getCenter())) {
            strays.push_back(std::move(records[i]));
            continue;
        }
        const int address = block->firstUnusedByteOffset();
        file.updateMapHeaderInfo(r.geomType());
        checkEngine(r.writeObj(*block), "record.writeObj");
        checkEngine(file.saveId(r.id, address), "mapFile.saveId");
    }
    file.markLastWrite();
    checkEngine(file.commitObjBlock(std::move(block)), "mapFile.commitObjBlock");
    records.erase(records.begin(), records.begin() + std::ptrdiff_t(count));
    insertOneByOne(file, strays);
}

void MapObjectWriter::insertOneByOne(mimap::SpatialFile &file, Records &records)
{
    for (auto &r : records) {
        r->setUncompressed();
        checkEngine(file.prepareNewObj(*r), "mapFile.prepareNewObj");
        checkEngine(file.commitNewObj(*r), "mapFile.commitNewObj");
    }
    records.clear();
}

void MapObjectWriter::flushGeometry(mimap::SpatialFile &file)
{
    const int blockSize = file.headerBlock()->regularBlockSize;
    for (auto it = m_cells.begin(); it != m_cells.end();) {
        if (NearlyFullMargin + recordsSize(it->second) >= blockSize) {
            layIntoBlock(file, it->second, it->second.size());
            it = m_cells.erase(it);
        } else {
            ++it;
        }
    }
    for (auto &cell : m_cells)
        insertOneByOne(file, cell.second);
    m_cells.clear();
    m_cellsBySize.clear();
}

} // namespace norvia::map
