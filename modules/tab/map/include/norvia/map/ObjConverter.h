#pragma once
// Turns one geometry with its style into one MAP object: the choice of the
// object type code and the layout of the object's coordinate data.

#include <norvia/mimap/CoordBlock.h>
#include <norvia/mimap/ObjHeader.h>
#include <norvia/mimap/Types.h>

#include <QPointF>
#include <QRectF>

#include <cstdint>
#include <memory>
#include <vector>

namespace norvia {
namespace geometry {
class Geometry;
class PolygonImpl;
} // namespace geometry
namespace render {
class Style;
}
} // namespace norvia

namespace norvia::mimap {
class SpatialFile;
}

namespace norvia::map {

class ObjConverter
{
public:
    // Where the coordinates of an object are compressed around.
    enum Compression { Uncompressed = 0, BlockCentre = 1, OwnCentre = 2 };

    ObjConverter() = default;

    // Chooses the uncompressed type code for the geometry; `lowestVersion` is
    // the lowest MAP version the file may be written with.
    ObjConverter &setCode(std::shared_ptr<geometry::Geometry> geometry, std::shared_ptr<render::Style> style,
                          int lowestVersion, bool compressionAllowed);

    int code() const { return int(m_word & CodeMask); }
    bool needCentroid() const { return m_word & NeedCentroidBit; }
    bool isMulti() const { return m_word & MultiBit; }
    bool isCollection() const { return m_word & CollectionBit; }
    int compression() const { return int((m_word >> CompressionShift) & 3); }

    // Normalises a point style and sets the matching point code.
    void setPointStyle(std::shared_ptr<render::Style> style);

    void setCentroid(const QPointF &centroid) { m_centroid = centroid; }
    QPointF centroid() const { return m_centroid; }
    QRectF boundingRect() const;
    const std::shared_ptr<geometry::Geometry> &geometry() const { return m_geometry; }
    const std::shared_ptr<render::Style> &style() const { return m_style; }

    // Grid position of the point geometry; `toPoint` answers the undefined
    // point for anything that is not a convertible point object.
    mimap::Point2D<int> point(mimap::SpatialFile &file) const;
    mimap::Point2D<int> toPoint(mimap::SpatialFile &file) const;

    // Writes the object of `code()` into the header and the current coordinate
    // block; releases geometry and style.
    int writeRegular(mimap::SpatialFile &file, mimap::ObjHeader &header);

    int writePoint(mimap::SpatialFile &file, const mimap::Point2D<int> &p, mimap::ObjHeader &record) const;
    int writeFontPoint(mimap::SpatialFile &file, const mimap::Point2D<int> &p, mimap::ObjHeader &record) const;
    int writeCustomPoint(mimap::SpatialFile &file, const mimap::Point2D<int> &p, mimap::ObjHeader &record) const;
    int writeObjLine(mimap::SpatialFile &file, mimap::ObjLine &record) const;
    int writeObjPolyline(mimap::SpatialFile &file, mimap::ObjPolyline &record) const;
    int writeObjMultiPolyline(mimap::SpatialFile &file, mimap::ObjPolyline &record) const;
    int writePolygon(mimap::SpatialFile &file, mimap::ObjPolyline &record) const;
    int writeObjMultiPoint(mimap::SpatialFile &file, mimap::ObjMultiPoint &record) const;
    void writeMultiPointStyle(mimap::SpatialFile &file, mimap::ObjMultiPointBase &block) const;
    int writeRectangle(mimap::SpatialFile &file, mimap::ObjRectangular &record) const;
    int writeArc(mimap::SpatialFile &file, mimap::ObjArc &record) const;
    int writeObjText(mimap::SpatialFile &file, mimap::ObjText &record) const;
    int writeText(mimap::SpatialFile &file, mimap::ObjText &record) const;
    int writeCollection(mimap::SpatialFile &file, mimap::ObjCollection &record) const;

private:
    static constexpr uint32_t CodeMask = 0x7f;
    static constexpr uint32_t NeedCentroidBit = 1u << 7;
    static constexpr uint32_t MultiBit = 1u << 8;
    static constexpr uint32_t CollectionBit = 1u << 9;
    static constexpr int CompressionShift = 10;

    void setCodeBits(int code) { m_word = (m_word & ~CodeMask) | (uint32_t(code) & CodeMask); }
    void setFlag(uint32_t bit, bool on) { m_word = on ? (m_word | bit) : (m_word & ~bit); }
    void setCompression(Compression c, bool allowed);
    // The style as the chosen code stores it.
    void normaliseStyle(std::shared_ptr<render::Style> style);

    std::shared_ptr<geometry::Geometry> m_geometry;
    std::shared_ptr<render::Style> m_style;
    QPointF m_centroid;
    uint32_t m_word = 0;
};

// The lowest MAP version that knows a type code (its section-header layout too).
int codeVersion(int code);

// Two int16 differences from the origin when there is one, else two int32.
void appendIntPoint(mimap::CoordBuf &buffer, const mimap::Point2D<int> *origin, const mimap::Point2D<int> &p);
void appendIntBounds(mimap::CoordBuf &buffer, const mimap::Point2D<int> *origin, const mimap::Bounds<int> &b);

// Vertices of the exterior ring and of the first `holes` interior rings.
int polygonVertexCount(const geometry::PolygonImpl &polygon, int holes);

// One section (line or ring) as its header describes it.
struct SectionHeader
{
    int numVertices = 0;
    int numHoles = 0;
    mimap::Bounds<int> bounds;
};

// Size that the data offsets count per section header (not the stored width).
inline int sectionHeaderStride(int version) { return version < 450 ? 24 : 28; }
// Offset of section `index` from the start of the coordinate data: headers
// count `sectionHeaderStride` and vertices 8 bytes, compressed or not.
int64_t sectionDataOffset(int version, int numSections, const std::vector<SectionHeader> &sections, int index);
// Appends the headers of all sections in the layout of `version`.
void appendSectionHeaders(mimap::CoordBuf &buffer, const mimap::Point2D<int> *origin, int version,
                          const std::vector<SectionHeader> &sections);

// The compression origin of an object that compresses around its own bounds,
// or nothing when a coordinate would not fit into int16 around the centre.
bool ownCompressionCentre(const mimap::Bounds<int> &bounds, mimap::Point2D<int> &centre);

// Arc angles in degrees as the file stores them for the quadrant of its header.
std::pair<double, double> storedArcAngles(double start, double end, int quadrant);
// Degrees as rounded tenths, halves away from zero.
int tenthsOfDegree(double degrees);

} // namespace norvia::map
