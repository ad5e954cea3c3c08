/*
 * Holds the settings of a layer, which are cloned for editing, and for feature layers the uniform
 * style behind a provider.
 */
#include <norvia/render/LayerProperties.h>

#include <QtGlobal>

namespace norvia::render {

LayerProperties::~LayerProperties() = default;

// Copies exactly this class. A subclass has to override it, as FeatureLayerProperties does, or its
// own members are lost in the copy.
std::shared_ptr<LayerProperties> LayerProperties::clone() const
{
    return std::make_shared<LayerProperties>(*this);
}

void LayerProperties::setOpacity(int opacity)
{
    m_opacity = qBound(0, opacity, 100);
}

FeatureLayerProperties::FeatureLayerProperties() : m_uniform(std::make_shared<const UniformStyleProvider>(
                                                       std::make_shared<CollectionStyle>()))
{
}

std::shared_ptr<LayerProperties> FeatureLayerProperties::clone() const
{
    return std::make_shared<FeatureLayerProperties>(*this);
}

// A fraction from 0 to 1, unlike the layer opacity, which is a percentage.
void FeatureLayerProperties::setLabelOpacity(double opacity)
{
    m_labelOpacity = qBound(0.0, opacity, 1.0);
}

// A null style becomes an empty collection, so the provider always has a style. The provider is
// replaced, not altered, so a holder of the former one keeps the former style.
void FeatureLayerProperties::setUniformStyle(StylePtr style)
{
    m_uniform = std::make_shared<const UniformStyleProvider>(style ? std::move(style)
                                                                   : std::make_shared<CollectionStyle>());
}

} // namespace norvia::render
