/*
 * Layout arithmetic for report pages: aligning, spreading, ordering, grouping and fitting items,
 * and the sizes of scale bars and tables. The functions keep no state; most return a new list,
 * while moveItemTo() and dropEmptyGroups() change what they are given. The order of the list is
 * the painting order, the last item on top. A group is an item of its own, and its members name it
 * in parentId, so groups can nest. Changes to membership end in dropEmptyGroups(), which also sets
 * the groups' rectangles.
 */
#include <norvia/render/ReportLayout.h>

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace norvia::render {

namespace {

QRectF boxOf(const QList<QRectF> &rects)
{
    QRectF box;
    // A box with neither width nor height counts as not started yet, so the first rectangle
    // replaces it instead of being joined to the origin.
    for (const QRectF &rect : rects)
        box = box.isNull() ? rect : box.united(rect);
    return box;
}

// Whether the item lies in the group of the key, at any depth.
bool isWithin(const QList<ReportItem> &items, const ReportItem &item, const QString &groupId)
{
    QString parent = item.parentId;
    // The depth limit ends the climb even if the parent ids form a ring. A parent that is not in
    // the list ends it too.
    for (int depth = 0; !parent.isEmpty() && depth < items.size(); ++depth) {
        if (parent == groupId)
            return true;
        const auto found = std::find_if(items.begin(), items.end(), [&](const ReportItem &i) { return i.id == parent; });
        parent = found == items.end() ? QString() : found->parentId;
    }
    return false;
}

// Puts every group just before its first member, outer groups first.
void placeGroups(QList<ReportItem> &items)
{
    // Each move shifts the indexes, so the search starts again after it. The order member, inner,
    // outer becomes inner, member, outer and then outer, inner, member. A group already ahead of
    // its members stays where it is.
    for (int pass = 0; pass < items.size(); ++pass) {
        bool moved = false;
        for (int g = 0; g < items.size() && !moved; ++g) {
            if (!items[g].group)
                continue;
            int first = -1;
            for (int i = 0; i < items.size() && first < 0; ++i)
                if (items[i].parentId == items[g].id)
                    first = i;
            if (first >= 0 && first < g) {
                items.move(g, first);
                moved = true;
            }
        }
        if (!moved)
            return;
    }
}

} // namespace

// Moves the rectangles without resizing them and keeps their order. Without a line the edge of
// their common box is used: left edges at 10 and 30 both go to 10, while a line at 25 takes both
// to 25.
QList<QRectF> alignedRects(const QList<QRectF> &rects, AlignEdge edge, std::optional<double> line)
{
    const QRectF box = boxOf(rects);
    QList<QRectF> result;
    for (QRectF rect : rects) {
        switch (edge) {
        case AlignEdge::Left:
            rect.moveLeft(line.value_or(box.left()));
            break;
        case AlignEdge::Right:
            rect.moveRight(line.value_or(box.right()));
            break;
        case AlignEdge::Top:
            rect.moveTop(line.value_or(box.top()));
            break;
        case AlignEdge::Bottom:
            rect.moveBottom(line.value_or(box.bottom()));
            break;
        case AlignEdge::CenterH:
            rect.moveCenter(QPointF(line.value_or(box.center().x()), rect.center().y()));
            break;
        case AlignEdge::CenterV:
            rect.moveCenter(QPointF(rect.center().x(), line.value_or(box.center().y())));
            break;
        }
        result.append(rect);
    }
    return result;
}

QList<QRectF> distributedRects(const QList<QRectF> &rects, Qt::Orientation axis)
{
    // With fewer than three there is nothing between the outermost two to move.
    if (rects.size() < 3)
        return rects;
    const bool across = axis == Qt::Horizontal;
    const auto start = [across](const QRectF &r) { return across ? r.left() : r.top(); };
    const auto length = [across](const QRectF &r) { return across ? r.width() : r.height(); };
    QList<int> order;
    for (int i = 0; i < rects.size(); ++i)
        order.append(i);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return start(rects[a]) < start(rects[b]); });
    // The outermost: the first to start and the last to end.
    const int first = order.first();
    int last = order.last();
    // The last to start need not be the last to end: a long rectangle may begin earlier and still
    // reach further.
    for (int i : order)
        if (start(rects[i]) + length(rects[i]) > start(rects[last]) + length(rects[last]))
            last = i;
    order.removeAll(first);
    order.removeAll(last);
    const double from = start(rects[first]) + length(rects[first]);
    const double to = start(rects[last]);
    double inner = 0;
    for (int i : order)
        inner += length(rects[i]);
    // With outermost spans 0 to 10 and 90 to 100 and inner lengths of 20 and 30, the gap is (90 -
    // 10 - 50) / 3 = 10, and the inner ones start at 20 and 50. If the inner ones need more room
    // than there is, the gap turns negative and they overlap evenly.
    const double gap = (to - from - inner) / (order.size() + 1);
    QList<QRectF> result = rects;
    double at = from + gap;
    for (int i : order) {
        if (across)
            result[i].moveLeft(at);
        else
            result[i].moveTop(at);
        at += length(rects[i]) + gap;
    }
    return result;
}

