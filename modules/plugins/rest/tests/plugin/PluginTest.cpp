// The rest module loaded as the plug-in manager loads it: its metadata, the
// four extensions in their order (new ones per call), the definition type
// and the records it makes known on load.

#include <norvia/dp/DataProviderExtension.h>
#include <norvia/gui/DataObjectOpenerExtension.h>
#include <norvia/gui/mxp/MxpOpenerExtension.h>
#include <norvia/plugin/Plugin.h>
#include <norvia/render/LayerExtension.h>
#include <norvia/serialization/Serializable.h>

#include <gtest/gtest.h>

#include <QJsonObject>
#include <QMetaType>
#include <QPluginLoader>

using namespace norvia;

namespace {

// Loads the plug-in binary through QPluginLoader and checks it in stages: the metadata, which Qt
// can read without creating the plug-in, then the instance, the registered types, initialize() and
// two calls of createExtensions(). The two lists are compared position by position to prove that a
// call builds its own objects, and the test deletes both lists at the end.
TEST(RestPlugin, LoadsWithItsFourExtensionsAndTypes)
{
    QPluginLoader loader(QStringLiteral(NORVIA_REST_PLUGIN));
    const QJsonObject metadata = loader.metaData().value("MetaData").toObject();
    EXPECT_EQ(loader.metaData().value("IID").toString(), NORVIA_PLUGIN_IID);
    EXPECT_EQ(loader.metaData().value("className").toString(), "RestPlugin");
    // QJsonObject::keys() comes back sorted, so the expected list is alphabetical, and one key
    // more or less in the metadata fails here.
    EXPECT_EQ(metadata.keys(), (QStringList{"defaultAutoload", "description", "displayName", "hidden", "id"}));
    EXPECT_EQ(metadata.value("id").toString(), "RestPlugin");
    EXPECT_EQ(metadata.value("description").toObject().value("ru").toString(), "Модуль доступа к данным ArcGIS REST");
    EXPECT_EQ(metadata.value("displayName").toObject().value("ru").toString(), "Модуль ArcGIS REST");
    EXPECT_TRUE(metadata.value("hidden").toBool());
    EXPECT_TRUE(metadata.value("defaultAutoload").toBool());

    // Null either when the library does not load or when its root object lacks the Plugin
    // interface.
    auto *plugin = qobject_cast<plugin::Plugin *>(loader.instance());
    ASSERT_TRUE(plugin) << loader.errorString().toStdString();
    // Checked before initialize(), so the registrations have to come from loading the library or
    // creating its instance.
    EXPECT_TRUE(serialization::Serializable::isRegistered("RestDefinition"));
    // The lookup goes by the exact registered text, namespace included; an unknown name gives
    // UnknownType.
    for (const char *record : {"norvia::RestJsonCapabilities", "norvia::RestJsonLayerInfo", "norvia::RestJsonLayerInfoList"})
        EXPECT_NE(QMetaType::type(record), QMetaType::UnknownType) << record;
    ASSERT_TRUE(plugin->initialize());

    const plugin::ExtensionList first = plugin->createExtensions();
    const plugin::ExtensionList second = plugin->createExtensions();
    ASSERT_EQ(first.size(), 4u);
    ASSERT_EQ(second.size(), 4u);
    auto *provider = qobject_cast<dp::DataProviderExtension *>(first[0]);
    ASSERT_TRUE(provider);
    EXPECT_EQ(provider->provider()->id(), "RestDataProvider");
    EXPECT_EQ(provider->provider()->displayDescription(), "ArcGIS REST");
    EXPECT_TRUE(qobject_cast<render::LayerExtension *>(first[1]));
    const auto *opener = qobject_cast<gui::DataObjectOpenerExtension *>(first[2]);
    ASSERT_TRUE(opener);
    EXPECT_EQ(opener->actionId(), "OpenRest");
    EXPECT_EQ(opener->providerId(), "RestDataProvider");
    const auto *workspace = qobject_cast<gui::mxp::MxpOpenerExtension *>(first[3]);
    ASSERT_TRUE(workspace);
    EXPECT_EQ(workspace->providerIdString(), "RestDataProvider");
    for (int i = 0; i < first.size(); ++i) {
        EXPECT_NE(first[i], second[i]);
        // Without a parent the extensions belong to the caller, so the deletes below are the only
        // release.
        EXPECT_EQ(first[i]->parent(), nullptr);
    }
    EXPECT_NE(provider->provider(), qobject_cast<dp::DataProviderExtension *>(second[0])->provider());
    for (plugin::Extension *extension : first)
        delete extension;
    for (plugin::Extension *extension : second)
        delete extension;
}

} // namespace
