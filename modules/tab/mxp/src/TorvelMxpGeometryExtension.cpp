#include <norvia/tab/mxp/TorvelMxpGeometryExtension.h>

#include <norvia/gui/mxp/CoordSystemNames.h>
#include <norvia/style/OverrideTorvelTextStyle.h>
#include <norvia/tab/geometry/ArcImpl.h>
#include <norvia/tab/geometry/EllipseImpl.h>
#include <norvia/tab/geometry/RectangleImpl.h>
#include <norvia/tab/geometry/TextImpl.h>

#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>

namespace norvia::gui::mxp {

namespace {

using geometry::ArcImpl;
using geometry::EllipseImpl;
using geometry::RectangleImpl;
using geometry::RoundRectangleImpl;
using geometry::TextImpl;

GMLEnvelope envelopeOf(const QRectF &r)
{
    return GMLEnvelope{r.x(), r.y() + r.height(), r.x() + r.width(), r.y()};
}

// The envelope's corners as written give a box of negative height; the kinds
// that keep a box as given (ellipse, arc) would mirror it, so the box is
// made from its lower and upper corners.
QRectF boxOf(const EnvelopeElement &element)
{
    if (!element.envelope)
        return QRectF(0, 0, 0, 0);
    const GMLEnvelope &e = *element.envelope;
    return QRectF(QPointF(std::min(e.c1, e.c3), std::min(e.c2, e.c4)), QPointF(std::max(e.c1, e.c3), std::max(e.c2, e.c4)));
}

GMLEnvelope ellipseEnvelope(const EllipseImpl &ellipse) { return envelopeOf(ellipse.boundingRect()); }

// The whole ellipse, not the arc's own extent.
GMLEnvelope arcEnvelope(const ArcImpl &arc)
{
    const QPointF radii(arc.xRadius(), arc.yRadius());
    return envelopeOf(QRectF(arc.center() - radii, QSizeF(2 * radii.x(), 2 * radii.y())));
}

double nudged(double value, int ulps)
{
    const double towards = ulps > 0 ? std::numeric_limits<double>::infinity() : -std::numeric_limits<double>::infinity();
    for (int i = 0; i < std::abs(ulps); ++i)
        value = std::nextafter(value, towards);
    return value;
}

// Centres and radii come back from the corners only to rounding. Of the
// centres and radii next to the computed ones, take those whose envelope is
// the box's again, so the kind saves again to the same numbers; keep the
// computed ones when none is.
template <class Kind>
std::unique_ptr<Kind> keepEnvelope(std::unique_ptr<Kind> kind, const QRectF &box, GMLEnvelope (*envelope)(const Kind &),
                                   void (Kind::*setXRadius)(double), void (Kind::*setYRadius)(double))
{
    const GMLEnvelope target = envelopeOf(box);
    for (const bool alongX : {true, false}) {
        const QPointF centre = kind->center();
        const double computedCentre = alongX ? centre.x() : centre.y();
        const double computedRadius = (alongX ? box.width() : box.height()) / 2;
        const auto fitsAt = [&](double c, double r) {
            kind->setCenter(alongX ? QPointF(c, centre.y()) : QPointF(centre.x(), c));
            ((*kind).*(alongX ? setXRadius : setYRadius))(r);
            const GMLEnvelope e = envelope(*kind);
            return alongX ? e.c1 == target.c1 && e.c3 == target.c3 : e.c2 == target.c2 && e.c4 == target.c4;
        };
        bool found = false;
        for (const int r : {0, 1, -1, 2, -2}) {
            for (const int c : {0, 1, -1, 2, -2, 3, -3, 4, -4})
                if ((found = fitsAt(nudged(computedCentre, c), nudged(computedRadius, r))))
                    break;
            if (found)
                break;
        }
        if (!found)
            fitsAt(computedCentre, computedRadius);
    }
    return kind;
}

// Edge sum of a0 -> a1 -> a2 -> a0 with y up: below 0 when they turn counter-clockwise.
bool turnsCounterClockwise(const QPointF &a0, const QPointF &a1, const QPointF &a2)
{
    const auto edge = [](const QPointF &from, const QPointF &to) { return (to.x() - from.x()) * (to.y() + from.y()); };
    return edge(a0, a1) + edge(a1, a2) + edge(a2, a0) < 0;
}

bool usableAngle(double a)
{
    return std::isfinite(a) && std::fabs(a) >= std::numeric_limits<double>::min() && std::fabs(a) > 1e-12;
}

// The heights around `guess` for which one coordinate of the text's top-left
// corner is the target: an interval, the coordinate being monotone in the
// height. Empty (first > second) when none in reach gives it.
template <class Coordinate>
std::pair<double, double> heightsGiving(TextImpl &text, double guess, double target, Coordinate coordinate)
{
    const auto offBy = [&](double height) {
        text.scale(TextImpl::BottomLeft, TextImpl::TopLeft, height);
        const double c = coordinate(text.topLeft());
        return c < target ? -1 : (c > target ? 1 : 0);
    };
    const double lo = guess * (1 - 1e-6), hi = guess * (1 + 1e-6);
    const int atLo = offBy(lo), atHi = offBy(hi);
    if (atLo == 0 && atHi == 0)
        return {lo, hi};
    const int rising = atHi - atLo;
    if (rising == 0)
        return {1, 0};
    // The first height not below the target (rising), and the last not above it.
    const auto edge = [&](bool first) {
        double below = lo, above = hi;
        while (std::nextafter(below, above) < above) {
            const double mid = below + (above - below) / 2;
            const int off = offBy(mid) * (rising > 0 ? 1 : -1);
            if (first ? off >= 0 : off > 0)
                above = mid;
            else
                below = mid;
        }
        return first ? above : below;
    };
    return {edge(true), edge(false)};
}

// A turned box gives its proportion back only to rounding: the stored
// top-left corner was rounded at the size of the coordinates. Take a height
// whose top-left corner is the stored point exactly, so the box saves again
// to the same points; keep the measured one when there is none.
void keepTopLeft(TextImpl &text, const QPointF &topLeft)
{
    const auto exact = [&] {
        const QPointF p = text.topLeft();
        return p.x() == topLeft.x() && p.y() == topLeft.y();
    };
    if (!text.isHeightValid() || exact())
        return;
    const double height = text.height();
    const auto [xFrom, xTo] = heightsGiving(text, height, topLeft.x(), [](const QPointF &p) { return p.x(); });
    const auto [yFrom, yTo] = heightsGiving(text, height, topLeft.y(), [](const QPointF &p) { return p.y(); });
    const double from = std::max(xFrom, yFrom), to = std::min(xTo, yTo);
    if (from <= to) {
        text.scale(TextImpl::BottomLeft, TextImpl::TopLeft, from + (to - from) / 2);
        if (exact())
            return;
    }
    text.scale(TextImpl::BottomLeft, TextImpl::TopLeft, height);
}

std::unique_ptr<TextImpl> textOf(const cs::CoordSystemPtr &cs, const Text &element, const geometry::TextSizeSource *style)
{
    const QVector<QPointF> &points = element.points;
    std::unique_ptr<TextImpl> text;
    if (points.size() >= 3) {
        // The stored box as it stands: base line from the first point to the
        // second, height towards the third, on its side.
        text = std::make_unique<TextImpl>(cs, element.text, points[0]);
        text->defineByPointsImpl({points[0], points[1], points[2]});
        if (turnsCounterClockwise(points[0], points[1], points[2]))
            text->toggleOrientation();
        keepTopLeft(*text, points[2]);
        text->setLineEndPoint(points.size() > 3 ? points[3] : points[0]);
        return text;
    }
    text = style ? std::make_unique<TextImpl>(cs, points, *style, element.text)
                 : std::make_unique<TextImpl>(cs, points, element.text);
    if (points.size() == 1 && usableAngle(element.angle))
        text->setAngle(element.angle, TextImpl::TransformInnerCallout);
    return text;
}

} // namespace

TorvelMxpGeometryExtension::TorvelMxpGeometryExtension(QObject *parent) : MxpGeometryExtension(parent) {}

QString TorvelMxpGeometryExtension::name() const { return QStringLiteral("TorvelMxpExtension"); }

bool TorvelMxpGeometryExtension::supportConvertByClassId(const QString &classId) const
{
    static const QSet<QString> ids{QStringLiteral("Arc"), QStringLiteral("Ellipse"), QStringLiteral("Rectangle"),
                                   QStringLiteral("RoundRectangle"), QStringLiteral("Text")};
    return ids.contains(classId);
}

GeometryElementUPtr TorvelMxpGeometryExtension::convertToMxp(const std::shared_ptr<const geometry::Geometry> &geometry) const
{
    const geometry::Geometry *g = geometry.get();
    // A rounded rectangle is a rectangle: the more special kind first.
    if (auto *ellipse = dynamic_cast<const EllipseImpl *>(g)) {
        auto element = std::make_unique<Ellipse>();
        element->envelope = ellipseEnvelope(*ellipse);
        return element;
    }
    if (auto *round = dynamic_cast<const RoundRectangleImpl *>(g)) {
        auto element = std::make_unique<RoundRectangle>();
        element->envelope = envelopeOf(round->boundingRect());
        element->xRadius = round->xRadius();
        element->yRadius = round->yRadius();
        return element;
    }
    if (auto *rectangle = dynamic_cast<const RectangleImpl *>(g)) {
        auto element = std::make_unique<Rectangle>();
        element->envelope = envelopeOf(rectangle->boundingRect());
        return element;
    }
    if (auto *arc = dynamic_cast<const ArcImpl *>(g)) {
        auto element = std::make_unique<Arc>();
        element->envelope = arcEnvelope(*arc);
        element->startAngle = arc->startAngle();
        element->endAngle = arc->endAngle();
        return element;
    }
    if (auto *text = dynamic_cast<const TextImpl *>(g)) {
        auto element = std::make_unique<Text>();
        element->points = {text->at(TextImpl::BottomLeft), text->at(TextImpl::BottomRight),
                           text->at(TextImpl::TopLeft), text->at(TextImpl::LineEndPoint)};
        element->text = text->text();
        return element;
    }
    return nullptr;
}

std::unique_ptr<geometry::Geometry> TorvelMxpGeometryExtension::convertFromMxp(GeometryElement *element) const
{
    if (!element)
        return nullptr;
    if (auto *arc = dynamic_cast<Arc *>(element)) {
        const QRectF box = boxOf(*arc);
        return keepEnvelope(std::make_unique<ArcImpl>(orvexFromSrsName(arc->srsName), box, arc->startAngle, arc->endAngle),
                            box, &arcEnvelope, &ArcImpl::setXRadius, &ArcImpl::setYRadius);
    }
    if (auto *ellipse = dynamic_cast<Ellipse *>(element)) {
        const QRectF box = boxOf(*ellipse);
        return keepEnvelope(std::make_unique<EllipseImpl>(orvexFromSrsName(ellipse->srsName), box), box, &ellipseEnvelope,
                            &EllipseImpl::setMajorSemiAxis, &EllipseImpl::setMinorSemiAxis);
    }
    if (auto *round = dynamic_cast<RoundRectangle *>(element))
        return std::make_unique<RoundRectangleImpl>(orvexFromSrsName(round->srsName), boxOf(*round), round->xRadius,
                                                    round->yRadius);
    if (auto *rectangle = dynamic_cast<Rectangle *>(element))
        return std::make_unique<RectangleImpl>(orvexFromSrsName(rectangle->srsName), boxOf(*rectangle));
    if (auto *text = dynamic_cast<Text *>(element))
        return textOf(orvexFromSrsName(text->srsName), *text, nullptr);
    return nullptr;
}

std::unique_ptr<geometry::Geometry> TorvelMxpGeometryExtension::convertFromMxp(GeometryElement *element,
                                                                               const std::shared_ptr<const render::Style> &style) const
{
    auto *text = dynamic_cast<Text *>(element);
    auto *textStyle = dynamic_cast<const OverrideTorvelTextStyle *>(style.get());
    if (text && textStyle)
        return textOf(orvexFromSrsName(text->srsName), *text, &textStyle->data());
    return convertFromMxp(element);
}

} // namespace norvia::gui::mxp
