/*
 * Turns doubles into text for a given mode or locale and reworks number text already made. The
 * formatting functions handle infinities and NaN first, as fixed words outside the locale. Number
 * options are altered on a copy, so the caller's locale stays as it was.
 */
#include <norvia/utils/NumberText.h>

#include <norvia/utils/Numbers.h>

#include <cmath>

namespace norvia::utils {

namespace {

QString nonFinite(double value)
{
    if (std::isnan(value))
        return QStringLiteral("nan");
    return value < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");
}

} // namespace

QString toStringByMode(double value, DigitsAfterPoint mode, int digits)
{
    if (!std::isfinite(value))
        return nonFinite(value);
    if (mode == DigitsAfterPoint::Fixed)
        return QString::number(value, 'f', qMax(0, digits));
    // Here digits counts significant digits; 17 are enough to tell any two doubles apart.
    return QString::number(value, 'g', qBound(1, digits, 17));
}

QString separateDouble(double value, const QLocale &locale)
{
    if (!std::isfinite(value))
        return nonFinite(value);
    QLocale grouped = locale;
    grouped.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    return grouped.toString(value, 'f', QLocale::FloatingPointShortest);
}

QString toLocalizedString(double value, const QLocale &locale)
{
    if (!std::isfinite(value))
        return nonFinite(value);
    QLocale plain = locale;
    plain.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    return plain.toString(value, 'g', QLocale::FloatingPointShortest);
}

QString toLocalizedStringFixup(double value, int decimals, const QLocale &locale)
{
    if (!std::isfinite(value))
        return nonFinite(value);
    // Rounding comes first and the shortest form after it, so no zeros are padded: 2.5 with two
    // decimals stays 2.5.
    double rounded = getRound(value, qMax(0, decimals));
    if (rounded == 0)
        rounded = 0; // no "-0"
    QLocale plain = locale;
    plain.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    return plain.toString(rounded, 'f', QLocale::FloatingPointShortest);
}

QString castExponentialFormat(const QString &text, const QLocale &locale, bool *changed)
{
    if (changed)
        *changed = false;
    // Index 0 is refused as well as -1, since an exponent sign needs a mantissa before it. In the
    // C locale 1.5e3 passes and becomes 1500.
    const int e = text.lastIndexOf(locale.exponential(), -1, Qt::CaseInsensitive);
    if (e <= 0)
        return text;
    bool ok = false;
    const double x = locale.toDouble(text, &ok);
    if (!ok || !std::isfinite(x))
        return text;
    QLocale plain = locale;
    plain.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    if (changed)
        *changed = true;
    return plain.toString(x, 'f', QLocale::FloatingPointShortest);
}

QString separateThousands(const QString &text, QChar decimalPoint, QChar groupSeparator, int start)
{
    int begin = qBound(0, start, text.size());
    while (begin < text.size() && !text.at(begin).isDigit())
        ++begin;
    int end = begin;
    if (decimalPoint.isNull()) {
        while (end < text.size() && text.at(end).isDigit())
            ++end;
    } else {
        end = text.indexOf(decimalPoint, begin);
        if (end < 0)
            end = text.size();
    }
    QString result = text;
    // Going from the right keeps the smaller indexes valid after each insert. For 12345.67 end is
    // 5 and one separator goes in at 2; for 123456 the loop stops at 0, so none stands before the
    // first digit.
    for (int at = end - 3; at > begin; at -= 3)
        result.insert(at, groupSeparator);
    return result;
}

} // namespace norvia::utils
