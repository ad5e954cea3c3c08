// WMTS layers through the GDAL raster provider: the provider extension's
// readiness, the layer definition (the "data:" URL keeps its text exactly,
// sameness, archives), the JSON road and what a layer draws beside
// gdal_translate of the same string.

#include <norvia/Core.h>
#include <norvia/raster/GdalRaster.h>
#include <norvia/testing/ArchiveSupport.h>
#include <norvia/testing/LayerPicture.h>
#include <norvia/testing/QtPrinters.h>
#include <norvia/testing/ShippedCoordSystems.h>
#include <norvia/testing/TestSupport.h>
#include <norvia/testing/WmtsServerFixture.h>
#include <norvia/wmts/WmtsDataProvider.h>
#include <norvia/wmts/WmtsDownloader.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QSignalSpy>

using namespace norvia;

namespace {

using Fixture = norvia::testing::WmtsServerFixture;

// A GDAL provider stand-in that counts what it is asked to open.
class CountingProvider : public dp::DataProvider
{
public:
    // The id decides what a registration looks like to the manager: the default poses as the GDAL
    // provider, while the extension test passes "OtherProvider" to stand for an unrelated one.
    explicit CountingProvider(const QString &id = QStringLiteral("GdalDataProvider")) : m_id(id) {}
    QString id() const override { return m_id; }
    int opened = 0;

protected:
    // Gives null for every definition, so a test learns from opened whether a request got this
    // far, and the caller has to cope with a source that did not open.
    dp::DataSourcePtr openDataSource_impl(const dp::DataSourceDefinitionPtr &) override
    {
        ++opened;
        return nullptr;
    }

private:
    QString m_id;
};

// Each order runs with a Core of its own, so no registration carries over. The count of ready
// signals is the measure: 1 once GDAL is there, whichever side came first, 2 after GDAL left and
// came back, 0 if it never comes.
TEST(WmtsProviderExtension, IsReadyOnceTheGdalProviderIsRegisteredAndAgainAfterItCameBack)
{
    enum Order { GdalBefore, GdalAfter, Never };
    for (const Order order : {GdalBefore, GdalAfter, Never}) {
        SCOPED_TRACE(int(order));
        Core core;
        auto gdal = std::make_unique<raster::GdalDataProvider>();
        CountingProvider other(QStringLiteral("OtherProvider"));
        auto *extension = new WmtsProviderExtension;
        int readies = 0;
        // Connected before addExtension: with GDAL already registered the signal comes during that
        // call and a later connection would miss it.
        QObject::connect(extension, &plugin::Extension::ready, [&readies] { ++readies; });
        if (order == GdalBefore)
            core.dataProviderManager()->registerProvider(gdal.get());
        core.extensionManager()->addExtension(extension);
        EXPECT_EQ(readies, order == GdalBefore ? 1 : 0);
        // Another provider changes nothing.
        core.dataProviderManager()->registerProvider(&other);
        core.dataProviderManager()->unregisterProvider(&other);
        // Without GDAL the extension must also keep its own provider out of the manager, so a
        // lookup by id finds nothing.
        if (order == Never) {
            EXPECT_EQ(readies, 0);
            EXPECT_FALSE(extension->isReady());
            EXPECT_FALSE(core.dataProviderManager()->providerById(WmtsDataProvider::Id));
            continue;
        }
        if (order == GdalAfter)
            core.dataProviderManager()->registerProvider(gdal.get());
        EXPECT_EQ(readies, 1);
        // The test never registers a WMTS provider itself; the extension does it on becoming
        // ready, hence the lookup by id.
        auto *wmts = qobject_cast<WmtsDataProvider *>(core.dataProviderManager()->providerById(WmtsDataProvider::Id));
        ASSERT_TRUE(wmts);
        EXPECT_EQ(wmts->gdalDataProvider(), gdal.get());

        // Gone: the provider holds no dangling pointer; back: ready once more.
        core.dataProviderManager()->unregisterProvider(gdal.get());
        gdal.reset();
        EXPECT_EQ(wmts->gdalDataProvider(), nullptr);
        gdal = std::make_unique<raster::GdalDataProvider>();
        core.dataProviderManager()->registerProvider(gdal.get());
        EXPECT_EQ(readies, 2);
        // The wmts pointer from before the gap is still the one in use: the WMTS provider stays
        // alive while GDAL is gone and is then given the new instance.
        EXPECT_EQ(wmts->gdalDataProvider(), gdal.get());
        // gdal is declared after core and so is destroyed before it. The manager was handed a raw
        // pointer, which has to be taken back first.
        core.dataProviderManager()->unregisterProvider(gdal.get());
    }
}

TEST(WmtsObjectDefinition, KeepsItsTextExactlyThroughTheDataUrlAndArchives)
{
    registerWmtsSerialization();
    QAuthenticator auth;
    auth.setUser(QStringLiteral("u"));
    auth.setPassword(QStringLiteral("a?b#c%41&d<e"));
    // Both texts hold what URL handling likes to take apart: ? opens a query, # a fragment, and
    // %41 is the encoded form of A. One decoding too many would turn x=%41 into x=A, and one too
    // few would leave %25 where a % stood.
    const QString texts[] = {
        QStringLiteral("data:") + WmtsDownloader::prepareQueryString(QStringLiteral("http://h/wmts?SERVICE=WMTS&x=%41#f"),
                                                                     {{"layer", "roads-main"}}, auth),
        QStringLiteral("data:<GDAL_WMTS>%2F ? # %%</GDAL_WMTS>"),
    };
    for (const QString &text : texts) {
        const QUrl url = WmtsObjectDefinition::dataUrl(text);
        EXPECT_EQ(url.scheme(), QStringLiteral("data"));
        // dataUrl takes the text with its "data:" prefix, while dataText gives it back without, so
        // the prefix is put on again before comparing.
        EXPECT_EQ(QStringLiteral("data:") + WmtsObjectDefinition::dataText(url), text);
        // The raster plugin has its own way from the URL to the connection string. It must agree
        // with dataText, or GDAL would be asked for another text than the one the layer was
        // defined with.
        EXPECT_EQ(QStringLiteral("data:") + raster::gdalConnectionOfUrl(url), text);
        // Also after the URL went through its text form.
        EXPECT_EQ(QStringLiteral("data:") + WmtsObjectDefinition::dataText(QUrl(url.toString())), text);

        const WmtsObjectDefinition definition(text);
        const auto back = norvia::testing::throughTextArchive<WmtsObjectDefinition>(definition);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->url(), text);
        EXPECT_TRUE(back->isSame(definition));
    }
    // Sameness goes by the exact text, so x and X are two layers. It also needs the same class: a
    // plain named definition with an equal name does not count.
    EXPECT_FALSE(WmtsObjectDefinition("data:<a>x</a>").isSame(WmtsObjectDefinition("data:<a>X</a>")));
    EXPECT_FALSE(WmtsObjectDefinition("x").isSame(dp::NamedObjectDefinition("x")));
}

