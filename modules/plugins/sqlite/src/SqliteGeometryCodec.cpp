/*
 * Turns stored geometry values into the program's geometries and back, and tests blobs against a
 * box without building a geometry. Decoding first tries its own route: the blob is brought to WKB,
 * WkbWalk checks the structure and GeometryFactory reads it. What that route declines goes through
 * parse() to SpatiaLite and is flattened to XY. Encoding takes the factory's WKB into SpatiaLite,
 * casts it to the column's dimension, puts old heights and measures back and calls the writer of
 * the storage format. The only lock is the one a caller hands to decodeBlob, held for the
 * SpatiaLite part alone.
 */
#include "SqliteGeometryCodec.h"

#include <norvia/geometry/GeometryFactory.h>
#include <norvia/handles/Handles.h>

#include <QCoreApplication>
#include <QRegularExpression>
#include <QtEndian>

#include <sqlite3.h>

#include <spatialite.h>
#include <spatialite/geopackage.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace norvia {

namespace {

using Definition = SqliteGeometryAttributeDefinition;

// FGF as ISO WKB: SpatiaLite's own FGF reader misplaces the coordinates
// of shapes with heights or measures. False for bytes that are no FGF.
class FgfToWkb
{
public:
    explicit FgfToWkb(const QByteArray &fgf) : m_in(fgf) {}

    bool convert(QByteArray &wkb)
    {
        m_out.clear();
        // The shape has to use up the input exactly, so trailing bytes are refused as well. The
        // caller's array is assigned only on success.
        if (!shape(0) || m_at != m_in.size())
            return false;
        wkb = m_out;
        return true;
    }

private:
    bool read(quint32 &value)
    {
        if (m_at + 4 > m_in.size())
            return false;
        std::memcpy(&value, m_in.constData() + m_at, 4);
        m_at += 4;
        return true;
    }
    void write(quint32 value) { m_out.append(reinterpret_cast<const char *>(&value), 4); }
    bool coordinates(quint32 count, quint32 dimensions)
    {
        // A vertex has 2, 3 or 4 doubles of 8 bytes. The product is 64-bit because the count comes
        // from the blob: 4294967295 vertices of 4 values make about 137 billion bytes, which an
        // int could not hold for the bounds check below.
        const qint64 bytes = qint64(count) * (dimensions == GAIA_XY ? 2 : (dimensions == GAIA_XY_Z_M ? 4 : 3)) * 8;
        if (m_at + bytes > m_in.size())
            return false;
        m_out.append(m_in.constData() + m_at, int(bytes));
        m_at += int(bytes);
        return true;
    }
    bool dimensionsOf(quint32 &dimensions) { return read(dimensions) && dimensions <= GAIA_XY_Z_M; }
    // One FGF shape; a collection takes the dimensions of its first member.
    bool shape(int depth)
    {
        quint32 type = 0, dimensions = 0, count = 0;
        // The depth limit keeps a deeply nested collection from exhausting the stack. Types run
        // from 1 POINT to 7 GEOMETRYCOLLECTION.
        if (depth > 32 || !read(type) || type < 1 || type > 7)
            return false;
        m_out.append(char(1));
        // An offset and not a pointer, since m_out may move while it grows. The type is written
        // without dimensions first and patched by setDimensions() once they are known, for a
        // collection only after its first member.
        const int typeAt = m_out.size();
        write(type);
        if (type >= 4) {
            if (!read(count))
                return false;
            write(count);
            const int member = m_out.size();
            for (quint32 i = 0; i < count; ++i) {
                if (!shape(depth + 1))
                    return false;
                if (i == 0) {
                    // The member's output starts with its byte order byte, then its type, already
                    // patched: a polygon with heights reads 1003, and 1003 / 1000 gives 1. A
                    // collection without members stays at 0, plain XY.
                    quint32 memberType = 0;
                    std::memcpy(&memberType, m_out.constData() + member + 1, 4);
                    dimensions = memberType / 1000;
                }
            }
            setDimensions(typeAt, type, dimensions);
            return true;
        }
        if (!dimensionsOf(dimensions))
            return false;
        setDimensions(typeAt, type, dimensions);
        if (type == 1)
            return coordinates(1, dimensions);
        if (!read(count))
            return false;
        write(count);
        if (type == 2)
            return coordinates(count, dimensions);
        // For a polygon the count is that of its rings, each with a point count of its own.
        for (quint32 ring = 0; ring < count; ++ring) {
            quint32 points = 0;
            if (!read(points))
                return false;
            write(points);
            if (!coordinates(points, dimensions))
                return false;
        }
        return true;
    }
    void setDimensions(int at, quint32 type, quint32 dimensions)
    {
        // ISO WKB adds 1000 for heights, 2000 for measures and 3000 for both, in step with the
        // numbering of SpatiaLite's models: a line string (2) with both (3) becomes 3002.
        const quint32 iso = type + 1000 * dimensions;
        std::memcpy(m_out.data() + at, &iso, 4);
    }

