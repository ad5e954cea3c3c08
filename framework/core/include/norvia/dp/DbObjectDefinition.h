#pragma once
// A table or view of a database opened by name, optionally with a
// coordinate system that the opener forces on its geometry columns
// (kept as the system's tagged string when saved).

#include <norvia/cs/CoordSystem.h>
#include <norvia/dp/Definitions.h>

namespace norvia::dp {

class DbObjectDefinition : public NamedObjectDefinition
{
public:
    DbObjectDefinition() = default;
    explicit DbObjectDefinition(const QString &name, cs::CoordSystemPtr overrideCoordSystem = {})
        : NamedObjectDefinition(name), m_overrideCoordSystem(std::move(overrideCoordSystem))
    {
    }

    QString class_id() const override { return QStringLiteral("DbObjectDefinition"); }
    std::shared_ptr<DataObjectDefinition> clone() const override { return std::make_shared<DbObjectDefinition>(*this); }
    void save(serialization::OutputArchive &archive, quint16 version) const override;
    void load(serialization::InputArchive &archive, quint16 version) override;

    // Empty when the columns keep their own systems.
    const cs::CoordSystemPtr &overrideCoordSystem() const { return m_overrideCoordSystem; }

private:
    cs::CoordSystemPtr m_overrideCoordSystem;
};

} // namespace norvia::dp
