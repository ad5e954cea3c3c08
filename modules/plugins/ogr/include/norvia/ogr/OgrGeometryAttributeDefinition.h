#pragma once
// The geometry of an OGR layer as a framework attribute. Geometries come in
// as 2D WKB (curves linearised, Z and M dropped on a copy, never on the
// feature's own geometry) and go out through GEOS.

#include <norvia/ogr/OgrFieldSupport.h>

#include <norvia/dp/AttributeDefinition.h>
#include <norvia/geometry/Geometry.h>
#include <norvia/render/StoredKinds.h>

#include <QByteArray>
#include <QRectF>

namespace norvia::cs {
class OrvexFactory;
}

namespace norvia {

class NORVIA_OGR_EXPORT OgrGeometryAttributeDefinition : public dp::GeometryAttributeDefinition,
                                                          public OgrFieldSupport,
                                                          public render::StoredKinds
{
public:
    // Named "ogr_geom", no coordinate system, empty bounds, type wkbUnknown.
    OgrGeometryAttributeDefinition();

    OgrGeometryAttributeDefinition *clone() const override;
    QString displayDescription() const override { return displayClassName(); }
    QString name() const override { return m_name; }
    bool setName(const QString &name) override;
    cs::CoordSystemPtr coordSystem() const override { return m_coordSystem; }
    void setCoordSystem(const cs::CoordSystemPtr &system) override { m_coordSystem = system; }
    QRectF boundingRectF() const override { return m_bounds; }
    void setBoundingRectF(const QRectF &rect) override { m_bounds = rect; }
    std::shared_ptr<const geometry::StoreGrid> storeGrid() const override { return m_grid; }
    void setStoreGrid(const std::shared_ptr<const geometry::StoreGrid> &grid) override { m_grid = grid; }

    OGRwkbGeometryType geometryType() const { return m_geometryType; }
    // The kinds of the layer's declared type; never a text.
    bool holds(const geometry::Geometry &geometry) const override;

    // System, bounds and name of other (and its OGR type when it is one of ours).
    void copyFrom(const dp::GeometryAttributeDefinition &other);
    // Type, extent and coordinate system of the layer; missing extent or
    // system are logged warnings. err::NullArgument for a null factory,
    // err::CouldNotInitializeObject for any other failure.
    void initForLayer(OGRLayerH layer, cs::OrvexFactory *csFactory);

    // An empty geometry of the kind for an OGR type, in this system;
    // std::logic_error for a type without a kind.
    geometry::GeometryUPtr createGeometry(OGRwkbGeometryType type) const;
    // Null for a null geometry; std::runtime_error when it cannot be read.
    geometry::GeometryPtr readGeometry(OGRGeometryH geometry) const;

    // Big-endian 2D WKB of a copy of geometry, linearised for curved kinds of type.
    static QByteArray getWKB(OGRGeometryH geometry, OGRwkbGeometryType type);
    static QByteArray exportToWKB(OGRGeometryH geometry);
    // A new OGR geometry made through GEOS in context.
    static handles::SharedOgrGeometry ogrGeometry(const geometry::Geometry &geometry, GEOSContextHandle_t context);

    QVariant readValue(OGRFeatureH feature, const OgrReadContext &context) const override;
    void readValueInto(OGRFeatureH feature, const OgrReadContext &context, QVariant &value) const override;
    void writeValue(const OgrWriteContext &context, OGRFeatureH feature, const QTextCodec *codec,
                    const QVariant &value) const override;

private:
    cs::CoordSystemPtr m_coordSystem;
    QRectF m_bounds;
    QString m_name;
    OGRwkbGeometryType m_geometryType = wkbUnknown;
    std::shared_ptr<const geometry::StoreGrid> m_grid;
};

// The geometry of a shapefile: every feature has one. Its clone is this class too.
class NORVIA_OGR_EXPORT ShpGeometryAttributeDefinition : public OgrGeometryAttributeDefinition
{
public:
    ShpGeometryAttributeDefinition() = default;
    ShpGeometryAttributeDefinition *clone() const override;
    bool mandatory() const override { return true; }
};

} // namespace norvia
