// Numbers rounded to a count of decimals and shown in their shortest form.

#include <norvia/utils/NumberText.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace norvia;

TEST(NumberText, FixupRoundsThenShowsTheShortestForm)
{
    const QLocale c = QLocale::c();
    const QLocale german(QLocale::German);
    struct Case
    {
        double value;
        int decimals;
        QLocale locale;
        QString expected;
    };
    // 1234567.125 is held exactly in binary, so it is a true tie: it goes up to .13, not to the
    // even .12, and likewise 0.5 gives 1. The zero of 330 stays because only decimals are trimmed,
    // -0.001 loses its sign, and German brings a comma but no grouping.
    const Case cases[] = {
        {10.004, 2, c, "10"},
        {12.345, 2, c, "12.35"},
        {330, 2, c, "330"},
        {-0.001, 2, c, "0"},
        {1234567.125, 2, c, "1234567.13"},
        {1234567.125, 2, german, "1234567,13"},
        {1e20, 2, c, "100000000000000000000"},
        {0.5, 0, c, "1"},
        {std::numeric_limits<double>::quiet_NaN(), 2, c, "nan"},
    };
    for (const Case &k : cases)
        EXPECT_EQ(utils::toLocalizedStringFixup(k.value, k.decimals, k.locale), k.expected) << k.value;
}
