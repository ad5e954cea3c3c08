/*
 * Writes geometries into a MAP file, sending point symbols through a buffer and everything else
 * straight to the engine. A buffered point leaves only an empty ID entry in the file until
 * flushGeometry runs, either because the buffer is full or because the owner calls it. The flush
 * drops overwritten and deleted points, sorts the rest along a space-filling curve, and packs
 * neighbours into common object blocks. Points that would fill a block badly, or do not fit its
 * centre, are inserted singly. The owner has to flush before destroying the writer, as the
 * destructor has no file to write to.
 */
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
    // The difference is taken in 64 bits because two int coordinates can lie further apart than an
    // int can hold. With a centre of 30000, a box from 0 to 60000 fits; with a centre of 35000, a
    // box from 0 to 70000 does not.
    const mimap::Point2D<int> c = mimap::centerOf(b);
    const auto fits = [](int v, int centre) {
        const int64_t d = int64_t(v) - centre;
        return d >= -32768 && d <= 32767;
    };
    return fits(b.xmin, c.x) && fits(b.xmax, c.x) && fits(b.ymin, c.y) && fits(b.ymax, c.y);
}

} // namespace

// Hilbert curve index of a point: points with close keys lie close together on the grid, which
// keeps the blocks cut from the sorted list compact. Each pass takes one bit of x and y, from the
// highest down, and adds the number of the quadrant times its area.
uint64_t MapObjectWriter::curveKey(const mimap::Point2D<int> &p)
{
    // Shifting by 2^31 maps the signed range onto 0..2^32-1 and keeps its order. The point (0, 0)
    // becomes (2^31, 2^31), falls into quadrant 2 on the first pass and adds nothing later, so its
    // key is 2 * 2^62 = 2^63.
    uint32_t x = uint32_t(int64_t(p.x) + 2147483648LL);
    uint32_t y = uint32_t(int64_t(p.y) + 2147483648LL);
    uint64_t key = 0;
    for (uint32_t s = uint32_t(1) << 31; s != 0; s >>= 1) {
        const uint32_t rx = (x & s) ? 1 : 0;
        const uint32_t ry = (y & s) ? 1 : 0;
        // The expression numbers the quadrants (rx, ry) as (0,0)=0, (0,1)=1, (1,1)=2, (1,0)=3. The
        // largest possible sum is 2^64-1, so the key cannot overflow.
        key += uint64_t(s) * s * ((3 * rx) ^ ry);
        // Quadrants 0 and 3 are turned so that the curve enters and leaves them next to their
        // neighbours. The complement also flips bits already used, which does no harm because
        // later passes test only lower ones.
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

MapObjectWriter::MapObjectWriter(int lowestVersion, int highestVersion, mimap::rtree::MapTreeProperties properties,
                                 size_t maxBuffered)
    : m_lowestVersion(lowestVersion), m_highestVersion(highestVersion), m_properties(properties),
      m_maxBuffered(std::max<size_t>(1, maxBuffered))
{
}

MapObjectWriter::~MapObjectWriter()
{
    if (const size_t n = bufferedPoints())
        LOG_ERROR("%zu buffered point objects were never written to the MAP file", n);
}

size_t MapObjectWriter::bufferedPoints() const
{
    return m_buffer.points.size();
}

// Returns true when the type written needs a newer format version than m_highestVersion; the
// object has been accepted by then all the same.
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
            // The zero address has to be saved after distribute. A flush in there may write an
            // older point with the same id and save its address, which this entry must replace
            // until the new point is written.
            checkEngine(file.saveId(id, 0), "mapFile.saveId");
        } else {
            auto header = mimap::ObjHeader::newObj(mimap::GeomType(code), id);
            if (!header)
                throw err::NullArgument("objHdr");
            checkEngine(map::writeGeometry(file, *header, converter), "writeGeometry");
        }
    } catch (const std::invalid_argument &e) {
        // This handler must stand before the one for std::exception, which is a base of
        // std::invalid_argument. The original exception stays available as the nested one.
        std::throw_with_nested(std::runtime_error(QObject::tr("Не задан аргумент: %0").arg(e.what()).toStdString()));
    } catch (const std::exception &e) {
        std::throw_with_nested(
            std::runtime_error(QObject::tr("Ошибка MITAB: запись геометрии: %0").arg(e.what()).toStdString()));
    }
    return m_highestVersion < int(mimap::geomTypeInfo(code).minVersion);
}

