// The wms module loaded as the plug-in manager loads it: its metadata, the
// provider it hands over (a new one per call), the definition type it
// registers on load and the parameters it lets travel between threads.

#include <norvia/dp/DataProviderExtension.h>
#include <norvia/dp/TabFileExtension.h>
#include <norvia/gui/mxp/MxpOpenerExtension.h>
#include <norvia/plugin/Plugin.h>
#include <norvia/serialization/Serializable.h>
#include <norvia/render/LayerExtension.h>
#include <norvia/yarvik/WebParameterList.h>

#include <norvia/gui/DataObjectOpenerExtension.h>

#include <gtest/gtest.h>

#include <QJsonObject>
#include <QPluginLoader>
#include <QThread>

#include <memory>

using namespace norvia;

namespace {

// Q_OBJECT in a .cpp file needs the include of PluginTest.moc at the end. The signal spells its
// parameter type with the namespace, since a queued connection may look the type up by that name.
class Carrier : public QObject
{
    Q_OBJECT
signals:
    void carry(const norvia::WebParameterList &params);
};

TEST(WmsPlugin, LoadsWithItsProviderAndTypes)
{
    QPluginLoader loader(QStringLiteral(NORVIA_WMS_PLUGIN));
    // The metadata can be read before the library is loaded. The plug-in's own JSON sits under
    // "MetaData", beside Qt's "IID" and "className".
    const QJsonObject metadata = loader.metaData().value("MetaData").toObject();
    EXPECT_EQ(loader.metaData().value("IID").toString(), NORVIA_PLUGIN_IID);
    EXPECT_EQ(loader.metaData().value("className").toString(), "WmsPlugin");
    EXPECT_EQ(metadata.value("id").toString(), "WmsPlugin");
    EXPECT_TRUE(metadata.value("hidden").toBool());
    EXPECT_TRUE(metadata.value("defaultAutoload").toBool());

    // instance() loads the library and creates its root object. A null result means a failed load
    // or an object of another interface.
    auto *plugin = qobject_cast<plugin::Plugin *>(loader.instance());
    ASSERT_TRUE(plugin) << loader.errorString().toStdString();
    // Checked between instance() and initialize(), which shows that loading alone registers the
    // type. Moved below initialize(), it would no longer prove that.
    EXPECT_TRUE(serialization::Serializable::isRegistered("WmsObjectDefinition"));
    ASSERT_TRUE(plugin->initialize());

    const plugin::ExtensionList first = plugin->createExtensions();
    const plugin::ExtensionList second = plugin->createExtensions();
    // The casts below go by position, so the order of the extensions is checked along with their
    // number.
    ASSERT_EQ(first.size(), 5u);
    ASSERT_EQ(second.size(), 5u);
    const auto *opener = qobject_cast<gui::DataObjectOpenerExtension *>(first[1]);
    ASSERT_TRUE(opener);
    EXPECT_EQ(opener->actionId(), "OpenWms");
    EXPECT_EQ(opener->providerId(), "WmsDataProvider");
    EXPECT_TRUE(qobject_cast<render::LayerExtension *>(first[2]));
    EXPECT_TRUE(qobject_cast<dp::TabFileExtension *>(first[3]));
    EXPECT_TRUE(qobject_cast<gui::mxp::MxpOpenerExtension *>(first[4]));
    // Both lists are still alive, so different addresses mean different objects.
    EXPECT_NE(first[1], second[1]);
    EXPECT_NE(first[2], second[2]);
    auto *provider = qobject_cast<dp::DataProviderExtension *>(first.front());
    auto *other = qobject_cast<dp::DataProviderExtension *>(second.front());
    ASSERT_TRUE(provider && other);
    EXPECT_NE(provider->provider(), other->provider());
    EXPECT_EQ(provider->provider()->id(), "WmsDataProvider");
    // The caller owns the extensions. The pointers taken from the lists dangle after these loops,
    // so every check on them comes before.
    for (plugin::Extension *extension : first)
        delete extension;
    for (plugin::Extension *extension : second)
        delete extension;

    // Queued to another thread, the parameters arrive.
    QThread thread;
    thread.start();
    Carrier carrier;
    QObject receiver;
    // The lambda runs in the thread its context object lives in, which is why the receiver is
    // moved there before the emit.
    receiver.moveToThread(&thread);
    WebParameterList received;
    QObject::connect(&carrier, &Carrier::carry, &receiver,
                     [&](const WebParameterList &params) {
                         // Written in the other thread and read here after wait() has returned, so
                         // no lock is needed.
                         received = params;
                         thread.quit();
                     },
                     Qt::QueuedConnection);
    WebParameterList sent;
    sent.setValue("epsg", "EPSG:3857");
    // Qt drops a queued call whose argument type it does not know. quit() would then not run and
    // the wait below would time out.
    emit carrier.carry(sent);
    ASSERT_TRUE(thread.wait(10000));
    EXPECT_EQ(received.value("epsg"), "EPSG:3857");
}

} // namespace

#include "PluginTest.moc"
