/*
 * Models each kind of map object as a class that reads and writes its own record through an
 * ObjectBlock. The type code drives everything: it selects the class, the record size and whether
 * points are stored compressed, so it must be settled before a record is written. Objects with
 * variable data also carry the address and size of that data, which readCoordBlock fetches from a
 * CoordBlock in a second step after readObj. Compressed points are relative to a centre or origin,
 * which must be the same when reading as when writing.
 */
#pragma once
// Object records of a MAP file: one fixed-size record per object in an
// object block, with variable data (vertices, text) in the coordinate blocks.

#include <norvia/mimap/CoordBlock.h>
#include <norvia/mimap/Types.h>

#include <array>
#include <cstdint>
#include <memory>

namespace norvia::mimap {

// Declared only, so code that calls into a block or header through these references must include
// ObjectBlock.h or HeaderBlock.h itself.
class ObjectBlock;
class HeaderBlock;

// Object type codes: compressed 3k+1, full 3k+2.
enum GeomType : int {
    GeomNone = 0,
    GeomSymbolC = 1,
    GeomSymbol = 2,
    GeomLineC = 4,
    GeomLine = 5,
    GeomPlineC = 7,
    GeomPline = 8,
    GeomArcC = 10,
    GeomArc = 11,
    GeomRegionC = 13,
    GeomRegion = 14,
    GeomTextC = 16,
    GeomText = 17,
    GeomRectC = 19,
    GeomRect = 20,
    GeomRoundRectC = 22,
    GeomRoundRect = 23,
    GeomEllipseC = 25,
    GeomEllipse = 26,
    GeomMultiPlineC = 37,
    GeomMultiPline = 38,
    GeomFontSymbolC = 40,
    GeomFontSymbol = 41,
    GeomCustomSymbolC = 43,
    GeomCustomSymbol = 44,
    GeomV450RegionC = 46,
    GeomV450Region = 47,
    GeomV450MultiPlineC = 49,
    GeomV450MultiPline = 50,
    GeomMultiPointC = 52,
    GeomMultiPoint = 53,
    GeomCollectionC = 55,
    GeomCollection = 56,
    GeomV800RegionC = 61,
    GeomV800Region = 62,
    GeomV800MultiPlineC = 64,
    GeomV800MultiPline = 65,
    GeomV800MultiPointC = 67,
    GeomV800MultiPoint = 68,
    GeomV800CollectionC = 70,
    GeomV800Collection = 71,
};

// The values 0 to 15 fill the 4-bit kind field of GeomTypeInfo, so one more kind needs a wider
// field there. Invalid and None differ: None is an object without geometry.
enum class ObjKind : uint8_t {
    Invalid = 0,
    Symbol = 1,
    FontSymbol = 2,
    CustomSymbol = 3,
    Region = 4,
    Line = 5,
    Polyline = 6,
    MultiPolyline = 7,
    MultiPoint = 8,
    Collection = 9,
    Rectangle = 10,
    RoundRect = 11,
    Ellipse = 12,
    Arc = 13,
    Text = 14,
    None = 15,
};

// One entry of the type table, 8 bytes.
struct GeomTypeInfo
{
    uint64_t code : 7;
    uint64_t compressed : 1;
    uint64_t kind : 4;
    uint64_t minVersion : 12;
    uint64_t replacedAt : 12;