TEST(WmtsDataSource, OpensNothingForAForeignDefinitionOrWithoutTheGdalProvider)
{
    CountingProvider gdal;
    WmtsDataProvider provider(&gdal);
    const auto source = provider.openDataSource(std::make_shared<dp::WebDefinition>(QUrl("http://h/wmts")));
    ASSERT_TRUE(std::dynamic_pointer_cast<WmtsDataSource>(source));
    EXPECT_FALSE(source->openDataObject(std::make_shared<dp::NamedObjectDefinition>("roads")));
    // The foreign definition is turned away before GDAL is asked. The WMTS one does reach the
    // provider, which takes opened from 0 to 1, and the null that comes back there ends as no
    // object.
    EXPECT_EQ(gdal.opened, 0);
    EXPECT_FALSE(source->openDataObject(std::make_shared<WmtsObjectDefinition>("data:<GDAL_WMTS/>")));
    EXPECT_EQ(gdal.opened, 1);

    // A missing GDAL provider does not stop the source from opening; it shows only when an object
    // is asked for.
    WmtsDataProvider without(nullptr);
    const auto lone = without.openDataSource(std::make_shared<dp::WebDefinition>(QUrl("http://h/wmts")));
    ASSERT_TRUE(lone);
    EXPECT_FALSE(lone->openDataObject(std::make_shared<WmtsObjectDefinition>("data:<GDAL_WMTS/>")));
    // Unlike the web definitions above, a file definition or null gives no source at all.
    EXPECT_FALSE(provider.openDataSource(std::make_shared<dp::FileDefinition>(QString("/x.tif"), dp::Access_ReadOnly)));
    EXPECT_FALSE(provider.openDataSource(nullptr));
    // An empty source still gives a source.
    EXPECT_TRUE(provider.openJson(dp::JsonDefinition()));
}

