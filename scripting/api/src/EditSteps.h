#pragma once
// One step of a table's history around a piece of work: a failure inside it
// takes back what the work did, so that an edit applies whole or not at all.

#include <norvia/dp/TransactionalTable.h>

namespace norvia::python::core::dp {

template <class Work>
void asOneStep(norvia::dp::TransactionalTable &table, Work &&work)
{
    const int before = table.currentChangeIndex();
    table.beginStep();
    try {
        work();
    } catch (...) {
        table.endStep();
        if (table.currentChangeIndex() > before)
            table.undo();
        throw;
    }
    table.endStep();
}

} // namespace norvia::python::core::dp
