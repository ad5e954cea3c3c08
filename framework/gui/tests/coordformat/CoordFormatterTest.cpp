// Coordinates as texts and back: decimals, degrees-minutes-seconds with
// signs or a delimiter (rounded before splitting, so no part reaches 60),
// the parts of a degree value with its sign, and numbers in variants.

#include <norvia/gui/CoordFormatter.h>

#include <gtest/gtest.h>

using norvia::gui::CoordFormatter;

TEST(CoordFormatter, WritesDecimalsAndDegreesMinutesSeconds)
{
    // The precision counts decimals in the decimal text and in the seconds; -1 gives six decimals
    // but whole seconds. For 55.125, 0.125 * 60 is 7.5 minutes, hence 07'30". `suppress` drops
    // trailing zeros, so 12.000 becomes "12" and 30.00 seconds become "30".
    const struct
    {
        double value;
        int precision;
        bool suppress;
        const char *decimal;
        const char *rumb;
        const char *delimited;
    } cases[] = {
        {55.125, -1, false, "55.125000", "55°07'30\"", "55-07-30"},
        {55.125, 2, true, "55.13", "55°07'30\"", "55-07-30"},
        {-37.5083333333, 1, false, "-37.5", "-37°30'30.0\"", "-37-30-30.0"},
        {0.99999999, 0, false, "1", "1°00'00\"", "1-00-00"},
        {-0.0001, 2, false, "-0.00", "-0°00'00.36\"", "-0-00-00.36"},
        {12.0, 3, true, "12", "12°00'00\"", "12-00-00"},
    };
    // The row 0.99999999 tests the carry: it is 3599.99996 seconds, which round to 3600 and must
    // give 1°00'00", not 0°59'60". The row -0.0001 keeps its minus although the degrees are 0.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(CoordFormatter::as_string(c.value, c.precision, c.suppress), QString::fromUtf8(c.decimal));
        EXPECT_EQ(CoordFormatter::double_to_rumb(c.value, c.precision, c.suppress), QString::fromUtf8(c.rumb));
        EXPECT_EQ(CoordFormatter::as_string_with_delimeter(c.value, QLatin1Char('-'), c.precision, c.suppress),
                  QString::fromUtf8(c.delimited));
    }
}

TEST(CoordFormatter, ReadsTextsBackAndSplitsDegrees)
{
    // W makes the value negative, a comma serves as the decimal point, and 61 minutes are refused,
    // as is a word.
    const struct
    {
        const char *text;
        bool ok;
        double value;
    } texts[] = {{"55°07'30\"", true, 55.125}, {"37 30 30 W", true, -37.508333333333333}, {"12,5", true, 12.5},
                 {"55°61'", false, 0.0}, {"север", false, 0.0}};
    for (const auto &t : texts) {
        SCOPED_TRACE(t.text);
        // Starts as the opposite of what is expected, so a call that leaves the flag untouched
        // fails the check.
        bool ok = !t.ok;
        EXPECT_NEAR(CoordFormatter::rumb_to_double(QString::fromUtf8(t.text), ok), t.value, 1e-12);
        EXPECT_EQ(ok, t.ok);
    }
    const auto written = CoordFormatter::double_to_rumb(-37.5083333333, 4);
    bool ok = false;
    // -37.5083333333 is written as 30.0000 seconds, which moves it by about 3e-11 degrees, well
    // inside the tolerance.
    EXPECT_NEAR(CoordFormatter::rumb_to_double(written, ok), -37.5083333333, 1e-9);

    // An int has no negative zero, so the sign sits on the first part that is not zero: -37.5 has
    // it on the degrees, -0.5 on the minutes, -0.001 on the seconds (-0.001 * 3600 = -3.6).
    const struct
    {
        double value;
        int degrees;
        int minutes;
        double seconds;
    } splits[] = {{55.125, 55, 7, 30.0}, {-37.5, -37, 30, 0.0}, {-0.5, 0, -30, 0.0}, {-0.001, 0, 0, -3.6}};
    for (const auto &s : splits) {
        SCOPED_TRACE(s.value);
        const auto parts = CoordFormatter::split_degree(s.value);
        EXPECT_EQ(parts.first.first, s.degrees);
        EXPECT_EQ(parts.first.second, s.minutes);
        EXPECT_NEAR(parts.second, s.seconds, 1e-9);
    }
    // The second half of the pair tells whether the value could be read. Leading space and a
    // decimal comma are accepted; a word and an invalid variant are not.
    EXPECT_EQ(CoordFormatter::as_float(QStringLiteral(" 3,25")), qMakePair(3.25, true));
    EXPECT_EQ(CoordFormatter::as_float(7), qMakePair(7.0, true));
    EXPECT_FALSE(CoordFormatter::as_float(QStringLiteral("x")).second);
    EXPECT_FALSE(CoordFormatter::as_float(QVariant()).second);
}