QList<QRectF> itemRects(const QList<ReportItem> &items)
{
    QList<QRectF> rects;
    for (const ReportItem &item : items)
        rects.append(item.rect);
    return rects;
}

void moveItemTo(ReportItem &item, const QRectF &rect)
{
    item.rect = rect;
}

QList<ReportItem> reorderedItems(const QList<ReportItem> &items, const QList<int> &keys, OrderMove move)
{
    QList<ReportItem> result = items;
    const auto chosen = [&keys](const ReportItem &item) { return keys.contains(item.key); };
    switch (move) {
    case OrderMove::ToFront:
        // The unchosen go to the start of the list and the chosen to its end, where they are
        // painted last. The stable partition keeps the order within both parts.
        std::stable_partition(result.begin(), result.end(), [&](const ReportItem &i) { return !chosen(i); });
        break;
    case OrderMove::ToBack:
        std::stable_partition(result.begin(), result.end(), chosen);
        break;
    case OrderMove::Forward:
        // Runs from the top down so that chosen neighbours move together by one place. With A and
        // B chosen in A, B, C, first B passes C and then A does, giving C, A, B. The check on the
        // neighbour keeps chosen items from passing each other.
        for (int i = result.size() - 2; i >= 0; --i)
            if (chosen(result[i]) && !chosen(result[i + 1]))
                result.swapItemsAt(i, i + 1);
        break;
    case OrderMove::Backward:
        // The mirror of Forward: it runs from the bottom up for the same reason.
        for (int i = 1; i < result.size(); ++i)
            if (chosen(result[i]) && !chosen(result[i - 1]))
                result.swapItemsAt(i, i - 1);
        break;
    }
    // A move can leave a group behind its members, so the groups are put ahead of them again.
    placeGroups(result);
    return result;
}

// Returns the key of the topmost item first and then those of everything inside it, in list order;
// groupedItems() and ungroupedItems() rely on that first place. An item outside any group gives
// its own key alone, and an unknown key gives an empty list.
QList<int> groupOf(const QList<ReportItem> &items, int key)
{
    const auto found = std::find_if(items.begin(), items.end(), [key](const ReportItem &i) { return i.key == key; });
    if (found == items.end())
        return {};
    // The topmost group it belongs to.
    const ReportItem *top = &*found;
    // The climb stops at a parent that is not in the list, and the depth limit ends it if parents
    // form a ring.
    for (int depth = 0; !top->parentId.isEmpty() && depth < items.size(); ++depth) {
        const auto parent = std::find_if(items.begin(), items.end(), [&](const ReportItem &i) { return i.id == top->parentId; });
        if (parent == items.end())
            break;
        top = &*parent;
    }
    QList<int> keys{top->key};
    if (top->group)
        for (const ReportItem &item : items)
            if (isWithin(items, item, top->id))
                keys.append(item.key);
    return keys;
}

void dropEmptyGroups(QList<ReportItem> &items)
{
    // Starts over after each removal, because the indexes have shifted and the dropped group may
    // have been the last member of another. An outer group that holds just an empty inner one
    // disappears as well.
    for (bool dropped = true; dropped;) {
        dropped = false;
        for (int g = 0; g < items.size(); ++g) {
            if (!items[g].group)
                continue;
            QRectF box;
            for (const ReportItem &item : items)
                if (item.parentId == items[g].id)
                    box = box.isNull() ? item.rect : box.united(item.rect);
            if (box.isNull()) {
                items.removeAt(g);
                dropped = true;
                break;
            }
            items[g].rect = box;
        }
    }
}

// Keys inside an existing group stand for that whole group, so two keys from one group count once.
// With fewer than two members the list comes back unchanged.
QList<ReportItem> groupedItems(const QList<ReportItem> &items, const QList<int> &keys, const QString &groupId)
{
    // The chosen items' topmost parents become the group's members.
    QList<int> members;
    for (int key : keys) {
        const QList<int> whole = groupOf(items, key);
        if (!whole.isEmpty() && !members.contains(whole.first()))
            members.append(whole.first());
    }
    if (members.size() < 2)
        return items;
    QList<ReportItem> result = items;
    ReportItem group;
    group.id = groupId;
    group.group = true;
    int first = result.size();
    for (int i = 0; i < result.size(); ++i)
        if (members.contains(result[i].key)) {
            result[i].parentId = groupId;
            first = std::min(first, i);
        }
    // Put in at the place of the lowest member, which keeps the group ahead of all its members.
    result.insert(first, group);
    dropEmptyGroups(result);
    return result;
}

