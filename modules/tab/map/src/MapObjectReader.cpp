// The geometry side of the object reader: every record kind into a geometry.

#include <norvia/map/MapObjectReader.h>

#include <norvia/Logger.h>
#include <norvia/geometry/GeometryCollection.h>
#include <norvia/geometry/Operations.h>
#include <norvia/mimap/CoordBlock.h>
#include <norvia/mimap/HeaderBlock.h>
#include <norvia/mimap/ObjHeader.h>
#include <norvia/style/OverrideTorvelTextStyle.h>
#include <norvia/style/TorvelCollectionStyle.h>
#include <norvia/style/TorvelLineStyle.h>
#include <norvia/style/TorvelPolygonStyle.h>
#include <norvia/tab/geometry/ArcImpl.h>
#include <norvia/tab/geometry/EllipseImpl.h>
#include <norvia/tab/geometry/RectangleImpl.h>
#include <norvia/tab/geometry/TextImpl.h>
#include <norvia/utils/ThreadedTransform.h>

#include <QObject>
#include <QTextCodec>

#include <cpl_error.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

namespace norvia::map {

using mimap::CoordBlock;
using mimap::CoordSectionHeader;
using mimap::ObjKind;
using mimap::Point2D;

namespace {

// Equal by 12 significant digits, or within 1e-12 of an exact zero.
bool fuzzyEqual(double a, double b)
{
    // A relative test against zero would accept nothing but an exact zero, hence the absolute
    // bound.
    if (a == 0.0 || b == 0.0)
        return std::fabs(a - b) <= 1e-12;
    // Scaled by multiplication, so nothing is divided. For values near 100, a difference of 5e-11
    // gives 50, which is below 100, and they count as equal; 2e-10 gives 200 and they differ.
    return std::fabs(a - b) * 1e12 <= std::min(std::fabs(a), std::fabs(b));
}

// Appends the first point only where the ends differ: a single vertex stays one point, while two
// distinct vertices A, B become the three points A, B, A. A last point that nearly equals the
// first is kept as it is.
void closeRing(QPolygonF &ring)
{
    if (ring.isEmpty())
        return;
    if (!MapObjectReader::ringClosed(ring.constFirst(), ring.constLast()))
        ring.append(ring.constFirst());
}

// X(v) of the arc-angle table: the angle mirrored about the vertical axis.
double mirrored(double v) { return v <= 180.0 ? 180.0 - v : 540.0 - v; }

// A compressed type code lies one below its plain one: the region part of a compressed version 800
// collection gets 0x3E - 1 = 0x3D.
int partType(int collectionType, int v800Type, int v650Type, bool v800)
{
    const int base = v800 ? v800Type : v650Type;
    return mimap::geomTypeInfo(collectionType).compressed ? base - 1 : base;
}

// Workers that convert the sections of one region or polyline: past this
// the wake-ups and the allocator's locks cost more CPU than they save time.
constexpr int ReaderWorkers = 8;

// Vertices and section headers of one region or polyline that the reader
// keeps for the next one.
constexpr size_t KeptVertices = size_t(1) << 20;
constexpr size_t KeptSections = size_t(1) << 17;

// Frees a kept buffer that has grown past its bound when the read is over.
template <class T>
struct KeptBounded
{
    std::vector<T> &kept;
    size_t bound;
    // Runs on every way out of the read, failures included. Swapping with an empty vector gives
    // the memory back, which clear() would not; a buffer within its bound keeps its memory for the
    // next object.
    ~KeptBounded()
    {
        if (kept.capacity() > bound)
            std::vector<T>().swap(kept);
    }
};

// The same for a buffer that is emptied when the read is over.
template <class T>
struct KeptEmptied
{
    std::vector<T> &kept;
    size_t bound;
    ~KeptEmptied()
    {
        // Destroys the elements but keeps the capacity, so no ring or line of this object lives on
        // in the reader.
        kept.clear();
        if (kept.capacity() > bound)
            std::vector<T>().swap(kept);
    }
};

// Geometries made on worker threads are freed on a thread of their own: freeing
// their rings took whoever dropped them about as long as reading them. When
// that thread falls behind, the one dropping a geometry frees it itself.
// Never destroyed: what still waits at exit goes with the process.
class ReleaseQueue
{
public:
    // `last` is the last holder of its geometry.
    static void release(std::shared_ptr<geometry::Geometry> last)
    {
        // The initialization of a local static is thread-safe, so first calls from several threads
        // still make one queue. A destructor at exit would take the mutex away from under the
        // detached thread.
        static ReleaseQueue *queue = new ReleaseQueue;
        queue->add(std::move(last));
    }

private:
    static constexpr size_t MaxWaiting = 16;

