// The oracle module loaded as the plug-in manager loads it, with the SQLite
// stand-in named in place of the client: its metadata, the five extensions in
// their order (new ones per call), and an Oracle table that the second one
// turns into a database layer named after the table, while the third takes
// only linked tables.

#include <norvia/dp/DataProviderExtension.h>
#include <norvia/cs/OrvexFactory.h>
#include <norvia/dp/DataSource.h>
#include <norvia/dp/DbObjectDefinition.h>
#include <norvia/dp/Definitions.h>
#include <norvia/dp/TabFileExtension.h>
#include <norvia/gui/mxp/MxpOpenerExtension.h>
#include <norvia/plugin/Plugin.h>
#include <norvia/render/Layer.h>
#include <norvia/render/LayerExtension.h>
#include <norvia/testing/ShippedCoordSystems.h>
#include <norvia/testing/TestSupport.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonObject>
#include <QPluginLoader>
#include <QProcess>

using namespace norvia;

namespace {

// Checks the built Oracle plug-in from outside, through QPluginLoader and the framework's
// interfaces, without a header of the module. The sqlite3 program first makes a small database,
// and an environment variable names it to the module. The test then reads the metadata,
// initializes the plug-in, asks twice for the extensions and uses the first list to open a source,
// a table and a layer. Each step works on the result of the one before it. The extensions belong
// to the test, which deletes both lists at the end.
TEST(OraclePlugin, LoadsWithItsFiveExtensionsInOrderAndItsLayersDrawItsTables)
{
    const QString database = QDir(norvia::testing::newScratchDir()).filePath(QStringLiteral("gis.db"));
    QProcess sqlite;
    sqlite.start(QStringLiteral("sqlite3"),
                 {database, QStringLiteral("create table dual(\"user\" VARCHAR2(30)); insert into dual values ('GIS');"
                                           "create table all_tables(OWNER VARCHAR2(30), TABLE_NAME VARCHAR2(30));"
                                           "create table all_indexes(OWNER VARCHAR2(30), INDEX_NAME VARCHAR2(30), "
                                           "UNIQUENESS VARCHAR2(9));"
                                           "create table all_ind_columns(INDEX_OWNER VARCHAR2(30), INDEX_NAME VARCHAR2(30), "
                                           "TABLE_NAME VARCHAR2(30), COLUMN_NAME VARCHAR2(30));"
                                           "create table ROADS(ID NUMBER(10), SHAPE SDO_GEOMETRY);"
                                           "insert into ROADS values (1, 'SDO_GEOMETRY(2001, 8307, "
                                           "SDO_POINT_TYPE(1, 2, NULL), NULL, NULL)');")});
    // waitForFinished() also returns false when sqlite3 can't be started, so a machine without
    // that program fails here and not later in the plug-in. The limit is 30 seconds.
    ASSERT_TRUE(sqlite.waitForFinished(30000) && sqlite.exitCode() == 0) << sqlite.readAllStandardError().toStdString();
    qputenv("NORVIA_ORACLE_STANDIN", database.toUtf8());

    QPluginLoader loader(QStringLiteral(NORVIA_ORACLE_PLUGIN));
    // metaData() reads what was built into the library without loading it. The plug-in's own JSON
    // sits under the MetaData key, beside the IID and the class name that Qt adds. The library is
    // loaded by instance() below.
    const QJsonObject metadata = loader.metaData().value("MetaData").toObject();
    EXPECT_EQ(loader.metaData().value("IID").toString(), NORVIA_PLUGIN_IID);
    EXPECT_EQ(loader.metaData().value("className").toString(), "OraclePlugin");
    EXPECT_EQ(metadata.value("id").toString(), "OraclePlugin");
    EXPECT_EQ(metadata.value("displayName").toObject().value("ru").toString(), "Модуль Oracle");
    EXPECT_EQ(metadata.value("description").toObject().value("ru").toString(), "Модуль доступа к БД Oracle");
    EXPECT_TRUE(metadata.value("hidden").toBool());
    EXPECT_TRUE(metadata.value("defaultAutoload").toBool());
    auto *plugin = qobject_cast<plugin::Plugin *>(loader.instance());
    ASSERT_TRUE(plugin) << loader.errorString().toStdString();
    ASSERT_TRUE(plugin->initialize());

    const plugin::ExtensionList first = plugin->createExtensions();
    const plugin::ExtensionList second = plugin->createExtensions();
    ASSERT_EQ(first.size(), 5);
    ASSERT_EQ(second.size(), 5);
    // The position in the list is part of what is checked: provider, table layers, linked-table
    // layers, TAB files, workspaces. Both calls must give the same order.
    for (const plugin::ExtensionList &list : {first, second}) {
        auto *providers = qobject_cast<dp::DataProviderExtension *>(list[0]);
        ASSERT_TRUE(providers);
        EXPECT_EQ(providers->provider()->id(), "OracleDataProvider");
        const auto *tables = qobject_cast<render::LayerExtension *>(list[1]);
        const auto *links = qobject_cast<render::LayerExtension *>(list[2]);
        ASSERT_TRUE(tables && links);
        // Just a part of the type name is looked for, so a namespace or other decoration around it
        // doesn't matter.
        EXPECT_NE(QString::fromLatin1(tables->objectType().name()).indexOf("OracleTable"), -1) << tables->objectType().name();
        EXPECT_NE(QString::fromLatin1(links->objectType().name()).indexOf("OracleLinkedObject"), -1)
            << links->objectType().name();
        const auto *tabFiles = qobject_cast<dp::TabFileExtension *>(list[3]);
        ASSERT_TRUE(tabFiles);
        EXPECT_EQ(tabFiles->providerId(), "OracleDataProvider");
        const auto *workspaces = qobject_cast<gui::mxp::MxpOpenerExtension *>(list[4]);
        ASSERT_TRUE(workspaces);
        EXPECT_EQ(workspaces->providerIdString(), "OracleDataProvider");
    }
    // Pointers at the same position must differ, so that deleting one list takes nothing from the
    // other. A null parent means that no QObject parent deletes them, which leaves that to the
    // caller.
    for (int i = 0; i < first.size(); ++i) {
        EXPECT_NE(first[i], second[i]);
        EXPECT_EQ(first[i]->parent(), nullptr);
    }

    dp::DataProvider *provider = qobject_cast<dp::DataProviderExtension *>(first[0])->provider();
    const dp::DataSourcePtr source = provider->openDataSource(std::make_shared<dp::DatabaseDefinition>(
        provider->id(), QStringLiteral("gis01"), 0, QStringLiteral("ORCL")));
    ASSERT_TRUE(source);
    // The stand-in has no Spatial metadata: the definition names the system.
    norvia::testing::shippedFactory();
    const dp::DataObjectPtr table = source->openDataObject(std::make_shared<dp::DbObjectDefinition>(
        QStringLiteral("ROADS"), cs::OrvexFactory::defaultOrvexFactory()->createFromEpsg(4326)));
    ASSERT_TRUE(table);
    const auto *tables = qobject_cast<render::LayerExtension *>(first[1]);
    EXPECT_TRUE(tables->accepts(*table));
    // ROADS is a plain table, so the extension for linked tables must refuse it; otherwise both
    // would claim the same object.
    EXPECT_FALSE(qobject_cast<render::LayerExtension *>(first[2])->accepts(*table));
    // createLayer() returns a bare pointer, and the unique_ptr takes it over.
    const std::unique_ptr<render::Layer> layer(tables->createLayer(table));
    ASSERT_TRUE(layer);
    // The class is compared by its Qt meta-object name, so the test needs no header of the
    // concrete layer.
    EXPECT_STREQ(layer->metaObject()->className(), "norvia::render::DatabaseFeatureLayer");
    EXPECT_EQ(layer->name(), table->name());
    // Equal names would also pass if both were empty, so this is checked apart.
    EXPECT_FALSE(layer->name().isEmpty());

    for (plugin::Extension *extension : first + second)
        delete extension;
    qunsetenv("NORVIA_ORACLE_STANDIN");
}

} // namespace
