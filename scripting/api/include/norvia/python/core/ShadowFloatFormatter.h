#pragma once
// The framework's number texts and roundings for scripts, and the version
// of the scripting interface (5.1.0, packed major << 16 | minor << 8 | patch).

#include <QLocale>
#include <QString>

namespace norvia::python::core {

class ShadowFloatFormatter
{
public:
    static QString toLocalizedString(double value, const QLocale &locale = QLocale());
    // The value rounded to `precision` decimals first.
    static QString toLocalizedStringRound(double value, int precision, const QLocale &locale = QLocale());
    // The system's delimiters or the C locale's; a negative precision keeps every digit.
    static QString float_to_str(double value, bool use_delimeter, int precision);
    // A negative precision leaves the value as it is.
    static double float_round(double value, int precision);
    static double float_floor(double value, int precision);
    static double float_ceil(double value, int precision);
    static double float_round_signific(double value, int precision);
};

} // namespace norvia::python::core

namespace norvia::python {

class ShadowInformation
{
public:
    static int currentVersion() { return 0x050100; }
    static QString currentVersionString() { return QStringLiteral("5.1"); }
    // 1, 0 or -1 as the packed version is after, equal to or before this one.
    static int compareVersion(int major, int minor, int patch);
};

} // namespace norvia::python
