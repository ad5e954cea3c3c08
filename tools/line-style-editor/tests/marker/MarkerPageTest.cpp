/*
 * Drives the marker page through child widgets looked up by object name, then checks the pattern
 * behind it. Page and test share one pattern, so an edit made in a box or button can be read
 * straight from the pattern's current part, and dataChanged is counted to see that it was
 * announced. The spy is attached after setPattern where only edits should count, and before it
 * where showing a marker must itself stay silent. The last test renders MarkerPreview to images
 * and compares pixels.
 */
#include "../support/EditorTesting.h"

#include "IntervalDialogs.h"
#include "MarkerPreview.h"
#include "StrokeMarkerWidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>

using namespace editor_testing;
using norvia::StrokePattern;

namespace {

// The outline is closed by hand, so it has five points and the last repeats the first. The row
// numbers and path texts in the tests below depend on that count.
QPainterPath square()
{
    return norvia::pathFromText("M -1 -1 L 1 -1 L 1 1 L -1 1 L -1 -1 ");
}

// Gives all three markers a path and a fill but enables just the requested part and makes it
// current. A switch to another kind on the page therefore lands on a marker that already has
// something to show.
std::shared_ptr<StrokePattern> markerPattern(StrokePattern::PatternType type)
{
    auto pattern = std::make_shared<StrokePattern>();
    pattern->line->enabled = true;
    // The cast gives the braced list a single element type; without one the range-for could not
    // deduce it.
    for (norvia::Marker *marker : {pattern->beginMarker.get(), pattern->endMarker.get(),
                                   static_cast<norvia::Marker *>(pattern->continuousMarker.get())}) {
        marker->path = square();
        marker->enableFill(true);
    }
    // Two points instead of the square's five, so that path text and table row count reveal
    // whether the page really shows the end marker.
    pattern->endMarker->path = norvia::pathFromText("M 0 0 L 2 0 ");
    // Each branch is converted to the base pointer because the conditional operator needs a common
    // type. A type that is neither begin nor end falls through to the continuous marker.
    std::shared_ptr<norvia::BaseStrokePatternAttributes> part = type == StrokePattern::BeginMarkerType
        ? std::shared_ptr<norvia::BaseStrokePatternAttributes>(pattern->beginMarker)
        : type == StrokePattern::EndMarkerType ? std::shared_ptr<norvia::BaseStrokePatternAttributes>(pattern->endMarker)
                                               : std::shared_ptr<norvia::BaseStrokePatternAttributes>(pattern->continuousMarker);
    pattern->line->enabled = false;
    part->enabled = true;
    pattern->setCurrentAttr(part);
    return pattern;
}

// A shown page together with the pattern it edits, with one marker kind current from the start.
class MarkerPage
{
public:
    explicit MarkerPage(StrokePattern::PatternType type) : pattern(markerPattern(type))
    {
        page.show();
        page.setPattern(pattern);
    }
    template <class T>
    T *child(const char *name)
    {
        // EXPECT rather than ASSERT, since ASSERT returns without a value and cannot be used in a
        // function that returns one. The streamed name tells which child was not found.
        T *found = page.findChild<T *>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QString path() const { return norvia::pathToText(currentMarker()->path); }
    // The downcast holds only while the current part is a marker. markerPattern() sets one, and
    // the kinds chosen in these tests are markers too.
    norvia::Marker *currentMarker() const { return static_cast<norvia::Marker *>(pattern->currentAttr().get()); }

    std::shared_ptr<StrokePattern> pattern;
    StrokeMarkerWidget page;
};

// The combo box entries 0, 1 and 2 select the begin, end and continuous marker.
TEST(MarkerPage, ChoosingAnotherKindSwitchesTheParts)
{
    MarkerPage page(StrokePattern::BeginMarkerType);
    EXPECT_TRUE(page.child<QCheckBox>("cbFill")->isChecked());
    EXPECT_TRUE(page.child<QCheckBox>("cbBend")->isHidden());
    QSignalSpy changed(&page.page, &PatternWidgetBase::dataChanged);
    // The entry of the current kind again: nothing.
    page.child<QComboBox>("markerType_cb")->setCurrentIndex(0);
    EXPECT_EQ(changed.size(), 0);

    page.child<QComboBox>("markerType_cb")->setCurrentIndex(1);
    EXPECT_EQ(page.pattern->type(), StrokePattern::EndMarkerType);
    // Switching moves the enabled flag along: the old part goes off, the new one on, and the line
    // stays off.
    EXPECT_FALSE(page.pattern->beginMarker->enabled);
    EXPECT_FALSE(page.pattern->line->enabled);
    EXPECT_TRUE(page.pattern->endMarker->enabled);
    EXPECT_EQ(page.path(), QString("M 0 0 L 2 0 "));
    // One row per path element: M 0 0 and L 2 0 make two.
    EXPECT_EQ(page.child<QTableView>("tvPath")->model()->rowCount(), 2);
    for (const char *hidden : {"cbBend", "lblOffset", "dsbDashOffset", "pbIntervalPattern"})
        EXPECT_TRUE(page.child<QWidget>(hidden)->isHidden()) << hidden;
    // Several flags and the current part changed, yet listeners hear of the switch once.
    EXPECT_EQ(changed.size(), 1);

    page.child<QComboBox>("markerType_cb")->setCurrentIndex(2);
    EXPECT_EQ(page.pattern->type(), StrokePattern::ContinuousMarkerType);
    // isHidden() tells whether the widget itself was hidden, so the answer does not depend on its
    // ancestors being visible.
    for (const char *shown : {"cbBend", "lblOffset", "dsbDashOffset", "pbIntervalPattern"})
        EXPECT_FALSE(page.child<QWidget>(shown)->isHidden()) << shown;
    EXPECT_TRUE(page.child<QWidget>("preview")->isHidden());
    EXPECT_TRUE(page.child<QWidget>("preview_label")->isHidden());
}

TEST(MarkerPage, AddingAPoint)
{
    MarkerPage page(StrokePattern::BeginMarkerType);
    QSignalSpy changed(&page.page, &PatternWidgetBase::dataChanged);
    auto *types = page.child<QComboBox>("cbType");
    EXPECT_EQ(types->currentText(), QString("Линия"));
    // Found by text, so the order of the entries does not matter. This entry produces an M
    // element, the default one a line.
    types->setCurrentIndex(types->findText("Сдвиг"));
    page.child<QDoubleSpinBox>("dsbX")->setValue(3);
    page.child<QDoubleSpinBox>("dsbY")->setValue(-4);
    page.child<QPushButton>("pbAdd")->click();
    // The new point goes to the end and the five existing elements keep their order.
    EXPECT_EQ(page.path(), QString("M -1 -1 L 1 -1 L 1 1 L -1 1 L -1 -1 M 3 -4 "));
    EXPECT_EQ(changed.size(), 1);
    // The rebuilt path keeps the marker's fill.
    EXPECT_EQ(page.currentMarker()->brushStyle(), Qt::SolidPattern);
    EXPECT_TRUE(page.child<QCheckBox>("cbFill")->isChecked());
}

TEST(MarkerPage, RowButtons)
{
    const struct
    {
        // 1 gives a one-point path; the other value used, 5, gives the square.
        int points;
        // -1 leaves the table without a selection.
        int row;
        // Up needs a row above and down a row below, while remove needs just a selected row, even
        // if it is the only one.
        bool up, down, remove;
    } cases[] = {{5, -1, false, false, false}, {5, 0, false, true, true}, {5, 4, true, false, true},
                 {5, 2, true, true, true},      {1, 0, false, false, true}};
    for (const auto &c : cases) {
        MarkerPage page(StrokePattern::BeginMarkerType);
        page.currentMarker()->path = norvia::pathFromText(c.points == 1 ? "M 1 1 " : "M -1 -1 L 1 -1 L 1 1 L -1 1 L -1 -1 ");
        // The path was replaced behind the page's back, so the pattern is set again to make the
        // table show the new points.
        page.page.setPattern(page.pattern);
        if (c.row >= 0)
            page.child<QTableView>("tvPath")->selectRow(c.row);
        EXPECT_EQ(page.child<QPushButton>("pbMoveUp")->isEnabled(), c.up) << c.row;
        EXPECT_EQ(page.child<QPushButton>("pbMoveDown")->isEnabled(), c.down) << c.row;
        EXPECT_EQ(page.child<QPushButton>("pbDelete")->isEnabled(), c.remove) << c.row;
    }
    MarkerPage page(StrokePattern::BeginMarkerType);
    page.child<QTableView>("tvPath")->selectRow(1);
    page.child<QPushButton>("pbMoveUp")->click();
    // Row 1, L 1 -1, now comes before M -1 -1. A QPainterPath cannot begin with a line, so it
    // inserts M 0 0 in front by itself.
    EXPECT_EQ(page.path(), QString("M 0 0 L 1 -1 M -1 -1 L 1 1 L -1 1 L -1 -1 "));
    page.child<QTableView>("tvPath")->selectRow(0);
    page.child<QPushButton>("pbDelete")->click();
    // Row 0 was the point L 1 -1, not the inserted M 0 0. With that line gone the path starts with
    // a real M again and the insertion disappears.
    EXPECT_EQ(page.path(), QString("M -1 -1 L 1 1 L -1 1 L -1 -1 "));
    page.child<QTableView>("tvPath")->selectRow(0);
    page.child<QPushButton>("pbMoveDown")->click();
    // M -1 -1 moves below L 1 1, so a line comes first once more and M 0 0 returns.
    EXPECT_EQ(page.path(), QString("M 0 0 L 1 1 M -1 -1 L -1 1 L -1 -1 "));
}

TEST(MarkerPage, FillOffsetsBendAndIntervals)
{
    MarkerPage page(StrokePattern::ContinuousMarkerType);
    // Set after the page received the pattern; the interval dialog still has to show these two
    // values when it opens.
    page.pattern->continuousMarker->dashPattern = {3, 5};
    QSignalSpy changed(&page.page, &PatternWidgetBase::dataChanged);
    page.child<QCheckBox>("cbFill")->setChecked(false);
    EXPECT_EQ(page.pattern->continuousMarker->path.fillRule(), Qt::OddEvenFill);
    page.child<QCheckBox>("cbBend")->setChecked(true);
    EXPECT_TRUE(page.pattern->continuousMarker->bend);
    page.child<QDoubleSpinBox>("dsbDashOffset")->setValue(150);
    // The box clamps 150 to its maximum of 100, and the clamped number is what reaches the marker.
    EXPECT_EQ(page.pattern->continuousMarker->dashOffset, 100);
    page.child<QDoubleSpinBox>("dsbVertivalOffset")->setValue(-150);
    EXPECT_EQ(page.pattern->continuousMarker->offset, -100);
    // One announcement each for fill, bend, dash offset and offset.
    EXPECT_EQ(changed.size(), 4);
    {
        // The callback works on the table while the dialog is open. Its ASSERT leaves only the
        // callback, not the test.
        const ScriptedDialogs dialogs({Reply::modal(QDialog::Rejected, [&] {
            auto *table = page.page.findChild<QTableView *>("tableView");
            ASSERT_NE(table, nullptr);
            EXPECT_EQ(table->model()->rowCount(), 2);
            // Changes 3 to 9 in the dialog; the rejection must drop it.
            table->model()->setData(table->model()->index(0, 0), 9);
        })});
        page.child<QPushButton>("pbIntervalPattern")->click();
    }
    EXPECT_EQ(page.pattern->continuousMarker->dashPattern, QVector<double>({3, 5}));
    EXPECT_EQ(changed.size(), 4);
    {
        const ScriptedDialogs dialogs({Reply::modal(QDialog::Accepted, [&] {
            auto *table = page.page.findChild<QTableView *>("tableView");
            table->model()->setData(table->model()->index(1, 0), 6);
        })});
        page.child<QPushButton>("pbIntervalPattern")->click();
    }
    // Only the second value differs. The 9 typed into the rejected dialog has not survived into
    // this run.
    EXPECT_EQ(page.pattern->continuousMarker->dashPattern, QVector<double>({3, 6}));
    EXPECT_EQ(changed.size(), 5);
    // The model of a run is gone with it.
    EXPECT_EQ(page.page.findChild<IntervalModel *>(), nullptr);
}

// Showing a marker writes nothing back, even values beyond the boxes' ranges.
TEST(MarkerPage, ShowingAMarkerKeepsItsValues)
{
    // Built without MarkerPage, whose constructor sets the pattern before a spy could be attached.
    auto pattern = markerPattern(StrokePattern::ContinuousMarkerType);
    // If a box wrote its clamped or rounded number back while being filled, these values would
    // change.
    pattern->continuousMarker->offset = 150;
    pattern->continuousMarker->dashOffset = -300;
    pattern->continuousMarker->opacity = 0.333;
    pattern->continuousMarker->enableFill(false);
    StrokeMarkerWidget page;
    QSignalSpy changed(&page, &PatternWidgetBase::dataChanged);
    page.setPattern(pattern);
    EXPECT_EQ(changed.size(), 0);
    EXPECT_EQ(pattern->continuousMarker->offset, 150);
    EXPECT_EQ(pattern->continuousMarker->dashOffset, -300);
    EXPECT_EQ(pattern->continuousMarker->opacity, 0.333);
    EXPECT_FALSE(page.findChild<QCheckBox *>("cbFill")->isChecked());
    EXPECT_TRUE(page.isEnabled());
}

TEST(MarkerPreview, EmptyMarkerSaysSo)
{
    MarkerPreview preview;
    preview.resize(100, 60);
    // The picture without a marker is the reference: a marker with an empty path must look exactly
    // the same.
    const QImage none = preview.grab().toImage();
    auto marker = std::make_shared<norvia::Marker>();
    preview.setMarker(marker);
    EXPECT_EQ(preview.grab().toImage(), none);
    // Two pixels are cut off on each side so that a frame does not count as the message.
    EXPECT_GT(countPixels(none, none.rect().adjusted(2, 2, -2, -2), isDark), 10);
    // The path changes without another setMarker(), so the preview has to read the shared marker
    // when it paints.
    marker->path = square();
    const QImage drawn = preview.grab().toImage();
    EXPECT_NE(drawn, none);
    // The centre of the 100 x 60 widget is about (50, 30). Checking a pixel on either side of it
    // tolerates small differences in rasterising.
    EXPECT_TRUE(isDark(drawn.pixel(49, 29)) || isDark(drawn.pixel(51, 31)));
}

} // namespace
