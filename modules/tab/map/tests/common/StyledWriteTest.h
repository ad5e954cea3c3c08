/*
 * Gives each test a coordinate system made from the non-earth clause, and supplies short builders
 * for the pens, brushes and symbols that tests write. Pen patterns are loaded once for the whole
 * suite, before any style is built from a pen. areaStyle() then joins a pen and a brush into one
 * polygon style.
 */
#pragma once
// The fixture of the tests that write styled objects into the shells'
// non-earth system, and the style definitions they write.

#include "../../../../coordinate-systems/tests/support/ShippedFactory.h"
#include "WriteSupport.h"

#include <norvia/mimap/ToolBlock.h>
#include <norvia/style/TorvelFillStyle.h>
#include <norvia/style/TorvelLineStyle.h>
#include <norvia/style/TorvelPatternManager.h>
#include <norvia/style/TorvelPolygonStyle.h>

#include <QDir>

#include <memory>

namespace norvia::testing {

class StyledWriteTest : public cs::testing::ShippedFactoryTest
{
protected:
    // Pens keep their pattern numbers only when the patterns are known.
    static void SetUpTestSuite()
    {
        TorvelPatternManager::instance().reloadPatterns(QDir(QStringLiteral(":/TorvelStyles/Pen")));
    }

    void SetUp() override
    {
        // The base fixture is set up first, before its factory is used to build the system.
        cs::testing::ShippedFactoryTest::SetUp();
        system = factory().createFromPrj(NonEarthClause);
        ASSERT_TRUE(system);
    }

    std::shared_ptr<cs::CoordSystem> system;
};

inline mimap::TABPenDef penDef(int width, int pattern, int color)
{
    mimap::TABPenDef pen;
    // The narrowing casts keep only the low byte, so a width of 300 would become 44; pass values
    // from 0 to 255.
    pen.pixelWidth = uint8_t(width);
    pen.linePattern = uint8_t(pattern);
    pen.rgbColor = color;
    return pen;
}

inline mimap::TABBrushDef brushDef(int pattern, int fg, int bg)
{
    mimap::TABBrushDef brush;
    brush.fillPattern = uint8_t(pattern);
    brush.rgbFGColor = fg;
    brush.rgbBGColor = bg;
    return brush;
}

inline mimap::TABSymbolDef symbolDef(int number, int size, int color)
{
    mimap::TABSymbolDef def;
    // Number and size are stored in 16 bits, so both have to stay within -32768..32767.
    def.symbolNo = int16_t(number);
    def.pointSize = int16_t(size);
    def.rgbColor = color;
    return def;
}

inline std::shared_ptr<TorvelPolygonStyle> areaStyle(const mimap::TABPenDef &pen, const mimap::TABBrushDef &brush)
{
    return std::make_shared<TorvelPolygonStyle>(std::make_shared<TorvelLineStyle>(pen),
                                                std::make_shared<TorvelFillStyle>(brush));
}

} // namespace norvia::testing
