// Regions and polylines read straight into device coordinates for drawing:
// the flat shape of the geometry the layer would draw for the object's
// feature, made from the file's vertices through one reused buffer instead
// of from the full geometry.

#include <norvia/map/MapObjectReader.h>

#include <norvia/map/PartRunner.h>

#include <norvia/mimap/CoordBlock.h>
#include <norvia/mimap/ObjHeader.h>
#include <norvia/render/DeviceShape.h>
#include <norvia/render/DeviceThinning.h>
#include <norvia/style/TorvelLineStyle.h>
#include <norvia/style/TorvelPolygonStyle.h>

#include <algorithm>
#include <vector>

namespace norvia::map {

using mimap::CoordSectionHeader;
using mimap::Point2D;

class MapObjectDeviceBuilder
{
public:
    MapObjectDeviceBuilder(MapObjectSource &source, MapObjectReader &owner, const render::DeviceThinning &thinning,
                           PartRunner *parts)
        : file(source), reader(owner), device(thinning), runner(parts)
    {
    }

    ~MapObjectDeviceBuilder()
    {
        if (reader.m_vertices.capacity() > KeptVertices)
            std::vector<Point2D<int>>().swap(reader.m_vertices);
        if (points().capacity() > KeptVertices)
            std::vector<QPointF>().swap(points());
        if (reader.m_sections.capacity() > KeptSections)
            std::vector<CoordSectionHeader>().swap(reader.m_sections);
        if (reader.m_ringSpans.capacity() > KeptSections)
            std::vector<MapObjectReader::RingSpan>().swap(reader.m_ringSpans);
    }

    // Polygons as the object reader groups them (an exterior, then its
    // holes), each left out as the thinning leaves out the full one.
    bool region(const mimap::ObjPolyline &header, render::DeviceShape &shape, render::StylePtr &style)
    {
        style = reader.polygonStyleFor(file, header.penId, header.brushId);
        mimap::CoordBlock *block = file.coordBlock(header.coordBlockPtr);
        int total = 0;
        if (!block || !reader.readSectionVertices(header, *block, total))
            return false;
        const cs::CoordSystemPtr &cs = reader.m_cs;
        const bool multi = reader.groupPolygons(header.numLineSections) > 1;
        shape.reset(render::DeviceShape::Kind::Areas, multi, cs);
        const std::vector<MapObjectReader::RingSpan> &spans = reader.m_ringSpans;
        if (runner && multi && header.numLineSections >= MapObjectReader::ParallelRegionSections) {
            polygonsInRuns(spans, shape);
            return true;
        }
        // A single polygon left out still draws as an empty collection.
        if (!polygons(spans.data(), spans.data() + spans.size(), shape) && !multi)
            shape.reset(render::DeviceShape::Kind::Areas, true, cs);
        return true;
    }

    bool polyline(const mimap::ObjPolyline &header, render::DeviceShape &shape, render::StylePtr &style)
    {
        style = reader.cachedPenStyle(file, header.penId);
        mimap::CoordBlock *block = file.coordBlock(header.coordBlockPtr);
        if (!block)
            return false;
        const cs::CoordSystemPtr &cs = reader.m_cs;
        if (header.isSimplePolyLine()) {
            const Point2D<int> *origin = header.isCompressedType() ? &header.compressionOrigin : nullptr;
            const int count = std::max(header.coordDataSize / (origin ? 4 : 8), 0);
            std::vector<Point2D<int>> &vertices = reader.m_vertices;
            if (vertices.size() < size_t(count))
                vertices.resize(size_t(count));
            if (count > 0 && block->readIntCoords(origin, count, vertices.data()) != 0)
                return false;
            reader.m_verticesRead += quint64(count);
            shape.reset(render::DeviceShape::Kind::Lines, false, cs);
            append(vertices.data(), count, false, shape);
            shape.endLine();
            return true;
        }
        int total = 0;
        if (!reader.readSectionVertices(header, *block, total))
            return false;
        const std::vector<CoordSectionHeader> &sections = reader.m_sections;
        const int n = header.numLineSections;
        // No section: no geometry.
        shape.reset(render::DeviceShape::Kind::Lines, n > 1, cs);
        for (int i = 0; i < n; ++i) {
            append(sections[size_t(i)], false, shape);
            shape.endLine();
        }
        return true;
    }

private:
    // The polygons of the spans onto the shape, those the thinning culls
    // left out; false when one was.
    bool polygons(const MapObjectReader::RingSpan *first, const MapObjectReader::RingSpan *last,
                  render::DeviceShape &shape) const
    {
        const std::vector<CoordSectionHeader> &sections = reader.m_sections;
        bool all = true;
        for (const MapObjectReader::RingSpan *span = first; span != last; ++span) {
            const CoordSectionHeader &outer = sections[size_t(span->first)];
            if (closedSize(outer) <= 2)
                continue;
            if (device.culled(bounds(outer))) {
                all = false;
                continue;
            }
            for (int ring = span->first; ring < span->end; ++ring) {
                append(sections[size_t(ring)], true, shape);
                shape.endRing();
            }
            shape.endPolygon();
        }
        return all;
    }