    // A reference, so the byte array has to outlive the converter.
    const QByteArray &m_in;
    QByteArray m_out;
    int m_at = 0;
};

// Reads a stored value with the SpatiaLite function for its format. Failure is an empty handle and
// not an exception, so each caller decides whether an unreadable value is an error.
handles::GaiaGeometry parse(const QVariant &stored, SqliteGeometryCodec::Format format)
{
    if (format == Definition::FormatWkt) {
        const QByteArray text = stored.toString().toUtf8();
        handles::GaiaGeometry parsed(gaiaParseWkt(reinterpret_cast<const unsigned char *>(text.constData()), -1));
        if (parsed)
            return parsed;
        // GDAL writes heights without the keyword ("LINESTRING (0 0 5,1 1 6)"),
        // which SpatiaLite's parser refuses.
        static const QRegularExpression tuple(QStringLiteral("\\(\\s*([-+0-9.eE]+\\s+){2,3}[-+0-9.eE]+\\s*[,)]"));
        // Matches a keyword only when the parenthesis follows directly, so one that already has Z,
        // M or ZM stays as it is. Members inside a GEOMETRYCOLLECTION are matched too and get the
        // same suffix.
        static const QRegularExpression keyword(
            QStringLiteral("\\b(POINT|LINESTRING|POLYGON|MULTIPOINT|MULTILINESTRING|MULTIPOLYGON|GEOMETRYCOLLECTION)\\s*\\("),
            QRegularExpression::CaseInsensitiveOption);
        const QString wkt = stored.toString();
        const QRegularExpressionMatch first = tuple.match(wkt);
        // Without a tuple of three or four numbers the missing keyword was not the problem, and
        // the first failure stands.
        if (!first.hasMatch())
            return parsed;
        QString coordinates = first.captured(0);
        coordinates.remove(QLatin1Char('(')).remove(QLatin1Char(',')).remove(QLatin1Char(')'));
        // The blanks between the numbers of the first tuple give their count: "(0 0 5," becomes "0
        // 0 5", two blanks and so three numbers, and LINESTRING turns into LINESTRING Z. Four
        // numbers give ZM. Three are read as a height and never as a measure.
        const int numbers = coordinates.simplified().count(QLatin1Char(' ')) + 1;
        QString keyed = wkt;
        keyed.replace(keyword, numbers == 4 ? QStringLiteral("\\1 ZM (") : QStringLiteral("\\1 Z ("));
        const QByteArray retried = keyed.toUtf8();
        return handles::GaiaGeometry(gaiaParseWkt(reinterpret_cast<const unsigned char *>(retried.constData()), -1));
    }
    const QByteArray blob = stored.toByteArray();
    const auto *bytes = reinterpret_cast<const unsigned char *>(blob.constData());
    switch (format) {
    case Definition::FormatWkb:
        return handles::GaiaGeometry(gaiaFromWkb(bytes, blob.size()));
    case Definition::FormatFgf: {
        QByteArray wkb;
        if (!FgfToWkb(blob).convert(wkb))
            return handles::GaiaGeometry();
        return handles::GaiaGeometry(gaiaFromWkb(reinterpret_cast<const unsigned char *>(wkb.constData()), wkb.size()));
    }
    case Definition::FormatGpkg:
        return handles::GaiaGeometry(gaiaFromGeoPackageGeometryBlob(bytes, blob.size()));
    default:
        return handles::GaiaGeometry(gaiaFromSpatiaLiteBlobWkb(bytes, blob.size()));
    }
}

// SpatiaLite answers an empty or a stale shape for a GeoPackage blob whose
// header promises more than follows, and reads past its end: a blob needs
// its header, the envelope its flags name and a WKB type after them, and
// one not marked empty a WKB byte order.
bool gpkgBlobIsBroken(const QByteArray &blob)
{
    if (blob.size() < 8 || blob[0] != 'G' || blob[1] != 'P')
        return false; // SpatiaLite refuses it itself
    const int flags = quint8(blob[3]);
    static const int envelopeSizes[] = {0, 32, 48, 48, 64};
    // Bits 1 to 3 of the flags hold the envelope code. Flags 0x05 give code 2, an envelope of 48
    // bytes, so the WKB starts at 8 + 48 = 56 and the blob needs at least 61 bytes, the last five
    // for byte order and type.
    const int envelope = (flags >> 1) & 0x07;
    // Codes 5 to 7 have no size; the test also keeps the index inside the table.
    if (envelope > 4)
        return true;
    const int wkb = 8 + envelopeSizes[envelope];
    if (blob.size() < wkb + 5)
        return true;
    return !(flags & 0x10) && quint8(blob[wkb]) > 1;
}

// No vertex anywhere: GeoPackage's empty shapes decode as parts without points.
bool isEmpty(const gaiaGeomColl &geometry)
{
    // A point has no vertex count that could be zero, so a single one settles the answer. Polygons
    // are judged by their exterior ring alone.
    if (geometry.FirstPoint)
        return false;
    for (const gaiaLinestring *line = geometry.FirstLinestring; line; line = line->Next)
        if (line->Points > 0)
            return false;
    for (const gaiaPolygon *polygon = geometry.FirstPolygon; polygon; polygon = polygon->Next)
        if (polygon->Exterior && polygon->Exterior->Points > 0)
            return false;
    return true;
}

// Every vertex of a geometry: x, y and, where the model has them, z and m.
template <typename Visit> void forEachVertex(gaiaGeomColl &geometry, Visit visit)
{
    const auto walk = [&](double *coords, int points, int model) {
        // Lines and rings pack their vertices into one array of doubles, and the stride follows
        // the model each of them carries. The third value is a height in XYZ and XYZM but the
        // measure in XYM.
        const int stride = model == GAIA_XY_Z_M ? 4 : (model == GAIA_XY ? 2 : 3);
        for (int i = 0; i < points; ++i) {
            double *vertex = coords + i * stride;
            double *z = (model == GAIA_XY_Z || model == GAIA_XY_Z_M) ? vertex + 2 : nullptr;
            double *m = model == GAIA_XY_M ? vertex + 2 : (model == GAIA_XY_Z_M ? vertex + 3 : nullptr);
            visit(vertex[0], vertex[1], z, m);
        }
    };
    // A point has fields for all four values, so the visitor gets both pointers here whatever the
    // model.
    for (gaiaPoint *point = geometry.FirstPoint; point; point = point->Next)
        visit(point->X, point->Y, &point->Z, &point->M);
    for (gaiaLinestring *line = geometry.FirstLinestring; line; line = line->Next)
        walk(line->Coords, line->Points, line->DimensionModel);
    for (gaiaPolygon *polygon = geometry.FirstPolygon; polygon; polygon = polygon->Next) {
        if (polygon->Exterior)
            walk(polygon->Exterior->Coords, polygon->Exterior->Points, polygon->Exterior->DimensionModel);
        for (int i = 0; i < polygon->NumInteriors; ++i)
            walk(polygon->Interiors[i].Coords, polygon->Interiors[i].Points, polygon->Interiors[i].DimensionModel);
    }
}

// Each cast builds a new geometry and leaves the source alone, so the caller keeps ownership of
// what it passed in.
handles::GaiaGeometry castTo(gaiaGeomColl *geometry, SqliteGeometryAttributeDefinition::DimensionKind dimension)
{
    switch (dimension) {
    case Definition::XYZ:
        return handles::GaiaGeometry(gaiaCastGeomCollToXYZ(geometry));
    case Definition::XYM:
        return handles::GaiaGeometry(gaiaCastGeomCollToXYM(geometry));
    case Definition::XYZM:
        return handles::GaiaGeometry(gaiaCastGeomCollToXYZM(geometry));
    default:
        return handles::GaiaGeometry(gaiaCastGeomCollToXY(geometry));
    }
}

// The two enumerations are matched by name, so reordering DimensionKind does not change the FGF
// that is written.
int fgfDimension(SqliteGeometryAttributeDefinition::DimensionKind dimension)
{
    switch (dimension) {
    case Definition::XYZ:
        return GAIA_XY_Z;
    case Definition::XYM:
        return GAIA_XY_M;
    case Definition::XYZM:
        return GAIA_XY_Z_M;
    default:
        return GAIA_XY;
    }
}

// The heights and measures of the stored geometry go back to the vertices
// that kept their place; the first stored vertex at a place wins.
void keepHeightsAndMeasures(gaiaGeomColl &written, const QVariant &stored, SqliteGeometryCodec::Format format)
{
    // Without an old value the vertices keep what the cast gave them.
    if (!stored.isValid() || stored.isNull())
        return;
    // An old value that cannot be parsed does not stop the write; there is just nothing to carry
    // over.
    const handles::GaiaGeometry before = parse(stored, format);
    if (!before)
        return;
    // Keyed by the exact x and y, so a vertex moved by the smallest amount counts as new. With (0
    // 0 5, 1 1 6) stored and (0 0, 2 2) written, the first vertex gets 5 back and the second is
    // not found.
    std::map<std::pair<double, double>, std::pair<double, double>> kept;
    forEachVertex(*before, [&](double x, double y, const double *z, const double *m) {
        // emplace() leaves an existing key alone, which is what lets the first vertex at a place
        // win. A value the stored model lacks is kept as 0.
        kept.emplace(std::make_pair(x, y), std::make_pair(z ? *z : 0.0, m ? *m : 0.0));
    });
    forEachVertex(written, [&](double x, double y, double *z, double *m) {
        const auto found = kept.find(std::make_pair(x, y));
        if (found == kept.end())
            return;
        if (z)
            *z = found->second.first;
        if (m)
            *m = found->second.second;
    });
}

QByteArray take(unsigned char *buffer, int size)
{
    // The handle gets the buffer before the check, so the exception below leaves no buffer without
    // an owner. The returned array is a copy.
    const handles::GaiaBuffer owned(buffer);
    if (!buffer || size <= 0)
        throw std::runtime_error("SpatiaLite could not encode the geometry");
    return QByteArray(reinterpret_cast<const char *>(buffer), size);
}

// The WKB inside a GeoPackage blob: after the header and the envelope its
// flags name; null when the header is no GeoPackage one. `plainOnly` also
// gives null for an empty or extended blob, which our decoder leaves to SpatiaLite.
const char *gpkgWkb(const char *data, int size, bool plainOnly)
{
    if (size < 8 || data[0] != 'G' || data[1] != 'P' || data[2] != 0)
        return nullptr;
    // Flags 0x03 give envelope code 1 with 32 bytes, so the WKB starts at offset 40.
    const int flags = quint8(data[3]);
    if (plainOnly && (flags & 0x30))
        return nullptr;
    static const int envelopeSizes[] = {0, 32, 48, 48, 64};
    const int envelope = (flags >> 1) & 0x07;
    // Five bytes must follow the envelope, so a caller can read the byte order and the type at the
    // returned pointer without a further check.
    if (envelope > 4 || size < 8 + envelopeSizes[envelope] + 5)
        return nullptr;
    return data + 8 + envelopeSizes[envelope];
}

// The WKB of a SpatiaLite blob: the same bytes from the MBR's end marker on,
// that marker and each member's entity marker made the blob's byte order.
// Empty for a blob left to SpatiaLite (compressed, damaged).
class SpatiaLiteToWkb
{
public:
    SpatiaLiteToWkb(const char *data, int size) : m_data(data), m_size(size) {}

