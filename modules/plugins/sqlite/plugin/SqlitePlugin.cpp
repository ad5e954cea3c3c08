/*
 * Builds a new list of four extensions on each call, among them the SQLite data provider and the
 * layer for its tables, and keeps no pointer to them itself.
 */
#include "SqlitePlugin.h"

#include "SqliteDataProvider.h"
#include "SqliteMxpOpenerExtension.h"
#include "SqliteTabFileExtension.h"
#include "SqliteTable.h"
#include "SqliteTableLayer.h"

#include <norvia/dp/DataProviderExtension.h>
#include <norvia/render/LayerExtension.h>

namespace norvia {

plugin::ExtensionList SqlitePlugin::createExtensions()
{
    return {new dp::DataProviderExtensionImpl<SqliteDataProvider>(nullptr),
            new render::TableLayerExtensionTemplate<SqliteTable, SqliteTableLayer>,
            new SqliteTabFileExtension(nullptr), new SqliteMxpOpenerExtension(nullptr)};
}

} // namespace norvia
