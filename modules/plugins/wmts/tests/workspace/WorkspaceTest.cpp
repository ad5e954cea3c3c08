// WMTS layers in workspaces: which objects the opener takes, the TAB-file
// entry while the layer's TAB file exists and the WMTS entry after, the
// entry's XML through the workspace's definition factory, and the JSON it
// turns back into, which opens the same layer.

#include <norvia/wmts/WmtsDataProvider.h>
#include <norvia/wmts/WmtsMxpOpenerExtension.h>

#include <norvia/raster/GdalRaster.h>
#include <norvia/testing/QtPrinters.h>
#include <norvia/testing/ShippedCoordSystems.h>
#include <norvia/testing/TestSupport.h>
#include <norvia/testing/WmtsServerFixture.h>

#include <gtest/gtest.h>

#include <gdal.h>

#include <QDir>
#include <QDomDocument>
#include <QJsonDocument>
#include <QFile>

using namespace norvia;

namespace {

using Fixture = norvia::testing::WmtsServerFixture;

// A new fixture object is built for each test, so every test has its own server, providers and
// opener, and no state passes from one to the next. Tests open a layer, turn it into a workspace
// entry with the opener, and may send that entry through XML and JSON back to the open helpers.
class WmtsWorkspace : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Skipping inside SetUp also skips the test body, so no test reaches the null server
        // pointer.
        if (!Fixture::installed())
            GTEST_SKIP() << "python3-mapproxy not installed (scripts/install-deps.sh)";
        server = std::make_unique<Fixture>();
        ASSERT_TRUE(server->started());
        norvia::testing::shippedFactory();
    }
    dp::DataObjectPtr open(const dp::JsonDefinition &json)
    {
        // A null source gives a null object instead of a crash, so callers assert the result
        // before using it.
        const dp::DataSourcePtr source = provider.openJson(json);
        return source ? source->openJson(json) : nullptr;
    }
    dp::DataObjectPtr open(const QString &layer, const QString &matrixSet)
    {
        // Builds the definition from the same three parts a workspace entry carries, then takes
        // the path a reopened layer takes.
        dp::JsonDefinition json;
        dp::JsonController::setSource(json, server->restUrl());
        dp::JsonController::setObject(json, layer);
        WmtsJsonController::setMatrixSet(json, matrixSet);
        return open(json);
    }
    static QString connectionOf(const dp::DataObject &object)
    {
        // The cast is unchecked: the object must come from a source defined by a WebDefinition,
        // which holds for layers opened through this fixture's provider.
        return WmtsObjectDefinition::dataText(
            static_cast<const dp::WebDefinition &>(*object.originalSource()->dataSourceDefinition()).url());
    }
    // The entry after its way through the workspace's XML.
    static gui::mxp::DataSourceDefinitionPtr throughXml(const gui::mxp::AbstractDataSourceDefinitionType &entry)
    {
        QDomDocument xml;
        xml.appendChild(gui::mxp::DataSourceDefinitionFactory::toElement(xml, entry));
        // Parsing the text into a second document means that only what was really written out
        // reaches the factory. The -1 adds no whitespace between elements.
        QDomDocument back;
        back.setContent(xml.toString(-1));
        return gui::mxp::DataSourceDefinitionFactory::instance().fromElement(back.documentElement());
    }

    std::unique_ptr<Fixture> server;
    raster::GdalDataProvider gdal;
    // Holds a pointer to gdal, so it must stay declared after it: members are destroyed in reverse
    // order, and the provider goes first.
    WmtsDataProvider provider{&gdal};
    WmtsMxpOpenerExtension opener;
};

TEST_F(WmtsWorkspace, TakesOnlyWmtsLayersOfTheGdalProvider)
{
    const dp::DataObjectPtr layer = open("roads-main", "webmercator");
    ASSERT_TRUE(layer);
    EXPECT_TRUE(opener.canAcceptDataObject(layer));
    EXPECT_FALSE(opener.canAcceptDataObject(nullptr));

    // A GDAL raster of a file is no WMTS layer.
    const QString tif = QDir(norvia::testing::newScratchDir()).filePath("plain.tif");
    // Closing the new dataset at once writes the 4 x 4 single-band file to disk before the
    // provider opens it.
    GDALClose(GDALCreate(GDALGetDriverByName("GTiff"), tif.toUtf8().constData(), 4, 4, 1, GDT_Byte, nullptr));
    const dp::DataSourcePtr file = gdal.openDataSource(std::make_shared<dp::FileDefinition>(tif, dp::Access_ReadOnly));
    ASSERT_TRUE(file);
    EXPECT_FALSE(opener.canAcceptDataObject(file->openDataObject(nullptr)));
}

