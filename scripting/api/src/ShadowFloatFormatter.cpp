/*
 * Formats and rounds floating-point numbers for scripts, and compares a version with the running
 * one. A negative precision means that none was given.
 */
#include <norvia/python/core/ShadowFloatFormatter.h>

#include <norvia/utils/NumberText.h>
#include <norvia/utils/Numbers.h>

namespace norvia::python::core {

QString ShadowFloatFormatter::toLocalizedString(double value, const QLocale &locale)
{
    return utils::toLocalizedString(value, locale);
}

QString ShadowFloatFormatter::toLocalizedStringRound(double value, int precision, const QLocale &locale)
{
    return utils::toLocalizedString(float_round(value, precision), locale);
}

// The flag swaps the whole locale, so the decimal mark can change along with the grouping.
QString ShadowFloatFormatter::float_to_str(double value, bool use_delimeter, int precision)
{
    const QLocale locale = use_delimeter ? QLocale::system() : QLocale(QLocale::C, QLocale::AnyCountry);
    // Zero is a real precision here; only a negative one selects the text without a fixed number
    // of decimals.
    return precision >= 0 ? utils::toLocalizedStringFixup(value, precision, locale)
                          : utils::toLocalizedString(value, locale);
}

// A negative precision returns the value untouched; the three functions below keep the same rule.
double ShadowFloatFormatter::float_round(double value, int precision)
{
    return precision < 0 ? value : utils::getRound(value, precision);
}

double ShadowFloatFormatter::float_floor(double value, int precision)
{
    return precision < 0 ? value : utils::getFloor(value, precision);
}

double ShadowFloatFormatter::float_ceil(double value, int precision)
{
    return precision < 0 ? value : utils::getCeiling(value, precision);
}

double ShadowFloatFormatter::float_round_signific(double value, int precision)
{
    return precision < 0 ? value : utils::significantRound(value, precision);
}

} // namespace norvia::python::core

namespace norvia::python {

// Gives 1 when the passed version is newer than the current one, 0 when equal and -1 when older.
// Version 4.3.2 packs to 262144 + 768 + 2 = 262914.
int ShadowInformation::compareVersion(int major, int minor, int patch)
{
    // The parts are not masked: a part of 256 or more reaches the next one.
    const int packed = int(unsigned(major) << 16 | unsigned(minor) << 8 | unsigned(patch));
    return packed > currentVersion() ? 1 : packed == currentVersion() ? 0 : -1;
}

} // namespace norvia::python
