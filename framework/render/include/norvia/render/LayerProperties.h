#pragma once
// Settings of a layer that the user changes in the layer's properties.
// A layer hands out a copy and takes a whole new object back, so a drawing
// pass that holds the former one reads it unchanged.

#include <norvia/render/CollectionStyle.h>
#include <norvia/render/FeatureStyleProvider.h>

#include <memory>

namespace norvia::render {

// The zoom range a layer is drawn in: the width of the viewed rectangle in
// the map's coordinate units.
class VisibilityConstraints
{
public:
    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }
    double zoomMin() const { return m_zoomMin; }
    void setZoomMin(double zoom) { m_zoomMin = zoom; }
    double zoomMax() const { return m_zoomMax; }
    void setZoomMax(double zoom) { m_zoomMax = zoom; }

    bool allows(double zoom) const { return !m_enabled || (zoom >= m_zoomMin && zoom <= m_zoomMax); }

private:
    bool m_enabled = false;
    double m_zoomMin = 0.0;
    double m_zoomMax = 0.0;
};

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

private:
    bool m_showUniformly = false;
    std::shared_ptr<const UniformStyleProvider> m_uniform;
};

} // namespace norvia::render
