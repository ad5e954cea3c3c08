#pragma once
// TAB files linked to Oracle tables: the toolkit "ORAINET" and the
// connection entries of their headers ("SRVR" the host, or the database when
// no host was ever set; "DATABASE" the database only beside a host; the
// user; the password only when asked for, which the files never are).

#include <norvia/dp/DatabaseTabFile.h>

namespace norvia {

class OracleTabFileParser : public dp::DatabaseTabFileParser
{
public:
    static const QString ToolkitString;

    QString toolKitString() const override { return ToolkitString; }
    QString connectionString(const std::shared_ptr<const dp::DatabaseDefinition> &definition,
                             bool withPassword) const override;
    QString toolKitStringForExport() const override { return toolKitString(); }
};

class OracleTabFileExtension : public dp::DatabaseTabFileExtension
{
    Q_OBJECT
public:
    using dp::DatabaseTabFileExtension::DatabaseTabFileExtension;

    // "OracleDataProvider".
    QString providerId() const override;
    // The header's connection with the password the user types (the file holds none).
    dp::DataSourceDefinitionPtr sourceDefinition(const dp::TabFileParser &parser) const override;

protected:
    QString toolKitString() const override { return OracleTabFileParser::ToolkitString; }
    std::shared_ptr<dp::DatabaseTabFileParser> createFileParser() const override;
};

} // namespace norvia
