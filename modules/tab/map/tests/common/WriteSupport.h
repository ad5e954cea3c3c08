#pragma once
// Test-side helpers of the write access: a TAB shell made by GDAL whose MAP
// and ID we replace, writing a list of objects into it, and reading it back
// through GDAL.

#include <norvia/cs/CoordSystem.h>
#include <norvia/geometry/Geometry.h>
#include <norvia/map/MapWriteFile.h>
#include <norvia/render/Style.h>
#include <norvia/testing/GdalPeer.h>
#include <norvia/testing/TestSupport.h>

#include <ogr_srs_api.h>

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QRectF>

#include <map>
#include <memory>
#include <vector>

namespace norvia::testing {

// The non-earth system of the shells, with the same bounds as their MAP header.
inline const QString NonEarthClause = QStringLiteral("CoordSys NonEarth Units \"m\" Bounds (0, 0) (100000, 100000)");
inline const QRectF NonEarthBounds(0, 0, 100000, 100000);

// A TAB table of `count` records without geometry made by GDAL.
inline QString gdalTabShell(int count)
{
    const QString tab = newScratchDir() + "/shell.tab";
    const handles::OgrSpatialReference srs(OSRNewSpatialReference(nullptr));
    OSRSetLocalCS(srs.get(), "Nonearth");
    OSRSetLinearUnits(srs.get(), "Meter", 1.0);
    GdalTableSpec spec;
    spec.layerName = "shell";
    spec.srs = srs.get();
    spec.layerOptions << QStringLiteral("BOUNDS=0,0,100000,100000");
    spec.fields = {{"n", OFTInteger}};
    std::vector<GdalFeatureSpec> features;
    for (int i = 1; i <= count; ++i)
        features.push_back({{QString::number(i)}, nullptr});
    EXPECT_TRUE(writeGdalTable(tab, spec, std::move(features)));
    return tab;
}

inline QString mapOf(const QString &tab) { return QString(tab).replace(".tab", ".map"); }

struct StyledGeometry
{
    std::shared_ptr<geometry::Geometry> geometry;
    std::shared_ptr<render::Style> style;
};

// Writes the objects under ids 1, 2, ... into a new MAP file.
inline void writeObjects(const QString &map, const std::shared_ptr<cs::CoordSystem> &cs,
                         const std::vector<StyledGeometry> &objects, int lowestVersion = 300,
                         bool compression = true)
{
    map::MapWriteFile file(QFileInfo(map), cs, NonEarthBounds);
    file.setLoVersionMapFile(lowestVersion);
    file.setTreeProperties(mimap::rtree::MapTreeProperties(compression ? 0x0E : 0x2E));
    file.open();
    int id = 0;
    for (const StyledGeometry &o : objects)
        file.writeGeometry(o.geometry, o.style, ++id);
    file.sync();
    file.close();
}

// The features of a TAB table as GDAL reads them, by id.
class GdalFeatures
{
public:
    explicit GdalFeatures(const QString &tab, const QRectF *window = nullptr) : m_peer(tab)
    {
        if (!m_peer.isOpen())
            return;
        OGRLayerH layer = m_peer.layer();
        if (window)
            OGR_L_SetSpatialFilterRect(layer, window->left(), window->top(), window->right(), window->bottom());
        while (handles::OgrFeature f{OGR_L_GetNextFeature(layer)}) {
            const int id = int(OGR_F_GetFID(f.get()));
            m_features[id] = std::move(f);
        }
    }

    bool isOpen() const { return m_peer.dataset(); }
    size_t size() const { return m_features.size(); }
    OGRGeometryH geometry(int id) const { return OGR_F_GetGeometryRef(m_features.at(id).get()); }
    OGRwkbGeometryType type(int id) const { return wkbFlatten(OGR_G_GetGeometryType(geometry(id))); }
    QString style(int id) const { return QString::fromUtf8(OGR_F_GetStyleString(m_features.at(id).get())); }
    QString wkt(int id) const { return gdalWkt(geometry(id)); }
    // Ids of the features that have a geometry.
    std::vector<int> ids() const
    {
        std::vector<int> out;
        for (const auto &f : m_features)
            if (OGR_F_GetGeometryRef(f.second.get()))
                out.push_back(f.first);
        return out;
    }

private:
    GdalPeer m_peer;
    std::map<int, handles::OgrFeature> m_features;
};

} // namespace norvia::testing
