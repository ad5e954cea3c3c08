// The text style dialog, the text style page and the sample frame.

#include <norvia/tabgui/TextStylePreview.h>
#include <norvia/tabgui/TextStyleWidget.h>
#include <norvia/tabgui/TorvelTextStyleDataDialog.h>
#include <norvia/tabgui/TorvelTextStyleDataWidget.h>

#include <norvia/DefaultSettingsList.h>
#include <norvia/Logger.h>
#include <norvia/ServiceLocator.h>
#include <norvia/TypedSettings.h>
#include <norvia/gui/SpinBox.h>
#include <norvia/render/SimpleStyles.h>
#include <norvia/style/MapBasicStyleTranslator.h>
#include <norvia/style/TorvelPatternManager.h>
#include <norvia/testing/QtPrinters.h>
#include <norvia/testing/TestSupport.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace norvia;

namespace {

// Weight 75 is bold on Qt's 0 to 99 scale, which is why the tests below expect boldCheck to be
// checked. The size goes into the style data through setFontSize() and not through the font, so
// tests can vary it alone.
TorvelTextStyleData serifBold(double size = 12)
{
    TorvelTextStyleData data;
    data.textRendererRef().fontRef().setFamily(QStringLiteral("DejaVu Serif"));
    data.textRendererRef().fontRef().setWeight(75);
    data.textRendererRef().setColor(Qt::darkGreen);
    data.setFontSize(size);
    return data;
}

// Clicks 8 pixels from the left edge at half height, where a check box or radio button draws its
// indicator. The default click point is the widget's centre, which may miss the clickable part of
// a stretched button. A null button ends only this helper; the calling test goes on.
void clickIndicator(QAbstractButton *button)
{
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
}

class TextStyleEditors : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The pattern manager is a shared instance, so one load serves the whole suite.
        TorvelPatternManager::instance().reloadPatterns(QDir(QStringLiteral(":/TorvelStyles/Pen")));
    }
};

TEST_F(TextStyleEditors, DialogShowsNeitherSizeNorCallout)
{
    gui::TorvelTextStyleDataDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Настройка стиля текста"));
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowContextHelpButtonHint);
    // The dialog is never shown here, so isVisible() would be false for every child. isVisibleTo()
    // tells whether the child would appear along with the dialog.
    for (const char *name : {"sizePicker", "sizeLabel", "gbCallout", "gbCalloutStyle"})
        EXPECT_FALSE(dialog.findChild<QWidget *>(QString::fromLatin1(name))->isVisibleTo(&dialog)) << name;
    dialog.setTextStyleData(serifBold());
    // Loading data that carries a size must not bring the hidden parts back.
    for (const char *name : {"sizePicker", "gbCallout"})
        EXPECT_FALSE(dialog.findChild<QWidget *>(QString::fromLatin1(name))->isVisibleTo(&dialog)) << name;
}

TEST_F(TextStyleEditors, DialogChangeIgnoresTheSize)
{
    gui::TorvelTextStyleDataDialog dialog;
    dialog.setTextStyleData(serifBold(12));
    EXPECT_FALSE(dialog.textStyleDataHasChanged());
    // Goes past the dialog straight to its widget, so the baseline stays at size 12. The size 40
    // is returned by textStyleData() but does not count as a change.
    dialog.widget()->setTextStyleData(serifBold(40));
    EXPECT_FALSE(dialog.textStyleDataHasChanged());
    EXPECT_EQ(dialog.textStyleData().fontSize(), 40);
    // Shown first so that the layout has given the check box its geometry, from which the click
    // point is taken.
    dialog.show();
    clickIndicator(dialog.findChild<QAbstractButton *>(QStringLiteral("italicCheck")));
    EXPECT_TRUE(dialog.textStyleDataHasChanged());
}

TEST_F(TextStyleEditors, DialogEditableFollowsTheCaller)
{
    gui::TorvelTextStyleDataDialog dialog;
    dialog.setEditable(false);
    // Data set after the dialog was made read-only must still reach the disabled widget.
    dialog.setTextStyleData(serifBold());
    EXPECT_FALSE(dialog.widget()->isEnabled());
    EXPECT_TRUE(dialog.findChild<QCheckBox *>(QStringLiteral("boldCheck"))->isChecked());
    dialog.setEditable(true);
    EXPECT_TRUE(dialog.widget()->isEnabled());
}

