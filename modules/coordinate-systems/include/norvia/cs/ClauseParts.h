#pragma once
// The Affine and Bounds parts at the end of a coordinate-system clause.

#include <QRectF>
#include <QString>
#include <QStringList>

#include <utility>

class QRegularExpression;

namespace norvia::cs {

// Markers of the two parts: 0 absent, 1 announced by the thousands of the
// projection number (1000 affine, 2000 bounds, 3000 both), 2 announced by
// the words "Affine Units" or "Bounds" in the text. First affine, then bounds.
std::pair<int, int> hasAffineOrBoundsInString(const QString &text);

// Up to seven affine texts (the unit name with its quotes, then A ... F;
// empty without an affine part) and the normalised bounds (all zero without
// a Bounds part).
std::pair<QStringList, QRectF> affineParamsAndBoundsFromPrj(const QString &text);

// "Bounds (x1, y1) (x2, y2)" in any letter case, the four numbers in the
// named groups "x1", "y1", "x2" and "y2".
const QRegularExpression &boundsPartPattern();

// " Bounds (left, top) (right, bottom)" of the rectangle.
QString boundsClause(const QRectF &rect);
QString boundsClause(double xmin, double ymin, double xmax, double ymax);

} // namespace norvia::cs