    ObjKind objKind() const { return ObjKind(kind); }
};
// The fields take 7 + 1 + 4 + 12 + 12 = 36 bits and so share one 64-bit unit; widening them beyond
// 64 in total would break this.
static_assert(sizeof(GeomTypeInfo) == 8);

namespace detail {
extern const std::array<GeomTypeInfo, 72> geomTypes;
}

// The table entry of a code; every code outside 0..71 answers the entry of invalid code 3.
// Inline: record walks look up every record's code.
inline const GeomTypeInfo &geomTypeInfo(int code) { return detail::geomTypes[code >= 0 && code < 72 ? size_t(code) : 3]; }
// Record size and coordinate-data flag of a code in this program's object-length table.
int recordSize(int code);
// geomTypeInfo answers with an entry for bad codes too, so getting one from it says nothing about
// whether the code is valid.
bool isValidGeomType(int code);

// Base of all object records. The destructor is virtual because objects are owned and deleted
// through unique_ptr<ObjHeader>.
class ObjHeader
{
public:
    // blockCentreObject is true for kinds whose points are compressed against the centre of their
    // object block. Polylines, multipoints and collections pass false and carry a
    // compressionOrigin of their own.
    ObjHeader(GeomType type, int id, bool blockCentreObject);
    virtual ~ObjHeader();
    virtual int writeObj(ObjectBlock &block) const;
    virtual int readObj(ObjectBlock &block);
    // Does nothing unless overridden, so a pen can be given to any object without asking its kind.
    // A collection does not override it: its region and polyline pens are set directly.
    virtual void setPenId(uint8_t) {}
    virtual void setBrushId(uint8_t) {}

    static std::unique_ptr<ObjHeader> newObj(GeomType type, int id);
    static std::unique_ptr<ObjHeader> readNextObj(ObjectBlock &block, const HeaderBlock &header);

    int writeObjTypeAndId(ObjectBlock &block) const;
    void setMBR(const Bounds<int> &b) { mbr = normalized(b); }

    GeomType geomType() const { return GeomType(type); }
    const GeomTypeInfo &info() const { return geomTypeInfo(type); }
    ObjKind kind() const { return info().objKind(); }
    bool isCompressedType() const { return info().compressed; }
    // Codes come in threes, so 14 gives 14 / 3 * 3 + 1 = 13, and 13 gives 13 again. Not meant for
    // GeomNone, where 0 would become 1, a symbol.
    GeomType compressedType() const { return GeomType((type / 3) * 3 + 1); }
    // Changes the code only; points already held in the object keep their full values.
    void setCompressedType() { type = uint8_t(compressedType()); }
    GeomType uncompressedType() const { return GeomType((type / 3) * 3 + 2); }
    void setUncompressed() { type = uint8_t(uncompressedType()); }
    // This test and the next three compare the table's kind rather than the code, so one answer
    // can cover several codes.
    bool isSimpleLine() const { return kind() == ObjKind::Line; }
    bool isSimplePolyLine() const { return kind() == ObjKind::Polyline; }
    bool isRegion() const { return kind() == ObjKind::Region; }
    bool isRoundRect() const { return kind() == ObjKind::RoundRect; }
    bool is800MultiPoint() const { return type == GeomV800MultiPointC || type == GeomV800MultiPoint; }
    // True for codes 61, 62, 64 and 65 only; the multipoints and collections of the same
    // generation are left out.
    bool hasIntSections() const
    {
        return type == GeomV800RegionC || type == GeomV800Region || type == GeomV800MultiPlineC
            || type == GeomV800MultiPline;
    }
    // A compressed point is two 16-bit offsets from the centre, so around a centre x of 100000
    // only 67232 to 132767 can be stored.
    bool canBeCompressed(Point2D<int> centre) const;
    // Needs both the low bit of blockCentre and a compressed code, so it changes its answer when
    // the type is switched.
    bool hasBlockCompression() const { return (blockCentre & 1) && isCompressedType(); }
    GeomType estimateType(ObjectBlock &block) const;
    void fixType(ObjectBlock &block);

