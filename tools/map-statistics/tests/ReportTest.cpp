// The command line and the report streams: options, output files, HTML and
// SVG that parse, rows that always close, failures that are reported.

#include "DunmoreStream.h"
#include "DunmoreTesting.h"
#include "MapVisualization.h"

#include <norvia/testing/TestSupport.h>

#include <QBuffer>

using namespace norvia::dunmore;
using namespace norvia::dunmore::testing;

namespace {

QString mixedFile(const QString &dir, const QString &name, int count)
{
    return writeWithGdal(dir + "/" + name + ".tab", 512, count, mixedGeometry);
}

TEST(ReportTest, TextReportLinesForOneFile)
{
    const QString dir = norvia::testing::newScratchDir();
    const QString map = mixedFile(dir, "a", 300);
    const QString report = dir + "/r.txt";
    // The option is written with dashes and in capitals to show that neither matters; "-x" is
    // unknown and must not bring up the usage text.
    const RunResult r = runDunmore({"--TEXT:" + report, map, "-x"});
    EXPECT_EQ(r.status, 0);
    // Skipping empty parts drops the piece after the last newline, which would otherwise spoil the
    // count.
    const QStringList lines = QString::fromUtf8(readAll(report)).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 15) << lines.join('\n').toStdString();
    EXPECT_EQ(lines[0], "Processing " + map);
    for (int c = 1; c <= 13; ++c)
        EXPECT_TRUE(lines[c].startsWith(columnName(c) + ':')) << lines[c].toStdString();
    EXPECT_EQ(lines[14], "Visualization: " + replaceSuffix(map, "svg"));
    EXPECT_FALSE(r.messages.join('\n').contains("Usage:")) << "a known path and an ignored option";
    EXPECT_EQ(xmllint({"--noout", replaceSuffix(map, "svg")}), 0);
}

TEST(ReportTest, HtmlReportParsesAndEveryRowCloses)
{
    const QString dir = norvia::testing::newScratchDir();
    const QString good = mixedFile(dir, "good", 200);
    // The name holds characters that HTML reserves, so an unescaped path would break the markup.
    const QString empty = mixedFile(dir, "empty&<root", 20);
    // With no root there are no tree measures to fill the row, yet the row must still be closed.
    patchInt32(empty, RootPointerOffset, 0);
    QFile other(dir + "/other.txt");
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("text");
    other.close();
    const QString report = dir + "/Report.html";
    // Mixes a good file, one without a tree, one that is no MAP file, and the directory holding
    // them all, so rows that end in different ways follow each other in one table. "speed" adds
    // the search estimations.
    const RunResult r = runDunmore({"--HTML:" + report, good, empty, other.fileName(), dir, "speed"});
    EXPECT_EQ(r.status, 1) << "a named file that is no MAP file";
    const QString html = QString::fromUtf8(readAll(report));
    EXPECT_EQ(html.count("<tr>"), html.count("</tr>"));
    EXPECT_EQ(html.count("<table>"), html.count("</table>"));
    EXPECT_TRUE(html.contains("empty&amp;&lt;root")) << "paths are escaped";
    EXPECT_TRUE(html.contains("<td>Not a .map</td>"));
    EXPECT_TRUE(html.contains("<div>Estimations:</div>"));
    EXPECT_TRUE(html.contains("<td>CentralPoint</td>"));
    // The picture is embedded as data, and its link is relative, as the report lies in the same
    // directory.
    EXPECT_TRUE(html.contains("<a href=\"good.svg\" target=\"_blank\"><img src=\"data:image/svg+xml;base64,"));
    EXPECT_TRUE(html.endsWith("</body></html>"));
    // The option --html selects xmllint's HTML parser, since the report need not be well-formed
    // XML.
    EXPECT_EQ(xmllint({"--html", "--noout", report}), 0);
    // Every table row holds the fifteen columns.
    for (const QString &row : html.split("<tr>").mid(1)) {
        // Each piece runs from one row start to the next, and mid(1) drops the text before the
        // first. Heading and data cells are counted together, and a piece must hold 15 or 7 of
        // them.
        const int cells = row.count("<td>") + row.count("<th>");
        EXPECT_TRUE(cells == 15 || cells == 7) << row.toStdString();
    }
}

