// Painting a map's picture rectangle: rasters through GDAL (warped into the
// document projection when one is set), height matrices as a grey ramp.

#include "KitState.h"

#include <kitlite/vectorlayout.h>

#include <gdalwarper.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace kitlite {

namespace {

// Fills a picture rectangle from a raster pixel by pixel, or draws a vector map's stored objects
// into a QImage. Both ways share one geometry: the show scale turns pixels at 96 to the inch into
// metres, with X as the northing and Y as the easting. paintRaster goes back from pixels to source
// cells, while paintVector goes forward from object coordinates to pixels through pictureRing and
// drawGeometry. A document projection is applied through a warped view of the raster, or by
// transforming a copy of the object's geometry.
norvia::handles::GdalDataset warpedRaster(const Map &map)
{
    char *wkt = nullptr;
    OSRExportToWkt(map.docSrs.get(), &wkt);
    norvia::handles::CplText owned(wkt);
    QuietGdal quiet;
    return norvia::handles::GdalDataset(
        GDALAutoCreateWarpedVRT(map.dataset.get(), nullptr, wkt, GRA_NearestNeighbour, 0, nullptr));
}

// Packs an opaque pixel: bgra(255, 128, 0) gives 0xFFFF8000. The masks keep the low eight bits of
// a channel, so 256 wraps to 0 instead of clamping.
std::uint32_t bgra(int r, int g, int b)
{
    return 0xFF000000u | (std::uint32_t(r & 0xFF) << 16) | (std::uint32_t(g & 0xFF) << 8) | std::uint32_t(b & 0xFF);
}

} // namespace

// The buffer must already hold width times height values; pixels outside the raster or without
// data keep what the caller put there. A false return may come after some rows are painted, when a
// later row fails to read.
bool paintRaster(const Map &map, const DFRAME &picture, const RECT &rect, std::vector<std::uint32_t> &pixels)
{
    norvia::handles::GdalDataset warped = map.docSrs ? warpedRaster(map) : nullptr;
    GDALDatasetH dataset = map.docSrs ? warped.get() : map.dataset.get();
    double t[6];
    if (!dataset || GDALGetGeoTransform(dataset, t) != CE_None)
        return false;
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    // At a scale of 10000 a pixel covers 10000 * 0.0254 / 96, about 2.65 m of ground.
    const double metresPerPixel = map.showScale * 0.0254 / 96;
    const int rasterW = GDALGetRasterXSize(dataset), rasterH = GDALGetRasterYSize(dataset);
    const int bands = std::min(GDALGetRasterCount(dataset), 3);
    GDALRasterBandH first = GDALGetRasterBand(dataset, 1);
    GDALColorTableH palette = GDALGetRasterColorTable(first);
    int hasNoData = 0;
    const double noData = GDALGetRasterNoDataValue(first, &hasNoData);
    double range[2] = {0, 0};
    // FALSE asks for the exact extremes of the whole band, so the ramp does not depend on which
    // part of the map is painted.
    if (map.heights)
        GDALComputeRasterMinMax(first, FALSE, range);
    std::vector<std::vector<double>> rows(std::size_t(bands), std::vector<double>(std::size_t(rasterW), 0.0));
    for (int py = 0; py < height; ++py) {
        // Pixel centres back to the nearest source pixel.
        const double northing = picture.X2 - (rect.top + py + 0.5) * metresPerPixel;
        // With t[3] = 5000 and t[5] = -10, a northing of 4975 gives 2.5 and so row 2.
        const int row = int(std::floor((northing - t[3]) / t[5]));
        if (row < 0 || row >= rasterH)
            continue;
        for (int b = 0; b < bands; ++b)
            if (GDALRasterIO(GDALGetRasterBand(dataset, b + 1), GF_Read, 0, row, rasterW, 1, rows[std::size_t(b)].data(),
                             rasterW, 1, GDT_Float64, 0, 0)
                != CE_None)
                return false;
        for (int px = 0; px < width; ++px) {
            const double easting = picture.Y1 + (rect.left + px + 0.5) * metresPerPixel;
            // Floor, not a plain cast: -0.3 would truncate to column 0 and smear the raster's edge
            // outwards, while floor gives -1, which is skipped.
            const int column = int(std::floor((easting - t[0]) / t[1]));
            if (column < 0 || column >= rasterW)
                continue;
            const double v = rows[0][std::size_t(column)];
            // The first band alone decides whether a pixel has data, also for a raster of three
            // bands.
            if (hasNoData && v == noData)
                continue;
            std::uint32_t colour = 0;
            if (map.heights) {
                const double span = range[1] - range[0];
                colour = [&] {
                    // For heights from 100 to 300, a height of 150 gives 255 * 50 / 200 = 63.75,
                    // so grey 64. A flat matrix has no span to divide by and becomes mid-grey 128.
                    const int grey = std::clamp(int(std::lround(span > 0 ? 255 * (v - range[0]) / span : 128)), 0, 255);
                    return bgra(grey, grey, grey);
                }();
            } else if (const GDALColorEntry *entry = palette ? GDALGetColorEntry(palette, int(v)) : nullptr) {
                // A value with no palette entry does not get here but falls through to the band
                // colours below.
                colour = bgra(entry->c1, entry->c2, entry->c3);
            } else if (bands == 3) {
                colour = bgra(int(v), int(rows[1][std::size_t(column)]), int(rows[2][std::size_t(column)]));
            } else {
                colour = bgra(int(v), int(v), int(v));
            }
            // Rows are packed without padding and counted from the rectangle's own top left, not
            // the picture's.
            pixels[std::size_t(py) * std::size_t(width) + std::size_t(px)] = colour;
        }
    }
    return true;
}

