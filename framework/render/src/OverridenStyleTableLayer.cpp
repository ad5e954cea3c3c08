/*
 * Picks the style of a feature, where an override that is set wins over the per-feature choice,
 * and defines a table layer that copies itself through clone().
 */
#include <norvia/render/OverridenStyleTableLayer.h>

namespace norvia::render {

StylePtr OverridenFeatureStyleProvider::style(const dp::FeaturePtr &feature, const MapContext &ctx) const
{
    return m_override ? m_override : featureStyle(feature, ctx);
}

StylePtr OverridenFeatureStyleProvider::featureStyle(const dp::FeaturePtr &feature, const MapContext &ctx) const
{
    // Names the base class so that the call does not come back to style() above and recurse.
    return SimpleFeatureStyleProvider::style(feature, ctx);
}

OverridenStyleTableLayer::OverridenStyleTableLayer(const std::shared_ptr<dp::Table> &table, QObject *parent)
    : TableLayer(table, parent)
{
}

OverridenStyleTableLayer::OverridenStyleTableLayer(const OverridenStyleTableLayer &other) = default;

OverridenStyleTableLayer::~OverridenStyleTableLayer() = default;

OverridenStyleTableLayer *OverridenStyleTableLayer::clone() const
{
    return new OverridenStyleTableLayer(*this);
}

} // namespace norvia::render
