#pragma once
// Table layers whose features can all be drawn with one style the user
// chose for the layer instead of their own ("style override").
//
// OverridenFeatureStyleProvider answers the override for every feature
// while one is set, else the feature's own style (featureStyle()).
// OverridenStyleTableLayer keeps the override; overridenStyleProvider()
// gives the provider of the override while one is set, and the layer
// draws with it before its own provider.

#include <norvia/render/FeatureStyleProvider.h>
#include <norvia/render/TableLayer.h>

namespace norvia::render {

class OverridenFeatureStyleProvider : public SimpleFeatureStyleProvider
{
public:
    using SimpleFeatureStyleProvider::SimpleFeatureStyleProvider;

    StylePtr overrideStyle() const { return m_override; }
    // Set on the GUI thread while no drawing reads the provider.
    void setOverrideStyle(StylePtr style) { m_override = std::move(style); }

    StylePtr style(const dp::FeaturePtr &feature, const MapContext &ctx) const override;

protected:
    // The feature's own style; the base's one style by default.
    virtual StylePtr featureStyle(const dp::FeaturePtr &feature, const MapContext &ctx) const;

private:
    StylePtr m_override;
};

class OverridenStyleTableLayer : public TableLayer
{
    Q_OBJECT
public:
    explicit OverridenStyleTableLayer(const std::shared_ptr<dp::Table> &table, QObject *parent = nullptr);
    ~OverridenStyleTableLayer() override;

    OverridenStyleTableLayer *clone() const override;

    StylePtr overridenStyle() const;
    // Null ends the override.
    void setOverridenStyle(const StylePtr &style);
    // The provider of the override; null while none is set.
    const FeatureStyleProvider *overridenStyleProvider() const { return m_override.get(); }

protected:
    OverridenStyleTableLayer(const OverridenStyleTableLayer &other);
    const FeatureStyleProvider *featureStyleProvider_impl(const MapContext &ctx) const override;

private:
    std::shared_ptr<const SimpleFeatureStyleProvider> m_override;
};

} // namespace norvia::render
