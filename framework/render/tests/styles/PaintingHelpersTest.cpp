/*
 * Checks that inverted drawing and an image cache give the right pixels, using images small enough
 * to work out by hand. The inversion test reads the picture after the painter is closed. The cache
 * tests first follow one thread through eviction, replacement and removal, then let eight threads
 * look up and insert overlapping keys.
 */
#include <norvia/render/InverseColorPainterModifier.h>
#include <norvia/render/PixmapCache.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace norvia::render;

namespace {

TEST(InverseColorPainterModifier, InvertsWhatLiesBelowUntilRestored)
{
    QImage image(20, 10, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(10, 200, 30));
    {
        QPainter painter(&image);
        {
            InverseColorPainterModifier modifier(painter);
            modifier.setPen(0, Qt::NoPen);
            modifier.setBrush(Qt::SolidPattern);
            QPainterPath path;
            path.addRect(0, 0, 10, 10);
            modifier.drawPath(path);
        }
        // The test never calls save() itself, so the state popped here has to have been pushed
        // through the modifier. Without it the black bar below would still be drawn with the
        // modifier's settings.
        painter.restore();
        EXPECT_EQ(painter.compositionMode(), QPainter::CompositionMode_SourceOver);
        painter.fillRect(QRect(15, 0, 5, 10), Qt::black); // plain drawing again
    }
    // Each channel becomes 255 minus its value: 10, 200, 30 turns into 245, 55, 225. The path
    // covers x from 0 to 9, so x = 12 keeps the fill colour.
    EXPECT_EQ(image.pixelColor(5, 5), QColor(245, 55, 225));
    EXPECT_EQ(image.pixelColor(12, 5), QColor(10, 200, 30));
    EXPECT_EQ(image.pixelColor(17, 5), QColor(Qt::black));
}

QImage filled(int side, QColor color)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

TEST(PixmapCache, FindsWhatWasInsertedAndDropsTheLeastRecentlyUsed)
{
    PixmapCache cache(10); // 10 kB: two 32 × 32 images of 4 kB each fit, three do not
    cache.insert("a", filled(32, Qt::red));
    cache.insert("b", filled(32, Qt::green));
    QImage image;
    ASSERT_TRUE(cache.find("a", &image)); // "a" is now the most recent
    EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::red));
    // A third 4 kB image makes 12 kB, over the limit of 10. Because "a" was just looked up, "b" is
    // the oldest and has to go.
    cache.insert("c", filled(32, Qt::blue));
    EXPECT_TRUE(cache.find("a", nullptr));
    EXPECT_FALSE(cache.find("b", nullptr));
    EXPECT_TRUE(cache.find("c", nullptr));

    cache.insert("c", filled(32, Qt::yellow)); // replaces
    ASSERT_TRUE(cache.find("c", &image));
    EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::yellow));
    EXPECT_EQ(cache.count(), 2);
    cache.remove("a");
    EXPECT_FALSE(cache.find("a", nullptr));

    // One picture larger than the limit still stays until the next comes.
    cache.insert("big", filled(100, Qt::black));
    EXPECT_TRUE(cache.find("big", nullptr));
    // The picture takes 100 × 100 × 4 bytes, about 39 kB, so "c" is evicted as well and "big"
    // remains alone.
    EXPECT_EQ(cache.count(), 1);
}

TEST(PixmapCache, ServesManyThreads)
{
    PixmapCache cache(64);
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                // Neighbouring threads run through the same 20 keys one step apart, so they often
                // meet on a key. Two may both miss it and insert, which does no harm as the
                // pictures are equal.
                const QString key = QString::number((i + t) % 20);
                QImage image;
                if (cache.find(key, &image)) {
                    // The red channel holds the key, so a picture returned for the wrong key is
                    // noticed.
                    if (image.pixelColor(0, 0) != QColor(key.toInt(), 0, 0))
                        ++wrong;
                } else {
                    cache.insert(key, filled(16, QColor(key.toInt(), 0, 0)));
                }
            }
        });
    for (auto &thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
    // A 16 × 16 image takes 1 kB, so 64 would fit, and the 20 keys never reach the limit.
    EXPECT_LE(cache.count(), 64 / 1);
}

} // namespace
