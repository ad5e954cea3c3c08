#include <norvia/tab/mxp/TorvelMxpGeometryExtension.h>

#include <norvia/gui/mxp/CoordSystemNames.h>
#include <norvia/style/OverrideTorvelTextStyle.h>
#include <norvia/tab/geometry/ArcImpl.h>
#include <norvia/tab/geometry/EllipseImpl.h>
#include <norvia/tab/geometry/RectangleImpl.h>
#include <norvia/tab/geometry/TextImpl.h>

#include <QSet>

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

// The envelope's corners give a box of negative height as written; the kinds
// that keep a box as given (ellipse, arc) would mirror it, so it is turned
// the right way round here.
QRectF boxOf(const EnvelopeElement &element)
{
    if (!element.envelope)
        return QRectF(0, 0, 0, 0);
    const GMLEnvelope &e = *element.envelope;
    return QRectF(e.c1, e.c2, e.c3 - e.c1, e.c4 - e.c2).normalized();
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
        element->envelope = envelopeOf(ellipse->boundingRect());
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
        // The whole ellipse, not the arc's own extent.
        const QPointF radii(arc->xRadius(), arc->yRadius());
        auto element = std::make_unique<Arc>();
        element->envelope = envelopeOf(QRectF(arc->center() - radii, QSizeF(2 * radii.x(), 2 * radii.y())));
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
    if (auto *arc = dynamic_cast<Arc *>(element))
        return std::make_unique<ArcImpl>(orvexFromSrsName(arc->srsName), boxOf(*arc), arc->startAngle, arc->endAngle);
    if (auto *ellipse = dynamic_cast<Ellipse *>(element))
        return std::make_unique<EllipseImpl>(orvexFromSrsName(ellipse->srsName), boxOf(*ellipse));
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