    // Shares one byte with compressionRequest and can hold 0 to 127; codes from 72 up fall back to
    // the invalid table entry in info().
    uint8_t type : 7;
    uint8_t compressionRequest : 1;
    uint8_t blockCentre = 0;
    // Object ids count from 1 in the ID file, and the window walk of ObjectBlock skips records
    // numbered 0.
    int id = 0;
    Bounds<int> mbr;

protected:
    // Reads or writes a point relative to the block centre when the code is compressed.
    int readPoint(ObjectBlock &block, Point2D<int> &p) const;
    int writePoint(ObjectBlock &block, const Point2D<int> &p) const;
};

// The object that reads objects one after another (for their MBR, or whole):
// symbols set every field they are read into, so one object serves all
// symbols of its type; other kinds get a fresh object for each read.
class MbrProbe
{
public:
    // The probe keeps ownership, and a later call may refill or replace the object, so finish with
    // the pointer before asking again.
    ObjHeader *object(GeomType type, int id);

private:
    std::unique_ptr<ObjHeader> m_object;
};

// Takes no bytes from the block and adds none; both calls report success.
class ObjNone : public ObjHeader
{
public:
    explicit ObjNone(int objId) : ObjHeader(GeomNone, objId, true) {}
    int writeObj(ObjectBlock &) const override { return 0; }
    int readObj(ObjectBlock &) override { return 0; }
};

// MbrProbe reuses symbol objects, so a field added here or in a derived symbol must be set on each
// readObj, or it keeps the value of the symbol read before.
class ObjPoint : public ObjHeader
{
public:
    ObjPoint(GeomType objType, int objId) : ObjHeader(objType, objId, true) {}
    int writeObj(ObjectBlock &block) const override;
    int readObj(ObjectBlock &block) override;

    Point2D<int> point;
    uint8_t symbolId = 0;
};

class ObjFontPoint : public ObjPoint
{
public:
    using ObjPoint::ObjPoint;
    int writeObj(ObjectBlock &block) const override;
    int readObj(ObjectBlock &block) override;

    uint8_t pointSize = 0;
    int fontStyle = 0;
    int rgbColor = 0;
    int angle = 0; // tenths of a degree
    uint8_t fontId = 0;
};

class ObjCustomPoint : public ObjPoint
{
public:
    using ObjPoint::ObjPoint;
    int writeObj(ObjectBlock &block) const override;
    int readObj(ObjectBlock &block) override;

    uint8_t unknownByte = 0;
    uint8_t customStyle = 0;
    uint8_t fontId = 0;
};

class ObjLine : public ObjHeader
{
public:
    ObjLine(GeomType objType, int objId) : ObjHeader(objType, objId, true) {}
    int writeObj(ObjectBlock &block) const override;
    int readObj(ObjectBlock &block) override;
    void setPenId(uint8_t pen) override { penId = pen; }

    Point2D<int> start;
    Point2D<int> end;
    uint8_t penId = 0;
};

class ObjArc : public ObjHeader
{
public:
    ObjArc(GeomType objType, int objId) : ObjHeader(objType, objId, true) {}
    int writeObj(ObjectBlock &block) const override;
    int readObj(ObjectBlock &block) override;
    void setPenId(uint8_t pen) override { penId = pen; }

    int startAngle = 0;
    int endAngle = 0;
    // Bounds of the whole ellipse, kept apart from the inherited mbr because the arc may cover
    // only part of it.
    Bounds<int> ellipseMbr;
    uint8_t penId = 0;
};

// Has no points of its own: the shape is the inherited mbr, and the type code tells which figure
// is drawn in it.
class ObjRectangular : public ObjHeader
{
public:
    ObjRectangular(GeomType objType, int objId) : ObjHeader(objType, objId, true) {}
    int writeObj(ObjectBlock &block) const override;
    int readObj(ObjectBlock &block) override;
    void setPenId(uint8_t pen) override { penId = pen; }
    void setBrushId(uint8_t brush) override { brushId = brush; }

    int cornerWidth = 0;
    int cornerHeight = 0;
    uint8_t penId = 0;
    uint8_t brushId = 0;
};

class ObjHeaderWithCoord : public ObjHeader
{
public:
    using ObjHeader::ObjHeader;
    // Returns the data by value, and CoordBuf can only be moved, so the caller owns it. The object
    // stays unchanged while the block's position moves.
    virtual CoordBuf readCoordBlock(CoordBlock &block) const = 0;
    void setCoordBlock(int address, int size)
    {
        coordBlockPtr = address;
        coordDataSize = size;
    }

