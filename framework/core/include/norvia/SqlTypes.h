#pragma once
// Value types as SQL sees them.

#include <QString>

namespace norvia {

// True for the integer meta-types (signed and unsigned, char to 64 bits);
// bool, floating types and enumerations are not plain integers.
bool isPlainInt(int metaType);

// The SQL type name a column of that meta-type is declared with. The names
// carry SQLite's affinities: integers "Integer"/"BigInt", floating types
// "Double", text "Varchar", decimals "Decimal", dates and times "Date",
// "Time", "DateTime", bytes and anything else "Blob".
QString sqlName(int metaType);

} // namespace norvia
