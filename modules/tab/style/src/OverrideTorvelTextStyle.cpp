/*
 * Draws a text geometry with a replacement text style and, for external callouts, a leader line
 * and optionally an arrow. Nearly all settings live in m_data, which also does the text layout,
 * the comparison and the serialized content. Drawing runs in a fixed order: text first, then the
 * line clipped to stay outside the text polygon, then the arrow.
 */
#include <norvia/style/OverrideTorvelTextStyle.h>

#include <norvia/style/TorvelLineStyle.h>

#include <norvia/render/Context.h>
#include <norvia/serialization/Serialization.h>
#include <norvia/tab/geometry/TextImpl.h>

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <limits>

namespace norvia {

namespace {

constexpr double FittingLayoutSize = 72.0;

// Switches clipping off on leaving.
struct ClipOffGuard
{
    QPainter &painter;
    ~ClipOffGuard() { painter.setClipping(false); }
};

} // namespace

QString OverrideTorvelTextStyle::class_id() const
{
    return QStringLiteral("OverrideTorvelTextStyle");
}

OverrideTorvelTextStyle *OverrideTorvelTextStyle::clone() const
{
    return new OverrideTorvelTextStyle(m_data);
}

QFont OverrideTorvelTextStyle::font() const
{
    return m_data.textRendererRef().font();
}

// Lays the text out once at a reference size and scales that size to the box. Suppose the layout
// is 144 x 72, the box 288 x 72 and the factor 1: the ratios are 1 for height and 2 for width, so
// the result is 72 without fit.fit and 144 with it. The smaller ratio keeps the text inside the
// box, the larger one fills it. A geometry that is not text, or an empty box, gives NaN, so
// callers must test for it.
double OverrideTorvelTextStyle::fontSize(const geometry::GeometryConstPtr &geometry, FitParams fit) const
{
    constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
    const auto *text = dynamic_cast<const geometry::TextImpl *>(geometry.get());
    if (!text)
        return NaN;
    const QSizeF size = text->textSize();
    if (size.width() <= 0 || size.height() <= 0)
        return NaN;
    const QSizeF laidOut = m_data.textSize(text->text(), FittingLayoutSize);
    const double a = fit.factor * size.height() / laidOut.height();
    const double b = fit.factor * size.width() / laidOut.width();
    return FittingLayoutSize * (fit.fit ? std::max(a, b) : std::min(a, b));
}

void OverrideTorvelTextStyle::load(serialization::InputArchive &archive, quint16)
{
    if (archive.openItem({"textStyleData", 0})) {
        const quint16 version = archive.loadVersion();
        norvia::load(archive, m_data, version);
        archive.closeItem();
    }
}

void OverrideTorvelTextStyle::save(serialization::OutputArchive &archive, quint16) const
{
    archive.openItem({"textStyleData", 0}, serialization::ItemKind::Nested);
    try {
        archive.saveVersion(0);
        norvia::save(archive, m_data, 0);
    } catch (const std::logic_error &) {
        // The item opened above must be closed on this path too, before the error leaves; the
        // original error stays nested in the new one.
        archive.closeItem();
        std::throw_with_nested(serialization::OutputArchiveException(QStringLiteral("textStyleData")));
    }
    archive.closeItem();
}

void OverrideTorvelTextStyle::drawLine(const QPolygonF &textPolygon, const QLineF &line,
                                       const render::Context &ctx) const
{
    const auto *pen = dynamic_cast<const TorvelLineStyle *>(m_data.lineStyle().get());
    if (!pen)
        return;
    QPainter &painter = *ctx.painter();
    // The outer bound covers the view and everything drawn here.
    QRectF outer = QRectF(line.p1(), line.p2()).normalized().united(textPolygon.boundingRect()).adjusted(-1, -1, 1, 1);
    if (ctx.viewport())
        outer = outer.united(ctx.viewport()->deviceRect());
    QPainterPath bound;
    bound.addRect(outer);
    QPainterPath inside;
    inside.addPolygon(textPolygon);
    inside.closeSubpath();
    ClipOffGuard guard{painter};
    // The line starts at the text centre, so cutting the polygon out of the bound hides the part
    // that would cross the letters.
    painter.setClipPath(bound.subtracted(inside), Qt::ReplaceClip);
    pen->drawLine(line, ctx);
}

void OverrideTorvelTextStyle::draw_impl(const geometry::GeometryConstPtr &geometry, const render::Context &ctx) const
{
    const auto *text = dynamic_cast<const geometry::TextImpl *>(geometry.get());
    if (!text)
        return;
    m_data.drawText(*text, *ctx.painter());
    if (!m_data.lineStyle() || m_data.linePointer() == render::Callout::NoLine || !text->isExternalCallout())
        return;
    const QPointF centre = text->center();
    const QPointF end = text->lineEndPoint();
    // The clip is already off again when this returns, so the arrow is drawn unclipped.
    drawLine(QPolygonF(text->toVector()), QLineF(centre, end), ctx);
    if (m_data.linePointer() == render::Callout::ArrowLine)
        m_data.callout().drawArrow(centre, end, ctx);
}

bool OverrideTorvelTextStyle::isEqual_impl(const render::Style *other) const
{
    const auto *that = dynamic_cast<const OverrideTorvelTextStyle *>(other);
    return that && m_data.isEqual(that->m_data);
}

} // namespace norvia
