/*
 * Splits the affine and bounds parts off a projection clause and writes bounds back as clause
 * text. hasAffineOrBoundsInString decides how each part is announced, and
 * affineParamsAndBoundsFromPrj uses that answer to pick tokens counted from the end of the text.
 * The patterns are function-local statics, compiled on first use and shared afterwards.
 */
#include "norvia/cs/ClauseParts.h"

#include <norvia/utils/ToString.h>

#include <QRegularExpression>

#include <algorithm>

namespace norvia::cs {

namespace {

// The brackets make a character class: one of these letters and white space,
// or the start of the text, in front of exactly four digits.
const QRegularExpression &projectionNumberPattern()
{
    static const QRegularExpression re(QStringLiteral("(([Projection|NonEarth]\\s+)|(^\\s*))(?<prj_id>\\d{4,4})"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

const QRegularExpression &affineWordsPattern()
{
    static const QRegularExpression re(QStringLiteral("(Affine\\s+Units)"), QRegularExpression::CaseInsensitiveOption);
    return re;
}

// Numbers, and words between double quotes (quotes kept).
const QRegularExpression &clauseTokenPattern()
{
    static const QRegularExpression re(QStringLiteral("([+-]?((\\d+\\.\\d*)|(\\.?\\d+))([eE][+-]?\\d+)?)|(\"\\w+\")"));
    return re;
}

QRectF cornersRect(double x1, double y1, double x2, double y2)
{
    // The corners may come in either order; normalizing keeps width and height non-negative.
    return QRectF(QPointF(x1, y1), QPointF(x2, y2)).normalized();
}

} // namespace

const QRegularExpression &boundsPartPattern()
{
    static const QRegularExpression re(
        QStringLiteral("Bounds\\s*\\(\\s*(?<x1>[\\d.+e-]+)\\s*,\\s*(?<y1>[\\d.+e-]+)\\s*\\)\\s*\\(\\s*(?<x2>[\\d.+e-]+)"
                       "\\s*,\\s*(?<y2>[\\d.+e-]+)\\s*\\)"),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

// Each result is 0 for absent, 1 for announced by the thousands digit of the projection number and
// 2 for announced by keyword. The number 3008 gives 3 and so {1, 1}; 1008 gives {1, 0}, or {1, 2}
// when the word Bounds also occurs.
std::pair<int, int> hasAffineOrBoundsInString(const QString &text)
{
    int affine = 0;
    int bounds = 0;
    const QRegularExpressionMatch number = projectionNumberPattern().match(text);
    if (number.hasMatch()) {
        const int flags = number.captured(QStringLiteral("prj_id")).toInt() / 1000;
        if (flags == 1 || flags == 3)
            affine = 1;
        if (flags == 2 || flags == 3)
            bounds = 1;
    }
    if (affine != 1)
        affine = affineWordsPattern().match(text).hasMatch() ? 2 : 0;
    if (bounds != 1)
        bounds = text.contains(QLatin1String("Bounds"), Qt::CaseInsensitive) ? 2 : 0;
    return {affine, bounds};
}

std::pair<QStringList, QRectF> affineParamsAndBoundsFromPrj(const QString &text)
{
    QStringList tokens;
    for (auto it = clauseTokenPattern().globalMatch(text); it.hasNext();)
        tokens.append(it.next().captured(0).trimmed());
    const int n = tokens.size();
    const auto [affine, bounds] = hasAffineOrBoundsInString(text);

    QRectF rect;
    // In the numeric form the bounds are the last four tokens. With fewer than four the rectangle
    // stays null, as it does when the keyword form does not match its pattern.
    if (bounds == 1) {
        if (n > 3)
            rect = cornersRect(tokens[n - 4].toDouble(), tokens[n - 3].toDouble(), tokens[n - 2].toDouble(),
                               tokens[n - 1].toDouble());
    } else if (bounds == 2) {
        const QRegularExpressionMatch m = boundsPartPattern().match(text);
        if (m.hasMatch())
            rect = cornersRect(m.captured(QStringLiteral("x1")).toDouble(), m.captured(QStringLiteral("y1")).toDouble(),
                               m.captured(QStringLiteral("x2")).toDouble(), m.captured(QStringLiteral("y2")).toDouble());
    }

    QStringList affineTexts;
    if (affine != 0) {
        // The seven affine tokens end the text or stand before the four bounds numbers. With 15
        // tokens and bounds, start is 4 and tokens 4 to 10 are taken; with 9 tokens it is -2 and
        // the first 5 are taken.
        const int start = n - (bounds == 0 ? 7 : 11);
        // Too few tokens: what there is from the first one on.
        affineTexts = start < 0 ? tokens.mid(0, std::max(0, 7 + start)) : tokens.mid(start, 7);
    }
    return {affineTexts, rect};
}

QString boundsClause(const QRectF &rect)
{
    return boundsClause(rect.x(), rect.y(), rect.x() + rect.width(), rect.y() + rect.height());
}

QString boundsClause(double xmin, double ymin, double xmax, double ymax)
{
    // The leading space lets the result be appended straight to a clause.
    return QStringLiteral(" Bounds (%1, %2) (%3, %4)")
        .arg(utils::toString(xmin), utils::toString(ymin), utils::toString(xmax), utils::toString(ymax));
}

} // namespace norvia::cs