namespace {

// The object's geometry as picture points of the rectangle.
QPolygonF pictureRing(OGRGeometryH ring, const DFRAME &picture, const RECT &rect, double metresPerPixel)
{
    // The inverse of paintRaster's pixel mapping: at 2.5 m per pixel, a point 1000 m east of
    // picture.Y1 lies at 400, or at 300 when rect.left is 100. The northing is subtracted from X2
    // because pixel rows grow downwards.
    QPolygonF points;
    const int count = OGR_G_GetPointCount(ring);
    for (int i = 0; i < count; ++i)
        points << QPointF((OGR_G_GetX(ring, i) - picture.Y1) / metresPerPixel - rect.left,
                          (picture.X2 - OGR_G_GetY(ring, i)) / metresPerPixel - rect.top);
    return points;
}

// The schematic view draws areas as their outlines.
void drawGeometry(QPainter &painter, OGRGeometryH geometry, const DFRAME &picture, const RECT &rect, double mpp,
                  bool nodes, bool schematic)
{
    const OGRwkbGeometryType type = wkbFlatten(OGR_G_GetGeometryType(geometry));
    switch (type) {
    case wkbPolygon: {
        QPainterPath path;
        // Inner rings become holes because the odd-even rule leaves out areas enclosed twice.
        path.setFillRule(Qt::OddEvenFill);
        for (int i = 0; i < OGR_G_GetGeometryCount(geometry); ++i) {
            const QPolygonF ring = pictureRing(OGR_G_GetGeometryRef(geometry, i), picture, rect, mpp);
            path.addPolygon(ring);
            path.closeSubpath();
            if (nodes)
                for (const QPointF &node : ring)
                    painter.fillRect(QRectF(node - QPointF(1.5, 1.5), QSizeF(3, 3)), Qt::black);
        }
        if (schematic)
            painter.strokePath(path, painter.pen());
        else
            painter.fillPath(path, painter.brush());
        break;
    }
    case wkbLineString: {
        const QPolygonF line = pictureRing(geometry, picture, rect, mpp);
        painter.drawPolyline(line);
        if (nodes)
            for (const QPointF &node : line)
                painter.fillRect(QRectF(node - QPointF(1.5, 1.5), QSizeF(3, 3)), Qt::black);
        break;
    }
    case wkbPoint:
        for (const QPointF &point : pictureRing(geometry, picture, rect, mpp))
            painter.fillRect(QRectF(point - QPointF(2, 2), QSizeF(4, 4)), painter.pen().color());
        break;
    // Multi-part geometries and collections are drawn part by part through recursion; a type with
    // no parts draws nothing.
    default:
        for (int i = 0; i < OGR_G_GetGeometryCount(geometry); ++i)
            drawGeometry(painter, OGR_G_GetGeometryRef(geometry, i), picture, rect, mpp, nodes, schematic);
        break;
    }
}

bool visible(const std::vector<bool> &items, int index)
{
    // An index beyond the list counts as hidden, so a layer or sheet the view does not know is not
    // drawn.
    return index >= 0 && index < int(items.size()) && items[std::size_t(index)];
}

} // namespace

