/*
 * Flattens a feature into drawable entities of one colour. appendEntities() takes the colour and
 * the fill choice from the OGR style string, has GDAL replace curves by line segments, and passes
 * the result to collect(), which descends through nested geometries and adds to the caller's list.
 * Coordinates stay in world units; no projection happens here.
 */
#include "Entities.h"

#include <norvia/handles/Handles.h>

#include <ogr_api.h>

#include <QRegularExpression>
#include <QString>

namespace tesquo {

namespace {

// The colour of the style's first tool of that name ("fc" for a brush), black without one.
bool styleColour(const QString &style, const QString &tool, const QString &key, QRgb &colour)
{
    // Captures what stands between the tool's brackets: "BRUSH(fc:#FF0000)" gives "fc:#FF0000".
    const QRegularExpression part(tool + QStringLiteral(R"(\(([^)]*)\))"));
    const QRegularExpressionMatch found = part.match(style);
    if (!found.hasMatch())
        return false;
    // The key must open the list or follow a comma, otherwise "c" would also match the end of
    // "fc". Six hex digits are read, so an alpha pair after them is ignored.
    const QRegularExpression value(QStringLiteral(R"((?:^|,))") + key + QStringLiteral(R"(:#([0-9a-fA-F]{6}))"));
    const QRegularExpressionMatch hex = value.match(found.captured(1));
    colour = hex.hasMatch() ? (0xff000000u | hex.captured(1).toUInt(nullptr, 16)) : 0xff000000u;
    // True means that the tool exists, even when it names no usable colour; the caller then stops
    // searching and keeps black.
    return true;
}

std::vector<vmath::vec3<double>> pointsOf(OGRGeometryH geometry)
{
    std::vector<vmath::vec3<double>> points(std::size_t(OGR_G_GetPointCount(geometry)));
    for (int i = 0; i < int(points.size()); ++i)
        OGR_G_GetPoint(geometry, i, &points[std::size_t(i)].x, &points[std::size_t(i)].y, &points[std::size_t(i)].z);
    return points;
}

void collect(OGRGeometryH geometry, Entity::Kind areaKind, QRgb colour, Entities &entities)
{
    switch (wkbFlatten(OGR_G_GetGeometryType(geometry))) {
    case wkbPoint: entities.push_back({Entity::Points, colour, {pointsOf(geometry)}}); return;
    case wkbLineString:
    case wkbLinearRing: entities.push_back({Entity::Line, colour, {pointsOf(geometry)}}); return;
    case wkbPolygon: {
        Entity area{areaKind, colour, {}};
        for (int i = 0; i < OGR_G_GetGeometryCount(geometry); ++i)
            area.runs.push_back(pointsOf(OGR_G_GetGeometryRef(geometry, i)));
        if (areaKind == Entity::Filled) {
            entities.push_back(std::move(area));
            return;
        }
        // An unfilled polygon becomes one closed line per ring, holes included.
        for (auto &run : area.runs)
            entities.push_back({Entity::Line, colour, {std::move(run)}});
        return;
    }
    default:
        // Collections and multi-geometries are taken apart part by part, each keeping the
        // feature's colour and area kind.
        for (int i = 0; i < OGR_G_GetGeometryCount(geometry); ++i)
            collect(OGR_G_GetGeometryRef(geometry, i), areaKind, colour, entities);
    }
}

} // namespace

void appendEntities(OGRFeatureH feature, Entities &entities)
{
    OGRGeometryH geometry = OGR_F_GetGeometryRef(feature);
    if (!geometry || OGR_G_IsEmpty(geometry))
        return;
    const QString style = QString::fromUtf8(OGR_F_GetStyleString(feature));
    QRgb colour = 0xff000000u;
    // The first tool found decides, in the order BRUSH, PEN, SYMBOL, LABEL; only a BRUSH makes
    // polygons filled.
    const bool filled = styleColour(style, QStringLiteral("BRUSH"), QStringLiteral("fc"), colour);
    if (!filled && !styleColour(style, QStringLiteral("PEN"), QStringLiteral("c"), colour)
        && !styleColour(style, QStringLiteral("SYMBOL"), QStringLiteral("c"), colour))
        styleColour(style, QStringLiteral("LABEL"), QStringLiteral("c"), colour);
    // Arcs and circles as the vertex runs GDAL approximates them with.
    const norvia::handles::OgrGeometry linear(OGR_G_GetLinearGeometry(geometry, 0, nullptr));
    // The linear geometry is a new object freed by its handle; if GDAL returns none, the feature
    // adds nothing.
    if (linear)
        collect(linear.get(), filled ? Entity::Filled : Entity::Line, colour, entities);
}

} // namespace tesquo
