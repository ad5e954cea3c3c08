// A map with a WMS layer of the fixture server (MapServer) saved by a fresh
// process: the source becomes the WMS element with server, name, format,
// layers and styles and no password, the file passes the workspace schema,
// and a second fresh process reopens that element and saves the same bytes.

#include <norvia/testing/TestSupport.h>
#include <norvia/testing/WmsServerFixture.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

using norvia::testing::WmsServerFixture;

namespace {

// A file that cannot be opened gives an empty array, not an exception, so a missing output shows
// up in the checks on its content.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// Exit code and output of a program run to its end.
std::pair<int, QString> run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    // Error output joins the normal output, so a failed assertion can print the program's own
    // messages.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    process.waitForFinished(180000);
    // An exit code means something only after a normal exit; a crash becomes -1, so it cannot pass
    // for the 0 the test expects.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromLocal8Bit(process.readAll())};
}

// The saved definition is an XML document stored as the escaped text of its Source element: the
// first parse unescapes it, the second turns it into elements. A missing element gives null
// elements with empty text, so the caller's comparisons fail instead of crashing.
QDomElement wmsElementOf(const QByteArray &workspace)
{
    QDomDocument document;
    document.setContent(workspace);
    const QDomElement source = document.documentElement().firstChildElement("Sources").firstChildElement("Source");
    // EXPECT, since the ASSERT macros cannot be used in a function that returns a value.
    EXPECT_EQ(source.attribute("kind"), "Definition");
    QDomDocument inner;
    inner.setContent(source.text());
    return inner.documentElement();
}

TEST(WmsWorkspace, AMapWithAWmsLayerSavedAndReopenedByFreshProcesses)
{
    if (!WmsServerFixture::installed())
        GTEST_SKIP() << "mapserver-bin not installed (scripts/install-deps.sh)";
    WmsServerFixture server;
    // Without a port nothing below can connect, so the test ends here.
    ASSERT_GT(server.port(), 0);
    const QDir dir(norvia::testing::newScratchDir());
    // A copy gets the credentials; server.url() stays without them and serves below as the
    // expected saved address.
    QUrl withUser = server.url();
    withUser.setUserName("reader");
    withUser.setPassword("secret");
    // One layer has a rendition and the other has none, so both the written and the empty style
    // are checked.
    const QJsonObject json{{"source", withUser.toString()},
                           {"openWith", "WmsDataProvider"},
                           {"imageFormat", "image/png"},
                           {"layers", QJsonArray{QJsonObject{{"name", "roads"}, {"rendition", "thick"}},
                                                 QJsonObject{{"name", "places"}}}}};
    const QString first = dir.filePath("first.mws");
    {
        // The inner block closes the file, and so flushes it, before another process reads it.
        QFile file(first);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The JSON stands as element text, so its quotes and any "&" must be escaped or the
        // workspace would not parse.
        file.write("<?xml version=\"1.0\"?>\n<Workspace version=\"1\"><Sources><Source id=\"1\" kind=\"Json\" name=\"roads\">"
                   + QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact)).toHtmlEscaped().toUtf8()
                   + "</Source></Sources><Maps><Map id=\"m\" editableLayer=\"-1\"><Viewport centerX=\"12.5\" "
                     "centerY=\"48.5\" scale=\"0.01\"/><Layer source=\"1\"/></Map></Maps><Windows><Window id=\"w\" "
                     "kind=\"Map\" map=\"m\" active=\"true\" x=\"0\" y=\"0\" width=\"400\" height=\"300\" "
                     "state=\"0\"/></Windows></Workspace>\n");
    }
    const QString second = dir.filePath("second.mws");
    const QString third = dir.filePath("third.mws");
    // ASSERT, because everything below reads the file this run writes; the message keeps the last
    // 3000 characters of output.
    const auto saved = run(NORVIA_RESAVE, {first, second});
    ASSERT_EQ(saved.first, 0) << saved.second.right(3000).toStdString();

    const QByteArray bytes = readAll(second);
    // The search goes over the raw bytes, so credentials are found in whichever element or
    // attribute they were written.
    EXPECT_FALSE(bytes.contains("secret")) << bytes.constData();
    EXPECT_FALSE(bytes.contains("reader")) << bytes.constData();
    EXPECT_TRUE(bytes.contains("<Layer source=")) << bytes.constData();
    const QDomElement wms = wmsElementOf(bytes);
    EXPECT_EQ(wms.attribute("type"), "WMSDataSourceDefinition");
    EXPECT_EQ(wms.firstChildElement("Provider").text(), "WmsDataProvider");
    EXPECT_FALSE(wms.firstChildElement("Name").text().isEmpty());
    EXPECT_EQ(wms.firstChildElement("Connection").firstChildElement("Url").text(), server.url().toString());
    const QDomElement configuration = wms.firstChildElement("Configuration");
    EXPECT_EQ(configuration.firstChildElement("ImageFormat").text(), "image/png");
    // The JSON has no key for the version or the reference system, so both values must have been
    // filled in on opening or saving.
    EXPECT_EQ(configuration.firstChildElement("Version").text(), "1.3.0");
    EXPECT_FALSE(configuration.firstChildElement("Srs").text().isEmpty());
    QStringList layers;
    // Walks the sibling elements in document order. A layer without a style gives empty text after
    // the slash, hence the expected "places/".
    for (QDomElement layer = wms.firstChildElement("Layers").firstChildElement("Layer"); !layer.isNull();
         layer = layer.nextSiblingElement("Layer"))
        layers << layer.firstChildElement("Name").text() + '/' + layer.firstChildElement("Style").text();
    EXPECT_EQ(layers, (QStringList{"roads/thick", "places/"}));

    const auto valid = run("xmllint", {"--noout", "--schema", NORVIA_SOURCE_DIR "/framework/mxp/workspace.xsd", second});
    // A schema failure is only recorded, so that reopening is still tried.
    EXPECT_EQ(valid.first, 0) << valid.second.toStdString();

    // This run starts from the saved definition, no longer from the JSON source, so it tests the
    // reading of what the first run wrote.
    const auto again = run(NORVIA_RESAVE, {second, third});
    ASSERT_EQ(again.first, 0) << again.second.right(3000).toStdString();
    // The same but for the workspace's name, its path.
    EXPECT_EQ(QString::fromUtf8(readAll(third)).replace("third.mws", "second.mws").toStdString(),
              QString::fromUtf8(bytes).toStdString());
}

} // namespace
