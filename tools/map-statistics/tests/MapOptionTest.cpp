// The option "map": the index tree as a TAB table beside the MAP file, one
// feature per index and object block with its measures, replaced by a later
// run and never taken as input of a directory run.

#include "DunmoreStream.h"
#include "DunmoreTesting.h"
#include "MapFileAnalysis.h"
#include "MapVisualization.h"

#include <norvia/tab/provider/TabDataProvider.h>
#include <norvia/tab/provider/TabDataSource.h>
#include <norvia/tab/provider/TabTable.h>

#include <norvia/geometry/Geometry.h>
#include <norvia/testing/TestSupport.h>

#include <QRegularExpression>

#include <map>

using namespace norvia;
using namespace norvia::dunmore;
using namespace norvia::dunmore::testing;

namespace {

// The TAB table keeps its header fields before the geometry and style.
const QStringList TableNames{"type",     "depth",        "width",     "height",           "area",
                             "perimeter", "children",    "coveragearea", "freearea",      "intersectionarea",
                             "usedbytes", "freebytes",   "object",    "tr$$_rendition"};

// The report's value of a column ("Index block count:12").
int reported(const QString &report, int column)
{
    const QRegularExpression line(QStringLiteral("^%1:(\\d+)$").arg(QRegularExpression::escape(columnName(column))),
                                  QRegularExpression::MultilineOption);
    const auto match = line.match(report);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

struct TableRows
{
    QStringList names;
    std::map<QString, int> byType; // "index" / "object" -> features
    int children = 0;              // summed over the object blocks
    int withoutRectangle = 0;
};

TableRows readTable(const QString &path)
{
    // The program object sets up the coordinate systems the table reads in.
    const Dunmore environment;
    TabDataProvider provider;
    auto source = std::make_shared<TabDataSource>(std::make_shared<dp::FileDefinition>(path), &provider);
    const auto table = std::dynamic_pointer_cast<TabTable>(source->openDataObject(nullptr));
    TableRows rows;
    rows.names = table->tableSchema().names();
    auto cursor = table->select(dp::QuerySelectAll(table->tableSchema().names()));
    while (cursor->moveNext()) {
        const dp::FeaturePtr feature = cursor->item();
        const QString type = feature->getAttribute(QStringLiteral("type")).toString();
        ++rows.byType[type];
        if (type == QLatin1String("object"))
            rows.children += feature->getAttribute(QStringLiteral("children")).toInt();
        if (!feature->getAttribute(QStringLiteral("object")).isValid())
            ++rows.withoutRectangle;
    }
    return rows;
}

} // namespace

TEST(MapOptionTest, OneFeaturePerIndexAndObjectBlock)
{
    const QString dir = norvia::testing::newScratchDir();
    const QString map = writeWithGdal(dir + "/m.tab", 512, 400, mixedGeometry);
    const QString report = dir + "/report.txt";
    const RunResult r = runDunmore({"map", "text:" + report, map});
    ASSERT_EQ(r.status, 0) << r.messages.join('\n').toStdString();
    const QString text = QString::fromUtf8(readAll(report));
    const QString tablePath = replaceSuffix(map, "visualization.tab");
    for (const char *suffix : {"tab", "dat", "map", "id"})
        EXPECT_TRUE(QFileInfo::exists(replaceSuffix(map, QStringLiteral("visualization.%1").arg(suffix)))) << suffix;

    const TableRows rows = readTable(tablePath);
    EXPECT_EQ(rows.names, TableNames);
    EXPECT_GT(reported(text, 8), 1);
    EXPECT_EQ(rows.byType.at("index"), reported(text, 8));
    EXPECT_EQ(rows.byType.at("object"), reported(text, 11));
    EXPECT_EQ(rows.byType.size(), 2u);
    // Every object of the file lies in one object block.
    EXPECT_EQ(rows.children, gdalFeatureCount(map));
    EXPECT_EQ(rows.withoutRectangle, 0);

    // A directory run takes only the MAP file, not the table beside it.
    const RunResult again = runDunmore({"text:" + report, dir});
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(QString::fromUtf8(readAll(report)).count(QStringLiteral("Processing ")), 2) << "the directory and m.map";
}

TEST(MapOptionTest, ALaterRunReplacesTheTableAndPlainRunsWriteNone)
{
    const QString dir = norvia::testing::newScratchDir();
    const QString big = writeWithGdal(dir + "/a.tab", 512, 600, mixedGeometry);
    ASSERT_EQ(runDunmore({big}).status, 0);
    EXPECT_FALSE(QFileInfo::exists(replaceSuffix(big, "visualization.tab")));
    EXPECT_TRUE(QFileInfo::exists(replaceSuffix(big, "svg")));

    ASSERT_EQ(runDunmore({"-MAP", big}).status, 0);
    const TableRows first = readTable(replaceSuffix(big, "visualization.tab"));
    // The same name over a smaller file: the new table replaces the old one.
    const QString small = writeWithGdal(norvia::testing::newScratchDir() + "/a.tab", 512, 5, mixedGeometry);
    for (const char *suffix : {"map", "id", "dat", "tab"}) {
        QFile::remove(replaceSuffix(big, QString::fromLatin1(suffix)));
        ASSERT_TRUE(QFile::copy(replaceSuffix(small, QString::fromLatin1(suffix)), replaceSuffix(big, QString::fromLatin1(suffix))));
    }
    ASSERT_EQ(runDunmore({"map", big}).status, 0);
    const TableRows second = readTable(replaceSuffix(big, "visualization.tab"));
    EXPECT_EQ(second.children, 5);
    EXPECT_LT(second.byType.at("object"), first.byType.at("object"));
}

TEST(MapOptionTest, TableThatCannotBeWrittenFailsItsRowOnly)
{
    const QString dir = norvia::testing::newScratchDir();
    const QString blocked = writeWithGdal(dir + "/b.tab", 512, 50, mixedGeometry);
    const QString next = writeWithGdal(dir + "/c.tab", 512, 50, mixedGeometry);
    // A directory where the table's header would go.
    ASSERT_TRUE(QDir(dir).mkdir("b.visualization.tab"));
    const QString report = dir + "/report.html";
    const RunResult r = runDunmore({"map", "html:" + report, blocked, next});
    EXPECT_EQ(r.status, 1);
    const QString html = QString::fromUtf8(readAll(report));
    EXPECT_TRUE(html.contains("Cannot write " + replaceSuffix(blocked, "visualization.tab"))) << html.toStdString();
    EXPECT_EQ(html.count("<tr>"), html.count("</tr>"));
    EXPECT_TRUE(QFileInfo(replaceSuffix(blocked, "visualization.tab")).isDir());
    EXPECT_TRUE(QFileInfo::exists(replaceSuffix(blocked, "svg")));
    EXPECT_EQ(readTable(replaceSuffix(next, "visualization.tab")).children, 50);
}
