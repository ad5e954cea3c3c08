// The clauses and OGR strings the line and fill pages produce, read back by
// GDAL's "MapInfo File" driver from a MIF file: GDAL must see the same pen
// and brush as our OGR string says.

#include <norvia/testing/GdalPeer.h>
#include <norvia/testing/OgrStyleParts.h>
#include <norvia/testing/TestSupport.h>

#include <QFile>

#include <gtest/gtest.h>

namespace {

using norvia::testing::ogrToolParts;

struct PageResult
{
    const char *clause; // as the page's clause text gives it
    const char *ogr;    // as the page's style gives it
};

// Pen results of the line page in pixel widths (GDAL writes point widths in whole points only).
const PageResult Pens[] = {
    {"Pen (3, 5, 16711680)", "PEN(w:3px,c:#ff0000,id:\"torvel-pen-5\")"},
    {"Pen (7, 2, 0)", "PEN(w:7px,c:#000000,id:\"torvel-pen-2\")"},
    {"Pen (1, 2, 0)", "PEN(w:1px,c:#000000,id:\"torvel-pen-2\")"},
    {"Pen (2, 5, 0)", "PEN(w:2px,c:#000000,id:\"torvel-pen-5\")"},
};

// Brush results of the fill page.
const PageResult Brushes[] = {
    {"Brush (8, 16711680)", "BRUSH(fc:#ff0000,id:\"torvel-brush-8\")"},
    {"Brush (8, 16711680, 255)", "BRUSH(fc:#ff0000,bc:#0000ff,id:\"torvel-brush-8\")"},
    {"Brush (5, 16711680)", "BRUSH(fc:#ff0000,id:\"torvel-brush-5\")"},
    {"Brush (12, 65280, 16776960)", "BRUSH(fc:#00ff00,bc:#ffff00,id:\"torvel-brush-12\")"},
};

// One line per pen, then one region per brush.
QString writeMif(const QString &dir)
{
    QByteArray mif = "Version 300\nCharset \"WindowsLatin1\"\nDelimiter \",\"\nColumns 1\n  id Integer\nData\n";
    QByteArray mid;
    int id = 0;
    for (const PageResult &pen : Pens) {
        mif += "Pline 2\n0 0\n10 " + QByteArray::number(++id) + "\n    " + pen.clause + "\n";
        mid += QByteArray::number(id) + "\n";
    }
    for (const PageResult &brush : Brushes) {
        mif += "Region 1\n  4\n0 0\n1 0\n1 1\n0 0\n    Pen (1,2,0)\n    " + QByteArray(brush.clause) + "\n";
        mid += QByteArray::number(++id) + "\n";
    }
    for (const auto &[name, bytes] : {std::pair{"pages.mif", mif}, std::pair{"pages.mid", mid}}) {
        QFile file(dir + "/" + name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    return dir + "/pages.mif";
}

} // namespace

TEST(PageClausesAgainstGdal, GdalReadsThePenAndBrushOurStringsSay)
{
    const norvia::testing::GdalPeer gdal(writeMif(norvia::testing::newScratchDir()),
                                         norvia::testing::GdalAccess::ReadOnly, {QStringLiteral("MapInfo File")});
    ASSERT_NE(gdal.dataset(), nullptr);
    const auto rows = gdal.rows();
    ASSERT_EQ(rows.size(), std::size(Pens) + std::size(Brushes));

    for (size_t i = 0; i < std::size(Pens); ++i) {
        const auto theirs = ogrToolParts(rows[i].style, "PEN", "mapinfo-pen-");
        const auto ours = ogrToolParts(Pens[i].ogr, "PEN", "torvel-pen-");
        SCOPED_TRACE(Pens[i].clause);
        EXPECT_EQ(ours.width, theirs.width);
        EXPECT_EQ(ours.foreground, theirs.foreground);
        EXPECT_EQ(ours.number, theirs.number);
    }
    for (size_t i = 0; i < std::size(Brushes); ++i) {
        const QString style = rows[std::size(Pens) + i].style;
        const auto theirs = ogrToolParts(style, "BRUSH", "mapinfo-brush-");
        const auto ours = ogrToolParts(Brushes[i].ogr, "BRUSH", "torvel-brush-");
        SCOPED_TRACE(Brushes[i].clause);
        EXPECT_EQ(ours.foreground, theirs.foreground) << style.toStdString();
        EXPECT_EQ(ours.background, theirs.background) << style.toStdString();
        EXPECT_EQ(ours.number, theirs.number) << style.toStdString();
    }
}
