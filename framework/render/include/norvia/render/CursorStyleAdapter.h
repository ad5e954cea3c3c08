#pragma once
// The cursor of an export, seen as features of the target table: each
// feature carries the target's simple attributes (taken by the export
// context from the source attributes they came from), its geometry under the
// target's geometry attribute, in that attribute's coordinate system, and
// its style under a rendition attribute.

#include <norvia/dp/Cursor.h>
#include <norvia/dp/Table.h>

#include <memory>

namespace norvia::render {

class CursorStyleAdapter : public dp::Cursor
{
public:
    // The source stays the caller's.
    explicit CursorStyleAdapter(dp::Cursor &source);
    ~CursorStyleAdapter() override;

    // The target's geometry attribute; none: the features carry no geometry and no style.
    CursorStyleAdapter &withGeometry(dp::AttributeDefinitionPtr geometry);
    CursorStyleAdapter &withExportContext(const dp::ProviderExportContext &context);

    // The current feature as the target sees it; throws when a value does not
    // fit its target attribute or the geometry cannot be transformed.
    dp::FeaturePtr item() const override;
    // Throws what the source throws.
    bool moveNext() override;
    bool atEnd() const override { return m_source.atEnd(); }

private:
    struct Plan;
    void makePlan(const dp::TableSchema &source) const;
    dp::FeaturePtr adapt(const dp::Feature &source) const;

    dp::Cursor &m_source;
    dp::AttributeDefinitionPtr m_geometry;
    dp::ProviderExportContext m_context;
    mutable std::unique_ptr<Plan> m_plan;
    mutable dp::FeaturePtr m_item;
    mutable bool m_adapted = false;
};

} // namespace norvia::render
