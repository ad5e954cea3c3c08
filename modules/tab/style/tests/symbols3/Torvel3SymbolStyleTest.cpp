/*
 * Checks a point style that draws numbered pictures, from its stored values to the pixels it
 * leaves. The fixture loads the built-in pictures into the shared manager once, before the tests
 * that draw or look at the shipped range. draw() paints one symbol on a white image and inked()
 * reduces the result to the rectangle it covers, so presence and size can be compared without
 * reference images. The remaining tests work on values alone: conversion to and from MAP
 * definitions, clamping, equality, the OGR string and archives.
 */
#include <norvia/style/Torvel3SymbolStyle.h>
#include <norvia/testing/ArchiveSupport.h>

#include <norvia/render/Context.h>
#include <norvia/render/SimpleStyles.h>
#include <norvia/serialization/TextArchive.h>
#include <norvia/testing/TestSupport.h>

#include <QPainter>
#include <QTextStream>

#include <gtest/gtest.h>

using namespace norvia;

namespace {

const QString BuiltInSet = QStringLiteral(":/TorvelStyles/V3Compatible");

class Symbols3 : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { Torvel3SymbolManager::instance().loadSymbols(QDir(BuiltInSet)); }

    // Draws the style at the centre of a white 100 by 100 image.
    static QImage draw(const Torvel3SymbolStyle &style, quint8 mode = render::Context::ContextResolution, double dpi = 72,
                       double dpiScale = 1.0, bool cosmetic = false, double imageDpi = 0)
    {
        QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
        // With 0 the image keeps its default resolution. Otherwise the value becomes dots per
        // metre, 200 dpi giving 7874, and is set before the painter opens the image.
        if (imageDpi > 0) {
            image.setDotsPerMeterX(qRound(imageDpi / 0.0254));
            image.setDotsPerMeterY(qRound(imageDpi / 0.0254));
        }
        image.fill(Qt::white);
        QPainter painter(&image);
        render::Context ctx(&painter, nullptr, dpi);
        ctx.setResolutionMode(mode);
        ctx.setDpiScale(dpiScale);
        ctx.setCosmetic(cosmetic);
        style.drawPoint(QPointF(50, 50), ctx);
        return image;
    }

    // The rectangle of pixels that are not white.
    static QRect inked(const QImage &image)
    {
        // Uniting with a null rectangle gives the other operand, so the first inked pixel starts
        // the box. An image left white returns a rectangle whose isEmpty() is true, which the
        // callers use to ask whether something was drawn.
        QRect box;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) != qRgb(255, 255, 255))
                    box |= QRect(x, y, 1, 1);
        return box;
    }
};

} // namespace

TEST_F(Symbols3, SymbolDefinitionsShiftTheNumberByOne)
{
    mimap::TABSymbolDef def;
    def.refCount = 4;
    def.symbolNo = 35;
    def.pointSize = 12;
    def.style = 9;
    def.rgbColor = 0xff0000;
    const Torvel3SymbolStyle style(def);
    // The style counts one higher than the definition: 35 comes in as 36 and goes out as 35 again.
    EXPECT_EQ(style.symbol(), 36);
    EXPECT_EQ(style.pointSize(), 12);
    EXPECT_EQ(style.color(), QColor(Qt::red));
    const mimap::TABSymbolDef back = style.getTorvelStyle();
    // refCount 4 and style 9 do not survive the round trip; the definition written back has 0 in
    // both.
    EXPECT_EQ(back.refCount, 0);
    EXPECT_EQ(back.style, 0);
    EXPECT_EQ(back.symbolNo, 35);
    EXPECT_EQ(back.pointSize, 12);
    EXPECT_EQ(back.rgbColor, 0xff0000);

    // Sixteen bits each way, no clamping on the way in.
    struct Case
    {
        int16_t number, size;
        int symbol, pointSize;
    };
    // 32767 becomes 32768, which no longer fits sixteen bits, so the style must hold the number in
    // a wider type. Subtracting one on the way out brings it back into range.
    for (const Case &c : {Case{-1, -3, 0, -3}, Case{32767, 500, 32768, 500}, Case{31, 0, 32, 0}}) {
        mimap::TABSymbolDef d;
        d.symbolNo = c.number;
        d.pointSize = c.size;
        const Torvel3SymbolStyle s(d);
        EXPECT_EQ(s.symbol(), c.symbol) << c.number;
        EXPECT_EQ(s.pointSize(), c.pointSize) << c.number;
        EXPECT_EQ(s.getTorvelStyle().symbolNo, c.number);
    }
}

