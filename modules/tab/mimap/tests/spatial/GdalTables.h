#pragma once
// TAB tables written by GDAL for the spatial-file tests, and window queries
// answered by GDAL. Coordinates are whole numbers in a non-earth plane of
// 0..100000 so that they sit exactly on the MAP grid.

#include <gdal.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>

#include <QString>

#include <random>
#include <set>
#include <vector>

namespace norvia::mimap::testing {

struct Shape
{
    int fid = 0;
    double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
    bool point() const { return xmin == xmax && ymin == ymax; }
};

constexpr double PlaneSize = 100000;

// Every tenth shape is a square, the rest are points.
inline std::vector<Shape> randomShapes(int n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> coord(0, int(PlaneSize) - 200);
    std::uniform_int_distribution<int> side(1, 150);
    std::vector<Shape> shapes;
    for (int i = 1; i <= n; ++i) {
        const double x = coord(rng), y = coord(rng);
        const double s = i % 10 == 0 ? side(rng) : 0;
        shapes.push_back({i, x, y, x + s, y + s});
    }
    return shapes;
}

inline OGRGeometryH makeGeometry(const Shape &s)
{
    if (s.point()) {
        OGRGeometryH p = OGR_G_CreateGeometry(wkbPoint);
        OGR_G_SetPoint_2D(p, 0, s.xmin, s.ymin);
        return p;
    }
    OGRGeometryH ring = OGR_G_CreateGeometry(wkbLinearRing);
    const double xs[] = {s.xmin, s.xmin, s.xmax, s.xmax, s.xmin};
    const double ys[] = {s.ymin, s.ymax, s.ymax, s.ymin, s.ymin};
    for (int i = 0; i < 5; ++i)
        OGR_G_AddPoint_2D(ring, xs[i], ys[i]);
    OGRGeometryH poly = OGR_G_CreateGeometry(wkbPolygon);
    OGR_G_AddGeometryDirectly(poly, ring);
    return poly;
}

// indexMode "QUICK" or "OPTIMIZED"; shapes without geometry when `geometry` is false.
inline bool writeGdalTable(const QString &path, const std::vector<Shape> &shapes, const char *indexMode,
                           bool geometry = true)
{
    GDALDriverH driver = GDALGetDriverByName("MapInfo File");
    const QByteArray modeOption = QByteArray("SPATIAL_INDEX_MODE=") + indexMode;
    const char *dsOptions[] = {modeOption.constData(), nullptr};
    GDALDatasetH ds = GDALCreate(driver, path.toUtf8().constData(), 0, 0, 0, GDT_Unknown, const_cast<char **>(dsOptions));
    if (!ds)
        return false;
    const char *layerOptions[] = {"BOUNDS=0,0,100000,100000", nullptr};
    OGRLayerH layer = GDALDatasetCreateLayer(ds, "shapes", nullptr, wkbUnknown, const_cast<char **>(layerOptions));
    OGRFieldDefnH field = OGR_Fld_Create("n", OFTInteger);
    OGR_L_CreateField(layer, field, TRUE);
    OGR_Fld_Destroy(field);
    for (const Shape &s : shapes) {
        OGRFeatureH f = OGR_F_Create(OGR_L_GetLayerDefn(layer));
        OGR_F_SetFieldInteger(f, 0, s.fid);
        if (geometry)
            OGR_F_SetGeometryDirectly(f, makeGeometry(s));
        const bool created = OGR_L_CreateFeature(layer, f) == OGRERR_NONE;
        OGR_F_Destroy(f);
        if (!created) {
            GDALClose(ds);
            return false;
        }
    }
    GDALClose(ds);
    return true;
}

class GdalTable
{
public:
    explicit GdalTable(const QString &path, bool update = false)
    {
        ds = GDALOpenEx(path.toUtf8().constData(), GDAL_OF_VECTOR | (update ? GDAL_OF_UPDATE : 0), nullptr, nullptr,
                        nullptr);
        layer = ds ? GDALDatasetGetLayer(ds, 0) : nullptr;
    }
    ~GdalTable()
    {
        if (ds)
            GDALClose(ds);
    }
    GdalTable(const GdalTable &) = delete;
    GdalTable &operator=(const GdalTable &) = delete;

    bool ok() const { return layer != nullptr; }
    GIntBig count() { return OGR_L_GetFeatureCount(layer, TRUE); }

    std::set<int> window(double x0, double y0, double x1, double y1)
    {
        OGR_L_SetSpatialFilterRect(layer, x0, y0, x1, y1);
        std::set<int> ids = all();
        OGR_L_SetSpatialFilter(layer, nullptr);
        return ids;
    }

    // Ids of the features that have a geometry (under the current filter).
    std::set<int> all()
    {
        std::set<int> ids;
        OGR_L_ResetReading(layer);
        while (OGRFeatureH f = OGR_L_GetNextFeature(layer)) {
            if (OGR_F_GetGeometryRef(f))
                ids.insert(int(OGR_F_GetFID(f)));
            OGR_F_Destroy(f);
        }
        return ids;
    }

    // Every feature that has a geometry, with its envelope.
    std::vector<Shape> envelopes()
    {
        std::vector<Shape> r;
        OGR_L_ResetReading(layer);
        while (OGRFeatureH f = OGR_L_GetNextFeature(layer)) {
            if (OGRGeometryH g = OGR_F_GetGeometryRef(f)) {
                OGREnvelope e;
                OGR_G_GetEnvelope(g, &e);
                r.push_back({int(OGR_F_GetFID(f)), e.MinX, e.MinY, e.MaxX, e.MaxY});
            }
            OGR_F_Destroy(f);
        }
        return r;
    }

    // The envelope of feature fid; false without geometry.
    bool envelope(int fid, Shape &s)
    {
        OGRFeatureH f = OGR_L_GetFeature(layer, fid);
        if (!f)
            return false;
        OGRGeometryH g = OGR_F_GetGeometryRef(f);
        if (g) {
            OGREnvelope e;
            OGR_G_GetEnvelope(g, &e);
            s = {fid, e.MinX, e.MinY, e.MaxX, e.MaxY};
        }
        OGR_F_Destroy(f);
        return g != nullptr;
    }

    bool remove(int fid) { return OGR_L_DeleteFeature(layer, fid) == OGRERR_NONE; }

private:
    GDALDatasetH ds = nullptr;
    OGRLayerH layer = nullptr;
};

inline std::set<int> bruteForce(const std::vector<Shape> &shapes, const std::set<int> &deleted, double x0, double y0,
                                double x1, double y1)
{
    std::set<int> ids;
    for (const Shape &s : shapes)
        if (!deleted.count(s.fid) && s.xmin <= x1 && s.xmax >= x0 && s.ymin <= y1 && s.ymax >= y0)
            ids.insert(s.fid);
    return ids;
}

struct Window
{
    double x0, y0, x1, y1;
};

// Whole-number windows from about 0.01 % to 10 % (by default) of the plane;
// `largestSide` is the largest side as a fraction of the plane's.
inline std::vector<Window> randomWindows(int n, unsigned seed, double largestSide = 0.32)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> fraction(0.01, largestSide);
    std::uniform_real_distribution<double> at(0, 1);
    std::vector<Window> r;
    for (int i = 0; i < n; ++i) {
        const double w = std::floor(PlaneSize * fraction(rng)), h = std::floor(PlaneSize * fraction(rng));
        const double x = std::floor((PlaneSize - w) * at(rng)), y = std::floor((PlaneSize - h) * at(rng));
        r.push_back({x, y, x + w, y + h});
    }
    return r;
}

} // namespace norvia::mimap::testing
