// The provider extension is ready, and registers the provider, once the
// OGR provider is there: registered before it, after it, or after another
// provider first; ready() comes exactly once. The built plug-in gives its
// five extensions in order, none with a parent.

#include <norvia/tms/TmsDataProvider.h>
#include <norvia/gui/ActionManager.h>
#include <norvia/gui/mxp/MxpOpenerExtension.h>

#include <norvia/Core.h>
#include <norvia/dp/DataProvider.h>
#include <norvia/ogr/OgrDataProvider.h>
#include <norvia/plugin/ExtensionManager.h>
#include <norvia/plugin/Plugin.h>

#include <norvia/testing/QtPrinters.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QPluginLoader>

using namespace norvia;

namespace {

TEST(TmsProviderExtension, IsReadyOnceTheOgrProviderIsRegisteredInAnyOrder)
{
    enum Order { OgrBefore, OgrAfter, OtherFirst };
    for (const Order order : {OgrBefore, OgrAfter, OtherFirst}) {
        SCOPED_TRACE(int(order));
        Core core;
        OgrDataProvider ogr{QDir(QStringLiteral(NORVIA_OGR_DATA))};
        TmsDataProvider other;
        auto *extension = new TmsProviderExtension;
        int readies = 0;
        QObject::connect(extension, &plugin::Extension::ready, [&readies] { ++readies; });
        if (order == OgrBefore)
            core.dataProviderManager()->registerProvider(&ogr);
        core.extensionManager()->addExtension(extension);
        EXPECT_EQ(readies, order == OgrBefore ? 1 : 0);
        if (order == OtherFirst) {
            core.dataProviderManager()->registerProvider(&other);
            EXPECT_EQ(readies, 0);
            core.dataProviderManager()->unregisterProvider(&other);
        }
        if (order != OgrBefore) {
            EXPECT_FALSE(core.dataProviderManager()->providerById(TmsDataProvider::Id));
            core.dataProviderManager()->registerProvider(&ogr);
        }
        EXPECT_EQ(readies, 1);
        EXPECT_TRUE(core.dataProviderManager()->providerById(TmsDataProvider::Id));
        core.dataProviderManager()->registerProvider(&other);
        EXPECT_EQ(readies, 1);
        core.dataProviderManager()->unregisterProvider(&other);
        core.dataProviderManager()->unregisterProvider(&ogr);
    }
}

TEST(TmsPlugin, GivesItsFiveExtensionsInOrderWithoutParent)
{
    QPluginLoader loader(QStringLiteral(NORVIA_TMS_PLUGIN));
    auto *plugin = qobject_cast<plugin::Plugin *>(loader.instance());
    ASSERT_TRUE(plugin) << loader.errorString().toStdString();
    const plugin::ExtensionList extensions = plugin->createExtensions();
    // By class name: the plug-in carries its own copy of the classes.
    QStringList classes;
    for (const plugin::Extension *extension : extensions)
        classes << QString::fromLatin1(extension->metaObject()->className());
    ASSERT_EQ(extensions.size(), 5u);
    // The layer extension is a template: its meta-object is its base's.
    classes[1] = extensions[1]->inherits("norvia::render::LayerExtension") ? QStringLiteral("layer") : classes[1];
    EXPECT_EQ(classes, (QStringList{"norvia::TmsProviderExtension", "layer", "norvia::TmsTabFileExtension",
                                    "norvia::TmsDataObjectOpenerExtension", "norvia::TmsMxpOpenerExtension"}));
    const auto *menu = qobject_cast<gui::ActionExtension *>(extensions[3]);
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->actionId(), "TmsDataProviderMenuAction");
    EXPECT_TRUE(menu->ribbonInfo().isEmpty());
    const auto *opener = qobject_cast<gui::mxp::MxpOpenerExtension *>(extensions[4]);
    ASSERT_TRUE(opener);
    EXPECT_EQ(opener->providerIdString(), "TmsDataProvider");
    for (plugin::Extension *extension : extensions) {
        EXPECT_EQ(extension->parent(), nullptr);
        delete extension;
    }
}

} // namespace
