/*
 * Small helpers over lists of catalog references pick out the transactional tables, detach objects
 * and order references by name, passing over null references.
 */
#include <norvia/dp/CatalogOperations.h>

namespace norvia::dp {

QList<TransactionalTablePtr> findTransationalTables(const QList<DataObjectRefPtr> &refs)
{
    QList<TransactionalTablePtr> tables;
    for (const auto &ref : refs) {
        if (ref)
            if (auto table = std::dynamic_pointer_cast<TransactionalTable>(ref->dataObject()))
                tables.append(table);
    }
    return tables;
}

bool isModified(const TransactionalTable &table)
{
    return table.hasChanges();
}

void forceCloseDataObjects(const QList<DataObjectRefPtr> &refs)
{
    // Copies: detaching edits the catalog the list may come from.
    const QList<DataObjectRefPtr> copy = refs;
    for (const auto &ref : copy) {
        // Asked anew for each reference, because closing one object can lead to another being
        // detached.
        if (ref && ref->isAttached())
            ref->detach();
    }
}

bool selectionTableSortComparator(const DataObjectRefPtr &a, const DataObjectRefPtr &b)
{
    // A null reference sorts like an empty name, ahead of named ones. Names that differ only in
    // case count as equal.
    const QString left = a ? a->name() : QString();
    const QString right = b ? b->name() : QString();
    return left.compare(right, Qt::CaseInsensitive) < 0;
}

} // namespace norvia::dp
