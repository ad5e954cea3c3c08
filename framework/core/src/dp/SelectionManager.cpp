/*
 * Keeps the selected feature ids of each table and tells listeners about changes. m_selection maps
 * tables to id lists, m_table weakly remembers the table last used by replace() or extend(), and
 * m_lock guards both. setSelection() and clear() work table by table, while replace() leaves one
 * table selected, which extend() and shrink() then modify. The changing methods update the state
 * under the write lock, gather a change record, and emit signals only after releasing the lock, so
 * a slot may call back into the manager.
 */
#include <norvia/dp/SelectionManager.h>

#include <norvia/dp/Query.h>
#include <norvia/dp/Table.h>

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <set>
#include <stdexcept>

namespace norvia::dp {

SelectionManager::SelectionManager(QObject *parent) : QObject(parent)
{
    // Qt has to know the type by name to copy it into queued signal deliveries.
    qRegisterMetaType<SelectionChangeInfo>("norvia::dp::SelectionChangeInfo");
}

SelectionManager::~SelectionManager() = default;

QList<FeatureId> SelectionManager::selection(const Table *table) const
{
    QReadLocker locker(&m_lock);
    const auto it = m_selection.find(table);
    return it == m_selection.end() ? QList<FeatureId>() : it->second;
}

QList<const Table *> SelectionManager::tables() const
{
    QReadLocker locker(&m_lock);
    QList<const Table *> result;
    for (const auto &entry : m_selection)
        result.append(entry.first);
    return result;
}

bool SelectionManager::isEmpty() const
{
    QReadLocker locker(&m_lock);
    return m_selection.empty();
}

void SelectionManager::setSelection(const Table *table, const QList<FeatureId> &ids)
{
    // An empty list removes the entry instead of storing it; isEmpty() and current() rely on a
    // table having an entry only while something is selected.
    if (ids.isEmpty()) {
        clear(table);
        return;
    }
    SelectionChangeInfo info;
    info.table = table;
    info.selected = ids;
    info.otherTable = table;
    {
        QWriteLocker locker(&m_lock);
        QList<FeatureId> &current = m_selection[table];
        // The comparison is sensitive to order, so the same ids in another order count as a
        // change. A newly created entry is empty and cannot equal ids here.
        if (current == ids)
            return;
        info.other = current;
        current = ids;
    }
    announce({table}, info);
}

// Carries a selection over a save that may change ids. With 5, 6 and 7 selected, a map of 5 to 105
// and a table that still holds 6 but not 7, the new selection is 105, 6. selection() returns a
// copy, so the lock is not held while the table is queried.
void SelectionManager::followSave(const Table *table, const FeatureIdMap &ids)
{
    QList<FeatureId> renumbered;
    QList<FeatureId> unmapped;
    for (const FeatureId &id : selection(table)) {
        const auto found = ids.find(id);
        if (found != ids.end())
            renumbered.append(found->second);
        else
            unmapped.append(id);
    }
    if (!unmapped.isEmpty() && table) {
        // A save that renumbers without saying so (or drops): read again which are there.
        std::set<FeatureId, FeatureIdLess> present;
        const QuerySelectById query(unmapped, {});
        // If the table cannot select by id, the unmapped ids cannot be confirmed and are dropped
        // from the selection.
        if (table->isSupported(query)) {
            const CursorPtr cursor = table->select(query);
            while (cursor->moveNext())
                if (const FeaturePtr feature = cursor->item())
                    present.insert(feature->id());
        }
        for (const FeatureId &id : qAsConst(unmapped))
            if (present.count(id))
                renumbered.append(id);
    }
    // When no id survives, the empty list makes this call clear the table's entry.
    setSelection(table, renumbered);
}

namespace {

using IdSet = std::set<FeatureId, FeatureIdComparator>;

IdSet idSet(const Table &table)
{
    // The table's own comparator decides order and equality, so duplicates in an incoming list
    // collapse and stored lists come out in its order.
    return IdSet(table.featureIdComparator());
}

QList<FeatureId> listOf(const IdSet &ids)
{
    return QList<FeatureId>(ids.begin(), ids.end());
}

// Inserts the ids in their order. With a handler the cancel request is
// polled before each insertion (a cancel empties the set) and the count is
// reported at most every 250 ms, and once more at the end.
void fill(IdSet &target, const QList<FeatureId> &ids, const concurrent::ProgressHandlerPtr &progress)
{
    if (!progress) {
        target.insert(ids.begin(), ids.end());
        return;
    }
    // The text is translated once and reused for later reports.
    static const QString text = QCoreApplication::translate("QObject", "Получено записей: %1");
    const auto report = [&] { progress->setMessage(text.arg(quint64(target.size()))); };
    QDeadlineTimer deadline(250, Qt::CoarseTimer);
    for (const FeatureId &id : ids) {
        if (progress->isCanceled()) {
            target.clear();
            return;
        }
        target.insert(id);
        if (deadline.hasExpired()) {
            // From the previous deadline, so the pace holds.
            deadline.setDeadline(deadline.deadline() + 250, Qt::CoarseTimer);
            report();
        }
    }
    // A cancel that arrives after the last insertion suppresses the final report; the ids are
    // still in the set, so callers have to ask canceled() as well.
    if (!target.empty() && !progress->isCanceled())
        report();
}

bool canceled(const concurrent::ProgressHandlerPtr &progress)
{
    return progress && progress->isCanceled();
}

} // namespace

// Takes no lock itself, so the caller must hold m_lock. The entry check matters because clear()
// and clearAll() leave m_table set: without it a table with nothing selected would still count as
// current.
const Table *SelectionManager::current() const
{
    const std::shared_ptr<Table> table = m_table.lock();
    if (table && m_selection.count(table.get()))
        return table.get();
    // A selection set table by table (a click in a map) has its first table.
    return m_selection.empty() ? nullptr : m_selection.begin()->first;
}

std::shared_ptr<Table> SelectionManager::selectedTable() const
{
    QReadLocker locker(&m_lock);
    const std::shared_ptr<Table> table = m_table.lock();
    // When current() falls back to the first entry, only a raw pointer is known, so there is no
    // shared pointer to return and the result is null.
    return table && table.get() == current() ? table : nullptr;
}

// Must run under the write lock. The erased tables are returned so that the caller can announce
// them after unlocking.
QList<const Table *> SelectionManager::dropOthers(const Table *kept)
{
    QList<const Table *> dropped;
    for (auto it = m_selection.begin(); it != m_selection.end();) {
        if (it->first == kept) {
            ++it;
            continue;
        }
        dropped.append(it->first);
        it = m_selection.erase(it);
    }
    return dropped;
}

// Listeners get changed() for each touched table first, then one selectionChanged() with the whole
// record. The state is already updated, so slots read the new selection.
void SelectionManager::announce(const QList<const Table *> &touched, const SelectionChangeInfo &info)
{
    for (const Table *table : touched)
        emit changed(table);
    emit selectionChanged(info);
}

void SelectionManager::replace(const std::shared_ptr<Table> &table, const QList<FeatureId> &ids,
                               const concurrent::ProgressHandlerPtr &progress, QObject *sender)
{
    if (!table)
        throw std::invalid_argument("A selection needs a table");
    if (ids.isEmpty()) {
        // Read before clearing, since afterwards the table has no entry and selectedTable() would
        // return null.
        const std::shared_ptr<Table> previous = selectedTable();
        clearAll(sender);
        if (previous)
            emit tableRemoved(previous);
        return;
    }
    // The set is built before the lock is taken, so a long list does not block readers, and a
    // cancel leaves the old selection as it was.
    IdSet chosen = idSet(*table);
    fill(chosen, ids, progress);
    if (canceled(progress))
        return;
    SelectionChangeInfo info;
    info.sender = sender;
    info.table = table.get();
    info.selected = listOf(chosen);
    QList<const Table *> touched;
    const Table *previousTable = nullptr;
    {
        QWriteLocker locker(&m_lock);
        // The current table and its ids have to be read before dropOthers() erases entries. On the
        // same table, replacing 1, 2, 3 with 2, 3, 4 records 1 as other; coming from another
        // table, other holds that table's whole list.
        previousTable = current();
        const auto before = m_selection.find(table.get());
        const QList<FeatureId> previous = before == m_selection.end() ? QList<FeatureId>() : before->second;
        if (previousTable == table.get()) {
            // The same table: the record holds the ids that were dropped.
            info.otherTable = table.get();
            for (const FeatureId &id : previous)
                if (!chosen.count(id))
                    info.other.append(id);
        } else if (previousTable) {
            info.otherTable = previousTable;
            info.other = m_selection[previousTable];
        }
        touched = dropOthers(table.get());
        // changed() is skipped for a table whose list stays equal, though selectionChanged() is
        // still emitted.
        if (previous != info.selected)
            touched.append(table.get());
        m_selection[table.get()] = info.selected;
        m_table = table;
    }
    if (previousTable != table.get())
        emit tableAdded(table);
    announce(touched, info);
}

void SelectionManager::extend(const std::shared_ptr<Table> &table, const QList<FeatureId> &ids,
                              const concurrent::ProgressHandlerPtr &progress, QObject *sender)
{
    SelectionChangeInfo info;
    info.sender = sender;
    {
        QWriteLocker locker(&m_lock);
        const auto it = table ? m_selection.find(table.get()) : m_selection.end();
        // Only the current table can be extended, so a selection has to exist already; a null
        // table throws as well.
        if (!table || current() != table.get() || it == m_selection.end())
            throw std::runtime_error(
                tr("Попытка добавить в выборку записи из другой таблицы").toStdString());
        // Merging happens under the lock so that the list being extended cannot change before the
        // result is stored. Adding 2, 3 to 1, 2 records 1, 2 as other and 1, 2, 3 as selected.
        IdSet merged = idSet(*table);
        merged.insert(it->second.begin(), it->second.end());
        fill(merged, ids, progress);
        // Nothing has been written yet, so returning here keeps the former selection and emits no
        // signal.
        if (canceled(progress))
            return;
        info.otherTable = table.get();
        info.other = it->second;
        info.table = table.get();
        info.selected = listOf(merged);
        it->second = info.selected;
        // A selection made through setSelection() has no remembered table; storing it here lets
        // selectedTable() return it.
        m_table = table;
    }
    announce({table.get()}, info);
}

void SelectionManager::shrink(const std::shared_ptr<Table> &table, const QList<FeatureId> &ids,
                              const concurrent::ProgressHandlerPtr &progress, QObject *sender)
{
    if (!table)
        return;
    // The ids to take out are gathered before the lock.
    IdSet taken = idSet(*table);
    fill(taken, ids, progress);
    SelectionChangeInfo info;
    info.sender = sender;
    info.otherTable = table.get();
    // Holds the ids asked for, whether or not they were selected: taking 2, 9 from 1, 2, 3 gives
    // other 2, 9 and selected 1, 3.
    info.other = listOf(taken);
    std::shared_ptr<Table> emptied;
    {
        QWriteLocker locker(&m_lock);
        const auto it = m_selection.find(table.get());
        if (current() != table.get() || it == m_selection.end())
            return;
        QList<FeatureId> kept;
        for (const FeatureId &id : qAsConst(it->second))
            if (!taken.count(id))
                kept.append(id);
        it->second = kept;
        info.selected = kept;
        // An emptied table loses its entry and is no longer remembered, and info.table is filled
        // in only when ids remain. The shared pointer is kept aside so that tableRemoved() can
        // follow once the lock is released.
        if (kept.isEmpty()) {
            m_selection.erase(it);
            m_table.reset();
            emptied = table;
        } else {
            info.table = table.get();
        }
    }
    announce({table.get()}, info);
    if (emptied)
        emit tableRemoved(emptied);
}

void SelectionManager::clear(const Table *table)
{
    SelectionChangeInfo info;
    info.otherTable = table;
    {
        QWriteLocker locker(&m_lock);
        const auto it = m_selection.find(table);
        // Clearing a table without a selection is silent, so repeated calls do not emit signals.
        if (it == m_selection.end())
            return;
        info.other = it->second;
        m_selection.erase(it);
    }
    announce({table}, info);
}

void SelectionManager::clearAll()
{
    clearAll(nullptr);
}

// Emits changed() for each table that had an entry and one record carrying only the sender.
// tableRemoved() is left to replace(), which knows the former table.
void SelectionManager::clearAll(QObject *sender)
{
    QList<const Table *> cleared;
    {
        QWriteLocker locker(&m_lock);
        // The tables are noted before the map is emptied, because announce() needs them after the
        // lock is gone.
        for (const auto &entry : m_selection)
            cleared.append(entry.first);
        m_selection.clear();
    }
    if (cleared.isEmpty())
        return;
    SelectionChangeInfo info;
    info.sender = sender;
    announce(cleared, info);
}

} // namespace norvia::dp