// Dissolves the topmost group around each key. Inner groups stay whole and move up with the other
// members.
QList<ReportItem> ungroupedItems(const QList<ReportItem> &items, const QList<int> &keys)
{
    QList<ReportItem> result = items;
    for (int key : keys) {
        // Looked up in the list as changed so far, so a second key from a group already dissolved
        // finds its item alone, or an inner group that is then dissolved too.
        const QList<int> whole = groupOf(result, key);
        if (whole.isEmpty())
            continue;
        const auto group = std::find_if(result.begin(), result.end(), [&](const ReportItem &i) { return i.key == whole.first(); });
        if (group == result.end() || !group->group)
            continue;
        // Both ids are copied out first, because erase() ends the life of the group they belong
        // to.
        const QString id = group->id;
        const QString up = group->parentId;
        result.erase(group);
        for (ReportItem &item : result)
            if (item.parentId == id)
                item.parentId = up;
    }
    dropEmptyGroups(result);
    return result;
}

std::pair<int, int> fittingPages(const QList<QRectF> &rects, const QSizeF &paper)
{
    double right = 0;
    double bottom = 0;
    for (const QRectF &rect : rects) {
        right = std::max(right, rect.right());
        bottom = std::max(bottom, rect.bottom());
    }
    // A hair over a page's edge (rounding) takes no new page.
    const auto pages = [](double extent, double page) {
        // On paper 210 mm wide, a right edge at 420.0001 mm still takes 2 pages and one at 430 mm
        // takes 3. Paper without a size counts as one page.
        return page > 0 ? std::max(1, int(std::ceil(extent / page - 1e-6))) : 1;
    };
    return {pages(right, paper.width()), pages(bottom, paper.height())};
}

QList<QRectF> filledRects(const QList<QRectF> &rects, const QRectF &area)
{
    const QRectF box = boxOf(rects);
    if (box.width() <= 0 || box.height() <= 0 || area.isEmpty())
        return rects;
    // The smaller ratio lets the box fit both ways. A box of 100 by 50 in an area of 200 by 200 at
    // the origin is scaled by 2 and centred, so it starts at (0, 50).
    const double scale = std::min(area.width() / box.width(), area.height() / box.height());
    const QPointF origin = area.center() - QPointF(box.width(), box.height()) * scale / 2;
    QList<QRectF> result;
    for (const QRectF &rect : rects)
        result.append(QRectF(origin + (rect.topLeft() - box.topLeft()) * scale, rect.size() * scale));
    return result;
}

ScaleBarLayout scaleBarLayout(double unitsPerMm, double widthMm)
{
    ScaleBarLayout layout;
    // Written as negated comparisons so that NaN is turned away too. A width used up by labels and
    // gaps also ends here.
    if (!(unitsPerMm > 0) || !(widthMm > 0) || !std::isfinite(unitsPerMm))
        return layout;
    // About four segments: the largest round length up to a quarter of the width.
    const double target = widthMm * unitsPerMm / 4;
    // For 10 units per millimetre and a width of 100 mm the target is 250 and the power 100. The
    // step of 2 fits and 5 does not, so a segment is 200 units or 20 mm long, and five of them
    // fit.
    const double power = std::pow(10.0, std::floor(std::log10(target)));
    double length = power;
    // The tolerance keeps a round length that rounding has put a hair above the target. The step
    // of 10 covers a logarithm that came out just under a whole number.
    for (double step : {2.0, 5.0, 10.0})
        if (step * power <= target * (1 + 1e-9))
            length = step * power;
    layout.segmentLength = length;
    layout.segmentMm = length / unitsPerMm;
    layout.segments = std::max(1, int(std::floor(widthMm / layout.segmentMm + 1e-9)));
    return layout;
}

// Fixed notation avoids exponents in labels: 0.5 is first written as 0.500000 and 200 as
// 200.000000, and the closing zeros and a bare point are then cut.
QString lengthText(double length)
{
    QString text = QString::number(length, 'f', 6);
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    return text;
}

int tableRowsFitting(double heightMm)
{
    // One row is taken off for the header, so a height of five rows leaves four for data. The
    // small addition keeps an exact fit from losing a row to rounding.
    return std::max(0, int(std::floor((heightMm - TableRowMm) / TableRowMm + 1e-9)));
}

// Returns the first row and the number of rows after it. A negative count sets no limit: for 10
// rows in total, first 7 and room for 5, the result is 7 and 3. A first row past the end gives no
// rows.
std::pair<int, int> tableRowRange(int total, int first, int count, int fit)
{
    const int from = std::clamp(first, 0, std::max(0, total));
    int rows = total - from;
    if (count >= 0)
        rows = std::min(rows, count);
    rows = std::min(rows, std::max(0, fit));
    return {from, std::max(0, rows)};
}

} // namespace norvia::render
