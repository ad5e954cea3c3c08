/*
 * Compares doubles, points and rectangles with a relative tolerance, brings angles into one period
 * and rounds numbers by their decimal digits. Rounding goes through text: toDecimal() splits a
 * value into its shortest digits and an exponent, roundDigits() cuts the digits and carries, and
 * fromDecimal() parses the result back. In the comparisons a larger precision means a stricter
 * test.
 */
#include "norvia/utils/Numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace norvia::utils {

bool fuzzyEq(double a, double b, double precision)
{
    if (a == b)
        return true;
    // The smaller magnitude sets the scale: with precision 1000, 1000 and 1001 are equal, 1000 and
    // 1002 are not. At zero the scale vanishes, so 0 does not match a tiny value.
    return std::abs(a - b) * precision <= std::min(std::abs(a), std::abs(b));
}

bool fuzzyEq(const QPointF &a, const QPointF &b, double precision)
{
    return fuzzyEq(a.x(), b.x(), precision) && fuzzyEq(a.y(), b.y(), precision);
}

namespace {

bool fuzzyEdge(double a, double b, double extent, double precision)
{
    if (a == b)
        return true;
    // The rectangle's size keeps the scale from vanishing for an edge at zero: edges 0 and 0.001
    // match at extent 100 and precision 10000, as 10 <= 100.
    const double scale = std::max(std::min(std::abs(a), std::abs(b)), extent);
    return std::abs(a - b) * precision <= scale;
}

} // namespace

bool fuzzyCompareRects(const QRectF &a, const QRectF &b, const QSizeF &precision)
{
    const QRectF na = a.normalized();
    const QRectF nb = b.normalized();
    const double w = std::max(na.width(), nb.width());
    const double h = std::max(na.height(), nb.height());
    return fuzzyEdge(na.left(), nb.left(), w, precision.width())
        && fuzzyEdge(na.right(), nb.right(), w, precision.width())
        && fuzzyEdge(na.top(), nb.top(), h, precision.height())
        && fuzzyEdge(na.bottom(), nb.bottom(), h, precision.height());
}

int fuzzyZeroSign(double value, double precision)
{
    if (std::abs(value) * precision <= 1)
        return 0;
    return value > 0 ? 1 : -1;
}

bool isIncorrect(const QPointF &point)
{
    return !std::isfinite(point.x()) || !std::isfinite(point.y());
}

double normalizeAngle(double angle, double period)
{
    double r = std::fmod(angle, period);
    if (r < 0)
        r += period;
    // -1e-17 + 360 rounds to 360 itself.
    return r >= period ? 0.0 : r;
}

double fixAngle(double angle, double period)
{
    const double r = normalizeAngle(angle, period);
    return fuzzyEq(r, period, 1e12) ? 0.0 : r;
}

double pointsAngleDirect(const QPointF &from, const QPointF &to)
{
    return std::atan2(to.y() - from.y(), to.x() - from.x());
}

namespace {

// A finite number as its shortest decimal digits and exponent:
// value = 0.d1d2d3... * 10^exponent.
struct Decimal
{
    bool negative = false;
    std::string digits;
    int exponent = 0;
};

Decimal toDecimal(double value)
{
    char buffer[64];
    const auto res = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string text(buffer, res.ptr);
    Decimal d;
    std::size_t pos = 0;
    if (text[0] == '-') {
        d.negative = true;
        pos = 1;
    }
    const std::size_t e = text.find('e');
    for (std::size_t i = pos; i < e; ++i)
        if (text[i] != '.')
            d.digits += text[i];
    // 12.5 prints as 1.25e+01; with the point moved before the first digit that is 0.125 * 10^2,
    // hence the + 1.
    d.exponent = std::stoi(text.substr(e + 1)) + 1;
    return d;
}

double fromDecimal(const Decimal &d)
{
    if (d.digits.empty())
        return d.negative ? -0.0 : 0.0;
    const std::string text = (d.negative ? "-0." : "0.") + d.digits + "e" + std::to_string(d.exponent);
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

enum class Mode { Nearest, Down, Up };

// Keeps `keep` digits (counted from the first) and rounds the rest off.
double roundDigits(double value, int keep, Mode mode)
{
    if (!std::isfinite(value) || value == 0)
        return value;
    Decimal d = toDecimal(value);
    if (keep >= int(d.digits.size()))
        return value;
    bool up = false;
    if (keep < 0) {
        // up means away from zero, so rounding up a negative number, or down a positive one, just
        // cuts digits. With keep below 0 the value is under a tenth of the kept place, too small
        // for Nearest.
        up = mode == Mode::Nearest ? false : (mode == Mode::Up) != d.negative;
    } else if (mode == Mode::Nearest) {
        // 1.005 to two places keeps 3 of the digits 1005 and sees a 5, giving 1.01, though the
        // binary value lies slightly below 1.005.
        up = d.digits[std::size_t(keep)] >= '5';
    } else {
        const bool rest = d.digits.find_first_not_of('0', std::size_t(keep)) != std::string::npos;
        up = rest && ((mode == Mode::Up) != d.negative);
    }
    if (keep < 0) {
        // Everything is cut off: 0, or one unit of the kept place.
        d.digits = up ? "1" : "";
        // 0.004 rounded up to one place has exponent -2 and keep -1; the exponent becomes 0 and
        // the result 0.1.
        d.exponent -= keep - 1;
        return fromDecimal(d);
    }
    d.digits.resize(std::size_t(keep));
    if (up) {
        int i = keep - 1;
        while (i >= 0 && d.digits[std::size_t(i)] == '9')
            d.digits[std::size_t(i--)] = '0';
        // The kept digits were all nines, or none were kept: 9.99 to one place turns 99 into 100
        // with exponent 2, which is 10.
        if (i < 0) {
            d.digits.insert(d.digits.begin(), '1');
            ++d.exponent;
        } else {
            ++d.digits[std::size_t(i)];
        }
    }
    return fromDecimal(d);
}

double roundPlaces(double value, int digits, Mode mode)
{
    if (!std::isfinite(value) || value == 0)
        return value;
    // For 1234 the exponent is 4, the count of digits before the point, so digits -2 keeps 2 of
    // them and gives 1200.
    return roundDigits(value, toDecimal(value).exponent + digits, mode);
}

} // namespace

double getRound(double value, int digits)
{
    return roundPlaces(value, digits, Mode::Nearest);
}

double getFloor(double value, int digits)
{
    return roundPlaces(value, digits, Mode::Down);
}

double getCeiling(double value, int digits)
{
    return roundPlaces(value, digits, Mode::Up);
}

double significantRound(double value, int digits)
{
    return roundDigits(value, std::max(digits, 1), Mode::Nearest);
}

} // namespace norvia::utils

QRectF &operator%=(QRectF &target, const QRectF &other)
{
    // Only four zeros count as nothing. A single point elsewhere still widens the union, where
    // QRectF::united() would ignore it as a null rectangle.
    const auto isNothing = [](const QRectF &r) { return r.x() == 0 && r.y() == 0 && r.width() == 0 && r.height() == 0; };
    if (isNothing(other))
        return target;
    if (isNothing(target)) {
        target = other.normalized();
        return target;
    }
    const QRectF a = target.normalized();
    const QRectF b = other.normalized();
    target = QRectF(QPointF(std::min(a.left(), b.left()), std::min(a.top(), b.top())),
                    QPointF(std::max(a.right(), b.right()), std::max(a.bottom(), b.bottom())));
    return target;
}
