#include "OraclePlugin.h"

#include <norvia/oracle/OracleDataProvider.h>

#include <norvia/dp/DataProviderExtension.h>

namespace norvia {

plugin::ExtensionList OraclePlugin::createExtensions()
{
    return {new dp::DataProviderExtensionImpl<OracleDataProvider>(nullptr)};
}

} // namespace norvia
