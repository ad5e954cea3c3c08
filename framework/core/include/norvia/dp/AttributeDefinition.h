#pragma once
// Attribute definitions: the columns of a table schema. Definitions are
// shared data: copying a pointer shares one, changing it through the
// pointer copies it first (clone).

#include <norvia/dp/GeoRect.h>

#include <QJsonObject>
#include <QList>
#include <QSharedData>
#include <QSharedDataPointer>
#include <QString>
#include <QVariant>

#include <memory>

namespace norvia::geometry {
class StoreGrid;
}

namespace norvia::dp {

class AttributeDefinition : public QSharedData
{
public:
    virtual AttributeDefinition *clone() const = 0;
    virtual ~AttributeDefinition();

    // The kind for people ("Simple attribute", ...), and a text of this definition.
    virtual QString displayClassName() const = 0;
    virtual QString displayDescription() const;

    virtual QString name() const = 0;
    // False (and no change) for a name the definition refuses.
    virtual bool setName(const QString &name) = 0;
    virtual QString alias() const { return m_alias; }
    virtual void setAlias(const QString &alias) { m_alias = alias; }
    virtual QString internalName() const { return m_internalName; }
    virtual void setInternalName(const QString &name) { m_internalName = name; }
    virtual QString comments() const { return m_comments; }
    virtual void setComments(const QString &comments) { m_comments = comments; }

    // The QMetaType id of the values.
    virtual int type() const = 0;

    // 0: values move between the two unchanged; 1: they need a conversion;
    // 4: the two kinds do not meet.
    virtual int checkCompatibility(const AttributeDefinition *other) const;
    // {"class": ..., "name": ..., ...}; read back by TableSchemaDriver::makeAttributeFromJson.
    virtual QJsonObject toJson() const;

    // Brings a value to the attribute's type; false when it cannot be.
    bool normalizeValue(QVariant &value) const { return normalizeValue_impl(value); }
    virtual bool canAssignValue(const QVariant &value) const;

    bool isReadOnly() const { return m_readOnly; }
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }

    // The identity of the column across a schema change: copies, renames and
    // retypes that copy a definition keep it. 0 for none (a definition made
    // afresh); a table gives its loaded columns one each.
    quint64 id() const { return m_id; }
    void setId(quint64 id) { m_id = id; }
    // A value no other definition of this process has.
    static quint64 newId();

protected:
    AttributeDefinition() = default;
    AttributeDefinition(const AttributeDefinition &) = default;
    virtual bool normalizeValue_impl(QVariant &value) const;

private:
    QString m_alias;
    QString m_internalName;
    QString m_comments;
    bool m_readOnly = false;
    quint64 m_id = 0;
};

using AttributeDefinitionPtr = QSharedDataPointer<AttributeDefinition>;
using AttributeList = QList<AttributeDefinitionPtr>;

// A value column: text, numbers, dates and the like.
class SimpleAttributeDefinition : public AttributeDefinition
{
public:
    QString displayClassName() const override;
    QJsonObject toJson() const override;
    int checkCompatibility(const AttributeDefinition *other) const override;

    virtual void setType(QMetaType::Type type) = 0;
    virtual int length() const = 0;
    virtual void setLength(int length) = 0;
    virtual int precision() const = 0;
    virtual void setPrecision(int precision) = 0;
    virtual bool isUnique() const = 0;
    virtual void setUnique(bool unique) = 0;

    // Whether values of the meta type are numbers (decimal numbers among them).
    static bool isNumberType(int type);

protected:
    SimpleAttributeDefinition() = default;
    SimpleAttributeDefinition(const SimpleAttributeDefinition &) = default;
    bool normalizeValue_impl(QVariant &value) const override;
};

class SimpleAttributeDefinitionImpl : public SimpleAttributeDefinition
{
public:
    SimpleAttributeDefinitionImpl(const QString &name, int type, int length = 254, int precision = 0);

