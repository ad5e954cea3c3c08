/*
 * Turns test shapes into object records on the file's integer grid and stores them. gridBounds
 * converts the corners and makeRecord picks the kind of record; from there writeOne lets the
 * engine place each object, while writeBulk fills blocks itself. If the result is to stand beside
 * a GDAL table, copyGrid has to run before the first shape is written, so that the records are
 * made on GDAL's grid. putBeside comes last, once the file has been closed.
 */
#pragma once
// Writes shapes into a SpatialFile the two ways the engine offers: object by
// object (prepareNewObj/commitNewObj, squares as regions with coordinate
// data) and in bulk (whole object blocks, squares as rectangles).

#include "SpatialSupport.h"

#include <QtEndian>

namespace norvia::mimap::testing {

// The two corners are converted separately and kept in the order given. A shape whose corners
// coincide becomes a box of zero size.
inline Bounds<int> gridBounds(SpatialFile &file, const Shape &s)
{
    Point2D<int> lo, hi;
    file.orvex2Int({s.xmin, s.ymin}, lo);
    file.orvex2Int({s.xmax, s.ymax}, hi);
    return {lo.x, lo.y, hi.x, hi.y};
}

// Section header and closed ring of a square, uncompressed.
inline CoordBuf squareCoords(const Bounds<int> &b)
{
    CoordBuf buf;
    // Appends the value low byte first whatever the host's byte order.
    const auto put32 = [&](int v) {
        unsigned char d[4];
        qToLittleEndian<qint32>(v, d);
        buf.bytes.insert(buf.bytes.end(), d, d + 4);
    };
    const auto put16 = [&](int v) {
        unsigned char d[2];
        qToLittleEndian<qint16>(qint16(v), d);
        buf.bytes.insert(buf.bytes.end(), d, d + 2);
    };
    // The header is two 16-bit and five 32-bit values, 2 * 2 + 5 * 4 = 24 bytes, which is also the
    // last value written into it. The ring follows with 5 * 8 = 40 bytes, 64 in all.
    put16(5);
    put16(0);
    for (int v : {b.xmin, b.ymin, b.xmax, b.ymax, 24})
        put32(v);
    // The first corner is repeated to close the ring. A box from (10, 20) to (30, 40) gives (10,
    // 20), (10, 40), (30, 40), (30, 20), (10, 20).
    const int xs[] = {b.xmin, b.xmin, b.xmax, b.xmax, b.xmin};
    const int ys[] = {b.ymin, b.ymax, b.ymax, b.ymin, b.ymin};
    for (int i = 0; i < 5; ++i) {
        put32(xs[i]);
        put32(ys[i]);
    }
    // The counts 2, 5 and 10 match what was appended above: two short values, five header integers
    // and ten ring coordinates. A change to the layout has to be made here as well.
    buf.addElement(elements::make(1, 2));
    buf.addElement(elements::make(2, 5));
    buf.addElement(elements::make(2, 10));
    return buf;
}

// Points are handled first, so bulk makes a difference for squares only. In bulk they become
// rectangles, which need no coordinate data.
inline std::unique_ptr<ObjHeader> makeRecord(SpatialFile &file, const Shape &s, bool bulk)
{
    const Bounds<int> b = gridBounds(file, s);
    if (s.point()) {
        auto p = std::make_unique<ObjPoint>(GeomSymbol, s.fid);
        p->point = {b.xmin, b.ymin};
        p->setMBR(b);
        return p;
    }
    if (bulk) {
        auto r = std::make_unique<ObjRectangular>(GeomRect, s.fid);
        r->setMBR(b);
        return r;
    }
    auto r = std::make_unique<ObjPolyline>(GeomRegion, s.fid);
    // Matches the single section that squareCoords writes.
    r->numLineSections = 1;
    r->setMBR(b);
    r->label = centerOf(b);
    return r;
}

// One object through prepareNewObj/commitNewObj; 0 on success.
inline int writeOne(SpatialFile &file, const Shape &s)
{
    auto obj = makeRecord(file, s, false);
    if (file.prepareNewObj(*obj) != 0)
        return -1;
    // Only regions carry coordinate data. It is written between prepareNewObj and commitNewObj,
    // with coordDataSize set first, so that the record is committed with its data in place.
    if (auto *region = dynamic_cast<ObjPolyline *>(obj.get())) {
        CoordBuf buf = squareCoords(obj->mbr);
        region->coordDataSize = int(buf.bytes.size());
        CoordBlock *block = nullptr;
        if (file.writeCoords(buf, block, *region) != 0)
            return -1;
        // The buffer is moved away, so this has to stay its last use.
        file.cacheCoords(s.fid, std::move(buf));
    }
    return file.commitNewObj(*obj);
}

inline int writeBulk(SpatialFile &file, const std::vector<Shape> &shapes)
{
    BlockGuard<ObjectBlock> block = file.newObjBlock(QIODevice::ReadWrite);
    for (const Shape &s : shapes) {
        auto obj = makeRecord(file, s, true);
        // The room is checked before the record is prepared. A full block is committed and
        // replaced, and the record then goes into the new block without a second check.
        if (block->unusedBytes() < file.headerBlock()->objectSize(obj->type)) {
            if (file.commitObjBlock(std::move(block)) != 0)
                return -1;
            block = file.newObjBlock(QIODevice::ReadWrite);
        }
        const int address = block->prepareNewObject(*obj);
        if (address < 0 || block->commitNewObject(*obj) != 0)
            return -1;
        file.saveId(s.fid, address);
        file.updateMapHeaderInfo(obj->geomType());
    }
    file.markLastWrite();
    // Commits the last block, which the loop never does. With an empty list this is the still
    // empty first block.
    return file.commitObjBlock(std::move(block));
}

// The grid and projection of the MAP that GDAL wrote beside its table.
inline void copyGrid(const QString &gdalMap, SpatialFile &file)
{
    QFile f(gdalMap);
    f.open(QIODevice::ReadOnly);
    const auto theirs = readHeader(f);
    HeaderBlock &ours = *file.headerBlock();
    TABProjInfo proj;
    theirs->projInfo(&proj);
    ours.setProjInfo(&proj);
    ours.xScale = theirs->xScale;
    ours.yScale = theirs->yScale;
    ours.xDisplacement = theirs->xDisplacement;
    ours.yDisplacement = theirs->yDisplacement;
    ours.coordPrecision = theirs->coordPrecision;
    ours.originQuadrant = theirs->originQuadrant;
    ours.reflectXAxis = theirs->reflectXAxis;
    ours.distanceUnitsCode = theirs->distanceUnitsCode;
    ours.bounds = theirs->bounds;
    // Comes last, after coordPrecision and the scales have been replaced.
    ours.updatePrecision();
}

// Replaces GDAL's MAP and ID by ours.
inline void putBeside(const QString &ourMap, const QString &tab)
{
    for (const char *suffix : {"map", "id"}) {
        // QFile::copy does not overwrite an existing file, so the old one has to go first. MAP and
        // ID are replaced together because the ids' addresses refer to this very MAP.
        QFile::remove(sibling(tab, suffix));
        QFile::copy(sibling(ourMap, suffix), sibling(tab, suffix));
    }
}

} // namespace norvia::mimap::testing
