// Number texts and wildcard patterns: the pieces number patterns and the SQL
// matchers are built from.

#include <norvia/utils/NumberText.h>
#include <norvia/utils/WildcardPatterns.h>

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <cmath>

namespace norvia::utils {
namespace {

TEST(NumberText, GroupsAndExponents)
{
    const QLocale c = QLocale::c();
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    // Asked of the locale, not written out, so the expected text follows the locale data of the Qt
    // in use.
    const QString space = russian.groupSeparator();
    struct Case
    {
        // Holds the finished result: the calls are made while the table is being built, and the
        // loop only compares texts.
        QString actual;
        QString expected;
    };
    // Grouping counts from the decimal point leftwards, so -1234.5678 becomes -1,234.5678 with its
    // decimals untouched; the last argument, 1 for x1234, leaves the prefix out of the count. A
    // text without a mantissa, such as e5, comes back as it was. 0.1 + 0.2 is 0.30000000000000004
    // in full, and 15 significant digits bring it to 0.3.
    const Case cases[] = {
        {separateThousands(QStringLiteral("1234567"), QChar(), QLatin1Char(','), 0), QStringLiteral("1,234,567")},
        {separateThousands(QStringLiteral("-1234.5678"), QLatin1Char('.'), QLatin1Char(','), 0), QStringLiteral("-1,234.5678")},
        {separateThousands(QStringLiteral("x1234"), QChar(), QLatin1Char(' '), 1), QStringLiteral("x1 234")},
        {separateThousands(QStringLiteral("123"), QChar(), QLatin1Char(','), 0), QStringLiteral("123")},
        {castExponentialFormat(QStringLiteral("1.5e+20"), c, nullptr), QStringLiteral("150000000000000000000")},
        {castExponentialFormat(QStringLiteral("1234"), c, nullptr), QStringLiteral("1234")},
        {castExponentialFormat(QStringLiteral("e5"), c, nullptr), QStringLiteral("e5")},
        {separateDouble(1234567.25, c), QStringLiteral("1,234,567.25")},
        {separateDouble(1234567.25, russian), QStringLiteral("1") + space + QStringLiteral("234") + space + QStringLiteral("567,25")},
        {separateDouble(0.1, c), QStringLiteral("0.1")},
        {toLocalizedString(1234.5, russian), QStringLiteral("1234,5")},
        {toLocalizedString(1e21, c), QStringLiteral("1e+21")},
        {toLocalizedString(std::nan(""), c), QStringLiteral("nan")},
        {toStringByMode(0.1 + 0.2, DigitsAfterPoint::Significant, 15), QStringLiteral("0.3")},
        {toStringByMode(2.5, DigitsAfterPoint::Fixed, 2), QStringLiteral("2.50")},
    };
    for (const Case &k : cases)
        EXPECT_EQ(k.actual, k.expected);
    // Starts as false, so a true can only come from the call. The rows above pass a null pointer
    // instead, as the flag is optional.
    bool changed = false;
    castExponentialFormat(QStringLiteral("2e3"), c, &changed);
    EXPECT_TRUE(changed);
}

// Patterns are judged by what they match, not by the expression text, so the translation may
// change its wording as long as the matches stay the same.
TEST(WildcardPatterns, WholeTextMatches)
{
    struct Case
    {
        QString expression;
        const char *text;
        bool matches;
    };
    // QChar() means no escape character. [^a-c] turns into [^\x{61}-\x{63}]: b is 62 and is
    // refused, d is 64 and passes. In a!% the escape makes the percent sign literal, so ab no
    // longer matches. The % row with a line break needs the dot to match one, and a[b has an
    // unclosed set, so its bracket is plain text.
    const Case cases[] = {
        {likeToRegular(QStringLiteral("a%"), QChar()), "abc", true},
        {likeToRegular(QStringLiteral("a%"), QChar()), "xabc", false},
        {likeToRegular(QStringLiteral("a_c"), QChar()), "abc", true},
        {likeToRegular(QStringLiteral("a_c"), QChar()), "abbc", false},
        {likeToRegular(QStringLiteral("a.c"), QChar()), "abc", false},
        {likeToRegular(QStringLiteral("(a)+[b]"), QChar()), "(a)+[b]", true},
        {likeToRegular(QStringLiteral("a!%"), QLatin1Char('!')), "a%", true},
        {likeToRegular(QStringLiteral("a!%"), QLatin1Char('!')), "ab", false},
        {likeToRegular(QStringLiteral("a!"), QLatin1Char('!')), "a!", true},
        {likeToRegular(QStringLiteral("%"), QChar()), "line\nbreak", true},
        {globToRegular(QStringLiteral("a*")), "abc", true},
        {globToRegular(QStringLiteral("a?c")), "abc", true},
        {globToRegular(QStringLiteral("[]x]")), "]", true},
        {globToRegular(QStringLiteral("[^a-c]")), "b", false},
        {globToRegular(QStringLiteral("[^a-c]")), "d", true},
        {globToRegular(QStringLiteral("[a-]")), "-", true},
        {globToRegular(QStringLiteral("[\\]")), "\\", true},
        {globToRegular(QStringLiteral("a[b")), "a[b", true},
        {globToRegular(QStringLiteral("a.b")), "axb", false},
    };
    for (const Case &k : cases) {
        const QRegularExpression re(k.expression);
        // An invalid expression matches nothing, so without this check the rows that expect false
        // could pass for the wrong reason.
        ASSERT_TRUE(re.isValid()) << k.expression.toStdString();
        // match() looks for a hit anywhere in the text, so xabc is refused for a% only because the
        // expression carries its own anchors.
        EXPECT_EQ(re.match(QString::fromUtf8(k.text)).hasMatch(), k.matches) << k.expression.toStdString() << " ~ " << k.text;
    }
}

} // namespace
} // namespace norvia::utils
