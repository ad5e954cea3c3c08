#include <norvia/utils/RegularExpressionCache.h>

#include <gtest/gtest.h>

#include <QtConcurrent>

#include <numeric>

using norvia::utils::RegularExpressionCache;

TEST(RegularExpressionCacheTest, SamePatternAndOptionsShareOneCompiledExpression)
{
    RegularExpressionCache cache(4);
    const auto a = cache.retrieve(QStringLiteral("^a+$"), QRegularExpression::NoPatternOption);
    EXPECT_EQ(a, cache.retrieve(QStringLiteral("^a+$"), QRegularExpression::NoPatternOption));
    const auto folded = cache.retrieve(QStringLiteral("^a+$"), QRegularExpression::CaseInsensitiveOption);
    EXPECT_NE(a, folded);
    EXPECT_FALSE(a->match(QStringLiteral("AA")).hasMatch());
    EXPECT_TRUE(folded->match(QStringLiteral("AA")).hasMatch());
    EXPECT_FALSE(cache.retrieve(QStringLiteral("("), {})->isValid());
}

TEST(RegularExpressionCacheTest, LeastRecentlyUsedLeavesFirst)
{
    RegularExpressionCache cache(2);
    const auto a = cache.retrieve(QStringLiteral("a"), {});
    const auto b = cache.retrieve(QStringLiteral("b"), {});
    EXPECT_EQ(a, cache.retrieve(QStringLiteral("a"), {})); // b is now the oldest
    cache.retrieve(QStringLiteral("c"), {});
    EXPECT_EQ(cache.size(), 2);
    EXPECT_EQ(a, cache.retrieve(QStringLiteral("a"), {}));
    EXPECT_NE(b, cache.retrieve(QStringLiteral("b"), {}));
}

TEST(RegularExpressionCacheTest, ThreadsAskingOverlappingPatternsGetOneExpressionEach)
{
    RegularExpressionCache cache(1024);
    QVector<int> jobs(64);
    std::iota(jobs.begin(), jobs.end(), 0);
    QtConcurrent::blockingMap(jobs, [&](int job) {
        for (int i = 0; i < 200; ++i)
            cache.retrieve(QStringLiteral("x%1").arg((i + job) % 50), {});
    });
    EXPECT_EQ(cache.size(), 50);
    const auto first = cache.retrieve(QStringLiteral("x7"), {});
    EXPECT_EQ(first, cache.retrieve(QStringLiteral("x7"), {}));
}
