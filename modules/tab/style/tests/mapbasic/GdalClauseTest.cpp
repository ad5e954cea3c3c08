// GDAL's MIF reader is the independent reader of the same clause grammar:
// pens, brushes and symbols of a hand-written MIF read alike in both.

#include <norvia/style/FontSymbolStyle.h>
#include <norvia/style/MapBasicStyleTranslator.h>
#include <norvia/style/Torvel3SymbolStyle.h>
#include <norvia/style/TorvelFillStyle.h>
#include <norvia/style/TorvelLineStyle.h>
#include <norvia/style/TorvelPolygonStyle.h>

#include "../fonts/TestFonts.h"

#include <norvia/testing/TestSupport.h>
#include <norvia/utils/Numbers.h>
#include <norvia/testing/GdalPeer.h>

#include <QFile>
#include <QRegularExpression>
#include <QTextStream>

#include <gtest/gtest.h>

#include <memory>

using namespace norvia;

namespace {

struct ClauseCase
{
    const char *object; // the MIF object line
    const char *clause;
};

// Rows are addressed by index from gdalStyles, so a list of clauses must keep this order and be no
// longer than the table. Each object suits its clauses: regions carry a pen and a brush, points a
// symbol. The last row has a code above 255 and a negative angle.
const ClauseCase Cases[] = {
    {"Line 0 0 10 10", "Pen (1,2,0)"},
    {"Line 0 0 10 10", "Pen (7,2,255)"},
    {"Line 0 0 10 10", "Pen (20,2,16711680)"},
    {"Line 0 0 10 10", "Pen (30,5,65280)"},
    {"Line 0 0 10 10", "Pen (2, 3, 12345678)"},
    {"Point 1 1", "Symbol (35,0,12)"},
    {"Point 1 1", "Symbol (49, 16711680, 20)"},
    {"Region 1\n  4\n0 0\n10 0\n10 10\n0 0", "Pen (1,2,0)\n    Brush (2,16777215,0)"},
    {"Region 1\n  4\n0 0\n10 0\n10 10\n0 0", "Pen (3,2,255)\n    Brush (12,65280)"},
    {"Point 1 1", "Symbol (65,255,14,\"Norvia Test Symbols\",33,45)"},
    {"Point 1 1", "Symbol (36,16711680,12,\"Norvia Test Symbols\",0,0)"},
    {"Point 1 1", "Symbol (287,0,24,\"Norvia Test Symbols\",256,-30.5)"},
};

// The OGR style strings GDAL reads from a MIF holding each case's object
// with the given clauses, one clause per line.
QStringList gdalStyles(const QStringList &clauses)
{
    // A new directory for each call keeps the second round from reading files of the first.
    const QString dir = norvia::testing::newScratchDir();
    QFile mif(dir + "/clauses.mif");
    // gtest's ASSERT macros need a function returning void, so this one uses EXPECT and goes on.
    EXPECT_TRUE(mif.open(QIODevice::WriteOnly | QIODevice::Text));
    QTextStream out(&mif);
    out << "Version 300\nCharset \"WindowsLatin1\"\nDelimiter \",\"\nColumns 1\n  id Integer\nData\n\n";
    QString mid;
    int id = 0;
    // The lookahead splits in front of a keyword without consuming it. "Brush (2, 0)  Pen (1, 2,
    // 0)" becomes two pieces that both keep their names. The opening parenthesis is required, so
    // the font name "Norvia Test Symbols" does not cause a split.
    static const QRegularExpression clauseStart(QStringLiteral("\\s*(?=(Pen|Line|Brush|Symbol)\\s*\\()"));
    for (int i = 0; i < clauses.size(); ++i) {
        out << Cases[i].object << "\n";
        for (const QString &clause : clauses[i].split(clauseStart, Qt::SkipEmptyParts))
            out << "    " << clause.trimmed() << "\n";
        mid += QString::number(++id) + "\n";
    }
    // The stream is emptied into the file before the close, since GDAL opens the file by its path.
    out.flush();
    mif.close();
    QFile midFile(dir + "/clauses.mid");
    EXPECT_TRUE(midFile.open(QIODevice::WriteOnly | QIODevice::Text));
    midFile.write(mid.toLatin1());
    midFile.close();

    QStringList styles;
    const norvia::testing::GdalPeer gdal(dir + "/clauses.mif", norvia::testing::GdalAccess::ReadOnly,
                                         {QStringLiteral("MapInfo File")});
    EXPECT_TRUE(gdal.dataset());
    // An empty list makes the caller's size assertion fail, which ends the test before any index
    // is used.
    if (!gdal.dataset())
        return styles;
    for (const norvia::testing::GdalRow &row : gdal.rows())
        styles << row.style;
    return styles;
}

QString field(const QString &style, const QString &pattern)
{
    const auto match = QRegularExpression(pattern).match(style);
    return match.hasMatch() ? match.captured(1) : QString();
}

class GdalClauses : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed assertion in SetUp keeps the test body from running, so a font that cannot be
        // loaded shows up here and not as a puzzling difference in symbols.
        ASSERT_TRUE(norvia::testing::loadTestFonts());
        norvia::testing::registerTestPens();
    }
};

