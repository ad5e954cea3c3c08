#pragma once
// The read side of one MAP/ID pair: the file's coordinate system from its
// header, the integer grid installed as the engine's conversion, ids walked
// under the R-tree filter and an optional fine filter, and the current
// object as geometry with style.

#include <norvia/map/GeometryWithRender.h>
#include <norvia/map/MapFile.h>
#include <norvia/map/MapObjectReader.h>
#include <norvia/mimap/ObjHeader.h>

#include <norvia/dp/GeoRect.h>

#include <functional>
#include <memory>
#include <vector>

namespace norvia::mimap {
class HeaderBlock;
struct TABProjInfo;
} // namespace norvia::mimap

namespace norvia::map {

class MapReadFile : public MapFile
{
public:
    using FineFilter = std::function<bool(const GeometryWithRender &)>;

    explicit MapReadFile(const QString &path);
    MapReadFile(MapReadFile &&other) noexcept = default;
    ~MapReadFile() override;

    void open() override;
    void cleanup() override;

    // Before open(): the files are mapped into memory, for a table nothing
    // writes while it is open.
    void setMemoryMapped(bool mapped) { m_access.memoryMapped = mapped; }
    void setDataCoordSystem(const std::shared_ptr<cs::CoordSystem> &cs) { m_dataCoordSystem = cs; }
    std::shared_ptr<cs::CoordSystem> nativeCoordSystem() const { return m_nativeCoordSystem; }
    std::shared_ptr<cs::CoordSystem> getCoordSystem(const mimap::HeaderBlock &header);
    std::shared_ptr<cs::CoordSystem> coordSystemForTabInfo(const mimap::TABProjInfo &info, const QRectF &rect);

    bool setSpatialFilter(const dp::GeoRect &rect);
    bool setSpatialFilter(const QRectF &rect);
    bool clearSpatialFilter();
    QRectF spatialFilter() const;
    void resetFineFilter(FineFilter filter);
    void setFineFilterAny();

    // The window walk split for several readers (see mimap::SpatialFile::windowObjectBlocks).
    std::vector<int> windowObjectBlocks();
    int windowIds(const int *blocks, std::size_t count, std::vector<int> &ids) const;

    int getNextFeatureId(int id);
    int getNextFeatureId(int id, unsigned long long steps);
    GeometryWithRender readCurrGeometry() const;
    // What readCurrGeometry would give for the current object, read no further
    // than a plain point needs: its position and style (Point), another kind
    // (Other), or nothing readable (None).
    enum class PointRead { None, Point, Other };
    PointRead readCurrPoint(QPointF &at, std::shared_ptr<render::Style> &style) const;
    // What readCurrGeometry would give for a region or polyline as the layer
    // draws it: mapped to the device and thinned (Shape, see
    // MapObjectReader::readDeviceShape), another kind or a failure (Other), or
    // no object (None).
    enum class ShapeRead { None, Shape, Other };
    ShapeRead readCurrDeviceShape(const render::DeviceThinning &thinning, render::DeviceShape &shape,
                                  std::shared_ptr<render::Style> &style, PartRunner *runner = nullptr) const;
    GeometryWithRender &getCurrGeometry();
    std::shared_ptr<render::Style> getCurrStyle() const;
    QRectF currFeatureBoundingRect() const;
    QRectF getCurrentGeometryRect() const;
    QRectF csRect() const;
    std::vector<int> contentTypes() const;
    bool isVersionActual() const;
    bool isActual() const { return true; }
    void actualize() {}

    MapObjectReader *reader() const { return m_reader.get(); }

private:
    GeometryWithRender m_current;
    int m_currentId = -1;
    bool m_acceptAll = false;
    FineFilter m_fineFilter;
    std::unique_ptr<MapObjectReader> m_reader;
    // The header of the object read last: symbols of one type in a row share it.
    mutable mimap::MbrProbe m_header;
    std::shared_ptr<cs::CoordSystem> m_dataCoordSystem;
    std::shared_ptr<cs::CoordSystem> m_nativeCoordSystem;
};

} // namespace norvia::map
