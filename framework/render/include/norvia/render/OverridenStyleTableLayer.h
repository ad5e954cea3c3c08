#pragma once
// Table layers whose features can all be drawn with one style the user
// chose for the layer instead of their own ("style override").
//
// OverridenFeatureStyleProvider answers the override for every feature
// while one is set, else the feature's own style (featureStyle()).
// OverridenStyleTableLayer is the table layer whose own provider is of
// that kind; the override itself is the uniform style every table layer
// keeps (TableLayer::setOverridenStyle).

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

protected:
    OverridenStyleTableLayer(const OverridenStyleTableLayer &other);
};

} // namespace norvia::render
