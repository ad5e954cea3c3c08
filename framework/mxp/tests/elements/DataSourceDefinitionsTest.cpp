// The WMS element of workspaces read back by its type name: every text,
// the layers in order, a layer without a style kept in its place, and an
// element without layers.

#include <norvia/gui/mxp/DataSourceDefinitions.h>

#include <gtest/gtest.h>

#include <QDomDocument>

using namespace norvia::gui::mxp;

namespace {

// Writes two definitions, one filled and one almost empty, and reads them back through the factory
// without telling it which type to expect.
TEST(WmsElement, ComesBackByItsTypeName)
{
    WMSDataSourceDefinition full;
    full.setName(QStringLiteral("Дороги & <места>"));
    full.setProviderId(QStringLiteral("WmsDataProvider"));
    full.connection.url = QStringLiteral("http://host/wms?MAP=a&x=1");
    // The last setting is left empty, and the comparisons below cover the four before it.
    full.configuration = {QStringLiteral("epsg:3857"), QStringLiteral("1.1.1"), QStringLiteral("XML"),
                          QStringLiteral("image/png"), QString()};
    // The second layer has no style between two that do, so a reader that skipped empty styles
    // would move "x" onto "places".
    full.layers = {{QStringLiteral("roads"), QStringLiteral("thick")}, {QStringLiteral("places"), QString()},
                   {QStringLiteral("a/b"), QStringLiteral("x")}};
    WMSDataSourceDefinition empty;
    // Only the address is set, so name, provider and settings must come back with their default
    // values.
    empty.connection.url = QStringLiteral("http://host/wms");

    for (const WMSDataSourceDefinition *written : {&full, &empty}) {
        QDomDocument document;
        document.appendChild(DataSourceDefinitionFactory::toElement(document, *written));
        QDomDocument reread;
        // Going through text, not the element in memory, puts the '&' and '<' of the name and
        // address through escaping and parsing.
        ASSERT_TRUE(reread.setContent(document.toString()));
        const DataSourceDefinitionPtr read = DataSourceDefinitionFactory::instance().fromElement(reread.documentElement());
        // The cast gives null for a wrong type as well as for an empty result. The pointer is
        // borrowed from read, which has to outlive it.
        const auto *wms = dynamic_cast<const WMSDataSourceDefinition *>(read.get());
        ASSERT_TRUE(wms) << document.toString().toStdString();
        EXPECT_EQ(wms->name(), written->name());
        EXPECT_EQ(wms->providerId(), written->providerId());
        EXPECT_EQ(wms->connection.url, written->connection.url);
        EXPECT_EQ(wms->configuration.srsName, written->configuration.srsName);
        EXPECT_EQ(wms->configuration.version, written->configuration.version);
        EXPECT_EQ(wms->configuration.exceptionFormat, written->configuration.exceptionFormat);
        EXPECT_EQ(wms->configuration.imageFormat, written->configuration.imageFormat);
        // A differing count stops the test here, before the loop would index past the end of the
        // shorter list.
        ASSERT_EQ(wms->layers.size(), written->layers.size());
        for (int i = 0; i < wms->layers.size(); ++i) {
            EXPECT_EQ(wms->layers[i].name, written->layers[i].name);
            EXPECT_EQ(wms->layers[i].style, written->layers[i].style);
        }
    }
}

} // namespace
