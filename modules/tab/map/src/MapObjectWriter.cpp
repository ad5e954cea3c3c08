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

#include <algorithm>
#include <exception>
#include <iterator>
#include <stdexcept>

namespace norvia::map {

namespace {

constexpr int BlockHeaderSize = 20;
constexpr int NearlyFullMargin = 148;

bool isPointKind(mimap::ObjKind kind)
{
    return kind == mimap::ObjKind::Symbol || kind == mimap::ObjKind::FontSymbol || kind == mimap::ObjKind::CustomSymbol;
}

// Compressed records keep 16-bit offsets from the block centre.
bool compressible(const mimap::Bounds<int> &b)
{
    const mimap::Point2D<int> c = mimap::centerOf(b);
    const auto fits = [](int v, int centre) {
        const int64_t d = int64_t(v) - centre;
        return d >= -32768 && d <= 32767;
    };
    return fits(b.xmin, c.x) && fits(b.xmax, c.x) && fits(b.ymin, c.y) && fits(b.ymax, c.y);
}

} // namespace

uint64_t MapObjectWriter::curveKey(const mimap::Point2D<int> &p)
{
    uint32_t x = uint32_t(int64_t(p.x) + 2147483648LL);
    uint32_t y = uint32_t(int64_t(p.y) + 2147483648LL);
    uint64_t key = 0;
    for (uint32_t s = uint32_t(1) << 31; s != 0; s >>= 1) {
        const uint32_t rx = (x & s) ? 1 : 0;
        const uint32_t ry = (y & s) ? 1 : 0;
        key += uint64_t(s) * s * ((3 * rx) ^ ry);
        if (ry == 0) {
            if (rx == 1) {
                x = ~x;
                y = ~y;
            }
            std::swap(x, y);
        }
    }
    return key;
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
    return m_points.size();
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

void MapObjectWriter::distribute(MapObjectAccess &access, const ObjConverter &converter, int id)
{
    mimap::SpatialFile &file = *access.file;
    const mimap::Point2D<int> p = converter.toPoint(file);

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
    m_points.push_back(std::move(record));
    if (m_points.size() >= MaxBuffered)
        flushGeometry(file);
}

void MapObjectWriter::sortAlongCurve(Records &points)
{
    std::vector<std::pair<uint64_t, size_t>> order(points.size());
    for (size_t i = 0; i < points.size(); ++i)
        order[i] = {curveKey(points[i]->point), i};
    std::sort(order.begin(), order.end());
    Records sorted(points.size());
    for (size_t i = 0; i < order.size(); ++i)
        sorted[i] = std::move(points[order[i].second]);
    points = std::move(sorted);
}

MapObjectWriter::Run MapObjectWriter::nextRun(const Records &points, size_t begin, int capacity) const
{
    // Compressed while the run's extent allows it; a run that outgrows that
    // extent goes on uncompressed if it still fits, else it ends there.
    Run run{begin, isCompressionAllowed(), 0};
    int plainBytes = 0;
    mimap::Bounds<int> box{points[begin]->point.x, points[begin]->point.y, points[begin]->point.x,
                           points[begin]->point.y};
    for (; run.end < points.size(); ++run.end) {
        const mimap::ObjPoint &r = *points[run.end];
        mimap::Bounds<int> grown = box;
        mimap::expandBounds(grown, r.point);
        const int plain = plainBytes + mimap::recordSize(r.uncompressedType());
        if (run.compressed) {
            const int packed = run.bytes + mimap::recordSize(r.compressedType());
            if (compressible(grown)) {
                if (packed > capacity)
                    break;
                run.bytes = packed;
            } else if (plain <= capacity) {
                run.compressed = false;
                run.bytes = plain;
            } else {
                break;
            }
        } else if (plain <= capacity) {
            run.bytes = plain;
        } else {
            break;
        }
        box = grown;
        plainBytes = plain;
    }
    return run;
}

void MapObjectWriter::layIntoBlock(mimap::SpatialFile &file, Records &points, size_t begin, const Run &run)
{
    mimap::BlockGuard<mimap::ObjectBlock> block = file.newObjBlock(QIODevice::ReadWrite);
    checkEngine(block ? 0 : -1, "mapFile.newObjBlock");
    for (size_t i = begin; i < run.end; ++i)
        block->expandMBR(points[i]->point);
    block->setCenter();
    block->lockCenter();
    // The block's own bounds start from sentinels that points near the grid's
    // edge can lie beyond: points that do not fit its centre go on their own.
    Records strays;
    for (size_t i = begin; i < run.end; ++i) {
        mimap::ObjPoint &r = *points[i];
        if (!run.compressed)
            r.setUncompressed();
        if (r.isCompressedType() && !r.canBeCompressed(block->getCenter())) {
            strays.push_back(std::move(points[i]));
            continue;
        }
        const int address = block->firstUnusedByteOffset();
        file.updateMapHeaderInfo(r.geomType());
        checkEngine(r.writeObj(*block), "record.writeObj");
        checkEngine(file.saveId(r.id, address), "mapFile.saveId");
    }
    file.markLastWrite();
    checkEngine(file.commitObjBlock(std::move(block)), "mapFile.commitObjBlock");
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
    // Taken out first: points a failed write leaves behind are not written twice.
    Records points = std::move(m_points);
    m_points.clear();
    if (points.empty())
        return;
    sortAlongCurve(points);
    const int blockSize = file.headerBlock()->regularBlockSize;
    size_t begin = 0;
    while (begin < points.size()) {
        const Run run = nextRun(points, begin, blockSize - BlockHeaderSize);
        // A short last run would leave a block mostly empty: the tree places it.
        if (run.end == points.size() && NearlyFullMargin + run.bytes < blockSize)
            break;
        layIntoBlock(file, points, begin, run);
        begin = run.end;
    }
    Records rest(std::make_move_iterator(points.begin() + std::ptrdiff_t(begin)),
                 std::make_move_iterator(points.end()));
    insertOneByOne(file, rest);
}

} // namespace norvia::map
