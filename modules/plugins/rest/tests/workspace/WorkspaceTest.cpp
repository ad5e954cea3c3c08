// REST layers in workspaces: a map with a REST layer of the stub saved by a
// fresh process becomes the REST element with every export parameter and
// no password, passes the workspace schema, saves the same bytes when a
// second fresh process reopens it, and its element opens the same
// definition again; elements of other kinds and objects of other sources
// are refused.

#include <norvia/rest/RestDataProvider.h>
#include <norvia/rest/RestMxpOpenerExtension.h>

#include <norvia/gui/mxp/UrlDataSourceDefinitions.h>
#include <norvia/testing/QtPrinters.h>
#include <norvia/testing/RestServerFixture.h>
#include <norvia/testing/ShippedCoordSystems.h>
#include <norvia/utils/Exceptions.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

using namespace norvia;

namespace {

// Takes a REST layer through saving and reopening. The first test writes a workspace with a JSON
// source, has a separate program save it twice, and unpacks the element from the first result; the
// factory, the opener extension and a provider then turn that element back into a definition,
// which must match the starting JSON apart from the user and password. The other tests pass
// hand-built elements to the same extension to check defaults and refusals.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// Both output channels are merged, so the returned text includes the error messages. A crash is
// reported as -1, so it cannot pass for exit code 0. The wait is limited to 180000 ms, three
// minutes.
std::pair<int, QString> run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    process.waitForFinished(180000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromLocal8Bit(process.readAll())};
}

QDomElement restElementOf(const QByteArray &workspace)
{
    QDomDocument document;
    document.setContent(workspace);
    const QDomElement source = document.documentElement().firstChildElement("Sources").firstChildElement("Source");
    EXPECT_EQ(source.attribute("kind"), "Definition");
    // The definition is a document of its own, stored as text inside Source. text() has already
    // undone the escaping, so the result is parsed a second time.
    QDomDocument inner;
    inner.setContent(source.text());
    return inner.documentElement();
}

// Goes the way from element to JSON to source. The provider is static so that it outlives the
// returned sources, and the result is null when the provider opens nothing or another kind of
// source.
std::shared_ptr<RestDataSource> reopen(const gui::mxp::AbstractDataSourceDefinitionType &element)
{
    static RestDataProvider provider;
    const QJsonObject json = RestMxpOpenerExtension().getJsonForMxp(&element);
    EXPECT_EQ(json.value("openWith").toString(), "RestDataProvider");
    return std::dynamic_pointer_cast<RestDataSource>(provider.openJson(dp::JsonDefinition(json)));
}

