/*
 * Checks the polygon style page, which joins a line page and a fill page, and the preview that
 * paints a polygon style on a field of hexagons. The page works on a copy of the style it is given
 * and passes each half to its sub page. When a sub page reports an edit, its style becomes that
 * half of the polygon style and the page signals the change. The pen and brush patterns are loaded
 * into process-wide managers before the first page is built. The preview tests need no page and
 * check the geometry and single pixels instead.
 */
#include <norvia/tabgui/PolygonStyleWidget.h>

#include "../support/UserActions.h"

#include <norvia/DefaultSettingsList.h>
#include <norvia/ServiceLocator.h>
#include <norvia/TypedSettings.h>
#include <norvia/gui/ColorButton.h>
#include <norvia/gui/DialogAnswerer.h>
#include <norvia/style/MapBasicStyleTranslator.h>
#include <norvia/style/TorvelPatternManager.h>
#include <norvia/tabgui/FillStyleWidget.h>
#include <norvia/tabgui/LineStyleWidget.h>
#include <norvia/testing/TestSupport.h>

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QDir>
#include <QGroupBox>

#include <gtest/gtest.h>

#include <cmath>

using namespace norvia;
using norvia::testing::chooseColour;

namespace {

// With a transparent background the brush clause has no second colour, which is why the expected
// texts read Brush (2, colour).
std::shared_ptr<TorvelPolygonStyle> area(const QColor &line, const QColor &fill)
{
    return std::make_shared<TorvelPolygonStyle>(
        std::make_shared<TorvelLineStyle>(render::UnitValue(render::Unit::pixel(), 2), PatternCode(2), line),
        std::make_shared<TorvelFillStyle>(2, fill, Qt::transparent));
}

// The page is a plain member, so each test gets a new one, built after SetUpTestSuite() has loaded
// the patterns.
class PolygonStyleWidgetTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        TorvelPatternManager::instance().reloadPatterns(QDir(QStringLiteral(":/TorvelStyles/Pen")));
        TorvelFillStyleManager::instance().reloadFillStyles(QDir(QStringLiteral(":/TorvelStyles/Brush")));
    }

    // Both lookups go by object name and give null if the sub page is missing or renamed.
    LineStyleWidget *linePage() const { return page.findChild<LineStyleWidget *>("lineStyleWidget"); }
    FillStyleWidget *fillPage() const { return page.findChild<FillStyleWidget *>("fillStyleWidget"); }
    std::shared_ptr<TorvelPolygonStyle> edited() const
    {
        return std::dynamic_pointer_cast<TorvelPolygonStyle>(page.style());
    }

    PolygonStyleWidget page;
};

} // namespace

TEST_F(PolygonStyleWidgetTest, SubPageEditsReachThePolygonStyle)
{
    ASSERT_TRUE(linePage() && fillPage());
    // Colours are written as red * 65536 + green * 256 + blue: pure red is 255 * 65536 = 16711680,
    // green 255 * 256 = 65280 and blue 255. Each case also names the half that must stay as it
    // was.
    const MapBasicStyleTranslator translator{render::StyleTranslationRules(0)};
    const struct {
        const char *name;
        const char *button; // in the line page or the fill page
        bool inLinePage;
        QColor colour;
        QString pen;
        QString brush;
    } cases[] = {
        {"outline colour", "colorButton", true, Qt::red, "Pen (2, 2, 16711680)", "Brush (2, 255)"},
        {"area colour", "colorButton", false, Qt::green, "Pen (2, 2, 0)", "Brush (2, 65280)"},
    };
    for (const auto &c : cases) {
        const auto start = area(Qt::black, Qt::blue);
        const QString before = translator.stringFromStyle(start);
        page.setStyle(start);
        int changes = 0;
        // Connected after setStyle(), the counter sees nothing but the user's edit. The lambda
        // holds a reference to a variable of this loop pass, so it has to be disconnected before
        // the pass ends.
        const auto counter = QObject::connect(&page, &gui::StyleWidget::styleChanged, [&changes] { ++changes; });
        // Both sub pages have a child called colorButton, so the search must start from the right
        // one and not from the whole page.
        QWidget *sub = c.inLinePage ? static_cast<QWidget *>(linePage()) : fillPage();
        chooseColour(sub->findChild<gui::ColorButton *>(c.button), c.colour);
        QObject::disconnect(counter);
        const auto result = edited();
        ASSERT_TRUE(result) << c.name;
        // One chosen colour may be reported more than once, so the exact number of signals is left
        // open.
        EXPECT_GE(changes, 1) << c.name;
        const QString clause = translator.stringFromStyle(result);
        EXPECT_TRUE(clause.contains(c.pen)) << c.name << ": " << clause.toStdString();
        EXPECT_TRUE(clause.contains(c.brush)) << c.name << ": " << clause.toStdString();
        // The handed style is never edited.
        EXPECT_EQ(translator.stringFromStyle(start), before) << c.name;
    }
}