// Builds the record now, while the converter is at hand, and queues it. A plain symbol is reduced
// to the fields of Pending; font and custom symbols carry more, so the whole object moves to
// m_buffer.detailed and Pending keeps its index, or -1 if there is none.
void MapObjectWriter::distribute(MapObjectAccess &access, const ObjConverter &converter, int id)
{
    mimap::SpatialFile &file = *access.file;
    // Before this point joins: the caller gives it its empty ID entry after.
    if (m_buffer.points.size() >= m_maxBuffered)
        flushGeometry(file);
    const mimap::Point2D<int> p = converter.toPoint(file);

    const int code = converter.code();
    std::unique_ptr<mimap::ObjPoint> detailed;
    mimap::ObjPoint plain(mimap::GeomType(code), id);
    switch (mimap::geomTypeInfo(code).objKind()) {
    case mimap::ObjKind::FontSymbol:
        detailed = std::make_unique<mimap::ObjFontPoint>(mimap::GeomType(code), id);
        converter.writeFontPoint(file, p, *detailed);
        break;
    case mimap::ObjKind::CustomSymbol:
        detailed = std::make_unique<mimap::ObjCustomPoint>(mimap::GeomType(code), id);
        converter.writeCustomPoint(file, p, *detailed);
        break;
    default: converter.writePoint(file, p, plain); break;
    }
    mimap::ObjPoint &record = detailed ? *detailed : plain;
    record.id = id;
    if (isCompressionAllowed())
        record.setCompressedType();
    Pending pending{curveKey(record.point), record.point, id, -1, m_buffer.sequence++, record.type, record.symbolId};
    if (detailed) {
        pending.detailed = int(m_buffer.detailed.size());
        m_buffer.detailed.push_back(std::move(detailed));
    }
    m_buffer.points.push_back(pending);
}

// Rebuilds the record of a pending point. For plain symbols the result is the caller's scratch
// object, so it holds only until the next call with the same scratch. The type is restored from
// Pending each time, which undoes a setUncompressed made on a detailed record earlier.
mimap::ObjPoint &MapObjectWriter::recordOf(Buffer &buffer, const Pending &p, mimap::ObjPoint &scratch) const
{
    mimap::ObjPoint &r = p.detailed >= 0 ? *buffer.detailed[size_t(p.detailed)] : scratch;
    r.type = p.type;
    r.id = p.id;
    r.point = p.point;
    r.setMBR({p.point.x, p.point.y, p.point.x, p.point.y});
    r.compressionRequest = isCompressionAllowed() ? 1 : 0;
    if (p.detailed < 0)
        r.symbolId = p.symbolId;
    return r;
}

void MapObjectWriter::forget(int id)
{
    // The current sequence number is the limit: points queued before it are dropped at the flush,
    // later ones survive. If id 7 was queued as number 3 and is forgotten at 4, number 3 goes, but
    // a new point 7 queued as number 4 stays.
    if (!m_buffer.points.empty())
        m_buffer.forgotten[id] = m_buffer.sequence;
}

void MapObjectWriter::dropSuperseded(Buffer &buffer)
{
    int maxId = 0;
    for (const Pending &p : buffer.points)
        maxId = std::max(maxId, p.id);
    std::vector<bool> seen(size_t(maxId) + 1);
    // Going from newest to oldest makes the first entry met for an id the one that counts. An
    // entry dropped as deleted still marks its id as seen, so older ones go with it.
    for (auto it = buffer.points.rbegin(); it != buffer.points.rend(); ++it) {
        const size_t id = size_t(std::max(0, it->id));
        const auto deleted = buffer.forgotten.find(it->id);
        const bool superseded = seen[id] || (deleted != buffer.forgotten.end() && it->sequence < deleted->second);
        seen[id] = true;
        if (superseded)
            it->id = -1;
    }
    // Only points shrinks. The detailed records stay where they are, because the remaining entries
    // refer to them by index.
    buffer.points.erase(std::remove_if(buffer.points.begin(), buffer.points.end(),
                                       [](const Pending &p) { return p.id == -1; }),
                        buffer.points.end());
}

void MapObjectWriter::sortAlongCurve(std::vector<Pending> &points)
{
    std::sort(points.begin(), points.end(),
              [](const Pending &a, const Pending &b) { return a.key != b.key ? a.key < b.key : a.id < b.id; });
}