TEST_F(TextStyleEditors, DialogComesBackInItsLastState)
{
    QSize saved;
    {
        gui::TorvelTextStyleDataDialog dialog;
        dialog.show();
        // Growing from the minimum size hint keeps the layout from clamping the request. The size
        // is read back only after pending events have run.
        dialog.resize(dialog.minimumSizeHint() + QSize(60, 40));
        QApplication::processEvents();
        saved = dialog.size();
        dialog.hide();
    }
    // Made after the first dialog is destroyed, so the size can only come from state kept outside
    // the dialog object.
    gui::TorvelTextStyleDataDialog again;
    EXPECT_NE(again.size(), QSize(240, 320));
    EXPECT_EQ(again.size(), saved);
}

TEST_F(TextStyleEditors, PageShowsTheStyleAndAnnouncesItTwice)
{
    TextStyleWidget page;
    EXPECT_EQ(page.widgetName(), QStringLiteral("Настройка стиля текста"));
    // The spy must exist before setStyle(), whose one call emits the signal twice.
    QSignalSpy changes(&page, &gui::StyleWidget::styleChanged);
    const auto style = std::make_shared<OverrideTorvelTextStyle>(serifBold());
    page.setStyle(style);
    EXPECT_EQ(changes.count(), 2);
    EXPECT_EQ(page.findChild<QComboBox *>(QStringLiteral("fontPicker"))->currentText(), QStringLiteral("DejaVu Serif"));
    EXPECT_TRUE(page.findChild<QCheckBox *>(QStringLiteral("boldCheck"))->isChecked());
    EXPECT_TRUE(page.isEnabled());
    // The page edits its own clone.
    EXPECT_NE(page.style().get(), style.get());
    EXPECT_TRUE(page.style()->isEqual(style.get()));
}

TEST_F(TextStyleEditors, EveryEditReachesThePageStyleBeforeItIsAnnounced)
{
    TextStyleWidget page;
    page.show();
    // Set before the connection is made, or the signals of setStyle() itself would add entries to
    // seen.
    page.setStyle(std::make_shared<OverrideTorvelTextStyle>(serifBold()));
    QStringList seen;
    // Reads the page's style while the signal is being delivered. If the page announced an edit
    // before storing it, the text of the previous state would be recorded.
    QObject::connect(&page, &gui::StyleWidget::styleChanged, &page, [&] {
        const auto *style = dynamic_cast<const OverrideTorvelTextStyle *>(page.style().get());
        seen << MapBasicStyleTranslator::textStringForStyleData(style->data());
    });
    clickIndicator(page.findChild<QAbstractButton *>(QStringLiteral("underlineCheck")));
    clickIndicator(page.findChild<QAbstractButton *>(QStringLiteral("rbAlignRight")));
    // The style number 5 is bold 1 plus underline 4, and 32768 is 0x008000, the RGB value of
    // Qt::darkGreen. The second click adds only the justification.
    EXPECT_EQ(seen, (QStringList{"Font (\"DejaVu Serif\", 5, 12, 32768)",
                                 "Font (\"DejaVu Serif\", 5, 12, 32768) Justify Right"}));
}

TEST_F(TextStyleEditors, ReadOnlyPageShowsItsData)
{
    TextStyleWidget page;
    page.setStyle(std::make_shared<OverrideTorvelTextStyle>(serifBold()), true);
    EXPECT_FALSE(page.isEnabled());
    EXPECT_TRUE(page.findChild<QCheckBox *>(QStringLiteral("boldCheck"))->isChecked());
    // Read-only belongs to each call, so a later editable style enables the page again.
    page.setStyle(std::make_shared<OverrideTorvelTextStyle>(serifBold()), false);
    EXPECT_TRUE(page.isEnabled());
}

TEST_F(TextStyleEditors, PageHidesTheSizeUnlessItsOptionsShowIt)
{
    TextStyleWidget page;
    auto *size = page.findChild<gui::Int32SpinBox *>(QStringLiteral("sizePicker"));
    EXPECT_FALSE(size->isVisibleTo(&page));
    EXPECT_FALSE(page.findChild<QGroupBox *>(QStringLiteral("gbCallout"))->isVisibleTo(&page));
    page.setStyle(std::make_shared<OverrideTorvelTextStyle>(serifBold()));
    EXPECT_FALSE(size->isVisibleTo(&page));
    page.setProperties({{QStringLiteral("showFontSize"), true}, {QStringLiteral("maxFontSize"), 72}});
    EXPECT_TRUE(size->isVisibleTo(&page));
    EXPECT_EQ(size->maximum(), 72);
}

