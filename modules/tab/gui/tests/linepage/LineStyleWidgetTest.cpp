/*
 * Drives the line style page through its own child widgets, as a user would, and checks the pen it
 * gives back. A pen built by a helper goes in through setStyle, the fixture's actions change the
 * widgets, and the result is read from the page as a style, a MapBasic clause and an OGR string.
 * The page's samples come from a shared pattern manager, which is loaded once before the first
 * test. Further tests cover the limits of the width box, foreign styles and the sample picker, and
 * the last one samples the pixels of the preview widget.
 */
#include <norvia/tabgui/LineStyleWidget.h>

#include "../support/UserActions.h"

#include <norvia/DefaultSettingsList.h>
#include <norvia/ServiceLocator.h>
#include <norvia/TypedSettings.h>
#include <norvia/gui/ColorButton.h>
#include <norvia/gui/DialogAnswerer.h>
#include <norvia/gui/SpinBox.h>
#include <norvia/style/MapBasicStyleTranslator.h>
#include <norvia/stylemodels/PatternStyleModels.h>
#include <norvia/style/TorvelFillStyle.h>
#include <norvia/style/TorvelPatternManager.h>
#include <norvia/tabgui/LineStylePreview.h>
#include <norvia/testing/TestSupport.h>

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cmath>

using namespace norvia;
using norvia::testing::chooseColour;

namespace {

// These are references to the shared unit objects, not copies, because the tests below compare
// units by address.
const render::Unit &px = render::Unit::pixel();
const render::Unit &pt = render::Unit::point();
const render::Unit &mm = render::Unit::millimeter();

// With crossroad set, the pattern is written with 128 added in the cases below: number 5 becomes
// 133.
std::shared_ptr<TorvelLineStyle> pen(const render::Unit &unit, double width, int number, const QColor &colour,
                                     bool crossroad = false)
{
    return std::make_shared<TorvelLineStyle>(render::UnitValue(unit, width), PatternCode::fromNumber(number, crossroad),
                                             colour);
}

// What a user does on the page, in this order.
struct Actions
{
    int sample;           // pattern number chosen in the picker; 0: none
    QColor colour;        // chosen in the colour dialog; invalid: none
    const char *typed;    // typed into the width box; null: nothing
    int unit;             // index chosen in the unit list; -1: none
    // A click toggles the box, so the result depends on the pen the page starts with.
    bool clickCrossroads;
};

class LineStyleWidgetTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Runs before any fixture is constructed, so the page of each test finds the patterns
        // already loaded.
        TorvelPatternManager::instance().reloadPatterns(QDir(QStringLiteral(":/TorvelStyles/Pen")));
    }

    template <class T>
    T *child(const char *name) const
    {
        return norvia::testing::namedChild<T>(page, QString::fromLatin1(name));
    }

    void chooseSample(int number)
    {
        SCOPED_TRACE(number);
        // The one-pixel black pen serves only to find the sample's index. Its width and colour do
        // not reach the edited pen: a green pen two pixels wide keeps both when sample 5 is
        // chosen.
        norvia::testing::chooseSample(page, page.model()->indexFromItem(pen(px, 1, number, Qt::black)));
    }

    void typeWidth(const QString &text)
    {
        auto *edit = child<gui::DoubleSpinBox>("sizeSpinBox")->findChild<QLineEdit *>();
        ASSERT_NE(edit, nullptr);
        edit->selectAll();
        // The whole text replaces the selection in a single edit, so the page does not see partial
        // values such as the 4 of 4.5.
        edit->insert(text);
    }

    // Performs the steps in the order of the fields. The sample comes before the width because the
    // pattern decides the smallest pixel width, and the unit comes last so that it converts the
    // width already typed.
    void act(const Actions &a)
    {
        if (a.sample)
            chooseSample(a.sample);
        if (a.colour.isValid())
            chooseColour(child<gui::ColorButton>("colorButton"), a.colour);
        if (a.typed)
            typeWidth(QString::fromUtf8(a.typed));
        if (a.unit >= 0)
            child<QComboBox>("unitValuePicker")->setCurrentIndex(a.unit);
        if (a.clickCrossroads)
            child<QCheckBox>("crossroads")->click();
    }

    // Null when the page holds no style, so callers check the result before using it.
    std::shared_ptr<TorvelLineStyle> edited() const { return std::dynamic_pointer_cast<TorvelLineStyle>(page.style()); }

    LineStyleWidget page;
};

} // namespace

