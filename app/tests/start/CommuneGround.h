#pragma once
// The communes of the sample polygon_without_index on the program's screen:
// where their ground (Lambert-93) shows, learnt from the highlight of all of
// them, and their nodes as GDAL reads a saved copy.

#include "StartScreen.h"

#include <norvia/handles/Handles.h>

#include <QList>
#include <QPolygonF>
#include <QRectF>
#include <QStringList>

#include <cmath>
#include <functional>

#include <cpl_conv.h>
#include <gdal.h>
#include <ogr_api.h>

namespace norvia::testing::screen {

const QRgb Highlight = qRgb(0, 200, 255);

// The sample's ground: all communes, two of them, and a point inside each.
const QRectF Extent(QPointF(793947.008, 6868378.954), QPointF(809447.983, 6882013.945));
const QRectF West(QPointF(797376.943, 6870892.009), QPointF(804725.949, 6878780.978));
const QPointF WestInside(800615.8, 6874798.5);
const QRectF East(QPointF(801947.962, 6874130.992), QPointF(809447.983, 6882013.945));
const QPointF EastInside(805382.3, 6878013.0);
const QPointF Westmost(793947.008, 6868871.944);

// The bounds of the highlight's pixels in the area.
inline QRect highlightBounds(const QImage &screen, const QRect &area)
{
    QRect bounds;
    const QRect inside = area.intersected(screen.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (near(screen.pixel(x, y), Highlight, 30))
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

// Ground to screen and back, from where the outline of the whole extent shows.
class Ground
{
public:
    explicit Ground(const QRect &shown) : m_shown(shown) {}
    QPoint at(const QPointF &ground) const
    {
        const double x = m_shown.left() + (ground.x() - Extent.left()) / Extent.width() * m_shown.width();
        const double y = m_shown.bottom() - (ground.y() - Extent.top()) / Extent.height() * m_shown.height();
        return QPoint(int(std::lround(x)), int(std::lround(y)));
    }
    QPointF ground(const QPoint &screen) const
    {
        return QPointF(Extent.left() + (screen.x() - m_shown.left()) * Extent.width() / m_shown.width(),
                       Extent.top() + (m_shown.bottom() - screen.y()) * Extent.height() / m_shown.height());
    }
    // Ground units of one screen pixel.
    double pixel() const { return Extent.width() / m_shown.width(); }
    QRect rect(const QRectF &ground) const { return QRect(at(ground.topLeft()), at(ground.bottomRight())).normalized(); }

private:
    QRect m_shown;
};

struct SavedFeature
{
    OGRwkbGeometryType type = wkbUnknown;
    QPolygonF nodes;
    QStringList values; // every field's, as text
    double area = 0;
    QByteArray wkt;
    // The area GDAL finds the two share.
    double overlap(const SavedFeature &other) const
    {
        OGRGeometryH a = nullptr;
        OGRGeometryH b = nullptr;
        char *first = const_cast<char *>(wkt.constData());
        char *second = const_cast<char *>(other.wkt.constData());
        double shared = -1;
        if (OGR_G_CreateFromWkt(&first, nullptr, &a) == OGRERR_NONE
            && OGR_G_CreateFromWkt(&second, nullptr, &b) == OGRERR_NONE)
            if (OGRGeometryH both = OGR_G_Intersection(a, b)) {
                shared = OGR_G_Area(both);
                OGR_G_DestroyGeometry(both);
            }
        OGR_G_DestroyGeometry(a);
        OGR_G_DestroyGeometry(b);
        return shared;
    }
};

// Every feature of the file's first layer with its kind, every vertex and its values.
inline QList<SavedFeature> savedFeatures(const QString &path)
{
    QList<SavedFeature> features;
    GDALAllRegister();
    norvia::handles::GdalDataset dataset(
        GDALOpenEx(path.toUtf8().constData(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr, nullptr));
    OGRLayerH layer = dataset ? GDALDatasetGetLayer(dataset.get(), 0) : nullptr;
    if (!layer)
        return features;
    OGR_L_ResetReading(layer);
    const std::function<void(OGRGeometryH, QPolygonF &)> collect = [&](OGRGeometryH g, QPolygonF &nodes) {
        for (int i = 0; i < OGR_G_GetGeometryCount(g); ++i)
            collect(OGR_G_GetGeometryRef(g, i), nodes);
        for (int i = 0; i < OGR_G_GetPointCount(g); ++i)
            nodes.append(QPointF(OGR_G_GetX(g, i), OGR_G_GetY(g, i)));
    };
    while (norvia::handles::OgrFeature feature{OGR_L_GetNextFeature(layer)}) {
        SavedFeature saved;
        for (int i = 0; i < OGR_F_GetFieldCount(feature.get()); ++i)
            saved.values << QString::fromUtf8(OGR_F_GetFieldAsString(feature.get(), i));
        if (OGRGeometryH g = OGR_F_GetGeometryRef(feature.get())) {
            saved.type = wkbFlatten(OGR_G_GetGeometryType(g));
            collect(g, saved.nodes);
            saved.area = OGR_G_Area(g);
            char *text = nullptr;
            if (OGR_G_ExportToWkt(g, &text) == OGRERR_NONE)
                saved.wkt = text;
            CPLFree(text);
        }
        features.append(saved);
    }
    return features;
}

// Every vertex of every polygon of the file's first layer, feature by feature.
inline QList<QPolygonF> polygonNodes(const QString &path)
{
    QList<QPolygonF> nodes;
    for (const SavedFeature &feature : savedFeatures(path))
        nodes.append(feature.nodes);
    return nodes;
}

// Whether the point lies on one of the nodes, to the file's grid (a millimetre).
inline bool onANode(const QPointF &point, const QList<QPolygonF> &features)
{
    for (const QPolygonF &nodes : features)
        for (const QPointF &node : nodes)
            if (std::abs(node.x() - point.x()) < 2e-3 && std::abs(node.y() - point.y()) < 2e-3)
                return true;
    return false;
}

} // namespace norvia::testing::screen
