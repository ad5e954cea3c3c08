#pragma once
// Settings of a layer that the user changes in the layer's properties.
// A layer hands out a copy and takes a whole new object back, so a drawing
// pass that holds the former one reads it unchanged.

#include <norvia/render/CollectionStyle.h>
#include <norvia/render/FeatureStyleProvider.h>
#include <norvia/render/Labels.h>
#include <norvia/render/VisibilityConstraints.h>

#include <memory>

namespace norvia::render {

class LayerProperties
{
public:
    LayerProperties() = default;
    LayerProperties(const LayerProperties &) = default;
    LayerProperties &operator=(const LayerProperties &) = default;
    virtual ~LayerProperties();

    virtual std::shared_ptr<LayerProperties> clone() const;

    // 0 (transparent) to 100 (opaque).
    int opacity() const { return m_opacity; }
    void setOpacity(int opacity);
    bool hasTransparency() const { return m_opacity < 100; }

    const VisibilityConstraints &visibilityConstraints() const { return m_constraints; }
    void setVisibilityConstraints(const VisibilityConstraints &constraints) { m_constraints = constraints; }

    // A short text of what a kind of layer keeps beyond these (workspaces
    // carry it); empty here. An empty or unknown text changes nothing.
    virtual QString extendedAttributes() const { return QString(); }
    virtual void setExtendedAttributes(const QString &) {}

private:
    int m_opacity = 100;
    VisibilityConstraints m_constraints;
};

// A style given to every feature of the layer: mostly a collection, whose
// entry for the geometry's class draws it.
class UniformStyleProvider : public SimpleFeatureStyleProvider
{
public:
    using SimpleFeatureStyleProvider::SimpleFeatureStyleProvider;
    // Null when the style is not a collection.
    std::shared_ptr<CollectionStyle> collectionStyle() const
    {
        return std::dynamic_pointer_cast<CollectionStyle>(defaultStyle());
    }
};

class FeatureLayerProperties : public LayerProperties
{
public:
    FeatureLayerProperties();

    std::shared_ptr<LayerProperties> clone() const override;

    // While set, the layer draws with uniformStyleProvider() instead of the
    // features' own styles; the provider's style stays when it is cleared.
    bool showUniformly() const { return m_showUniformly; }
    void setShowUniformly(bool value) { m_showUniformly = value; }
    const std::shared_ptr<const UniformStyleProvider> &uniformStyleProvider() const { return m_uniform; }
    // A new provider over the style; null gives an empty collection.
    void setUniformStyle(StylePtr style);

    // Labels: the value of the labelling attribute of each feature, drawn
    // by the text renderer where the placement policy and layout put it.
    bool showLabels() const { return m_showLabels; }
    void setShowLabels(bool value) { m_showLabels = value; }
    QString labelingAttributeName() const { return m_labelingAttribute; }
    void setLabelingAttributeName(const QString &attributeName) { m_labelingAttribute = attributeName; }
    // Kept for scripts; labels read the attribute of that name either way.
    bool labelingAttributeIsExpression() const { return m_labelingIsExpression; }
    void setLabelingAttributeIsExpression(bool isExpression) { m_labelingIsExpression = isExpression; }
    // 0 (transparent) to 1.
    double labelOpacity() const { return m_labelOpacity; }
    void setLabelOpacity(double opacity);
    const TextRenderer &textRenderer() const { return m_textRenderer; }
    void setTextRenderer(const TextRenderer &renderer) { m_textRenderer = renderer; }
    const LabelPlacementPolicy &labelPlacementPolicy() const { return m_labelPolicy; }
    LabelPlacementPolicy &labelPlacementPolicy() { return m_labelPolicy; }
    void setLabelPlacementPolicy(const LabelPlacementPolicy &policy) { m_labelPolicy = policy; }
    const LabelProperties &labelProperties() const { return m_labelProperties; }
    void setLabelProperties(const LabelProperties &properties) { m_labelProperties = properties; }

    // What the layer marks beside its features; kept for the layer's settings.
    bool centroidsVisibility() const { return m_centroidsVisible; }
    void setCentroidsVisible(bool visible) { m_centroidsVisible = visible; }
    bool nodesVisibility() const { return m_nodesVisible; }
    void setNodesVisible(bool visible) { m_nodesVisible = visible; }
    bool linesDirectionVisibility() const { return m_linesDirectionVisible; }
    void setLinesDirectionVisible(bool visible) { m_linesDirectionVisible = visible; }

private:
    bool m_showUniformly = false;
    std::shared_ptr<const UniformStyleProvider> m_uniform;
    bool m_showLabels = false;
    QString m_labelingAttribute;
    bool m_labelingIsExpression = false;
    double m_labelOpacity = 1.0;
    TextRenderer m_textRenderer;
    LabelPlacementPolicy m_labelPolicy;
    LabelProperties m_labelProperties;
    bool m_centroidsVisible = false;
    bool m_nodesVisible = false;
    bool m_linesDirectionVisible = false;
};

} // namespace norvia::render
