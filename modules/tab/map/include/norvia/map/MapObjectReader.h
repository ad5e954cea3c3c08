#pragma once
// Turns one object of a MAP file into a geometry with its style. Pens,
// brushes and 3.0 symbols become one style object per tool index; equal
// font, picture and collection styles are folded through a style cache.

#include <norvia/map/GeometryWithRender.h>
#include <norvia/map/MapObjectSource.h>
#include <norvia/mimap/CoordBlock.h>

#include <QRectF>
#include <QString>

#include <array>
#include <list>
#include <map>
#include <memory>
#include <vector>

namespace norvia::cs {
class CoordSystem;
}

namespace norvia::render {
class DeviceShape;
class DeviceThinning;
}

namespace norvia::geometry {
class PointImpl;
class LinearRingImpl;
class LineStringImpl;
}

namespace norvia::mimap {
class SpatialFile;
class CoordBlock;
class ObjHeader;
class ObjPolyline;
class ObjFontPoint;
class ObjCustomPoint;
class ObjMultiPointBase;
class ObjCollection;
class ObjText;
} // namespace norvia::mimap

namespace norvia {

class TorvelLineStyle;
class TorvelFillStyle;
class Torvel3SymbolStyle;
class TorvelPolygonStyle;
class TorvelCollectionStyle;
class FontSymbolStyle;
class PictureSymbolStyle;
class OverrideTorvelTextStyle;

} // namespace norvia

namespace norvia::map {

class PartRunner;

class MapObjectReader
{
public:
    explicit MapObjectReader(std::shared_ptr<cs::CoordSystem> cs);
    virtual ~MapObjectReader();
    MapObjectReader(const MapObjectReader &) = delete;
    MapObjectReader &operator=(const MapObjectReader &) = delete;

    // The object whose record has been read; failures give an empty result and log records.
    virtual GeometryWithRender readGeometry(mimap::SpatialFile *file, const mimap::ObjHeader &header);
    // The style alone; empty for texts and kinds without style.
    virtual std::shared_ptr<render::Style> readStyle(mimap::SpatialFile *file, const mimap::ObjHeader &header);

    // For a plain point (symbol, font or custom symbol) its position and
    // style as readGeometry gives them, without making the geometry; false
    // for any other kind.
    bool readPoint(mimap::SpatialFile *file, const mimap::ObjHeader &header, QPointF &at,
                   std::shared_ptr<render::Style> &style);

    // For a region or a polyline, its geometry as readGeometry gives it
    // mapped to the device and thinned as the layer maps and thins it, made
    // straight from the file's vertices into the flat shape (no geometry;
    // polygons the thinning leaves out are not converted), with its style;
    // false for other kinds and failures. The largest regions' polygons
    // are read on the runner's threads when there is one.
    bool readDeviceShape(mimap::SpatialFile *file, const mimap::ObjHeader &header,
                         const render::DeviceThinning &thinning, render::DeviceShape &shape,
                         std::shared_ptr<render::Style> &style, PartRunner *runner = nullptr);

    // The same over any source of the file's blocks, tools and conversions.
    GeometryWithRender readGeometry(MapObjectSource *file, const mimap::ObjHeader &header);
    bool readDeviceShape(MapObjectSource *file, const mimap::ObjHeader &header, const render::DeviceThinning &thinning,
                         render::DeviceShape &shape, std::shared_ptr<render::Style> &style,
                         PartRunner *runner = nullptr);
    std::shared_ptr<render::Style> readStyle(MapObjectSource *file, const mimap::ObjHeader &header);

    // Whether a ring's last point closes it (by 12 significant digits); else
    // the first is appended.
    static bool ringClosed(const QPointF &first, const QPointF &last);

    std::shared_ptr<cs::CoordSystem> coordSystem() const { return m_cs; }
    // Vertices of polylines and regions decoded so far: what a reader that
    // hands geometries on in batches weighs them by.
    quint64 verticesRead() const { return m_verticesRead; }

    // The first cached style equal to `style`, or `style` itself, now cached.
    std::shared_ptr<render::Style> cacheStyle(std::shared_ptr<render::Style> style);
    std::shared_ptr<TorvelPolygonStyle> areaStyle(unsigned char pen, unsigned char brush) const;
    void setAreaStyle(unsigned char pen, unsigned char brush, const std::shared_ptr<TorvelPolygonStyle> &style);

