/*
 * Tests each feature of the dataset against a region polygon that may lie in any plane, and
 * reports the hits. The region's normal gives two plane axes; the region and a copy of each
 * geometry are projected onto them, and the intersection test runs in those flat coordinates. For
 * each hit the callbacks receive the id, then the fields, then the geometry or text in world
 * coordinates, then onNextFeature(), which can stop the run. The pointers handed over refer to
 * local buffers that last only until the callback returns.
 */
#include "Selection.h"

#include "CurrentError.h"

#include <norvia/handles/Handles.h>

#include <ogr_api.h>

#include <QRegularExpression>
#include <QString>

#include <cmath>
#include <string>
#include <vector>

namespace tesquo {

namespace {

using Vec = vmath::vec3<double>;

Vec cross(const Vec &a, const Vec &b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

double dot(const Vec &a, const Vec &b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The negated comparison also catches NaN. On failure the vector is left unchanged.
bool normalise(Vec &v)
{
    const double length = std::sqrt(dot(v, v));
    if (!(length > 0) || !std::isfinite(length))
        return false;
    v = {v.x / length, v.y / length, v.z / length};
    return true;
}

// Two axes of the region's plane: points seen along its normal.
struct PlaneAxes
{
    // Both are unit vectors, at right angles to each other and to the normal, so projecting keeps
    // lengths within the plane.
    Vec u, v;

    // The unit square (0,0,0), (1,0,0), (1,1,0), (0,1,0) sums to the normal (0,0,2), which is
    // scaled to (0,0,1); the axes become u = (1,0,0) and v = (0,1,0), so a region seen from above
    // keeps its x and y. Points on one line sum to zero and make this fail.
    static bool of(const Vec *region, int count, PlaneAxes &axes)
    {
        // Newell's normal: right for any simple polygon, convex or not.
        Vec n;
        for (int i = 0; i < count; ++i) {
            const Vec &a = region[i];
            const Vec &b = region[(i + 1) % count];
            n.x += (a.y - b.y) * (a.z + b.z);
            n.y += (a.z - b.z) * (a.x + b.x);
            n.z += (a.x - b.x) * (a.y + b.y);
        }
        if (!normalise(n))
            return false;
        // The world axis least along the normal gives the first plane axis.
        const double ax = std::abs(n.x), ay = std::abs(n.y), az = std::abs(n.z);
        // The helper is not the axis along which the normal is largest, so it cannot be parallel
        // to the normal and the cross product below does not vanish.
        const Vec helper = az >= ax && az >= ay ? Vec{0, 1, 0} : (ay >= ax ? Vec{0, 0, 1} : Vec{0, 1, 0});
        axes.u = cross(helper, n);
        if (!normalise(axes.u))
            return false;
        axes.v = cross(n, axes.u);
        return true;
    }

    // Overwrites the points of the geometry, so it must be given a copy. Only the innermost parts
    // hold points; polygons and collections are walked down to them.
    void project(OGRGeometryH geometry) const
    {
        const int parts = OGR_G_GetGeometryCount(geometry);
        if (parts > 0) {
            for (int i = 0; i < parts; ++i)
                project(OGR_G_GetGeometryRef(geometry, i));
            return;
        }
        for (int i = 0; i < OGR_G_GetPointCount(geometry); ++i) {
            // All three coordinates are read before the point is written, as both new values
            // depend on each of them.
            Vec p;
            OGR_G_GetPoint(geometry, i, &p.x, &p.y, &p.z);
            OGR_G_SetPoint_2D(geometry, i, dot(p, u), dot(p, v));
        }
    }
};

std::vector<Vec> pointsOf(OGRGeometryH geometry)
{
    std::vector<Vec> points(std::size_t(OGR_G_GetPointCount(geometry)));
    for (std::size_t i = 0; i < points.size(); ++i)
        OGR_G_GetPoint(geometry, int(i), &points[i].x, &points[i].y, &points[i].z);
    return points;
}

// Borrows the vector's storage without copying, so the vector must stay alive and unchanged while
// the result is in use.
DwgDgn::PointsGeometry run(const std::vector<Vec> &points)
{
    return {points.data(), std::uint32_t(points.size())};
}

// The label of a text entity: text, angle in degrees, height and anchor.
struct Label
{
    std::wstring text;
    double angle = 0;
    double height = 0;
    int anchor = 1;

    // False when the style has no LABEL or its height is not positive; selectEntities() then sends
    // the feature as plain geometry.
    static bool of(OGRFeatureH feature, Label &label)
    {
        const QString style = QString::fromUtf8(OGR_F_GetStyleString(feature));
        // The greedy match runs to the last closing bracket, so brackets inside the text do not
        // cut the label short.
        const QRegularExpressionMatch found = QRegularExpression(QStringLiteral(R"(LABEL\((.*)\))")).match(style);
        if (!found.hasMatch())
            return false;
        const QString body = found.captured(1);
        const auto value = [&body](const char *key) {
            // A key counts at the start or after a comma. A quoted value is taken whole, with its
            // escaped characters, so commas in the text do not end it; any other value runs to the
            // next comma.
            const QRegularExpressionMatch m =
                QRegularExpression(QStringLiteral(R"((?:^|,)%1:("(?:[^"\\]|\\.)*"|[^,]*))").arg(QLatin1String(key)))
                    .match(body);
            return m.hasMatch() ? m.captured(1) : QString();
        };
        QString text = value("t");
        // Drops the enclosing quotes and turns each escaped quote back into a plain one.
        if (text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"')) && text.size() >= 2)
            text = text.mid(1, text.size() - 2).replace(QStringLiteral("\\\""), QStringLiteral("\""));
        label.text = text.toStdWString();
        label.angle = value("a").toDouble();
        QString size = value("s");
        size.remove(QRegularExpression(QStringLiteral("[a-z]+$")));
        label.height = size.toDouble();
        const int anchor = value("p").toInt();
        // A missing or unreadable anchor reads as 0 and so falls back to 1, as does anything
        // outside 1 to 12.
        label.anchor = anchor >= 1 && anchor <= 12 ? anchor : 1;
        return label.height > 0;
    }
};

// A character's advance over its height: the library lays texts out in a
// fixed pitch.
constexpr double CharacterAspect = 0.6;

// Moves the anchor back to the start of the text along the turned directions. For "AB" with height
// 10, angle 0 and anchor 5, the width is 10 * 0.6 * 2 = 12, the column 0.5 and the rise 0.5, so
// the base lies 6 left of and 5 below the anchor.
void sendText(const Label &label, const Vec &anchor, DwgDgn::FeatureServices *services)
{
    const double radians = label.angle * M_PI / 180;
    const Vec along{std::cos(radians), std::sin(radians), 0};
    const Vec up{-along.y, along.x, 0};
    const auto n = std::uint32_t(label.text.size());
    const double width = label.height * CharacterAspect * n;
    // The anchor's place in the box: columns left, centre, right; rows bottom, middle, top, base line.
    const double column = ((label.anchor - 1) % 3) / 2.0;
    // Anchors 1 to 3 are row 0, 4 to 6 row 1, 7 to 9 row 2 and 10 to 12 row 3; rows 0 and 3 both
    // leave the height unshifted.
    const int row = (label.anchor - 1) / 3;
    const double rise = row == 1 ? 0.5 : (row == 2 ? 1.0 : 0.0);
    const Vec base{anchor.x - along.x * width * column - up.x * label.height * rise,
                   anchor.y - along.y * width * column - up.y * label.height * rise, anchor.z};
    // The advance covers one character, not the whole text; the receiver gets the count
    // separately.
    const double step = label.height * CharacterAspect;
    DwgDgn::TextGeometry text;
    text.base = base;
    text.advance = {along.x * step, along.y * step, 0};
    text.height = {up.x * label.height, up.y * label.height, 0};
    text.text = label.text.c_str();
    text.count = n;
    services->onGeometryText(text, nullptr);
}

void sendGeometry(OGRGeometryH geometry, DwgDgn::FeatureServices *services)
{
    switch (wkbFlatten(OGR_G_GetGeometryType(geometry))) {
    case wkbPoint:
    case wkbMultiPoint: {
        std::vector<Vec> points;
        // A single point has no sub-geometries and is read directly, while a multipoint is
        // gathered from its parts into one callback.
        if (OGR_G_GetGeometryCount(geometry) == 0)
            points = pointsOf(geometry);
        for (int i = 0; i < OGR_G_GetGeometryCount(geometry); ++i)
            for (const Vec &p : pointsOf(OGR_G_GetGeometryRef(geometry, i)))
                points.push_back(p);
        services->onGeometryPoints(run(points));
        return;
    }
    case wkbLineString:
    case wkbLinearRing: {
        const std::vector<Vec> points = pointsOf(geometry);
        services->onGeometryPolyline(run(points));
        return;
    }
    case wkbPolygon: {
        if (OGR_G_GetGeometryCount(geometry) == 0)
            return;
        // The interface has no holes: the outer ring.
        const std::vector<Vec> points = pointsOf(OGR_G_GetGeometryRef(geometry, 0));
        services->onGeometryPolygon(run(points), nullptr);
        return;
    }
    default:
        // Other types have no callback of their own; their parts are sent one after another under
        // the same feature id.
        for (int i = 0; i < OGR_G_GetGeometryCount(geometry); ++i)
            sendGeometry(OGR_G_GetGeometryRef(geometry, i), services);
    }
}

// The handle text is read as hexadecimal, so "1F" gives 31. Without the field, or when the text
// does not parse or fit, GDAL's feature id is used instead.
long long entityId(OGRFeatureH feature, int handleField)
{
    if (handleField >= 0 && OGR_F_IsFieldSetAndNotNull(feature, handleField)) {
        bool ok = false;
        const long long handle = QString::fromUtf8(OGR_F_GetFieldAsString(feature, handleField)).toLongLong(&ok, 16);
        if (ok)
            return handle;
    }
    return OGR_F_GetFID(feature);
}

void sendFields(OGRFeatureH feature, DwgDgn::FeatureServices *services)
{
    OGRFeatureDefnH definition = OGR_F_GetDefnRef(feature);
    for (int i = 0; i < OGR_FD_GetFieldCount(definition); ++i) {
        // Unset and null fields are left out, so the receiver must not expect the same fields for
        // each feature.
        if (!OGR_F_IsFieldSetAndNotNull(feature, i))
            continue;
        OGRFieldDefnH field = OGR_FD_GetFieldDefn(definition, i);
        const std::wstring name = widen(OGR_Fld_GetNameRef(field));
        switch (OGR_Fld_GetType(field)) {
        case OFTInteger:
            if (OGR_Fld_GetSubType(field) == OFSTBoolean)
                services->onFieldBoolean(name.c_str(), OGR_F_GetFieldAsInteger(feature, i) != 0);
            else if (OGR_Fld_GetSubType(field) == OFSTInt16)
                services->onFieldInt16(name.c_str(), short(OGR_F_GetFieldAsInteger(feature, i)));
            else
                services->onFieldInt32(name.c_str(), OGR_F_GetFieldAsInteger(feature, i));
            break;
        case OFTInteger64: services->onFieldInt64(name.c_str(), OGR_F_GetFieldAsInteger64(feature, i)); break;
        // Types without a case above, real numbers and dates among them, go out as GDAL's text for
        // them.
        default: {
            const std::wstring value = widen(OGR_F_GetFieldAsString(feature, i));
            services->onFieldString(name.c_str(), value.c_str());
        }
        }
    }
}

} // namespace

int selectEntities(GDALDatasetH dataset, const vmath::vec3<double> *region, int count,
                   DwgDgn::FeatureServices *services)
{
    PlaneAxes axes;
    // The order of the tests matters: the axes are computed only once the pointer and the count
    // are known to be usable.
    if (!services || !region || count < 3 || !PlaneAxes::of(region, count, axes)) {
        addErrorPart(CPLE_IllegalArg, L"The region is no polygon");
        return 0;
    }
    const norvia::handles::OgrGeometry area(OGR_G_CreateGeometry(wkbPolygon));
    {
        OGRGeometryH ring = OGR_G_CreateGeometry(wkbLinearRing);
        // Runs one step past the last corner, where i % count is 0 again, to close the ring on its
        // first point.
        for (int i = 0; i <= count; ++i) {
            const Vec &p = region[i % count];
            OGR_G_AddPoint_2D(ring, dot(p, axes.u), dot(p, axes.v));
        }
        // The polygon takes ownership of the ring, which is why the ring has no handle of its own.
        OGR_G_AddGeometryDirectly(area.get(), ring);
    }
    unsigned long long selected = 0;
    for (int l = 0; l < GDALDatasetGetLayerCount(dataset); ++l) {
        OGRLayerH layer = GDALDatasetGetLayer(dataset, l);
        const int handleField = OGR_FD_GetFieldIndex(OGR_L_GetLayerDefn(layer), "EntityHandle");
        // FALSE asks only for a count that is cheap to get. GDAL answers -1 when it has none,
        // which is raised to 0 before the cast to unsigned.
        const auto total = static_cast<unsigned long long>(std::max<GIntBig>(OGR_L_GetFeatureCount(layer, FALSE), 0));
        OGR_L_ResetReading(layer);
        while (const norvia::handles::OgrFeature feature{OGR_L_GetNextFeature(layer)}) {
            OGRGeometryH geometry = OGR_F_GetGeometryRef(feature.get());
            if (!geometry || OGR_G_IsEmpty(geometry))
                continue;
            // Projection works on this linear copy; the feature's own geometry keeps its world
            // coordinates for the callbacks.
            const norvia::handles::OgrGeometry seen(OGR_G_GetLinearGeometry(geometry, 0, nullptr));
            if (!seen)
                continue;
            axes.project(seen.get());
            if (!OGR_G_Intersects(seen.get(), area.get()))
                continue;
            services->onFeatureId(entityId(feature.get(), handleField));
            sendFields(feature.get(), services);
            Label label;
            if (wkbFlatten(OGR_G_GetGeometryType(geometry)) == wkbPoint && Label::of(feature.get(), label)) {
                Vec anchor;
                OGR_G_GetPoint(geometry, 0, &anchor.x, &anchor.y, &anchor.z);
                sendText(label, anchor, services);
            } else {
                // A fresh linear copy is needed because the first one now holds plane coordinates.
                const norvia::handles::OgrGeometry linear(OGR_G_GetLinearGeometry(geometry, 0, nullptr));
                sendGeometry(linear.get(), services);
            }
            // Keeps the announced total from falling below the number already sent: with an
            // unknown count, the third hit reports max(0, 3) = 3. A false answer ends the
            // selection with 0 and adds no error.
            if (!services->onNextFeature(std::max(total, selected + 1)))
                return 0;
            ++selected;
        }
    }
    return selected == 0 ? 2 : 1;
}

} // namespace tesquo
