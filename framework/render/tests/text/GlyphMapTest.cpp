/*
 * Checks a map that turns fonts into ids and hands out metrics and outlines by id. A font has to
 * be registered first; its id is then the key for every other query, and an id that was not
 * registered gives an empty optional or a null path. The last test records outlines on one thread
 * in a map of its own and compares them with what eight threads get from the global map.
 */
#include <norvia/render/GlyphMap.h>
#include <norvia/render/TextRenderer.h>

#include <QFontMetricsF>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace norvia::render;

namespace {

QFont font(const char *family, double pointSize)
{
    QFont f(QString::fromLatin1(family));
    f.setPointSizeF(pointSize);
    return f;
}

TEST(GlyphMap, EqualFontsShareOneId)
{
    GlyphMap map;
    const quint32 a = map.registerFont(font("DejaVu Sans", 12));
    EXPECT_EQ(map.registerFont(font("DejaVu Sans", 12)), a);
    EXPECT_NE(map.registerFont(font("DejaVu Sans", 13)), a);
    EXPECT_NE(map.registerFont(font("DejaVu Serif", 12)), a);
    QFont capitals = font("DejaVu Sans", 12);
    capitals.setCapitalization(QFont::AllUppercase);
    // The id covers more than family and size: a change of capitalization alone makes another
    // font.
    EXPECT_NE(map.registerFont(capitals), a);

    ASSERT_TRUE(map.font(a).has_value());
    EXPECT_EQ(*map.font(a), font("DejaVu Sans", 12));
    ASSERT_TRUE(map.metrics(a).has_value());
    EXPECT_DOUBLE_EQ(map.metrics(a)->height(), QFontMetricsF(font("DejaVu Sans", 12)).height());
}

TEST(GlyphMap, UnknownIdsGiveNothing)
{
    // Nothing is registered in this map, so 0 and 7 are as unknown as InvalidId.
    GlyphMap map;
    EXPECT_FALSE(map.font(0).has_value());
    EXPECT_FALSE(map.metrics(GlyphMap::InvalidId).has_value());
    EXPECT_EQ(map.getPath(7, U'A'), nullptr);
    EXPECT_EQ(map.getStringPath(7, QStringLiteral("A")), nullptr);
}

TEST(GlyphMap, PathsSitOnTheBaseline)
{
    GlyphMap map;
    const quint32 id = map.registerFont(font("DejaVu Sans", 40));
    const GlyphPathPtr a = map.getPath(id, U'A');
    ASSERT_NE(a, nullptr);
    EXPECT_FALSE(a->path.isEmpty());
    // Qt's y axis points down and the baseline is at 0, so the letter has negative coordinates and
    // its foot is near 0.
    EXPECT_LT(a->boundingRect.top(), 0.0); // above the baseline
    EXPECT_NEAR(a->boundingRect.bottom(), 0.0, 1.0);
    EXPECT_GT(a->advance, a->boundingRect.width() * 0.9);
    // Compares the pointers, not the outlines, and asks with a QChar instead of a char32_t: both
    // ways have to reach the same entry.
    EXPECT_EQ(map.getPath(id, QChar('A')), a); // cached

    const GlyphPathPtr line = map.getStringPath(id, QStringLiteral("AA"));
    ASSERT_NE(line, nullptr);
    EXPECT_NEAR(line->advance, 2 * a->advance, 2.0); // hinting rounds each glyph
    // The second letter starts one advance to the right, so the ink is one advance plus the width
    // of one letter.
    EXPECT_NEAR(line->boundingRect.width(), a->advance + a->boundingRect.width(), 2.0);

    // A zero-width space has an entry but no ink.
    const GlyphPathPtr space = map.getPath(id, char32_t(0x200B));
    // A character without ink still gives an object, so callers can tell it from the null of an
    // unknown font.
    ASSERT_NE(space, nullptr);
    EXPECT_TRUE(space->path.isEmpty());
}

// Many threads register fonts, take outlines and size texts at once; all
// see the same ids and the same outlines as a single thread does.
TEST(GlyphMap, ServesManyThreadsAtOnce)
{
    struct Expected
    {
        QFont font;
        QString text;
        QRectF bounds;
        double advance;
    };
    std::vector<Expected> expected;
    {
        // 3 families, 4 sizes and 3 texts give 36 entries, all computed before any thread starts.
        // The list is only read from then on and needs no lock.
        GlyphMap reference;
        for (const char *family : {"DejaVu Sans", "DejaVu Serif", "DejaVu Sans Mono"})
            for (double size : {8.0, 11.0, 17.0, 30.0})
                for (const char *text : {"Map", "Ёлка", "0123"}) {
                    const QFont f = font(family, size);
                    const auto path = reference.getStringPath(reference.registerFont(f), QString::fromUtf8(text));
                    expected.push_back({f, QString::fromUtf8(text), path->boundingRect, path->advance});
                }
    }

    // The global map may hold other fonts already, so its ids are not compared with those of the
    // reference map; only fonts, outlines and metrics are.
    GlyphMap &map = GlyphMapFactory::global();
    TextRenderer renderer;
    renderer.setFont(font("DejaVu Sans", 10));
    const double sizeForHeight = renderer.fontSizeForHeightRaw(100.0, 2);

    constexpr int Threads = 8;
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round)
                for (size_t i = 0; i < expected.size(); ++i) {
                    // Thread t starts at entry 5 × t, from 0 to 35, so the threads register
                    // different fonts at the same moment and later cross each other's entries. The
                    // second and third rounds ask again for what is there already.
                    const Expected &e = expected[(i + size_t(t) * 5) % expected.size()];
                    const quint32 id = map.registerFont(e.font);
                    const auto path = map.getStringPath(id, e.text);
                    const auto glyph = map.getPath(id, e.text.at(0));
                    const auto metrics = map.metrics(id);
                    // The null checks come first, since the conditions after them use the pointers
                    // and the optional.
                    if (!path || !glyph || !metrics || path->boundingRect != e.bounds || path->advance != e.advance ||
                        metrics->height() <= 0.0 || map.font(id) != e.font ||
                        renderer.fontSizeForHeightRaw(100.0, 2) != sizeForHeight ||
                        TextRenderer::textLines(e.text + "\nx").size() != 2)
                        ++mismatches;
                }
        });
    // The threads use the list, the renderer and the counter by reference, so they have to finish
    // before those go out of scope and before the count is read.
    for (auto &thread : threads)
        thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}

} // namespace
