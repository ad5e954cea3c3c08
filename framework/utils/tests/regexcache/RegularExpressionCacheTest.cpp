/*
 * Checks that the cache hands out one shared compiled expression per pair of pattern and options,
 * drops the least recently used one at its limit, and can be called from several threads. Identity
 * of the returned pointers, not equality of patterns, is what the comparisons test.
 */
#include <norvia/utils/RegularExpressionCache.h>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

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
    // A broken pattern still yields an expression object, so callers have to ask isValid().
    EXPECT_FALSE(cache.retrieve(QStringLiteral("("), {})->isValid());
}

TEST(RegularExpressionCacheTest, LeastRecentlyUsedLeavesFirst)
{
    RegularExpressionCache cache(2);
    const auto a = cache.retrieve(QStringLiteral("a"), {});
    const auto b = cache.retrieve(QStringLiteral("b"), {});
    EXPECT_EQ(a, cache.retrieve(QStringLiteral("a"), {})); // b is now the oldest
    // The third pattern exceeds the limit of two and pushes out b; a was refreshed by the line
    // above and stays.
    cache.retrieve(QStringLiteral("c"), {});
    EXPECT_EQ(cache.size(), 2);
    EXPECT_EQ(a, cache.retrieve(QStringLiteral("a"), {}));
    EXPECT_NE(b, cache.retrieve(QStringLiteral("b"), {}));
}

TEST(RegularExpressionCacheTest, ThreadsAskingOverlappingPatternsGetOneExpressionEach)
{
    RegularExpressionCache cache(1024);
    std::vector<std::thread> threads;
    // Each thread runs through all 50 patterns eight times, starting one further than the previous
    // thread, so the same pattern is often requested at once. The limit of 1024 rules out
    // eviction, and a size other than 50 means lost or doubled entries.
    for (int job = 0; job < 8; ++job) {
        threads.emplace_back([&cache, job] {
            for (int i = 0; i < 400; ++i)
                cache.retrieve(QStringLiteral("x%1").arg((i + job) % 50), {});
        });
    }
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(cache.size(), 50);
    const auto first = cache.retrieve(QStringLiteral("x7"), {});
    EXPECT_EQ(first, cache.retrieve(QStringLiteral("x7"), {}));
}