class WmtsLayer : public ::testing::Test
{
protected:
    // A skip or a fatal failure in here keeps the test body from running, so the tests may use
    // server without checking it.
    void SetUp() override
    {
        if (!Fixture::installed())
            GTEST_SKIP() << "python3-mapproxy not installed (scripts/install-deps.sh)";
        server = std::make_unique<Fixture>();
        ASSERT_TRUE(server->started());
        norvia::testing::shippedFactory();
    }

    // The object a JSON open of the layer gives.
    dp::DataObjectPtr openJson(const QString &layer, const QString &matrixSet, const QString &style = QString())
    {
        // One definition serves both steps: the provider opens the source from it, then the source
        // opens the layer, matrix set and style named in it. A null result can come from either
        // step.
        dp::JsonDefinition json;
        dp::JsonController::setSource(json, server->restUrl());
        dp::JsonController::setObject(json, layer);
        WmtsJsonController::setMatrixSet(json, matrixSet);
        WmtsJsonController::setStyle(json, style);
        // Kept in the fixture so that the source lives on while the test works with the object;
        // the next call replaces it.
        source = provider.openJson(json);
        return source ? source->openJson(json) : nullptr;
    }

    std::unique_ptr<Fixture> server;
    raster::GdalDataProvider gdal;
    // Holds a pointer to gdal, so it must stay declared after it: members are destroyed in reverse
    // order and the provider has to go first.
    WmtsDataProvider provider{&gdal};
    dp::DataSourcePtr source;
};

TEST_F(WmtsLayer, AJsonDefinitionOpensTheLayerNamedByItsWholeIdentifier)
{
    const dp::DataObjectPtr object = openJson(QStringLiteral("roads-main"), QStringLiteral("webmercator"));
    ASSERT_TRUE(object);
    EXPECT_EQ(object->name(), QStringLiteral("roads-main"));
    // The object is GDAL's, not the WMTS provider's: the WMTS side only makes the connection text,
    // and GDAL opens it. That is why the original definition below is a plain web one whose URL
    // carries the XML.
    EXPECT_EQ(object->originalProvider(), &gdal);
    const auto *web = dynamic_cast<const dp::WebDefinition *>(object->originalSource()->dataSourceDefinition().get());
    ASSERT_TRUE(web);
    // No style was asked for, so the text has no style element at all rather than an empty one.
    EXPECT_EQ(WmtsObjectDefinition::dataText(web->url()),
              QStringLiteral("<GDAL_WMTS><GetCapabilitiesUrl>%1</GetCapabilitiesUrl><layer>roads-main</layer>"
                             "<tilematrixset>webmercator</tilematrixset></GDAL_WMTS>")
                  .arg(server->restUrl()));
    const auto raster = std::dynamic_pointer_cast<dp::RasterDataObject>(object);
    ASSERT_TRUE(raster);
    EXPECT_TRUE(raster->coordSystem() && raster->coordSystem()->epsg() == 3857);

    // The style goes along; an unknown layer opens nothing.
    EXPECT_TRUE(openJson(QStringLiteral("rivers"), QStringLiteral("geodetic"), QStringLiteral("default")));
    EXPECT_FALSE(openJson(QStringLiteral("nothing-such"), QString()));
}

