#pragma once
// The selected features of every open table. Readers take the read lock,
// writers the write lock (lockForWrite) while they change several tables,
// and emit changed() once the lock is released.

#include <norvia/concurrent/ProgressHandler.h>
#include <norvia/dp/Feature.h>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QReadWriteLock>

#include <map>
#include <memory>

namespace norvia::dp {

class Table;

// What a change of a selection that is not kept here touched (a kit map's objects); empty by default.
struct SelectionChangeInfo
{
    QList<const Table *> tables;
    // After replace, extend or shrink: the table and ids selected now; the
    // table and ids the edit set against them (the ids a replace dropped
    // from the same table, else the previous selection, or the ids a shrink
    // took out); and who asked (may be null).
    const Table *table = nullptr;
    QList<FeatureId> selected;
    const Table *otherTable = nullptr;
    QList<FeatureId> other;
    QPointer<QObject> sender;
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

    // Each takes the write lock and emits changed(table) when the selection
    // differs, then selectionChanged() with the record (clearAll: one for all).
    void setSelection(const Table *table, const QList<FeatureId> &ids);
    void clear(const Table *table);
    void clearAll();
    // Edits of the one selection of the application (a single table's ids,
    // kept in the table's id order). Each may report to a progress handler
    // (the count of ids read, at most every 250 ms and at the end) and stops
    // when it is cancelled, leaving the selection as it was. Each emits
    // changed() for the tables it touched, then selectionChanged() with the
    // record; tableAdded() comes before, tableRemoved() after.
    // Replace: no ids clear every selection.
    void replace(const std::shared_ptr<Table> &table, const QList<FeatureId> &ids,
                 const concurrent::ProgressHandlerPtr &progress = {}, QObject *sender = nullptr);
    // Extend: std::runtime_error when the table is not the selection's (an
    // empty selection has none).
    void extend(const std::shared_ptr<Table> &table, const QList<FeatureId> &ids,
                const concurrent::ProgressHandlerPtr &progress = {}, QObject *sender = nullptr);
    // Shrink: another table than the selection's changes nothing.
    void shrink(const std::shared_ptr<Table> &table, const QList<FeatureId> &ids,
                const concurrent::ProgressHandlerPtr &progress = {}, QObject *sender = nullptr);
    // The table of the one selection; null when none is selected.
    std::shared_ptr<Table> selectedTable() const;

    // After a save of the table: selected ids the map renumbers take their
    // new ids; the others stay while the table still has them.
    void followSave(const Table *table, const FeatureIdMap &ids);

signals:
    void changed(const norvia::dp::Table *table);
    // After each change, with its record; a selection kept elsewhere (a kit
    // map's objects) sends an empty one.
    void selectionChanged(const norvia::dp::SelectionChangeInfo &info);
    // An edit made the table the selection's, or left it without a selection.
    void tableAdded(const std::shared_ptr<norvia::dp::Table> &table);
    void tableRemoved(const std::shared_ptr<norvia::dp::Table> &table);

private:
    // The table of the one selection (the lock held): the one the edits
    // chose while it has ids, else the first with ids; null for none.
    const Table *current() const;
    void clearAll(QObject *sender);
    // The tables other than `kept` lose their selection (the lock held); they are returned.
    QList<const Table *> dropOthers(const Table *kept);
    void announce(const QList<const Table *> &touched, const SelectionChangeInfo &info);

    mutable QReadWriteLock m_lock;
    std::map<const Table *, QList<FeatureId>> m_selection;
    // The table of the one selection the edits keep, while it has ids.
    std::weak_ptr<Table> m_table;
};

} // namespace norvia::dp

Q_DECLARE_METATYPE(norvia::dp::SelectionChangeInfo)
