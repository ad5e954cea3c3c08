// The Symbol clauses the three point symbol pages produce, read back by
// GDAL's "MapInfo File" driver from a MIF file: GDAL must see the symbol,
// picture or font the user chose, with the colour, size and angle of our
// OGR string.

#include "../support/PointPageResults.h"

#include <norvia/testing/GdalPeer.h>
#include <norvia/testing/OgrStyleParts.h>
#include <norvia/testing/TestSupport.h>

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <vector>

namespace {

using norvia::testing::PointPageResult;

std::vector<PointPageResult> allResults()
{
    std::vector<PointPageResult> results;
    for (const auto &list : {std::vector<PointPageResult>(std::begin(norvia::testing::Symbol3Results),
                                                         std::end(norvia::testing::Symbol3Results)),
                             std::vector<PointPageResult>(std::begin(norvia::testing::PictureResults),
                                                         std::end(norvia::testing::PictureResults)),
                             std::vector<PointPageResult>(std::begin(norvia::testing::FontResults),
                                                         std::end(norvia::testing::FontResults))})
        results.insert(results.end(), list.begin(), list.end());
    return results;
}

// One point per clause.
QString writeMif(const QString &dir, const std::vector<PointPageResult> &results)
{
    QByteArray mif = "Version 300\nCharset \"WindowsLatin1\"\nDelimiter \",\"\nColumns 1\n  id Integer\nData\n";
    QByteArray mid;
    int id = 0;
    for (const PointPageResult &result : results) {
        mif += "Point 1 " + QByteArray::number(++id) + "\n    " + result.clause + "\n";
        mid += QByteArray::number(id) + "\n";
    }
    for (const auto &[name, bytes] : {std::pair{"points.mif", mif}, std::pair{"points.mid", mid}}) {
        QFile file(dir + "/" + name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    return dir + "/points.mif";
}

QString quotedPart(const QString &style, const char *key)
{
    return QRegularExpression(QString::fromLatin1(key) + QStringLiteral(":\"([^\"]*)\"")).match(style).captured(1);
}

} // namespace

TEST(PointPageClausesAgainstGdal, GdalReadsTheSymbolsOurStringsSay)
{
    const std::vector<PointPageResult> results = allResults();
    const norvia::testing::GdalPeer gdal(writeMif(norvia::testing::newScratchDir(), results),
                                         norvia::testing::GdalAccess::ReadOnly, {QStringLiteral("MapInfo File")});
    ASSERT_NE(gdal.dataset(), nullptr);
    const auto rows = gdal.rows();
    ASSERT_EQ(rows.size(), results.size());
    for (size_t i = 0; i < results.size(); ++i) {
        const PointPageResult &result = results[i];
        const QString theirs = rows[i].style;
        SCOPED_TRACE(result.clause);
        SCOPED_TRACE(theirs.toStdString());
        const auto gdalParts = norvia::testing::ogrToolParts(theirs, "SYMBOL", "mapinfo-sym-");
        const auto ourParts = norvia::testing::ogrToolParts(QString::fromLatin1(result.ogr), "SYMBOL", "torvel-sym-");
        // A picture that does not apply its colour has none for GDAL.
        const QString id = QString::fromLatin1(result.gdalId);
        const bool colourless = id.startsWith(QLatin1String("mapinfo-custom-sym-")) && !(id.section('-', 3, 3).toInt() & 2);
        EXPECT_EQ(gdalParts.foreground, colourless ? QString() : ourParts.foreground);
        EXPECT_EQ(gdalParts.size, ourParts.size);
        // GDAL writes the angle it always has; ours leaves a 0 out for 3.0 symbols.
        EXPECT_EQ(gdalParts.angle, ourParts.angle.isEmpty() ? QStringLiteral("0") : ourParts.angle);
        EXPECT_TRUE(quotedPart(theirs, "id").startsWith(QString::fromLatin1(result.gdalId) + ","));
        EXPECT_EQ(quotedPart(theirs, "f"), result.family ? QString::fromLatin1(result.family) : QString());
    }
}
