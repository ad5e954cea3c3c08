#pragma once
// Fuzzy comparisons, angles and rounding.

#include <QPointF>
#include <QRectF>
#include <QSizeF>

namespace norvia::utils {

// a and b equal within the relative precision: a == b, or
// |a - b| * precision <= min(|a|, |b|). Callers pass 1e12.
bool fuzzyEq(double a, double b, double precision);
// Both coordinates fuzzily equal.
bool fuzzyEq(const QPointF &a, const QPointF &b, double precision);

// Two rectangles equal within the precision (width for x, height for y): the
// edges compare relative to the larger of the coordinates and the rectangles'
// extents, so edges on 0 and degenerate rectangles compare sensibly too.
bool fuzzyCompareRects(const QRectF &a, const QRectF &b, const QSizeF &precision);

// -1, 0 or 1: the sign of value, 0 when |value| * precision <= 1.
int fuzzyZeroSign(double value, double precision);

// True for a point that is no usable coordinate pair (NaN or infinite, as
// PROJ gives for a point it cannot convert).
bool isIncorrect(const QPointF &point);

// The angle brought into [0, period).
double normalizeAngle(double angle, double period);
// As normalizeAngle, with what differs from a whole turn only in the last
// digits taken as 0 (so 359.99999999999994 gives 0, not almost a full turn).
double fixAngle(double angle, double period);
// The direction from one point to another in radians, (-pi, pi]: the angle
// -QLineF(from, to).angle() in degrees.
double pointsAngleDirect(const QPointF &from, const QPointF &to);

// Rounding to a number of decimal digits (negative: tens, hundreds...). The
// number is taken as its shortest decimal text, so 2.675 rounds to 2.68.
// Halves go away from zero.
double getRound(double value, int digits);
double getFloor(double value, int digits);
double getCeiling(double value, int digits);
// Rounding to a number of significant digits (at least 1).
double significantRound(double value, int digits);

} // namespace norvia::utils

// Rectangle union that, unlike QRectF::united, keeps degenerate rectangles
// (points, lines); only the all-zero rectangle counts as nothing.
QRectF &operator%=(QRectF &target, const QRectF &other);
