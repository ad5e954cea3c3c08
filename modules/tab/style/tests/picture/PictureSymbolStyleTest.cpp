/*
 * Tests how a picture symbol style finds its file, turns the picture into an image and draws it,
 * and how the style is compared and saved. Tests that draw a found file write it to a scratch
 * folder, put that folder on the search list and only then build the style, because the lookup
 * runs during construction. That list is one static object shared by the styles, so the fixture
 * empties it around each test. Drawing goes onto a small transparent image, and the checks compare
 * the box of painted pixels with one worked out around the centre (40, 40).
 */
#include <norvia/style/PictureSymbolStyle.h>
#include <norvia/testing/ArchiveSupport.h>

#include <norvia/Logger.h>
#include <norvia/render/Context.h>
#include <norvia/serialization/TextArchive.h>
#include <norvia/testing/TestSupport.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QTextStream>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace norvia;

namespace {

// Returns a reference, so a test changes the very list that the styles search.
PictureSymbolStylePath &sharedPath()
{
    return PictureSymbolStyle::sPictureSymbolStylePath;
}

render::UnitSize px(double side)
{
    return render::UnitSize(render::Unit::pixel(), side);
}

class PictureSymbols : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The list is static and would otherwise still hold folders added earlier in the same
        // process.
        sharedPath().clearPath();
        m_dir = norvia::testing::newScratchDir();
    }
    // The scratch folder of this test must not stay on the list for whatever runs next.
    void TearDown() override { sharedPath().clearPath(); }

    // A picture of the given pixels, one row, saved as PNG.
    QString savePng(const QString &name, const QVector<QRgb> &pixels, int height = 1)
    {
        // The vector gives the width and each row repeats it: ten reds with a height of 20 make a
        // red picture of 10 by 20.
        QImage image(pixels.size(), height, QImage::Format_ARGB32);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < pixels.size(); ++x)
                image.setPixel(x, y, pixels[x]);
        const QString path = m_dir + "/" + name;
        // A fatal ASSERT would not compile here, as googletest allows it only in functions that
        // return void.
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }

    // Draws at (40, 40) on a transparent 80 by 80 image at 72 dpi, so that
    // points are pixels.
    static QImage draw(const PictureSymbolStyle &style)
    {
        QImage image(80, 80, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        render::Context ctx(&painter, nullptr, 72);
        ctx.setResolutionMode(render::Context::ContextResolution);
        style.drawPoint(QPointF(40, 40), ctx);
        return image;
    }

    static QRect inked(const QImage &image)
    {
        // Starts as a null rectangle, which the union replaces with the first painted pixel, so an
        // image with nothing on it gives an empty box. Only alpha counts; black pixels are ink
        // too.
        QRect box;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) != 0)
                    box |= QRect(x, y, 1, 1);
        return box;
    }

    QString m_dir;
};

} // namespace

TEST_F(PictureSymbols, MissingFilesLogAndDrawABlackSquare)
{
    // Stands before the style so that it also catches what is logged during construction.
    log::LogCapture capture;
    PictureSymbolStyle style(render::UnitSize(render::Unit::point(), 24), "C:/x/y/pin.png");
    EXPECT_EQ(style.filename(), "pin.png");
    EXPECT_TRUE(style.fullFilename().isEmpty());
    EXPECT_TRUE(capture.contains(log::Level::Error, "Файл 'pin.png' не существует"));

    struct Case
    {
        render::UnitSize size;
        bool actual;
        QRect square;
    };
    // At 72 dpi, 24 points are 24 pixels, so the square starts at 40 - 12 = 28. With actual size
    // on there is no picture to take a size from, and 0.3 points round to 0 pixels; both give a
    // square of 16, starting at 40 - 8 = 32.
    const Case cases[] = {
        {render::UnitSize(render::Unit::point(), 24), false, QRect(28, 28, 24, 24)},
        {render::UnitSize(render::Unit::point(), 24), true, QRect(32, 32, 16, 16)},
        {render::UnitSize(render::Unit::point(), 0.3), false, QRect(32, 32, 16, 16)},
    };
    for (const Case &c : cases) {
        style.setUnitSize(c.size);
        style.setShowActualSize(c.actual);
        const QImage image = draw(style);
        EXPECT_EQ(inked(image), c.square) << c.size.height() << " " << c.actual;
        EXPECT_EQ(image.pixel(40, 40), qRgb(0, 0, 0));
    }
    // No file name at all draws nothing.
    style.setFilename(QString());
    EXPECT_TRUE(inked(draw(style)).isEmpty());
}