TEST_F(LineStyleWidgetTest, UserEditsGiveTheExpectedPen)
{
    // Colours in the clauses are red * 65536 + green * 256 + blue, so pure red is 255 * 65536 =
    // 16711680. A point width is written as ten times the points plus 10, which turns 4.5 into 55.
    // Pixel widths stop at 7, and a width of 0 lasts only with pattern 1; the clause still writes
    // it as 1, while the OGR string keeps 0px.
    const struct {
        const char *name;
        std::shared_ptr<TorvelLineStyle> start;
        Actions actions;
        QString clause;
        QString ogr;
    } cases[] = {
        {"pattern, colour and width", pen(px, 1, 2, Qt::black), {5, Qt::red, "3", -1, false},
         "Pen (3, 5, 16711680)", "PEN(w:3px,c:#ff0000,id:\"torvel-pen-5\")"},
        {"points to pixels clamps to 7", pen(pt, 20, 2, Qt::black), {0, QColor(), nullptr, 0, false},
         "Pen (7, 2, 0)", "PEN(w:7px,c:#000000,id:\"torvel-pen-2\")"},
        {"invisible pen allows 0 pixels", pen(px, 1, 1, Qt::black), {0, QColor(), "0", -1, false},
         "Pen (1, 1, 0)", "PEN(w:0px,c:#000000,id:\"torvel-pen-1\")"},
        {"another sample raises 0 to 1", pen(px, 0, 1, Qt::black), {2, QColor(), nullptr, -1, false},
         "Pen (1, 2, 0)", "PEN(w:1px,c:#000000,id:\"torvel-pen-2\")"},
        {"a visible pen keeps at least 1 pixel", pen(px, 0, 2, Qt::black), {0, QColor(), nullptr, -1, false},
         "Pen (1, 2, 0)", "PEN(w:1px,c:#000000,id:\"torvel-pen-2\")"},
        {"sample keeps colour and crossroads", pen(px, 2, 2, Qt::green, true), {5, QColor(), nullptr, -1, false},
         "Pen (2, 133, 65280)", "PEN(w:2px,c:#00ff00,id:\"torvel-pen-133\")"},
        {"crossroads switched off", pen(px, 2, 5, Qt::black, true), {0, QColor(), nullptr, -1, true},
         "Pen (2, 5, 0)", "PEN(w:2px,c:#000000,id:\"torvel-pen-5\")"},
        {"crossroads switched on", pen(px, 2, 5, Qt::black), {0, QColor(), nullptr, -1, true},
         "Pen (2, 133, 0)", "PEN(w:2px,c:#000000,id:\"torvel-pen-133\")"},
        {"points typed", pen(pt, 3, 2, Qt::black), {0, QColor(), "4.5", -1, false},
         "Pen (55, 2, 0)", "PEN(w:4.5pt,c:#000000,id:\"torvel-pen-2\")"},
    };
    const MapBasicStyleTranslator translator{render::StyleTranslationRules(0)};
    for (const auto &c : cases) {
        page.setCrossroadsVisible(true);
        // One page serves all the cases, so setting the style must also replace whatever the
        // previous case left in the widgets.
        page.setStyle(c.start);
        act(c.actions);
        const auto result = edited();
        ASSERT_TRUE(result) << c.name;
        EXPECT_EQ(translator.stringFromStyle(result).trimmed(), c.clause) << c.name;
        EXPECT_EQ(result->toOgrString(), c.ogr) << c.name;
        // The page has to hand out a new pen and leave the caller's alone. This holds even for the
        // case without actions, where setting the style alone raises the width from 0 to 1.
        EXPECT_NE(result.get(), c.start.get()) << c.name;
    }
}