    // Region sections from this many on, multiple-polyline sections from
    // this many on, are converted on worker threads.
    static constexpr int ParallelRegionSections = 1024;
    static constexpr int ParallelPolylineSections = 128;
    // Points handed out are taken back once nobody else holds them; a
    // cursor keeps fewer than this many features of one reader in flight
    // (the parallel cursor up to three chunks of 2048 rows a producer, the
    // features waiting to be read into again included).
    static constexpr int RecycledPoints = 16384;

private:
    friend class MapObjectGeometryBuilder;
    friend class MapObjectDeviceBuilder;

    // The section headers and every vertex of a region or multiple polyline
    // into m_sections and m_vertices (the first `total`).
    bool readSectionVertices(const mimap::ObjPolyline &header, mimap::CoordBlock &block, int &total);
    // The polygons of the last region's `n` sections into m_ringSpans as the
    // file groups them; the number of groups, one or more polygons.
    int groupPolygons(int n);

    std::shared_ptr<TorvelLineStyle> cachedPenStyle(MapObjectSource &file, int index);
    std::shared_ptr<TorvelFillStyle> cachedBrushStyle(MapObjectSource &file, int index);
    std::shared_ptr<Torvel3SymbolStyle> cachedSymbolStyle(MapObjectSource &file, int index);
    QString cachedFontName(MapObjectSource &file, int index);
    std::shared_ptr<TorvelPolygonStyle> polygonStyleFor(MapObjectSource &file, int pen, int brush);
    std::shared_ptr<render::Style> fontPointStyle(MapObjectSource &file, const mimap::ObjFontPoint &header);
    std::shared_ptr<PictureSymbolStyle> customPointStyle(MapObjectSource &file, int symbolIndex, int fileIndex,
                                                         int flags);
    std::shared_ptr<render::Style> multiPointSymbolStyle(MapObjectSource &file,
                                                         const mimap::ObjMultiPointBase &rendition);
    std::shared_ptr<TorvelCollectionStyle> collectionStyle(MapObjectSource &file,
                                                           const mimap::ObjCollection &header);
    std::shared_ptr<OverrideTorvelTextStyle> textStyle(MapObjectSource &file, const mimap::ObjText &header);
    static void applyFontSymbolFlags(FontSymbolStyle &style, int flags);
    static void applyPictureSymbolFlags(PictureSymbolStyle &style, int flags);
    std::shared_ptr<geometry::Geometry> makePoint(const QPointF &point);

    std::array<std::shared_ptr<TorvelLineStyle>, 256> m_pens;
    std::array<std::shared_ptr<TorvelFillStyle>, 256> m_brushes;
    std::array<std::shared_ptr<Torvel3SymbolStyle>, 256> m_symbols;
    std::array<QString, 256> m_fontNames;
    std::shared_ptr<cs::CoordSystem> m_cs;
    std::map<unsigned short, std::shared_ptr<TorvelPolygonStyle>> m_areaStyles;
    std::list<std::shared_ptr<render::Style>> m_equalStyles;
    // The grid vertices and section headers of the last region or polyline
    // read, kept (up to a bound) so the next one neither allocates nor clears
    // them anew.
    std::vector<mimap::Point2D<int>> m_vertices;
    std::vector<mimap::CoordSectionHeader> m_sections;
    // The sections of one polygon of a region: its outer ring and the holes
    // up to `end`.
    struct RingSpan
    {
        int first;
        int end;
    };
    // Each section's line of the last polyline; each polygon's sections, each
    // section's ring points and the polygon it is the outer ring of (-1 for a
    // hole), each polygon's outer point count and bounds, of the last region
    // while it was put together; emptied after it and kept likewise.
    std::vector<std::unique_ptr<geometry::LineStringImpl>> m_lines;
    std::vector<RingSpan> m_ringSpans;
    std::vector<QPolygonF> m_rings;
    std::vector<int> m_outerOf;
    std::vector<int> m_spanSizes;
    std::vector<QRectF> m_spanBounds;
    // The first section of each run a worker takes, then the section count.
    std::vector<std::size_t> m_runFirsts;
    quint64 m_verticesRead = 0;
    // The points handed out last, in a ring: one that only this ring still
    // holds is read into again instead of a new allocation.
    std::vector<std::shared_ptr<geometry::PointImpl>> m_points;
    std::size_t m_nextPoint = 0;
};

} // namespace norvia::map