// Compares GDAL's reading of a style with ours.
void expectSameReading(const QString &gdal, const render::Style *ours)
{
    // Adds GDAL's text to each failure below, since the same checks run for many clauses.
    SCOPED_TRACE(gdal.toStdString());
    // Leaves only this function; the caller's loop goes on with the next clause.
    ASSERT_TRUE(ours);
    const auto *polygon = dynamic_cast<const TorvelPolygonStyle *>(ours);
    // For a polygon the pen to compare is its border, otherwise the style itself. Symbols fail
    // this cast and go on to the branches below.
    if (const auto *pen = dynamic_cast<const TorvelLineStyle *>(polygon ? polygon->peripheryStyle().get() : ours)) {
        const QString unit = pen->width().unit() == &render::Unit::pixel() ? "px" : "pt";
        // The unit is part of the pattern, so a width in the other unit does not match and reads
        // as 0. For "Pen (30,5,65280)" both sides must say 2 points.
        EXPECT_EQ(field(gdal, "PEN\\(w:([0-9.]+)" + unit).toDouble(), pen->width().value());
        EXPECT_EQ(field(gdal, "PEN\\([^)]*c:(#[0-9a-f]{6})"), pen->color().name());
        EXPECT_EQ(field(gdal, "mapinfo-pen-(\\d+)").toInt(), pen->pattern().number());
    }
    if (polygon) {
        const auto *brush = dynamic_cast<const TorvelFillStyle *>(polygon->areaStyle().get());
        ASSERT_TRUE(brush);
        EXPECT_EQ(field(gdal, "fc:(#[0-9a-f]{6})"), brush->color().name());
        // A transparent background has alpha 0, and then GDAL must give no "bc:" at all: the null
        // string from field equals QString().
        EXPECT_EQ(field(gdal, "bc:(#[0-9a-f]{6})"), brush->bgColor().alpha() ? brush->bgColor().name() : QString());
        EXPECT_EQ(field(gdal, "mapinfo-brush-(\\d+)").toInt(), brush->fillStyle());
    } else if (dynamic_cast<const TorvelLineStyle *>(ours)) {
        // the pen alone, compared above
    } else if (const auto *symbol3 = dynamic_cast<const Torvel3SymbolStyle *>(ours)) {
        // GDAL keeps the clause code, one below our symbol number.
        EXPECT_EQ(field(gdal, "mapinfo-sym-(\\d+)").toInt(), symbol3->symbol() - 1);
        EXPECT_EQ(field(gdal, "c:(#[0-9a-f]{6})"), symbol3->color().name());
        EXPECT_EQ(field(gdal, "s:([0-9.]+)pt").toDouble(), symbol3->pointSize());
    } else if (const auto *symbol = dynamic_cast<const FontSymbolStyle *>(ours)) {
        // Our symbol is the clause code plus 0xF000. Adding 4096 and wrapping at 65536 takes that
        // off again: 65 is held as 0xF041, and 0xF041 + 0x1000 = 0x10041 wraps to 0x41 = 65.
        EXPECT_EQ(field(gdal, "font-sym-(\\d+)").toInt(), (symbol->symbol().unicode() + 4096) % 65536);
        EXPECT_EQ(field(gdal, "c:(#[0-9a-f]{6})"), symbol->color().name());
        EXPECT_EQ(field(gdal, "s:([0-9.]+)pt").toDouble(), symbol->font().pointSizeF());
        // GDAL turns the angle into whole degrees of [0, 360).
        EXPECT_NEAR(field(gdal, "a:([-0-9.]+)").toDouble(), utils::normalizeAngle(symbol->rotation(), 360), 1.0);
        EXPECT_EQ(field(gdal, "f:\"([^\"]+)\""), symbol->family());
    } else {
        // A class without its own comparison must fail, or a new kind of clause would pass
        // unchecked.
        ADD_FAILURE() << "unexpected class " << ours->class_id().toStdString();
    }
}

} // namespace

TEST_F(GdalClauses, PensBrushesAndSymbolsReadAlike)
{
    QStringList clauses;
    for (const ClauseCase &c : Cases)
        clauses << QString::fromUtf8(c.clause);
    const QStringList styles = gdalStyles(clauses);
    // Both lists are walked with one index below, so a lost row has to stop the test here.
    ASSERT_EQ(styles.size(), clauses.size());
    const MapBasicStyleTranslator translator{render::StyleTranslationRules()};
    QStringList written;
    for (int i = 0; i < styles.size(); ++i) {
        std::unique_ptr<render::Style> ours(translator.styleFromString(clauses[i]));
        // A clause that did not read fails inside this call. The writer then turns the null style
        // into a null string, so the loop can finish.
        expectSameReading(styles[i], ours.get());
        written << translator.stringFromStyle(ours.get());
    }

    // What we write GDAL reads as we read it.
    const QStringList again = gdalStyles(written);
    ASSERT_EQ(again.size(), written.size());
    for (int i = 0; i < again.size(); ++i) {
        SCOPED_TRACE(written[i].toStdString());
        std::unique_ptr<render::Style> ours(translator.styleFromString(written[i]));
        expectSameReading(again[i], ours.get());
    }
}
