#pragma once
// Numbers as display text: locale grouping, shortest digits, plain digits
// instead of an exponent.

#include <QChar>
#include <QLocale>
#include <QString>

namespace norvia::utils {

// How toStringByMode counts its digits.
enum class DigitsAfterPoint {
    Fixed = 0,       // exactly that many digits after the point
    Significant = 1, // at most that many significant digits, trailing zeros dropped
};

// C-locale text of a number by the mode; NaN "nan", infinities "inf"/"-inf".
QString toStringByMode(double value, DigitsAfterPoint mode, int digits);

// The number in the locale's notation with its group separators, in the
// shortest digits that read back to the same double, never an exponent.
QString separateDouble(double value, const QLocale &locale);

// The number in the locale's notation without group separators, shortest
// digits ('g' form: an exponent for very large and very small numbers).
QString toLocalizedString(double value, const QLocale &locale);

// The number rounded to `decimals` digits after the point, then written as
// toLocalizedString does but never with an exponent ("10" for 10.004 at 2,
// "12.35" for 12.345); a rounded -0 shows as "0".
QString toLocalizedStringFixup(double value, int decimals, const QLocale &locale);

// A number text of the locale in exponent form ("1.5e+20") written out in
// plain digits ("150000000000000000000"); other texts come back unchanged.
// *changed (when given) tells whether an exponent was expanded.
QString castExponentialFormat(const QString &text, const QLocale &locale, bool *changed);

// Group separators put between every three digits of the integer part: the
// digits from `start` up to the decimal point (a null QChar: up to the first
// character that is no digit).
QString separateThousands(const QString &text, QChar decimalPoint, QChar groupSeparator, int start);

} // namespace norvia::utils
