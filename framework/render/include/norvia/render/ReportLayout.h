#pragma once
// The layout rules of a report's items, in page millimetres: alignment on a
// guideline or the selection's box, equal gaps, drawing order, groups,
// fitting and filling the pages, a scale bar's segments and a table's rows.

#include <norvia/render/Report.h>

#include <QList>
#include <QRectF>

#include <optional>
#include <utility>

namespace norvia::render {

enum class AlignEdge { Left, Right, Top, Bottom, CenterH, CenterV };
// CenterH lines up the horizontal centres (on a vertical line), CenterV the
// vertical ones. Without a line the edge goes to the rectangles' box's edge
// (their box's centre for the centres).
QList<QRectF> alignedRects(const QList<QRectF> &rects, AlignEdge edge, std::optional<double> line = {});
// Equal gaps between three or more rectangles along the axis (Horizontal:
// x); the two outermost stay. Fewer come back unchanged.
QList<QRectF> distributedRects(const QList<QRectF> &rects, Qt::Orientation axis);

QList<QRectF> itemRects(const QList<ReportItem> &items);
void moveItemTo(ReportItem &item, const QRectF &rect);

enum class OrderMove { ToFront, ToBack, Forward, Backward };
// The items with the chosen keys moved in the drawing order; groups stay
// just before their first member.
QList<ReportItem> reorderedItems(const QList<ReportItem> &items, const QList<int> &keys, OrderMove move);
// The chosen items (two or more, groups taken whole) in one new group of
// the id; the list unchanged when fewer.
QList<ReportItem> groupedItems(const QList<ReportItem> &items, const QList<int> &keys, const QString &groupId);
// The chosen groups dissolved; their members keep their places.
QList<ReportItem> ungroupedItems(const QList<ReportItem> &items, const QList<int> &keys);
// The keys of the item's whole group (the topmost group it is in), itself when in none.
QList<int> groupOf(const QList<ReportItem> &items, int key);
// Groups without members go; the others' rectangles become their members' box.
void dropEmptyGroups(QList<ReportItem> &items);

// The fewest pages across and down that hold every rectangle.
std::pair<int, int> fittingPages(const QList<QRectF> &rects, const QSizeF &paper);
// The rectangles scaled as one block, keeping proportions, to fill the area (centred).
QList<QRectF> filledRects(const QList<QRectF> &rects, const QRectF &area);

// A scale bar in a width: segments of a round length (1, 2 or 5 times a
// power of ten) in the distance unit, as many as fit, at least one.
struct ScaleBarLayout
{
    double segmentLength = 0;  // in the distance unit
    double segmentMm = 0;      // on the page
    int segments = 0;
};
ScaleBarLayout scaleBarLayout(double unitsPerMm, double widthMm);
// The text of a length for a label: no needless decimals.
QString lengthText(double length);

// Table items: the height of the header and of each row, the rows that fit
// in a height below the header, and the rows shown: from `first`, `count`
// of them (-1 for all), of `total`, at most `fit`.
constexpr double TableRowMm = 5.0;
int tableRowsFitting(double heightMm);
std::pair<int, int> tableRowRange(int total, int first, int count, int fit);

} // namespace norvia::render
