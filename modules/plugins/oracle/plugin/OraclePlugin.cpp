#include "OraclePlugin.h"

#include <norvia/oracle/OracleDataProvider.h>

#include <norvia/Logger.h>
#include <norvia/dp/DataProviderExtension.h>
#include <norvia/ora/testing/SqliteOraBackend.h>

namespace norvia {

plugin::ExtensionList OraclePlugin::createExtensions()
{
    // No Oracle client is built in: NORVIA_ORACLE_STANDIN names an SQLite
    // file that answers in Oracle's place (the program's tests use it).
    const QString standIn = qEnvironmentVariable("NORVIA_ORACLE_STANDIN");
    if (!standIn.isEmpty()) {
        LOG_WARNING().noquote() << "OraclePlugin: Oracle databases are answered by the SQLite stand-in" << standIn;
        ora::installBackend(std::make_shared<ora::testing::SqliteOraBackend>(standIn));
    }
    return {new dp::DataProviderExtensionImpl<OracleDataProvider>(nullptr)};
}

} // namespace norvia
