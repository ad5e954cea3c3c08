/*
 * Checks the arithmetic that places items on a report sheet. The free functions take a list of
 * rectangles or items and return a new list, or a plain number or range, so most checks compare a
 * result with the untouched input. The other tests drive a Report, which applies page fitting,
 * filling, undo and removal to the items it holds; there the order of calls matters, because each
 * step works on the state the last one left.
 */
#include <norvia/render/Report.h>
#include <norvia/render/ReportLayout.h>

#include <gtest/gtest.h>

#include <algorithm>


using namespace norvia::render;

namespace {

// Three rectangles of uneven sizes, unaligned.
const QList<QRectF> Three = {QRectF(10, 10, 20, 10), QRectF(40, 30, 30, 5), QRectF(25, 60, 10, 20)};

// Fields not set here keep the defaults of ReportItem. Tests that add to a Report pass key 0 and
// read the real key back from its items when they need one.
ReportItem item(int key, const QRectF &rect, const QString &id = QString(), const QString &parent = QString())
{
    ReportItem made;
    made.key = key;
    made.rect = rect;
    made.id = id;
    made.parentId = parent;
    return made;
}

// Keeps the list order, so comparing two key lists compares the stacking order and nothing else.
QList<int> keysOf(const QList<ReportItem> &items)
{
    QList<int> keys;
    for (const ReportItem &each : items)
        keys.append(each.key);
    return keys;
}

// An empty line means there is no guideline, and the edge then comes from the box around the whole
// selection.
struct AlignCase
{
    AlignEdge edge;
    std::optional<double> line;
    // What every rectangle's edge (or centre) becomes.
    double expected;
};

} // namespace

TEST(ReportLayout, AlignsTheNamedEdgeOnTheGuidelineOrTheSelectionsBox)
{
    // The three rectangles together span 10 to 70 across and 10 to 80 down. Without a guideline
    // that gives left 10, right 70, top 10, bottom 80 and the centres 40 and 45.
    const AlignCase cases[] = {
        {AlignEdge::Left, 50.0, 50}, {AlignEdge::Left, std::nullopt, 10},
        {AlignEdge::Right, 100.0, 100}, {AlignEdge::Right, std::nullopt, 70},
        {AlignEdge::Top, 5.0, 5}, {AlignEdge::Top, std::nullopt, 10},
        {AlignEdge::Bottom, 90.0, 90}, {AlignEdge::Bottom, std::nullopt, 80},
        {AlignEdge::CenterH, 105.0, 105}, {AlignEdge::CenterH, std::nullopt, 40},
        {AlignEdge::CenterV, 33.0, 33}, {AlignEdge::CenterV, std::nullopt, 45},
    };
    for (const AlignCase &c : cases) {
        const QList<QRectF> aligned = alignedRects(Three, c.edge, c.line);
        // Stops the test here on a wrong count, since the loop below uses the same index in both
        // lists.
        ASSERT_EQ(aligned.size(), Three.size());
        for (int i = 0; i < aligned.size(); ++i) {
            // The -1 only marks a missing guideline in the failure message; no case uses it as a
            // position.
            SCOPED_TRACE(testing::Message() << "edge " << int(c.edge) << " line " << c.line.value_or(-1) << " #" << i);
            const QRectF &r = aligned[i];
            const double got = c.edge == AlignEdge::Left     ? r.left()
                               : c.edge == AlignEdge::Right  ? r.right()
                               : c.edge == AlignEdge::Top    ? r.top()
                               : c.edge == AlignEdge::Bottom ? r.bottom()
                               : c.edge == AlignEdge::CenterH ? r.center().x()
                                                              : r.center().y();
            EXPECT_DOUBLE_EQ(got, c.expected);
            // Aligning moves a rectangle and must not stretch it, even when the opposite edge ends
            // up far from where it was.
            EXPECT_EQ(r.size(), Three[i].size());
            // Only the one axis moves.
            const bool horizontal = c.edge == AlignEdge::Left || c.edge == AlignEdge::Right || c.edge == AlignEdge::CenterH;
            EXPECT_DOUBLE_EQ(horizontal ? r.top() : r.left(), horizontal ? Three[i].top() : Three[i].left());
        }
    }
}

