/*
 * Works the fill style page through its buttons, check box and pattern list and compares the brush
 * it gives back. Brush patterns are loaded once, before the first page is built. Most tests load a
 * brush, operate the named child widgets and read the page's style again. Results are checked as a
 * MapBasic clause, as an OGR string or by the ground colour, whose alpha decides whether the
 * ground counts as transparent.
 */
#include <norvia/tabgui/FillStyleWidget.h>

#include "../support/UserActions.h"

#include <norvia/gui/ColorButton.h>
#include <norvia/gui/DialogAnswerer.h>
#include <norvia/style/MapBasicStyleTranslator.h>
#include <norvia/stylemodels/PatternStyleModels.h>
#include <norvia/style/TorvelLineStyle.h>

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QDir>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace norvia;
using norvia::testing::chooseColour;

namespace {

QColor withAlpha(QColor colour, int alpha)
{
    colour.setAlpha(alpha);
    return colour;
}

std::shared_ptr<TorvelFillStyle> brush(int number, const QColor &colour, const QColor &ground)
{
    return std::make_shared<TorvelFillStyle>(number, colour, ground);
}

// What a user does on the page, in this order.
struct Actions
{
    int sample;          // fill number chosen in the picker; 0: none
    QColor colour;       // invalid: none
    // A click and not a target state: it makes an opaque ground transparent and a transparent one
    // opaque, depending on the brush loaded before.
    bool clickTransparent;
    QColor ground;       // invalid: none
};

class FillStyleWidgetTest : public ::testing::Test
{
protected:
    // Runs before the first fixture object exists. The page is a member of the fixture, so its
    // constructor already finds the patterns.
    static void SetUpTestSuite()
    {
        TorvelFillStyleManager::instance().reloadFillStyles(QDir(QStringLiteral(":/TorvelStyles/Brush")));
    }

    template <class T>
    T *child(const char *name) const
    {
        return norvia::testing::namedChild<T>(page, QString::fromLatin1(name));
    }

    void chooseSample(int number)
    {
        SCOPED_TRACE(number);
        // The red and white here only serve to build a brush for the look-up. They must not reach
        // the edited style, which the case that keeps both colours checks.
        norvia::testing::chooseSample(page, page.model()->indexFromItem(brush(number, Qt::red, Qt::white)));
    }

    // The order matters: the ground button is disabled while the ground is transparent, so the
    // check box has to be clicked before a ground colour can be chosen. Fields with 0, false or an
    // invalid colour are skipped.
    void act(const Actions &a)
    {
        if (a.sample)
            chooseSample(a.sample);
        if (a.colour.isValid())
            chooseColour(child<gui::ColorButton>("colorButton"), a.colour);
        if (a.clickTransparent)
            child<QCheckBox>("transparentFill")->click();
        if (a.ground.isValid())
            chooseColour(child<gui::ColorButton>("bgColorButton"), a.ground);
    }

    // Null when the page holds no style or one that is not a fill.
    std::shared_ptr<TorvelFillStyle> edited() const { return std::dynamic_pointer_cast<TorvelFillStyle>(page.style()); }

    FillStyleWidget page;
};

} // namespace

TEST_F(FillStyleWidgetTest, UserEditsGiveTheExpectedBrush)
{
    // A default-constructed QColor is invalid, which act() takes as no choice.
    const QColor none;
    // The clause writes colours as decimal RGB: red is 0xFF0000 or 16711680, green 65280, blue 255
    // and yellow 16776960. A transparent ground is left out, so "Brush (8, 16711680)" has two
    // numbers and the same brush on blue has three.
    const struct {
        const char *name;
        std::shared_ptr<TorvelFillStyle> start;
        Actions actions;
        QString clause;
        QString ogr;
    } cases[] = {
        {"sample and colour on a transparent ground", brush(2, Qt::black, Qt::transparent), {8, Qt::red, false, none},
         "Brush (8, 16711680)", "BRUSH(fc:#ff0000,id:\"torvel-brush-8\")"},
        {"opaque blue ground", brush(8, Qt::red, Qt::transparent), {0, none, true, Qt::blue},
         "Brush (8, 16711680, 255)", "BRUSH(fc:#ff0000,bc:#0000ff,id:\"torvel-brush-8\")"},
        {"ground made transparent", brush(5, Qt::red, Qt::blue), {0, none, true, none},
         "Brush (5, 16711680)", "BRUSH(fc:#ff0000,id:\"torvel-brush-5\")"},
        {"sample keeps both colours", brush(2, Qt::green, Qt::yellow), {12, none, false, none},
         "Brush (12, 65280, 16776960)", "BRUSH(fc:#00ff00,bc:#ffff00,id:\"torvel-brush-12\")"},
        {"half transparent ground made opaque", brush(3, Qt::red, withAlpha(Qt::blue, 128)), {0, none, true, none},
         "Brush (3, 16711680, 255)", "BRUSH(fc:#ff0000,bc:#0000ff,id:\"torvel-brush-3\")"},
    };
    const MapBasicStyleTranslator translator{render::StyleTranslationRules(0)};
    for (const auto &c : cases) {
        page.setStyle(c.start);
        act(c.actions);
        const auto result = edited();
        ASSERT_TRUE(result) << c.name;
        EXPECT_EQ(translator.stringFromStyle(result).trimmed(), c.clause) << c.name;
        EXPECT_EQ(result->toOgrString(), c.ogr) << c.name;
        // The page has to give back an object of its own, as the caller's brush may be in use
        // elsewhere and must not change with the edits.
        EXPECT_NE(result.get(), c.start.get()) << c.name;
    }
}

