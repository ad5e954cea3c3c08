#pragma once
// A drawing file with the user's two choices for it: the coordinate system
// to show it in and the view orientation. DWG and DXF files open by path,
// DGN files from a mapping of the file.

#include <norvia/drawings/AxisRotationCode.h>

#include <norvia/cs/CoordSystem.h>
#include <norvia/dp/Definitions.h>

#include <tesquo/DwgDgn.h>

#include <memory>

class QObject;

namespace norvia::dp {
class JsonDefinition;
}

namespace norvia::drawings {

class DwgDgnFileDefinition : public dp::FileDefinition
{
public:
    using dp::FileDefinition::FileDefinition;

    QString class_id() const override { return QStringLiteral("DwgDgnFileDefinition"); }
    void load(serialization::InputArchive &archive, quint16 version) override;
    void save(serialization::OutputArchive &archive, quint16 version) const override;

    // The opened drawing; null when the library refuses the file (its
    // current error says why). parent keeps what the model reads from.
    virtual DwgDgn::UniquePtr<DwgDgn::Model> loadSource(DwgDgn::SystemInterface &library, QObject *parent) const = 0;

    const cs::CoordSystemPtr &coordSystem() const { return m_coordSystem; }
    void setCoordSystem(const cs::CoordSystemPtr &system) { m_coordSystem = system; }
    // A clause through the default factory (its errors propagate); empty clears.
    void setCoordSystemFromString(const QString &text);
    const AxisRotationCode &axisRotationCode() const { return m_code; }
    void setAxisRotationCode(const AxisRotationCode &code) { m_code = code; }

private:
    cs::CoordSystemPtr m_coordSystem;
    AxisRotationCode m_code;
};

// DWG and DXF.
class DwgFileDefinition final : public DwgDgnFileDefinition
{
public:
    using DwgDgnFileDefinition::DwgDgnFileDefinition;
    QString class_id() const override { return QStringLiteral("DwgFileDefinition"); }
    std::shared_ptr<dp::DataSourceDefinition> clone() const override { return std::make_shared<DwgFileDefinition>(*this); }
    DwgDgn::UniquePtr<DwgDgn::Model> loadSource(DwgDgn::SystemInterface &library, QObject *parent) const override;
};

// DGN: the file stays mapped while the parent lives, as the model reads the mapping.
class DgnFileDefinition final : public DwgDgnFileDefinition
{
public:
    using DwgDgnFileDefinition::DwgDgnFileDefinition;
    QString class_id() const override { return QStringLiteral("DgnFileDefinition"); }
    std::shared_ptr<dp::DataSourceDefinition> clone() const override { return std::make_shared<DgnFileDefinition>(*this); }
    DwgDgn::UniquePtr<DwgDgn::Model> loadSource(DwgDgn::SystemInterface &library, QObject *parent) const override;
};

// A definition for a .dwg, .dxf or .dgn source with its "axis" and
// coordinate system; null for another suffix.
std::shared_ptr<DwgDgnFileDefinition> fileDefinitionFromJson(const dp::JsonDefinition &definition);

// Registers "DwgFileDefinition" and "DgnFileDefinition" for archives;
// calling it again changes nothing.
void registerDrawingDefinitions();

} // namespace norvia::drawings
