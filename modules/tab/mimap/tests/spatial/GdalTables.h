#pragma once
// TAB tables written by GDAL for the spatial-file tests, and window queries
// answered by GDAL. Coordinates are whole numbers in a non-earth plane of
// 0..100000 so that they sit exactly on the MAP grid.

#include <norvia/testing/GdalPeer.h>

#include <QPointF>
#include <QRectF>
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

inline handles::OgrGeometry makeGeometry(const Shape &s)
{
    if (s.point())
        return norvia::testing::gdalPoint(s.xmin, s.ymin);
    handles::OgrGeometry ring(OGR_G_CreateGeometry(wkbLinearRing));
    const double xs[] = {s.xmin, s.xmin, s.xmax, s.xmax, s.xmin};
    const double ys[] = {s.ymin, s.ymax, s.ymax, s.ymin, s.ymin};
    for (int i = 0; i < 5; ++i)
        OGR_G_AddPoint_2D(ring.get(), xs[i], ys[i]);
    handles::OgrGeometry poly(OGR_G_CreateGeometry(wkbPolygon));
    OGR_G_AddGeometryDirectly(poly.get(), ring.release());
    return poly;
}

// indexMode "QUICK" or "OPTIMIZED"; shapes without geometry when `geometry` is false.
inline bool writeGdalTable(const QString &path, const std::vector<Shape> &shapes, const char *indexMode,
                           bool geometry = true)
{
    norvia::testing::GdalTableSpec spec;
    spec.layerName = "shapes";
    spec.datasetOptions << QStringLiteral("SPATIAL_INDEX_MODE=") + QLatin1String(indexMode);
    spec.layerOptions << QStringLiteral("BOUNDS=0,0,100000,100000");
    spec.fields = {{"n", OFTInteger}};
    std::vector<norvia::testing::GdalFeatureSpec> features;
    for (const Shape &s : shapes)
        features.push_back({{QString::number(s.fid)}, geometry ? makeGeometry(s) : nullptr});
    return norvia::testing::writeGdalTable(path, spec, std::move(features));
}

class GdalTable
{
public:
    explicit GdalTable(const QString &path, bool update = false)
        : m_peer(path, update ? norvia::testing::GdalAccess::Update : norvia::testing::GdalAccess::ReadOnly)
    {
    }

    bool ok() const { return m_peer.isOpen(); }
    GIntBig count() { return m_peer.count(); }

    std::set<int> window(double x0, double y0, double x1, double y1)
    {
        return idsWithGeometry(m_peer.window(QRectF(QPointF(x0, y0), QPointF(x1, y1))));
    }

    // Ids of the features that have a geometry.
    std::set<int> all() { return idsWithGeometry(m_peer.rows()); }

    // Every feature that has a geometry, with its envelope.
    std::vector<Shape> envelopes()
    {
        std::vector<Shape> r;
        for (const norvia::testing::GdalRow &row : m_peer.rows())
            if (row.hasGeometry())
                r.push_back(shapeOf(row.fid, row.envelope));
        return r;
    }

    // The envelope of feature fid; false without geometry.
    bool envelope(int fid, Shape &s)
    {
        const handles::OgrFeature f(OGR_L_GetFeature(m_peer.layer(), fid));
        OGRGeometryH g = f ? OGR_F_GetGeometryRef(f.get()) : nullptr;
        if (!g)
            return false;
        OGREnvelope e;
        OGR_G_GetEnvelope(g, &e);
        s = shapeOf(fid, e);
        return true;
    }

    bool remove(int fid) { return OGR_L_DeleteFeature(m_peer.layer(), fid) == OGRERR_NONE; }

private:
    static Shape shapeOf(long long fid, const OGREnvelope &e) { return {int(fid), e.MinX, e.MinY, e.MaxX, e.MaxY}; }
    static std::set<int> idsWithGeometry(const std::vector<norvia::testing::GdalRow> &rows)
    {
        std::set<int> ids;
        for (const norvia::testing::GdalRow &row : rows)
            if (row.hasGeometry())
                ids.insert(int(row.fid));
        return ids;
    }

    norvia::testing::GdalPeer m_peer;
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