    int coordBlockPtr = 0;
    int coordDataSize = 0;
};

class ObjText : public ObjHeaderWithCoord
{
public:
    ObjText(GeomType objType, int objId) : ObjHeaderWithCoord(objType, objId, true) {}
    int writeObj(ObjectBlock &block) const override;
    int readObj(ObjectBlock &block) override;
    void setPenId(uint8_t pen) override { penId = pen; }
    CoordBuf readCoordBlock(CoordBlock &block) const override;

    int textFlags = 0; // justification, line spacing and label-line flags
    int angle = 0;     // tenths of a degree
    int fontStyle = 0;
    int fgColor = 0;
    int bgColor = 0;
    Point2D<int> lineEnd;
    int height = 0;
    uint8_t fontId = 0;
    uint8_t penId = 0;
};

// For objects whose vertices lie in coordinate blocks, where the origin belongs to the object and
// not to the object block.
class ObjCompressed : public ObjHeaderWithCoord
{
public:
    using ObjHeaderWithCoord::ObjHeaderWithCoord;
    void setCompressionOrigin(Point2D<int> origin);

    Point2D<int> compressionOrigin;
};

class ObjWithCentroid : public ObjCompressed
{
public:
    using ObjCompressed::ObjCompressed;
    int readLabel(ObjectBlock &block);

    Point2D<int> label;

protected:
    int writeLabel(ObjectBlock &block) const;
};

class ObjPolyline : public ObjWithCentroid
{
public:
    ObjPolyline(GeomType objType, int objId) : ObjWithCentroid(objType, objId, false) {}
    int writeObj(ObjectBlock &block) const override;
    int readObj(ObjectBlock &block) override;
    void setPenId(uint8_t pen) override { penId = pen; }
    void setBrushId(uint8_t brush) override { brushId = brush; }
    CoordBuf readCoordBlock(CoordBlock &block) const override;

    int numLineSections = 0;
    uint8_t penId = 0;
    uint8_t brushId = 0;
    bool smooth = false;
};

// The symbol of multipoints and collections.
class ObjMultiPointBase
{
public:
    int readRendition(ObjectBlock &block);
    int readRendition2(ObjectBlock &block);
    int writeRendition(ObjectBlock &block) const;
    int writeRendition2(ObjectBlock &block) const;

    uint8_t symbolKind = 0; // 0 symbol of the 3.0 set, 1 font symbol, 2 picture symbol
    uint8_t styleBytes[2] = {};
    uint8_t fontStyle = 0;
    int rgbColor = 0;
    // Whole degrees as a float, unlike ObjFontPoint and ObjText: 45 degrees is 45.0 here but 450
    // there.
    float angle = 0; // degrees
    uint8_t customStyle = 0;
    uint8_t toolIndex = 0;
};

// The second base has no virtual destructor, so objects must be owned through the ObjHeader side.
class ObjMultiPoint : public ObjWithCentroid, public ObjMultiPointBase
{
public:
    ObjMultiPoint(GeomType objType, int objId) : ObjWithCentroid(objType, objId, false) {}
    int writeObj(ObjectBlock &block) const override;
    int readObj(ObjectBlock &block) override;
    CoordBuf readCoordBlock(CoordBlock &block) const override;

    int numPoints = 0;
};

class ObjCollection : public ObjCompressed, public ObjMultiPointBase
{
public:
    ObjCollection(GeomType objType, int objId) : ObjCompressed(objType, objId, false) {}
    int writeObj(ObjectBlock &block) const override;
    int readObj(ObjectBlock &block) override;
    CoordBuf readCoordBlock(CoordBlock &block) const override;

    // Sizes without the 2 bytes per section that the record adds.
    int regionDataSize = 0;
    int polylineDataSize = 0;
    int mpointDataSize = 0;
    int numMultiPoints = 0;
    // These counts enter the sizes in the record: a regionDataSize of 100 with 3 sections is
    // stored as 100 + 2 * 3 = 106.
    int numRegSections = 0;
    int numPLineSections = 0;
    uint8_t multiPointSymbolId = 0;
    uint8_t regionPenId = 0;
    uint8_t polylinePenId = 0;
    uint8_t regionBrushId = 0;

private:
    int miniHeaderSize(bool withSectionCount) const;
};

} // namespace norvia::mimap
