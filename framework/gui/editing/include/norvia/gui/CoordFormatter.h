#pragma once
// Coordinates as texts and back: decimal numbers, degrees-minutes-seconds
// with the degree, minute and second signs or with a delimiter between the
// parts, and the parts of a degree value. Negative values carry the sign in
// front (on the first part that is not zero).

#include <QChar>
#include <QPair>
#include <QString>
#include <QVariant>

namespace norvia::gui {

class CoordFormatter
{
public:
    // precision: the decimals (-1: six); trailing zeros of the decimals go when asked.
    static QString as_string(double v, int precision = -1, bool suppress_trailing_zeros = false);
    // "55-07-30.5": precision is the seconds' decimals (-1: none).
    static QString as_string_with_delimeter(double v, QChar delim = QLatin1Char('-'), int precision = -1,
                                            bool suppress_trailing_zeros = false);
    // 55°07'30.5": precision as above.
    static QString double_to_rumb(double v, int precision = -1, bool suppress_trailing_zeros = false);
    // A decimal or degrees-minutes-seconds text (an S or W hemisphere is negative); ok tells whether it was one.
    static double rumb_to_double(const QString &in, bool &ok);
    // Whole degrees, whole minutes and the seconds; the sign on the first part that is not zero.
    static QPair<QPair<int, int>, double> split_degree(double v);
    // The number a value holds (text with a point or a comma too); false when it holds none.
    static QPair<double, bool> as_float(const QVariant &v);
};

} // namespace norvia::gui
