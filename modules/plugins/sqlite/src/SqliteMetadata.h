#pragma once
// Reads the catalogue of one database on every call (nothing is cached):
// its tables and views, their columns and types, and the geometry column's
// storage, coordinate system and extent from SpatiaLite's catalogue or, when
// that knows nothing of the table, GeoPackage's.

#include <norvia/dp/AttributeDefinition.h>

#include <QMap>
#include <QRectF>
#include <QStringList>
#include <QVariant>

#include <memory>

namespace norvia {

class AmbrelDatabaseAccess;
class SqliteGeometryAttributeDefinition;

class SqliteMetadata
{
public:
    static const QString mbrMetaKey;

    explicit SqliteMetadata(std::shared_ptr<AmbrelDatabaseAccess> database) : m_database(std::move(database)) {}

    // Whether a table or view of that name exists (case-insensitive).
    bool tableExists(const QString &name) const;
    bool isGpkg() const { return tableExists(QStringLiteral("gpkg_geometry_columns")); }
    // User tables and views, catalogue and bookkeeping tables left out.
    QStringList listTables() const;
    // One definition per column in column order: the first geometry column
    // of the catalogue as geometry, further ones as read-only raw values.
    dp::AttributeList tableAttributes(const QString &table) const;
    // "fieldname", "type", "format", "srid", "wkt", "proj4", "dimension" and "mbr".
    QMap<QString, QVariant> geometryParams(const QString &table) const;
    // The extent of the column's geometries; empty without any.
    QRectF calculateRect(const SqliteGeometryAttributeDefinition &column, const QString &table) const;
    // Types a plain column from its declared type; false (and text of 254) when not recognised.
    static bool readSimpleType(dp::SimpleAttributeDefinition &attribute, const QString &declaredType);

private:
    bool readCatalogueRow(const QString &sql, const QString &table, QMap<QString, QVariant> &params) const;
    void readExtent(const QString &sql, const QString &bound, QMap<QString, QVariant> &params) const;
    QStringList geometryColumnNames(const QString &table) const;
    static SqliteGeometryAttributeDefinition *makeGeometry(const QString &name, const QMap<QString, QVariant> &params);

    std::shared_ptr<AmbrelDatabaseAccess> m_database;
};

} // namespace norvia