TEST(ReportLayout, DistributionGivesEqualGapsAndKeepsTheOutermost)
{
    // The list is deliberately not in order of position: the second rectangle is the outermost one
    // on both axes. Across, the widths sum to 65 of a span of 100, which leaves three gaps of
    // 35/3. Down, the heights sum to 42 of 104, which leaves three gaps of 62/3.
    const QList<QRectF> uneven = {QRectF(0, 0, 10, 10), QRectF(70, 100, 30, 4), QRectF(15, 50, 5, 8),
                                  QRectF(30, 20, 20, 20)};
    for (const Qt::Orientation axis : {Qt::Horizontal, Qt::Vertical}) {
        SCOPED_TRACE(axis == Qt::Horizontal ? "across" : "down");
        const QList<QRectF> spread = distributedRects(uneven, axis);
        const auto start = [axis](const QRectF &r) { return axis == Qt::Horizontal ? r.left() : r.top(); };
        const auto end = [axis](const QRectF &r) { return axis == Qt::Horizontal ? r.right() : r.bottom(); };
        // Sorts a copy, because the result comes back in input order and the size check below
        // pairs it with the input by index.
        QList<QRectF> sorted = spread;
        std::sort(sorted.begin(), sorted.end(), [&](const QRectF &a, const QRectF &b) { return start(a) < start(b); });
        // The first gap serves as the measure for the others. Together with the two fixed outer
        // ends this settles the position of each rectangle between them.
        const double gap = start(sorted[1]) - end(sorted[0]);
        for (int i = 1; i < sorted.size(); ++i)
            EXPECT_NEAR(start(sorted[i]) - end(sorted[i - 1]), gap, 1e-9);
        EXPECT_DOUBLE_EQ(start(sorted.first()), 0);
        // The far ends are those of the second rectangle, 70 + 30 across and 100 + 4 down.
        EXPECT_DOUBLE_EQ(end(sorted.last()), axis == Qt::Horizontal ? 100 : 104);
        for (int i = 0; i < spread.size(); ++i)
            EXPECT_EQ(spread[i].size(), uneven[i].size());
    }
    // Two are left as they are.
    EXPECT_EQ(distributedRects(uneven.mid(0, 2), Qt::Horizontal), uneven.mid(0, 2));
}

TEST(ReportLayout, OrderMovesAtBothEndsOfTheList)
{
    // The rectangles are empty because only the position in the list counts here: the end of the
    // list is the front and its start is the back.
    const QList<ReportItem> items = {item(1, {}), item(2, {}), item(3, {}), item(4, {})};
    // An item already at the end it is sent to leaves the list unchanged. Several keys keep their
    // order among themselves: 1 and 2 sent to the front give 3, 4, 1, 2, and 3 and 4 moved
    // backward each pass 2, giving 1, 3, 4, 2.
    const struct
    {
        QList<int> keys;
        OrderMove move;
        QList<int> expected;
    } cases[] = {
        {{2}, OrderMove::ToFront, {1, 3, 4, 2}}, {{4}, OrderMove::ToFront, {1, 2, 3, 4}},
        {{3}, OrderMove::ToBack, {3, 1, 2, 4}}, {{1}, OrderMove::ToBack, {1, 2, 3, 4}},
        {{2}, OrderMove::Forward, {1, 3, 2, 4}}, {{4}, OrderMove::Forward, {1, 2, 3, 4}},
        {{3}, OrderMove::Backward, {1, 3, 2, 4}}, {{1}, OrderMove::Backward, {1, 2, 3, 4}},
        {{1, 2}, OrderMove::ToFront, {3, 4, 1, 2}}, {{3, 4}, OrderMove::Backward, {1, 3, 4, 2}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "move " << int(c.move) << " of " << c.keys.first());
        EXPECT_EQ(keysOf(reorderedItems(items, c.keys, c.move)), c.expected);
    }
}

TEST(ReportLayout, GroupsComeBeforeTheirMembersAndUngroupKeepsPlaces)
{
    const QList<ReportItem> items = {item(1, {0, 0, 10, 10}, "a"), item(2, {50, 50, 10, 10}, "b"),
                                     item(3, {20, 0, 5, 5}, "c")};
    // The keys are given as 3, 1, yet the members keep their list order. The new group item goes
    // in ahead of the first member, so the list becomes group, 1, 2, 3.
    QList<ReportItem> grouped = groupedItems(items, {3, 1}, "group:1");
    ASSERT_EQ(grouped.size(), 4);
    EXPECT_TRUE(grouped[0].group);
    EXPECT_EQ(grouped[0].id, "group:1");
    // The group's rectangle is the union of its members: 0 to 10 and 20 to 25 across make a width
    // of 25, and the taller member gives the height 10.
    EXPECT_EQ(grouped[0].rect, QRectF(0, 0, 25, 10));
    EXPECT_EQ(grouped[1].parentId, "group:1");
    // Item 2 lies between the two members and stays there ungrouped, so the members of a group
    // need not be neighbours in the list.
    EXPECT_EQ(grouped[2].parentId, "");
    EXPECT_EQ(grouped[3].parentId, "group:1");
    // A member selects its whole group.
    const QList<int> whole = groupOf(grouped, 3);
    EXPECT_EQ(whole.first(), grouped[0].key);
    EXPECT_TRUE(whole.contains(1) && whole.contains(3) && !whole.contains(2));
    // A member sent to the back takes its group along before it.
    const QList<ReportItem> back = reorderedItems(grouped, {3}, OrderMove::ToBack);
    // Only key 3 was asked to move. The group has to lead its members, so it moves too and stands
    // just before 3.
    EXPECT_TRUE(back[0].group);
    EXPECT_EQ(back[1].key, 3);
    // One item makes no group.
    EXPECT_EQ(groupedItems(items, {2}, "group:2").size(), 3);

    // The key of one member is enough to dissolve the group: the group item goes and both members
    // lose their parent.
    const QList<ReportItem> apart = ungroupedItems(grouped, {1});
    ASSERT_EQ(apart.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(apart[i].group);
        EXPECT_EQ(apart[i].parentId, "");
        EXPECT_EQ(apart[i].rect, items[i].rect);
    }
}