// The blocks share one directory and one MAP file, but each run writes a report of its own name.
TEST(ReportTest, OutputOptionsAndFailures)
{
    const QString dir = norvia::testing::newScratchDir();
    const QString map = mixedFile(dir, "a", 30);
    {
        // The last kind decides; the file name stays.
        const RunResult r = runDunmore({"html:" + dir + "/r.html", "text", map});
        EXPECT_TRUE(readAll(dir + "/r.html").startsWith("Processing "));
        EXPECT_EQ(r.status, 0);
    }
    {
        // A report file that does not open: an error, no report elsewhere, failure status.
        const RunResult r = runDunmore({"text:" + dir + "/missing/dir/r.txt", map});
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(r.messages.join('\n').contains("Cannot open output file"));
    }
    {
        // An SVG that cannot be written is named as a failure, with failure status.
        QDir(dir).mkpath("blocked.svg/x");
        const QString blocked = dir + "/blocked.map";
        QFile::copy(map, blocked);
        // The copy needs its ID file too; without it the run would end at "Not a .map" before any
        // picture is tried.
        QFile::copy(replaceSuffix(map, "id"), replaceSuffix(blocked, "id"));
        const RunResult r = runDunmore({blocked, "text:" + dir + "/b.txt"});
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(readAll(dir + "/b.txt").contains("Visualization: cannot write"));
    }
    {
        // An existing file named like an option is input.
        const QString previous = QDir::currentPath();
        // The bare argument "map" is found as a file only relative to the current directory. That
        // directory belongs to the whole process, so it is put back right after the run.
        QDir::setCurrent(dir);
        QFile::copy(map, dir + "/map");
        // For a name without a suffix, the ID file's name is the whole name with ".id" added.
        QFile::copy(replaceSuffix(map, "id"), dir + "/map.id");
        const RunResult r = runDunmore({"map", "help", "text:" + dir + "/m.txt"});
        QDir::setCurrent(previous);
        // The argument was relative, but the report names the file by its full path. "help" has no
        // file of that name and does not change the exit status.
        EXPECT_TRUE(readAll(dir + "/m.txt").startsWith(("Processing " + dir + "/map\n").toUtf8()));
        EXPECT_EQ(r.status, 0);
    }
}

TEST(ReportTest, PictureScaleClassesAndTitles)
{
    MapVisualization v;
    // Limits are inclusive, so the picture spans 101 by 51 units scaled to a width of 4096. One
    // unit is 4096 / 101 = 40.5545, and the height is 51 * 40.5545 = 2068.28. The block from 10 to
    // 19 below is ten units wide and starts at 10 * 40.5545 = 405.545.
    v.init({0, 0, 100, 50}, "/x/a.map");
    // The "%1" in the title must come out unchanged, which would fail if the title passed through
    // a later QString::arg call; the tag must come out escaped.
    v.addBlock({0, 0, 100, 50}, 1, false, "Level: 1 %1 <b>");
    v.addBlock({10, 10, 19, 19}, 1, true, "o");
    // Level 7 returns to the hue of level 1, so the two differ only in saturation.
    v.addBlock({10, 10, 10, 10}, 7, false, "i7");
    v.addBlock({10, 10, 10, 10}, 13, true, "o13");
    const QString svg = QString::fromUtf8(v.toSvg());
    EXPECT_TRUE(svg.startsWith("<svg viewBox=\"0 0 4096 2068.28\" xmlns=\"http://www.w3.org/2000/svg\"")) << svg.toStdString();
    EXPECT_TRUE(svg.contains("rect.i1 {stroke:#ccff00;fill:none"));
    EXPECT_TRUE(svg.contains("rect.o1 {stroke:#ccff00;stroke-dasharray:4;fill:none;fill-opacity:0;stroke-width:1px;"
                             "vector-effect:non-scaling-stroke}"));
    EXPECT_TRUE(svg.contains("rect.i7 {stroke:#d9ff40;fill")) << "same hue, saturation 0.75";
    // Index classes by rising level, then object classes by falling level.
    EXPECT_LT(svg.indexOf("rect.i1"), svg.indexOf("rect.i7"));
    EXPECT_LT(svg.indexOf("rect.i7"), svg.indexOf("rect.o13"));
    // The space after "o1" keeps the search from stopping at "rect.o13".
    EXPECT_LT(svg.indexOf("rect.o13"), svg.indexOf("rect.o1 "));
    EXPECT_TRUE(svg.contains("<rect class=\"i1\" x=\"0\" y=\"0\" width=\"4096\" height=\"2068.28\">"
                             "<title>Level: 1 %1 &lt;b&gt;</title></rect>"));
    EXPECT_TRUE(svg.contains("<rect class=\"o1\" x=\"405.545\" y=\"405.545\" width=\"405.545\" height=\"405.545\">"));
}

} // namespace
