#pragma once
// Coordinate systems as scripts see them: a shared system with its
// conversions to and from degrees, the factory that builds and writes them,
// and transformations between two systems.

#include <norvia/cs/CoordSystem.h>
#include <norvia/cs/CoordTransform.h>

#include <QPointF>
#include <QRectF>
#include <QVector>

#include <memory>

namespace norvia::cs {
class OrvexFactory;
}

namespace norvia::cs::api {

class ShadowCoordSystem
{
public:
    // Copies share the one system; an empty pointer is an empty wrapper.
    explicit ShadowCoordSystem(std::shared_ptr<CoordSystem> system = {}) : m_system(std::move(system)) {}
    virtual ~ShadowCoordSystem();

    // The held system; the inner-object message when there is none.
    virtual std::shared_ptr<CoordSystem> innerObject() const;
    bool isEmpty() const { return !m_system; }
    const std::shared_ptr<CoordSystem> &held() const { return m_system; }

    QString name() const;
    QString description() const { return name(); }
    // The tagged string: the kind of the source text, a colon and the text.
    QString get_str() const;
    QRectF rect() const;
    void setRect(const QRectF &rect);
    bool is_lat_lon() const;
    bool is_non_earth() const;
    // Equal definitions and bounds; false against an empty system.
    bool isEqual(const ShadowCoordSystem &other) const;

    // "Could not transform" when the library cannot.
    QPointF to_degree(const QPointF &point) const;
    QRectF to_degree(const QRectF &rect) const;
    QVector<QPointF> to_degree(const QVector<QPointF> &points) const;
    QPointF from_degree(const QPointF &point) const;
    QRectF from_degree(const QRectF &rect) const;
    QVector<QPointF> from_degree(const QVector<QPointF> &points) const;

    // "Internal object of type 'N6norvia2cs11CoordSystemE' does not exist".
    static const std::string &missingObjectMessage();

private:
    std::shared_ptr<CoordSystem> m_system;
};

class ShadowOrvexFactory
{
public:
    // Not owned: the factory outlives the wrapper; may be null.
    explicit ShadowOrvexFactory(OrvexFactory *factory) : m_factory(factory) {}

    ShadowCoordSystem fromEpsg(int code) const;
    ShadowCoordSystem fromSrid(int code) const;
    ShadowCoordSystem fromWkt(const QString &wkt) const;
    ShadowCoordSystem fromProj(const QString &proj) const;
    // The TAB/MIF "CoordSys" clause.
    ShadowCoordSystem fromPrj(const QString &prj) const;
    // A tagged string ("epsg:4326"); refuses what gives no system.
    ShadowCoordSystem fromString(const QString &text) const;
    // A non-earth system in that unit; a null rectangle leaves the bounds open.
    ShadowCoordSystem fromUnits(const LinearUnit &unit, const QRectF &rect = {}) const;
    ShadowCoordSystem current_cs() const;
    void set_current_cs(const ShadowCoordSystem &system);

    int toEpsg(const ShadowCoordSystem &system) const;
    QString toPrj(const ShadowCoordSystem &system) const;
    QString toProj(const ShadowCoordSystem &system) const;
    QString toWkt(const ShadowCoordSystem &system) const;
    // The seven shift, rotation and scale numbers to WGS 84; throws for a system without them.
    QList<double> toWgs84Params(const ShadowCoordSystem &system) const;

private:
    // "No coordinate-system factory is set up" for a null one.
    OrvexFactory &factory() const;

    OrvexFactory *m_factory;
};

class ShadowCoordinateTransformer
{
public:
    // "Invalid cs_from CoordSystem", "Invalid cs_to CoordSystem" for empty ones.
    ShadowCoordinateTransformer(const ShadowCoordSystem &from, const ShadowCoordSystem &to);
    // Two tagged strings.
    ShadowCoordinateTransformer(const QString &from, const QString &to);

    QPointF transform(const QPointF &point) const;
    QRectF transform(const QRectF &rect) const;
    QVector<QPointF> transform(const QVector<QPointF> &points) const;

    // PROJ's text of the operation between two systems PROJ reads ("EPSG:4326", a PROJ string, WKT).
    static QString proj_transform_definition(const QString &from, const QString &to);

private:
    std::unique_ptr<CoordTransform> m_transform;
};

} // namespace norvia::cs::api