TEST_F(PictureSymbols, FilesAreFoundInTheCurrentFolderFirst)
{
    // pin.png ends up both in the scratch folder and in this one, while only-listed.png is moved
    // and so exists here alone.
    const QString listed = m_dir + "/listed";
    QDir().mkpath(listed);
    QFile::copy(savePng("pin.png", {qRgb(255, 0, 0)}), listed + "/pin.png");
    savePng("only-listed.png", {qRgb(255, 0, 0)});
    QFile::rename(m_dir + "/only-listed.png", listed + "/only-listed.png");
    // This folder is never created and stands first in the list, so the search has to get past it.
    sharedPath().addPath(m_dir + "/elsewhere", false);
    sharedPath().addPath(listed, false);

    // The current folder belongs to the whole process, so it is put back as soon as both styles
    // have done their lookup.
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(m_dir));
    const PictureSymbolStyle local(px(10), "pin.png");
    const PictureSymbolStyle searched(px(10), "only-listed.png");
    QDir::setCurrent(previous);
    EXPECT_EQ(local.fullFilename(), "pin.png"); // unchanged, relative
    EXPECT_EQ(searched.fullFilename(), QFileInfo(listed + "/only-listed.png").absoluteFilePath());
    // Copies look the file up again.
    const PictureSymbolStyle copy(local);
    // The current folder is the previous one again by now, so the copy finds the listed file,
    // while the style it was copied from keeps its relative name.
    EXPECT_EQ(copy.fullFilename(), QFileInfo(listed + "/pin.png").absoluteFilePath());
}

TEST_F(PictureSymbols, FoldersAreAddedOnceWithTheirSubFolders)
{
    // mkpath makes the folders in between as well, so "b/c" also gives "b": four folders with the
    // root.
    for (const char *sub : {"a", "b/c"})
        QDir().mkpath(m_dir + "/root/" + sub);
    PictureSymbolStylePath paths;
    QStringList signalled;
    QObject::connect(&paths, &PictureSymbolStylePath::pathAdded, [&](const QString &path) { signalled << path; });
    const QString root = m_dir + "/root";
    paths.addPath(root, true);
    // A folder stands before its own sub folders, and the signals arrive in the order of the list.
    const QStringList expected = {root, root + "/a", root + "/b", root + "/b/c"};
    EXPECT_EQ(paths.pathList(), expected);
    EXPECT_EQ(signalled, expected);
    paths.addPath(root, true);
    EXPECT_EQ(paths.pathList(), expected);
    EXPECT_EQ(signalled.size(), 4);
    // This folder came in through the walk from the root, so adding it by itself is a repeat too
    // and sends no signal.
    paths.addPath(root + "/b", false);
    EXPECT_EQ(signalled.size(), 4);

    // The root goes to the shared list; clearing keeps the root.
    paths.setRootImagesPath(root);
    EXPECT_EQ(paths.rootPath(), root);
    // The shared list was empty after SetUp, and paths is a separate object, so these four entries
    // come from setRootImagesPath alone, sub folders included.
    EXPECT_EQ(sharedPath().pathList(), expected);
    paths.clearPath();
    EXPECT_TRUE(paths.pathList().isEmpty());
    EXPECT_EQ(paths.rootPath(), root);
}

