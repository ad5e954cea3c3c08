// Elements of services reached by a URL: every field comes back by the
// type name, empty values stay empty, and no password reaches the text.

#include <norvia/gui/mxp/UrlDataSourceDefinitions.h>

#include <gtest/gtest.h>

#include <QDomDocument>

using namespace norvia::gui::mxp;

namespace {

DataSourceDefinitionPtr roundTrip(const AbstractDataSourceDefinitionType &written, QString &text)
{
    QDomDocument document;
    document.appendChild(DataSourceDefinitionFactory::toElement(document, written));
    text = document.toString();
    QDomDocument reread;
    if (!reread.setContent(text))
        return nullptr;
    return DataSourceDefinitionFactory::instance().fromElement(reread.documentElement());
}

TEST(UrlElements, RestElementComesBackWithItsFields)
{
    RestDataSourceDefinition full;
    full.setName(QStringLiteral("host_example"));
    full.setProviderId(QStringLiteral("RestDataProvider"));
    full.connection.url = QUrl(QStringLiteral("http://host/arcgis/rest/services/A/MapServer?token=x&b=1"));
    full.dpi = 200;
    full.layers = QStringLiteral("show:0,3");
    full.size = QSize(512, 512);
    full.transparent = false;
    full.format = QStringLiteral("jpg");
    full.imageSR = 3857;
    RestDataSourceDefinition empty;
    empty.connection.url = QUrl(QStringLiteral("http://host/MapServer"));
    RestDataSourceDefinition zeroSize = empty;
    zeroSize.size = QSize(0, 0);
    zeroSize.transparent = true;

    for (const RestDataSourceDefinition *written : {&full, &empty, &zeroSize}) {
        QString text;
        const DataSourceDefinitionPtr read = roundTrip(*written, text);
        const auto *rest = dynamic_cast<const RestDataSourceDefinition *>(read.get());
        ASSERT_TRUE(rest) << text.toStdString();
        EXPECT_EQ(rest->name(), written->name());
        EXPECT_EQ(rest->providerId(), written->providerId());
        EXPECT_EQ(rest->connection.url, written->connection.url);
        EXPECT_EQ(rest->dpi, written->dpi);
        EXPECT_EQ(rest->layers, written->layers);
        EXPECT_EQ(rest->size, written->size) << text.toStdString();
        EXPECT_EQ(rest->transparent, written->transparent);
        EXPECT_EQ(rest->format, written->format);
        EXPECT_EQ(rest->imageSR, written->imageSR);
    }
}

TEST(UrlElements, ConnectionKeepsItsUserButNoPassword)
{
    UrlDataSourceDefinition written;
    written.setProviderId(QStringLiteral("TmsDataProvider"));
    written.connection.url = QUrl(QStringLiteral("https://ann:secret1@tiles.example/{LEVEL}/{COL}/{ROW}.png"));
    written.connection.coordSystem = QStringLiteral("EPSG:3857");
    written.connection.user = QStringLiteral("ann");
    written.connection.password = QStringLiteral("secret2");

    QString text;
    const DataSourceDefinitionPtr read = roundTrip(written, text);
    const auto *url = dynamic_cast<const UrlDataSourceDefinition *>(read.get());
    ASSERT_TRUE(url) << text.toStdString();
    EXPECT_EQ(url->typeName(), QStringLiteral("UrlDataSourceDefinition"));
    EXPECT_FALSE(text.contains(QStringLiteral("secret"))) << text.toStdString();
    EXPECT_EQ(url->connection.url.host(), QStringLiteral("tiles.example"));
    EXPECT_EQ(url->connection.url.userName(), QStringLiteral("ann"));
    EXPECT_EQ(url->connection.url.path(), written.connection.url.path());
    EXPECT_EQ(url->connection.coordSystem, written.connection.coordSystem);
    EXPECT_EQ(url->connection.user, QStringLiteral("ann"));
    EXPECT_TRUE(url->connection.password.isEmpty());
    EXPECT_EQ(url->providerId(), written.providerId());
}

} // namespace