TEST_F(LineStyleWidgetTest, SpinBoxRangeFollowsUnitAndPattern)
{
    // Pixels are whole numbers up to 7, starting at 0 for pattern 1 and at 1 for pattern 2. The
    // other units run from 0.1 to 200 with one decimal. Millimetres are not in the unit list,
    // hence the index -1.
    const struct {
        const char *name;
        std::shared_ptr<TorvelLineStyle> start;
        double minimum, maximum;
        int decimals;
        int unitIndex;
    } cases[] = {
        {"pixels, invisible pen", pen(px, 1, 1, Qt::black), 0, 7, 0, 0},
        {"pixels, solid pen", pen(px, 1, 2, Qt::black), 1, 7, 0, 0},
        {"points", pen(pt, 1, 2, Qt::black), 0.1, 200, 1, 1},
        {"millimetres", pen(mm, 0.5, 2, Qt::black), 0.1, 200, 1, -1},
    };
    auto *box = child<gui::DoubleSpinBox>("sizeSpinBox");
    auto *units = child<QComboBox>("unitValuePicker");
    for (const auto &c : cases) {
        page.setStyle(c.start);
        EXPECT_DOUBLE_EQ(box->minimum(), c.minimum) << c.name;
        EXPECT_DOUBLE_EQ(box->maximum(), c.maximum) << c.name;
        EXPECT_EQ(box->decimals(), c.decimals) << c.name;
        EXPECT_EQ(units->currentIndex(), c.unitIndex) << c.name;
    }
}

TEST_F(LineStyleWidgetTest, PixelsSwitchedToPointsKeepOneDecimal)
{
    page.setStyle(pen(px, 2, 2, Qt::blue));
    child<QComboBox>("unitValuePicker")->setCurrentIndex(1);
    const auto result = edited();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->width().unit(), &pt);
    // The converted width is rounded to tenths. With a factor of 0.75, 2 pixels become 1.5 points.
    EXPECT_DOUBLE_EQ(result->width().value(), std::round(2 * px.conversion(pt) * 10) / 10);
    // Makes sure the converted width is not a whole number; otherwise the test could not tell
    // rounding to tenths from rounding to units.
    EXPECT_NE(result->width().value(), std::round(result->width().value()));
    EXPECT_EQ(result->color(), QColor(Qt::blue));
}

// A unit the list does not hold once reached the conversion as a null unit.
TEST_F(LineStyleWidgetTest, MillimetrePenKeepsItsWidth)
{
    page.setStyle(pen(mm, 0.5, 2, Qt::red));
    auto result = edited();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->width().unit(), &mm);
    EXPECT_DOUBLE_EQ(result->width().value(), 0.5);
    EXPECT_EQ(result->toOgrString(), "PEN(w:0.5mm,c:#ff0000,id:\"torvel-pen-2\")");
    QPixmap canvas(40, 40);
    canvas.fill(Qt::white);
    // Painting only has to finish with such a pen set; the pixels are not compared.
    page.render(&canvas);
}

TEST_F(LineStyleWidgetTest, PageNamesAndVisibility)
{
    EXPECT_EQ(page.widgetName(), QString("Настройка стиля линии"));
    EXPECT_EQ(page.objectName(), QString("LineStyleWidget"));
    auto *crossroads = child<QCheckBox>("crossroads");
    auto *preview = child<QGroupBox>("preview");
    // A child widget counts as visible only while its window is shown, so the page must be shown
    // before the checks below mean anything.
    page.show();
    EXPECT_FALSE(crossroads->isVisible());
    page.setCrossroadsVisible(true);
    EXPECT_TRUE(crossroads->isVisible());
    page.setPreviewVisible(false);
    EXPECT_FALSE(preview->isVisible());
    page.setPreviewVisible(true);
    EXPECT_TRUE(preview->isVisible());

    auto *colour = child<gui::ColorButton>("colorButton");
    page.setProperties({{gui::StyleWidget::colorReadOnlyKey, true}});
    EXPECT_FALSE(colour->isEnabled());
    // Leaving the key out lifts the restriction again, so the properties of an earlier call do not
    // linger.
    page.setProperties({});
    EXPECT_TRUE(colour->isEnabled());

    page.setStyle(pen(px, 1, 2, Qt::black), true);
    EXPECT_FALSE(page.isEnabled());
    page.setStyle(pen(px, 1, 2, Qt::black), false);
    EXPECT_TRUE(page.isEnabled());
}

