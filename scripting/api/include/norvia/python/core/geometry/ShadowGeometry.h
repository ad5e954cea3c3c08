#pragma once
// Geometries and styles as scripts hold them: shared with the records and
// tables they came from, and going back into records as they are.

#include <norvia/cs/CoordSystem.h>

#include <QRectF>
#include <QString>
#include <QVariant>

#include <memory>

namespace norvia::geometry {
class Geometry;
}
namespace norvia::render {
class Style;
}

namespace norvia::python::core::geometry {

class ShadowGeometry
{
public:
    explicit ShadowGeometry(std::shared_ptr<norvia::geometry::Geometry> geometry);
    // std::runtime_error for a text that is no geometry.
    static ShadowGeometry fromWkt(const QString &wkt, const cs::CoordSystemPtr &system = {});

    // The kind: "Point", "LineString", "Polygon", ...
    QString name() const;
    // Kinds without a WKT form (arcs, ellipses, texts) give their polygon or line.
    QString toWkt() const;
    QRectF boundingRect() const;
    cs::CoordSystemPtr coordSystem() const;
    // What a record's "+geometry" holds.
    QVariant toVariant() const;
    const std::shared_ptr<norvia::geometry::Geometry> &held() const { return m_geometry; }

private:
    std::shared_ptr<norvia::geometry::Geometry> m_geometry;
};

} // namespace norvia::python::core::geometry

namespace norvia::python::style {

class ShadowStyle
{
public:
    explicit ShadowStyle(std::shared_ptr<norvia::render::Style> style);
    // A style from its registered type name and its archive text (as
    // workspaces keep styles); std::runtime_error for an unknown type or
    // an unreadable text.
    static ShadowStyle fromText(const QString &typeName, const QString &text);

    QString class_id() const;
    // The archive text fromText reads.
    QString text() const;
    // What a record's "+style" holds.
    QVariant toVariant() const;

private:
    std::shared_ptr<norvia::render::Style> m_style;
};

} // namespace norvia::python::style