TEST_F(FillStyleWidgetTest, AlphaBelowOpaqueLoadsAsTransparent)
{
    auto *transparent = child<QCheckBox>("transparentFill");
    auto *ground = child<gui::ColorButton>("bgColorButton");
    // Only 255 counts as opaque. The value 254 tests the border, since one step below full alpha
    // already loads as transparent.
    const struct {
        int alpha;
        bool transparent;
    } cases[] = {{0, true}, {128, true}, {254, true}, {255, false}};
    for (const auto &c : cases) {
        page.setStyle(brush(3, Qt::red, withAlpha(QColor(10, 20, 30), c.alpha)));
        EXPECT_EQ(transparent->isChecked(), c.transparent) << c.alpha;
        // A ground colour can be chosen only while the ground is opaque, so the button is enabled
        // exactly when the box is not checked.
        EXPECT_EQ(ground->isEnabled(), !c.transparent) << c.alpha;
    }
    page.setStyle(brush(3, Qt::red, withAlpha(QColor(10, 20, 30), 128)));
    // The first click makes the half transparent ground fully opaque and the second makes it fully
    // transparent. The red, green and blue parts survive both, while the alpha of 128 is not
    // brought back.
    transparent->click();
    EXPECT_EQ(edited()->bgColor(), QColor(10, 20, 30, 255));
    EXPECT_TRUE(ground->isEnabled());
    transparent->click();
    EXPECT_EQ(edited()->bgColor(), QColor(10, 20, 30, 0));
    EXPECT_FALSE(ground->isEnabled());
}

TEST_F(FillStyleWidgetTest, ColourReadOnlyDisablesOnlyTheColourButtons)
{
    page.setStyle(brush(3, Qt::red, Qt::blue));
    page.setProperties({{gui::StyleWidget::colorReadOnlyKey, true}});
    EXPECT_FALSE(child<gui::ColorButton>("colorButton")->isEnabled());
    EXPECT_FALSE(child<gui::ColorButton>("bgColorButton")->isEnabled());
    EXPECT_TRUE(child<QPushButton>("styleButton")->isEnabled());
    EXPECT_TRUE(child<QCheckBox>("transparentFill")->isEnabled());
    // An empty set of properties lifts the restriction again, so a missing key has to count as
    // false.
    page.setProperties({});
    EXPECT_TRUE(child<gui::ColorButton>("colorButton")->isEnabled());
    EXPECT_TRUE(child<gui::ColorButton>("bgColorButton")->isEnabled());
}

TEST_F(FillStyleWidgetTest, PageStateAndNames)
{
    EXPECT_EQ(page.widgetName(), QString("Настройка стиля заливки"));
    EXPECT_EQ(page.objectName(), QString("FillStyleWidget"));
    EXPECT_EQ(page.model()->rowCount(), TorvelFillStyleManager::instance().idList().size());
    page.setStyle(brush(3, Qt::red, Qt::blue), true);
    EXPECT_FALSE(page.isEnabled());
    EXPECT_FALSE(child<QPushButton>("styleButton")->icon().isNull());
    // A line style is not a fill, so the page ends up without a style. Choosing a colour
    // afterwards must not create one.
    page.setStyle(std::make_shared<TorvelLineStyle>());
    EXPECT_FALSE(page.style());
    chooseColour(child<gui::ColorButton>("colorButton"), Qt::green);
    EXPECT_FALSE(page.style());

    TorvelFillStyleManager empty;
    page.setPatternManager(&empty);
    EXPECT_EQ(page.model()->rowCount(), 0);
}
