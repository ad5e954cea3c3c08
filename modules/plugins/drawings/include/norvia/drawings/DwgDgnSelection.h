#pragma once
// Selected drawing entities as features: the drawing library reports each
// entity under a region through these callbacks (id, fields, geometry in
// world coordinates, then onNextFeature) and every entity with a geometry
// becomes one feature: "object" (mapped into the view plane), the style,
// then one attribute per field in the order the names first came.
//
// No callback lets an error into the library: each stores it (the last one
// wins) and onNextFeature answers false until the error is taken or the
// selection cleared. The holder serialises access (the layer's lock).

#include <tesquo/DwgDgn.h>

#include <norvia/dp/AttributeDefinition.h>
#include <norvia/dp/Feature.h>
#include <norvia/geometry/Geometry.h>

#include <QHash>
#include <QVector>

#include <exception>
#include <memory>

namespace norvia::render {
class Style;
}

namespace norvia::drawings {

class DwgDgnSelection : public DwgDgn::ObjectImpl<DwgDgn::FeatureServices>
{
public:
    DwgDgnSelection();
    DwgDgnSelection(const DwgDgnSelection &other) = default;
    DwgDgnSelection &operator=(const DwgDgnSelection &other) = default;

    // No features, no pending error, a fresh name table; the matrix, the
    // coordinate system and the last id stay.
    void clear();
    int numFeatures() const { return m_features.size(); }
    QVector<dp::FeaturePtr> featureList() const { return m_features; }
    // Null when feature i holds no geometry.
    geometry::GeometryPtr featureGeometry(int i) const;
    cs::CoordSystemPtr coordSystem() const;
    void setCoordSystem(cs::CoordSystemPtr system);
    const vmath::mat4<double> &worldToViewplane() const { return m_worldToViewplane; }
    void setWorldToViewplane(const vmath::mat4<double> &matrix) { m_worldToViewplane = matrix; }
    std::exception_ptr takeCurrentError();

    // The style of new objects of the program, or null.
    static std::shared_ptr<render::Style> defaultStyle();

    void addSimpleAttribute(const QString &name, const QVariant &value);
    void setSimpleAttribute(const QString &name, QVariant &&value);

    // Appends the other's features; duplicates stay.
    DwgDgnSelection &operator+=(const DwgDgnSelection &other);
    DwgDgnSelection operator+(const DwgDgnSelection &other) const;
    // The features in exactly one of the two, by their "ID" (the feature id
    // where there is none), in ascending order.
    DwgDgnSelection &operator^=(const DwgDgnSelection &other);
    DwgDgnSelection operator^(const DwgDgnSelection &other) const;

    bool onNextFeature(unsigned long long count) override;
    void onFeatureId(long long id) override;
    void onFieldString(const wchar_t *name, const wchar_t *value) override;
    void onFieldInt8(const wchar_t *name, signed char value) override;
    void onFieldInt16(const wchar_t *name, short value) override;
    void onFieldInt32(const wchar_t *name, int value) override;
    void onFieldInt64(const wchar_t *name, long long value) override;
    void onFieldBoolean(const wchar_t *name, bool value) override;
    void onGeometryPoints(const DwgDgn::PointsGeometry &points) override;
    void onGeometryPolyline(const DwgDgn::PointsGeometry &points) override;
    void onGeometryPolygon(const DwgDgn::PointsGeometry &points, const vmath::vec3<double> *normal) override;
    void onGeometryCircle(const DwgDgn::CircleGeometry &circle, const vmath::vec3<double> &normal,
                          const vmath::vec3<double> *extrusion) override;
    void onGeometryText(const DwgDgn::TextGeometry &text, const vmath::vec3<double> *normal) override;

private:
    void startFeature();
    QPointF mapped(const vmath::vec3<double> &world) const;
    QPolygonF mapped(const DwgDgn::PointsGeometry &points) const;
    void merge(geometry::GeometryUPtr part);
    template <class Value>
    void field(const wchar_t *name, Value value);
    // Runs f, keeping what it throws as the pending error, wrapped by wrap.
    template <class F, class W>
    void guarded(F f, W wrap);

    vmath::mat4<double> m_worldToViewplane;
    std::exception_ptr m_error;
    qint64 m_featureId = 0;
    QHash<QString, int> m_names;
    // The names the first feature gave its fields, by the names they came
    // with and their count in the feature so far ("ID" of the id and a field "ID").
    QHash<QPair<QString, int>, QString> m_aliases;
    QHash<QString, int> m_arrivals;
    // Shared, copied before a change.
    dp::AttributeDefinitionPtr m_geometryDefinition;
    dp::AttributeDefinitionPtr m_renditionDefinition;
    std::shared_ptr<geometry::Geometry> m_geometry;
    std::shared_ptr<render::Style> m_style;
    dp::AttributeList m_definitions;
    QVector<QVariant> m_values;
    QVector<dp::FeaturePtr> m_features;
};

} // namespace norvia::drawings
