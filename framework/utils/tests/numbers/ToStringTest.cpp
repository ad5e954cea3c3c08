/*
 * Checks that doubles become plain decimal text, without an exponent, that reads back as the same
 * value. The first test compares exact texts, the second goes to the ends of the range and to
 * values that are not finite.
 */
#include "norvia/utils/ToString.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using norvia::utils::toString;

TEST(ToString, NumbersReadBackExactlyWithoutExponent)
{
    struct Case { double value; const char *text; };
    const Case cases[] = {
        {0, "0"},
        {-0.0, "0"},
        {1, "1"},
        {-42, "-42"},
        {1e9, "1000000000"},
        {0.1, "0.1"},
        {-37.5, "-37.5"},
        {6378137, "6378137"},
        {298.257223563, "298.257223563"},
        {1e-7, "0.0000001"},
        {123456789.123, "123456789.123"},
        {0.30000000000000004, "0.30000000000000004"},
    };
    for (const auto &c : cases) {
        const QString text = toString(c.value);
        EXPECT_EQ(text, QString::fromLatin1(c.text)) << c.value;
        // Exact equality, without a tolerance. The row for -0.0 passes although its text has no
        // sign, since -0.0 equals 0.
        EXPECT_EQ(text.toDouble(), c.value) << c.text;
    }
}

TEST(ToString, ExtremesStayFixedAndRoundTrip)
{
    for (double v : {1e-300, std::numeric_limits<double>::denorm_min(), 1.7976931348623157e308, -2.5e-12}) {
        const QString text = toString(v);
        EXPECT_FALSE(text.contains('e')) << text.toStdString();
        EXPECT_EQ(text.toDouble(), v);
    }
    // NaN is unequal even to itself, so the text is compared, not the value read back.
    EXPECT_EQ(toString(std::nan("")), "nan");
    EXPECT_EQ(toString(-std::numeric_limits<double>::infinity()), "-inf");
}
