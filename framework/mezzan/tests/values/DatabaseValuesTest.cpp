#include <norvia/dp/DatabaseValues.h>

#include <gtest/gtest.h>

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
