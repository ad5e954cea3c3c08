/*
 * Drives the component editor widgets on their own, without the main window, and checks what
 * becomes of the pattern object handed to them. Most of it is a table: patternOfType builds a
 * fresh object, StrokePatternWidget receives it, the row's act is played on the child controls,
 * and the outcome is compared with the row. The central question is whether the widget edits the
 * caller's object or works on another one, which is answered by comparing shared pointers and by
 * looking at the line afterwards. The preview is judged by the pixels it draws, the dialog by the
 * pointer it gives back.
 */
#include "../support/EditorTesting.h"

#include "LinePatternWidget.h"
#include "StrokePatternDialog.h"
#include "StrokePatternPreview.h"
#include "StrokePatternWidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>

using namespace editor_testing;
using norvia::StrokePattern;

namespace {

// The line's offset is set to 1 whatever the type, so a later value other than 1 shows that an
// edit reached this very object. A type outside the four cases, such as 0, clears the pattern's
// type and enables no attribute.
std::shared_ptr<StrokePattern> patternOfType(int type)
{
    auto pattern = std::make_shared<StrokePattern>();
    pattern->line->offset = 1;
    switch (type) {
    case StrokePattern::LineType:
        pattern->line->enabled = true;
        pattern->setCurrentAttr(pattern->line);
        break;
    case StrokePattern::BeginMarkerType:
        pattern->beginMarker->enabled = true;
        pattern->setCurrentAttr(pattern->beginMarker);
        break;
    case StrokePattern::EndMarkerType:
        pattern->endMarker->enabled = true;
        pattern->setCurrentAttr(pattern->endMarker);
        break;
    case StrokePattern::ContinuousMarkerType:
        pattern->continuousMarker->enabled = true;
        pattern->setCurrentAttr(pattern->continuousMarker);
        break;
    default: pattern->setType({}); break;
    }
    return pattern;
}

enum class Act { None, SwitchToMarkers, EditOffset, UncheckOutline };

struct ComponentCase
{
    const char *name;
    int type; // -1: an empty pointer
    Act act;
    // Expected: inner page (-1 for "Нет данных"), combo entry, the pattern returned
    // is the one given, the caller's object changed, dataChanged() count.
    int page;
    const char *entry;
    bool samePattern;
    bool callerChanged;
    int changes;
};

// In the row that switches to markers the returned pattern is another object, yet no change is
// announced and the caller's line stays as it was. Rows with samePattern set to true demand the
// identical object back.
const ComponentCase ComponentCases[] = {
    {"type 0 is copied", 0, Act::EditOffset, 1, "Линия", false, false, 1},
    {"line edited in place", StrokePattern::LineType, Act::EditOffset, 1, "Линия", true, true, 1},
    {"begin marker in place", StrokePattern::BeginMarkerType, Act::None, 0, "Линия из маркеров", true, false, 0},
    {"end marker in place", StrokePattern::EndMarkerType, Act::None, 0, "Линия из маркеров", true, false, 0},
    {"continuous marker in place", StrokePattern::ContinuousMarkerType, Act::None, 0, "Линия из маркеров", true,
     false, 0},
    {"switch to markers", StrokePattern::LineType, Act::SwitchToMarkers, 0, "Линия из маркеров", false, false, 0},
    {"empty pointer", -1, Act::None, -1, "Линия", false, false, 0},
    {"unchecking the outline", StrokePattern::LineType, Act::UncheckOutline, 1, "Линия", true, true, 1},
};

TEST(ComponentEditor, StartsWithTwoPagesAndTheLineCurrent)
{
    StrokePatternWidget widget;
    auto *combo = widget.findChild<QComboBox *>("typeStyleComboBox");
    auto *pages = widget.findChild<QStackedWidget *>("stackPatternWidgets");
    ASSERT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->itemText(0), QString("Линия из маркеров"));
    EXPECT_EQ(combo->itemText(1), QString("Линия"));
    EXPECT_EQ(combo->currentIndex(), 1);
    EXPECT_EQ(pages->count(), 2);
    // Index 1 means the line both in the combo and in the stack. The page and entry columns of the
    // table rely on this pairing.
    EXPECT_NE(dynamic_cast<LinePatternWidget *>(pages->widget(1)), nullptr);
    EXPECT_EQ(pages->currentIndex(), 1);
    EXPECT_EQ(widget.findChild<QStackedWidget *>("stackedWidget")->currentIndex(), 0);
    EXPECT_EQ(combo->itemData(0).value<StrokePattern::PatternTypes>(), StrokePattern::MarkerType);
}

