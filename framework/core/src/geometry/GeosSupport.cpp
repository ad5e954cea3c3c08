/*
 * Wraps the GEOS C interface: one context per thread, errors turned into exceptions, and helpers
 * that build and read GEOS geometries as point lists. The context is created on a thread's first
 * use, and its handler stores the last message, which throwGeosError adds to its text. Builders
 * return owning pointers, while readers copy the coordinates out and leave the geometry to the
 * caller. Only x and y are handled.
 */
#include "GeosSupport.h"

#include <norvia/handles/Handles.h>

#include <QByteArray>
#include <QString>

#include <cstdarg>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace norvia::geometry {

namespace {

struct ThreadGeosContext
{
    // The handler receives this as user data, so the object must stay at its address while the
    // context lives; the thread_local in threadContext ensures that.
    ThreadGeosContext() { GEOSContext_setErrorMessageHandler_r(handle.get(), &ThreadGeosContext::onError, this); }

    static void onError(const char *message, void *userdata)
    {
        static_cast<ThreadGeosContext *>(userdata)->lastError = message ? message : "";
    }

    handles::GeosContext handle = handles::makeGeosContext();
    std::string lastError;
};

ThreadGeosContext &threadContext()
{
    thread_local ThreadGeosContext context;
    return context;
}

} // namespace

GEOSContextHandle_HS *geosHandle()
{
    return threadContext().handle.get();
}

// The context is looked up at deletion, so a geometry is freed through the context of the thread
// that drops it.
void GeosGeometryDeleter::operator()(GEOSGeom_t *g) const
{
    handles::GeosGeometry::deleter_type{geosHandle()}(g);
}

