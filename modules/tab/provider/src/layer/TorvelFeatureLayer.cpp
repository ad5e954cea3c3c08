/*
 * Map layer over a table that takes each feature's style from a rendition attribute and draws
 * lines in groups of equal style. appendLineStyle builds the groups and drawGeometries paints them
 * phase by phase, so that within a group one phase of all lines is finished before the next
 * begins.
 */
#include <norvia/tab/layer/TorvelFeatureLayer.h>

#include <norvia/tab/provider/TabAttributeDefinition.h>
#include <norvia/tab/provider/TabTable.h>

#include <norvia/geometry/LineString.h>
#include <norvia/style/TorvelLineStyle.h>

#include <algorithm>

namespace norvia {

TorvelFeatureLayer::TorvelFeatureLayer(const std::shared_ptr<dp::Table> &table, const std::shared_ptr<TabTable> &)
    : TorvelFeatureLayer(table)
{
}

TorvelFeatureLayer::TorvelFeatureLayer(const std::shared_ptr<dp::Table> &table) : render::TableLayer(table) {}

TorvelFeatureLayer::TorvelFeatureLayer(const TorvelFeatureLayer &other) : render::TableLayer(other) {}

TorvelFeatureLayer::~TorvelFeatureLayer() = default;

TorvelFeatureLayer *TorvelFeatureLayer::clone() const
{
    return new TorvelFeatureLayer(*this);
}

QString TorvelFeatureLayer::geometryAttributeName() const
{
    return QStringLiteral("object");
}

const render::FeatureStyleProvider *TorvelFeatureLayer::featureStyleProvider_impl(const render::MapContext &) const
{
    // Shared by every TAB layer; made once, only read by the drawing threads.
    static const render::RenditionAttributeStyleProvider provider(TabRenditionAttributeDefinition::Name);
    return &provider;
}

render::StyleWithDataList TorvelFeatureLayer::usedStyles_impl() const
{
    // A layer without a table leaves this null; both casts then give null and the list comes back
    // empty.
    dp::DataObject *original = table() ? table()->originalObject() : nullptr;
    if (const auto *styled = dynamic_cast<const render::HasStyles *>(original))
        return styled->usedStyles();
    // The TAB table answers its styles itself without being a HasStyles.
    if (const auto *tab = dynamic_cast<const TabTable *>(original))
        return tab->usedStyles_impl();
    return {};
}

// Phases are the outer loop, so a later phase of one line lies over the earlier phases of its
// neighbours in the group. Groups are painted one after another in list order.
void TorvelFeatureLayer::drawGeometries(const LineGroups &groups, const render::Context &context)
{
    for (const auto &group : groups) {
        if (group.isEmpty() || !group.first().first)
            continue;
        int phases = group.first().first->phaseCount();
        for (int phase = 0; phase < phases; ++phase) {
            for (const auto &[style, line] : group) {
                // The cast also rejects a null line.
                if (!style || !dynamic_cast<const geometry::LineStringImpl *>(line.get()))
                    continue;
                style->drawPhase(phase, line.get(), context);
                // The smallest phase count met limits the whole group: with counts 3 and 2, phases
                // 0 and 1 are drawn for both lines and phase 2 for neither.
                phases = std::min(phases, style->phaseCount());
            }
        }
    }
}

void TorvelFeatureLayer::appendLineStyle(LineGroups &groups, const std::shared_ptr<TorvelLineStyle> &style,
                                         const std::shared_ptr<geometry::LineString> &line)
{
    for (auto &group : groups) {
        // Styles are compared by value, so separate but equal style objects share a group. A line
        // without a style never matches and gets a group of its own, which drawGeometries skips.
        if (!group.isEmpty() && group.first().first && style && *group.first().first == *style) {
            group.append(LinePair(style, line));
            return;
        }
    }
    groups.append(QList<LinePair>{LinePair(style, line)});
}

} // namespace norvia
