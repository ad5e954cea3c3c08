/*
 * Tests how a stroke pattern is previewed and how the colour button behaves, mostly by grabbing
 * widgets as images and counting or comparing pixels. The preview tests work the spin box, unit
 * list and grid box of the widget and then look at the frame it draws, where wavy samples lie
 * above straight ones and only the left half is antialiased. The button tests cover the painted
 * swatch, the scripted colour dialog and which setter sends a signal or causes a repaint. Repaints
 * arrive through the event loop, so it must run before they are counted.
 */
#include "../support/EditorTesting.h"

#include "ColorButton.h"
#include "TorvelStrokePatternWidget.h"
#include "TorvelStrokeStylePreview.h"
#include "TorvelStrokeStyleWidget.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QSignalSpy>
#include <QTest>

using namespace editor_testing;
using norvia::StrokePattern;
using norvia::TorvelStrokePattern;

namespace {

std::unique_ptr<TorvelStrokePattern> solidLine()
{
    auto pattern = std::make_unique<TorvelStrokePattern>();
    auto sub = std::make_shared<StrokePattern>();
    sub->line->enabled = true;
    pattern->addSubPattern(sub);
    return pattern;
}

class Preview
{
public:
    Preview()
    {
        widget.resize(400, 300);
        widget.show();
    }
    ~Preview() { widget.setPattern(nullptr); }