    SimpleAttributeDefinitionImpl *clone() const override { return new SimpleAttributeDefinitionImpl(*this); }
    QString name() const override { return m_name; }
    bool setName(const QString &name) override;
    int type() const override { return m_type; }
    void setType(QMetaType::Type type) override { m_type = type; }
    int length() const override { return m_length; }
    void setLength(int length) override { m_length = qMax(0, length); }
    int precision() const override { return m_precision; }
    void setPrecision(int precision) override { m_precision = qMax(0, precision); }
    bool isUnique() const override { return m_unique; }
    void setUnique(bool unique) override { m_unique = unique; }

private:
    QString m_name;
    int m_type;
    int m_length;
    int m_precision;
    bool m_unique = false;
};

// The geometry column. Values are shared geometries in a QVariant holding
// std::shared_ptr<serialization::Serializable>.
class GeometryAttributeDefinition : public AttributeDefinition
{
public:
    QString displayClassName() const override;
    int type() const override;
    QJsonObject toJson() const override;

    virtual cs::CoordSystemPtr coordSystem() const = 0;
    virtual void setCoordSystem(const cs::CoordSystemPtr &system) = 0;
    virtual QRectF boundingRectF() const = 0;
    virtual void setBoundingRectF(const QRectF &rect) = 0;
    virtual std::shared_ptr<const geometry::StoreGrid> storeGrid() const = 0;
    virtual void setStoreGrid(const std::shared_ptr<const geometry::StoreGrid> &grid) = 0;
    // Whether every feature must have a geometry.
    virtual bool mandatory() const { return false; }

    // The bounds with the coordinate system.
    GeoRect geoRect() const { return GeoRect(boundingRectF(), coordSystem()); }
    void setGeoRect(const GeoRect &rect);

protected:
    GeometryAttributeDefinition() = default;
    GeometryAttributeDefinition(const GeometryAttributeDefinition &) = default;
    bool normalizeValue_impl(QVariant &value) const override;
};

class GeometryAttributeDefinitionImpl : public GeometryAttributeDefinition
{
public:
    explicit GeometryAttributeDefinitionImpl(const QString &name, cs::CoordSystemPtr system = nullptr);
    // The framework part of any geometry attribute.
    explicit GeometryAttributeDefinitionImpl(const GeometryAttributeDefinition &other);

    GeometryAttributeDefinitionImpl *clone() const override { return new GeometryAttributeDefinitionImpl(*this); }
    QString name() const override { return m_name; }
    bool setName(const QString &name) override;
    cs::CoordSystemPtr coordSystem() const override { return m_coordSystem; }
    void setCoordSystem(const cs::CoordSystemPtr &system) override { m_coordSystem = system; }
    QRectF boundingRectF() const override { return m_bounds; }
    void setBoundingRectF(const QRectF &rect) override { m_bounds = rect; }
    std::shared_ptr<const geometry::StoreGrid> storeGrid() const override { return m_grid; }
    void setStoreGrid(const std::shared_ptr<const geometry::StoreGrid> &grid) override { m_grid = grid; }

private:
    QString m_name;
    cs::CoordSystemPtr m_coordSystem;
    QRectF m_bounds;
    std::shared_ptr<const geometry::StoreGrid> m_grid;
};

// The per-feature style column. Values are shared styles in the same
// QVariant form as geometries.
class RenditionAttributeDefinition : public AttributeDefinition
{
public:
    QString displayClassName() const override;
    int type() const override;
    QJsonObject toJson() const override;

protected:
    RenditionAttributeDefinition() = default;
    RenditionAttributeDefinition(const RenditionAttributeDefinition &) = default;
    bool normalizeValue_impl(QVariant &value) const override;
};

class RenditionAttributeDefinitionImpl : public RenditionAttributeDefinition
{
public:
    explicit RenditionAttributeDefinitionImpl(const QString &name);

    RenditionAttributeDefinitionImpl *clone() const override { return new RenditionAttributeDefinitionImpl(*this); }
    QString name() const override { return m_name; }
    bool setName(const QString &name) override;

private:
    QString m_name;
};

// The meta-type id of geometry and style values.
int serializableMetaType();

} // namespace norvia::dp

template <>
norvia::dp::AttributeDefinition *QSharedDataPointer<norvia::dp::AttributeDefinition>::clone();