    QByteArray convert()
    {
        // The size comes first because the other tests index into the blob. 44 bytes are the
        // least: 38 up to the end of the MBR, its marker 0x7C, a type of four bytes and the
        // closing 0xFE.
        if (m_size < 44 || m_data[0] != 0 || quint8(m_data[1]) > 1 || quint8(m_data[38]) != 0x7C ||
            quint8(m_data[m_size - 1]) != 0xFE)
            return QByteArray();
        m_little = m_data[1] == 1;
        m_at = 39;
        m_markers.clear();
        // The walk must end exactly on the closing 0xFE; anything left between makes the blob one
        // for SpatiaLite.
        if (!shape(0) || m_at != m_size - 1)
            return QByteArray();
        // Copies from the MBR's end marker up to, but without, the closing byte. The marker's
        // place becomes the byte order of the outer shape, and a first member's marker at blob
        // offset 47 lands at 9, behind type and count. No number is swapped, since the markers now
        // name the order they already have.
        QByteArray wkb(m_data + 38, m_size - 39);
        wkb[0] = m_data[1];
        for (int marker : m_markers)
            wkb[marker - 38] = m_data[1];
        return wkb;
    }

private:
    bool read(quint32 &value)
    {
        // The last byte is the closing marker and never part of a number.
        if (m_at + 4 > m_size - 1)
            return false;
        std::memcpy(&value, m_data + m_at, 4);
        // Swaps only when the blob's byte order differs from the machine's.
        if (m_little != (Q_BYTE_ORDER == Q_LITTLE_ENDIAN))
            value = qbswap(value);
        m_at += 4;
        return true;
    }
    bool skip(qint64 bytes)
    {
        // Compares with the bytes that are left instead of adding to the position, so a huge count
        // cannot overflow it.
        if (bytes > qint64(m_size - 1 - m_at))
            return false;
        m_at += int(bytes);
        return true;
    }
    bool shape(int depth)
    {
        quint32 type = 0, count = 0;
        if (depth > 32 || !read(type))
            return false;
        // Only the plain and the Z, M and ZM classes; compressed ones go to SpatiaLite.
        const quint32 kind = type % 1000, model = type / 1000;
        if (kind < 1 || kind > 7 || model > 3)
            return false;
        const qint64 vertex = (model == 0 ? 2 : (model == 3 ? 4 : 3)) * 8;
        if (kind == 1)
            return skip(vertex);
        if (!read(count))
            return false;
        if (kind == 2)
            return skip(qint64(count) * vertex);
        if (kind == 3) {
            for (quint32 ring = 0; ring < count; ++ring) {
                quint32 points = 0;
                if (!read(points) || !skip(qint64(points) * vertex))
                    return false;
            }
            return true;
        }
        // Each member of a multi or collection starts with 0x69 where WKB has a byte order. The
        // place is noted for convert() to overwrite.
        for (quint32 member = 0; member < count; ++member) {
            if (m_at >= m_size - 1 || quint8(m_data[m_at]) != 0x69)
                return false;
            m_markers.push_back(m_at++);
            if (!shape(depth + 1))
                return false;
        }
        return true;
    }

