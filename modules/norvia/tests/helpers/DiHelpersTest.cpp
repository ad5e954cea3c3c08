// The small pieces of the window's wiring: the geometry reports, action
// decoration and the action-id vocabulary.

#include <norvia/app/DiHelpers.h>
#include <norvia/app/WidgetFrameGeometryFilter.h>

#include <norvia/gui/ActionIds.h>

#include <gtest/gtest.h>

#include <QSet>
#include <QSignalSpy>
#include <QWidget>

// Checks three small pieces without a main window: a geometry filter is handed made-up events,
// action texts are applied to a bare action, and the id list is tested for size, duplicates and
// spelling. Each test builds the Qt objects it needs, so none depends on another.
TEST(WidgetFrameGeometryFilterTest, ReportsGeometryOnMoveResizeShowAndEmptyOnHide)
{
    QWidget widget;
    widget.setGeometry(10, 20, 200, 100);
    WidgetFrameGeometryFilter filter(&widget);
    widget.installEventFilter(&filter);
    QSignalSpy reports(&filter, &WidgetFrameGeometryFilter::geometryChanged);

    struct Case
    {
        QEvent::Type type;
        bool reported;
        bool empty;
    };
    const Case cases[] = {
        {QEvent::Move, true, false}, {QEvent::Resize, true, false}, {QEvent::Show, true, false},
        {QEvent::Hide, true, true},  {QEvent::Paint, false, false}, {QEvent::FocusIn, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.type));
        // Drops the reports of the previous case, so the count below belongs to one event.
        reports.clear();
        // A bare QEvent carries no position or size, so the reported rectangle has to come from
        // the widget itself: 10, 20, 200 by 100.
        QEvent event(c.type);
        EXPECT_FALSE(filter.eventFilter(&widget, &event)) << "events are never stopped";
        ASSERT_EQ(reports.count(), c.reported ? 1 : 0);
        if (c.reported) {
            EXPECT_EQ(reports.first().first().toRect(), c.empty ? QRect() : widget.geometry());
        }
    }
}

TEST(ActionTextTest, EmptyShortcutAndTooltipLeaveTheActionsOwn)
{
    QAction action;
    action.setShortcut(QKeySequence(QStringLiteral("Ctrl+K")));
    action.setToolTip(QStringLiteral("own tip"));
    // An empty key sequence and a null tooltip mean "leave as it is", while the text is still
    // replaced.
    ActionText{QStringLiteral("X"), QString(), QIcon(), "Текст", QKeySequence(), nullptr}.applyTo(&action);
    EXPECT_EQ(action.text(), QStringLiteral("Текст"));
    EXPECT_EQ(action.shortcut(), QKeySequence(QStringLiteral("Ctrl+K")));
    EXPECT_EQ(action.toolTip(), QStringLiteral("own tip"));

    ActionText{QStringLiteral("X"), QString(), QIcon(), "Другой", QKeySequence(QStringLiteral("F9")), "Подсказка"}
        .applyTo(&action);
    EXPECT_EQ(action.shortcut(), QKeySequence(QStringLiteral("F9")));
    EXPECT_EQ(action.toolTip(), QStringLiteral("Подсказка"));
}

TEST(ActionIdsTest, VocabularyHoldsDistinctIdsSpelledAsDeclared)
{
    const QStringList all = norvia::gui::ActionIds::all();
    // The count is fixed on purpose to the present list, so adding or removing an id means
    // changing this number as well.
    EXPECT_EQ(all.size(), 161);
    // A set drops duplicates, so equal sizes prove that the ids are distinct.
    EXPECT_EQ(QSet<QString>(all.begin(), all.end()).size(), all.size());
    // Two ids keep their own spelling.
    EXPECT_TRUE(all.contains(QStringLiteral("panels")));
    EXPECT_TRUE(all.contains(QStringLiteral("SmallElemetsRemove")));
    EXPECT_EQ(all.first(), QStringLiteral("TextStyle"));
    EXPECT_EQ(all.last(), QStringLiteral("ExportDB"));
}
