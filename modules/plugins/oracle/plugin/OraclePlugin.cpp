#include "OraclePlugin.h"

#include <norvia/oracle/OracleDataProvider.h>
#include <norvia/oracle/OracleLinkedObject.h>
#include <norvia/oracle/OracleMxpOpenerExtension.h>
#include <norvia/oracle/OracleTabFile.h>
#include <norvia/oracle/OracleTable.h>

#include <norvia/Logger.h>
#include <norvia/dp/DataProviderExtension.h>
#include <norvia/render/DatabaseFeatureLayer.h>
#include <norvia/render/LayerExtension.h>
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
    return {new dp::DataProviderExtensionImpl<OracleDataProvider>(nullptr),
            new render::TableLayerExtensionTemplate<OracleTable, render::DatabaseFeatureLayer>,
            new render::TableLayerExtensionTemplate<OracleLinkedObject, render::LinkedFeatureLayer>,
            new OracleTabFileExtension(nullptr), new OracleMxpOpenerExtension(nullptr)};
}

} // namespace norvia
