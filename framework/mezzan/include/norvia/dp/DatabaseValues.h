#pragma once
// Values of database columns in the data model's terms.

#include <QVariant>

#include <utility>

namespace norvia::dp {

// A text object's value, [geometry, style], as its two parts; any other
// value is a geometry without a style.
std::pair<QVariant, QVariant> convertVariantToPair(const QVariant &value);

} // namespace norvia::dp
