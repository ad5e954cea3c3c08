/*
 * Decides from a parsed tab file whether this provider can open it, and builds the source, object
 * and properties definitions for it.
 */
#include <norvia/tab/provider/TabFileExtension.h>

#include <norvia/tab/provider/TabFileDefinition.h>

namespace norvia {

bool TorvelTabFileExtension::isSupport(const dp::TabFileParser &parser) const
{
    switch (parser.typeSource()) {
    case dp::TabFileParser::Native:
    case dp::TabFileParser::Dbf:
    case dp::TabFileParser::NativeX:
        return true;
    case dp::TabFileParser::Linked: {
        const QString toolkit = parser.readMetadata(dp::TabMetaKey(4));
        // A linked table is accepted if this metadata entry reads FDO in any letter case; a null
        // entry means no.
        return !toolkit.isNull() && toolkit.compare(QLatin1String("FDO"), Qt::CaseInsensitive) == 0;
    }
    default:
        return false;
    }
}

dp::DataSourceDefinitionPtr TorvelTabFileExtension::sourceDefinition(const dp::TabFileParser &parser) const
{
    auto definition = std::make_shared<TabFileDefinition>(parser.tabFile().absoluteFilePath());
    // A path that names no existing file isn't passed on, so the definition keeps the external
    // file it was constructed with.
    if (!parser.externalFile().filePath().isEmpty() && parser.externalFile().exists())
        definition->setExternalFile(parser.externalFile());
    definition->setTypeSource(parser.typeSource());
    return definition;
}

dp::DataObjectDefinitionPtr TorvelTabFileExtension::objectDefinition(const dp::TabFileParser &) const
{
    return std::make_shared<dp::NamedObjectDefinition>();
}

dp::DataObjectPropertiesPtr TorvelTabFileExtension::objectProperties(const dp::TabFileParser &parser) const
{
    return std::make_shared<dp::TableProperties>(parser);
}

} // namespace norvia
