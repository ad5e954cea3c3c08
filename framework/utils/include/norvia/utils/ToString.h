#pragma once

#include <QString>

class QRectF;
class QPointF;
class QSizeF;

namespace norvia::utils {

// The one text of a number written into clause text, PROJ strings and logs:
// locale-free, the shortest digits that read back to the same double, never
// an exponent. Negative zero is written as "0"; NaN as "nan", infinities as
// "inf"/"-inf".
QString toString(double value);

// "(x, y)"; "(left, top) (right, bottom)"; "(width x height)" with the same numbers.
QString toString(const QPointF &point);
QString toString(const QRectF &rect);
QString toString(const QSizeF &size);

} // namespace norvia::utils
