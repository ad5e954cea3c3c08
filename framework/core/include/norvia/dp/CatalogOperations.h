#pragma once
// Operations over lists of catalog references used when data objects close.

#include <norvia/dp/DataCatalog.h>
#include <norvia/dp/TransactionalTable.h>

#include <QList>

#include <memory>

namespace norvia::dp {

using TransactionalTablePtr = std::shared_ptr<TransactionalTable>;

// The transactional tables among the references' objects, in list order.
QList<TransactionalTablePtr> findTransationalTables(const QList<DataObjectRefPtr> &refs);
// True while the table holds edits not yet saved.
bool isModified(const TransactionalTable &table);
// Takes every referenced object out of its catalog without asking about
// unsaved edits; references already detached are skipped.
void forceCloseDataObjects(const QList<DataObjectRefPtr> &refs);
// The order of choice lists of open objects: by name, letter case aside.
bool selectionTableSortComparator(const DataObjectRefPtr &a, const DataObjectRefPtr &b);

} // namespace norvia::dp
