#pragma once
// A named object opened with a coordinate system of the caller's choosing,
// for data that carries none (or a wrong one). Not stored with its system:
// it is saved and loaded as a plain named definition.

#include <norvia/dp/Definitions.h>
#include <norvia/dp/TableSchema.h>
#include <norvia/geometry/CoordSystemFwd.h>

namespace norvia::dp {

class OverrideTableSchemaDefinition : public NamedObjectDefinition
{
public:
    using NamedObjectDefinition::NamedObjectDefinition;

    std::shared_ptr<DataObjectDefinition> clone() const override
    {
        return std::make_shared<OverrideTableSchemaDefinition>(*this);
    }

    const cs::CoordSystemPtr &coordSystem() const { return m_coordSystem; }
    void setCoordSystem(const cs::CoordSystemPtr &system) { m_coordSystem = system; }

    // The schema with every geometry attribute in the chosen system; unchanged without one.
    TableSchema overrideSchema(const TableSchema &schema) const;

private:
    cs::CoordSystemPtr m_coordSystem;
};

} // namespace norvia::dp
