/*
 * Loads the built-in pen files once into a shared manager and checks the parsed patterns against
 * what each range of numbers should hold. A pen is reduced to short words, one per sub-pattern, so
 * a whole family can be compared as a list; widths, offsets and dashes are looked at where the
 * words do not say enough. The last test sends the same patterns through the painters, saves the
 * picture and counts its inked pixels. No test loads pens itself, so all of them depend on the
 * suite's set-up.
 */
#include <norvia/style/StrokePainter.h>
#include <norvia/style/TorvelPatternManager.h>
#include <norvia/style/TorvelLineStyle.h>
#include <norvia/style/TorvelStrokePainter.h>

#include <QFile>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <functional>

using namespace norvia;

namespace {

const char *const BuiltInFolder = ":/TorvelStyles/Pen";

// One word per sub-pattern: "line", "dashed", "cased" (line with outline),
// "begin", "end", "row", "bent".
QStringList kinds(const TorvelStrokePattern &pattern)
{
    QStringList words;
    for (const auto &sub : pattern.subPatterns()) {
        switch (int(sub->type())) {
        case StrokePattern::LineType:
            // The outline is tested first, so a dashed line with an outline is "cased" and not
            // "dashed". A caller that cares about its dashes has to look at dashPattern too, as
            // the check for pens 41 to 45 does.
            words << (sub->line->outline.enabled ? "cased" : sub->line->dashPattern.isEmpty() ? "line" : "dashed");
            break;
        case StrokePattern::BeginMarkerType: words << "begin"; break;
        case StrokePattern::EndMarkerType: words << "end"; break;
        case StrokePattern::ContinuousMarkerType: words << (sub->continuousMarker->bend ? "bent" : "row"); break;
        default: words << "?"; break;
        }
    }
    return words;
}

// The component each sub-pattern stands for.
const BaseStrokePatternAttributes &component(const StrokePattern &sub)
{
    return *sub.currentAttr();
}

bool fixedPixels(const BaseStrokePatternAttributes &a, double pixels)
{
    // A component that follows the style's width fails here even if its default width is the right
    // number of pixels.
    return !a.useStyleWidth && a.defaultWidth == render::UnitValue(render::Unit::pixel(), pixels);
}

class PenCatalogue : public ::testing::Test
{
protected:
    // Runs once before the first test of the suite, not before each one, so the files are parsed a
    // single time.
    static void SetUpTestSuite() { manager().reloadPatterns(QDir(BuiltInFolder)); }
    static TorvelPatternManager &manager()
    {
        // Created on the first call and kept until the program ends, so the pointer handed to
        // TorvelLineStyle stays valid for every test.
        static TorvelPatternManager m;
        return m;
    }
    // The result is dereferenced at once, so n must be a number the manager has loaded.
    static const TorvelStrokePattern &pen(int n) { return *manager().pattern(n); }
};

} // namespace

TEST_F(PenCatalogue, HoldsPensOneTo118InOnePhase)
{
    QList<int> expected;
    for (int n = 1; n <= 118; ++n)
        expected << n;
    // The ids must come in ascending order without gaps. This is an ASSERT because the loop below
    // dereferences every one of these pens.
    ASSERT_EQ(manager().idList(), expected);
    for (int n = 1; n <= 118; ++n) {
        EXPECT_EQ(pen(n).phasesCount(), 1) << n;
        EXPECT_EQ(pen(n).phaseAt(0), 0) << n;
    }
    // Both line endings occur.
    int crlf = 0;
    for (int n = 1; n <= 118; ++n) {
        // The number is padded to three digits: pen 7 is read from pen_007.trtp.
        QFile file(QString("%1/pen_%2.trtp").arg(BuiltInFolder).arg(n, 3, 10, QLatin1Char('0')));
        // Opened without the Text flag, which would turn "\r\n" into "\n" while reading and hide
        // what is counted here.
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << n;
        crlf += file.readAll().contains("\r\n");
    }
    EXPECT_GT(crlf, 0);
    // At most 116 of the 118 files may contain "\r\n", so at least two must do without it.
    EXPECT_LT(crlf, 117);
}

TEST_F(PenCatalogue, FirstPensAreEmptyAndSolid)
{
    // A pen with no sub-patterns is a valid entry that draws nothing, not a missing one.
    EXPECT_TRUE(pen(1).subPatterns().isEmpty());
    // Stops the test before the index below if the pen has no line.
    ASSERT_EQ(kinds(pen(2)), QStringList{"line"});
    const Line &solid = *pen(2).subPatterns()[0]->line;
    EXPECT_EQ(solid.capStyle, Qt::RoundCap);
    EXPECT_EQ(solid.joinStyle, Qt::BevelJoin);
    EXPECT_TRUE(solid.useStyleColor);
    EXPECT_TRUE(solid.useStyleWidth);
    EXPECT_EQ(solid.baseWidth, 1);
    EXPECT_EQ(solid.offset, 0);
    EXPECT_EQ(pen(3).subPatterns()[0]->line->dashPattern, QVector<double>({1, 2}));
    EXPECT_EQ(pen(14).subPatterns()[0]->line->dashPattern, QVector<double>({11, 5, 1, 5}));
}

