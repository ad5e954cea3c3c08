/*
 * Turns numbers and Qt geometry into text that does not depend on the locale. The geometry
 * overloads build on the one for double.
 */
#include "norvia/utils/ToString.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <charconv>
#include <cmath>

namespace norvia::utils {

QString toString(double value)
{
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    // Also catches negative zero, which would otherwise come out as "-0".
    if (value == 0)
        return QStringLiteral("0");
    // Fixed notation of the shortest round-trip digits; 1e-308 needs ~330 chars.
    char buffer[400];
    // to_chars writes no terminating zero, so the length comes from result.ptr.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    return QString::fromLatin1(buffer, int(result.ptr - buffer));
}

QString toString(const QPointF &point)
{
    return QStringLiteral("(%1, %2)").arg(toString(point.x()), toString(point.y()));
}

QString toString(const QRectF &rect)
{
    // Prints two corners, not a size: QRectF(1, 2, 3, 4) gives "(1, 2) (4, 6)".
    return QStringLiteral("(%1, %2) (%3, %4)")
        .arg(toString(rect.left()), toString(rect.top()), toString(rect.right()), toString(rect.bottom()));
}

QString toString(const QSizeF &size)
{
    return QStringLiteral("(%1 x %2)").arg(toString(size.width()), toString(size.height()));
}

} // namespace norvia::utils