namespace detail {

void throwGeosError(const char *operation)
{
    std::string text = std::string(operation) + ": GEOS failed";
    const std::string &last = threadContext().lastError;
    if (!last.empty())
        text += ": " + last;
    throw std::runtime_error(text);
}

// Takes ownership of a fresh GEOS result, or throws with the operation's name if it is null; it
// must not be given a borrowed pointer.
GeosGeometryPtr checked(GEOSGeometry *g, const char *operation)
{
    if (!g)
        throwGeosError(operation);
    return GeosGeometryPtr(g);
}

GeosGeometryPtr readWkt(const QString &wkt)
{
    GEOSContextHandle_t h = geosHandle();
    const auto reader = handles::geosOwn<handles::GeosWktReader>(h, GEOSWKTReader_create_r(h));
    return checked(GEOSWKTReader_read_r(h, reader.get(), wkt.toLatin1().constData()), "WKT");
}

GeosGeometryPtr readWkb(const QByteArray &wkb)
{
    GEOSContextHandle_t h = geosHandle();
    const auto reader = handles::geosOwn<handles::GeosWkbReader>(h, GEOSWKBReader_create_r(h));
    return checked(GEOSWKBReader_read_r(h, reader.get(), reinterpret_cast<const unsigned char *>(wkb.constData()),
                                        size_t(wkb.size())),
                   "WKB");
}

// The caller gets a raw pointer and must hand it on: makeLineString and makeRing pass it to GEOS,
// which takes it over.
GEOSCoordSequence *makeSequence(const QPolygonF &points)
{
    GEOSContextHandle_t h = geosHandle();
    GEOSCoordSequence *seq = GEOSCoordSeq_create_r(h, unsigned(points.size()), 2);
    if (!seq)
        throwGeosError("coordinate sequence");
    for (int i = 0; i < points.size(); ++i)
        GEOSCoordSeq_setXY_r(h, seq, unsigned(i), points[i].x(), points[i].y());
    return seq;
}

QPolygonF readSequence(const GEOSCoordSequence *seq)
{
    QPolygonF result;
    if (!seq)
        return result;
    GEOSContextHandle_t h = geosHandle();
    unsigned size = 0;
    GEOSCoordSeq_getSize_r(h, seq, &size);
    result.reserve(int(size));
    for (unsigned i = 0; i < size; ++i) {
        double x = 0, y = 0;
        GEOSCoordSeq_getXY_r(h, seq, i, &x, &y);
        result.append(QPointF(x, y));
    }
    return result;
}

QPolygonF readPoints(const GEOSGeometry *g)
{
    GEOSContextHandle_t h = geosHandle();
    // Empty geometries are answered early with no points. The rest must be a point, line string or
    // ring, since only these have a single coordinate sequence.
    if (GEOSisEmpty_r(h, g) == 1)
        return {};
    return readSequence(GEOSGeom_getCoordSeq_r(h, g));
}

GeosGeometryPtr makeLineString(const QPolygonF &points)
{
    if (points.isEmpty())
        return checked(GEOSGeom_createEmptyLineString_r(geosHandle()), "empty line string");
    return checked(GEOSGeom_createLineString_r(geosHandle(), makeSequence(points)), "line string");
}

GeosGeometryPtr makeRing(const QPolygonF &points)
{
    return checked(GEOSGeom_createLinearRing_r(geosHandle(), makeSequence(points)), "linear ring");
}

// The first ring is the shell and the others are holes. Without a first ring, or with an empty
// one, the result is an empty polygon and any further rings are ignored.
GeosGeometryPtr makePolygon(const std::vector<QPolygonF> &rings)
{
    GEOSContextHandle_t h = geosHandle();
    if (rings.empty() || rings.front().isEmpty())
        return checked(GEOSGeom_createEmptyPolygon_r(h), "empty polygon");
    GeosGeometryPtr shell = makeRing(rings.front());
    std::vector<GeosGeometryPtr> holes;
    for (size_t i = 1; i < rings.size(); ++i)
        holes.push_back(makeRing(rings[i]));
    // GEOS wants a plain array of pointers. The holes stay owned by their smart pointers until the
    // polygon has been created.
    std::vector<GEOSGeometry *> raw;
    for (auto &hole : holes)
        raw.push_back(hole.get());
    GEOSGeometry *polygon = GEOSGeom_createPolygon_r(h, shell.get(), raw.data(), unsigned(raw.size()));
    if (!polygon)
        throwGeosError("polygon");
    // The polygon owns the rings now.
    shell.release();
    for (auto &hole : holes)
        hole.release();
    return GeosGeometryPtr(polygon);
}

// Null parts are left out, so the collection can have fewer members than the list. Once it exists
// it owns the parts, and the pointers are released to prevent a second deletion.
GeosGeometryPtr makeCollection(int type, std::vector<GeosGeometryPtr> parts)
{
    GEOSContextHandle_t h = geosHandle();
    std::vector<GEOSGeometry *> raw;
    for (auto &p : parts)
        if (p)
            raw.push_back(p.get());
    GEOSGeometry *collection = GEOSGeom_createCollection_r(h, type, raw.data(), unsigned(raw.size()));
    if (!collection)
        throwGeosError("collection");
    for (auto &p : parts)
        p.release();
    return GeosGeometryPtr(collection);
}

// Returns the rings in the order makePolygon expects, shell first and then the holes; an empty
// polygon gives no rings at all.
std::vector<QPolygonF> readPolygon(const GEOSGeometry *g)
{
    GEOSContextHandle_t h = geosHandle();
    std::vector<QPolygonF> rings;
    if (GEOSisEmpty_r(h, g) == 1)
        return rings;
    rings.push_back(readPoints(GEOSGetExteriorRing_r(h, g)));
    const int n = GEOSGetNumInteriorRings_r(h, g);
    for (int i = 0; i < n; ++i)
        rings.push_back(readPoints(GEOSGetInteriorRingN_r(h, g, i)));
    return rings;
}

int typeId(const GEOSGeometry *g)
{
    return GEOSGeomTypeId_r(geosHandle(), g);
}

} // namespace detail
} // namespace norvia::geometry