TEST(RestWorkspace, AMapWithARestLayerSavedAndReopenedByFreshProcesses)
{
    norvia::testing::shippedFactory();
    norvia::testing::RestServerFixture server;
    ASSERT_GT(server.port(), 0);
    const QDir dir(norvia::testing::newScratchDir());
    // The user and password are put into the address on purpose, so that the checks on the saved
    // bytes have something to find if they are written out.
    QUrl withUser(server.service());
    withUser.setUserName("reader");
    withUser.setPassword("secret");
    // Apart from transparent, the export values differ from the defaults (jpg for png32, 512 for
    // 1024, 200 for 96, 3857 for 102100), so a value lost on the way shows up as its default.
    const QJsonObject json{{"source", withUser.toString()}, {"openWith", "RestDataProvider"}, {"format", "jpg"},
                           {"layers", "show:0,3"},          {"size", "512*512"},              {"dpi", 200},
                           {"transparent", false},          {"imageSR", 3857}};
    const QString first = dir.filePath("first.mws");
    {
        QFile file(first);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The JSON is full of quotes and sits in XML text, so it is escaped first. The source goes
        // in with kind Json; restElementOf() expects the save to have made it a Definition.
        file.write("<?xml version=\"1.0\"?>\n<Workspace version=\"1\"><Sources><Source id=\"1\" kind=\"Json\" name=\"world\">"
                   + QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact)).toHtmlEscaped().toUtf8()
                   + "</Source></Sources><Maps><Map id=\"m\" editableLayer=\"-1\"><Viewport centerX=\"0\" "
                     "centerY=\"0\" scale=\"20000\"/><Layer source=\"1\"/></Map></Maps><Windows><Window id=\"w\" "
                     "kind=\"Map\" map=\"m\" active=\"true\" x=\"0\" y=\"0\" width=\"400\" height=\"300\" "
                     "state=\"0\"/></Windows></Workspace>\n");
    }
    const QString second = dir.filePath("second.mws");
    const QString third = dir.filePath("third.mws");
    const auto saved = run(NORVIA_RESAVE, {first, second});
    ASSERT_EQ(saved.first, 0) << saved.second.right(3000).toStdString();

    const QByteArray bytes = readAll(second);
    // The whole file is searched, not just the REST element, so a copy of the login in another
    // part of the workspace fails too.
    EXPECT_FALSE(bytes.contains("secret")) << bytes.constData();
    EXPECT_FALSE(bytes.contains("reader")) << bytes.constData();
    const QDomElement rest = restElementOf(bytes);
    EXPECT_EQ(rest.attribute("type"), "RestDataSourceDefinition") << bytes.constData();
    EXPECT_EQ(rest.firstChildElement("Provider").text(), "RestDataProvider");
    // The catalog names start with no digit.
    EXPECT_EQ(rest.firstChildElement("Name").text(), "_127_0_0_1");
    EXPECT_EQ(rest.firstChildElement("Connection").firstChildElement("Url").text(), server.service());

    // With --noout the document itself is not printed, which leaves only the validation messages
    // for the failure text.
    const auto valid = run("xmllint", {"--noout", "--schema", NORVIA_SOURCE_DIR "/framework/mxp/workspace.xsd", second});
    EXPECT_EQ(valid.first, 0) << valid.second.toStdString();

    const auto again = run(NORVIA_RESAVE, {second, third});
    ASSERT_EQ(again.first, 0) << again.second.right(3000).toStdString();
    // The file's own name can occur in the saved text, so it is made equal before the comparison;
    // every other difference counts.
    EXPECT_EQ(QString::fromUtf8(readAll(third)).replace("third.mws", "second.mws").toStdString(),
              QString::fromUtf8(bytes).toStdString());

    // Built from the element the first process saved, so the checks below cover what was written
    // to disk, not the starting JSON.
    const gui::mxp::DataSourceDefinitionPtr element = gui::mxp::DataSourceDefinitionFactory::instance().fromElement(rest);
    ASSERT_TRUE(element);
    ASSERT_TRUE(RestMxpOpenerExtension().canAcceptDefinition(element.get()));
    const auto source = reopen(*element);
    ASSERT_TRUE(source);
    const RestDefinition &definition = *source->restDefinition();
    // Compared with the plain service address: the login is gone, and the rest of the address must
    // be unchanged.
    EXPECT_EQ(definition.url(), QUrl(server.service()));
    EXPECT_EQ(definition.format(), "jpg");
    EXPECT_EQ(definition.layers(), "show:0,3");
    EXPECT_EQ(definition.size(), QSize(512, 512));
    EXPECT_EQ(definition.dpi(), 200);
    EXPECT_FALSE(definition.transparent());
    EXPECT_EQ(definition.imageSR(), 3857);
    // The starting JSON has no bboxSR; it has to follow the imageSR of 3857.
    EXPECT_EQ(definition.bboxSR(), 3857);
}

TEST(RestWorkspace, ElementsWithoutASystemReopenInArcGisMercator)
{
    norvia::testing::shippedFactory();
    // No coordinate system is set on this element, while the other export values are filled in by
    // hand.
    gui::mxp::RestDataSourceDefinition element;
    element.connection.url = QUrl("http://a.b.c/MapServer");
    element.dpi = 96;
    element.size = QSize(256, 256);
    element.transparent = true;
    element.format = "png";
    const QJsonObject json = RestMxpOpenerExtension().getJsonForMxp(&element);
    // An element without a system leaves the key out of the JSON, and the provider then fills in
    // 102100 for both the image and the box.
    EXPECT_FALSE(json.contains("imageSR"));
    const auto source = reopen(element);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->restDefinition()->imageSR(), 102100);
    EXPECT_EQ(source->restDefinition()->bboxSR(), 102100);
    EXPECT_TRUE(source->restDefinition()->transparent());
    EXPECT_FALSE(source->geoRect().rect().isEmpty()) << "102100 opens as spherical Mercator";
}

TEST(RestWorkspace, ForeignElementsAndObjectsAreRefused)
{
    const RestMxpOpenerExtension extension;
    gui::mxp::WMSDataSourceDefinition wms;
    gui::mxp::TABFileDataSourceDefinition tab;
    // This one carries the REST provider's id but is not a REST element, so it shows that
    // acceptance depends on the element's type and not on the id.
    gui::mxp::UrlDataSourceDefinition url;
    url.setProviderId("RestDataProvider");
    for (const gui::mxp::AbstractDataSourceDefinitionType *element :
         std::initializer_list<const gui::mxp::AbstractDataSourceDefinitionType *>{&wms, &tab, &url, nullptr}) {
        // The null entry goes through the same two calls: refusal is false from the one and an
        // empty object from the other, without an exception.
        EXPECT_FALSE(extension.canAcceptDefinition(element));
        EXPECT_TRUE(extension.getJsonForMxp(element).isEmpty());
    }
    // In this direction a refusal is an exception, unlike the empty JSON above.
    EXPECT_THROW(extension.getDefinitionForDataObject(nullptr), err::UnexpectedType);
}

} // namespace