TEST(ReportLayout, FitPagesTakesTheFewestPagesThatHoldEveryItem)
{
    const QSizeF a4(210, 297);
    // The pages follow from the far right and bottom edges, with no margin added. In the fourth
    // case 400 + 30 = 430 passes two widths of 210, and 600 + 10 = 610 passes two heights of 297,
    // so three are needed each way. An item that ends exactly on the page edge still fits, and no
    // items still need one page.
    const struct
    {
        QList<QRectF> rects;
        std::pair<int, int> expected;
    } cases[] = {
        {{QRectF(10, 10, 100, 100)}, {1, 1}},
        {{QRectF(10, 10, 250, 100)}, {2, 1}},
        {{QRectF(10, 280, 50, 100)}, {1, 2}},
        {{QRectF(400, 10, 30, 10), QRectF(0, 600, 10, 10)}, {3, 3}},
        {{QRectF(0, 0, 210, 297)}, {1, 1}},
        {{}, {1, 1}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(fittingPages(c.rects, a4), c.expected);

    Report report;
    // The right edge is at 350, past one width of 210 but within two, so the sheet becomes 420
    // wide.
    report.addItem(item(0, QRectF(300, 20, 50, 50)));
    report.fitPages();
    EXPECT_EQ(report.horizontalPagesCount(), 2);
    EXPECT_EQ(report.verticalPageCount(), 1);
    EXPECT_EQ(report.sheetSize(), QSizeF(420, 297));
}

TEST(ReportLayout, FillScalesTheItemsAsOneBlockAndRefitsOnNewPaper)
{
    Report report;
    report.addItem(item(0, QRectF(20, 20, 40, 20)));
    report.addItem(item(0, QRectF(60, 40, 20, 20)));
    ReportSetup setup = report.setup();
    setup.fill = true;
    // Applying the setup rescales the items already in the report, so both must be added before
    // this call.
    report.setSetup(setup);
    // The block 60 x 40 fills 190 wide: scale 190/60, centred in the height.
    const QRectF area = report.printableRect();
    QRectF box = report.items()[0].rect.united(report.items()[1].rect);
    EXPECT_NEAR(box.width(), area.width(), 1e-9);
    EXPECT_NEAR(box.center().y(), area.center().y(), 1e-9);
    // The widths 40 and 20 must keep their ratio, which shows that one scale is used for the block
    // instead of one per item.
    EXPECT_NEAR(report.items()[0].rect.width() / report.items()[1].rect.width(), 2.0, 1e-9);
    // The turned paper is 297:210 in shape, still less wide than the 3:2 block, so the width stays
    // the limit and the height keeps some room.
    setup.paper = QSizeF(297, 210);
    report.setSetup(setup);
    box = report.items()[0].rect.united(report.items()[1].rect);
    EXPECT_NEAR(box.width(), report.printableRect().width(), 1e-9);
    EXPECT_NEAR(box.center().y(), report.printableRect().center().y(), 1e-9);
    EXPECT_LE(box.height(), report.printableRect().height() + 1e-9);
}

TEST(ReportLayout, ScaleBarSegmentsAreRoundLengthsThatFit)
{
    // A segment is a quarter of the full length, rounded down to 1, 2 or 5 times a power of ten,
    // and then as many segments as fit are used. For 0.002 per mm in 50 mm the full length is 0.1,
    // a quarter is 0.025, the segment is 0.02 and five fit.
    const struct
    {
        double unitsPerMm;
        double widthMm;
        double length;
        int segments;
    } cases[] = {
        {1.0, 80, 20, 4},        // 1 km per mm: 20 km segments
        {0.25, 80, 5, 4},        // 1:250 000 in km
        {0.1, 60, 1, 6},         // a quarter is 1.5: segments of 1
        {3.0, 100, 50, 6},       // a quarter is 75: segments of 50, 16.7 mm each
        {0.002, 50, 0.02, 5},
        {12345.0, 40, 100000, 4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.unitsPerMm << " per mm in " << c.widthMm << " mm");
        const ScaleBarLayout layout = scaleBarLayout(c.unitsPerMm, c.widthMm);
        // The tolerance scales with the length, since the cases run from 0.02 to 100000.
        EXPECT_NEAR(layout.segmentLength, c.length, c.length * 1e-9);
        EXPECT_NEAR(layout.segmentMm, c.length / c.unitsPerMm, 1e-9);
        EXPECT_EQ(layout.segments, c.segments);
        // Several cases fill the width exactly, such as six segments of 50/3 mm in 100 mm, so
        // rounding needs a little slack.
        EXPECT_LE(layout.segments * layout.segmentMm, c.widthMm + 1e-9);
    }
    EXPECT_EQ(scaleBarLayout(0, 50).segments, 0);
    EXPECT_EQ(lengthText(0.02), "0.02");
    EXPECT_EQ(lengthText(100000), "100000");
}

TEST(ReportLayout, TableRowRanges)
{
    // One row's height is not available for table rows, so five heights hold four. Less than one
    // height gives 0, not a negative count.
    EXPECT_EQ(tableRowsFitting(5 * TableRowMm), 4);
    EXPECT_EQ(tableRowsFitting(TableRowMm / 2), 0);
    // A count of -1 means up to the end. The expected pair is the first row and the number of
    // rows, cut to what the table has and what fits: from row 8 of 10, a count of 5 becomes 2.
    const struct
    {
        int total, first, count, fit;
        std::pair<int, int> expected;
    } cases[] = {
        {10, 0, -1, 100, {0, 10}},  // all rows
        {10, 3, -1, 100, {3, 7}},   // from the fourth
        {10, 3, 2, 100, {3, 2}},    // two of them
        {10, 0, -1, 4, {0, 4}},     // more rows than fit
        {10, 8, 5, 100, {8, 2}},    // a count beyond the end
        {10, 12, -1, 100, {10, 0}}, // a first row beyond the end
    };
    for (const auto &c : cases)
        EXPECT_EQ(tableRowRange(c.total, c.first, c.count, c.fit), c.expected)
            << c.total << " " << c.first << " " << c.count << " " << c.fit;
}

TEST(ReportLayout, EachChangeIsOneStepOfTheHistory)
{
    Report report;
    // Called before each change, so that undo has the state from before it to go back to.
    report.remember();
    report.addItem(item(0, QRectF(0, 0, 10, 10)));
    report.remember();
    report.setGuidelines(Qt::Vertical, {25});
    report.remember();
    ReportSetup setup = report.setup();
    setup.across = 3;
    report.setSetup(setup);
    int changed = 0;
    // Connected after the three changes, so the counter sees just the undo and redo calls below:
    // three and two make the 5 expected at the end.
    QObject::connect(&report, &Report::changed, [&changed] { ++changed; });
    report.undo();
    EXPECT_EQ(report.horizontalPagesCount(), 1);
    EXPECT_EQ(report.guidelines(Qt::Vertical), QList<double>{25});
    report.undo();
    EXPECT_TRUE(report.guidelines(Qt::Vertical).isEmpty());
    EXPECT_EQ(report.items().size(), 1);
    report.undo();
    EXPECT_TRUE(report.items().isEmpty());
    EXPECT_FALSE(report.canUndo());
    report.redo();
    report.redo();
    EXPECT_EQ(report.guidelines(Qt::Vertical), QList<double>{25});
    // Three steps were undone and two redone, so the page change is still waiting.
    EXPECT_TRUE(report.canRedo());
    EXPECT_EQ(changed, 5);
}

TEST(ReportLayout, RemovingAFrameRemovesItsScaleBarAndEmptiesGroups)
{
    Report report;
    report.addItem(item(0, QRectF(0, 0, 50, 50), "view:7"));
    // The scale bar refers to its frame by key, so the key has to be read from the report after
    // adding.
    const int frame = report.items().last().key;
    ReportItem bar = item(0, QRectF(0, 52, 40, 10));
    bar.scaleBarOf = frame;
    report.addItem(bar);
    report.addItem(item(0, QRectF(60, 0, 10, 10), "text"));
    // Grouping the frame with its bar adds a group item, which makes four with the text.
    report.setItems(groupedItems(report.items(), {frame, report.items()[1].key}, "group:1"));
    ASSERT_EQ(report.items().size(), 4);
    // Only the frame is named. Its bar goes through scaleBarOf, and the group goes because no
    // member is left, so just the text remains.
    report.removeItems({"view:7"});
    ASSERT_EQ(report.items().size(), 1);
    EXPECT_EQ(report.items()[0].id, "text");
}
