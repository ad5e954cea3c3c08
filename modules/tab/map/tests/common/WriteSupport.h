#pragma once
// Test-side helpers of the write access: a TAB shell made by GDAL whose MAP
// and ID we replace, writing a list of objects into it, and reading it back
// through GDAL.

#include <norvia/cs/CoordSystem.h>
#include <norvia/geometry/Geometry.h>
#include <norvia/map/MapWriteFile.h>
#include <norvia/render/Style.h>
#include <norvia/testing/TestSupport.h>

#include <cpl_conv.h>
#include <gdal.h>
#include <ogr_api.h>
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
    GDALAllRegister();
    const QString tab = newScratchDir() + "/shell.tab";
    GDALDriverH driver = GDALGetDriverByName("MapInfo File");
    GDALDatasetH ds = GDALCreate(driver, tab.toUtf8().constData(), 0, 0, 0, GDT_Unknown, nullptr);
    const char *options[] = {"BOUNDS=0,0,100000,100000", nullptr};
    OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
    OSRSetLocalCS(srs, "Nonearth");
    OSRSetLinearUnits(srs, "Meter", 1.0);
    OGRLayerH layer = GDALDatasetCreateLayer(ds, "shell", srs, wkbUnknown, const_cast<char **>(options));
    OGRFieldDefnH field = OGR_Fld_Create("n", OFTInteger);
    OGR_L_CreateField(layer, field, 1);
    OGR_Fld_Destroy(field);
    for (int i = 1; i <= count; ++i) {
        OGRFeatureH f = OGR_F_Create(OGR_L_GetLayerDefn(layer));
        OGR_F_SetFieldInteger(f, 0, i);
        EXPECT_EQ(OGR_L_CreateFeature(layer, f), OGRERR_NONE);
        OGR_F_Destroy(f);
    }
    GDALClose(ds);
    OSRDestroySpatialReference(srs);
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
    explicit GdalFeatures(const QString &tab, const QRectF *window = nullptr)
    {
        GDALAllRegister();
        m_ds = GDALOpenEx(tab.toUtf8().constData(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr);
        if (!m_ds)
            return;
        OGRLayerH layer = GDALDatasetGetLayer(m_ds, 0);
        if (window)
            OGR_L_SetSpatialFilterRect(layer, window->left(), window->top(), window->right(), window->bottom());
        while (OGRFeatureH f = OGR_L_GetNextFeature(layer))
            m_features[int(OGR_F_GetFID(f))] = f;
    }
    ~GdalFeatures()
    {
        for (auto &f : m_features)
            OGR_F_Destroy(f.second);
        if (m_ds)
            GDALClose(m_ds);
    }
    GdalFeatures(const GdalFeatures &) = delete;
    GdalFeatures &operator=(const GdalFeatures &) = delete;

    bool isOpen() const { return m_ds; }
    size_t size() const { return m_features.size(); }
    OGRGeometryH geometry(int id) const { return OGR_F_GetGeometryRef(m_features.at(id)); }
    OGRwkbGeometryType type(int id) const { return wkbFlatten(OGR_G_GetGeometryType(geometry(id))); }
    QString style(int id) const { return QString::fromUtf8(OGR_F_GetStyleString(m_features.at(id))); }
    QString wkt(int id) const
    {
        char *text = nullptr;
        OGR_G_ExportToWkt(geometry(id), &text);
        const QString out = QString::fromUtf8(text);
        CPLFree(text);
        return out;
    }
    // Ids of the features that have a geometry.
    std::vector<int> ids() const
    {
        std::vector<int> out;
        for (const auto &f : m_features)
            if (OGR_F_GetGeometryRef(f.second))
                out.push_back(f.first);
        return out;
    }

private:
    GDALDatasetH m_ds = nullptr;
    std::map<int, OGRFeatureH> m_features;
};

} // namespace norvia::testing
