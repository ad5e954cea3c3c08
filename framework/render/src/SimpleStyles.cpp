/*
 * Draws points as filled circles, lines with solid round-capped pens, and polygon interiors with a
 * brush over an optional background colour. Point and line sizes keep their units and become
 * device sizes from the Context only when drawn. The factories registered at start-up give default
 * objects, which load() fills from the items that save() wrote. All three styles compare by value.
 */
#include <norvia/render/SimpleStyles.h>

#include <norvia/geometry/LineString.h>
#include <norvia/render/Context.h>
#include <norvia/serialization/Serialization.h>
#include <norvia/utils/ToString.h>

#include <QPainter>

namespace norvia::render {

namespace {

// The constant exists only so that its initialiser runs during static initialisation. The
// registered strings have to stay equal to those class_id() returns.
const bool registered = [] {
    using serialization::Serializable;
    Serializable::registerType(QStringLiteral("PointStyleImpl"), [] { return new PointStyleImpl; });
    Serializable::registerType(QStringLiteral("LineStringStyleImpl"), [] { return new LineStringStyleImpl; });
    Serializable::registerType(QStringLiteral("PolygonFillStyleImpl"), [] { return new PolygonFillStyleImpl; });
    return true;
}();

// The unit is dereferenced unchecked, so it must not be null.
QString valueWithUnit(double value, const Unit *unit)
{
    return utils::toString(value) + unit->id();
}

} // namespace

PointStyleImpl::PointStyleImpl(const QColor &color, const UnitSize &size) : m_color(color), m_size(size) {}

QString PointStyleImpl::class_id() const
{
    return QStringLiteral("PointStyleImpl");
}

PointStyleImpl *PointStyleImpl::clone() const
{
    return new PointStyleImpl(*this);
}

// load() reads the same name and number pairs, so the two methods have to change together. The
// version argument is ignored in both.
void PointStyleImpl::save(serialization::OutputArchive &archive, quint16) const
{
    serialization::saveNestedItem(archive, {"color", 0}, m_color);
    serialization::saveNestedItem(archive, {"size", 1}, m_size);
}

void PointStyleImpl::load(serialization::InputArchive &archive, quint16)
{
    serialization::loadNestedItem(archive, {"color", 0}, m_color);
    serialization::loadNestedItem(archive, {"size", 1}, m_size);
}

void PointStyleImpl::drawPoint(QPointF point, const Context &ctx) const
{
    QPainter *painter = ctx.painter();
    // Only the height counts, so the symbol is a circle even when width and height differ: a
    // screen height of 12 gives a radius of 6.
    const double radius = screenSize(ctx).height() / 2.0;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(m_color);
    painter->drawEllipse(point, radius, radius);
    painter->restore();
}

QString PointStyleImpl::toOgrString() const
{
    // QColor::name() gives #rrggbb, so the alpha value is not part of the string.
    return QStringLiteral("SYMBOL(c:%1,s:%2)").arg(m_color.name(), valueWithUnit(m_size.height(), m_size.unit()));
}

// A style of another class fails the cast and is unequal. SpriteCache finds its images by style
// equality, so a new field that changes the drawing has to be compared here too.
bool PointStyleImpl::isEqual_impl(const Style *other) const
{
    const auto *o = dynamic_cast<const PointStyleImpl *>(other);
    return o && o->m_color == m_color && o->m_size == m_size;
}

LineStringStyleImpl::LineStringStyleImpl(const QColor &color, const UnitValue &width) : m_color(color), m_width(width) {}

QString LineStringStyleImpl::class_id() const
{
    return QStringLiteral("LineStringStyleImpl");
}

LineStringStyleImpl *LineStringStyleImpl::clone() const
{
    return new LineStringStyleImpl(*this);
}

void LineStringStyleImpl::save(serialization::OutputArchive &archive, quint16) const
{
    serialization::saveNestedItem(archive, {"color", 0}, m_color);
    serialization::saveNestedItem(archive, {"width", 1}, m_width);
}

void LineStringStyleImpl::load(serialization::InputArchive &archive, quint16)
{
    serialization::loadNestedItem(archive, {"color", 0}, m_color);
    serialization::loadNestedItem(archive, {"width", 1}, m_width);
}

// A fully transparent colour makes the line invisible whatever its width.
bool LineStringStyleImpl::isVisible() const
{
    return LineStringStyle::isVisible() && m_color.alpha() > 0;
}

QPen LineStringStyleImpl::pen(const Context &ctx) const
{
    QPen pen(m_color, m_width.toDeviceUnits(ctx.dpi()), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    // A cosmetic pen keeps its width whatever the painter's transform; otherwise the transform
    // scales the line as well.
    pen.setCosmetic(ctx.isCosmetic());
    return pen;
}

// There is no save() and restore() here or in drawLineString(), so the new pen stays on the
// painter and callers must not count on their old one.
void LineStringStyleImpl::drawLine(const QLineF &line, const Context &ctx) const
{
    QPainter *painter = ctx.painter();
    painter->setPen(pen(ctx));
    painter->drawLine(line);
}

void LineStringStyleImpl::drawLineString(const std::shared_ptr<const geometry::LineString> &line, const Context &ctx) const
{
    if (!line)
        return;
    QPainter *painter = ctx.painter();
    painter->setPen(pen(ctx));
    // The brush, like the pen, stays changed after the call.
    painter->setBrush(Qt::NoBrush);
    painter->drawPolyline(line->points());
}

QString LineStringStyleImpl::toOgrString() const
{
    return QStringLiteral("PEN(c:%1,w:%2)").arg(m_color.name(), valueWithUnit(m_width.value(), m_width.unit()));
}

bool LineStringStyleImpl::isEqual_impl(const Style *other) const
{
    const auto *o = dynamic_cast<const LineStringStyleImpl *>(other);
    return o && o->m_color == m_color && o->m_width == m_width;
}

PolygonFillStyleImpl::PolygonFillStyleImpl(const QColor &color, const QColor &bgColor, Qt::BrushStyle pattern)
    : m_color(color), m_bgColor(bgColor), m_pattern(pattern)
{
}

QString PolygonFillStyleImpl::class_id() const
{
    return QStringLiteral("PolygonFillStyleImpl");
}

PolygonFillStyleImpl *PolygonFillStyleImpl::clone() const
{
    return new PolygonFillStyleImpl(*this);
}

void PolygonFillStyleImpl::save(serialization::OutputArchive &archive, quint16) const
{
    serialization::saveNestedItem(archive, {"color", 0}, m_color);
    serialization::saveNestedItem(archive, {"bgColor", 1}, m_bgColor);
    serialization::saveItem(archive, {"pattern", 2}, int(m_pattern));
}

void PolygonFillStyleImpl::load(serialization::InputArchive &archive, quint16)
{
    serialization::loadNestedItem(archive, {"color", 0}, m_color);
    serialization::loadNestedItem(archive, {"bgColor", 1}, m_bgColor);
    // Starts from the current pattern, and the member is assigned only when loadItem() reports
    // success, so a failed read keeps the old value.
    int pattern = m_pattern;
    if (serialization::loadItem(archive, {"pattern", 2}, pattern))
        m_pattern = Qt::BrushStyle(pattern);
}

bool PolygonFillStyleImpl::isVisible() const
{
    // Without a brush pattern nothing is filled, and drawPolygon() would paint at most the
    // background, so the style counts as invisible whatever its colours.
    return m_pattern != Qt::NoBrush && PolygonFillStyle::isVisible();
}

void PolygonFillStyleImpl::drawPolygon(const std::shared_ptr<const geometry::PolygonImpl> &polygon, const Context &ctx) const
{
    QPainter *painter = ctx.painter();
    painter->save();
    painter->setPen(Qt::NoPen);
    // A hatch leaves gaps, so the background goes down first and the pattern over it. With a solid
    // pattern the background is skipped, and a half-transparent m_color then blends with what is
    // already on the device, not with m_bgColor.
    if (m_pattern != Qt::SolidPattern && m_bgColor.alpha() > 0) {
        painter->setBrush(m_bgColor);
        drawPolygonCommon(polygon, ctx);
    }
    painter->setBrush(QBrush(m_color, m_pattern));
    drawPolygonCommon(polygon, ctx);
    painter->restore();
}

bool PolygonFillStyleImpl::isEqual_impl(const Style *other) const
{
    const auto *o = dynamic_cast<const PolygonFillStyleImpl *>(other);
    return o && o->m_color == m_color && o->m_bgColor == m_bgColor && o->m_pattern == m_pattern;
}

} // namespace norvia::render