    QDoubleSpinBox *width() { return widget.findChild<QDoubleSpinBox *>("dsbWidth"); }
    QComboBox *unit() { return widget.findChild<QComboBox *>("cbUnit"); }
    QCheckBox *grid() { return widget.findChild<QCheckBox *>("cbShowGrid"); }
    TorvelStrokeStylePreview *frame() { return widget.findChild<TorvelStrokeStylePreview *>("preview"); }
    // RGB32 has no alpha channel, so grabbed images compare by colour alone.
    QImage grab() { return frame()->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    void chooseUnit(const QString &id)
    {
        // The list holds displayed names, not ids, so the entry is searched by the unit's name. A
        // name that is not found would give index -1 and leave the box without a unit.
        unit()->setCurrentIndex(unit()->findText(norvia::render::Unit::byId(id)->name()));
    }
    // The inside of the frame, without its border.
    QRect inside() { return frame()->rect().adjusted(3, 3, -3, -3); }

    TorvelStrokeStyleWidget widget;
};

TEST(Preview, WithoutAPatternTheTextIsShownIn20PointType)
{
    Preview preview;
    EXPECT_FALSE(preview.widget.isEnabled());
    const QImage image = preview.grab();
    // The text (in the disabled colour) spans what a 20-point font sets.
    const QRgb ground = image.pixel(5, 5);
    // Grows into the bounding box of the text: a null QRect united with a one-pixel rectangle
    // becomes that pixel. Only pixels more than 40 grey levels below the ground count, and the
    // outer 3 pixels are skipped because of the frame's border.
    QRect dark;
    for (int y = 3; y < image.height() - 3; ++y)
        for (int x = 3; x < image.width() - 3; ++x)
            if (qGray(image.pixel(x, y)) < qGray(ground) - 40)
                dark |= QRect(x, y, 1, 1);
    QFont font{QString()};
    font.setPointSize(20);
    const QFontMetrics metrics(font);
    const int advance = metrics.horizontalAdvance(QStringLiteral("Нет предпросмотра"));
    ASSERT_FALSE(dark.isEmpty());
    // The advance includes the blank space beside the outer letters, the measured box only ink,
    // hence the tenth of tolerance.
    EXPECT_NEAR(dark.width(), advance, advance * 0.1);
    EXPECT_NEAR(dark.center().x(), image.width() / 2, 3);
    EXPECT_NEAR(dark.center().y(), image.height() / 2, metrics.height() / 2);
}

TEST(Preview, GridBoxFollowsTheWidth)
{
    Preview preview;
    const auto pattern = solidLine();
    preview.widget.setPattern(pattern.get());
    EXPECT_TRUE(preview.widget.isEnabled());
    EXPECT_EQ(preview.width()->value(), 1);
    EXPECT_EQ(preview.unit()->currentText(), norvia::render::Unit::pixel().name());
    EXPECT_EQ(preview.unit()->count(), norvia::render::Unit::units().size());
    EXPECT_FALSE(preview.grid()->isEnabled());
    // The limit is 4 itself: 4 offers the grid, 3.99 takes it back.
    preview.width()->setValue(4);
    EXPECT_TRUE(preview.grid()->isEnabled());
    preview.width()->setValue(3.99);
    EXPECT_FALSE(preview.grid()->isEnabled());
}

TEST(Preview, GridOnlyWhenTheBoxIsEnabledAndChecked)
{
    Preview preview;
    const auto pattern = solidLine();
    preview.widget.setPattern(pattern.get());
    preview.width()->setValue(3.99);
    const QImage plain = preview.grab();
    preview.grid()->setChecked(true); // checked, but disabled
    EXPECT_FALSE(preview.widget.showGrid());
    EXPECT_EQ(preview.grab(), plain);

    preview.width()->setValue(8);
    // The box was still checked when the width of 8 enabled it again, so this image already has
    // the grid.
    const QImage thick = preview.grab();
    preview.grid()->setChecked(false);
    const QImage thickPlain = preview.grab();
    preview.grid()->setChecked(true);
    EXPECT_TRUE(preview.widget.showGrid());
    // Both areas keep clear of the border and of the middle. For an image 200 high, the bottom one
    // covers rows 101 to 196 and the top one rows 3 to 96.
    const QRect bottom(3, thick.height() / 2 + 1, thick.width() - 6, thick.height() / 2 - 4);
    const QRect top(3, 3, thick.width() - 6, thick.height() / 2 - 6);
    EXPECT_GT(countPixels(thick, bottom, isDark), countPixels(thickPlain, bottom, isDark) + 200);
    // Over the straight samples only.
    EXPECT_EQ(countPixels(thick, top, isDark), countPixels(thickPlain, top, isDark));
}

TEST(Preview, UnitSwitchKeepsTheDrawnWidth)
{
    Preview preview;
    const auto pattern = solidLine();
    preview.widget.setPattern(pattern.get());
    preview.width()->setValue(5);
    const QImage pixels = preview.grab();
    // Switching converts the number in the box, so the line keeps its drawn width and the images
    // match exactly. The loop ends on px, the unit it started from, and the 5 checked after it
    // shows that the round trip loses nothing to rounding.
    for (const char *id : {"pt", "mm", "px"}) {
        SCOPED_TRACE(id);
        preview.chooseUnit(id);
        EXPECT_EQ(preview.grab(), pixels);
    }
    EXPECT_DOUBLE_EQ(preview.widget.previewWidth().value(), 5);
    // Whether a grid is offered depends on the number shown: 4 px are 3 pt.
    preview.width()->setValue(4);
    EXPECT_TRUE(preview.grid()->isEnabled());
    preview.chooseUnit("pt");
    EXPECT_DOUBLE_EQ(preview.width()->value(), 3);
    EXPECT_FALSE(preview.grid()->isEnabled());
}

TEST(Preview, SettingsRepaintButDoNotChangeThePattern)
{
    const auto pattern = solidLine();
    TorvelStrokePatternWidget page;
    page.show();
    page.setPattern(pattern.get());
    auto *widget = page.findChild<TorvelStrokeStyleWidget *>("styleWidget");
    QSignalSpy changed(&page, &TorvelStrokePatternWidget::patternChanged);
    QSignalSpy properties(widget, &TorvelStrokeStyleWidget::propertiesChanged);
    widget->findChild<QDoubleSpinBox *>("dsbWidth")->setValue(6);
    widget->findChild<QComboBox *>("cbUnit")->setCurrentIndex(1);
    widget->findChild<QCheckBox *>("cbShowGrid")->setChecked(true);
    widget->findChild<ColorButton *>("pbColor")->setColor(Qt::red);
    // One signal for each of the four settings: the unit switch, which also converts the number in
    // the width box, is announced once. None of them reaches patternChanged, as they belong to the
    // preview and not to the pattern.
    EXPECT_EQ(properties.size(), 4);
    EXPECT_EQ(changed.size(), 0);
    EXPECT_EQ(widget->previewColor(), QColor(Qt::red));
    page.setPattern(nullptr);
}

TEST(Preview, LeftHalfAntialiasedRightHalfNot)
{
    Preview preview;
    const auto pattern = solidLine();
    preview.widget.setPattern(pattern.get());
    preview.width()->setValue(3);
    const QImage image = preview.grab();
    const QRect inside = preview.inside();
    const int half = image.width() / 2;
    const QRect left(inside.left(), inside.top(), half - inside.left() - 2, inside.height());
    const QRect right(half + 2, inside.top(), inside.right() - half - 2, inside.height());
    EXPECT_GT(countPixels(image, left, isIntermediateGrey), 50);
    EXPECT_EQ(countPixels(image, right, isIntermediateGrey), 0);
    // An empty half would have no grey pixels either, so the line itself must be found there as
    // well.
    EXPECT_GT(countPixels(image, right, isDark), 200);
    // Wavy on top, straight below: the top rows hold dark pixels far from their middle.
    const int topMiddle = image.height() / 4;
    EXPECT_GT(countPixels(image, QRect(inside.left(), inside.top(), inside.width(), topMiddle / 2), isDark), 0);
    const int bottomMiddle = 3 * image.height() / 4;
    // At a height of 200 this band covers rows 104 to 143, above the straight line around row 150.
    // A wave down here would cross it.
    EXPECT_EQ(countPixels(image, QRect(inside.left(), image.height() / 2 + 4, inside.width(),
                                       bottomMiddle - image.height() / 2 - 10), isDark), 0);
}

// ColorButton ----------------------------------------------------------------

class PaintCounter : public QObject
{
public:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Counted before the button handles the event; the false below passes it on, so the button
        // still paints.
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
    int paints = 0;
};

bool isRed(QRgb rgb)
{
    return qRed(rgb) > 200 && qGreen(rgb) < 60 && qBlue(rgb) < 60;
}

TEST(ColorButton, FillsItsInsetRectangleWhileEnabled)
{
    ColorButton button(nullptr, Qt::red);
    button.resize(80, 24);
    const QImage image = button.grab().toImage();
    // The corners are inclusive: columns 11 to 68 and rows 4 to 19 make 58 by 16, or 928 pixels,
    // inset by 11 at the sides and 4 above and below. The same count over the whole image proves
    // that no red lies outside.
    const QRect swatch(QPoint(11, 4), QPoint(68, 19));
    EXPECT_EQ(countPixels(image, swatch, isRed), swatch.width() * swatch.height());
    EXPECT_EQ(countPixels(image, image.rect(), isRed), swatch.width() * swatch.height());
}

TEST(ColorButton, OutlinesItWhileDisabled)
{
    ColorButton button(nullptr, Qt::red);
    button.resize(80, 24);
    button.setEnabled(false);
    const QImage image = button.grab().toImage();
    const QRect swatch(QPoint(11, 4), QPoint(68, 19));
    // The four corners belong to two sides each, so 4 is taken off: 116 + 32 - 4 = 144.
    const int border = 2 * swatch.width() + 2 * swatch.height() - 4;
    EXPECT_EQ(countPixels(image, image.rect(), isRed), border);
    EXPECT_TRUE(isRed(image.pixel(11, 4)));
    EXPECT_TRUE(isRed(image.pixel(68, 19)));
    EXPECT_FALSE(isRed(image.pixel(30, 12)));
}

TEST(ColorButton, ColourDialog)
{
    QWidget parent;
    ColorButton button(&parent, Qt::black);
    QSignalSpy changed(&button, &ColorButton::colorChanged);
    {
        // Cancelled: nothing.
        const ScriptedDialogs dialogs({Reply::modal(QDialog::Rejected)});
        button.click();
    }
    EXPECT_EQ(changed.size(), 0);
    EXPECT_EQ(button.color(), QColor(Qt::black));
    {
        const QColor translucent(10, 20, 30, 40);
        // The action runs before the reply is returned, so the colour is already set in the dialog
        // when it counts as accepted. A failed ASSERT leaves only this lambda.
        const ScriptedDialogs dialogs({Reply::modal(QDialog::Accepted, [&] {
            auto *dialog = parent.findChild<QColorDialog *>();
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->windowTitle(), QString("Choose color"));
            EXPECT_TRUE(dialog->testOption(QColorDialog::ShowAlphaChannel));
            dialog->setCurrentColor(translucent);
        })});
        button.click();
        ASSERT_EQ(changed.size(), 1);
        EXPECT_EQ(changed[0][0].value<QColor>(), translucent);
        EXPECT_EQ(button.color(), translucent);
    }
}

TEST(ColorButton, SameColourAgainEmitsOnceAndDoesNotRepaint)
{
    ColorButton button(nullptr, Qt::blue);
    button.resize(80, 24);
    button.show();
    // Lets the first paint after show() pass before counting starts.
    QApplication::processEvents();
    PaintCounter counter;
    button.installEventFilter(&counter);
    QSignalSpy changed(&button, &ColorButton::colorChanged);
    // An equal colour is still announced; it just causes no repaint.
    button.setColor(Qt::blue);
    QApplication::processEvents();
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(counter.paints, 0);
    button.setColor(Qt::green);
    QApplication::processEvents();
    EXPECT_EQ(changed.size(), 2);
    EXPECT_GT(counter.paints, 0);
    // Quietly: no signal, no repaint.
    const int paints = counter.paints;
    button.setColorQuietly(Qt::red);
    QApplication::processEvents();
    EXPECT_EQ(changed.size(), 2);
    EXPECT_EQ(counter.paints, paints);
    EXPECT_EQ(button.color(), QColor(Qt::red));
}

} // namespace
