/*
 * Gives the host one extension object that registers the SQLite data provider.
 */
#include "SqlitePlugin.h"

#include "SqliteDataProvider.h"

#include <norvia/dp/DataProviderExtension.h>

namespace norvia {

plugin::ExtensionList SqlitePlugin::createExtensions()
{
    return {new dp::DataProviderExtensionImpl<SqliteDataProvider>(nullptr)};
}

} // namespace norvia
