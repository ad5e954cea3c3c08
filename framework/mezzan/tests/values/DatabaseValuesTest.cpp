/*
 * Table-driven checks of both value conversions: each case pairs an input with its expected
 * result, and a mismatch is reported without stopping the remaining cases.
 */
#include <norvia/dp/DatabaseValues.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using norvia::dp::convertVariantToPair;

TEST(DatabaseValues, ATextObjectSplitsIntoGeometryAndStyleAndAnythingElseIsAGeometryAlone)
{
    struct Case
    {
        QVariant value;
        QVariant geometry;
        QVariant style;
    };
    const QVariant g(QStringLiteral("geometry"));
    const QVariant s(QStringLiteral("style"));
    // Lists of two, one and no parts cover the missing-part rule; the bare text and the invalid
    // value cover input that is not a list.
    const Case cases[] = {
        {QVariantList{g, s}, g, s},
        {QVariantList{g}, g, QVariant()},
        {QVariantList{}, QVariant(), QVariant()},
        {g, g, QVariant()},
        {QVariant(), QVariant(), QVariant()},
    };
    for (const Case &c : cases) {
        const auto [geometry, style] = convertVariantToPair(c.value);
        EXPECT_EQ(geometry, c.geometry) << c.value.toString().toStdString();
        EXPECT_EQ(style, c.style) << c.value.toString().toStdString();
    }
}

TEST(DatabaseValues, ValuesBecomeLiteralsThatCannotEndTheStatement)
{
    struct Case
    {
        QVariant value;
        const char *literal;
    };
    // A null string must give NULL, not ''. The quote after 1 is doubled, so the rest stays inside
    // the literal. 9007199254740993 is 2^53 + 1, which a detour through double would round to
    // 9007199254740992.
    const Case cases[] = {
        {QVariant(), "NULL"},
        {QVariant(QVariant::String), "NULL"},
        {QStringLiteral("it's"), "'it''s'"},
        {QStringLiteral("1'); drop table x; --"), "'1''); drop table x; --'"},
        {true, "1"},
        {qlonglong(9007199254740993LL), "9007199254740993"},
        {2.5, "2.5"},
        {std::nan(""), "NULL"},
        {std::numeric_limits<double>::infinity(), "NULL"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(norvia::dp::variantToStringTableValue(c.value).toStdString(), c.literal) << c.value.toString().toStdString();
}
