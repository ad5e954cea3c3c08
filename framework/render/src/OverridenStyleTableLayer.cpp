#include <norvia/render/OverridenStyleTableLayer.h>

namespace norvia::render {

StylePtr OverridenFeatureStyleProvider::style(const dp::FeaturePtr &feature, const MapContext &ctx) const
{
    return m_override ? m_override : featureStyle(feature, ctx);
}

StylePtr OverridenFeatureStyleProvider::featureStyle(const dp::FeaturePtr &feature, const MapContext &ctx) const
{
    return SimpleFeatureStyleProvider::style(feature, ctx);
}

OverridenStyleTableLayer::OverridenStyleTableLayer(const std::shared_ptr<dp::Table> &table, QObject *parent)
    : TableLayer(table, parent)
{
}

OverridenStyleTableLayer::OverridenStyleTableLayer(const OverridenStyleTableLayer &other)
    : TableLayer(other)
    , m_override(other.m_override)
{
}

OverridenStyleTableLayer::~OverridenStyleTableLayer() = default;

OverridenStyleTableLayer *OverridenStyleTableLayer::clone() const
{
    return new OverridenStyleTableLayer(*this);
}

StylePtr OverridenStyleTableLayer::overridenStyle() const
{
    return m_override ? m_override->defaultStyle() : nullptr;
}

void OverridenStyleTableLayer::setOverridenStyle(const StylePtr &style)
{
    // A new provider, so a pass that holds the former one keeps it whole.
    m_override = style ? std::make_shared<const SimpleFeatureStyleProvider>(style) : nullptr;
}

const FeatureStyleProvider *OverridenStyleTableLayer::featureStyleProvider_impl(const MapContext &ctx) const
{
    if (const FeatureStyleProvider *override = overridenStyleProvider())
        return override;
    return TableLayer::featureStyleProvider_impl(ctx);
}

} // namespace norvia::render
