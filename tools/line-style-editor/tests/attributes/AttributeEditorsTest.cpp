/*
 * Drives the attribute editors through their child controls, found by object name, and checks the
 * part they edit as well as the number of dataChanged() signals. The widgets write straight into
 * the part they were given, so each test declares the part before the widget and it outlives it.
 * Both directions are covered: a changed control must reach the part, while showing a part must
 * not alter it. Dialogs are answered by scripted replies.
 */
#include "../support/EditorTesting.h"

#include "BaseAttributesWidget.h"
#include "ColorButton.h"
#include "IntervalDialogs.h"
#include "MainLineWidget.h"
#include "OutlineWidget.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTableView>

using namespace editor_testing;
using norvia::render::Unit;

namespace {

// A wrong name is reported as a test failure and null is returned. EXPECT is used because the
// ASSERT macros need a function that returns void.
template <class T>
T *child(QWidget &widget, const char *name)
{
    T *found = widget.findChild<T *>(name);
    EXPECT_NE(found, nullptr) << name;
    return found;
}

TEST(AttributeEditors, RadioGroupsSwitchTheSourceAndTheControls)
{
    norvia::Line line;
    // Starting with both sources fixed makes the first click in each group a real change.
    line.useStyleColor = false;
    line.useStyleWidth = false;
    BaseAttributesWidget widget;
    widget.setAttributes(&line);
    QSignalSpy changed(&widget, &BaseAttributesWidget::dataChanged);
    EXPECT_TRUE(child<ColorButton>(widget, "pbColor")->isEnabled());
    EXPECT_TRUE(child<QDoubleSpinBox>(widget, "dsbWidth")->isEnabled());
    EXPECT_FALSE(child<QDoubleSpinBox>(widget, "dsbWidthMultiplier")->isEnabled());

    child<QRadioButton>(widget, "rbUseStyleColor")->click();
    EXPECT_TRUE(line.useStyleColor);
    EXPECT_FALSE(child<ColorButton>(widget, "pbColor")->isEnabled());
    child<QRadioButton>(widget, "rbUseFixedColor")->click();
    EXPECT_FALSE(line.useStyleColor);
    EXPECT_TRUE(child<ColorButton>(widget, "pbColor")->isEnabled());

    child<QRadioButton>(widget, "rbUseStyleWidth")->click();
    EXPECT_TRUE(line.useStyleWidth);
    EXPECT_TRUE(child<QDoubleSpinBox>(widget, "dsbWidthMultiplier")->isEnabled());
    EXPECT_FALSE(child<QDoubleSpinBox>(widget, "dsbWidth")->isEnabled());
    // The unit belongs to the fixed width, so it goes off together with it.
    EXPECT_FALSE(child<QComboBox>(widget, "cbUnit")->isEnabled());
    // Three clicks were made, but each one toggles two radio buttons, so extra signals are
    // tolerated and only the lower bound is checked.
    EXPECT_GE(changed.size(), 3);
}

TEST(AttributeEditors, ControlsWriteThePart)
{
    norvia::Line line;
    line.useStyleWidth = false;
    line.defaultWidth = norvia::render::UnitValue(Unit::pixel(), 4);
    BaseAttributesWidget widget;
    widget.setAttributes(&line);
    QSignalSpy changed(&widget, &BaseAttributesWidget::dataChanged);

    auto *units = child<QComboBox>(widget, "cbUnit");
    units->setCurrentIndex(units->findText(Unit::point().name()));
    // Units are compared by address: the combo box must give the shared point unit, not an equal
    // copy.
    EXPECT_EQ(line.defaultWidth.unit(), &Unit::point());
    // Switching the unit converts the number, so the width in device units is still 4.
    EXPECT_NEAR(line.defaultWidth.toDeviceUnits(), 4, 1e-9);
    // The box may round to two decimals, which is off by at most 0.005; the part keeps the exact
    // value.
    EXPECT_NEAR(child<QDoubleSpinBox>(widget, "dsbWidth")->value(), line.defaultWidth.value(), 0.005);
    child<QDoubleSpinBox>(widget, "dsbWidth")->setValue(6);
    EXPECT_EQ(line.defaultWidth, norvia::render::UnitValue(Unit::point(), 6));
    // No unit (index -1) changes nothing.
    units->setCurrentIndex(-1);
    EXPECT_EQ(line.defaultWidth, norvia::render::UnitValue(Unit::point(), 6));

    // The control shows transparency in percent, so 25 means an opacity of 1 - 0.25 = 0.75. The
    // slider has to follow the spin box.
    child<QSpinBox>(widget, "spinBox")->setValue(25);
    EXPECT_DOUBLE_EQ(line.opacity, 0.75);
    EXPECT_EQ(child<QSlider>(widget, "slTransparency")->value(), 25);
    child<QComboBox>(widget, "cbCapStyle")->setCurrentIndex(2);
    EXPECT_EQ(line.capStyle, Qt::RoundCap);
    child<QComboBox>(widget, "cbJoinStyle")->setCurrentIndex(1);
    EXPECT_EQ(line.joinStyle, Qt::MiterJoin);
    // The fixed width is in use here, so the multiplier box is disabled, but setting its value
    // from code still writes the part.
    child<QDoubleSpinBox>(widget, "dsbWidthMultiplier")->setValue(2.5);
    EXPECT_EQ(line.baseWidth, 2.5);
    child<ColorButton>(widget, "pbColor")->setColor(Qt::red);
    EXPECT_EQ(line.defaultColor, QColor(Qt::red));
    // One signal each for unit, width, transparency, cap, join, multiplier and colour. The cleared
    // unit adds none, and neither does the slider following the spin box.
    EXPECT_EQ(changed.size(), 7);
}

// Showing a part writes nothing back: values outside the controls' ranges
// or between their steps are kept, and nothing is announced.
TEST(AttributeEditors, ShowingAPartKeepsItsValues)
{
    norvia::Line line;
    line.dashOffset = -3;
    line.offset = 150;
    line.defaultWidth = norvia::render::UnitValue(Unit::pixel(), 150);
    line.baseWidth = 60;
    line.opacity = 0.333;
    line.capStyle = Qt::SquareCap;
    line.useStyleColor = false;
    MainLineWidget widget;
    // The spy is attached before setLine(), so it would catch signals sent while the controls are
    // being filled.
    QSignalSpy changed(&widget, &MainLineWidget::dataChanged);
    widget.setLine(&line);
    EXPECT_EQ(changed.size(), 0);
    EXPECT_EQ(line.dashOffset, -3);
    EXPECT_EQ(line.offset, 150);
    EXPECT_EQ(line.defaultWidth.value(), 150);
    EXPECT_EQ(line.baseWidth, 60);
    EXPECT_EQ(line.opacity, 0.333);
    // (1 - 0.333) * 100 is 66.7 and is shown as 66, cut rather than rounded. Writing that back
    // would turn the opacity into 0.34.
    EXPECT_EQ(child<QSpinBox>(widget, "spinBox")->value(), 66);
    EXPECT_EQ(child<QComboBox>(widget, "cbCapStyle")->currentIndex(), 1);
    // Enabled states as the slots would set them.
    EXPECT_TRUE(child<ColorButton>(widget, "pbColor")->isEnabled());
    // useStyleWidth was not set above, so these two lines rely on its default being true.
    EXPECT_TRUE(child<QDoubleSpinBox>(widget, "dsbWidthMultiplier")->isEnabled());
    EXPECT_FALSE(child<QDoubleSpinBox>(widget, "dsbWidth")->isEnabled());
}

TEST(AttributeEditors, OpacityAndCapStylesShown)
{
    norvia::Outline outline;
    outline.opacity = 1;
    outline.capStyle = Qt::MPenCapStyle; // none of the three
    OutlineWidget widget;
    widget.setOutline(&outline);
    EXPECT_TRUE(widget.isEnabled());
    EXPECT_EQ(child<QSlider>(widget, "slTransparency")->value(), 0);
    // A cap style missing from the list leaves the combo box without a selection instead of
    // showing a wrong one.
    EXPECT_EQ(child<QComboBox>(widget, "cbCapStyle")->currentIndex(), -1);
    widget.setOutline(nullptr);
    EXPECT_FALSE(widget.isEnabled());
    // An editor that was never given a line starts out disabled, just like one that was given
    // null.
    MainLineWidget none;
    EXPECT_FALSE(none.isEnabled());
}

TEST(AttributeEditors, DashPatternDialog)
{
    norvia::Line line;
    // The odd count is deliberate: the last dash has no gap after it.
    line.dashPattern = {4, 2, 1, 2, 3};
    MainLineWidget widget;
    widget.setLine(&line);
    QSignalSpy changed(&widget, &MainLineWidget::dataChanged);
    {
        // Cancelled after an edit: nothing.
        const ScriptedDialogs dialogs({Reply::modal(QDialog::Rejected, [&] {
            auto *table = widget.findChild<QTableView *>("tableView");
            ASSERT_NE(table, nullptr);
            // Five values in pairs make three rows: 4 and 2, 1 and 2, then 3 alone.
            EXPECT_EQ(table->model()->rowCount(), 3);
            // The edit must stay inside the dialog, since the line is checked for its old values
            // after the rejection.
            table->model()->setData(table->model()->index(0, 0), 9);
        })});
        // The reply has to be set up before the click, because the click does not return until the
        // modal dialog has closed.
        child<QPushButton>(widget, "dashPatternButton")->click();
    }
    EXPECT_EQ(line.dashPattern, QVector<double>({4, 2, 1, 2, 3}));
    EXPECT_EQ(changed.size(), 0);
    {
        // Accepted untouched: the five values come back, the odd last one too.
        const ScriptedDialogs dialogs({Reply::modal(QDialog::Accepted)});
        child<QPushButton>(widget, "dashPatternButton")->click();
    }
    EXPECT_EQ(line.dashPattern, QVector<double>({4, 2, 1, 2, 3}));
    // Accepting announces a change even though the values are the same; the rejected dialog before
    // it added nothing.
    EXPECT_EQ(changed.size(), 1);
}

} // namespace
