// Sprites blended into an image by hand must leave the pixels QPainter's
// drawImage leaves with SourceOver, inside a band of rows and at the edges.

#include <norvia/render/SpriteCache.h>

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <vector>

using namespace norvia::render;

namespace {

// Takes plain, unpremultiplied colours; setPixelColor converts them to the image's format. The
// function is called row by row from the top left, an order that noise() relies on to repeat its
// picture for a given seed.
QImage premultiplied(QSize size, const std::function<QColor(int x, int y)> &colour)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixelColor(x, y, colour(x, y));
    return image;
}

QImage noise(QSize size, unsigned seed)
{
    std::mt19937 random(seed);
    return premultiplied(size, [&](int, int) {
        // A quarter of the pixels are opaque, a quarter of the rest (3/16 of all) are transparent,
        // and the others take a random alpha from 0 to 255. Uniform alpha alone would seldom hit
        // the two extremes.
        const int alpha = int(random() % 4 == 0 ? 255 : random() % 4 == 0 ? 0 : random() % 256);
        return QColor(int(random() % 256), int(random() % 256), int(random() % 256), alpha);
    });
}

// The smoothed edges give partly covered pixels, and the translucent pen lies over an opaque fill,
// so one small sprite holds many alpha values.
QImage antialiasedStar()
{
    QImage image(13, 11, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(20, 40, 200, 200), 1.3));
    painter.setBrush(QColor(200, 30, 90));
    painter.drawPolygon(QPolygonF({{6.5, 0.5}, {8.2, 4.1}, {12.3, 4.4}, {9.1, 7.0}, {10.2, 10.6}, {6.5, 8.6},
                                   {2.8, 10.6}, {3.9, 7.0}, {0.7, 4.4}, {4.8, 4.1}}));
    return image;
}

} // namespace

// Runs 4 sprites on 3 backgrounds at 7 places, 84 cases, each blended twice. QPainter with a clip
// rectangle supplies the expected picture every time.
TEST(SpriteBlend, LeavesThePixelsOfDrawImage)
{
    struct Sprite
    {
        const char *name;
        QImage image;
    };
    const std::vector<Sprite> sprites = {
        {"antialiased star", antialiasedStar()},
        {"translucent and opaque noise", noise(QSize(9, 7), 1)},
        {"one translucent pixel", premultiplied(QSize(1, 1), [](int, int) { return QColor(250, 10, 10, 77); })},
        {"opaque block with a hole", premultiplied(QSize(6, 5), [](int x, int y) {
             return x == 2 && y == 2 ? QColor(Qt::transparent) : QColor(0, 120, 60);
         })},
    };
    struct Background
    {
        const char *name;
        QImage image;
    };
    const std::vector<Background> backgrounds = {
        {"white", premultiplied(QSize(40, 30), [](int, int) { return QColor(Qt::white); })},
        {"transparent", premultiplied(QSize(40, 30), [](int, int) { return QColor(Qt::transparent); })},
        {"translucent noise", noise(QSize(40, 30), 2)},
    };
    struct Place
    {
        const char *name;
        QPoint corner;
        // endRow is exclusive: 11 and 13 mean rows 11 and 12 only.
        int firstRow, endRow;
    };
    // The corner is where the sprite's top left pixel lands on the 40 × 30 background. At (35, 26)
    // only 5 columns and 4 rows of the star remain. At (5, -20) its 11 rows end above row 0, and
    // from row 2 they end before the band that starts at 20. In the narrow band only the star's
    // rows 2 and 3 show.
    const std::vector<Place> places = {
        {"inside", {10, 8}, 0, 30},
        {"over the left and top edges", {-4, -3}, 0, 30},
        {"over the right and bottom edges", {35, 26}, 0, 30},
        {"outside", {41, 5}, 0, 30},
        {"above", {5, -20}, 0, 30},
        {"cut by a band of rows", {12, 9}, 11, 13},
        {"band below the sprite", {12, 2}, 20, 30},
    };
    for (const Sprite &sprite : sprites)
        for (const Background &background : backgrounds)
            for (const Place &place : places) {
                SCOPED_TRACE(testing::Message() << sprite.name << " on " << background.name << ", " << place.name);
                // Both sides start from their own deep copy, so neither drawing reaches the shared
                // background or the other picture.
                QImage expected = background.image.copy();
                {
                    QPainter painter(&expected);
                    painter.setRenderHint(QPainter::Antialiasing);
                    // The clip rectangle is QPainter's counterpart of the row band passed to
                    // blendOver.
                    painter.setClipRect(QRect(0, place.firstRow, expected.width(), place.endRow - place.firstRow));
                    painter.drawImage(place.corner, sprite.image);
                }
                QImage blended = background.image.copy();
                // The spans have to belong to the sprite passed beside them, so both come from the
                // same image.
                SpriteCache::blendOver(blended, sprite.image, SpriteCache::inkSpans(sprite.image), place.corner,
                                       place.firstRow, place.endRow);
                // The comparison has no tolerance: a channel that rounds differently by one step
                // fails the case.
                EXPECT_EQ(blended, expected);
                // Blending twice shows the translucent pixels' rounding twice.
                {
                    // This painter starts from the first result and leaves the Antialiasing hint
                    // unset, so drawImage is matched without it too.
                    QPainter painter(&expected);
                    painter.setClipRect(QRect(0, place.firstRow, expected.width(), place.endRow - place.firstRow));
                    painter.drawImage(place.corner, sprite.image);
                }
                SpriteCache::blendOver(blended, sprite.image, SpriteCache::inkSpans(sprite.image), place.corner,
                                       place.firstRow, place.endRow);
                EXPECT_EQ(blended, expected);
            }
}