    // The same over runs of polygons of about equal vertex counts on the
    // runner's threads, joined in order: the largest regions left one
    // thread with most of a table's reading.
    void polygonsInRuns(const std::vector<MapObjectReader::RingSpan> &spans, render::DeviceShape &shape) const
    {
        constexpr quint64 Runs = 32;
        const std::vector<CoordSectionHeader> &sections = reader.m_sections;
        const auto verticesOf = [&](const MapObjectReader::RingSpan &span) {
            quint64 count = 0;
            for (int ring = span.first; ring < span.end; ++ring)
                count += quint64(std::max(sections[size_t(ring)].numVertices, 0));
            return count;
        };
        quint64 total = 0;
        for (const MapObjectReader::RingSpan &span : spans)
            total += verticesOf(span);
        std::vector<std::size_t> &firsts = reader.m_runFirsts;
        firsts.assign(1, 0);
        quint64 upTo = 0;
        for (std::size_t i = 0; i < spans.size(); ++i) {
            upTo += verticesOf(spans[i]);
            if (upTo * Runs >= total * firsts.size())
                firsts.push_back(i + 1);
        }
        if (firsts.back() != spans.size())
            firsts.push_back(spans.size());
        std::vector<render::DeviceShape> parts(firsts.size() - 1);
        runner->run(parts.size(), [&](std::size_t run) {
            const MapObjectReader::RingSpan *first = spans.data() + firsts[run];
            const MapObjectReader::RingSpan *last = spans.data() + firsts[run + 1];
            // Room for every vertex and closing point at once: grown step by
            // step the runs' buffers left the threads' heaps fragmented.
            std::size_t vertices = 0;
            for (const MapObjectReader::RingSpan *span = first; span != last; ++span)
                vertices += std::size_t(verticesOf(*span)) + std::size_t(span->end - span->first);
            parts[run].reset(render::DeviceShape::Kind::Areas, true, nullptr);
            parts[run].reserve(vertices, std::size_t(last[-1].end - first->first), std::size_t(last - first));
            polygons(first, last, parts[run]);
            // The thread may be another reader's: it keeps no more than its own would.
            if (points().capacity() > KeptVertices)
                std::vector<QPointF>().swap(points());
        });
        shape.append(parts);
    }

    // What the reader and each thread keep between objects: less than the
    // object reader keeps, as several readers of one table read at once.
    static constexpr size_t KeptVertices = size_t(1) << 16;
    static constexpr size_t KeptSections = size_t(1) << 14;

    // The converted points of one section, in a buffer of the thread's.
    static std::vector<QPointF> &points()
    {
        thread_local std::vector<QPointF> buffer;
        return buffer;
    }

    const Point2D<int> *first(const CoordSectionHeader &section) const
    {
        return reader.m_vertices.data() + section.vertexOffset;
    }

    QPointF converted(const Point2D<int> &p) const
    {
        QPointF out;
        file.toOrvexMany(&p, 1, &out);
        return out;
    }

    // The ring's point count once closed as the object reader closes it.
    int closedSize(const CoordSectionHeader &section) const
    {
        const int n = section.numVertices;
        if (n == 0)
            return 0;
        return MapObjectReader::ringClosed(converted(first(section)[0]), converted(first(section)[n - 1])) ? n : n + 1;
    }

    // The bounds of the converted ring: the conversion is monotonic on each
    // axis, so it is that of the integer corners.
    QRectF bounds(const CoordSectionHeader &section) const
    {
        const Point2D<int> *p = first(section);
        Point2D<int> low = p[0];
        Point2D<int> high = p[0];
        for (int i = 1; i < section.numVertices; ++i) {
            low = {std::min(low.x, p[i].x), std::min(low.y, p[i].y)};
            high = {std::max(high.x, p[i].x), std::max(high.y, p[i].y)};
        }
        const QPointF a = converted(low);
        const QPointF b = converted(high);
        return QRectF(QPointF(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                      QPointF(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
    }

    // The vertices converted, closed as the object reader closes a ring,
    // then mapped and thinned onto the shape's points.
    void append(const Point2D<int> *vertices, int n, bool close, render::DeviceShape &shape) const
    {
        std::vector<QPointF> &buffer = points();
        if (buffer.size() < size_t(n) + 1)
            buffer.resize(size_t(n) + 1);
        file.toOrvexMany(vertices, n, buffer.data());
        if (close && n > 0 && !MapObjectReader::ringClosed(buffer[0], buffer[size_t(n) - 1]))
            buffer[size_t(n++)] = buffer[0];
        device.append(buffer.data(), n, close, shape.pointBuffer());
    }

    void append(const CoordSectionHeader &section, bool close, render::DeviceShape &shape) const
    {
        append(first(section), section.numVertices, close, shape);
    }

    MapObjectSource &file;
    MapObjectReader &reader;
    const render::DeviceThinning &device;
    PartRunner *runner;
};

PartRunner::~PartRunner() = default;

bool MapObjectReader::readDeviceShape(MapObjectSource *file, const mimap::ObjHeader &header,
                                      const render::DeviceThinning &thinning, render::DeviceShape &shape,
                                      render::StylePtr &style, PartRunner *runner)
{
    if (!file)
        return false;
    MapObjectDeviceBuilder builder(*file, *this, thinning, runner);
    switch (header.kind()) {
    case mimap::ObjKind::Region: return builder.region(static_cast<const mimap::ObjPolyline &>(header), shape, style);
    case mimap::ObjKind::Polyline:
    case mimap::ObjKind::MultiPolyline:
        return builder.polyline(static_cast<const mimap::ObjPolyline &>(header), shape, style);
    default: return false;
    }
}

} // namespace norvia::map
