/*
 * Sets up a rendition attribute definition that is read-only from construction on, whatever name
 * it is given.
 */
#include <norvia/render/TextRenditionAttributeDefinition.h>

namespace norvia::render {

const QString TextRenditionAttributeDefinition::DefaultName = QStringLiteral("MI_TEXT_STYLE");

TextRenditionAttributeDefinition::TextRenditionAttributeDefinition(const QString &name)
    : dp::RenditionAttributeDefinitionImpl(name)
{
    setReadOnly(true);
}

} // namespace norvia::render
