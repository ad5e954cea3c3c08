#pragma once
// The geometry column of a database table: besides the column's system and
// extent, the database's own number of that system (its SRID), and the
// column's value as SQL text. A text-object column keeps text objects
// (a text geometry with its style) in a plain column.

#include <norvia/dp/AttributeDefinition.h>

namespace norvia::dp {

class DatabaseGeometryAttributeDefinition : public GeometryAttributeDefinitionImpl
{
public:
    // The SRID of a column whose system the database does not name.
    static constexpr int UndefinedSrid = -2;

    explicit DatabaseGeometryAttributeDefinition(const QString &name, cs::CoordSystemPtr system = nullptr)
        : GeometryAttributeDefinitionImpl(name, std::move(system))
    {
    }
    DatabaseGeometryAttributeDefinition *clone() const override { return new DatabaseGeometryAttributeDefinition(*this); }

    int srid() const { return m_srid; }
    void setSrid(int srid) { m_srid = srid; }

    // The value as a literal that can stand in a statement; "NULL" where the database has no text form.
    virtual QString variantToDBText(const QVariant &value) const;

private:
    int m_srid = UndefinedSrid;
};

class DatabaseGeometryTextAttributeDefinition : public DatabaseGeometryAttributeDefinition
{
public:
    using DatabaseGeometryAttributeDefinition::DatabaseGeometryAttributeDefinition;

    // The stored value as [geometry, style]: an empty list for a value that holds no text object.
    virtual QVariant textObjectFromDbValue(const QVariant &value) const = 0;
    // The value to store for a text object; invalid without one.
    virtual QVariant variantFromInternalObject(const QVariant &value) const = 0;
};

} // namespace norvia::dp
