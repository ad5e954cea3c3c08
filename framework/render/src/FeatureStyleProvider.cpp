/*
 * Chooses the style a feature is drawn with. The simple provider returns one style for all
 * features, by default that of the multi-geometry class. The attribute provider builds on it: it
 * looks for a style stored in a named attribute of the feature first, and names that attribute in
 * requiredAttributes.
 */
#include <norvia/render/FeatureStyleProvider.h>

#include <norvia/render/GeometryStyleClass.h>
#include <norvia/render/HasStyles.h>

namespace norvia::render {

FeatureStyleProvider::~FeatureStyleProvider() = default;

QStringList FeatureStyleProvider::requiredAttributes() const
{
    return {};
}

SimpleFeatureStyleProvider::SimpleFeatureStyleProvider()
    : m_style(GeometryStyleManager::instance().defaultStyle(QString::fromLatin1(MultiGeometryClass::Id)))
{
}

SimpleFeatureStyleProvider::SimpleFeatureStyleProvider(StylePtr style) : m_style(std::move(style)) {}

StylePtr SimpleFeatureStyleProvider::style(const dp::FeaturePtr &, const MapContext &) const
{
    return m_style;
}

RenditionAttributeStyleProvider::RenditionAttributeStyleProvider(const QString &attributeName)
    : m_attributeName(attributeName)
{
}

// A null feature, a schema without the attribute, and a value that is not a Style all end in the
// shared style.
StylePtr RenditionAttributeStyleProvider::style(const dp::FeaturePtr &feature, const MapContext &ctx) const
{
    const int index = feature ? feature->schema().tryIndexOf(m_attributeName) : -1;
    if (index >= 0) {
        const auto value = feature->getAttribute(index).value<serialization::SerializablePtr>();
        if (auto own = std::dynamic_pointer_cast<Style>(value))
            return own;
    }
    return SimpleFeatureStyleProvider::style(feature, ctx);
}

QStringList RenditionAttributeStyleProvider::requiredAttributes() const
{
    return {m_attributeName};
}

HasStyles::~HasStyles() = default;

} // namespace norvia::render
