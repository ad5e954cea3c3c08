#pragma once
// SQL wildcard patterns as regular expressions that match the whole text
// (anchored at both ends, "." also matching line breaks). Every other
// character stands for itself. Case handling is left to the caller's options.

#include <QChar>
#include <QString>

namespace norvia::utils {

// LIKE: "%" any run, "_" one character; the escape character (a null QChar
// for none) makes the character after it literal. A trailing escape stands
// for itself.
QString likeToRegular(const QString &pattern, QChar escape);
// GLOB: "*" any run, "?" one character, "[...]" a set ("[^...]" its
// complement, a "]" first in the set is a member, "a-z" ranges). An
// unclosed "[" stands for itself.
QString globToRegular(const QString &pattern);

} // namespace norvia::utils
