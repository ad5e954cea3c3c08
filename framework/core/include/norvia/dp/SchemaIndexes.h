#pragma once
// Where the attributes of a changed schema come from.

#include <norvia/dp/TableSchema.h>

namespace norvia::dp {

// Points every attribute of `schema` at the attribute of the same name (any
// letter case) in `old`, -1 where `old` has none; an old attribute is the
// source of at most one new one. Names are what a user keeps when fields
// are added, removed, retyped or moved.
void resetIndexes(ModifiedTableSchema &schema, const TableSchema &old);

} // namespace norvia::dp