TEST_F(LineStyleWidgetTest, ForeignStyleEmptiesThePageAndEditsChangeNothing)
{
    // A fill style is no pen, so the page ends up without a style. The edits below must neither
    // crash nor create one.
    page.setStyle(std::make_shared<TorvelFillStyle>(2, Qt::red, Qt::white));
    EXPECT_FALSE(page.style());
    chooseColour(child<gui::ColorButton>("colorButton"), Qt::red);
    typeWidth("3");
    child<QComboBox>("unitValuePicker")->setCurrentIndex(1);
    EXPECT_FALSE(page.style());
}

TEST_F(LineStyleWidgetTest, PickerConnectsOncePerOpening)
{
    page.setStyle(pen(px, 1, 2, Qt::black));
    int changes = 0;
    QObject::connect(&page, &gui::StyleWidget::styleChanged, [&changes] { ++changes; });
    // Answers both openings with an empty answer, so neither chooses a sample. It must exist
    // before the first click.
    const gui::ScopedDialogAnswerer cancel([](const gui::DialogRequest &) { return gui::DialogAnswer(); });
    child<QPushButton>("styleButton")->click();
    child<QPushButton>("styleButton")->click();
    // Sent after both openings have ended. A connection left over from either of them would change
    // the pen or raise the counter.
    emit page.picker().styleSelected(page.model()->index(0));
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(edited()->pattern().number(), 2);
}

TEST_F(LineStyleWidgetTest, SetPatternManagerRefillsTheSamples)
{
    EXPECT_EQ(page.model()->rowCount(), TorvelPatternManager::instance().idList().size());
    TorvelPatternManager empty;
    page.setPatternManager(&empty);
    EXPECT_EQ(page.model()->rowCount(), 0);
    // Puts the shared manager back while the empty one still exists, since the page outlives this
    // local object.
    page.setPatternManager(&TorvelPatternManager::instance());
    EXPECT_EQ(page.model()->rowCount(), TorvelPatternManager::instance().idList().size());
}

TEST_F(LineStyleWidgetTest, PreviewCrossesTheGroundInThePenColour)
{
    TypedSettings settings(norvia::testing::newScratchDir() + "/settings.ini", nullptr);
    settings.setValue(DefaultSettingsList::MapBackgroundColor, QColor(Qt::yellow));
    // The settings are registered only while the preview is constructed. The yellow ground seen
    // later shows that the colour is taken at that point and not looked up again when painting.
    serviceLocator.add<TypedSettings>(&settings);
    LineStylePreview preview;
    serviceLocator.remove<TypedSettings>(&settings);
    preview.resize(60, 40);

    const QImage empty = preview.grab().toImage();
    EXPECT_EQ(empty.pixelColor(30, 3), QColor(Qt::yellow));
    bool text = false;
    // Searches the middle row for any pixel that differs from the ground, so the test does not
    // depend on the font or on the exact place of the text.
    for (int x = 0; x < 60 && !text; ++x)
        text = empty.pixelColor(x, 20) != QColor(Qt::yellow);
    EXPECT_TRUE(text) << "NO PREVIEW";

    preview.setStyle(pen(px, 3, 2, Qt::red));
    const QImage crossed = preview.grab().toImage();
    // The lines run from corner to corner. In a 60 by 40 widget, (6, 4) and (6, 36) lie a tenth of
    // the way along the two diagonals and (30, 20) is where they cross, while (30, 5) is well away
    // from both.
    EXPECT_EQ(crossed.pixelColor(30, 20), QColor(Qt::red));
    EXPECT_EQ(crossed.pixelColor(6, 4), QColor(Qt::red));
    EXPECT_EQ(crossed.pixelColor(6, 36), QColor(Qt::red));
    EXPECT_EQ(crossed.pixelColor(30, 5), QColor(Qt::yellow));

    LineStylePreview unset;
    unset.resize(20, 20);
    unset.grab(); // painted with an invalid ground, no crash
}
