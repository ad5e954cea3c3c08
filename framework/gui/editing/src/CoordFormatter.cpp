/*
 * Turns coordinates into text and back: plain decimals, degrees with minutes and seconds, and
 * loosely typed variants. The degree forms share one path, partsOf() splitting the rounded value
 * and joined() laying the parts out, while rumb_to_double() leaves the reading to
 * CoordinateLineEdit::parse(). Output is in the C locale, so the decimal sign is a point whatever
 * the user's locale.
 */
#include <norvia/gui/CoordFormatter.h>

#include <norvia/gui/CoordinateLineEdit.h>

#include <QLocale>

#include <cmath>

namespace norvia::gui {

namespace {

QString withoutTrailingZeros(QString text)
{
    if (!text.contains(QLatin1Char('.')))
        return text;
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

struct Parts
{
    bool negative;
    long long degrees;
    int minutes;
    double seconds;
};

// Rounded to the seconds' decimals first, so that no part reaches 60.
Parts partsOf(double v, int secondDecimals)
{
    const double scale = std::pow(10.0, secondDecimals);
    // With no decimals 1.9999999 is 7199.99964 seconds, rounded to 7200, which splits into 2, 0
    // and 0 rather than 1, 59 and 60.
    double totalSeconds = std::round(std::fabs(v) * 3600.0 * scale) / scale;
    Parts parts{false, static_cast<long long>(totalSeconds / 3600.0), 0, 0.0};
    totalSeconds -= parts.degrees * 3600.0;
    parts.minutes = static_cast<int>(totalSeconds / 60.0);
    parts.seconds = totalSeconds - parts.minutes * 60.0;
    // A value that rounds to zero loses its minus: -0.00001 is 0.036 seconds, shown as 0 without
    // decimals.
    parts.negative = v < 0 && (parts.degrees || parts.minutes || parts.seconds > 0);
    return parts;
}

QString joined(double v, int precision, bool suppress, const QString &degreeSign, const QString &minuteSign,
               const QString &secondSign)
{
    const int decimals = precision < 0 ? 0 : precision;
    const Parts parts = partsOf(v, decimals);
    QString seconds = QLocale::c().toString(parts.seconds, 'f', decimals);
    if (suppress)
        seconds = withoutTrailingZeros(seconds);
    // Only the whole digits count for the padding, so 5.25 becomes 05.25.
    const int whole = seconds.indexOf(QLatin1Char('.'));
    if ((whole < 0 ? seconds.size() : whole) < 2)
        seconds.prepend(QLatin1Char('0'));
    return QStringLiteral("%1%2%3%4%5%6%7")
        .arg(parts.negative ? QStringLiteral("-") : QString())
        .arg(parts.degrees)
        .arg(degreeSign)
        .arg(parts.minutes, 2, 10, QLatin1Char('0'))
        .arg(minuteSign, seconds, secondSign);
}

} // namespace

QString CoordFormatter::as_string(double v, int precision, bool suppress_trailing_zeros)
{
    // A negative precision means six decimals here, while joined() takes it as none.
    const QString text = QLocale::c().toString(v, 'f', precision < 0 ? 6 : precision);
    return suppress_trailing_zeros ? withoutTrailingZeros(text) : text;
}

QString CoordFormatter::as_string_with_delimeter(double v, QChar delim, int precision, bool suppress_trailing_zeros)
{
    return joined(v, precision, suppress_trailing_zeros, QString(delim), QString(delim), QString());
}

QString CoordFormatter::double_to_rumb(double v, int precision, bool suppress_trailing_zeros)
{
    return joined(v, precision, suppress_trailing_zeros, QStringLiteral("°"), QStringLiteral("'"),
                  QStringLiteral("\""));
}

double CoordFormatter::rumb_to_double(const QString &in, bool &ok)
{
    double value = 0.0;
    ok = CoordinateLineEdit::parse(in, QLocale::c(), value);
    return ok ? value : 0.0;
}

// The sign goes on the first part that is not zero, since a zero degree can't carry it: -0.5 gives
// 0, -30 and 0.
QPair<QPair<int, int>, double> CoordFormatter::split_degree(double v)
{
    const double absolute = std::fabs(v);
    int degrees = static_cast<int>(absolute);
    int minutes = static_cast<int>((absolute - degrees) * 60.0);
    double seconds = (absolute - degrees - minutes / 60.0) * 3600.0;
    if (v < 0) {
        if (degrees)
            degrees = -degrees;
        else if (minutes)
            minutes = -minutes;
        else
            seconds = -seconds;
    }
    return {{degrees, minutes}, seconds};
}

QPair<double, bool> CoordFormatter::as_float(const QVariant &v)
{
    bool ok = false;
    double value = v.toDouble(&ok);
    // Text that doesn't convert directly gets a second try with its comma as a point, so 12,5 is
    // 12.5.
    if (!ok && v.canConvert<QString>())
        value = QLocale::c().toDouble(v.toString().trimmed().replace(QLatin1Char(','), QLatin1Char('.')), &ok);
    if (!ok || !std::isfinite(value))
        return {0.0, false};
    return {value, true};
}

} // namespace norvia::gui