    const char *m_data;
    int m_size;
    int m_at = 0;
    bool m_little = true;
    std::vector<int> m_markers;
};

// The structure of WKB: every count and vertex inside the bytes, byte orders
// 0 or 1, ISO codes of the plain kinds. SpatiaLite's WKB reader runs past the
// end of bytes that promise more than they hold, so no other WKB reaches it.
// Plain WKB is also what our decoder reads as SpatiaLite does: no collection
// (SpatiaLite reads those into its bag of parts, flattened), members of their
// multi's kind.
class WkbWalk
{
public:
    // Refused means broken structure, Other means sound WKB that decodeOwn() leaves to SpatiaLite,
    // and Plain means our decoder may read it.
    enum Shape { Plain, Other, Refused };

    WkbWalk(const char *data, int size) : m_data(data), m_size(size) {}

    // The position is not set back here, so an object serves one walk. Bytes after the outermost
    // shape do not count against it.
    Shape walk()
    {
        m_plain = true;
        m_vertices = 0;
        if (!shape(0, 0))
            return Refused;
        return m_plain ? Plain : Other;
    }
    // The vertices walked (of exterior rings, for polygons): none means SpatiaLite's readers give no geometry.
    qint64 vertices() const { return m_vertices; }
    // The box of those vertices, gathered when asked before the walk.
    void gatherExtent() { m_gather = true; }
    // Starts inside out, so the first vertex sets both ends and a box without vertices lies
    // outside any finite window.
    double minX = std::numeric_limits<double>::infinity(), minY = minX, maxX = -minX, maxY = -minX;

private:
    bool read(quint32 &value, bool little)
    {
        if (m_at + 4 > m_size)
            return false;
        std::memcpy(&value, m_data + m_at, 4);
        if (little != (Q_BYTE_ORDER == Q_LITTLE_ENDIAN))
            value = qbswap(value);
        m_at += 4;
        return true;
    }
    bool skip(qint64 bytes)
    {
        if (bytes > qint64(m_size - m_at))
            return false;
        m_at += int(bytes);
        return true;
    }
    bool points(qint64 count, qint64 vertex, bool little)
    {
        m_vertices += count;
        // The start is kept before skip() moves on, and the vertices are read only after skip()
        // has shown that they all lie within the bytes.
        const char *first = m_data + m_at;
        if (!skip(count * vertex))
            return false;
        if (m_gather)
            for (qint64 i = 0; i < count; ++i)
                widen(first + i * vertex, little);
        return true;
    }
    void widen(const char *at, bool little)
    {
        // x and y come first in every model, so 16 bytes are enough. They are copied because
        // doubles in a blob need not be aligned.
        double xy[2];
        std::memcpy(xy, at, 16);
        if (little != (Q_BYTE_ORDER == Q_LITTLE_ENDIAN))
            for (double &value : xy) {
                quint64 bits;
                std::memcpy(&bits, &value, 8);
                bits = qbswap(bits);
                std::memcpy(&value, &bits, 8);
            }
        // With the old bound as first argument, a NaN coordinate compares false and leaves the
        // bound as it was.
        minX = std::min(minX, xy[0]);
        maxX = std::max(maxX, xy[0]);
        minY = std::min(minY, xy[1]);
        maxY = std::max(maxY, xy[1]);
    }
    // `kind` is the one a multi's member must have, 0 for any.
    bool shape(quint32 kind, int depth)
    {
        if (depth > 32 || m_at >= m_size || quint8(m_data[m_at]) > 1)
            return false;
        // Every shape, members included, names its own byte order, so one blob may mix the two.
        const bool little = m_data[m_at++] == 1;
        quint32 type = 0, count = 0;
        // ISO codes end at 3007. Types with flags in the high bits, as EWKB has them, are far
        // above 4000 and are refused here.
        if (!read(type, little) || type >= 4000 || type % 1000 < 1 || type % 1000 > 7)
            return false;
        if (kind != 0 && type % 1000 != kind)
            m_plain = false;
        // The thousands give the values per vertex: type 2003, a polygon with measures, has 3
        // values or 24 bytes.
        const qint64 vertex = (type < 1000 ? 2 : (type >= 3000 ? 4 : 3)) * 8;
        switch (type % 1000) {
        case 1:
            return points(1, vertex, little);
        case 2:
            return read(count, little) && points(count, vertex, little);
        case 3:
            if (!read(count, little))
                return false;
            for (quint32 ring = 0; ring < count; ++ring) {
                quint32 ringPoints = 0;
                // Interior rings are checked for length but neither counted nor added to the box,
                // because they lie within the exterior ring.
                if (!read(ringPoints, little) || !(ring == 0 ? points(ringPoints, vertex, little) : skip(qint64(ringPoints) * vertex)))
                    return false;
            }
            return true;
        default:
            // A collection, or a multi nested in another shape, is still sound but no longer
            // plain.
            if (depth > 0 || type % 1000 == 7)
                m_plain = false;
            if (!read(count, little))
                return false;
            for (quint32 member = 0; member < count; ++member)
                if (!shape(type % 1000 == 7 ? 0 : type % 1000 - 3, depth + 1))
                    return false;
            return true;
        }
    }