TEST_F(Symbols3, SizeSettersClampToTheUsableRange)
{
    struct Case
    {
        int size, stored;
    };
    // Stored sizes stay within 1 and 240: 0 and -7 rise to 1, 500 falls to 240. The setter returns
    // true even when it changed the value.
    for (const Case &c : {Case{0, 1}, Case{-7, 1}, Case{1, 1}, Case{12, 12}, Case{240, 240}, Case{500, 240}}) {
        Torvel3SymbolStyle style(12, 36, Qt::black);
        EXPECT_TRUE(style.setPointSize(c.size));
        EXPECT_EQ(style.pointSize(), c.stored) << c.size;
    }
    struct UnitCase
    {
        render::UnitSize size;
        int stored;
    };
    // Sizes are converted to points, rounded and clamped: 10.5 gives 11, 300 gives 240, and 0.2
    // would round to 0 but is lifted to 1. In the last row 25.4 millimetres are one inch, thus 72
    // points.
    const UnitCase units[] = {
        {render::UnitSize(render::Unit::point(), 10.5), 11},
        {render::UnitSize(render::Unit::point(), 10.49), 10},
        {render::UnitSize(render::Unit::point(), 300), 240},
        {render::UnitSize(render::Unit::point(), 0.2), 1},
        {render::UnitSize(render::Unit::point(), 8, 20), 20}, // the height counts
        {render::UnitSize(render::Unit::millimeter(), 25.4), 72},
    };
    for (const UnitCase &c : units) {
        Torvel3SymbolStyle style;
        style.setUnitSize(c.size);
        EXPECT_EQ(style.pointSize(), c.stored) << c.size.height();
    }
    const render::UnitSize size = Torvel3SymbolStyle(14, 36, Qt::black).unitSize();
    EXPECT_EQ(size.unit(), &render::Unit::point());
    EXPECT_EQ(size.size(), QSizeF(14, 14));
    // The constructor stores what it is given.
    EXPECT_EQ(Torvel3SymbolStyle(0, 36, Qt::black).pointSize(), 0);
}

TEST_F(Symbols3, OgrStringIgnoresTheSymbolNumber)
{
    // The id stays the same for all four numbers, while size and colour do reach the string.
    for (int symbol : {33, 36, 68, 100})
        EXPECT_EQ(Torvel3SymbolStyle(10, symbol, Qt::green).toOgrString(), "SYMBOL(c:#00ff00,s:10pt,id:\"torvel-sym-35\")");
}

TEST_F(Symbols3, EqualityNeedsSizeSymbolAndColour)
{
    const Torvel3SymbolStyle base(12, 36, Qt::red);
    // clone() returns a raw pointer, so the unique_ptr takes it over and frees the copy after the
    // comparison.
    EXPECT_TRUE(base.isEqual(std::unique_ptr<Torvel3SymbolStyle>(base.clone()).get()));
    for (const Torvel3SymbolStyle &other : {Torvel3SymbolStyle(12, 36, Qt::blue), Torvel3SymbolStyle(13, 36, Qt::red),
                                            Torvel3SymbolStyle(12, 37, Qt::red)})
        EXPECT_FALSE(base.isEqual(&other));
    const render::PointStyleImpl plain;
    EXPECT_FALSE(base.isEqual(&plain));
    EXPECT_FALSE(base.isEqual(nullptr));
}

