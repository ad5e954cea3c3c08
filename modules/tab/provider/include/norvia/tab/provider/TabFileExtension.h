#pragma once
// The TAB provider's answer to the framework's dispatch of TAB headers: it
// claims the headers of TAB tables and names the provider that opens them.

#include <norvia/dp/TabFileExtension.h>

namespace norvia {

class TorvelTabFileExtension : public dp::TabFileExtension
{
    Q_OBJECT
public:
    using dp::TabFileExtension::TabFileExtension;

    // Kinds 1, 4 and 7; kind 8 only with the toolkit item "FDO" (any case).
    bool isSupport(const dp::TabFileParser &parser) const override;
    QString providerId() const override { return QStringLiteral("TabDataProvider"); }
    dp::DataSourceDefinitionPtr sourceDefinition(const dp::TabFileParser &parser) const override;
    dp::DataObjectDefinitionPtr objectDefinition(const dp::TabFileParser &parser) const override;
    dp::DataObjectPropertiesPtr objectProperties(const dp::TabFileParser &parser) const override;
};

} // namespace norvia