TEST_F(WmtsWorkspace, KeepsTheTabFileWhileItExistsElseTheServiceLayerAndMatrixSet)
{
    const dp::DataObjectPtr layer = open("roads-main", "webmercator");
    ASSERT_TRUE(layer);
    const QString tab = QDir(norvia::testing::newScratchDir()).filePath("roads.tab");
    // The temporary QFile closes at the end of the statement and leaves an empty file: existence
    // alone decides the entry, not the content.
    QFile(tab).open(QIODevice::WriteOnly);
    auto properties = std::make_shared<dp::DataObjectProperties>();
    properties->setTabFile(tab);
    layer->setProperties(properties);

    const auto asTab = opener.getDefinitionForDataObject(layer);
    // A raw pointer into asTab, valid only while asTab lives; the same goes for wmts and entry
    // below.
    const auto *file = dynamic_cast<const gui::mxp::TABFileDataSourceDefinition *>(asTab.get());
    ASSERT_TRUE(file);
    EXPECT_EQ(file->fileName(), tab);
    // The quote characters are part of the expected id, unlike the plain WMTS id further down.
    EXPECT_EQ(file->providerId(), QStringLiteral("\"TABDataProvider\""));
    // The opener produces this entry but does not take it back.
    EXPECT_FALSE(opener.canAcceptDefinition(file));

    // Gone, and renamed (as the user or the catalog, which takes no "-", may): the service entry under the layer's identifier.
    QFile::remove(tab);
    layer->setName(QStringLiteral("roads_main"));
    const auto entry = throughXml(*opener.getDefinitionForDataObject(layer));
    const auto *wmts = dynamic_cast<const WmtsDataSourceDefinition *>(entry.get());
    ASSERT_TRUE(wmts);
    EXPECT_EQ(wmts->url().toString(), server->restUrl());
    EXPECT_EQ(wmts->name(), QStringLiteral("roads-main"));
    EXPECT_EQ(wmts->tileMatrixSet(), QStringLiteral("webmercator"));
    EXPECT_EQ(wmts->providerId(), QStringLiteral("WmtsDataProvider"));
    ASSERT_TRUE(opener.canAcceptDefinition(wmts));

    const QJsonObject json = opener.getJsonForMxp(wmts);
    // Compares whole objects, so an extra key fails the test just as a missing one does.
    EXPECT_EQ(json, QJsonObject({{"openWith", "WmtsDataProvider"}, {"type", "WMTS"}, {"source", server->restUrl()},
                                 {"object", "roads-main"}, {"tilematrixset", "webmercator"}}))
        << QJsonDocument(json).toJson().toStdString();
    const dp::DataObjectPtr reopened = open(dp::JsonDefinition(json));
    ASSERT_TRUE(reopened);
    // The new name roads_main is not carried over: the entry stores the identifier.
    EXPECT_EQ(reopened->name(), QStringLiteral("roads-main"));
    EXPECT_TRUE(connectionOf(*reopened).contains("<layer>roads-main</layer><tilematrixset>webmercator</tilematrixset>"));
}

TEST_F(WmtsWorkspace, ALayerWithoutMatrixSetReopensWithoutTheKey)
{
    const dp::DataObjectPtr layer = open("debug", QString());
    ASSERT_TRUE(layer);
    const auto entry = opener.getDefinitionForDataObject(layer);
    const auto *wmts = dynamic_cast<const WmtsDataSourceDefinition *>(entry.get());
    ASSERT_TRUE(wmts);
    EXPECT_TRUE(wmts->tileMatrixSet().isEmpty());
    const QJsonObject json = opener.getJsonForMxp(wmts);
    // An unset matrix set must leave the key out, not write it with an empty value.
    EXPECT_FALSE(json.contains("tilematrixset"));
    EXPECT_TRUE(open(dp::JsonDefinition(json)));
}

// Needs no server, so it also runs where the fixture's tests are skipped. The provider id is
// matched case-sensitively.
TEST(WmtsMxpOpenerExtension, RefusesEntriesOfAnotherProviderSpelling)
{
    const WmtsMxpOpenerExtension opener;
    WmtsDataSourceDefinition entry;
    entry.setProviderId(QStringLiteral("WmtsDataProvider"));
    EXPECT_TRUE(opener.canAcceptDefinition(&entry));
    entry.setProviderId(QStringLiteral("wmtsdataprovider"));
    EXPECT_FALSE(opener.canAcceptDefinition(&entry));
    EXPECT_FALSE(opener.canAcceptDefinition(nullptr));
    // The accepted id on a WMS entry is still refused, so the entry's type counts as well as its
    // id.
    gui::mxp::WMSDataSourceDefinition other;
    other.setProviderId(QStringLiteral("WmtsDataProvider"));
    EXPECT_FALSE(opener.canAcceptDefinition(&other));
}

} // namespace