TEST_F(PictureSymbols, LinkedFoldersAreWalkedOnce)
{
    // Two links back to ancestors would make the walk list ever longer names without end.
    const QString root = m_dir + "/root";
    ASSERT_TRUE(QDir().mkpath(root + "/a/b"));
    ASSERT_TRUE(QDir().mkpath(m_dir + "/other"));
    // QFile::link takes the target first and the name of the link second: "up" leads to the root,
    // and "back" below leads to "a".
    ASSERT_TRUE(QFile::link(root, root + "/a/up"));
    ASSERT_TRUE(QFile::link(root + "/a", root + "/a/b/back"));
    // A link to a folder outside the walk is walked as a folder of its own.
    ASSERT_TRUE(QFile::link(m_dir + "/other", root + "/outside"));
    PictureSymbolStylePath paths;
    paths.addPath(root, true);
    // "up" and "back" lead to folders already walked and are left out. "outside" is listed under
    // the name of the link, not under that of its target.
    EXPECT_EQ(paths.pathList(), QStringList({root, root + "/a", root + "/a/b", root + "/outside"}));
}

TEST_F(PictureSymbols, DefaultFileIsTheRootsFirstPictureByName)
{
    EXPECT_EQ(PictureSymbolStylePath::defaultFilter(),
              QStringList({"*.bmp", "*.jpg", "*.jpeg", "*.png", "*.xpm", "*.gif", "*.svg"}));
    // The files stay empty, since only their names matter. "A.GIF.txt" must not pass for a GIF:
    // the filter has to match the end of the name.
    for (const char *name : {"b.png", "notes.txt", "C.svg", "A.GIF.txt"})
        QFile(m_dir + "/" + name).open(QIODevice::WriteOnly);
    // A folder with a fitting name, which would sort before the files if folders counted.
    QDir().mkpath(m_dir + "/a.png");
    PictureSymbolStylePath paths;
    EXPECT_TRUE(paths.defaultFilename().isEmpty());
    paths.setRootImagesPath(m_dir);
    // Case is ignored in the order: by character code, "C.svg" would come before "b.png".
    EXPECT_EQ(paths.defaultFilename(), "b.png");
    QFile(m_dir + "/Aa.jpg").open(QIODevice::WriteOnly);
    // The new file is found without setting the root again, so the folder is read at each call.
    EXPECT_EQ(paths.defaultFilename(), "Aa.jpg");
}

TEST_F(PictureSymbols, BackgroundAndColourRules)
{
    const QRgb white = qRgb(255, 255, 255), red = qRgb(255, 0, 0), none = qRgba(0, 0, 0, 0);
    QImage source(4, 1, QImage::Format_ARGB32);
    source.setPixel(0, 0, white);
    source.setPixel(1, 0, none);
    source.setPixel(2, 0, red);
    source.setPixel(3, 0, qRgba(10, 20, 30, 0)); // transparent, with colour bits
    const QRgb blue = qRgb(0, 0, 255);
    struct Case
    {
        bool background, apply;
        QRgb expected[4];
    };
    // Without a background, white turns transparent; with one, transparent turns white. Applying
    // the colour changes red to blue but leaves white alone. The fourth pixel must behave like the
    // second: its colour bits mean nothing at alpha 0.
    const Case cases[] = {
        {false, false, {none, none, red, none}},
        {true, false, {white, white, red, white}},
        {false, true, {none, none, blue, none}},
        {true, true, {white, white, blue, white}},
    };
    // Needs no file, because the generate calls below are handed their source image.
    PictureSymbolStyle style(px(10), QString());
    style.setColor(Qt::blue);
    for (const Case &c : cases) {
        style.setCustomStyle(c.background, c.apply);
        const QImage image = style.generateImageWithCustomStyle(source).convertToFormat(QImage::Format_ARGB32);
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(image.pixel(x, 0), c.expected[x]) << c.background << c.apply << " pixel " << x;
        const QImage viaPixmap = style.generateImageWithCustomStyle(QPixmap::fromImage(source)).toImage();
        // QImage equality also compares the pixel format, so both sides are brought to ARGB32
        // first.
        EXPECT_EQ(viaPixmap.convertToFormat(QImage::Format_ARGB32), image);
    }
    // An invalid colour paints black.
    style.setColor(QColor());
    style.setCustomStyle(false, true);
    EXPECT_EQ(style.generateImageWithCustomStyle(source).pixel(2, 0), qRgb(0, 0, 0));
}

