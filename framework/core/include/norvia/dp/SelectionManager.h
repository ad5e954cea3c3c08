#pragma once
// The selected features of every open table. Readers take the read lock,
// writers the write lock (lockForWrite) while they change several tables,
// and emit changed() once the lock is released.

#include <norvia/dp/Feature.h>

#include <QList>
#include <QObject>
#include <QReadWriteLock>

#include <map>

namespace norvia::dp {

class Table;

// What a change of a selection that is not kept here touched (a kit map's objects); empty by default.
struct SelectionChangeInfo
{
    QList<const Table *> tables;
};

class SelectionManager : public QObject
{
    Q_OBJECT
public:
    explicit SelectionManager(QObject *parent = nullptr);
    ~SelectionManager() override;

    QReadWriteLock &lock() const { return m_lock; }

    // The selected ids of the table, in selection order.
    QList<FeatureId> selection(const Table *table) const;
    // Tables with a selection.
    QList<const Table *> tables() const;
    bool isEmpty() const;

    // Each takes the write lock and emits changed(table) when the selection differs.
    void setSelection(const Table *table, const QList<FeatureId> &ids);
    void clear(const Table *table);
    void clearAll();
    // After a save of the table: selected ids the map renumbers take their
    // new ids; the others stay while the table still has them.
    void followSave(const Table *table, const FeatureIdMap &ids);

signals:
    void changed(const norvia::dp::Table *table);
    // A selection kept elsewhere changed.
    void selectionChanged(const norvia::dp::SelectionChangeInfo &info);

private:
    mutable QReadWriteLock m_lock;
    std::map<const Table *, QList<FeatureId>> m_selection;
};

} // namespace norvia::dp

Q_DECLARE_METATYPE(norvia::dp::SelectionChangeInfo)
