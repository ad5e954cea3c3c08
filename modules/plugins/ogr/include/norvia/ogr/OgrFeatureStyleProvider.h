#pragma once
// Draws each feature of an OGR table with its own style (the "OGR_STYLE"
// attribute), and features without one with the default style. The table
// is borrowed: the layer that owns the provider keeps it alive.

#include <norvia/ogr/OgrExport.h>

#include <norvia/render/FeatureStyleProvider.h>

namespace norvia {

namespace dp {
class Table;
}

class NORVIA_OGR_EXPORT OgrFeatureStyleProvider : public render::SimpleFeatureStyleProvider
{
public:
    explicit OgrFeatureStyleProvider(dp::Table *table);
    ~OgrFeatureStyleProvider() override;

    // A feature whose style value is set but is no style is not drawn.
    render::StylePtr style(const dp::FeaturePtr &feature, const render::MapContext &ctx) const override;
    // ["OGR_STYLE"] when the table's schema has it (case-sensitive).
    QStringList requiredAttributes() const override;

private:
    dp::Table *m_table;
};

} // namespace norvia