    // The pointer is moved away only when there is room, so afterwards a null `last` means that it
    // was queued and the thread must be woken. With 16 already waiting it stays here, and the
    // geometry is freed when this call ends, after the mutex has been released.
    void add(std::shared_ptr<geometry::Geometry> last)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_waiting.size() < MaxWaiting) {
                m_waiting.push_back(std::move(last));
                // Tested under the mutex, so only one thread is ever started, and not before the
                // first geometry arrives.
                if (!m_started) {
                    std::thread([this] { serve(); }).detach();
                    m_started = true;
                }
            }
        }
        if (!last)
            m_wake.notify_one();
    }

    void serve()
    {
        std::vector<std::shared_ptr<geometry::Geometry>> taken;
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            // The condition is checked before sleeping as well, so a geometry queued while the
            // thread was busy is not missed.
            m_wake.wait(lock, [this] { return !m_waiting.empty(); });
            // Takes the whole batch and leaves the emptied vector, with its capacity, to the
            // queue, which then has room for 16 more while this batch is freed.
            taken.swap(m_waiting);
            // The geometries are destroyed without the mutex, as otherwise add() would block its
            // callers for as long as that takes.
            lock.unlock();
            taken.clear();
            lock.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<std::shared_ptr<geometry::Geometry>> m_waiting;
    bool m_started = false;
};

// Puts a second shared pointer around the first. When its last user lets go, the deleter destroys
// nothing itself but passes the inner pointer, the true holder, to the queue. A geometry made
// without workers comes back unchanged.
std::shared_ptr<geometry::Geometry> shareGeometry(std::shared_ptr<geometry::Geometry> geometry, bool releasedAside)
{
    if (!releasedAside || !geometry)
        return geometry;
    // Read before the call below, since the same argument list moves `geometry` into the deleter.
    geometry::Geometry *raw = geometry.get();
    return std::shared_ptr<geometry::Geometry>(
        raw, [kept = std::move(geometry)](geometry::Geometry *) mutable { ReleaseQueue::release(std::move(kept)); });
}

} // namespace

// The conversions of one readGeometry call.
class MapObjectGeometryBuilder
{
public:
    // Keeps references only, so the source and the reader must outlive it. The working buffers
    // belong to the reader, which means that one reader can't serve two reads at the same time.
    MapObjectGeometryBuilder(MapObjectSource &source, MapObjectReader &owner)
        : file(source), reader(owner), cs(owner.m_cs)
    {
    }

    QPointF point(const Point2D<int> &p) const
    {
        Point2D<double> out;
        file.toOrvex(p, out);
        return {out.x, out.y};
    }

    QPointF distance(int dx, int dy) const
    {
        double x = 0;
        double y = 0;
        file.toOrvexDist(dx, dy, x, y);
        return {x, y};
    }

    // Rounds each edge to the header's precision, taken as steps per unit: with a precision of
    // 100, 12.3456 becomes 1235 / 100 = 12.35. An axis whose precision isn't positive is left
    // alone.
    QRectF snapped(QRectF rect) const
    {
        const mimap::HeaderBlock *header = file.headerBlock();
        if (!header)
            return rect;
        const double px = header->xPrecision;
        const double py = header->yPrecision;
        // Taken before setLeft() and setTop(), which adjust the width and height, so that the far
        // edges are rounded from their exact values and not from a recomputed sum.
        const double right = rect.right();
        const double bottom = rect.bottom();
        if (px > 0) {
            rect.setLeft(std::round(rect.left() * px) / px);
            rect.setRight(std::round(right * px) / px);
        }
        if (py > 0) {
            rect.setTop(std::round(rect.top() * py) / py);
            rect.setBottom(std::round(bottom * py) / py);
        }
        return rect;
    }

    // Normalized before it is snapped, as the second corner may lie to the left of or above the
    // first.
    QRectF rectFrom(const QPointF &a, const QPointF &b) const
    {
        return snapped(QRectF(a, QSizeF(b.x() - a.x(), b.y() - a.y())).normalized());
    }

    QRectF rectFromBounds(const mimap::Bounds<int> &b) const
    {
        return rectFrom(point({b.xmin, b.ymin}), point({b.xmax, b.ymax}));
    }

    static constexpr double CentroidMarginPercent = 100;

    void setCentroid(geometry::Geometry &g, const Point2D<int> &label) const
    {
        g.setValidCentroid(point(label), CentroidMarginPercent);
    }

    // A part of a collection goes on in the block its caller has already positioned. An object of
    // its own passes no block, and its header's address is looked up.
    CoordBlock *blockFor(const mimap::ObjHeaderWithCoord &header, CoordBlock **given) const
    {
        if (given && *given)
            return *given;
        return file.coordBlock(header.coordBlockPtr);
    }

    QPolygonF convert(const CoordSectionHeader &section, const std::vector<Point2D<int>> &vertices, bool close) const
    {
        QPolygonF ring;
        // Room for the closing point is reserved at once, so closing the ring doesn't reallocate
        // it. The resize then lets the conversion write straight into the polygon.
        ring.reserve(section.numVertices + (close ? 1 : 0));
        ring.resize(section.numVertices);
        file.toOrvexMany(vertices.data() + section.vertexOffset, section.numVertices, ring.data());
        if (close)
            closeRing(ring);
        return ring;
    }