    const char *m_data;
    int m_size;
    int m_at = 0;
    bool m_plain = true;
    bool m_gather = false;
    qint64 m_vertices = 0;
};

// Walks only the two formats that hold standard WKB. FGF is checked by FgfToWkb on its way through
// parse().
bool wkbIsBroken(const QVariant &stored, SqliteGeometryCodec::Format format)
{
    if (format != Definition::FormatGpkg && format != Definition::FormatWkb)
        return false;
    const QByteArray blob = stored.toByteArray();
    if (format == Definition::FormatGpkg) {
        if (gpkgBlobIsBroken(blob))
            return true;
        // Asked without `plainOnly`, so blobs marked empty or extended are walked as well.
        const char *wkb = gpkgWkb(blob.constData(), blob.size(), false);
        return wkb && WkbWalk(wkb, int(blob.constData() + blob.size() - wkb)).walk() == WkbWalk::Refused;
    }
    return WkbWalk(blob.constData(), blob.size()).walk() == WkbWalk::Refused;
}

// Our decoding of a blob, null for a shape without vertices; nothing when it is one for SpatiaLite to read.
std::optional<geometry::GeometryUPtr> decodeOwn(const char *data, int size, SqliteGeometryCodec::Format format,
                                                const cs::CoordSystemPtr &system)
{
    QByteArray converted;
    const char *wkb = nullptr;
    int wkbSize = 0;
    switch (format) {
    case Definition::FormatGpkg:
        wkb = gpkgWkb(data, size, true);
        wkbSize = wkb ? int(data + size - wkb) : 0;
        break;
    case Definition::FormatSpatialite:
        converted = SpatiaLiteToWkb(data, size).convert();
        // A declined blob gives an empty array here, not a null pointer. WkbWalk then refuses its
        // zero bytes, which leads to the same answer as a null.
        wkb = converted.constData();
        wkbSize = converted.size();
        break;
    case Definition::FormatWkb:
        wkb = data;
        wkbSize = size;
        break;
    default:
        break;
    }
    if (!wkb)
        return std::nullopt;
    WkbWalk walk(wkb, wkbSize);
    if (walk.walk() != WkbWalk::Plain)
        return std::nullopt;
    // A set optional holding null: the blob was understood and has no geometry. An unset one sends
    // the caller to SpatiaLite instead.
    if (walk.vertices() == 0)
        return geometry::GeometryUPtr();
    try {
        // fromRawData() borrows the bytes, so `converted` or the caller's blob has to live until
        // the factory is done.
        return geometry::GeometryFactory::fromWkb(QByteArray::fromRawData(wkb, wkbSize), system);
    } catch (const std::exception &) {
        // What the factory rejects gets a second chance with SpatiaLite, whose path raises the
        // final error.
        return std::nullopt;
    }
}

[[noreturn]] void unknownFormat()
{
    throw std::logic_error(QCoreApplication::translate("QObject", "Неизвестный формат геометрии").toStdString());
}

} // namespace