TEST_F(PictureSymbols, DrawnCentredAtTheRoundedHeight)
{
    // 10 by 20 pixels: drawn at height h keeps its 1:2 proportion.
    savePng("tall.png", QVector<QRgb>(10, qRgb(255, 0, 0)), 20);
    // Has to come before the style is built, or its lookup would not find the file.
    sharedPath().addPath(m_dir, false);
    PictureSymbolStyle style(render::UnitSize(render::Unit::point(), 24), "tall.png");
    // 24 high keeps the proportion at 12 wide: left 40 - 6 = 34, top 40 - 12 = 28.
    EXPECT_EQ(inked(draw(style)), QRect(34, 28, 12, 24));
    style.setShowActualSize(true);
    EXPECT_EQ(inked(draw(style)), QRect(35, 30, 10, 20));
    style.setShowActualSize(false);
    style.setUnitSize(render::UnitSize(render::Unit::point(), 0.4)); // rounds to 0 pixels
    // Unlike a missing file, which falls back to the black square of 16, a picture that was found
    // draws nothing at height 0.
    EXPECT_TRUE(inked(draw(style)).isEmpty());
    style.setUnitSize(render::UnitSize(render::Unit::point(), 9.5)); // halves away from zero
    EXPECT_EQ(inked(draw(style)).height(), 10);

    // A file that does not load as a picture draws nothing.
    QFile broken(m_dir + "/broken.png");
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("no picture");
    // Closing writes out the buffered text before the style reads the file.
    broken.close();
    // The file exists and is found, so the black square for missing files does not appear either.
    EXPECT_TRUE(inked(draw(PictureSymbolStyle(px(20), "broken.png"))).isEmpty());
}

TEST_F(PictureSymbols, DrawingsAreRasterisedAtTheirSize)
{
    QFile svg(m_dir + "/wide.svg");
    ASSERT_TRUE(svg.open(QIODevice::WriteOnly));
    svg.write("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"20\" viewBox=\"0 0 40 20\">"
              "<rect x=\"0\" y=\"0\" width=\"40\" height=\"20\" fill=\"#ff0000\"/></svg>");
    svg.close();
    sharedPath().addPath(m_dir, false);
    PictureSymbolStyle style(px(32), "wide.svg");
    // Rendered to fit 32 by 32 (32 by 16), then scaled to the height 32.
    const QImage scaled = draw(style);
    // 32 by 16 doubled is 64 by 32, so the box starts at 40 - 32 = 8 and 40 - 16 = 24.
    EXPECT_EQ(inked(scaled), QRect(8, 24, 64, 32));
    EXPECT_EQ(scaled.pixel(40, 40), qRgb(255, 0, 0));
    style.setShowActualSize(true);
    EXPECT_EQ(inked(draw(style)), QRect(20, 30, 40, 20));
}

