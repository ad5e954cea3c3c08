#pragma once
// Reads every feature of a table on the task pool behind a progress dialog
// that can cancel the read.

#include <norvia/gui/Progress.h>

#include <norvia/dp/Table.h>

#include <functional>

namespace norvia::gui {

// Reads the named attributes of every feature; `visit` runs on the pool's
// thread, once per feature, in the table's order. False when the user
// cancelled; the read's failure is rethrown.
bool scanTableWithProgress(const dp::Table &table, const QStringList &names, const ProgressSpec &spec,
                           const std::function<void(const dp::Feature &)> &visit);

// The names of the schema's plain attributes (no geometry or style), the
// ones a search or a thematic map can compare.
QStringList plainAttributeNames(const dp::TableSchema &schema);

} // namespace norvia::gui
