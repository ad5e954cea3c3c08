#include <norvia/dp/SelectionManager.h>

#include <norvia/dp/Query.h>
#include <norvia/dp/Table.h>

#include <set>

namespace norvia::dp {

SelectionManager::SelectionManager(QObject *parent) : QObject(parent)
{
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
    if (ids.isEmpty()) {
        clear(table);
        return;
    }
    {
        QWriteLocker locker(&m_lock);
        QList<FeatureId> &current = m_selection[table];
        if (current == ids)
            return;
        current = ids;
    }
    emit changed(table);
}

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
    setSelection(table, renumbered);
}

void SelectionManager::clear(const Table *table)
{
    {
        QWriteLocker locker(&m_lock);
        if (m_selection.erase(table) == 0)
            return;
    }
    emit changed(table);
}

void SelectionManager::clearAll()
{
    QList<const Table *> cleared = tables();
    {
        QWriteLocker locker(&m_lock);
        m_selection.clear();
    }
    for (const Table *table : cleared)
        emit changed(table);
}

} // namespace norvia::dp