    // Section headers (into the reader's kept sections) and every grid vertex
    // of a region or multiple polyline, the vertices into the reader's kept
    // buffer (bounded by the caller, who uses them after).
    bool readVertices(const mimap::ObjPolyline &header, CoordBlock &block) const
    {
        int total = 0;
        return reader.readSectionVertices(header, block, total);
    }

    // Each section of a multiple polyline made into a line (on worker threads
    // from `parallelFrom` sections on); `split` tells whether workers made them.
    bool readSections(const mimap::ObjPolyline &header, CoordBlock &block, int parallelFrom,
                      std::vector<CoordSectionHeader> &sections,
                      std::vector<std::unique_ptr<geometry::LineStringImpl>> &lines, bool &split) const
    {
        // The vertices are needed only until the lines are made, so their bound is applied here,
        // while the sections and lines are bounded by the caller.
        const KeptBounded<Point2D<int>> boundedVertices{reader.m_vertices, KeptVertices};
        if (!readVertices(header, block))
            return false;
        const int n = header.numLineSections;
        // Every slot exists before the workers start. Each of them writes only its own indexes, so
        // they need no lock and the vector never moves under them.
        lines.resize(size_t(n));
        // The lines are made where their points are converted: doing it
        // afterwards on this thread alone cost as much as the conversion.
        // Made without their system: copies of one shared system on many
        // threads at once fought over its reference count. Whoever puts the
        // lines together gives them the system on one thread.
        const auto make = [&](std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i)
                lines[i] = std::make_unique<geometry::LineStringImpl>(nullptr, convert(sections[i], reader.m_vertices, false));
        };
        split = n >= parallelFrom;
        if (split)
            utils::threadedTransformImpl(std::size_t(n), ReaderWorkers, make);
        else
            make(0, std::size_t(n));
        return true;
    }

    // make(begin, end) over all sections on worker threads, split into runs
    // of about equal vertex counts: one large ring among many small ones left
    // one worker with most of the region.
    template <class Make>
    void makeInRuns(const std::vector<CoordSectionHeader> &sections, int n, const Make &make) const
    {
        // A run is closed after the section that brings the running count to the next 1/256 of the
        // total. With 2560 vertices the first run closes at 10 or more, the second at 20 or more.
        // After one ring of 1000 the following sections each close a run of their own until the
        // marks catch up. The sums are 64-bit because the products with 256 could overflow an int.
        constexpr quint64 Runs = 256;
        quint64 total = 0;
        for (int i = 0; i < n; ++i)
            total += quint64(std::max(sections[size_t(i)].numVertices, 0));
        std::vector<std::size_t> &firsts = reader.m_runFirsts;
        // Holds one more entry than there are runs: run r covers the sections from firsts[r] up
        // to, but not including, firsts[r + 1].
        firsts.assign(1, 0);
        quint64 upTo = 0;
        for (int i = 0; i < n; ++i) {
            upTo += quint64(std::max(sections[size_t(i)].numVertices, 0));
            if (upTo * Runs >= total * firsts.size())
                firsts.push_back(size_t(i) + 1);
        }
        // Closes the last run when the final section didn't reach a mark; otherwise the sections
        // at the end would never be made.
        if (firsts.back() != size_t(n))
            firsts.push_back(size_t(n));
        // The workers are handed ranges of runs, which are turned back into one range of sections;
        // `end` may be the number of runs, which is still a valid index.
        utils::threadedTransformImpl(firsts.size() - 1, ReaderWorkers,
                                     [&](std::size_t begin, std::size_t end) { make(firsts[begin], firsts[end]); });
    }

    // Sets the CPL error that readGeometry() later logs, and returns -1 so that callers can return
    // the call itself.
    int failCoordData(int address) const
    {
        CPLError(CE_Failure, CPLE_FileIO, "Failed reading coordinate data at offset %d", address);
        return -1;
    }

    // Works in three steps: all section headers and vertices are read on this thread, the rings
    // are made from them, on workers for large regions, and the polygons are put together in file
    // order on this thread again. The lists in between live in the reader to be reused and are
    // emptied by the guards on every return.
    int readRegion(const mimap::ObjPolyline &header, CoordBlock **given, GeometryWithRender &result) const
    {
        result.style = reader.polygonStyleFor(file, header.penId, header.brushId);
        CoordBlock *block = blockFor(header, given);
        std::vector<CoordSectionHeader> &sections = reader.m_sections;
        const KeptBounded<CoordSectionHeader> boundedSections{sections, KeptSections};
        std::vector<MapObjectReader::RingSpan> &spans = reader.m_ringSpans;
        std::vector<QPolygonF> &rings = reader.m_rings;
        std::vector<int> &outerOf = reader.m_outerOf;
        std::vector<int> &sizes = reader.m_spanSizes;
        std::vector<QRectF> &bounds = reader.m_spanBounds;
        const KeptEmptied<MapObjectReader::RingSpan> emptiedSpans{spans, KeptSections};
        const KeptEmptied<QPolygonF> emptiedRings{rings, KeptSections};
        const KeptEmptied<int> emptiedOuters{outerOf, KeptSections};
        const KeptEmptied<int> emptiedSizes{sizes, KeptSections};
        const KeptEmptied<QRectF> emptiedBounds{bounds, KeptSections};
        const KeptBounded<Point2D<int>> boundedVertices{reader.m_vertices, KeptVertices};
        if (!block || !readVertices(header, *block))
            return failCoordData(header.coordBlockPtr);
        // Gives the block back to the collection, which reads its next part from where this one
        // ended.
        if (given)
            *given = block;

        const int n = header.numLineSections;
        // The number of groups, not of spans, decides between a polygon and a multipolygon. An
        // empty outer section counts as a group too, so such a section followed by one real
        // polygon still gives a multipolygon with a single member.
        const int groups = reader.groupPolygons(n);
        // Maps a section to the polygon it starts, -1 for the others. An outer with two holes
        // followed by a lone outer gives 0, -1, -1, 1.
        outerOf.assign(size_t(n), -1);
        for (std::size_t p = 0; p < spans.size(); ++p)
            outerOf[size_t(spans[p].first)] = int(p);
        rings.resize(size_t(n));
        sizes.resize(spans.size());
        bounds.resize(spans.size());
        // Each ring is its points alone, closed where made; an outer ring is
        // measured there too, `sizes` taking its point count before it closes exactly.
        const auto make = [&](std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i) {
                QPolygonF points = convert(sections[i], reader.m_vertices, true);
                // Each polygon has one first section, so no two workers write the same entry of
                // `sizes` or `bounds`.
                if (const int p = outerOf[i]; p >= 0) {
                    sizes[size_t(p)] = points.size();
                    bounds[size_t(p)] = points.boundingRect();
                }
                rings[i] = geometry::closedRing(points);
            }
        };
        const bool split = n >= MapObjectReader::ParallelRegionSections;
        if (split)
            makeInRuns(sections, n, make);
        else
            make(0, size_t(n));

        std::unique_ptr<geometry::MultiPolygonImpl> multi;
        if (groups > 1)
            multi = std::make_unique<geometry::MultiPolygonImpl>(cs);
        std::shared_ptr<geometry::PolygonImpl> single;
        // The geometry's bounding rectangle, as it would compute it: its
        // polygons' exterior boxes, widened in order.
        QRectF box;
        bool firstPolygon = true;
        for (std::size_t p = 0; p < spans.size(); ++p) {
            const MapObjectReader::RingSpan &span = spans[p];
            // Drops a polygon, holes included, whose outer ring has one vertex or two coinciding
            // ones. Two distinct vertices were closed to three points and stay.
            if (sizes[p] <= 2)
                continue;
            // A multipolygon gives its polygons the system.
            auto polygon = std::make_shared<geometry::PolygonImpl>(multi ? nullptr : cs, std::move(rings[size_t(span.first)]),
                                                                   geometry::PolygonImpl::Closed());
            // The span counts the outer ring too: sections 0 to 3, the end excluded, hold one
            // outer and two holes.
            polygon->reserveInteriors(size_t(span.end - span.first - 1));
            for (int h = span.first + 1; h < span.end; ++h)
                polygon->addInterior(std::move(rings[size_t(h)]), geometry::PolygonImpl::Closed());
            const QRectF &exterior = bounds[p];
            if (multi) {
                multi->addPolygon(std::move(polygon));
                // The first box is taken as it is, so the null rectangle that `box` starts with
                // never takes part in the widening.
                box = firstPolygon ? exterior : geometry::GeometryCollection::widenedBounds(box, exterior);
                firstPolygon = false;
            } else {
                single = std::move(polygon);
                box = exterior;
            }
        }
        // When every polygon was dropped a single region leaves this null, and the read still
        // succeeds, with a style but no geometry.
        std::shared_ptr<geometry::Geometry> g;
        if (multi)
            g = shareGeometry(std::move(multi), split);
        else if (single)
            g = shareGeometry(std::move(single), split);
        if (g)
            g->setValidCentroid(point(header.label), CentroidMarginPercent, box);
        result.geometry = g;
        return 0;
    }

    // Handles three layouts: a two-point line held in the header itself, a single polyline whose
    // vertex count follows from its data size, and a polyline in sections with their own headers.
    int readPolyline(const mimap::ObjHeader &header, CoordBlock **given, GeometryWithRender &result) const
    {
        if (header.isSimpleLine()) {
            const auto &line = static_cast<const mimap::ObjLine &>(header);
            result.style = reader.cachedPenStyle(file, line.penId);
            result.geometry = std::make_shared<geometry::LineImpl>(cs, QLineF(point(line.start), point(line.end)));
            return 0;
        }
        const auto &pline = static_cast<const mimap::ObjPolyline &>(header);
        result.style = reader.cachedPenStyle(file, pline.penId);
        const Point2D<int> *origin = pline.isCompressedType() ? &pline.compressionOrigin : nullptr;
        if (pline.isSimplePolyLine()) {
            CoordBlock *block = blockFor(pline, given);
            if (!block) {
                CPLError(CE_Failure, CPLE_FileIO, "Can't access coordinate block at offset %d", pline.coordBlockPtr);
                return -1;
            }
            // A vertex takes 4 bytes when stored relative to the compression origin and 8
            // otherwise, so 40 bytes are 10 or 5 vertices. A negative size gives an empty line
            // instead of a failed read.
            const int count = pline.coordDataSize / (origin ? 4 : 8);
            std::vector<Point2D<int>> vertices(size_t(std::max(count, 0)));
            if (count > 0 && block->readIntCoords(origin, count, vertices.data()) != 0)
                return -1;
            reader.m_verticesRead += vertices.size();
            if (given)
                *given = block;
            QPolygonF points(int(vertices.size()));
            file.toOrvexMany(vertices.data(), int(vertices.size()), points.data());
            result.geometry = std::make_shared<geometry::LineStringImpl>(cs, points);
            setCentroid(*result.geometry, pline.label);
            return 0;
        }
        CoordBlock *block = blockFor(pline, given);
        std::vector<CoordSectionHeader> &sections = reader.m_sections;
        const KeptBounded<CoordSectionHeader> boundedSections{sections, KeptSections};
        std::vector<std::unique_ptr<geometry::LineStringImpl>> &lines = reader.m_lines;
        const KeptEmptied<std::unique_ptr<geometry::LineStringImpl>> emptiedLines{lines, KeptSections};
        bool split = false;
        if (!block
            || !readSections(pline, *block, MapObjectReader::ParallelPolylineSections, sections, lines, split))
            return failCoordData(pline.coordBlockPtr);
        if (given)
            *given = block;
        // Without sections the read succeeds with the style alone. The test also guards front()
        // and the centroid call below, which need a geometry.
        if (lines.empty())
            return 0;
        if (lines.size() == 1) {
            // The line was made without a coordinate system in readSections(), so it gets it here,
            // on the reading thread.
            lines.front()->setCoordSystem(cs);
            result.geometry = std::shared_ptr<geometry::LineStringImpl>(std::move(lines.front()));
        } else {
            auto multi = std::make_unique<geometry::MultiLineStringImpl>(cs);
            for (auto &l : lines)
                multi->addLineString(std::move(l));
            result.geometry =
                shareGeometry(std::move(multi), split);
        }
        setCentroid(*result.geometry, pline.label);
        return 0;
    }

    // The points are read one after another from the block's current position, so one failed read
    // gives up the whole object. The block goes back to the caller only after the last point, when
    // it stands at the end of this part.
    int readMultiPoint(const mimap::ObjMultiPoint &header, CoordBlock **given, GeometryWithRender &result) const
    {
        result.style = reader.multiPointSymbolStyle(file, header);
        CoordBlock *block = blockFor(header, given);
        if (!block)
            return failCoordData(header.coordBlockPtr);
        const Point2D<int> *origin = header.isCompressedType() ? &header.compressionOrigin : nullptr;
        auto multi = std::make_unique<geometry::MultiPointImpl>(cs);
        for (int i = 0; i < header.numPoints; ++i) {
            Point2D<int> p;
            if (block->readIntCoord(origin, p) != 0)
                return failCoordData(header.coordBlockPtr);
            const QPointF c = point(p);
            multi->addPoint(std::make_unique<geometry::PointImpl>(cs, c.x(), c.y()));
        }
        if (given)
            *given = block;
        result.geometry = geometry::fixCollection(std::move(multi));
        // Tested because fixCollection() decides what comes back; the centroid needs an object to
        // be set on.
        if (result.geometry)
            setCentroid(*result.geometry, header.label);
        return 0;
    }

    int readText(const mimap::ObjText &header, GeometryWithRender &result) const
    {
        auto text = std::make_shared<geometry::TextImpl>(cs);
        auto style = reader.textStyle(file, header);
        text->setLineEndPoint(point(header.lineEnd));
        // The sign is dropped, because a height converted along an axis that runs the other way
        // comes out negative.
        const double height = std::fabs(distance(0, header.height).y());
        QString string;
        if (header.coordDataSize > 0) {
            CoordBlock *block = file.coordBlock(header.coordBlockPtr);
            QByteArray bytes(header.coordDataSize, '\0');
            if (!block || block->readBytes(header.coordDataSize, reinterpret_cast<unsigned char *>(bytes.data())) != 0) {
                CPLError(CE_Failure, CPLE_FileIO, "Failed reading text string at offset %d", header.coordBlockPtr);
                return -1;
            }
            // The codec would convert the whole array, so everything from the first zero byte on
            // is cut off beforehand.
            const int nul = bytes.indexOf('\0');
            if (nul >= 0)
                bytes.truncate(nul);
            QTextCodec *codec = file.textCodec();
            string = codec ? codec->toUnicode(bytes) : QString::fromUtf8(bytes);
        }
        text->setText(string);
        const mimap::HeaderBlock *h = file.headerBlock();
        Point2D<double> a;
        Point2D<double> b;
        // Uses the header block's own conversion, which reports a status, whereas point() returns
        // no sign of failure. Without a header there is no text.
        if (!h || h->int2Orvex({header.mbr.xmin, header.mbr.ymin}, a) != 0
            || h->int2Orvex({header.mbr.xmax, header.mbr.ymax}, b) != 0)
            return -1;
        // The angle is stored in tenths of a degree: 450 means 45.
        text->defineByMBR(rectFrom({a.x, a.y}, {b.x, b.y}), header.angle / 10.0, height);
        result.geometry = text;
        result.style = style;
        return 0;
    }

    int readRectangular(const mimap::ObjRectangular &header, GeometryWithRender &result) const
    {
        result.style = reader.polygonStyleFor(file, header.penId, header.brushId);
        const QRectF rect = rectFromBounds(header.mbr);
        switch (header.kind()) {
        case ObjKind::RoundRect: {
            // The header holds the full width and height of a corner, and the shape takes half of
            // each.
            const QPointF d = distance(header.cornerWidth, header.cornerHeight);
            result.geometry = std::make_shared<geometry::RoundRectangleImpl>(cs, rect, 0.5 * d.x(), 0.5 * d.y());
            break;
        }
        case ObjKind::Ellipse: result.geometry = std::make_shared<geometry::EllipseImpl>(cs, rect); break;
        default: result.geometry = std::make_shared<geometry::RectangleImpl>(cs, rect); break;
        }
        return 0;
    }

    // Angles are stored in tenths of a degree, and the quadrant tells which axes are reversed.
    // Mirroring one axis also reverses the direction, so start and end change places; mirroring
    // both doesn't. For 30 to 100 degrees, quadrant 1 gives 30 to 100, quadrant 2 gives 80 to 150,
    // quadrants 3 and 0 give 210 to 280, and quadrant 4 gives 260 to 330, an arc of 70 degrees
    // each time.
    int readArc(const mimap::ObjArc &header, GeometryWithRender &result) const
    {
        result.style = reader.cachedPenStyle(file, header.penId);
        const double a = header.startAngle / 10.0;
        const double b = header.endAngle / 10.0;
        const mimap::HeaderBlock *h = file.headerBlock();
        // Without a header, or with another quadrant value, the two angles are exchanged and not
        // mirrored.
        double start = b;
        double end = a;
        switch (h ? h->originQuadrant : -1) {
        case 1: start = a; end = b; break;
        case 2: start = mirrored(b); end = mirrored(a); break;
        case 0:
        case 3: start = 360.0 - mirrored(a); end = 360.0 - mirrored(b); break;
        case 4: start = 360.0 - b; end = 360.0 - a; break;
        default: break;
        }
        result.geometry = std::make_shared<geometry::ArcImpl>(cs, rectFromBounds(header.ellipseMbr), start, end);
        return 0;
    }

    // Label, bounds minimum and maximum before each collection part; the label is kept.
    bool readPartLabel(CoordBlock &block, const Point2D<int> *origin, Point2D<int> &label) const
    {
        // The bounds aren't used but must be read, as this moves the block on to the part's own
        // data.
        Point2D<int> ignored;
        return block.readIntCoord(origin, label) == 0 && block.readIntCoord(origin, ignored) == 0
            && block.readIntCoord(origin, ignored) == 0;
    }

    bool checkPartCount(CoordBlock &block, int expected, const char *what) const
    {
        // Reading the count also moves the block on to the part's label, so this has to run before
        // startPart(), and only for versions that store the count.
        const int count = block.readInt32();
        if (count == expected)
            return true;
        CPLError(CE_Failure, CPLE_AssertionFailed,
                 "ReadGeometryFromMAPFileCollection(): coord block (%d) and header %s (%d) differ", count, what,
                 expected);
        return false;
    }

    // Regions, polylines and points follow one another in the coordinate data, and `block` carries
    // the position from part to part. The order of the three steps is therefore the order in the
    // file, and a part that fails ends the whole read, since the start of the next one isn't
    // known. Each part gets a header built here, so that the readers of single objects can be used
    // for it.
    int readCollection(const mimap::ObjCollection &header, GeometryWithRender &result) const
    {
        auto style = reader.collectionStyle(file, header);
        auto collection = std::make_unique<geometry::MultiGeometryImpl>(cs);
        const int type = header.geomType();
        const bool v800 = header.info().minVersion >= 800;
        const Point2D<int> *origin = header.isCompressedType() ? &header.compressionOrigin : nullptr;
        CoordBlock *block = file.coordBlock(header.coordBlockPtr);
        if (!block)
            return -1;
        bool centroidSet = false;
        Point2D<int> centroid;
        const auto addPart = [&](const GeometryWithRender &part) {
            if (!part.geometry)
                return;
            // A part that is itself a collection is taken apart and its members are added one by
            // one, so the result isn't nested. For a plain geometry the list is empty and the part
            // is cloned whole.
            auto members = geometry::convertCollection(*part.geometry);
            if (members.empty())
                collection->addGeometry(part.geometry->clone());
            for (auto &m : members)
                collection->addGeometry(std::move(m));
        };
        const auto startPart = [&](mimap::ObjCompressed &part, Point2D<int> &label) {
            if (!block || !readPartLabel(*block, origin, label))
                return false;
            // The label of the first part present becomes the centroid of the whole collection.
            if (!centroidSet) {
                centroid = label;
                centroidSet = true;
            }
            part.compressionOrigin = header.compressionOrigin;
            // Taken after the label and bounds, so it is the address where the part's own data
            // begins.
            part.coordBlockPtr = block->curAddress();
            return true;
        };

        if (header.numRegSections > 0) {
            if (v800 && !checkPartCount(*block, header.numRegSections, "regions"))
                return -1;
            // The type must match the version and compression of the collection, because the
            // section headers and vertices are read according to it.
            mimap::ObjPolyline part(mimap::GeomType(partType(type, 0x3E, 0x2F, v800)), header.id);
            part.numLineSections = header.numRegSections;
            part.penId = header.regionPenId;
            part.brushId = header.regionBrushId;
            if (!startPart(part, part.label))
                return -1;
            GeometryWithRender read;
            if (readRegion(part, &block, read) != 0)
                return -1;
            addPart(read);
        }
        if (header.numPLineSections > 0) {
            // The count is checked first, since it lies in front of the label that startPart()
            // reads.
            if (v800 && !checkPartCount(*block, header.numPLineSections, "multilines"))
                return -1;
            mimap::ObjPolyline part(mimap::GeomType(partType(type, 0x41, 0x32, v800)), header.id);
            part.numLineSections = header.numPLineSections;
            part.penId = header.polylinePenId;
            if (!startPart(part, part.label))
                return -1;
            GeometryWithRender read;
            if (readPolyline(part, &block, read) != 0)
                return -1;
            addPart(read);
        }
        if (header.numMultiPoints > 0) {
            mimap::ObjMultiPoint part(mimap::GeomType(partType(type, 0x44, 0x35, v800)), header.id);
            // Copies what the two headers share through their common base. It comes before the
            // point count and startPart(), so that the values set for this part aren't
            // overwritten.
            static_cast<mimap::ObjMultiPointBase &>(part) = header;
            part.numPoints = header.numMultiPoints;
            if (!startPart(part, part.label))
                return -1;
            GeometryWithRender read;
            if (readMultiPoint(part, &block, read) != 0)
                return -1;
            addPart(read);
        }
        // The collection has a style of its own; those read along with the parts are dropped.
        result.style = reader.cacheStyle(style);
        result.geometry = geometry::fixCollection(std::move(collection));
        if (result.geometry && centroidSet)
            setCentroid(*result.geometry, centroid);
        return 0;
    }

    // The casts rely on kind() alone, so a header must be of the class that belongs to its kind.
    // An object of kind None or Invalid isn't an error: it gives an empty result.
    int read(const mimap::ObjHeader &header, GeometryWithRender &result) const
    {
        switch (header.kind()) {
        case ObjKind::Symbol:
        case ObjKind::FontSymbol:
        case ObjKind::CustomSymbol: {
            const auto &p = static_cast<const mimap::ObjPoint &>(header);
            const QPointF c = point(p.point);
            result.style = reader.readStyle(&file, header);
            result.geometry = reader.makePoint(c);
            return 0;
        }
        case ObjKind::Line:
        case ObjKind::Polyline:
        case ObjKind::MultiPolyline: return readPolyline(header, nullptr, result);
        case ObjKind::Region: return readRegion(static_cast<const mimap::ObjPolyline &>(header), nullptr, result);
        case ObjKind::MultiPoint:
            return readMultiPoint(static_cast<const mimap::ObjMultiPoint &>(header), nullptr, result);
        case ObjKind::Collection: return readCollection(static_cast<const mimap::ObjCollection &>(header), result);
        case ObjKind::Rectangle:
        case ObjKind::RoundRect:
        case ObjKind::Ellipse: return readRectangular(static_cast<const mimap::ObjRectangular &>(header), result);
        case ObjKind::Arc: return readArc(static_cast<const mimap::ObjArc &>(header), result);
        case ObjKind::Text: return readText(static_cast<const mimap::ObjText &>(header), result);
        case ObjKind::None:
        case ObjKind::Invalid: break;
        }
        return 0;
    }