TEST_F(PenCatalogue, FamiliesHaveTheirComponents)
{
    using Check = std::function<bool(int, const TorvelStrokePattern &)>;
    const auto has = [](const QStringList &words, const char *word) { return words.contains(word); };
    struct Family
    {
        int first, last;
        const char *what;
        Check check;
    };
    // The ranges join up from 3 to 118; pens 1 and 2 have their own test. Each check gets the pen
    // number as well, for families where a few pens differ from the rest.
    const Family families[] = {
        {3, 25, "dashed lines", [](int, const TorvelStrokePattern &p) { return kinds(p) == QStringList{"dashed"}; }},
        {26, 40, "lines and marker rows",
         [&](int, const TorvelStrokePattern &p) {
             const QStringList k = kinds(p);
             return (has(k, "line") || has(k, "dashed")) && has(k, "row");
         }},
        {41, 45, "dashed lines with a 2-pixel outline",
         [](int, const TorvelStrokePattern &p) {
             // The list is compared first, so index 0 is used only when there is exactly one
             // sub-pattern.
             return kinds(p) == QStringList{"cased"} && !p.subPatterns()[0]->line->dashPattern.isEmpty()
                 && fixedPixels(p.subPatterns()[0]->line->outline, 2);
         }},
        {46, 58, "marker rows, over lines but for 46, 57 and 58",
         [&](int n, const TorvelStrokePattern &p) {
             const QStringList k = kinds(p);
             if (n == 46 || n == 57 || n == 58)
                 return k == QStringList{"row"};
             return (has(k, "line") || has(k, "dashed")) && has(k, "row");
         }},
        {59, 62, "solid lines with begin or end markers",
         [&](int, const TorvelStrokePattern &p) {
             const QStringList k = kinds(p);
             return k.first() == "line" && (has(k, "begin") || has(k, "end")) && !has(k, "row");
         }},
        {63, 77, "casings, or two lines one of them dashed for 70 and 71",
         [](int n, const TorvelStrokePattern &p) {
             const QStringList k = kinds(p);
             // Either order of the two lines is accepted.
             if (n == 70 || n == 71)
                 return k.size() == 2 && k.count("dashed") == 1 && k.count("line") == 1;
             return k.first() == "cased" && fixedPixels(p.subPatterns()[0]->line->outline, 2);
         }},
        {78, 109, "four series of eight shapes, 1 pixel wide",
         [](int n, const TorvelStrokePattern &p) {
             static const QStringList shapes[] = {{"line", "begin"}, {"line", "end"},         {"line", "begin", "end"},
                                                  {"line", "row"},   {"row"},                 {"row", "row"},
                                                  {"line", "line", "row"}, {"line", "line", "row"}};
             // The four series repeat the same eight shapes. Pen 96 gives (96 - 78) % 8 = 2, a
             // line with begin and end markers.
             const int shape = (n - 78) % 8;
             bool ok = kinds(p) == shapes[shape];
             for (const auto &sub : p.subPatterns())
                 ok = ok && fixedPixels(component(*sub), 1);
             // A wrong list has already made ok false, and && then skips the indexing below. Pen
             // 84 has shape 6 and offsets 2 and -2, pen 85 has shape 7 and offsets 3 and -3.
             if (shape >= 6) {
                 const double d = shape == 6 ? 2 : 3;
                 ok = ok && p.subPatterns()[0]->line->offset == d && p.subPatterns()[1]->line->offset == -d;
             }
             return ok;
         }},
        {110, 117, "bending marker rows, over a solid line from 114",
         [](int n, const TorvelStrokePattern &p) {
             return kinds(p) == (n >= 114 ? QStringList{"line", "bent"} : QStringList{"bent"});
         }},
        {118, 118, "twin lines with a marker row",
         [](int, const TorvelStrokePattern &p) {
             return kinds(p) == QStringList({"line", "line", "row"}) && p.subPatterns()[0]->line->offset == -2
                 && p.subPatterns()[1]->line->offset == 2;
         }},
    };
    int dashedWithRows = 0;
    for (const Family &family : families) {
        for (int n = family.first; n <= family.last; ++n)
            EXPECT_TRUE(family.check(n, pen(n))) << "pen " << n << " (" << family.what << "): " << qPrintable(kinds(pen(n)).join(' '));
    }
    // The checks for these families accept a plain line in place of a dashed one, so this makes
    // sure that at least one pen combines dashes with a marker row.
    for (int n = 26; n <= 58; ++n)
        dashedWithRows += kinds(pen(n)).contains("dashed") && kinds(pen(n)).contains("row");
    EXPECT_GT(dashedWithRows, 0);
}

