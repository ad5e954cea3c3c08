#pragma once
// The plug-in object of ambrel: hands the SQLite provider to the framework.

#include <norvia/plugin/Plugin.h>

namespace norvia {

class SqlitePlugin : public plugin::Plugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID NORVIA_PLUGIN_IID FILE "SqlitePlugin.json")
public:
    plugin::ExtensionList createExtensions() override;
};

} // namespace norvia
