#pragma once
// The geometry column of a database table: besides the column's system and
// extent, the database's own number of that system (its SRID).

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

private:
    int m_srid = UndefinedSrid;
};

} // namespace norvia::dp