private:
    MapObjectSource &file;
    // A reference, so the const methods here can still fill the reader's buffers.
    MapObjectReader &reader;
    // Refers to the reader's own pointer, so making a builder for each object doesn't touch the
    // shared reference count.
    const cs::CoordSystemPtr &cs;
};

// Both axes must agree. The device reader calls this too, so that a drawn ring is closed exactly
// where the full geometry's ring is.
bool MapObjectReader::ringClosed(const QPointF &first, const QPointF &last)
{
    return fuzzyEqual(first.x(), last.x()) && fuzzyEqual(first.y(), last.y());
}

// Fills m_ringSpans with index ranges into m_sections, outer first, and returns the count that the
// hole numbers alone give. The two can differ: with three sections, where the first has no
// vertices but claims one hole and the others claim none, it returns 2 groups, while the spans are
// 1 to 2 and 2 to 3, ends excluded.
int MapObjectReader::groupPolygons(int n)
{
    int groups = 0;
    for (int i = 0; i < n; i += m_sections[size_t(i)].numHoles + 1)
        ++groups;
    // An outer section without vertices starts no polygon: the sections
    // after it are outers again.
    m_ringSpans.clear();
    for (int i = 0; i < n;) {
        const CoordSectionHeader &outer = m_sections[size_t(i)];
        if (outer.numVertices == 0) {
            ++i;
            continue;
        }
        // Computed in 64 bits, because a large hole count could overflow an int, and cut at n:
        // five holes claimed by the first of three sections end at 3.
        const int holesEnd = int(std::min<int64_t>(int64_t(i) + 1 + outer.numHoles, n));
        m_ringSpans.push_back({i, holesEnd});
        i = holesEnd;
    }
    return groups;
}

