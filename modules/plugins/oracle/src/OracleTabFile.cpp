/*
 * Translates between connection settings kept as key and value strings in TAB files and database
 * definitions for the Oracle provider. The parser writes a definition out as such a string; the
 * extension supplies that parser and, after the base class has read a definition, has the password
 * prompt complete it.
 */
#include <norvia/oracle/OracleTabFile.h>

#include <norvia/oracle/OraclePasswordPrompt.h>

#include <norvia/dp/Definitions.h>

namespace norvia {

const QString OracleTabFileParser::ToolkitString = QStringLiteral("ORAINET");

QString OracleTabFileParser::connectionString(const std::shared_ptr<const dp::DatabaseDefinition> &definition,
                                              bool withPassword) const
{
    QMap<QString, QString> entries;
    if (!definition)
        return QString();
    // A host never set gives the database's name; an empty one counts as given.
    if (definition->host().isNull()) {
        entries.insert(QStringLiteral("SRVR"), definition->database());
    } else {
        // Host db1 with database ORCL gives SRVR=db1 and DATABASE=ORCL, whereas a null host gives
        // SRVR=ORCL and no DATABASE entry.
        entries.insert(QStringLiteral("SRVR"), definition->host());
        entries.insert(QStringLiteral("DATABASE"), definition->database());
    }
    entries.insert(dp::DatabaseTabFileParser::UID, definition->user());
    if (withPassword)
        entries.insert(dp::DatabaseTabFileParser::PWD, definition->password());
    return mapValuesToString(entries);
}

QString OracleTabFileExtension::providerId() const
{
    return QStringLiteral("OracleDataProvider");
}

dp::DataSourceDefinitionPtr OracleTabFileExtension::sourceDefinition(const dp::TabFileParser &parser) const
{
    const dp::DataSourceDefinitionPtr definition = dp::DatabaseTabFileExtension::sourceDefinition(parser);
    // The prompt works on the same object that is returned; a null or non-database definition
    // passes through untouched.
    if (const auto database = std::dynamic_pointer_cast<dp::DatabaseDefinition>(definition))
        OraclePasswordPrompt::complete(*database);
    return definition;
}

std::shared_ptr<dp::DatabaseTabFileParser> OracleTabFileExtension::createFileParser() const
{
    return std::make_shared<OracleTabFileParser>();
}

} // namespace norvia
