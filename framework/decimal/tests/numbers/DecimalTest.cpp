/*
 * Tests exact decimal numbers through tables of texts and through conversions to and from doubles,
 * integers, parts and QVariant. Text and scale are checked along with the value, since operator==
 * treats 1.50 and 1.5 as equal and would miss a lost zero. The DecimalSpec tests cover rounding,
 * padding, overflow and the reading of field text.
 */
#include <norvia/decimal/DecimalSpec.h>
#include <norvia/decimal/QDecNumber.h>
#include <norvia/utils/ToString.h>

#include <QVariant>

#include <limits>

#include <gtest/gtest.h>

namespace {

struct TextCase
{
    const char *input;
    const char *text; // nullptr: not a number
    // Coefficient digits without leading zeros, so 0.5 has 1 and 12.50 has 4.
    int precision;
    // Negative when the exponent stays positive: "1e3" is kept as 1 with exponent 3, which gives
    // -3.
    int scale;
};

// Plain and exponent notation, the widest NUMERIC texts (20 digits, 16 decimals), zero forms.
const TextCase textCases[] = {
    {"0", "0", 1, 0},
    {"-0.00", "0.00", 1, 2},
    {"  12.50 ", "12.50", 4, 2},
    {"+.5", "0.5", 1, 1},
    {"-7.", "-7", 1, 0},
    {"1e3", "1000", 1, -3},
    {"1.25E-5", "0.0000125", 3, 7},
    {"99999999999999999999", "99999999999999999999", 20, 0},
    {"-9999999999999999999", "-9999999999999999999", 19, 0},
    {"0.1234567890123456", "0.1234567890123456", 16, 16},
    {"1234.5678901234567890", "1234.5678901234567890", 20, 16},
    {"-123456789012.3456789", "-123456789012.3456789", 19, 7},
    {"", nullptr, 0, 0},
    {"abc", nullptr, 0, 0},
    {"1.2.3", nullptr, 0, 0},
    {"1e", nullptr, 0, 0},
    {"--1", nullptr, 0, 0},
    {"1e99999", nullptr, 0, 0},
};

TEST(QDecNumber, readsAndWritesTextExactlyWithoutExponent)
{
    for (const auto &c : textCases) {
        SCOPED_TRACE(c.input);
        const QDecNumber number = QDecNumber::fromString(QString::fromLatin1(c.input));
        if (!c.text) {
            EXPECT_TRUE(number.isNaN());
            continue;
        }
        ASSERT_FALSE(number.isNaN());
        EXPECT_EQ(number.toString(), QString::fromLatin1(c.text));
        EXPECT_EQ(number.precision(), c.precision);
        EXPECT_EQ(number.scale(), c.scale);
        // Compares texts and not parts, because "1e3" comes back from "1000" with other digits and
        // another scale.
        EXPECT_EQ(QDecNumber::fromString(number.toString()).toString(), number.toString());
    }
}

TEST(QDecNumber, comparesByValue)
{
    const auto d = [](const char *text) { return QDecNumber::fromString(QString::fromLatin1(text)); };
    EXPECT_EQ(d("1.50"), d("1.5"));
    EXPECT_EQ(d("0"), d("-0.000"));
    EXPECT_EQ(d("1e2"), d("100"));
    // Among negative numbers the larger magnitude orders first.
    EXPECT_LT(d("-2"), d("-1.99"));
    EXPECT_LT(d("-0.001"), d("0"));
    EXPECT_LT(d("0"), d("0.001"));
    // These differ in the twentieth digit, which a comparison through double would lose.
    EXPECT_LT(d("99999999999999999998"), d("99999999999999999999"));
    // More digits do not mean a larger number; the place of the leading digit decides.
    EXPECT_LT(d("0.0999"), d("0.1"));
    EXPECT_LT(QDecNumber::nan(), d("-1e30"));
    EXPECT_EQ(QDecNumber::nan(), QDecNumber::nan());
}

TEST(QDecNumber, convertsToAndFromMachineNumbers)
{
    EXPECT_EQ(QDecNumber::fromDouble(0.1).toString(), "0.1");
    EXPECT_EQ(QDecNumber::fromDouble(-1234.5).toString(), "-1234.5");
    // The text must spell out the zeros, as toString never uses an exponent.
    EXPECT_EQ(QDecNumber::fromDouble(1e21).toString(), "1000000000000000000000");
    EXPECT_TRUE(QDecNumber::fromDouble(std::numeric_limits<double>::quiet_NaN()).isNaN());
    EXPECT_DOUBLE_EQ(QDecNumber::fromString("-3.14159").toDouble(), -3.14159);

    EXPECT_EQ(QDecNumber(std::numeric_limits<qint64>::min()).toString(), "-9223372036854775808");
    bool ok = false;
    // The lowest value has a magnitude one above the highest qint64, so it passes only with the
    // wider negative limit.
    EXPECT_EQ(QDecNumber::fromString("-9223372036854775808").toInt64(&ok), std::numeric_limits<qint64>::min());
    EXPECT_TRUE(ok);
    EXPECT_EQ(QDecNumber::fromString("-12.99").toInt64(&ok), -12);
    EXPECT_TRUE(ok);
    // Has 19 digits and so passes the length test, then fails by one against the limit; 1e25 below
    // already fails on length.
    QDecNumber::fromString("9223372036854775808").toInt64(&ok);
    EXPECT_FALSE(ok);
    QDecNumber::fromString("1e25").toInt64(&ok);
    EXPECT_FALSE(ok);
}

// Numbers read from machine numbers, and numbers packed into their parts,
// come back exactly as the text of the double reads: digits, scale and sign.
TEST(QDecNumber, machineNumbersAndPartsGiveWhatTheTextGives)
{
    // Includes both ends of the double range, a negative zero and an integer above 2^53, besides
    // everyday values and infinity.
    const double cases[] = {0.1, -1234.5, 1e21, 123.456, -0.5, 100, 35.123456, 1e-308, 5e-324, 1.7976931348623157e308,
                            -0.0, 0.0, 2.5e-7, 9007199254740993.0, std::numeric_limits<double>::infinity()};
    // Compares the stored parts, as operator== would overlook a differing scale or the exponent of
    // a zero.
    const auto same = [](const QDecNumber &a, const QDecNumber &b) {
        return a.isNaN() == b.isNaN() && a.isNegative() == b.isNegative() && a.coefficient() == b.coefficient() &&
               a.exponent() == b.exponent();
    };
    for (const double value : cases) {
        const QDecNumber expected = QDecNumber::fromString(norvia::utils::toString(value));
        const QDecNumber made = QDecNumber::fromDouble(value);
        EXPECT_TRUE(same(made, expected)) << value << " " << made.toString().toStdString();
        // Taking a number apart and building it again must change nothing, NaN included.
        EXPECT_TRUE(same(QDecNumber::fromParts(made.isNaN(), made.isNegative(), made.coefficient(), made.exponent()), made))
            << value;
    }
    // The flag decides, even though the coefficient alone would read as zero.
    const QDecNumber nan = QDecNumber::fromParts(true, false, "0", 0);
    EXPECT_TRUE(nan.isNaN());
}

// One input with the precision and scale of the column, and the text expected after adjusting.
struct AdjustCase
{
    const char *input;
    int precision;
    int scale;
    const char *result; // nullptr: does not fit
};

// 9.995 appears twice: rounded to 10.00 it needs four digits, which fit a precision of 5 but not
// 3. 123456.1 fails through padding, as 6 digits before the point and 16 after make 22. A tiny
// negative number must come out as 0.00 without a sign.
const AdjustCase adjustCases[] = {
    {"3.14159", 10, 2, "3.14"},
    {"2.675", 10, 2, "2.68"},   // exact decimal, so no binary surprise
    {"-2.675", 10, 2, "-2.68"}, // half away from zero
    {"3.1", 10, 2, "3.10"},
    {"0.004", 10, 2, "0.00"},
    {"-0.004", 10, 2, "0.00"},
    {"9.995", 5, 2, "10.00"},
    {"9.995", 3, 2, nullptr},
    {"12345678901234567890", 20, 0, "12345678901234567890"},
    {"1234.56789012345678905", 20, 16, "1234.5678901234567891"},
    {"123456.1", 20, 16, nullptr},
    {"1e3", 6, 2, "1000.00"},
    {"0", 1, 0, "0"},
};

TEST(DecimalSpec, adjustRoundsOrPadsToTheScaleAndRefusesOverflow)
{
    for (const auto &c : adjustCases) {
        // Precision and scale go into the trace because the input alone does not identify a row.
        SCOPED_TRACE(std::string(c.input) + " " + std::to_string(c.precision) + "," + std::to_string(c.scale));
        const QDecNumber adjusted = DecimalSpec(c.precision, c.scale).adjust(QDecNumber::fromString(c.input));
        if (!c.result) {
            EXPECT_TRUE(adjusted.isNaN());
            continue;
        }
        EXPECT_EQ(adjusted.toString(), QString::fromLatin1(c.result));
    }
}

TEST(DecimalSpec, byteArrayToDecimalReadsFieldText)
{
    EXPECT_EQ(byteArrayToDecimal("      3.14").toString(), "3.14");
    EXPECT_EQ(byteArrayToDecimal("-99999999999999.99999").toString(), "-99999999999999.99999");
    // A blank field counts as zero here, unlike in QDecNumber::fromString.
    EXPECT_TRUE(byteArrayToDecimal("          ").isZero());
    EXPECT_TRUE(byteArrayToDecimal("").isZero());
    // A comma is not a decimal point, so reading stops after the 1 and the rest makes the text
    // invalid.
    EXPECT_TRUE(byteArrayToDecimal("  1,5").isNaN());
}

TEST(QDecNumber, travelsInQVariantUnderItsName)
{
    const int id = QDecNumber::registerMetaType();
    // A repeated call must return the same id and not register again.
    EXPECT_EQ(id, QDecNumber::registerMetaType());
    EXPECT_EQ(QMetaType::type("QDecNumber"), id);

    const QVariant decimal = QVariant::fromValue(QDecNumber::fromString("-12345678901234567.125"));
    EXPECT_EQ(decimal.userType(), id);
    // All 20 digits must survive as text; the double below is compared approximately because it
    // cannot hold them.
    EXPECT_EQ(decimal.toString(), "-12345678901234567.125");
    EXPECT_DOUBLE_EQ(decimal.toDouble(), -12345678901234567.125);
    // The scales differ, so equality depends on the registered comparators, which compare by
    // value.
    EXPECT_EQ(decimal, QVariant::fromValue(QDecNumber::fromString("-12345678901234567.12500")));

    QVariant text(QStringLiteral("0.30"));
    // Uses the converter from QString; the trailing zero of 0.30 has to survive, which a detour
    // through double would drop.
    ASSERT_TRUE(text.convert(id));
    EXPECT_EQ(text.value<QDecNumber>().toString(), "0.30");
    QVariant real(0.1);
    ASSERT_TRUE(real.convert(id));
    EXPECT_EQ(real.value<QDecNumber>().toString(), "0.1");
    QVariant integer(qlonglong(-42));
    // Goes through the qlonglong converter, which is registered separately from the one for int.
    ASSERT_TRUE(integer.convert(id));
    EXPECT_EQ(integer.value<QDecNumber>().toString(), "-42");
}

} // namespace
