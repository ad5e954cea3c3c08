#pragma once
// The geometry column of a SQLite table: how it stores its geometries, its
// SRID, declared type and dimension, and the SQL that turns a stored value
// into a SpatiaLite geometry.

#include <norvia/dp/AttributeDefinition.h>
#include <norvia/render/StoredKinds.h>

namespace norvia {

class SqliteGeometryAttributeDefinition : public dp::GeometryAttributeDefinitionImpl, public render::StoredKinds
{
public:
    enum FormatGeometry { FormatNone, FormatWkt, FormatWkb, FormatFgf, FormatSpatialite, FormatGpkg };
    enum DimensionKind { XY, XYZ, XYM, XYZM };

    explicit SqliteGeometryAttributeDefinition(const QString &name) : dp::GeometryAttributeDefinitionImpl(name) {}
    SqliteGeometryAttributeDefinition *clone() const override { return new SqliteGeometryAttributeDefinition(*this); }

    FormatGeometry formatGeometry() const { return m_format; }
    void setFormatGeometry(FormatGeometry format) { m_format = format; }
    // Case-insensitive "WKT", "WKB", "FGF", "Spatialite", "GPKG"; FormatNone otherwise.
    static FormatGeometry formatGeometryFromText(const QString &text);

    int srid() const { return m_srid; }
    void setSrid(int srid) { m_srid = srid; }

    // 1 POINT ... 7 GEOMETRYCOLLECTION, 8 GEOMETRY, 0 for any other text (case-sensitive).
    static int typeGeometryFromText(const QString &text);
    int initTypeGeometryFromText(const QString &text) { return m_type = typeGeometryFromText(text); }
    int typeGeometry() const { return m_type; }
    // The kinds of the declared type; never a text.
    bool holds(const geometry::Geometry &geometry) const override;

    DimensionKind dimension() const { return m_dimension; }
    void setDimension(DimensionKind dimension) { m_dimension = dimension; }
    // "XY", "XYZ", "XYM", "XYZM"; any other text leaves the dimension.
    void setDimensionFromString(const QString &text);

    // The SpatiaLite geometry of a column expression: wrapped in the
    // conversion function of the storage form, bare for SpatiaLite blobs.
    QString expressionToInternal(const QString &expression) const;

private:
    FormatGeometry m_format = FormatNone;
    int m_srid = -1;
    int m_type = 0;
    DimensionKind m_dimension = XY;
};

// The framework type of a declared SQL column type: a meta-type id (0 when
// not recognised), a length and a precision.
struct SqliteFieldInfo
{
    explicit SqliteFieldInfo(const QString &declaredType);

    int type = 0;
    int length = 0;
    int precision = 0;
};

} // namespace norvia
