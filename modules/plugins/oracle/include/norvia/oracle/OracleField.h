#pragma once
// Oracle columns in the application's attribute model: the column position
// every Oracle attribute definition carries, plain values read from a result
// set and bound to a statement, and the definition of a described column.
//
// Reading: NUMBER of scale 0 without precision or with one above 15 reads as
// qlonglong (as its decimal text when it does not fit), other numbers as
// double; DATE as a local QDateTime; text, raw bytes and booleans as they are.
// Binding: 64-bit integers keep every digit; a null value, and a QVariant
// without type, bind a NULL of their type.

#include <norvia/dp/AttributeDefinition.h>
#include <norvia/dp/DatabaseGeometryAttributeDefinition.h>
#include <norvia/ora/Client.h>
#include <norvia/render/MapBasicRenditionAttributeDefinition.h>

#include <QMetaType>
#include <QVariant>

#include <memory>

Q_DECLARE_METATYPE(std::shared_ptr<const norvia::ora::Value>)

namespace norvia {

class OracleDatabaseObject;
class OracleTypeInfo;

class OracleField
{
public:
    explicit OracleField(unsigned index) : m_index(index) {}
    virtual ~OracleField();

    // The 1-based position of the column in its result set or statement.
    unsigned ind() const { return m_index; }
    void setUpdateIndex(unsigned index) { m_index = index; }

    virtual QVariant readValue(const ora::Resultset &resultset) const = 0;
    // The holder of what the statement reads when it executes: keep it until then.
    virtual QVariant bindValue(ora::Statement &statement, const QString &name, const QVariant &value) const = 0;

    static QVariant readSimpleValue(const ora::Resultset &resultset, int index);
    // Throws ora::Exception for a name that is no column of the result set.
    static QVariant readSimpleValue(const ora::Resultset &resultset, const QString &name);
    static QVariant bindSimpleValue(ora::Statement &statement, const QString &name, const QVariant &value);
    // Whether a NUMBER column of that precision and scale holds integers beyond a double's digits.
    static bool isWideInteger(int precision, int scale);
    // The definition of the column (1-based), or null when the column is not represented. With the
    // object a geometry column takes its system, SRID, extent and dimensions from the object's catalogue
    // entry, the Spatial metadata or the definition's override; throws err::CoordSystemNotDefined when
    // none gives a system.
    static std::unique_ptr<dp::AttributeDefinition> ociToInternalDefinition(const ora::Resultset &resultset,
                                                                            unsigned index,
                                                                            const OracleDatabaseObject *object = nullptr);

private:
    unsigned m_index;
};

class OracleSimpleAttributeDefinition : public dp::SimpleAttributeDefinitionImpl, public OracleField
{
public:
    OracleSimpleAttributeDefinition(const QString &name, QMetaType::Type type, unsigned index);

    OracleSimpleAttributeDefinition *clone() const override { return new OracleSimpleAttributeDefinition(*this); }
    // A QVariant without type is refused.
    bool canAssignValue(const QVariant &value) const override;
    QVariant readValue(const ora::Resultset &resultset) const override;
    QVariant bindValue(ora::Statement &statement, const QString &name, const QVariant &value) const override;
};

// A style column: MapBasic style text, read and bound as plain text.
class OracleRenditionAttributeDefinition : public render::MapBasicRenditionAttributeDefinition, public OracleField
{
public:
    OracleRenditionAttributeDefinition(const QString &name, unsigned index);

    OracleRenditionAttributeDefinition *clone() const override { return new OracleRenditionAttributeDefinition(*this); }
    QVariant readValue(const ora::Resultset &resultset) const override;
    QVariant bindValue(ora::Statement &statement, const QString &name, const QVariant &value) const override;
};

// The object types of SDO_GEOMETRY, described on the connection a definition was made through.
class OracleTypeInfo
{
public:
    explicit OracleTypeInfo(const ora::Connection &connection) : m_connection(connection) {}

    ora::TypeInfo typeInfoGeometry() const { return typeInfo(QStringLiteral("SDO_GEOMETRY")); }
    ora::TypeInfo typeInfoPoint() const { return typeInfo(QStringLiteral("SDO_POINT_TYPE")); }
    ora::TypeInfo typeInfoElemInfo() const { return typeInfo(QStringLiteral("SDO_ELEM_INFO_ARRAY")); }
    ora::TypeInfo typeInfoOrdinates() const { return typeInfo(QStringLiteral("SDO_ORDINATE_ARRAY")); }
    ora::TypeInfo typeInfo(const QString &name) const { return m_connection.typeInfo(name); }

private:
    ora::Connection m_connection;
};

// An SDO_GEOMETRY column: its system, extent, SRID, dimensions and the type
// information that writing needs, and its values both ways.
//
// Reading keeps everything a 2D geometry can hold: the kind is SDO_GTYPE
// modulo 100 (measured lines read as lines), ordinates are taken in their
// positions by the stride SDO_GTYPE gives, a point may sit in SDO_POINT or in
// the ordinates, point clusters keep every point, compound lines and rings
// join their sub-elements (arcs as their vertices), and a collection keeps
// all its elements. Circles and unknown element kinds are skipped.
//
// Writing closes every ring and turns exterior rings counterclockwise and
// interior ones clockwise, as Oracle requires; curved kinds of other
// families go as their approximation, with a notification.
class OracleGeometryAttributeDefinition : public dp::DatabaseGeometryAttributeDefinition, public OracleField
{
public:
    OracleGeometryAttributeDefinition(const QString &name, unsigned index);

    OracleGeometryAttributeDefinition *clone() const override { return new OracleGeometryAttributeDefinition(*this); }
    unsigned dimension() const { return m_dimension; }
    void setDimension(const unsigned &dimension) { m_dimension = dimension; }
    const std::shared_ptr<OracleTypeInfo> &typeInfo() const { return m_typeInfo; }
    void setTypeInfo(const std::shared_ptr<OracleTypeInfo> &info) { m_typeInfo = info; }

    // A geometry value, or an empty QVariant for an empty or unreadable object.
    QVariant objectToVariant(const ora::Object &object) const;
    // Never null; throws std::logic_error without type information or for a part it cannot write.
    ora::ObjectPtr variantToObject(const QVariant &value) const;
    // The SDO_GEOMETRY constructor text; "NULL" without a geometry.
    QString variantToDBText(const QVariant &value) const override;
    QVariant readValue(const ora::Resultset &resultset) const override;
    // Binds the object; the holder keeps it until the statement ran.
    QVariant bindValue(ora::Statement &statement, const QString &name, const QVariant &value) const override;

private:
    unsigned m_dimension = 2;
    std::shared_ptr<OracleTypeInfo> m_typeInfo;
};

// A plain column that keeps text objects (a text with its style) as JSON.
class OracleGeometryTextAttributeDefinition : public dp::DatabaseGeometryTextAttributeDefinition, public OracleField
{
public:
    OracleGeometryTextAttributeDefinition(const QString &name, unsigned index);

    OracleGeometryTextAttributeDefinition *clone() const override
    {
        return new OracleGeometryTextAttributeDefinition(*this);
    }
    QString variantToDBText(const QVariant &value) const override;
    QVariant textObjectFromDbValue(const QVariant &value) const override;
    QVariant variantFromInternalObject(const QVariant &value) const override;
    QVariant readValue(const ora::Resultset &resultset) const override;
    QVariant bindValue(ora::Statement &statement, const QString &name, const QVariant &value) const override;
};

} // namespace norvia