TEST(ComponentEditor, PatternsPagesAndChanges)
{
    for (const ComponentCase &c : ComponentCases) {
        SCOPED_TRACE(c.name);
        StrokePatternWidget widget;
        widget.show();
        QSignalSpy changed(&widget, &StrokePatternWidget::patternChanged);
        const auto given = c.type >= 0 ? patternOfType(c.type) : nullptr;
        widget.setPattern(given);
        // Handing a pattern in is not an edit. A signal here would also spoil the counts compared
        // at the end.
        EXPECT_EQ(changed.size(), 0);
        auto *outer = widget.findChild<QStackedWidget *>("stackedWidget");
        auto *pages = widget.findChild<QStackedWidget *>("stackPatternWidgets");
        auto *combo = widget.findChild<QComboBox *>("typeStyleComboBox");
        switch (c.act) {
        case Act::None: break;
        case Act::SwitchToMarkers: combo->setCurrentIndex(0); break;
        // The value has to differ from the offset of 1 given by patternOfType, because a spin box
        // announces nothing when set to the value it already holds.
        case Act::EditOffset: pages->currentWidget()->findChild<QDoubleSpinBox *>("dsbOffset")->setValue(4); break;
        case Act::UncheckOutline: {
            // The outline is enabled directly in the object, so the pattern is set again to let
            // the check box pick it up. Clearing the spy then leaves the uncheck alone to be
            // counted.
            given->line->outline.enabled = true;
            widget.setPattern(given);
            changed.clear();
            auto *tab = pages->currentWidget()->findChild<QWidget *>("tabOutline");
            QCheckBox *box = LinePatternWidget::checkBox(tab);
            // A failed ASSERT leaves the whole test function, so the remaining rows are not run
            // either.
            ASSERT_NE(box, nullptr);
            EXPECT_TRUE(box->isChecked());
            // The flag is already clear when the change is announced.
            QObject::connect(&widget, &StrokePatternWidget::patternChanged, [&] { EXPECT_FALSE(given->line->outline.enabled); });
            // The lambda runs inside this call. It would pass unnoticed if it never ran, but the
            // row's count of 1 proves that the signal was emitted.
            box->setChecked(false);
            break;
        }
        }
        // The outer stack is at 0 without a pattern and at 1 with one. The inner page is checked
        // only in the second case.
        EXPECT_EQ(outer->currentIndex(), c.page < 0 ? 0 : 1);
        if (c.page >= 0) {
            EXPECT_EQ(pages->currentIndex(), c.page);
        }
        EXPECT_EQ(combo->currentText(), QString(c.entry));
        if (given) {
            EXPECT_EQ(widget.pattern() == given, c.samePattern);
        }
        if (c.type == StrokePattern::LineType || c.type == 0) {
            // Editing in place turns the offset from 1 into 4, so the first half is true. For type
            // 0 the edit lands elsewhere, the offset is still 1, and the row expects false.
            const bool changedLine = given->line->offset != 1 || (c.act == Act::UncheckOutline && !given->line->outline.enabled);
            EXPECT_EQ(changedLine, c.callerChanged);
        }
        EXPECT_EQ(changed.size(), c.changes);
        if (c.act == Act::SwitchToMarkers) {
            // The marker page's own pattern, a continuous marker.
            ASSERT_TRUE(widget.pattern());
            EXPECT_EQ(widget.pattern()->type(), StrokePattern::ContinuousMarkerType);
        }
    }
}

TEST(ComponentEditor, PreviewWithAndWithoutAPattern)
{
    StrokePatternPreview preview;
    preview.resize(400, 120);
    const QImage empty = preview.grab().toImage();
    QRect dark;
    // Builds the bounding box of the dark pixels, leaving out a margin of 2 so that nothing drawn
    // at the widget's edge widens it. Its width is then compared with the width of the message in
    // a 20 point font, within 10 percent.
    for (int y = 2; y < empty.height() - 2; ++y)
        for (int x = 2; x < empty.width() - 2; ++x)
            if (isDark(empty.pixel(x, y)))
                dark |= QRect(x, y, 1, 1);
    QFont font{QString()};
    font.setPointSize(20);
    const int advance = QFontMetrics(font).horizontalAdvance(QStringLiteral("Предпросмотр отсутствует"));
    EXPECT_NEAR(dark.width(), advance, advance * 0.1);

    const auto line = patternOfType(StrokePattern::LineType);
    line->line->offset = 0;
    preview.setPattern(line);
    const QImage wave = preview.grab().toImage();
    EXPECT_GT(countPixels(wave, wave.rect().adjusted(2, 2, -2, -2), isIntermediateGrey), 30);
    EXPECT_GT(countPixels(wave, wave.rect().adjusted(2, 2, -2, -2), isDark), 100);
}

TEST(ComponentEditor, DialogHandsThePatternThrough)
{
    StrokePatternDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), QString("Редактирование компонента"));
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowContextHelpButtonHint);
    const auto line = patternOfType(StrokePattern::LineType);
    dialog.setPattern(line);
    EXPECT_EQ(dialog.pattern(), line);
}

} // namespace
