/*
 * Gives QVariants of any types one sort order, as -1, 0 or 1. compare() first sorts both values
 * into kinds; different kinds are ordered by kind alone, with neither value converted. Within a
 * kind the values end in order(), numbers by way of compareNumbers(), which treats pairs of
 * integers apart from pairs with a floating-point value.
 */
#include "norvia/utils/Compare.h"

#include <QDateTime>

#include <cmath>

namespace norvia::utils {

namespace {

// The order of the enumerators is the sort order between kinds, since compare() tests ka < kb: the
// text "1" comes after the number 2. Moving one changes results.
enum Kind { Invalid, Bool, Number, String, Bytes, Date, Time, DateTime, Other };

Kind kindOf(const QVariant &v)
{
    switch (v.userType()) {
    case QMetaType::UnknownType:
        return Invalid;
    case QMetaType::Bool:
        return Bool;
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Short: case QMetaType::UShort: case QMetaType::Char: case QMetaType::SChar:
    case QMetaType::UChar: case QMetaType::Long: case QMetaType::ULong:
    case QMetaType::Double: case QMetaType::Float:
        return Number;
    case QMetaType::QString: case QMetaType::QChar:
        return String;
    case QMetaType::QByteArray:
        return Bytes;
    case QMetaType::QDate:
        return Date;
    case QMetaType::QTime:
        return Time;
    case QMetaType::QDateTime:
        return DateTime;
    default:
        return Other;
    }
}

bool isFloating(const QVariant &v)
{
    return v.userType() == QMetaType::Double || v.userType() == QMetaType::Float;
}

bool isUnsigned(const QVariant &v)
{
    switch (v.userType()) {
    case QMetaType::UInt: case QMetaType::ULongLong: case QMetaType::UShort:
    case QMetaType::UChar: case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

template <class T>
int order(const T &a, const T &b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

int compareNumbers(const QVariant &a, const QVariant &b)
{
    if (!isFloating(a) && !isFloating(b)) {
        // Exact for the whole range of both signed and unsigned 64-bit values.
        const bool ua = isUnsigned(a), ub = isUnsigned(b);
        if (ua && ub)
            return order(a.toULongLong(), b.toULongLong());
        if (!ua && !ub)
            return order(a.toLongLong(), b.toLongLong());
        const qlonglong s = ua ? b.toLongLong() : a.toLongLong();
        const qulonglong u = ua ? a.toULongLong() : b.toULongLong();
        // Exactly one value is unsigned here. The sign is tested before the cast, which would turn
        // -1 into the largest qulonglong. For a = 5 unsigned and b = -1, signedFirst is -1, and
        // the negation below gives 1, as a is the greater.
        const int signedFirst = s < 0 || qulonglong(s) < u ? -1 : (qulonglong(s) == u ? 0 : 1);
        return ua ? -signedFirst : signedFirst;
    }
    // Where long double has a 64-bit mantissa, as on x86, integers stay exact beside a double:
    // 9007199254740993 against 9007199254740992.0 gives 1, not 0.
    const long double x = isFloating(a) ? a.toDouble() : (isUnsigned(a) ? (long double)a.toULongLong() : (long double)a.toLongLong());
    const long double y = isFloating(b) ? b.toDouble() : (isUnsigned(b) ? (long double)b.toULongLong() : (long double)b.toLongLong());
    // NaN orders before every number and equal to itself.
    if (std::isnan(x) || std::isnan(y))
        return std::isnan(x) == std::isnan(y) ? 0 : (std::isnan(x) ? -1 : 1);
    return order(x, y);
}

} // namespace

int compare(const QVariant &a, const QVariant &b)
{
    const Kind ka = kindOf(a), kb = kindOf(b);
    if (ka != kb)
        return ka < kb ? -1 : 1;
    switch (ka) {
    case Invalid:
        return 0;
    case Bool:
        return order(a.toBool(), b.toBool());
    case Number:
        return compareNumbers(a, b);
    case String:
        // QString::compare promises only a sign, so order() against 0 reduces it to -1, 0 or 1.
        return order(QString::compare(a.toString(), b.toString(), Qt::CaseSensitive), 0);
    case Bytes:
        return order(a.toByteArray(), b.toByteArray());
    case Date:
        return order(a.toDate(), b.toDate());
    case Time:
        return order(a.toTime(), b.toTime());
    case DateTime:
        return order(a.toDateTime(), b.toDateTime());
    case Other:
        break;
    }
    // Remaining types are grouped by type id, then ordered by their text; two values of one type
    // without a text form compare equal.
    if (a.userType() != b.userType())
        return a.userType() < b.userType() ? -1 : 1;
    return order(QString::compare(a.toString(), b.toString(), Qt::CaseSensitive), 0);
}

} // namespace norvia::utils