TEST_F(Symbols3, ManagerCoversTheShippedRange)
{
    const Torvel3SymbolManager empty;
    EXPECT_EQ(empty.firstSymbol(), -1);
    EXPECT_EQ(empty.lastSymbol(), 0);
    EXPECT_TRUE(empty.symbol(36).isNull());
    const Torvel3SymbolManager &shipped = Torvel3SymbolManager::instance();
    // The lower bound lies one below the first picture: 33 has one, 32 does not. The upper bound
    // has a picture of its own, as MAP number 67 shows further down.
    EXPECT_EQ(shipped.firstSymbol(), 32);
    EXPECT_EQ(shipped.lastSymbol(), 68);
    EXPECT_FALSE(shipped.symbol(33).isNull());
    EXPECT_TRUE(shipped.symbol(32).isNull());
}

TEST_F(Symbols3, OddFileNamesCountAsNumberZero)
{
    const QString dir = norvia::testing::newScratchDir();
    QFile::copy(BuiltInSet + "/40.pic", dir + "/40.pic");
    // A name that is not a number is filed under 0, so this picture is found again as symbol(0).
    QFile::copy(BuiltInSet + "/41.pic", dir + "/arrow.pic");
    QFile broken(dir + "/45.pic");
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture");
    // Closed before loading so that the buffered bytes have reached the file when the manager
    // reads it.
    broken.close();
    Torvel3SymbolManager manager;
    manager.loadSymbols(QDir(dir));
    // The lowest number is now 0, so the lower bound is -1, the same as for an empty manager. The
    // bound alone cannot tell the two apart.
    EXPECT_EQ(manager.firstSymbol(), -1);
    EXPECT_EQ(manager.lastSymbol(), 45);
    EXPECT_FALSE(manager.symbol(0).isNull());
    EXPECT_FALSE(manager.symbol(40).isNull());
    EXPECT_TRUE(manager.symbol(45).isNull()); // stored, but empty
}

TEST_F(Symbols3, OnlyTheShippedNumbersDraw)
{
    // MAP numbers 31 to 68: the style's 32 to 69.
    struct Case
    {
        int16_t mapNumber;
        bool draws;
    };
    // After the shift by one, 31 asks for symbol 32 and 68 for symbol 69, and neither draws. 32
    // and 67 ask for 33 and 68, the two ends of the range that does.
    for (const Case &c : {Case{31, false}, Case{32, true}, Case{50, true}, Case{67, true}, Case{68, false}}) {
        mimap::TABSymbolDef def;
        def.symbolNo = c.mapNumber;
        def.pointSize = 24;
        def.rgbColor = 0x0000ff;
        EXPECT_EQ(!inked(draw(Torvel3SymbolStyle(def))).isEmpty(), c.draws) << c.mapNumber;
    }
}

TEST_F(Symbols3, SymbolsTakeTheStyleColourUntilTheirOwnPen)
{
    // 33: a filled square in the style's colour; 45: the same square outlined in black.
    const QImage plain = draw(Torvel3SymbolStyle(60, 33, Qt::red));
    EXPECT_EQ(plain.pixel(50, 50), qRgb(255, 0, 0));
    // 39: the square's outline only; the picture's own "no brush" wins over the style's.
    const QImage hollow = draw(Torvel3SymbolStyle(60, 39, Qt::red));
    EXPECT_EQ(hollow.pixel(50, 50), qRgb(255, 255, 255));
    EXPECT_FALSE(inked(hollow).isEmpty());
    const QImage outlined = draw(Torvel3SymbolStyle(60, 45, Qt::red));
    EXPECT_EQ(outlined.pixel(50, 50), qRgb(255, 0, 0));
    const QRect box = inked(outlined);
    int black = 0;
    // Counts along the row just inside the top edge, where the outline is less thinned by
    // antialiasing. Black needs both low red and low blue, so neither the red fill nor white
    // counts.
    for (int x = box.left(); x <= box.right(); ++x)
        black += qRed(outlined.pixel(x, box.top() + 1)) < 80 && qBlue(outlined.pixel(x, box.top() + 1)) < 80;
    EXPECT_GT(black, box.width() / 2);
}