TEST_F(WmtsLayer, DrawsWhatGdalTranslateMakesOfTheSameString)
{
    // Across the east edge of the world: the part beyond it stays empty.
    const QRectF scene(QPointF(15e6, -4e6), QPointF(25e6, 6e6));
    // The scene is 10,000 km wide and high, so one pixel covers 50 km in both pictures.
    const QSize size(200, 200);
    const int pixels = size.width() * size.height();
    // The second layer is opened without naming a matrix set, so that way of making the string is
    // drawn and compared too.
    for (const auto &[name, matrixSet] : {std::pair<QString, QString>("roads-main", "webmercator"), {"debug", ""}}) {
        SCOPED_TRACE(name.toStdString());
        const dp::DataObjectPtr object = openJson(name, matrixSet);
        const auto raster = std::dynamic_pointer_cast<dp::RasterDataObject>(object);
        ASSERT_TRUE(raster);
        // Taken from the opened object instead of being put together again, so both pictures start
        // from the very same string.
        const QString connection = WmtsObjectDefinition::dataText(
            static_cast<const dp::WebDefinition &>(*object->originalSource()->dataSourceDefinition()).url());
        raster::GdalRasterLayer layer(raster, nullptr);
        const QImage drawn = norvia::testing::drawLayer(layer, scene, raster->coordSystem(), size);

        const QString file = QDir(norvia::testing::newScratchDir()).filePath(QStringLiteral("peer.png"));
        QProcess translate;
        // -projwin wants the upper left corner, then the lower right. Map y grows northward while
        // QRectF calls the larger y its bottom, so bottom() = 6e6 is the upper edge here and top()
        // = -4e6 the lower.
        translate.start(QStringLiteral("gdal_translate"),
                        {"-q", "-of", "PNG", "-projwin", QString::number(scene.left(), 'f', 3),
                         QString::number(scene.bottom(), 'f', 3), QString::number(scene.right(), 'f', 3),
                         QString::number(scene.top(), 'f', 3), "-outsize", QString::number(size.width()),
                         QString::number(size.height()), connection, file});
        ASSERT_TRUE(translate.waitForFinished(120000));
        ASSERT_EQ(translate.exitCode(), 0) << translate.readAllStandardError().toStdString();
        const QImage peer = QImage(file).convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(peer.size(), size);

        double difference = 0;
        int drawnOpaque = 0, peerOpaque = 0;
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) {
                // Premultiplied: the colour of a transparent pixel does not count.
                const QRgb a = qPremultiply(drawn.pixel(x, y)), b = qPremultiply(peer.pixel(x, y));
                difference += std::abs(qAlpha(a) - qAlpha(b)) + std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b))
                              + std::abs(qBlue(a) - qBlue(b));
                // Counts a pixel as soon as it is not fully transparent, so a faint edge pixel
                // weighs as much as a solid one.
                drawnOpaque += qAlpha(a) > 0;
                peerOpaque += qAlpha(b) > 0;
            }
        // The sum runs over four channels of 0 to 255, so the mean could reach 1020; 12 allows
        // about 3 levels a channel.
        EXPECT_LT(difference / pixels, 12.0);
        // Of 40000 pixels 800 may differ, which is four columns of the picture.
        EXPECT_NEAR(drawnOpaque, peerOpaque, pixels / 50);
        if (name == QLatin1String("roads-main")) {
            // The world ends at x = 20037508: half of the view.
            EXPECT_NEAR(peerOpaque, pixels / 2, size.width() * 3);
            // This pixel lies near x = 17.5e6, y = 1e6, well west of the edge, where the layer
            // must be plain opaque red.
            EXPECT_EQ(drawn.pixelColor(50, 100), QColor(255, 0, 0));
        }
    }
}

} // namespace
