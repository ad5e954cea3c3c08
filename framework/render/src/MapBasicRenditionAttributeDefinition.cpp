/*
 * Converts between style objects held in variants and MapBasic style text, leaving the parsing and
 * writing to the style service found through the service locator.
 */
#include <norvia/render/MapBasicRenditionAttributeDefinition.h>

#include <norvia/ServiceLocator.h>
#include <norvia/render/TorvelStyleService.h>

namespace norvia::render {

namespace {

TorvelStyleService *styleService()
{
    return serviceLocator.get<TorvelStyleService>();
}

} // namespace

const QString MapBasicRenditionAttributeDefinition::DefaultRenditionDBFieldName = QStringLiteral("MI_STYLE");

MapBasicRenditionAttributeDefinition::MapBasicRenditionAttributeDefinition(const QString &name)
    : dp::RenditionAttributeDefinitionImpl(name)
{
}

// Blank text, no service or text that yields no style gives an invalid variant. The style is
// stored as a SerializablePtr because variantToMbString asks for that type.
QVariant MapBasicRenditionAttributeDefinition::mbStringToVariant(const QString &text)
{
    TorvelStyleService *service = text.trimmed().isEmpty() ? nullptr : styleService();
    const StylePtr style = service ? service->styleFromString(text) : nullptr;
    return style ? QVariant::fromValue(serialization::SerializablePtr(style)) : QVariant();
}

// A variant with another type or a null pointer ends as a null style and so as an empty string.
QString MapBasicRenditionAttributeDefinition::variantToMbString(const QVariant &value)
{
    const auto style = std::dynamic_pointer_cast<Style>(value.value<serialization::SerializablePtr>());
    TorvelStyleService *service = style ? styleService() : nullptr;
    return service ? service->stringFromStyle(style, {}) : QString();
}

} // namespace norvia::render