bool SqliteGeometryCodec::gpkgMeetsBox(const char *data, int size, const QRectF &box)
{
    // Whole as the window's SQL took it: the envelope its flags name and a WKB byte order after it.
    if (size < 8 || data[0] != 'G' || data[1] != 'P' || (quint8(data[3]) & 0x30))
        return false;
    const char *wkb = gpkgWkb(data, size, true);
    if (!wkb || quint8(*wkb) > 1)
        return false;
    WkbWalk walk(wkb, int(data + size - wkb));
    walk.gatherExtent();
    // Collections pass here although decodeOwn() declines them, since the box needs only the
    // vertices.
    if (walk.walk() == WkbWalk::Refused || walk.vertices() == 0)
        return false;
    // Touching counts as meeting: with a box from 0 to 10, a shape starting at x = 10 is still in.
    // top() is taken as the smaller y, so the box has to be normalised.
    return !(walk.maxX < box.left() || walk.minX > box.right() || walk.maxY < box.top() || walk.minY > box.bottom());
}

// Decides from the four doubles of the MBR at bytes 6 to 37 and reads no vertex. No value means
// that the header cannot settle it and the caller has to find out another way.
std::optional<bool> SqliteGeometryCodec::spatialiteMeetsBox(const char *data, int size, const QRectF &box)
{
    // Start, byte order, the MBR's end marker and the blob's end, as a plain SpatiaLite blob has them.
    if (size < 45 || data[0] != 0 || quint8(data[1]) > 1 || quint8(data[38]) != 0x7C || quint8(data[size - 1]) != 0xFE)
        return std::nullopt;
    double mbr[4];
    std::memcpy(mbr, data + 6, sizeof mbr);
    for (double &value : mbr) {
        if ((data[1] == 1) != (Q_BYTE_ORDER == Q_LITTLE_ENDIAN)) {
            quint64 bits;
            std::memcpy(&bits, &value, sizeof bits);
            bits = qbswap(bits);
            std::memcpy(&value, &bits, sizeof bits);
        }
        // Comparisons with NaN are false, so NaN corners would otherwise pass as meeting the box.
        if (std::isnan(value))
            return std::nullopt;
    }
    const double minX = mbr[0], minY = mbr[1], maxX = mbr[2], maxY = mbr[3];
    // SpatiaLite makes its own sense of an MBR of crossed corners.
    if (minX > maxX || minY > maxY)
        return std::nullopt;
    return !(maxX < box.left() || minX > box.right() || maxY < box.top() || minY > box.bottom());
}