TEST_F(TextStyleEditors, PageRefusesAnotherStyle)
{
    TextStyleWidget page;
    QSignalSpy changes(&page, &gui::StyleWidget::styleChanged);
    // Capturing starts before the refused call, so that its warning is caught.
    const log::LogCapture capture;
    page.setStyle(std::make_shared<render::PointStyleImpl>());
    EXPECT_EQ(page.style(), nullptr);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_TRUE(capture.contains(log::Level::Warning, QStringLiteral("Попытка установить некорректный стиль")));
}

// The sample frame on a yellow ground.
class TextStylePreviewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        settings.setValue(DefaultSettingsList::MapBackgroundColor, QColor(Qt::yellow));
        // The settings are registered only while the preview is constructed, so it has to find
        // them there.
        serviceLocator.add<TypedSettings>(&settings);
        preview = std::make_unique<TextStylePreview>();
        serviceLocator.remove<TypedSettings>(&settings);
    }

    // The rectangle of every pixel that is not the ground.
    QRect paintedRect(const QSize &size)
    {
        preview->resize(size);
        const QImage image = preview->grab().toImage();
        // Starts as a null rectangle; uniting it with a pixel gives that pixel, and it stays empty
        // if nothing is painted.
        QRect painted;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y) != QColor(Qt::yellow))
                    painted |= QRect(x, y, 1, 1);
        return painted;
    }

    // Declared before the preview, so it is destroyed after it. The scratch directory keeps the
    // test away from real settings.
    TypedSettings settings{norvia::testing::newScratchDir() + "/settings.ini", nullptr};
    std::unique_ptr<TextStylePreview> preview;
};

TEST_F(TextStylePreviewTest, NoDataShowsNoPreview)
{
    const QRect painted = paintedRect(QSize(300, 120));
    EXPECT_FALSE(painted.isEmpty());
    // "NO PREVIEW", centred in the frame.
    EXPECT_NEAR(painted.center().x(), 150, 6);
    EXPECT_NEAR(painted.center().y(), 60, 6);
    EXPECT_GT(painted.width(), 100);
}

TEST_F(TextStylePreviewTest, SampleStaysInsideItsMargins)
{
    const TorvelTextStyleData data = serifBold();
    preview->setStyleData(&data);
    const QRect painted = paintedRect(QSize(300, 120));
    ASSERT_FALSE(painted.isEmpty());
    EXPECT_GE(painted.left(), 4);
    // right() is the last painted column: at most 295, leaving columns 296 to 299 free.
    EXPECT_LE(painted.right(), 300 - 4 - 1);
    EXPECT_GE(painted.top(), 3);
    EXPECT_LE(painted.bottom(), 120 - 3 - 1);
    // The sample keeps its proportions: its lines span the width.
    EXPECT_GT(painted.width(), 250);
    // The preview outlives this test body, so the address of the local data is withdrawn first.
    preview->setStyleData(nullptr);
}

TEST_F(TextStylePreviewTest, TooSmallForThreePointsShowsTheGroundOnly)
{
    const TorvelTextStyleData data = serifBold();
    preview->setStyleData(&data);
    // Margins of 3 pixels leave 14 - 6 = 8 for four lines, about 2 pixels each.
    EXPECT_TRUE(paintedRect(QSize(300, 14)).isEmpty());
    preview->setStyleData(nullptr);
}

TEST(TextStylePreviewText, FourLinesOfTheSample)
{
    const QStringList lines = TextStylePreview::text().split(QLatin1Char('\n'));
    // Must stop the test on a wrong count, as the lines are indexed next.
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], QStringLiteral("АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ "));
    EXPECT_EQ(lines[1], lines[0].toLower());
    EXPECT_EQ(lines[2], QStringLiteral("0123456789 "));
    EXPECT_EQ(lines[3], QStringLiteral("!@#$%^&*()_+~`"));
}

} // namespace
