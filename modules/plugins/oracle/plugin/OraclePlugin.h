#pragma once
// The plug-in of Oracle Spatial databases: the provider "OracleDataProvider"
// with the layers of its tables and linked TAB files, the linked TAB files
// themselves and workspace entries.
// Without an Oracle client its start fails, which the program only logs;
// NORVIA_ORACLE_STANDIN puts the SQLite stand-in in the client's place.

#include <norvia/plugin/Plugin.h>

namespace norvia {

class OraclePlugin : public plugin::Plugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID NORVIA_PLUGIN_IID FILE "OraclePlugin.json")
public:
    // The provider, the two layer, the TAB-file and the workspace extensions; throws ora::Exception when the client environment cannot start.
    plugin::ExtensionList createExtensions() override;
};

} // namespace norvia
