// MIF Pen clauses read by GDAL's "MapInfo File" driver, compared with the
// line style the same pen definition gives us.

#include <norvia/style/TorvelLineStyle.h>

#include <norvia/testing/TestSupport.h>
#include <norvia/testing/GdalPeer.h>
#include <norvia/testing/OgrStyleParts.h>

#include <QFile>

#include <cpl_error.h>

#include <gtest/gtest.h>

using namespace norvia;

namespace {

// Holds the numbers of a Pen clause in clause order, which the brace-initialised rows of the test
// rely on.
struct Pen
{
    int width, pattern, color;
};

// A MIF width code is a pixel count (1 to 7) or 10 plus tenths of a point.
mimap::TABPenDef penDef(const Pen &pen)
{
    // One width field is always zeroed, because the other one decides the unit. Code 7 gives 7
    // pixels; code 20 gives pointWidth 10, which is 1 pt, and code 110 gives 100, which is 10 pt.
    // Codes 8 and 9 would come out negative, so rows must not use them.
    mimap::TABPenDef def;
    if (pen.width <= 7) {
        def.pixelWidth = uint8_t(pen.width);
        def.pointWidth = 0;
    } else {
        def.pixelWidth = 0;
        def.pointWidth = pen.width - 10;
    }
    def.linePattern = uint8_t(pen.pattern);
    def.rgbColor = pen.color;
    return def;
}

class MifPens : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The numbers in the test must be known to the shared manager, since setPattern replaces
        // an unknown one with 2.
        TorvelPatternManager::instance().reloadPatterns(QDir(":/TorvelStyles/Pen"));
    }
};

} // namespace

TEST_F(MifPens, GdalReadsTheSameWidthPatternAndColour)
{
    // GDAL's style strings give point widths in whole points only, so the
    // point widths here are whole.
    const Pen pens[] = {
        {1, 2, 0}, {3, 5, 0xFF0000}, {7, 14, 0x00FF80}, {20, 26, 0x123456}, {40, 63, 0xABCDEF}, {110, 77, 0x000001}, {2, 118, 0x0000FF}, {1, 1, 0x808080},
    };
    const QString dir = norvia::testing::newScratchDir();
    QByteArray mif = "Version 300\nCharset \"WindowsLatin1\"\nDelimiter \",\"\nColumns 1\n  id Integer\nData\n";
    QByteArray mid;
    int id = 0;
    for (const Pen &pen : pens) {
        // The running id doubles as the y of the end point, so each pen sits on a different line.
        mif += "Pline 2\n0 0\n10 " + QByteArray::number(++id) + "\n";
        mif += "    Pen (" + QByteArray::number(pen.width) + "," + QByteArray::number(pen.pattern) + ","
            + QByteArray::number(pen.color) + ")\n";
        mid += QByteArray::number(id) + "\n";
    }
    // Each QFile closes at the end of its pass, so both files are complete on disk before GDAL
    // opens them.
    for (const auto &[name, bytes] : {std::pair{"pens.mif", mif}, std::pair{"pens.mid", mid}}) {
        QFile file(dir + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    const norvia::testing::GdalPeer gdal(dir + "/pens.mif", norvia::testing::GdalAccess::ReadOnly,
                                         {QStringLiteral("MapInfo File")});
    ASSERT_NE(gdal.dataset(), nullptr) << CPLGetLastErrorMsg();
    int index = 0;
    // Rows are paired with pens by position. The assertion stops before the table is overrun, and
    // the count after the loop catches rows that never came.
    for (const norvia::testing::GdalRow &row : gdal.rows()) {
        ASSERT_LT(index, int(std::size(pens)));
        const Pen &pen = pens[index++];
        const QString gdalText = row.style;
        const QString ourText = TorvelLineStyle(penDef(pen)).toOgrString();
        const auto theirs = norvia::testing::ogrToolParts(gdalText, "PEN", "mapinfo-pen-");
        const auto ours = norvia::testing::ogrToolParts(ourText, "PEN", "torvel-pen-");
        EXPECT_EQ(ours.width, theirs.width) << qPrintable(gdalText) << " / " << qPrintable(ourText);
        EXPECT_EQ(ours.foreground, theirs.foreground) << qPrintable(gdalText) << " / " << qPrintable(ourText);
        EXPECT_EQ(ours.number, theirs.number) << qPrintable(gdalText) << " / " << qPrintable(ourText);
        // Two readers could agree on a wrong number, so ours is also held against the input. The
        // patterns are all below 128, so the code and the number are the same.
        EXPECT_EQ(ours.number, pen.pattern);
    }
    EXPECT_EQ(index, int(std::size(pens)));
}