// The headers come first, as they give the total and each section's place in the vertex buffer;
// the vertices are then read in one go from where the headers end. A null origin means that the
// coordinates are stored in full.
bool MapObjectReader::readSectionVertices(const mimap::ObjPolyline &header, CoordBlock &block, int &total)
{
    const Point2D<int> *origin = header.isCompressedType() ? &header.compressionOrigin : nullptr;
    const int version = int(header.info().minVersion);
    total = 0;
    if (block.readCoordSecHdrs(origin, version, header.numLineSections, m_sections, total) != 0)
        return false;
    // Only the first `total` are read and used: growing alone spares clearing them.
    if (m_vertices.size() < static_cast<size_t>(total))
        m_vertices.resize(static_cast<size_t>(total));
    if (total > 0 && block.readIntCoords(origin, total, m_vertices.data()) != 0)
        return false;
    // Counted only after a successful read.
    m_verticesRead += quint64(total);
    return true;
}

// Hands out points from a ring of slots, to spare an allocation per object. A slot is used again
// only when its count is 1, meaning that no one but the ring still holds it. Otherwise a new point
// takes over the slot and the old one lives on with its holder.
std::shared_ptr<geometry::Geometry> MapObjectReader::makePoint(const QPointF &point)
{
    if (m_points.empty())
        m_points.resize(RecycledPoints);
    std::shared_ptr<geometry::PointImpl> &slot = m_points[m_nextPoint];
    m_nextPoint = (m_nextPoint + 1) % m_points.size();
    if (!slot || slot.use_count() != 1) {
        slot = std::make_shared<geometry::PointImpl>(m_cs, point);
        return slot;
    }
    // The last holder may have let go on another thread: see all it wrote.
    std::atomic_thread_fence(std::memory_order_acquire);
    // Setting the same system again would still change its reference count,
    // which every reader of the table's system contends for.
    if (!slot->isInCoordSystem(m_cs))
        slot->setCoordSystem(m_cs);
    slot->setPoint(point);
    // The centroid still belongs to the object this point served before.
    slot->resetCentroid();
    return slot;
}

GeometryWithRender MapObjectReader::readGeometry(MapObjectSource *file, const mimap::ObjHeader &header)
{
    // Cleared first, so that the error tested after a failed read can only come from this object.
    CPLErrorReset();
    GeometryWithRender result;
    if (!file) {
        result.message = QObject::tr("Не задан %0").replace(QLatin1String("%0"), QLatin1String("tabMapFile"));
        return result;
    }
    if (MapObjectGeometryBuilder(*file, *this).read(header, result) == 0)
        return result;
    if (CPLGetLastErrorNo() != 0) {
        if (header.geomType() != 0)
            LOG_WARNING("%s", qPrintable(QObject::tr("Ошибка при получении геометрии типа 0x%1")
                                             .arg(int(header.geomType()), 0, 16)));
        if (*CPLGetLastErrorMsg())
            LOG_WARNING("%s", CPLGetLastErrorMsg());
        CPLErrorReset();
    }
    // Drops what was filled in before the failure, such as the style, so that a caller never gets
    // half an object.
    return GeometryWithRender();
}

} // namespace norvia::map
