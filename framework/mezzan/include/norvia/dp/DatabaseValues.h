#pragma once
// Values of database columns in the data model's terms.

#include <QString>
#include <QVariant>

#include <utility>

namespace norvia::dp {

// A text object's value, [geometry, style], as its two parts; any other
// value is a geometry without a style.
std::pair<QVariant, QVariant> convertVariantToPair(const QVariant &value);

// The value as an SQL literal: NULL for a null value, numbers in C-locale
// digits (NULL when not finite), booleans 1 or 0, anything else as a string
// literal with its single quotes doubled.
QString variantToStringTableValue(const QVariant &value);

} // namespace norvia::dp