// Finds how many points from begin on fit into one block. Suppose a record takes 10 bytes
// compressed and 14 plain, with a capacity of 492: a compact run ends after 49 points. If the 30th
// point stretches the box too far, 30 * 14 = 420 still fits and the run goes on plain, up to 35
// points. If the 40th does, 560 is too much and the run ends before it, still compressed.
MapObjectWriter::Run MapObjectWriter::nextRun(Buffer &buffer, size_t begin, int capacity) const
{
    // Compressed while the run's extent allows it; a run that outgrows that
    // extent goes on uncompressed if it still fits, else it ends there.
    const std::vector<Pending> &points = buffer.points;
    Run run{begin, isCompressionAllowed(), 0};
    int plainBytes = 0;
    const mimap::Point2D<int> first = points[begin].point;
    mimap::Bounds<int> box{first.x, first.y, first.x, first.y};
    mimap::ObjPoint scratch(mimap::GeomSymbol, 0);
    for (; run.end < points.size(); ++run.end) {
        const mimap::ObjPoint &r = recordOf(buffer, points[run.end], scratch);
        mimap::Bounds<int> grown = box;
        mimap::expandBounds(grown, r.point);
        // The plain size is summed even while the run is compressed, so that switching over needs
        // no second pass.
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

void MapObjectWriter::layIntoBlock(mimap::SpatialFile &file, Buffer &buffer, size_t begin, const Run &run)
{
    mimap::BlockGuard<mimap::ObjectBlock> block = file.newObjBlock(QIODevice::ReadWrite);
    checkEngine(block ? 0 : -1, "mapFile.newObjBlock");
    for (size_t i = begin; i < run.end; ++i)
        block->expandMBR(buffer.points[i].point);
    // The centre is fixed from the whole run before the first record is written: compressed
    // records are stored relative to it and would shift if it moved later.
    block->setCenter();
    block->lockCenter();
    // The block's own bounds start from sentinels that points near the grid's
    // edge can lie beyond: points that do not fit its centre go on their own.
    std::vector<Pending> strays;
    mimap::ObjPoint scratch(mimap::GeomSymbol, 0);
    for (size_t i = begin; i < run.end; ++i) {
        mimap::ObjPoint &r = recordOf(buffer, buffer.points[i], scratch);
        if (!run.compressed)
            r.setUncompressed();
        if (r.isCompressedType() && !r.canBeCompressed(block->getCenter())) {
            strays.push_back(buffer.points[i]);
            continue;
        }
        // The address is where the record is about to start, so it is read before writeObj. Saving
        // it below replaces the zero entry made when the point was queued.
        const int address = block->firstUnusedByteOffset();
        file.updateMapHeaderInfo(r.geomType());
        checkEngine(r.writeObj(*block), "record.writeObj");
        checkEngine(file.saveId(r.id, address), "mapFile.saveId");
    }
    file.markLastWrite();
    checkEngine(file.commitObjBlock(std::move(block)), "mapFile.commitObjBlock");
    insertOneByOne(file, buffer, strays);
}

void MapObjectWriter::insertOneByOne(mimap::SpatialFile &file, Buffer &buffer, const std::vector<Pending> &points)
{
    mimap::ObjPoint scratch(mimap::GeomSymbol, 0);
    for (const Pending &p : points) {
        mimap::ObjPoint &r = recordOf(buffer, p, scratch);
        // Plain records do not depend on the distance to the centre of whichever block the engine
        // picks.
        r.setUncompressed();
        checkEngine(file.prepareNewObj(r), "mapFile.prepareNewObj");
        checkEngine(file.commitNewObj(r), "mapFile.commitNewObj");
    }
}

void MapObjectWriter::flushGeometry(mimap::SpatialFile &file)
{
    // Taken out first: points a failed write leaves behind are not written twice.
    Buffer buffer = std::move(m_buffer);
    // A fresh buffer also restarts the sequence and clears the forgotten ids, which refer only to
    // the points just taken out.
    m_buffer = Buffer();
    dropSuperseded(buffer);
    if (buffer.points.empty())
        return;
    sortAlongCurve(buffer.points);
    const int blockSize = file.headerBlock()->regularBlockSize;
    size_t begin = 0;
    while (begin < buffer.points.size()) {
        const Run run = nextRun(buffer, begin, blockSize - BlockHeaderSize);
        // A short last run would leave a block mostly empty: the tree places it.
        if (run.end == buffer.points.size() && NearlyFullMargin + run.bytes < blockSize)
            break;
        layIntoBlock(file, buffer, begin, run);
        begin = run.end;
    }
    insertOneByOne(file, buffer, {buffer.points.begin() + std::ptrdiff_t(begin), buffer.points.end()});
}

} // namespace norvia::map
