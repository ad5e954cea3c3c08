// The provider extension is ready, and registers the provider, once the
// OGR provider is there: registered before it, after it, or after another
// provider first; ready() comes exactly once.

#include <norvia/tms/TmsDataProvider.h>

#include <norvia/Core.h>
#include <norvia/dp/DataProvider.h>
#include <norvia/ogr/OgrDataProvider.h>
#include <norvia/plugin/ExtensionManager.h>

#include <gtest/gtest.h>

#include <QDir>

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

} // namespace
