#pragma once
// Which style a feature draws with. Providers are asked from drawing
// threads and only read their state.

#include <norvia/dp/Feature.h>
#include <norvia/render/Style.h>

#include <QStringList>

namespace norvia::render {

class MapContext;

class FeatureStyleProvider
{
public:
    virtual ~FeatureStyleProvider();
    // Null: the feature is not drawn.
    virtual StylePtr style(const dp::FeaturePtr &feature, const MapContext &ctx) const = 0;
    // The attributes the provider reads of every feature.
    virtual QStringList requiredAttributes() const;
};

// One style for every feature: by default a collection of the default
// style of each geometry class.
class SimpleFeatureStyleProvider : public FeatureStyleProvider
{
public:
    SimpleFeatureStyleProvider();
    explicit SimpleFeatureStyleProvider(StylePtr style);

    StylePtr style(const dp::FeaturePtr &feature, const MapContext &ctx) const override;
    StylePtr defaultStyle() const { return m_style; }

private:
    StylePtr m_style;
};

// Each feature's own style, held in one of its attributes; features without
// one draw with the default style.
class RenditionAttributeStyleProvider : public SimpleFeatureStyleProvider
{
public:
    explicit RenditionAttributeStyleProvider(const QString &attributeName);

    StylePtr style(const dp::FeaturePtr &feature, const MapContext &ctx) const override;
    QStringList requiredAttributes() const override;
    QString attributeName() const { return m_attributeName; }

private:
    QString m_attributeName;
};

} // namespace norvia::render
