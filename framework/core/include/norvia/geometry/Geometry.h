#pragma once
// The root of the geometry model: every geometry kind, plain or of a
// subsystem, is a Geometry held by shared pointer.

#include <norvia/geometry/CoordSystemFwd.h>
#include <norvia/serialization/Serializable.h>

#include <QPointF>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>

class QTransform;

namespace norvia::geometry {

class Geometry;
class Transform;
class VisitorBase;

using GeometryPtr = std::shared_ptr<Geometry>;
using GeometryConstPtr = std::shared_ptr<const Geometry>;
using GeometryUPtr = std::unique_ptr<Geometry>;

// Where the centroid of a geometry comes from.
enum class CentroidState {
    Computed, // derived from the shape on request
    Set,      // set explicitly (a label point, a user's choice)
};

// Every geometry is persistent: class_id() is its registered type name
// ("Point", "Polygon", ...), load and save its archive form.
class Geometry : public serialization::Serializable
{
public:
    ~Geometry() override;

    // A deep copy of the same kind.
    GeometryUPtr clone() const;

    virtual bool isCollection() const;
    virtual QRectF boundingRect() const = 0;
    virtual cs::CoordSystemPtr coordSystem() const = 0;
    virtual void setCoordSystem(cs::CoordSystemPtr cs) = 0;
    // Same kind of shape, same coordinates (GEOS exact equality for plain kinds).
    virtual bool isGeometryEqual(const Geometry &other) const = 0;

    // The explicit centroid when one is set, else the computed one.
    virtual QPointF centroid() const;
    virtual CentroidState centroidState() const;
    // The centroid computed from the shape; false when there is none (empty geometry).
    virtual bool calcCentroid(QPointF &point) const;
    virtual void setCentroid(const QPointF &point);
    // Sets the centroid only when the point is usable: finite and not farther
    // outside the bounding rectangle than `marginPercent` of its size.
    void setValidCentroid(const QPointF &point, double marginPercent);
    // The same, for a caller that has the bounding rectangle at hand already.
    void setValidCentroid(const QPointF &point, double marginPercent, const QRectF &bounds);
    void resetCentroid();

    // The display name of the kind.
    virtual QString name() const = 0;
    // The text a text object shows; null for kinds that carry none.
    virtual QString carriedText() const;

    virtual GeometryUPtr translated(double dx, double dy) const = 0;
    // Rotation by `angle` degrees counter-clockwise about `centre`.
    virtual GeometryUPtr rotated(const QPointF &centre, double angle) const = 0;

    virtual void accept(VisitorBase &visitor) const = 0;

    // A new geometry in the transform's target system, or null when the
    // transform cannot map this geometry. Kinds override transformed_impl.
    GeometryUPtr transformed(const Transform &transform) const;
    GeometryUPtr transformed(const QTransform &transform) const;
    // Into another coordinate system; the same system (or either null) gives a copy.
    GeometryUPtr transformed(const cs::CoordSystemPtr &target) const;

    // Takes over the contents of a geometry of the same kind.
    void copyFrom(GeometryUPtr other);

    // The same system object, or equal systems (cs::CoordSystem::isEqual).
    static bool orvexEqual(const cs::CoordSystemPtr &a, const cs::CoordSystemPtr &b);

protected:
    Geometry() = default;
    Geometry(const Geometry &) = default;
    Geometry &operator=(const Geometry &) = default;

    virtual GeometryUPtr transformed_impl(const Transform &transform) const = 0;
    virtual void copyFrom_impl(GeometryUPtr other) = 0;
    virtual Geometry *unmanaged_clone() const = 0;

    // Copies the centroid state of another geometry (used after transforms).
    void copyCentroidFrom(const Geometry &other);

private:
    QPointF m_centroid;
    bool m_centroidSet = false;
};

// The text of a text object, whatever subsystem defines its kind; null for other shapes.
QString geometryText(const Geometry &geometry);

} // namespace norvia::geometry