serialization::SerializablePtr SqliteGeometryCodec::decode(const QVariant &stored, Format format,
                                                           const cs::CoordSystemPtr &system)
{
    // Nulls, WKT and values that are not byte arrays have no blob to walk; the SpatiaLite path
    // handles each of them.
    if (format == Definition::FormatWkt || !stored.isValid() || stored.isNull() || stored.userType() != QMetaType::QByteArray)
        return decodeThroughSpatiaLite(stored, format, system);
    const QByteArray blob = stored.toByteArray();
    return decodeBlob(blob.constData(), blob.size(), format, system);
}

serialization::SerializablePtr SqliteGeometryCodec::decodeBlob(const char *data, int size, Format format,
                                                               const cs::CoordSystemPtr &system,
                                                               std::recursive_mutex *spatialiteLock)
{
    if (std::optional<geometry::GeometryUPtr> read = decodeOwn(data, size, format, system))
        return serialization::SerializablePtr(std::move(*read));
    // Our own decoder has run without the lock. From here it is held until the function returns or
    // throws; with a null pointer none is taken.
    std::unique_lock<std::recursive_mutex> hold;
    if (spatialiteLock)
        hold = std::unique_lock<std::recursive_mutex>(*spatialiteLock);
    return decodeThroughSpatiaLite(QByteArray(data, size), format, system);
}

