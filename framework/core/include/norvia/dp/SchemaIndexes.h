#pragma once
// Where the attributes of a changed schema come from.

#include <norvia/dp/TableSchema.h>

namespace norvia::dp {

// Points every attribute of `schema` at its source in `old`, -1 where `old`
// has none: the attribute of the same id() when it has one, otherwise the
// attribute of the same name (any letter case). An old attribute is the
// source of at most one new one.
void resetIndexes(ModifiedTableSchema &schema, const TableSchema &old);

} // namespace norvia::dp
