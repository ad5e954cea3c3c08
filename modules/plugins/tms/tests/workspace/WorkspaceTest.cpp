// Tile services in workspaces: a map with a TAB layer, a quadkey service
// and a server-group level/row/column service saved by a fresh process
// keeps each template with its braces, tile size, levels and system,
// passes the workspace schema, and reopens as the same services; elements
// without levels reopen with the defaults; foreign elements are refused.

#include <norvia/tms/TmsDataProvider.h>
#include <norvia/tms/TmsDataSource.h>
#include <norvia/tms/TmsMxpOpenerExtension.h>

#include <norvia/gui/mxp/CoordSystemNames.h>
#include <norvia/gui/mxp/TmsDataSourceDefinition.h>
#include <norvia/testing/QtPrinters.h>
#include <norvia/testing/ShippedCoordSystems.h>
#include <norvia/testing/TestSupport.h>

#include <norvia/cs/CoordSystem.h>
#include <norvia/cs/OrvexFactory.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

using namespace norvia;

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

std::pair<int, QString> run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    process.waitForFinished(180000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromLocal8Bit(process.readAll())};
}

// The definition elements of the workspace's sources, in order.
QVector<QDomElement> definitionElements(const QByteArray &workspace)
{
    QDomDocument document;
    document.setContent(workspace);
    QVector<QDomElement> elements;
    for (QDomElement source = document.documentElement().firstChildElement("Sources").firstChildElement("Source");
         !source.isNull(); source = source.nextSiblingElement("Source")) {
        if (source.attribute("kind") != QLatin1String("Definition"))
            continue;
        QDomDocument inner;
        inner.setContent(source.text());
        elements << inner.documentElement();
    }
    return elements;
}

std::shared_ptr<TmsDataSource> reopen(const gui::mxp::AbstractDataSourceDefinitionType &element)
{
    static TmsDataProvider provider;
    const QJsonObject json = TmsMxpOpenerExtension().getJsonForMxp(&element);
    EXPECT_EQ(json.value("openWith").toString(), "TmsDataProvider");
    return std::dynamic_pointer_cast<TmsDataSource>(provider.openJson(dp::JsonDefinition(json)));
}

QString jsonSource(int id, const QString &name, const QJsonObject &json)
{
    return QStringLiteral("<Source id=\"%1\" kind=\"Json\" name=\"%2\">%3</Source>")
        .arg(id)
        .arg(name, QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact)).toHtmlEscaped());
}

TEST(TmsWorkspace, AMapWithTileServicesSavedAndReopenedByAFreshProcess)
{
    norvia::testing::shippedFactory();
    const QDir dir(norvia::testing::newScratchDir());
    const QString table = norvia::testing::sampleTabCopy(QStringLiteral("first_table"));
    const QString quadkey = QStringLiteral("http://reader:secret@127.0.0.1:9/q/{QUADKEY}.png?key=k");
    const QString group = QStringLiteral("http://127.0.0.[12]:9/t/{LEVEL}/{COL}/{ROW}.png");
    const QJsonObject quadJson{{"source", quadkey}, {"openWith", "TmsDataProvider"}, {"typeAddress", "quadkey"},
                               {"minLevel", 2},     {"maxLevel", 12},                {"tileSize", QJsonArray{512, 512}},
                               {"liveTime", 3600},  {"watermarkText", "© Q"}};
    const QJsonObject groupJson{{"source", group}, {"openWith", "TmsDataProvider"}, {"maxLevel", 7}};
    const QString first = dir.filePath("first.mws");
    {
        QFile file(first);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(("<?xml version=\"1.0\"?>\n<Workspace version=\"1\"><Sources>"
                    + QStringLiteral("<Source id=\"1\" kind=\"TabFile\" name=\"first_table\" file=\"%1\"/>").arg(table)
                    + jsonSource(2, "quad", quadJson) + jsonSource(3, "group", groupJson)
                    + "</Sources><Maps><Map id=\"m\" editableLayer=\"-1\"><Viewport centerX=\"0\" centerY=\"0\" "
                      "scale=\"20000\"/><Layer source=\"1\"/><Layer source=\"2\"/><Layer source=\"3\"/></Map></Maps>"
                      "<Windows><Window id=\"w\" kind=\"Map\" map=\"m\" active=\"true\" x=\"0\" y=\"0\" width=\"400\" "
                      "height=\"300\" state=\"0\"/></Windows></Workspace>\n")
                       .toUtf8());
    }
    const QString second = dir.filePath("second.mws");
    const auto saved = run(NORVIA_RESAVE, {first, second});
    ASSERT_EQ(saved.first, 0) << saved.second.right(3000).toStdString();
    const QByteArray bytes = readAll(second);
    const auto valid = run("xmllint", {"--noout", "--schema", NORVIA_SOURCE_DIR "/framework/mxp/workspace.xsd", second});
    EXPECT_EQ(valid.first, 0) << valid.second.toStdString();

    const QVector<QDomElement> elements = definitionElements(bytes);
    ASSERT_EQ(elements.size(), 2) << bytes.constData();
    EXPECT_TRUE(bytes.contains("first_table.tab")) << bytes.constData();
    struct Expected
    {
        QString templateUrl;
        TmsDefinition::TypeAddress type;
        QSize tileSize;
        int minLevel;
        int maxLevel;
    };
    EXPECT_FALSE(bytes.contains("secret")) << bytes.constData();
    const Expected expected[] = {{QStringLiteral("http://reader@127.0.0.1:9/q/{QUADKEY}.png?key=k"), TmsDefinition::QuadKey, QSize(512, 512), 2, 12},
                                 {group, TmsDefinition::LevelRowColumn, QSize(256, 256), 0, 7}};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(expected[i].templateUrl.toStdString());
        EXPECT_EQ(elements[i].attribute("type"), "TmsDataSourceDefinition");
        EXPECT_EQ(elements[i].firstChildElement("Provider").text(), "TmsDataProvider");
        EXPECT_EQ(elements[i].firstChildElement("Template").text(), expected[i].templateUrl);
        const gui::mxp::DataSourceDefinitionPtr element =
            gui::mxp::DataSourceDefinitionFactory::instance().fromElement(elements[i]);
        ASSERT_TRUE(element);
        ASSERT_TRUE(TmsMxpOpenerExtension().canAcceptDefinition(element.get()));
        const auto source = reopen(*element);
        ASSERT_TRUE(source);
        const TmsDefinition &definition = *source->tmsDefinition();
        EXPECT_EQ(definition.templateUrl(), expected[i].templateUrl);
        EXPECT_EQ(definition.typeAddress(), expected[i].type);
        EXPECT_EQ(definition.tileSize(), expected[i].tileSize);
        EXPECT_EQ(definition.minLevel(), expected[i].minLevel);
        EXPECT_EQ(definition.maxLevel(), expected[i].maxLevel);
        EXPECT_EQ(definition.tileLiveTime(), 0);
        EXPECT_TRUE(definition.watermarkText().isEmpty());
        EXPECT_FALSE(elements[i].firstChildElement("Connection").firstChildElement("CoordSys").text().isEmpty());
        EXPECT_TRUE(source->geoRect().coordSystem()->prjStr().startsWith("Earth Projection 10, 157"))
            << source->geoRect().coordSystem()->prjStr().toStdString();
    }
}

