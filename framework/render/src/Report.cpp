/*
 * Holds the content of a report: its page setup, items, guidelines and edit history. Public
 * changes end in changed(), which is what a view has to follow. Items are addressed by index or by
 * key, and they refer to each other by id (groups) or key (scale bars), so removal has to follow
 * those links. History is made of whole snapshots, and the editing methods don't take them: the
 * caller calls remember() before an edit that undo() should take back.
 */
#include <norvia/render/Report.h>
#include <norvia/render/ReportLayout.h>

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace norvia::render {

namespace {
// Steps kept in the edit history.
constexpr int HistoryDepth = 100;
} // namespace

double millimetresPer(ReportUnit unit)
{
    switch (unit) {
    case ReportUnit::Centimetre:
        return 10.0;
    case ReportUnit::Inch:
        return 25.4;
    case ReportUnit::Point:
        // An inch has 72 points, so a point is about 0.3528 mm.
        return 25.4 / 72.0;
    case ReportUnit::Millimetre:
        break;
    }
    return 1.0;
}

QString unitText(ReportUnit unit)
{
    switch (unit) {
    case ReportUnit::Centimetre:
        return QCoreApplication::translate("Report", "см");
    case ReportUnit::Inch:
        return QCoreApplication::translate("Report", "дюйм");
    case ReportUnit::Point:
        return QCoreApplication::translate("Report", "пт");
    case ReportUnit::Millimetre:
        break;
    }
    return QCoreApplication::translate("Report", "мм");
}

Report::Report(QObject *parent) : QObject(parent) {}

Report::~Report() = default;

void Report::setPageSize(const QSizeF &size)
{
    // Goes through setSetup() with a changed copy, so the page counts, the filling and the signal
    // are handled in one place.
    ReportSetup setup = m_setup;
    setup.paper = size;
    setSetup(setup);
}

void Report::setSetup(const ReportSetup &setup)
{
    m_setup = setup;
    // At least one page each way, otherwise the sheet would have no area.
    m_setup.across = std::max(1, m_setup.across);
    m_setup.down = std::max(1, m_setup.down);
    // Comes after the counts are corrected, since the area to fill is worked out from them.
    keepFilled();
    emit changed();
}

// Pages of 210 by 297 mm, two across and one down, make a sheet of 420 by 297 mm.
QSizeF Report::sheetSize() const
{
    return QSizeF(m_setup.paper.width() * m_setup.across, m_setup.paper.height() * m_setup.down);
}

QRectF Report::printableRect() const
{
    // The margins are taken once from the outer edge of the whole sheet, not from each page.
    return QRectF(QPointF(0, 0), sheetSize()).marginsRemoved(m_setup.margins);
}

void Report::fitPages()
{
    // Sets as many pages as the items reach over. Equal counts return without a signal; otherwise
    // setSetup() may also rescale the items when filling is on.
    const auto [across, down] = fittingPages(itemRects(m_items), m_setup.paper);
    if (across == m_setup.across && down == m_setup.down)
        return;
    ReportSetup setup = m_setup;
    setup.across = across;
    setup.down = down;
    setSetup(setup);
}

void Report::fillPages()
{
    keepFilled();
    emit changed();
}

void Report::keepFilled()
{
    if (!m_setup.fill)
        return;
    // filledRects() gives one rectangle for each item in the same order, which lets the loop pair
    // them by index.
    const QList<QRectF> filled = filledRects(itemRects(m_items), printableRect());
    for (int i = 0; i < m_items.size(); ++i)
        moveItemTo(m_items[i], filled[i]);
}

void Report::setGuidelines(Qt::Orientation orientation, const QList<double> &positions)
{
    (orientation == Qt::Vertical ? m_xGuides : m_yGuides) = positions;
    emit changed();
}

void Report::addItem(const ReportItem &item)
{
    m_items.append(item);
    // A key of zero or less asks for a new one, and a positive key is kept. If the next key is 5,
    // a new item takes 5 and leaves 6, while an item that brings key 9 leaves 10.
    if (m_items.last().key <= 0)
        m_items.last().key = m_nextKey;
    m_nextKey = std::max(m_nextKey, m_items.last().key) + 1;
    emit changed();
}

void Report::setItems(const QList<ReportItem> &items)
{
    m_items = items;
    for (ReportItem &item : m_items) {
        if (item.key <= 0)
            item.key = m_nextKey;
        m_nextKey = std::max(m_nextKey, item.key) + 1;
    }
    emit changed();
}

int Report::indexOfKey(int key) const
{
    for (int i = 0; i < m_items.size(); ++i)
        if (m_items[i].key == key)
            return i;
    return -1;
}

void Report::setItemVisible(int index, bool visible)
{
    if (index < 0 || index >= m_items.size() || m_items[index].visible == visible)
        return;
    m_items[index].visible = visible;
    emit changed();
}

void Report::setItemRect(int index, const QRectF &rect)
{
    if (index < 0 || index >= m_items.size() || m_items[index].rect == rect)
        return;
    moveItemTo(m_items[index], rect);
    emit changed();
}

void Report::removeItem(int index)
{
    if (index < 0 || index >= m_items.size())
        return;
    // Handed on by key, so that the item's dependants go with it.
    removeItems({}, {m_items[index].key});
}

bool Report::removeItems(const QStringList &ids, const QList<int> &keys)
{
    // A frame's scale bars and a group's members go with it.
    QList<int> gone;
    for (const ReportItem &item : m_items)
        if ((!item.id.isEmpty() && ids.contains(item.id)) || keys.contains(item.key))
            gone.append(item.key);
    // Repeats until a round finds nothing new, because a dependant may stand ahead of its owner.
    // With the order member, inner group, outer group and the outer one removed, the first round
    // adds the inner group and the second the member.
    for (bool more = true; more;) {
        more = false;
        for (const ReportItem &item : m_items) {
            if (gone.contains(item.key))
                continue;
            const int parent = indexOfId(item.parentId);
            if ((item.isScaleBar() && gone.contains(item.scaleBarOf))
                || (parent >= 0 && gone.contains(m_items[parent].key))) {
                gone.append(item.key);
                more = true;
            }
        }
    }
    if (gone.isEmpty())
        return false;
    m_items.erase(std::remove_if(m_items.begin(), m_items.end(),
                                 [&gone](const ReportItem &item) { return gone.contains(item.key); }),
                  m_items.end());
    // Groups that have lost their last member go as well.
    dropEmptyGroups(m_items);
    emit changed();
    return true;
}

int Report::indexOfId(const QString &id) const
{
    // An empty id means that an item has none, so it must not match another item without one.
    if (id.isEmpty())
        return -1;
    for (int i = 0; i < m_items.size(); ++i)
        if (m_items[i].id == id)
            return i;
    return -1;
}

Report::State Report::state() const
{
    return {m_name, m_setup, m_items, m_xGuides, m_yGuides};
}

// Leaves m_nextKey alone, so a key given since the snapshot is not handed out a second time after
// an undo.
void Report::restore(const State &state)
{
    m_name = state.name;
    m_setup = state.setup;
    m_items = state.items;
    m_xGuides = state.xGuides;
    m_yGuides = state.yGuides;
    emit changed();
}

// To be called before the edit, while the old state is still in place. A new step drops the redo
// list, and the 101st step pushes out the oldest.
void Report::remember()
{
    m_undo.append(state());
    if (m_undo.size() > HistoryDepth)
        m_undo.removeFirst();
    m_redo.clear();
}

void Report::undo()
{
    if (m_undo.isEmpty())
        return;
    // The present state goes to the redo list first, since restore() overwrites it.
    m_redo.append(state());
    restore(m_undo.takeLast());
}

void Report::redo()
{
    if (m_redo.isEmpty())
        return;
    m_undo.append(state());
    restore(m_redo.takeLast());
}

} // namespace norvia::render
