// Style words of the object converter: font-symbol flags and angles, font
// names in the tool table, text attributes and the one-byte tool fields.

#include <norvia/map/ObjConverterStyles.h>

#include <norvia/Logger.h>
#include <norvia/style/FontSymbolStyle.h>
#include <norvia/style/TorvelTextStyleData.h>
#include <norvia/utils/Exceptions.h>

#include <QTextCodec>

#include <gtest/gtest.h>

#include <cstring>

using namespace norvia;
using namespace norvia::map;
using namespace norvia::mimap;

namespace {

TEST(FontSymbolWords, FlagsAndAngles)
{
    FontSymbolStyle style;
    EXPECT_EQ(fontSymbolFlags(style), 0);
    style.setBold(true);
    style.setShadow(true);
    style.setOutline(render::PointStyle::OutlineType(2));
    // Bold and shadow together give 0x21 and outline type 2 adds 0x200. Type 1 below has to
    // replace that bit with 0x10, not join it.
    EXPECT_EQ(fontSymbolFlags(style), 0x221);
    // Outline type 2 sits above the low byte and is lost there, while type 1 would be kept.
    EXPECT_EQ(fontSymbolFlags(style) & 0xFF, 0x21) << "the multipoint block keeps the low byte";
    style.setOutline(render::PointStyle::OutlineType(1));
    EXPECT_EQ(fontSymbolFlags(style), 0x31);

    // Full turns are removed, so 370 gives 10 degrees or 100 tenths and 720 gives 0. Negative
    // angles keep their sign, and halves round away from zero.
    const std::pair<double, int> angles[] = {{370, 100}, {-30, -300}, {12.25, 123}, {-12.25, -123}, {12.24, 122},
                                             {720, 0}};
    for (const auto &[degrees, tenths] : angles)
        EXPECT_EQ(symbolAngleTenths(degrees), tenths) << degrees;
}

TEST(FontDefinition, CutAtCharacterBoundary)
{
    struct Case
    {
        const char *codec; // null: UTF-8
        QString name;
        QByteArray stored;
    };
    const QString cyrillic16 = QString::fromUtf8("Абвгдежзийклмноп"); // 32 bytes in UTF-8
    const QString cyrillic40 = cyrillic16 + cyrillic16 + cyrillic16.left(8);
    // At most 31 bytes are kept, and no character is split. Sixteen two-byte letters need 32
    // bytes, so 15 remain with 30 bytes; a leading "x" fills the 31st. After 29 letters the
    // four-byte emoji no longer fits and is dropped whole, along with the "b" behind it. A
    // one-byte codec keeps 31 letters.
    const Case cases[] = {
        {nullptr, "Arial", "Arial"},
        {nullptr, QString(40, 'x'), QByteArray(31, 'x')},
        {nullptr, cyrillic16, cyrillic16.left(15).toUtf8()},
        {nullptr, "x" + cyrillic16, ("x" + cyrillic16.left(15)).toUtf8()},
        {nullptr, QString(29, 'a') + QString::fromUtf8("😀b"), QByteArray(29, 'a')},
        {"Windows-1251", cyrillic40, QTextCodec::codecForName("Windows-1251")->fromUnicode(cyrillic40.left(31))},
    };
    for (const Case &c : cases) {
        const TABFontDef def = makeFontDef(c.codec ? QTextCodec::codecForName(c.codec) : nullptr, c.name);
        EXPECT_EQ(def.refCount, 0);
        EXPECT_EQ(QByteArray(def.fontName), c.stored) << c.name.toStdString();
        // strlen stops at the first zero, so the last byte is checked on its own.
        EXPECT_EQ(def.fontName[32], '\0');
        EXPECT_LE(std::strlen(def.fontName), 31u);
    }
}

TEST(TextAttributes, AlignmentSpacingAndCallout)
{
    struct Case
    {
        Qt::Alignment alignment;
        render::TextRenderer::LineSpace space;
        render::Callout::EndType pointer;
        int word;
    };
    // Centring in either direction gives 0x200, and left alignment adds no bit. The last two rows
    // set line spacing and a callout pointer together, so each word has to carry one bit for
    // either of them.
    const Case cases[] = {
        {Qt::AlignCenter, render::TextRenderer::Single, render::Callout::NoLine, 0x200},
        {Qt::AlignVCenter, render::TextRenderer::Single, render::Callout::NoLine, 0x200},
        {Qt::AlignRight, render::TextRenderer::Single, render::Callout::NoLine, 0x400},
        {Qt::AlignLeft, render::TextRenderer::Single, render::Callout::NoLine, 0},
        {Qt::AlignLeft, render::TextRenderer::OneAndHalf, render::Callout::ArrowLine, 0x4800},
        {Qt::AlignLeft, render::TextRenderer::Double, render::Callout::SimpleLine, 0x3000},
    };
    for (const Case &c : cases) {
        TorvelTextStyleData data;
        data.textRendererRef().setAlignment(c.alignment);
        data.textRendererRef().setLineSpace(c.space);
        data.setLinePointer(c.pointer);
        EXPECT_EQ(textAlignmentWord(data), c.word) << int(c.alignment);
    }
}

TEST(TextAttributes, FontStyleBits)
{
    TorvelTextStyleData data;
    // A reference into the data, so the later changes to the font show up in textFontStyle without
    // setting it again.
    QFont &font = data.textRendererRef().fontRef();
    // Bold begins at weight 58; 57 is the last weight stored as normal.
    font.setWeight(57);
    EXPECT_EQ(textFontStyle(data), 0);
    font.setWeight(58);
    EXPECT_EQ(textFontStyle(data), 0x1);
    font.setItalic(true);
    font.setUnderline(true);
    data.setShadow(true);
    data.textRendererRef().setCapital(true);
    data.textRendererRef().setLetterSpacing(true);
    data.textRendererRef().setTextBackground(render::TextRenderer::Box);
    EXPECT_EQ(textFontStyle(data), 0x1 | 0x2 | 0x4 | 0x20 | 0x100 | 0x400 | 0x800);
    data.textRendererRef().setTextBackground(render::TextRenderer::Halo);
    // Box and halo exclude each other: 0x200 has to replace the earlier 0x100, which the mask
    // 0x300 makes visible.
    EXPECT_EQ(textFontStyle(data) & 0x300, 0x200);
}

// Two ways to treat a value that does not fit a byte: an index that would point to another tool
// throws, while a size is cut to the nearest limit.
TEST(ToolFields, NeverWrapped)
{
    EXPECT_EQ(toolIndexByte(0, "pen"), 0);
    EXPECT_EQ(toolIndexByte(255, "pen"), 255);
    // The 256th pen must not become pen 0, nor a full table pen 255.
    EXPECT_THROW(toolIndexByte(256, "pen"), err::FunctionReturnsErrorCode);
    EXPECT_THROW(toolIndexByte(-1, "pen"), err::FunctionReturnsErrorCode);

    // The capture has to exist before the call whose warning it is to catch.
    norvia::log::LogCapture capture;
    EXPECT_EQ(clampedByte(300, "Font symbol size"), 255) << "300 must not become 44";
    EXPECT_TRUE(capture.contains(norvia::log::Level::Warning, "Font symbol size 300"));
    // Cut to the lower limit; plain narrowing would turn -4 into 252.
    EXPECT_EQ(clampedByte(-4, "Font symbol size"), 0);
    EXPECT_EQ(clampedByte(200, "Font symbol size"), 200);
}

} // namespace