TEST_F(Symbols3, SizeFollowsTheResolutionMode)
{
    // Square 33 spans 70 units, 0.7 × 0.7 of the size in pixels at the
    // mode's resolution; the cosmetic pen adds 1 + 1/16 of the size at the
    // context's own resolution. Playing a picture scales it further by the
    // device's resolution over the picture's.
    const Torvel3SymbolStyle style(30, 33, Qt::blue);
    const double pictureDpi = Torvel3SymbolManager::instance().symbol(33).logicalDpiX();
    // The painter's device at 200 dpi.
    const double imageDpi = 200;
    struct Case
    {
        quint8 mode;
        double contextDpi, dpiScale, effectiveDpi;
    };
    // In the second row the scale of 2 must leave the 144 dpi alone. In the last two rows the
    // context's 300 dpi must not affect the square, only the pen.
    const Case cases[] = {
        {render::Context::ContextResolution, 72, 1, 72},
        {render::Context::ContextResolution, 144, 2, 144},
        {render::Context::DeviceResolution, 72, 1, 72 * imageDpi / pictureDpi},
        {render::Context::ScaledReference, 300, 0.5, pictureDpi * 0.5},
        {render::Context::LogicalResolution, 300, 0.25, imageDpi * 0.25},
    };
    for (const Case &c : cases) {
        // For the second row the square takes 0.49 * 30 * 144 / 72 = 29.4 pixels before the factor
        // 200 / pictureDpi, and the pen adds 1 + 60 * 0.0625 = 4.75.
        const double expected = 0.49 * 30 * c.effectiveDpi / 72 * imageDpi / pictureDpi + 1 + 30 * c.contextDpi / 72 * 0.0625;
        const int width = inked(draw(style, c.mode, c.contextDpi, c.dpiScale, true, imageDpi)).width();
        EXPECT_NEAR(width, expected, 2.5) << int(c.mode);
    }
}

TEST_F(Symbols3, DrawingLeavesThePainterAsItWas)
{
    QImage image(50, 50, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    // With an offset in place, a transform that was merely reset to the identity would not pass as
    // restored.
    painter.translate(3, 4);
    const QTransform before = painter.transform();
    render::Context ctx(&painter, nullptr, 96);
    Torvel3SymbolStyle(20, 36, Qt::red).drawPoint(QPointF(20, 20), ctx);
    EXPECT_EQ(painter.transform(), before);
    EXPECT_FALSE(painter.testRenderHint(QPainter::Antialiasing));
    // The second run starts with the hint on, so drawing has to bring back the former state and
    // not just switch the hint off.
    painter.setRenderHint(QPainter::Antialiasing);
    Torvel3SymbolStyle(20, 36, Qt::red).drawPoint(QPointF(20, 20), ctx);
    EXPECT_TRUE(painter.testRenderHint(QPainter::Antialiasing));
}

TEST_F(Symbols3, ArchiveKeepsUnclampedValues)
{
    // Loading must not go through setPointSize(), which would turn 500 into 240.
    const Torvel3SymbolStyle style(500, 70, QColor(1, 2, 3));
    const auto back = norvia::testing::throughTextArchive<Torvel3SymbolStyle>(style);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->pointSize(), 500);
    EXPECT_EQ(back->symbol(), 70);
    EXPECT_EQ(back->color(), QColor(1, 2, 3));

    // Keys absent from the archive leave the object's present values: size 9 and red survive while
    // the symbol goes from 33 to 40.
    QString partial = "symbol : 40\n";
    QTextStream partialStream(&partial);
    serialization::TextInputArchive partialArchive(partialStream);
    Torvel3SymbolStyle loaded(9, 33, Qt::red);
    loaded.load(partialArchive, 0);
    EXPECT_EQ(loaded.symbol(), 40);
    EXPECT_EQ(loaded.pointSize(), 9);
    EXPECT_EQ(loaded.color(), QColor(Qt::red));
}
