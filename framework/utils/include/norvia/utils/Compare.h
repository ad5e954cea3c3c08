#pragma once

#include <QVariant>

namespace norvia::utils {

// A total order of values: negative, 0 or positive. Values of one kind
// compare by value (every integer and floating type is one kind, compared
// exactly); different kinds by kind: invalid, bool, number, string, byte
// array, date, time, date-time, then any other type by type id and text.
int compare(const QVariant &a, const QVariant &b);

} // namespace norvia::utils
