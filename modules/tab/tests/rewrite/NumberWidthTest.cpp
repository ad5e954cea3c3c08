// Numbers at the width of their DAT field: a value that fits is saved to the
// last digit GDAL reads; a number the field cannot hold fails the save, which
// leaves the files as they were, while a long text is cut.

#include "RewriteSupport.h"

#include <norvia/decimal/QDecNumber.h>

#include <limits>

using namespace norvia;
using namespace norvia::testing;

namespace {

// Four points with "dec" Decimal (20, 6), "flt" Float, "num" Integer and "name" Char (8).
QString writeNumberTable(const QString &dir)
{
    const QString path = QDir(dir).filePath(QStringLiteral("numbers.tab"));
    GdalTableSpec spec;
    spec.geometryType = wkbPoint;
    spec.fields = {{"dec", OFTReal, 20, 6}, {"flt", OFTReal}, {"num", OFTInteger}, {"name", OFTString, 8}};
    std::vector<GdalFeatureSpec> features;
    for (int i = 0; i < 4; ++i)
        features.push_back({{QStringLiteral("1.5"), QStringLiteral("2.5"), QString::number(i), QStringLiteral("n")},
                            gdalPoint(i, i)});
    EXPECT_TRUE(writeGdalTable(path, spec, std::move(features))) << path.toStdString();
    return path;
}

QVariant decimal(const char *text) { return QVariant::fromValue(QDecNumber::fromString(QString::fromLatin1(text))); }

// How the value reaches the files: one changed row of four (in place), two
// changed rows (a rewrite), or a new row.
enum class Edit { InPlace, Rewrite, Append };

struct Case
{
    const char *label;
    Edit edit;
    const char *field;
    QVariant value;
    bool refused;
    QString text; // GDAL's text of the saved value, or the value the refusal names
};

dp::HistorySnapshot editsOf(TabTable &table, const Case &c, const QVariant &value)
{
    if (c.edit == Edit::Append)
        return snapshotOf({}, {newFeature(table, {{QString::fromLatin1(c.field), value}}, QStringLiteral("POINT (5 5)"))});
    std::vector<std::pair<int, dp::FeaturePtr>> changes;
    for (int row = 0; row < (c.edit == Edit::Rewrite ? 2 : 1); ++row) {
        auto feature = storedFeature(table, row);
        feature->setAttribute(QString::fromLatin1(c.field), value);
        changes.emplace_back(row, feature);
    }
    return snapshotOf(changes);
}

QString failureText(TabTable &table, const dp::HistorySnapshot &snapshot)
{
    dp::SaveInfo info;
    info.snapshot = snapshot;
    try {
        table.save(info);
    } catch (const std::exception &e) {
        QString text = QString::fromUtf8(e.what());
        try {
            std::rethrow_if_nested(e);
        } catch (const std::exception &inner) {
            text += " | " + QString::fromUtf8(inner.what());
        }
        return text;
    }
    return QString();
}

} // namespace

TEST(TabNumberWidth, ANumberTooWideForItsFieldFailsTheSaveAndLeavesTheFiles)
{
    const std::vector<Case> cases = {
        // Decimal (20, 6): 13 digits before the point, 12 with a sign.
        {"widest positive decimal", Edit::InPlace, "dec", decimal("1234567890123.125"), false, "1234567890123.125000"},
        {"widest negative decimal", Edit::Rewrite, "dec", decimal("-123456789012.125"), false, "-123456789012.125000"},
        {"smallest step of a decimal", Edit::Append, "dec", decimal("0.000001"), false, "0.000001"},
        {"19-digit negative decimal in place", Edit::InPlace, "dec", decimal("-1234567890123456789"), true, "-1234567890123456789.000000"},
        {"19-digit negative decimal rewritten", Edit::Rewrite, "dec", decimal("-1234567890123456789"), true, "-1234567890123456789.000000"},
        {"19-digit negative decimal appended", Edit::Append, "dec", decimal("-1234567890123456789"), true, "-1234567890123456789.000000"},
        {"one digit too many with a sign", Edit::InPlace, "dec", decimal("-1234567890123"), true, "-1234567890123.000000"},
        {"rounded up past the width", Edit::Append, "dec", decimal("9999999999999.9999995"), true, "10000000000000.000000"},
        // Float and Integer are stored binary, at their full range.
        {"huge float", Edit::InPlace, "flt", 1e300, false, "1e+300"},
        {"negative float", Edit::Append, "flt", -0.1, false, "-0.1"},
        {"lowest integer", Edit::Rewrite, "num", std::numeric_limits<int>::min(), false, "-2147483648"},
        // Text longer than its field is cut, as other GIS programs do.
        {"long text", Edit::InPlace, "name", QStringLiteral("abcdefghij"), false, "abcdefgh"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const QString dir = newScratchDir();
        const QString tab = writeNumberTable(dir);
        const auto before = directoryBytes(dir);
        const auto opened = openTab(tab);
        const long long fid = c.edit == Edit::Append ? 5 : 1;
        const QString failure = failureText(*opened.table, editsOf(*opened.table, c, c.value));
        if (!c.refused) {
            EXPECT_EQ(failure, QString());
            const auto rows = gdalRows(tab);
            ASSERT_NE(rowByFid(rows, fid), nullptr);
            EXPECT_EQ(rowByFid(rows, fid)->fields.value(QString::fromLatin1(c.field)), c.text);
            continue;
        }
        EXPECT_TRUE(failure.contains(QStringLiteral("\"dec\"")) && failure.contains(c.text)) << failure.toStdString();
        // No file changed, no log or copy left beside them, and GDAL still reads the table.
        EXPECT_EQ(directoryBytes(dir), before);
        EXPECT_EQ(subdirectories(dir), QStringList());
        const auto rows = gdalRows(tab);
        ASSERT_EQ(rows.size(), 4u);
        EXPECT_EQ(rows[0].fields.value(QStringLiteral("dec")), QStringLiteral("1.500000"));
        // The table stays open for the user to put a value that fits.
        EXPECT_EQ(failureText(*opened.table, editsOf(*opened.table, c, decimal("-42.5"))), QString());
        const auto saved = gdalRows(tab);
        ASSERT_NE(rowByFid(saved, fid), nullptr);
        EXPECT_EQ(rowByFid(saved, fid)->fields.value(QStringLiteral("dec")), QStringLiteral("-42.500000"));
    }
}
