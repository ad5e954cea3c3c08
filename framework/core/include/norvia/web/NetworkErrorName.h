#pragma once
// The names of Qt's network error codes, for log lines.

#include <QString>

namespace norvia::web {

// "ContentNotFoundError" for 203; the number itself for a code Qt does not name.
QString codeToString(int code);

} // namespace norvia::web