TEST_F(PolygonStyleWidgetTest, SubPagesEditClonesUntilTheyReport)
{
    const auto start = area(Qt::black, Qt::blue);
    page.setStyle(start);
    const auto result = edited();
    ASSERT_TRUE(result);
    EXPECT_NE(result.get(), start.get());
    // Keeping this pointer holds the first outline alive after the page replaces it, so its colour
    // can still be checked at the end.
    const auto periphery = result->peripheryStyle();
    EXPECT_NE(periphery.get(), linePage()->style().get());
    EXPECT_NE(result->areaStyle().get(), fillPage()->style().get());
    EXPECT_EQ(edited(), result);

    chooseColour(linePage()->findChild<gui::ColorButton *>("colorButton"), Qt::red);
    // The polygon style is the same object as before the edit, but its outline is now the line
    // page's own style. The earlier outline object keeps its black.
    EXPECT_EQ(edited(), result);
    EXPECT_EQ(result->peripheryStyle().get(), linePage()->style().get());
    EXPECT_EQ(std::dynamic_pointer_cast<TorvelLineStyle>(periphery)->color(), QColor(Qt::black));
}

TEST_F(PolygonStyleWidgetTest, ReadOnlyDisablesBothSubPages)
{
    page.setStyle(area(Qt::black, Qt::blue), true);
    EXPECT_FALSE(page.isEnabled());
    // A child counts as disabled whenever its parent is. The checks after the second setStyle()
    // therefore matter most: they show that neither sub page was left disabled by itself.
    EXPECT_FALSE(linePage()->isEnabled());
    EXPECT_FALSE(fillPage()->isEnabled());
    page.setStyle(area(Qt::black, Qt::blue), false);
    EXPECT_TRUE(page.isEnabled());
    EXPECT_TRUE(linePage()->isEnabled());
    EXPECT_TRUE(fillPage()->isEnabled());
}

TEST_F(PolygonStyleWidgetTest, InnerLinePageHidesSampleAndCrossroads)
{
    // Until the window is shown, isVisible() is false for each widget in it, and the two checks
    // for hidden parts would pass for the wrong reason. The visible fill page confirms that the
    // window is up.
    page.show();
    EXPECT_FALSE(linePage()->findChild<QGroupBox *>("preview")->isVisible());
    EXPECT_FALSE(linePage()->findChild<QCheckBox *>("crossroads")->isVisible());
    EXPECT_TRUE(fillPage()->isVisible());
    EXPECT_EQ(page.widgetName(), QString("Настройка стиля полигона"));
    EXPECT_EQ(page.objectName(), QString("PolygonStyleWidget"));

    page.setStyle(std::make_shared<TorvelLineStyle>());
    // A style of another kind leaves the page with none, and an edit in the line page must not
    // bring a polygon style into being.
    EXPECT_FALSE(page.style());
    chooseColour(linePage()->findChild<gui::ColorButton *>("colorButton"), Qt::red);
    EXPECT_FALSE(page.style());
}

TEST(PolygonStylePreview, HexagonsCoverTheFieldAndAHalfMore)
{
    PolygonStylePreview preview;
    preview.resize(100, 60);
    const QList<QPolygonF> map = preview.generateHexMap();
    ASSERT_EQ(map.size(), 4);
    // Centres stand 80 apart both ways. The second row, at y = 80, already lies beyond the field's
    // height of 60.
    const QPointF centres[] = {{0, 0}, {80, 0}, {0, 80}, {80, 80}};
    for (int i = 0; i < 4; ++i) {
        // Six corners and the first one again, which closes the outline.
        ASSERT_EQ(map[i].size(), 7) << i;
        EXPECT_EQ(map[i].first(), centres[i] + QPointF(38, 0)) << i;
        EXPECT_EQ(map[i].last(), map[i].first()) << i;
        // The expected angle has to use the same rounded divisor as the code. 60 / 57.3 is about
        // 1.04712 while a third of pi is about 1.04720, and EXPECT_DOUBLE_EQ would tell them
        // apart.
        const double a = 60 / 57.3;
        EXPECT_DOUBLE_EQ(map[i][1].x(), centres[i].x() + 38 * std::cos(a)) << i;
        EXPECT_DOUBLE_EQ(map[i][1].y(), centres[i].y() + 38 * std::sin(a)) << i;
    }
}

TEST(PolygonStylePreview, PaintsTheStyleOrOnlyTheGround)
{
    TypedSettings settings(norvia::testing::newScratchDir() + "/settings.ini", nullptr);
    settings.setValue(DefaultSettingsList::MapBackgroundColor, QColor(Qt::yellow));
    serviceLocator.add<TypedSettings>(&settings);
    PolygonStylePreview preview;
    // The preview has taken its ground colour while being constructed, so the settings can be
    // withdrawn at once. They are a local object and must not stay registered after this test.
    serviceLocator.remove<TypedSettings>(&settings);
    preview.resize(100, 60);

    const auto solid = area(Qt::black, Qt::red);
    preview.setStyle(solid);
    const QImage painted = preview.grab().toImage();
    // Inside the hexagon round (80, 0), drawn with y flipped: device (80, 60).
    EXPECT_EQ(painted.pixelColor(80, 50), QColor(Qt::red));

    // Each copy loses one half while the original stays whole. With either half missing the
    // preview paints nothing but the ground, not even the half that is left.
    const auto noOutline = std::make_shared<TorvelPolygonStyle>(*solid);
    noOutline->setPeripheryStyle(nullptr);
    const auto noArea = std::make_shared<TorvelPolygonStyle>(*solid);
    noArea->setAreaStyle(nullptr);
    for (const auto &style : {noOutline, noArea}) {
        preview.setStyle(style);
        const QImage ground = preview.grab().toImage();
        for (int x = 5; x < 95; x += 10) {
            for (int y = 5; y < 55; y += 10)
                ASSERT_EQ(ground.pixelColor(x, y), QColor(Qt::yellow)) << x << "," << y;
        }
    }
}