TEST_F(PictureSymbols, KeysEqualityAndOgrStrings)
{
    PictureSymbolStyle style(render::UnitSize(render::Unit::point(), 24), "dir/pin.png");
    style.setColor(Qt::red);
    style.setCustomStyle(false, true);
    // The key is the file name without its folder, the height, the colour as RGB and two digits,
    // for the background and the applied colour.
    EXPECT_EQ(style.keyName(24), "pin.png/24#ff000001");
    style.setShowActualSize(true);
    style.setCustomStyle(true, false);
    // At actual size the word replaces the height, and the digits swap because the two flags did.
    EXPECT_EQ(style.keyName(24), "pin.png/actual#ff000010");

    PictureSymbolStyle other(style);
    EXPECT_TRUE(style.isEqual(&other));
    other.setShowActualSize(false);
    EXPECT_FALSE(style.isEqual(&other));
    // Equality sees the actual size flag, but the string does not carry it.
    EXPECT_EQ(style.toOgrString(), other.toOgrString());
    EXPECT_EQ(style.toOgrString(), "SYMBOL(a:0,c:#ff0000,s:24pt,id:\"torvel-sym-35\")");
    PictureSymbolStyle resized(style);
    resized.setUnitSize(render::UnitSize(render::Unit::millimeter(), 2.5));
    EXPECT_FALSE(style.isEqual(&resized));
    EXPECT_EQ(resized.toOgrString(), "SYMBOL(a:0,c:#ff0000,s:2.5pt,id:\"torvel-sym-35\")");

    const PictureSymbolStyle defaults;
    EXPECT_EQ(defaults.unitSize(), render::UnitSize(render::Unit::point(), 24));
    EXPECT_FALSE(defaults.color().isValid());
    // An invalid colour is written as black, just as it is painted.
    EXPECT_EQ(defaults.toOgrString(), "SYMBOL(a:0,c:#000000,s:24pt,id:\"torvel-sym-35\")");
}

TEST_F(PictureSymbols, ArchiveRoundTripAndMissingFlags)
{
    PictureSymbolStyle style(render::UnitSize(render::Unit::millimeter(), 3), "pin.png");
    style.setColor(Qt::green);
    style.setCustomStyle(true, true);
    style.setShowActualSize(true);
    const auto back = norvia::testing::throughTextArchive<PictureSymbolStyle>(style);
    // Fatal, because the result is dereferenced next.
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->isEqual(&style));

    // Missing flags: the two style flags go off, the size flag stays.
    QString partial = "fileName : \"dot.png\"\n";
    QTextStream partialStream(&partial);
    serialization::TextInputArchive partialArchive(partialStream);
    // Starts with both style flags on and a colour and size of its own, so that what load() resets
    // can be told from what it leaves alone.
    PictureSymbolStyle loaded(style);
    loaded.load(partialArchive, 0);
    EXPECT_EQ(loaded.filename(), "dot.png");
    EXPECT_FALSE(loaded.showBackground());
    EXPECT_FALSE(loaded.applyColor());
    EXPECT_TRUE(loaded.showActualSize());
    EXPECT_EQ(loaded.color(), QColor(Qt::green));
    EXPECT_EQ(loaded.unitSize(), style.unitSize());
}

TEST_F(PictureSymbols, DrawingThreadsShareTheCache)
{
    savePng("dot.png", {qRgb(255, 255, 255), qRgb(200, 0, 0), qRgb(255, 255, 255)}, 3);
    sharedPath().addPath(m_dir, false);
    PictureSymbolStyle style(px(30), "dot.png");
    style.setColor(Qt::blue);
    style.setApplyColor(true);
    // Sized before the threads start and not resized after, so the references they hold stay
    // valid. Each thread writes only its own image; the style is what they share.
    std::vector<QImage> images(6);
    std::vector<std::thread> threads;
    for (QImage &image : images)
        threads.emplace_back([&style, &image] {
            for (int round = 0; round < 10; ++round)
                image = draw(style);
        });
    // The images may be read only after the joins, and destroying a thread that is still joinable
    // would end the program.
    for (std::thread &thread : threads)
        thread.join();
    for (const QImage &image : images)
        EXPECT_EQ(image, images.front());
    // The white columns are gone, the red one is blue.
    const QRect box = inked(images.front());
    EXPECT_EQ(box.height(), 30);
    // The whole picture would be 30 wide, from 25 to 54. With the white columns gone, the box must
    // lie strictly inside that.
    EXPECT_TRUE(box.left() > 25 && box.right() < 54) << box.left() << " " << box.right();
    const QRgb centre = images.front().pixel(40, 40);
    EXPECT_TRUE(qAlpha(centre) > 200 && qRed(centre) == 0 && qGreen(centre) == 0 && qBlue(centre) > 200) << centre;
}
