#pragma once
// A style column whose stored values are MapBasic style clauses (database
// tables keep styles as text). The clause text and the style value convert
// through the TAB family's style service in the service locator.

#include <norvia/dp/AttributeDefinition.h>

namespace norvia::render {

class MapBasicRenditionAttributeDefinition : public dp::RenditionAttributeDefinitionImpl
{
public:
    // The name proposed for style columns of database tables.
    static const QString DefaultRenditionDBFieldName;

    explicit MapBasicRenditionAttributeDefinition(const QString &name = DefaultRenditionDBFieldName);
    MapBasicRenditionAttributeDefinition *clone() const override { return new MapBasicRenditionAttributeDefinition(*this); }

    // The style of a clause text as a shared style value; an empty text, a
    // text that gives no style or a missing style service give a null value.
    static QVariant mbStringToVariant(const QString &text);
    // The clause text of a style value; empty for no style.
    static QString variantToMbString(const QVariant &value);
};

} // namespace norvia::render
