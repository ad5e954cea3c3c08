#pragma once
// Failures of coordinate-system construction, text conversion and look-up.

#include <QString>

#include <stdexcept>

namespace norvia::cs {

class CoordSystemException : public std::logic_error
{
public:
    explicit CoordSystemException(const QString &text) : std::logic_error(text.toStdString()) {}
};

// Carries the PROJ pool's last error of the calling thread.
class ProjException : public std::logic_error
{
public:
    explicit ProjException(const QString &text) : std::logic_error(makeString(text).toStdString()) {}

    // "text:error", or the error alone for an empty text; "Undefined error"
    // when the pool holds none.
    static QString makeString(const QString &text);
};

} // namespace norvia::cs
