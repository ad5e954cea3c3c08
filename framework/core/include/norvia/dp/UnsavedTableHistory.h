#pragma once
// Deals with the unsaved edits of transactional tables before they close.

#include <norvia/dp/TransactionalTable.h>

#include <QList>

#include <memory>

namespace norvia::dp {

class UnsavedTableHistory
{
public:
    virtual ~UnsavedTableHistory() = default;

    // The modified tables whose edits are at stake.
    virtual void setAllTables(const QList<std::shared_ptr<TransactionalTable>> &tables) = 0;
    // True when closing may go on (edits saved or dropped, or none); false
    // when the user cancelled.
    virtual bool handleUnsavedWork() = 0;
};

} // namespace norvia::dp
