#pragma once
// Attribute definitions of TAB tables: header fields with their DAT columns,
// the geometry attribute and the per-feature style attribute.

#include <norvia/dbf/DbfSchema.h>
#include <norvia/dp/AttributeDefinition.h>
#include <norvia/dp/TabField.h>

namespace norvia::cs {
class OrvexFactory;
}

namespace norvia {

// One field of a TAB header stored in a DAT file.
class TabSimpleAttributeDefinition : public dp::SimpleAttributeDefinition
{
public:
    // Length and precision go through setLength and setPrecision with their limits.
    TabSimpleAttributeDefinition(const QString &name, dp::TabFieldType type, int length, int precision);
    // Name and flags of other; its type, length and precision through the setters.
    explicit TabSimpleAttributeDefinition(const dp::SimpleAttributeDefinition &other);

    TabSimpleAttributeDefinition *clone() const override;
    ~TabSimpleAttributeDefinition() override;

    QString name() const override { return m_name; }
    // An empty name is refused.
    bool setName(const QString &name) override;
    int type() const override;
    void setType(QMetaType::Type type) override;
    int length() const override { return m_length; }
    void setLength(int length) override;
    int precision() const override { return m_precision; }
    void setPrecision(int precision) override;
    // TAB tables know no unique fields: only logged.
    bool isUnique() const override { return false; }
    void setUnique(bool unique) override;

    // The column that stores the field, with its converter.
    virtual dbf::DbfColumn dbfColumn() const;

    dp::TabFieldType tabType() const { return m_tabType; }

protected:
    TabSimpleAttributeDefinition(const TabSimpleAttributeDefinition &) = default;

private:
    QString m_name;
    dp::TabFieldType m_tabType = dp::TabFieldType::None;
    quint8 m_length = 254;
    quint8 m_precision = 0;
};

// The same field in a table whose attributes lie in a DBF file: dates,
// times and date-times are 'D' columns there.
class TabDbfSimpleAttributeDefinition : public TabSimpleAttributeDefinition
{
public:
    using TabSimpleAttributeDefinition::TabSimpleAttributeDefinition;

    TabDbfSimpleAttributeDefinition *clone() const override;
    dbf::DbfColumn dbfColumn() const override;
};

class TabGeometryAttributeDefinition : public dp::GeometryAttributeDefinitionImpl
{
public:
    explicit TabGeometryAttributeDefinition(const QString &name);
    TabGeometryAttributeDefinition(const QString &name, std::shared_ptr<cs::CoordSystem> system);
    // The framework part of other, and its override when it is a TAB geometry attribute.
    explicit TabGeometryAttributeDefinition(const dp::GeometryAttributeDefinition &other);

    TabGeometryAttributeDefinition *clone() const override;
    ~TabGeometryAttributeDefinition() override;
    QString displayDescription() const override;
    // 4 for anything but a TAB geometry attribute; 0 in the same coordinate system, else 1.
    int checkCompatibility(const dp::AttributeDefinition *other) const override;

    // The factory coordinate systems of this attribute are made with.
    std::shared_ptr<cs::OrvexFactory> orvexFactory() const;

    // The system the table reads and writes geometries in instead of the file's; may be empty.
    const std::shared_ptr<cs::CoordSystem> &overrideCoordSystem() const { return m_override; }
    void setOverrideCoordSystem(const std::shared_ptr<cs::CoordSystem> &system) { m_override = system; }

protected:
    TabGeometryAttributeDefinition(const TabGeometryAttributeDefinition &) = default;

private:
    std::shared_ptr<cs::CoordSystem> m_override;
};

// The per-feature style attribute; its name is always "tr$$_rendition".
class TabRenditionAttributeDefinition : public dp::RenditionAttributeDefinition
{
public:
    static const QString Name;

    TabRenditionAttributeDefinition() = default;
    TabRenditionAttributeDefinition *clone() const override;
    ~TabRenditionAttributeDefinition() override;
    QString displayDescription() const override;
    QString name() const override { return Name; }
    // The name is fixed: any other one is refused.
    bool setName(const QString &name) override;

protected:
    TabRenditionAttributeDefinition(const TabRenditionAttributeDefinition &) = default;
};

} // namespace norvia
