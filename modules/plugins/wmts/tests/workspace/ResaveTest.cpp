// Maps with a WMTS layer saved and reopened by fresh processes of the
// workspace code: a layer of a JSON source is kept as the WMTS entry
// (address, layer, matrix set), one opened from its TAB file as that file;
// a second process reopens each entry and saves the same bytes.

#include <norvia/testing/TestSupport.h>
#include <norvia/testing/WmtsServerFixture.h>
#include <norvia/wmts/WmtsTabFile.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTextCodec>
#include <QTextStream>

using norvia::testing::WmtsServerFixture;

namespace {

// An unreadable file gives empty bytes, which is why resaveTwice checks the exit code of a run
// before it compares what was saved.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// Gives the exit code with standard output and error merged into one text for the failure message.
// After a crash QProcess has no meaningful exit code, so -1 stands in and fails the comparison
// with 0. A run has three minutes.
std::pair<int, QString> run(const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral(NORVIA_RESAVE), arguments);
    process.waitForFinished(180000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromLocal8Bit(process.readAll())};
}

QDomElement entryOf(const QByteArray &workspace)
{
    QDomDocument document;
    document.setContent(workspace);
    // Looks at the first source only. If an element is missing, QDom gives null elements with
    // empty attributes and text, so the checks fail instead of crashing.
    const QDomElement source = document.documentElement().firstChildElement("Sources").firstChildElement("Source");
    EXPECT_EQ(source.attribute("kind"), "Definition");
    // The text of the Source element is an XML document of its own, stored escaped. text() undoes
    // the escaping, so a second parse is needed to reach the entry.
    QDomDocument inner;
    inner.setContent(source.text());
    return inner.documentElement();
}

QString workspace(const QDir &dir, const QString &source)
{
    const QString path = dir.filePath("first.mws");
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    // The source goes in as it stands: the caller escapes its content and must give it id="1",
    // since the map's only layer refers to that number.
    file.write("<?xml version=\"1.0\"?>\n<Workspace version=\"1\"><Sources>" + source.toUtf8()
               + "</Sources><Maps><Map id=\"m\" editableLayer=\"-1\"><Viewport centerX=\"0\" centerY=\"0\" "
                 "scale=\"50000\"/><Layer source=\"1\"/></Map></Maps><Windows><Window id=\"w\" kind=\"Map\" map=\"m\" "
                 "active=\"true\" x=\"0\" y=\"0\" width=\"400\" height=\"300\" state=\"0\"/></Windows></Workspace>\n");
    return path;
}

class WmtsResave : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!WmtsServerFixture::installed())
            GTEST_SKIP() << "python3-mapproxy not installed (scripts/install-deps.sh)";
        server = std::make_unique<WmtsServerFixture>();
        ASSERT_TRUE(server->started());
    }
    // Saves `first` twice over; the second save must equal the first.
    QByteArray resaveTwice(const QString &first)
    {
        // The chain is first to second to third: the first run turns the hand-written map into
        // saved form, the second has to reproduce that form.
        const QString second = dir.filePath("second.mws");
        const QString third = dir.filePath("third.mws");
        const auto saved = run({first, second});
        EXPECT_EQ(saved.first, 0) << saved.second.right(3000).toStdString();
        const QByteArray bytes = readAll(second);
        const auto again = run({second, third});
        EXPECT_EQ(again.first, 0) << again.second.right(3000).toStdString();
        // A saved map may mention its own file name, so that one difference is evened out before
        // comparing.
        EXPECT_EQ(QString::fromUtf8(readAll(third)).replace("third.mws", "second.mws").toStdString(),
                  QString::fromUtf8(bytes).toStdString());
        return bytes;
    }

    // The entry saved by the first process holds this server's address, so the same server must
    // still be up when the second process reopens it.
    std::unique_ptr<WmtsServerFixture> server;
    QDir dir{norvia::testing::newScratchDir()};
};

TEST_F(WmtsResave, AJsonLayerIsKeptAsTheWmtsEntry)
{
    const QJsonObject json{{"source", server->restUrl()},
                           {"openWith", "WmtsDataProvider"},
                           {"object", "roads-main"},
                           {"tilematrixset", "webmercator"}};
    // The JSON is the text of the element, so its quotes and any & are escaped before it is set
    // into the XML.
    const QByteArray bytes = resaveTwice(workspace(
        dir, "<Source id=\"1\" kind=\"Json\" name=\"roads\">"
                 + QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact)).toHtmlEscaped() + "</Source>"));
    const QDomElement entry = entryOf(bytes);
    // The source went in as kind Json and comes out as a definition, with address, layer and
    // matrix set each in an element of its own.
    EXPECT_EQ(entry.attribute("type"), "WmtsDataSourceDefinition") << bytes.constData();
    EXPECT_EQ(entry.firstChildElement("Provider").text(), "WmtsDataProvider");
    EXPECT_EQ(entry.firstChildElement("Name").text(), "roads-main");
    EXPECT_EQ(entry.firstChildElement("Url").text(), server->restUrl());
    EXPECT_EQ(entry.firstChildElement("TileMatrixSet").text(), "webmercator");
    // The map must still have its layer; an entry in the source list alone would not show that.
    EXPECT_TRUE(bytes.contains("<Layer source=")) << bytes.constData();
}

TEST_F(WmtsResave, ALayerOfATabFileIsKeptAsThatFile)
{
    const QString tab = dir.filePath("roads.tab");
    {
        // The block ends the stream and the file before the resave process starts, so that process
        // reads a complete TAB.
        norvia::WmtsTabFileParser parser(tab);
        parser.setCodecFile(QTextCodec::codecForName("UTF-8"));
        QFile file(tab);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        QTextStream stream(&file);
        parser.save(stream, {{norvia::WmtsTabFileParser::CapabilitiesUrlKey, server->restUrl()},
                             {norvia::WmtsTabFileParser::GetTilesUrlKey,
                              server->restUrl().section('/', 0, 2)
                                  + "/wmts/roads-main/webmercator/{TileMatrix}/{TileCol}/{TileRow}.png"}});
    }
    const QByteArray bytes = resaveTwice(
        workspace(dir, "<Source id=\"1\" kind=\"TabFile\" name=\"roads\" file=\"" + tab.toHtmlEscaped() + "\"/>"));
    const QDomElement entry = entryOf(bytes);
    EXPECT_EQ(entry.attribute("type"), "TABFileDataSourceDefinition") << bytes.constData();
    // The quotes are part of the stored text here, unlike in the WMTS entry of the test above.
    EXPECT_EQ(entry.firstChildElement("Provider").text(), "\"TABDataProvider\"");
    EXPECT_EQ(entry.firstChildElement("File").text(), tab);
    EXPECT_TRUE(bytes.contains("<Layer source=")) << bytes.constData();
}

} // namespace