// False means the object table is absent or no transformation could be made; a single object that
// fails to transform is merely skipped.
bool paintVector(const Map &map, const DFRAME &picture, const RECT &rect, QImage &image)
{
    OGRLayerH objects = GDALDatasetGetLayerByName(map.dataset.get(), layout::ObjectTable);
    if (!objects)
        return false;
    // Objects are kept in the file's system; a document projection moves them.
    norvia::handles::OgrTransformation toDocument;
    if (map.docSrs && map.ownSrs) {
        QuietGdal quiet;
        toDocument.reset(OCTNewCoordinateTransformation(map.ownSrs.get(), map.docSrs.get()));
        if (!toDocument)
            return false;
    }
    const double mpp = map.showScale * 0.0254 / 96;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    // The read position belongs to the layer and outlasts this call, so without the reset a second
    // paint would start where the last one ended.
    OGR_L_ResetReading(objects);
    while (norvia::handles::OgrFeature feature{OGR_L_GetNextFeature(objects)}) {
        OGRFeatureH f = feature.get();
        const auto field = [f](const char *name) { return OGR_F_GetFieldAsInteger(f, OGR_F_GetFieldIndex(f, name)); };
        const int layer = field("layer"), sheet = field("sheet"), local = field("local"), excode = field("excode");
        // The range test on local has to come before it is used as an index into locals.
        if (field("deleted") || !visible(map.view.layers, layer) || !visible(map.view.lists, sheet) || local < 0
            || local > 5 || !map.view.locals[std::size_t(local)])
            continue;
        const int bottom = field("bot_scale"), top = field("top_scale");
        // Zero means no limit on that side. With bottom 10000 and top 100000, the object shows at
        // both of these scales and between them.
        if ((bottom > 0 && map.showScale < bottom) || (top > 0 && map.showScale > top))
            continue;
        OGRGeometryH geometry = OGR_F_GetGeometryRef(f);
        if (!geometry)
            continue;
        QColor colour(Qt::black);
        // The search does not stop at a match, so a later entry wins. Colours hold red in the low
        // byte; a negative one leaves black.
        for (const ClassifierObject &kind : map.classifier)
            if (kind.excode == excode && kind.local == local && kind.color >= 0)
                colour = QColor(kind.color & 0xFF, (kind.color >> 8) & 0xFF, (kind.color >> 16) & 0xFF);
        painter.setPen(colour);
        painter.setBrush(colour);
        // Declared outside the block below because geometry may point into it until the object is
        // drawn. The feature's own geometry stays untransformed.
        norvia::handles::OgrGeometry moved;
        if (toDocument) {
            moved.reset(OGR_G_Clone(geometry));
            if (OGR_G_Transform(moved.get(), toDocument.get()) != OGRERR_NONE)
                continue;
            geometry = moved.get();
        }
        // The text starts at its first point; a geometry that is not a point lends its first part
        // for that.
        if (local == 3) {
            const char *text = OGR_F_GetFieldAsString(f, OGR_F_GetFieldIndex(f, "text"));
            const QPolygonF at = pictureRing(wkbFlatten(OGR_G_GetGeometryType(geometry)) == wkbPoint
                                                 ? geometry
                                                 : OGR_G_GetGeometryRef(geometry, 0),
                                             picture, rect, mpp);
            if (!at.isEmpty())
                painter.drawText(at.first(), QString::fromUtf8(text));
            continue;
        }
        drawGeometry(painter, geometry, picture, rect, mpp, map.nodeView != 0, map.viewType == 2);
    }
    return true;
}

} // namespace kitlite
