#pragma once
// The style column of text objects: their text styles travel with the
// objects themselves, so users do not change it.

#include <norvia/dp/AttributeDefinition.h>

namespace norvia::render {

class TextRenditionAttributeDefinition : public dp::RenditionAttributeDefinitionImpl
{
public:
    static const QString DefaultName;

    explicit TextRenditionAttributeDefinition(const QString &name = DefaultName);
    TextRenditionAttributeDefinition *clone() const override { return new TextRenditionAttributeDefinition(*this); }
};

} // namespace norvia::render