TEST_F(PenCatalogue, OlderFilesSplitIntoSingleComponents)
{
    // Pen 96: a solid line, then a disabled line with begin and end markers.
    const TorvelStrokePattern &p96 = pen(96);
    ASSERT_EQ(p96.subPatterns().size(), 3);
    EXPECT_EQ(p96.subPatterns()[0]->type(), StrokePattern::LineType);
    EXPECT_EQ(p96.subPatterns()[1]->type(), StrokePattern::BeginMarkerType);
    EXPECT_EQ(p96.subPatterns()[2]->type(), StrokePattern::EndMarkerType);
    // The marker's sub-pattern still has a line object; it is only switched off.
    EXPECT_FALSE(p96.subPatterns()[1]->line->enabled);
    // Pen 63: the outline's sub-pattern has its disabled line switched on.
    const StrokePattern &casing = *pen(63).subPatterns()[0];
    EXPECT_TRUE(casing.line->enabled);
    EXPECT_TRUE(casing.line->outline.enabled);
    // Markers of older files are present without saying so.
    EXPECT_TRUE(pen(59).subPatterns()[1]->endMarker->enabled);
}

// Every pen drawn into one picture for a person to look at: the sample of
// each sub-pattern as the editor shows it, and the pen drawn 3 pixels wide.
TEST_F(PenCatalogue, ContactSheet)
{
    // Four columns of 30 give 120 cells, enough for 118 pens. More pens need a larger sheet, or
    // their cells fall outside the image.
    const int columns = 4, rows = 30, cellWidth = 400, cellHeight = 50;
    QImage sheet(columns * cellWidth, rows * cellHeight, QImage::Format_ARGB32);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto cell = [&](int n) {
        // Cells fill column by column: pen 30 ends the first column and pen 31 starts the second
        // at x = 400, y = 0.
        return QRect(((n - 1) / rows) * cellWidth, ((n - 1) % rows) * cellHeight, cellWidth, cellHeight);
    };
    for (int n = 1; n <= 118; ++n) {
        const QRect r = cell(n);
        painter.setPen(Qt::gray);
        painter.drawText(r.adjusted(4, 0, 0, 0), Qt::AlignVCenter, QString::number(n));
        // The first 30 pixels are left to the number, and the sample ends at 190, before the drawn
        // line begins at 200.
        const QRectF sample(r.x() + 30, r.y(), 160, r.height());
        for (const auto &sub : pen(n).subPatterns())
            paintSample(&painter, sub.get(), sample, WaveForm);
        TorvelLineStyle style(&manager());
        style.setPattern(n);
        style.setColor(QColor(20, 60, 160));
        style.setWidth(render::UnitValue(render::Unit::pixel(), 3));
        TorvelStrokePainter strokes(&painter, 96, false);
        // The clip is the whole sheet, so nothing here stops a wide pen from running into a
        // neighbouring cell.
        strokes.setClipRect(sheet.rect());
        strokes << style;
        // The line spans 200 to 390 across and 10 to 40 down, which leaves 10 pixels to the cell's
        // right, top and bottom edges for line width and markers.
        const double x = r.x() + 200, y = r.y() + 10;
        QPolygonF line;
        line << QPointF(x, y + 30) << QPointF(x + 80, y + 30) << QPointF(x + 120, y) << QPointF(x + 190, y + 25);
        strokes.draw(line);
    }
    // Painting has to be finished before the image is saved and read back.
    painter.end();
    const QString path = QString(NORVIA_TEST_BINARY_DIR) + "/pen_catalogue.png";
    ASSERT_TRUE(sheet.save(path)) << qPrintable(path);

    // Pen 1 leaves its cell blank but for the label; every other pen draws.
    for (int n = 1; n <= 118; ++n) {
        // Skips the strip with the label, which would otherwise count as ink for pen 1.
        const QRect r = cell(n).adjusted(30, 0, 0, 0);
        int inked = 0;
        // QRect's right() and bottom() are the last pixels inside the rectangle, hence <=.
        for (int y = r.top(); y <= r.bottom(); y += 1)
            for (int x = r.left(); x <= r.right(); x += 1)
                inked += sheet.pixel(x, y) != qRgb(255, 255, 255);
        // The count covers sample and drawn line together, so more than 50 pixels does not tell
        // which of the two produced them.
        if (n == 1)
            EXPECT_EQ(inked, 0);
        else
            EXPECT_GT(inked, 50) << "pen " << n;
    }
}
