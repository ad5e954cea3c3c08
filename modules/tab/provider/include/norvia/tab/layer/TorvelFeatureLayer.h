#pragma once
// The map layer of a TAB table: every feature draws with its own style
// from the rendition attribute, and the styles the layer reports are the
// TAB table's. Also draws many lines of composite pens phase by phase.

#include <norvia/render/TableLayer.h>

#include <QList>
#include <QPair>

#include <memory>

namespace norvia::geometry {
class LineString;
}

namespace norvia::render {
class Context;
}

namespace norvia {

class TabTable;
class TorvelLineStyle;

class TorvelFeatureLayer : public render::TableLayer
{
    Q_OBJECT
public:
    using LinePair = QPair<std::shared_ptr<TorvelLineStyle>, std::shared_ptr<geometry::LineString>>;
    // Lines filed by style: every pair of a group has an equal style.
    using LineGroups = QList<QList<LinePair>>;

    // `table` is what the map shows (maybe a transactional wrapper of the
    // TAB table); the TAB table itself is not kept.
    TorvelFeatureLayer(const std::shared_ptr<dp::Table> &table, const std::shared_ptr<TabTable> &tabTable);
    explicit TorvelFeatureLayer(const std::shared_ptr<dp::Table> &table);
    TorvelFeatureLayer(const TorvelFeatureLayer &other);
    ~TorvelFeatureLayer() override;

    TorvelFeatureLayer *clone() const override;
    QString geometryAttributeName() const override;

    // Group by group: phase 0 of every line of the group, then phase 1, ...,
    // so where lines of one pen cross, no line's earlier phase covers
    // another's later one.
    static void drawGeometries(const LineGroups &groups, const render::Context &context);
    // Appends the pair to the first group of an equal style, else opens a new group.
    static void appendLineStyle(LineGroups &groups, const std::shared_ptr<TorvelLineStyle> &style,
                                const std::shared_ptr<geometry::LineString> &line);

protected:
    const render::FeatureStyleProvider *featureStyleProvider_impl(const render::MapContext &ctx) const override;
    render::StyleWithDataList usedStyles_impl() const override;
};

} // namespace norvia