serialization::SerializablePtr SqliteGeometryCodec::decodeThroughSpatiaLite(const QVariant &stored, Format format,
                                                           const cs::CoordSystemPtr &system)
{
    if (!stored.isValid() || stored.isNull())
        return nullptr;
    // Comes after the null check, so an empty value in a column of unknown format still reads as
    // no geometry.
    if (format == Definition::FormatNone)
        unknownFormat();
    // Checked before SpatiaLite reads it: its reader runs past the end of such blobs.
    const bool broken = wkbIsBroken(stored, format);
    // A broken blob becomes an empty handle and so ends in the same exception as one SpatiaLite
    // cannot parse.
    const handles::GaiaGeometry geometry = broken ? handles::GaiaGeometry() : parse(stored, format);
    // SpatiaLite's WKT parser knows no empty shapes ("LINESTRING EMPTY").
    if (!geometry && format == Definition::FormatWkt &&
        stored.toString().trimmed().endsWith(QLatin1String("EMPTY"), Qt::CaseInsensitive))
        return nullptr;
    if (!geometry)
        throw std::runtime_error("the stored value is no geometry of the column's format");
    // Gives null like our own decoder, so an empty shape reads the same whichever route it took.
    if (isEmpty(*geometry))
        return nullptr;
    // The model is 2D: heights and measures stay in the file.
    const handles::GaiaGeometry flat = castTo(geometry.get(), Definition::XY);
    if (!flat)
        throw std::runtime_error("SpatiaLite could not read the geometry");
    unsigned char *wkb = nullptr;
    int size = 0;
    gaiaToWkb(flat.get(), &wkb, &size);
    // If gaiaToWkb() produced nothing, the buffer is still null and take() throws.
    return geometry::GeometryFactory::fromWkb(take(wkb, size), system);
}

// `stored` is the column's previous value, read in the same format as the new one is written; it
// serves only to recover heights and measures.
QVariant SqliteGeometryCodec::encode(const QVariant &value, Format format, int srid,
                                     SqliteGeometryAttributeDefinition::DimensionKind dimension, const QVariant &stored)
{
    // Null is answered before the format is checked, so a null can be written to a column of
    // unknown format.
    if (!value.isValid() || value.isNull())
        return QVariant();
    if (format == Definition::FormatNone)
        unknownFormat();
    QVariant converted = value;
    const int type = dp::serializableMetaType();
    // The conversion works on a copy and leaves the caller's value alone.
    if (converted.userType() != type && !converted.convert(type))
        throw std::invalid_argument("the value is no geometry");
    const serialization::SerializablePtr held = converted.value<serialization::SerializablePtr>();
    // The reader's value of a row without geometry.
    if (!held)
        return QVariant();
    const auto geometry = std::dynamic_pointer_cast<const geometry::Geometry>(held);
    if (!geometry)
        throw std::invalid_argument("the value is no geometry");
    const QByteArray wkb = geometry::GeometryFactory::toWkb(*geometry);
    const handles::GaiaGeometry flat(gaiaFromWkb(reinterpret_cast<const unsigned char *>(wkb.constData()), wkb.size()));
    if (!flat)
        throw std::runtime_error("SpatiaLite could not read the geometry");
    handles::GaiaGeometry gaia = castTo(flat.get(), dimension);
    if (!gaia)
        throw std::runtime_error("SpatiaLite could not read the geometry");
    // Has to follow the cast, which gives the vertices room for z and m. The SRID is set on the
    // cast result too, because that is the geometry being written.
    keepHeightsAndMeasures(*gaia, stored, format);
    gaia->Srid = srid;
    unsigned char *blob = nullptr;
    int size = 0;
    switch (format) {
    case Definition::FormatWkt: {
        gaiaOutBuffer text;
        gaiaOutBufferInitialize(&text);
        gaiaOutWkt(&text, gaia.get());
        const bool written = !text.Error && text.Buffer && text.WriteOffset > 0;
        // The text is copied out before the reset releases the buffer, and the exception waits
        // until after it, so that a failed write does not leak.
        const QString result = written ? QString::fromLatin1(text.Buffer, text.WriteOffset) : QString();
        gaiaOutBufferReset(&text);
        if (!written)
            throw std::runtime_error("SpatiaLite could not write the geometry as WKT");
        return result;
    }
    case Definition::FormatWkb:
        gaiaToWkb(gaia.get(), &blob, &size);
        break;
    case Definition::FormatFgf:
        gaiaToFgf(gaia.get(), &blob, &size, fgfDimension(dimension));
        break;
    case Definition::FormatGpkg:
        gaiaToGPB(gaia.get(), &blob, &size);
        break;
    default:
        gaiaToSpatiaLiteBlobWkb(gaia.get(), &blob, &size);
    }
    // The writers report failure only through the buffer and size they leave, which take() turns
    // into an exception.
    return take(blob, size);
}

} // namespace norvia
