#include "OraclePlugin.h"

#include <norvia/oracle/OracleDataProvider.h>
#include <norvia/oracle/OracleMxpOpenerExtension.h>
#include <norvia/oracle/OracleTabFile.h>

#include <norvia/Logger.h>
#include <norvia/dp/DataProviderExtension.h>
#include <norvia/ora/testing/SqliteOraBackend.h>

namespace norvia {

plugin::ExtensionList OraclePlugin::createExtensions()
{
    // No Oracle client is built in: NORVIA_ORACLE_STANDIN names an SQLite
    // file (and schemas: "gis.db;MDSYS=mdsys.db") that answers in Oracle's
    // place; the program's tests use it.
    const QString standIn = qEnvironmentVariable("NORVIA_ORACLE_STANDIN");
    if (auto backend = ora::testing::SqliteOraBackend::fromDescription(standIn)) {
        LOG_WARNING().noquote() << "OraclePlugin: Oracle databases are answered by the SQLite stand-in" << standIn;
        ora::installBackend(backend);
    }
    return {new dp::DataProviderExtensionImpl<OracleDataProvider>(nullptr), new OracleTabFileExtension(nullptr),
            new OracleMxpOpenerExtension(nullptr)};
}

} // namespace norvia
