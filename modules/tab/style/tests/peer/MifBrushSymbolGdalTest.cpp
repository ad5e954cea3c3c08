// MIF Brush and Symbol clauses read by GDAL's "MapInfo File" driver,
// compared with the fill and 3.0 symbol styles the same definitions give us.

#include <norvia/style/Torvel3SymbolStyle.h>
#include <norvia/style/TorvelFillStyle.h>

#include <norvia/testing/TestSupport.h>
#include <norvia/testing/GdalPeer.h>
#include <norvia/testing/OgrStyleParts.h>

#include <QFile>

#include <gtest/gtest.h>

#include <memory>

using namespace norvia;

namespace {

// One MIF Brush clause. Colours are 0xRRGGBB integers, which the clause carries in decimal.
struct Brush
{
    int pattern, fg, bg; // bg −1: the clause leaves the background out (transparent)
};

// One MIF Symbol clause, with the fields in the order in which the clause lists them.
struct Symbol
{
    int number, color, size;
};

// Colours with unequal channels, such as 0x102030, would reveal swapped red and blue. Pattern 214
// does not fit a signed byte, so it checks that the number stays unsigned on its way through the
// definition.
const Brush Brushes[] = {{2, 0x102030, 0xffffff}, {3, 0x0000ff, 0xff0000}, {71, 0x00ff00, -1}, {214, 0x000000, 0x808080}, {12, 0xabcdef, -1}};
const Symbol Symbols[] = {{32, 0xff0000, 12}, {35, 0x00ff00, 9}, {50, 0x123456, 24}, {67, 0x0000ff, 40}};

// Writes one region per brush, then one point per symbol.
QString writeMif(const QString &dir)
{
    QByteArray mif = "Version 300\nCharset \"Neutral\"\nDelimiter \",\"\nColumns 1\n  id Integer\nData\n\n";
    QByteArray mid;
    // Runs on across both loops, so brushes get ids 1 to 5 and symbols 6 to 9. MID rows belong to
    // MIF objects by position, so each object needs exactly one row, in the same order.
    int id = 0;
    for (const Brush &b : Brushes) {
        // The ring has four points because the first is repeated to close the triangle.
        mif += "Region 1\n  4\n0 0\n1 0\n1 1\n0 0\n    Pen (1,2,0)\n";
        // For example {2, 0x102030, 0xffffff} becomes "Brush (2,1056816,16777215)", while {71,
        // 0x00ff00, -1} becomes "Brush (71,65280)".
        mif += b.bg < 0 ? QString("    Brush (%1,%2)\n").arg(b.pattern).arg(b.fg).toLatin1()
                        : QString("    Brush (%1,%2,%3)\n").arg(b.pattern).arg(b.fg).arg(b.bg).toLatin1();
        mid += QByteArray::number(++id) + "\n";
    }
    for (const Symbol &s : Symbols) {
        mif += QString("Point 1 2\n    Symbol (%1,%2,%3)\n").arg(s.number).arg(s.color).arg(s.size).toLatin1();
        mid += QByteArray::number(++id) + "\n";
    }
    const QString path = dir + "/styles.mif";
    // Both files are closed, and so flushed, when they go out of scope on return; GDAL can then
    // read them complete.
    QFile mifFile(path), midFile(dir + "/styles.mid");
    EXPECT_TRUE(mifFile.open(QIODevice::WriteOnly) && midFile.open(QIODevice::WriteOnly));
    mifFile.write(mif);
    midFile.write(mid);
    return path;
}

// Returns one OGR style string per feature, in file order. Limiting the drivers to "MapInfo File"
// keeps another driver from answering.
QStringList gdalStyles(const QString &path)
{
    const norvia::testing::GdalPeer gdal(path, norvia::testing::GdalAccess::ReadOnly, {QStringLiteral("MapInfo File")});
    EXPECT_TRUE(gdal.dataset());
    QStringList styles;
    // ASSERT macros can't be used in a function that returns a value, so a failed open returns an
    // empty list, and the size check in the test stops there.
    if (!gdal.dataset())
        return styles;
    for (const norvia::testing::GdalRow &row : gdal.rows())
        styles << row.style;
    return styles;
}

} // namespace

TEST(MifStylesAgainstGdal, BrushesAndSymbolsReadTheSame)
{
    const QStringList styles = gdalStyles(writeMif(norvia::testing::newScratchDir()));
    const int brushCount = int(std::size(Brushes));
    // Must hold before the loops index the list: brushes fill the first five places and symbols
    // follow from brushCount on.
    ASSERT_EQ(styles.size(), brushCount + int(std::size(Symbols)));

    for (int i = 0; i < brushCount; ++i) {
        const Brush &b = Brushes[i];
        mimap::TABBrushDef def;
        def.fillPattern = uint8_t(b.pattern);
        def.transparentFill = b.bg < 0 ? 1 : 0;
        def.rgbFGColor = b.fg;
        // With transparentFill set, white merely fills the field; the comparison of backgrounds
        // covers the transparent case too.
        def.rgbBGColor = b.bg < 0 ? 0xffffff : b.bg;
        const TorvelFillStyle ours(def);
        // The two sides name their patterns with different prefixes, so each is parsed with its
        // own before the numbers are compared.
        const auto mine = norvia::testing::ogrToolParts(ours.toOgrString(), "BRUSH", "torvel-brush-");
        const auto theirs = norvia::testing::ogrToolParts(styles[i], "BRUSH", "mapinfo-brush-");
        EXPECT_EQ(mine.foreground, theirs.foreground) << styles[i].toStdString();
        EXPECT_EQ(mine.background, theirs.background) << styles[i].toStdString();
        EXPECT_EQ(mine.number, theirs.number) << styles[i].toStdString();
        EXPECT_EQ(ours.fillStyle(), b.pattern);
    }
    for (int i = 0; i < int(std::size(Symbols)); ++i) {
        const Symbol &s = Symbols[i];
        mimap::TABSymbolDef def;
        def.symbolNo = int16_t(s.number);
        def.pointSize = int16_t(s.size);
        def.rgbColor = s.color;
        const Torvel3SymbolStyle ours(def);
        const QString gdal = styles[brushCount + i];
        const auto mine = norvia::testing::ogrToolParts(ours.toOgrString(), "SYMBOL", "torvel-sym-");
        const auto theirs = norvia::testing::ogrToolParts(gdal, "SYMBOL", "mapinfo-sym-");
        EXPECT_EQ(mine.foreground, theirs.foreground) << gdal.toStdString();
        EXPECT_EQ(mine.size, theirs.size) << gdal.toStdString();
        // The style keeps the MAP number plus one.
        EXPECT_EQ(ours.symbol() - 1, theirs.number) << gdal.toStdString();
    }
}