TEST(TmsWorkspace, ElementsWithoutLevelsOrReadableSystemReopenWithTheDefaults)
{
    norvia::testing::shippedFactory();
    gui::mxp::TmsDataSourceDefinition element;
    element.setProviderId("TmsDataProvider");
    element.connection.url = QUrl("http://h.org/%7BLEVEL%7D/%7BROW%7D/%7BCOL%7D.png");
    element.connection.coordSystem = "no system at all";
    const QJsonObject json = TmsMxpOpenerExtension().getJsonForMxp(&element);
    EXPECT_EQ(json.value("source").toString(), "http://h.org/{LEVEL}/{ROW}/{COL}.png");
    EXPECT_FALSE(json.contains("prj"));
    EXPECT_FALSE(json.contains("minLevel"));
    const auto source = reopen(element);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->tmsDefinition()->minLevel(), 0);
    EXPECT_EQ(source->tmsDefinition()->maxLevel(), 19);
    EXPECT_EQ(source->tmsDefinition()->typeAddress(), TmsDefinition::LevelRowColumn);

    // Stored and read back through the element's own XML.
    element.templateUrl = "http://[ab].h.org/{QUADKEY}";
    element.tileSize = QSize(512, 512);
    element.connection.coordSystem = gui::mxp::csToString(cs::OrvexFactory::defaultOrvexFactory()->coordSystemEpsg3857());
    QDomDocument document;
    QDomElement xml = gui::mxp::DataSourceDefinitionFactory::toElement(document, element);
    const gui::mxp::DataSourceDefinitionPtr back = gui::mxp::DataSourceDefinitionFactory::instance().fromElement(xml);
    const auto *tms = dynamic_cast<const gui::mxp::TmsDataSourceDefinition *>(back.get());
    ASSERT_TRUE(tms);
    EXPECT_EQ(tms->templateUrl, element.templateUrl);
    EXPECT_EQ(tms->tileSize, QSize(512, 512));
    EXPECT_EQ(tms->minLevel, -1);
    const QJsonObject again = TmsMxpOpenerExtension().getJsonForMxp(tms);
    EXPECT_EQ(again.value("source").toString(), "http://[ab].h.org/{QUADKEY}");
    EXPECT_EQ(again.value("typeAddress").toString(), "quadkey");
    EXPECT_TRUE(again.contains("prj"));
}

TEST(TmsWorkspace, ForeignElementsAndObjectsGiveNothing)
{
    const TmsMxpOpenerExtension extension;
    gui::mxp::WMSDataSourceDefinition wms;
    gui::mxp::TABFileDataSourceDefinition tab;
    gui::mxp::UrlDataSourceDefinition rest;
    rest.setProviderId("RestDataProvider");
    for (const gui::mxp::AbstractDataSourceDefinitionType *element :
         std::initializer_list<const gui::mxp::AbstractDataSourceDefinitionType *>{&wms, &tab, &rest, nullptr})
        EXPECT_FALSE(extension.canAcceptDefinition(element));
    EXPECT_TRUE(extension.getJsonForMxp(&wms).isEmpty());
    EXPECT_TRUE(extension.getJsonForMxp(nullptr).isEmpty());
    // An URL element of another provider is no concern of the opener, but an
    // URL element all the same.
    EXPECT_FALSE(extension.getJsonForMxp(&rest).isEmpty());

    const auto empty = extension.getDefinitionForDataObject(nullptr);
    const auto *tms = dynamic_cast<const gui::mxp::TmsDataSourceDefinition *>(empty.get());
    ASSERT_TRUE(tms);
    EXPECT_EQ(tms->providerId(), "TmsDataProvider");
    EXPECT_TRUE(tms->connection.url.isEmpty());
    EXPECT_EQ(tms->tileSize, QSize(-1, -1));
    EXPECT_EQ(tms->minLevel, -1);
    EXPECT_EQ(tms->maxLevel, -1);
}

} // namespace
