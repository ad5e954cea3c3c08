/*
 * Draws geometries with point, line and area styles. Style::draw unpacks collections and hands the
 * simple parts to the virtual draw_impl, where a style picks the geometry kinds it can draw and
 * ignores the rest. A second path starts from a DeviceShape: styles with a direct way to draw its
 * rings take it, and others turn the shape back into a geometry and go through draw. PolygonStyle
 * combines both paths by filling with its area style and then stroking the rings with its
 * periphery style.
 */
#include <norvia/render/PointStyle.h>
#include <norvia/render/PolygonStyle.h>
#include <norvia/render/SimpleStyles.h>
#include <norvia/render/SpriteCache.h>

#include <norvia/geometry/GeometryCollection.h>
#include <norvia/render/Context.h>
#include <norvia/render/DeviceShape.h>
#include <norvia/serialization/Serialization.h>

#include <QPainter>
#include <QPainterPath>

namespace norvia::render {

using geometry::GeometryConstPtr;

namespace {

// The kind's own tolerance.
const QSizeF ApproximationSize(-1.0, -1.0);

// Runs during static initialisation, so the type is registered before any code asks for it by
// name. The name must stay equal to the one class_id() returns.
const bool registered = [] {
    serialization::Serializable::registerType(QStringLiteral("PolygonStyleImpl"), [] { return new PolygonStyleImpl; });
    return true;
}();

// The polygons a surface stands for: itself, or its approximation.
std::vector<std::shared_ptr<const geometry::PolygonImpl>> polygonsOf(const GeometryConstPtr &geometry)
{
    std::vector<std::shared_ptr<const geometry::PolygonImpl>> polygons;
    // A real polygon is tried first and shared as it is, without approximation. A null geometry
    // fails both casts and gives an empty list, so the callers' loops draw nothing.
    if (auto polygon = std::dynamic_pointer_cast<const geometry::PolygonImpl>(geometry)) {
        polygons.push_back(std::move(polygon));
    } else if (auto surface = dynamic_cast<const geometry::ApproximableSurface *>(geometry.get())) {
        for (auto &part : surface->approximate(ApproximationSize))
            polygons.emplace_back(std::move(part));
    }
    return polygons;
}

} // namespace

Style::~Style() = default;

void Style::draw(const GeometryConstPtr &geometry, const Context &ctx) const
{
    if (!geometry)
        return;
    if (geometry->isCollection())
        draw_collection(geometry, ctx);
    else
        draw_impl(geometry, ctx);
}

// The fallback for styles without device drawing of their own: the shape becomes a geometry again
// and takes the ordinary path, including the unpacking of collections.
void Style::drawDevice(const DeviceShape &shape, const Context &ctx) const
{
    draw(shape.geometry(), ctx);
}

void Style::drawDevicePart(const DeviceShape &shape, int part, const Context &ctx) const
{
    draw(shape.partGeometry(part), ctx);
}

// Recurses into nested collections, so draw_impl is never handed a collection from here. The parts
// are drawn in index order, later ones over earlier ones.
void Style::draw_collection(const GeometryConstPtr &geometry, const Context &ctx) const
{
    const auto *collection = dynamic_cast<const geometry::GeometryCollection *>(geometry.get());
    if (!collection)
        return;
    for (int i = 0; i < collection->count(); ++i) {
        // The part lives as long as the collection does.
        const GeometryConstPtr part(geometry, collection->geometryAt(i));
        if (part->isCollection())
            draw_collection(part, ctx);
        else
            draw_impl(part, ctx);
    }
}

// Settles identity and null here, so isEqual_impl gets a non-null style that is a different
// object. It still has to check the type itself.
bool Style::isEqual(const Style *other) const
{
    if (other == this)
        return true;
    return other && isEqual_impl(other);
}

// Two missing styles are equal, and a missing one differs from any present one.
bool style_equal(const Style *a, const Style *b)
{
    if (!a || !b)
        return a == b;
    return a->isEqual(b);
}

bool style_equal(const StyleConstPtr &a, const StyleConstPtr &b)
{
    return style_equal(a.get(), b.get());
}

ColoredStyle::~ColoredStyle() = default;
OgrStyle::~OgrStyle() = default;

QSizeF PointStyle::screenSize(const Context &ctx) const
{
    return unitSize().toDeviceUnits(ctx.dpi());
}

// The sprite cache gets the first try. Without a cache, or when it returns false, the style paints
// the point itself; geometries other than points are ignored.
void PointStyle::draw_impl(const GeometryConstPtr &geometry, const Context &ctx) const
{
    const auto *point = dynamic_cast<const geometry::PointImpl *>(geometry.get());
    if (!point)
        return;
    if (SpriteCache *sprites = ctx.spriteCache(); sprites && sprites->draw(*this, point->point(), ctx))
        return;
    drawPoint(point->point(), ctx);
}

UnitValue LineStringStyle::styledWidth() const
{
    return width();
}

bool LineStringStyle::isVisible() const
{
    return width().value() > 0.0;
}

void LineStringStyle::draw_impl(const GeometryConstPtr &geometry, const Context &ctx) const
{
    if (auto line = std::dynamic_pointer_cast<const geometry::LineString>(geometry)) {
        drawLineString(line, ctx);
    } else if (const auto *curve = dynamic_cast<const geometry::ApproximableCurve *>(geometry.get())) {
        // The approximation goes back through draw rather than drawLineString because it may be a
        // collection. A null approximation draws nothing.
        if (GeometryConstPtr approximation = curve->approximateGeometry(ApproximationSize))
            draw(approximation, ctx);
    }
}

// Copies the ring's points into a line geometry that drawLineString can take. For an area the ring
// becomes a LinearRingImpl, for other kinds an open LineStringImpl, so the shape's kind decides
// which type the style sees.
void LineStringStyle::drawDeviceLine(const DeviceShape &shape, int ring, const Context &ctx) const
{
    const QPointF *points = shape.ringPoints(ring);
    const QPolygonF line(QVector<QPointF>(points, points + shape.ringSize(ring)));
    if (shape.kind() == DeviceShape::Kind::Areas)
        drawLineString(std::make_shared<geometry::LinearRingImpl>(shape.coordSystem(), line), ctx);
    else
        drawLineString(std::make_shared<geometry::LineStringImpl>(shape.coordSystem(), line), ctx);
}

void LineStringStyle::drawDevice(const DeviceShape &shape, const Context &ctx) const
{
    if (shape.kind() != DeviceShape::Kind::Lines) {
        Style::drawDevice(shape, ctx);
        return;
    }
    // In a shape of lines a part and its ring share one index, so the part number is passed on as
    // the ring number.
    for (int line = 0; line < shape.parts(); ++line)
        drawDeviceLine(shape, line, ctx);
}

void LineStringStyle::drawDevicePart(const DeviceShape &shape, int part, const Context &ctx) const
{
    if (shape.kind() == DeviceShape::Kind::Lines)
        drawDeviceLine(shape, part, ctx);
    else
        Style::drawDevicePart(shape, part, ctx);
}

bool PolygonFillStyle::isVisible() const
{
    return color().alpha() > 0 || bgColor().alpha() > 0;
}

// The background is written when it is not fully transparent. Opaque red over a transparent
// background gives BRUSH(fc:#ff0000), and over white BRUSH(fc:#ff0000,bc:#ffffff). The names carry
// no alpha.
QString PolygonFillStyle::toOgrString() const
{
    const QString background = bgColor().alpha() > 0 ? QStringLiteral(",bc:%1").arg(bgColor().name()) : QString();
    return QStringLiteral("BRUSH(fc:%1%2)").arg(color().name(), background);
}

void PolygonFillStyle::draw_impl(const GeometryConstPtr &geometry, const Context &ctx) const
{
    for (const auto &polygon : polygonsOf(geometry))
        drawPolygon(polygon, ctx);
}

// The fallback for fills without device drawing of their own: the part is made a geometry and
// drawn as usual.
void PolygonFillStyle::drawDevicePolygon(const DeviceShape &shape, int part, const Context &ctx) const
{
    draw(shape.partGeometry(part), ctx);
}

namespace {

// Puts all rings in one path. With the odd-even rule a point inside a hole is enclosed by two
// rings, an even number, and stays unfilled whatever direction the rings run in.
QPainterPath pathOf(const geometry::PolygonImpl &polygon)
{
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    for (const QPolygonF &ring : polygon.rings()) {
        path.addPolygon(ring);
        // Ends the ring's subpath, so a pen also strokes the closing edge and the next ring starts
        // on its own.
        path.closeSubpath();
    }
    return path;
}

} // namespace

// Paints with the pen and brush already set on the painter, so the caller sets them first.
// fillPolygonCommon takes its brush as an argument and strokes no outline.
void PolygonFillStyle::drawPolygonCommon(const std::shared_ptr<const geometry::PolygonImpl> &polygon, const Context &ctx)
{
    if (!polygon || !ctx.painter())
        return;
    ctx.painter()->drawPath(pathOf(*polygon));
}

void PolygonFillStyle::fillPolygonCommon(const std::shared_ptr<const geometry::PolygonImpl> &polygon, const QBrush &brush,
                                         const Context &ctx)
{
    if (!polygon || !ctx.painter())
        return;
    ctx.painter()->fillPath(pathOf(*polygon), brush);
}

void PolygonFillStyle::fillDevicePolygon(const DeviceShape &shape, int part, const QBrush &brush, const Context &ctx)
{
    if (!ctx.painter())
        return;
    // The elements pathOf gives, in a path and a ring of the thread's
    // that keep their room between polygons (up to a bound).
    constexpr int KeptPoints = 1 << 16;
    // One pair per thread, so threads drawing at the same time do not share buffers. Both still
    // hold the previous polygon on entry, hence the clear and the resize before use.
    thread_local QPainterPath path;
    thread_local QPolygonF ring;
    path.clear();
    path.setFillRule(Qt::OddEvenFill);
    for (int r = shape.firstRing(part); r < shape.endRing(part); ++r) {
        const QPointF *points = shape.ringPoints(r);
        ring.resize(shape.ringSize(r));
        std::copy(points, points + ring.size(), ring.begin());
        path.addPolygon(ring);
        path.closeSubpath();
    }
    ctx.painter()->fillPath(path, brush);
    // The bound is 65536. A polygon that grows a buffer to 70000 has that buffer replaced by an
    // empty one after painting, so one huge shape does not hold its memory for the thread's
    // lifetime.
    if (path.capacity() > KeptPoints)
        path = QPainterPath();
    if (ring.capacity() > KeptPoints)
        ring = QPolygonF();
}

// Joins the area's string and then the periphery's with a semicolon. A part that is missing or is
// no OgrStyle is left out along with its separator.
QString PolygonStyle::toOgrString() const
{
    QStringList parts;
    if (const auto *area = dynamic_cast<const OgrStyle *>(areaStyle().get()))
        parts << area->toOgrString();
    if (const auto *periphery = dynamic_cast<const OgrStyle *>(peripheryStyle().get()))
        parts << periphery->toOgrString();
    return parts.join(QLatin1Char(';'));
}

void PolygonStyle::draw_impl(const GeometryConstPtr &geometry, const Context &ctx) const
{
    // The two shared pointers are held for the whole drawing. Either may be null, which leaves out
    // the fill or the outline.
    const auto area = areaStyle();
    const auto periphery = peripheryStyle();
    for (const auto &polygon : polygonsOf(geometry)) {
        if (area)
            area->draw(polygon, ctx);
        if (!periphery)
            continue;
        // The ring pointer shares ownership with the polygon, so a style that keeps the line keeps
        // the polygon it lies in alive too. The fill was drawn before, which leaves the outline on
        // top.
        periphery->drawLineString(std::shared_ptr<const geometry::LineString>(polygon, &polygon->constExteriorRing()), ctx);
        for (int i = 0; i < polygon->interiorsCount(); ++i)
            periphery->drawLineString(std::shared_ptr<const geometry::LineString>(polygon, &polygon->interiorAt(i)), ctx);
    }
}

void PolygonStyle::drawDevicePart(const DeviceShape &shape, int part, const Context &ctx) const
{
    if (shape.kind() != DeviceShape::Kind::Areas) {
        Style::drawDevicePart(shape, part, ctx);
        return;
    }
    // Fill first, then the part's rings from firstRing up to but not including endRing, holes as
    // well as the exterior, so the strokes lie over the fill.
    if (const PolygonFillStyle *area = heldArea())
        area->drawDevicePolygon(shape, part, ctx);
    if (const LineStringStyle *periphery = heldPeriphery())
        for (int ring = shape.firstRing(part); ring < shape.endRing(part); ++ring)
            periphery->drawDeviceLine(shape, ring, ctx);
}

void PolygonStyle::drawDevice(const DeviceShape &shape, const Context &ctx) const
{
    if (shape.kind() != DeviceShape::Kind::Areas) {
        Style::drawDevice(shape, ctx);
        return;
    }
    // A part is finished, fill and outline, before the next begins. Where parts overlap, a later
    // fill covers an earlier outline.
    for (int part = 0; part < shape.parts(); ++part)
        drawDevicePart(shape, part, ctx);
}

PolygonStyleImpl::PolygonStyleImpl()
    : m_periphery(std::make_shared<LineStringStyleImpl>()), m_area(std::make_shared<PolygonFillStyleImpl>())
{
}

// Takes the styles as given, without cloning them, and either may be null.
PolygonStyleImpl::PolygonStyleImpl(std::shared_ptr<LineStringStyle> periphery, std::shared_ptr<PolygonFillStyle> area)
    : m_periphery(std::move(periphery)), m_area(std::move(area))
{
}

// Clones both parts, so a later change to one polygon style's line or fill does not show in the
// other.
PolygonStyleImpl::PolygonStyleImpl(const PolygonStyleImpl &other)
    : PolygonStyle(other), m_periphery(clonedStyle(other.m_periphery)), m_area(clonedStyle(other.m_area))
{
}

PolygonStyleImpl &PolygonStyleImpl::operator=(const PolygonStyleImpl &other)
{
    if (this != &other) {
        m_periphery = clonedStyle(other.m_periphery);
        m_area = clonedStyle(other.m_area);
    }
    return *this;
}

QString PolygonStyleImpl::class_id() const
{
    return QStringLiteral("PolygonStyleImpl");
}

PolygonStyleImpl *PolygonStyleImpl::clone() const
{
    return new PolygonStyleImpl(*this);
}

// The names and numbers of the two items must agree with those in load, or saved styles no longer
// read back.
void PolygonStyleImpl::save(serialization::OutputArchive &archive, quint16) const
{
    serialization::saveNestedItem(archive, {"PeripheryStyle", 0}, m_periphery);
    serialization::saveNestedItem(archive, {"AreaStyle", 1}, m_area);
}

void PolygonStyleImpl::load(serialization::InputArchive &archive, quint16)
{
    serialization::loadNestedItem(archive, {"PeripheryStyle", 0}, m_periphery);
    serialization::loadNestedItem(archive, {"AreaStyle", 1}, m_area);
}

// Equal when the other is a PolygonStyleImpl too and both parts match. A part missing on both
// sides counts as a match.
bool PolygonStyleImpl::isEqual_impl(const Style *other) const
{
    const auto *o = dynamic_cast<const PolygonStyleImpl *>(other);
    return o && style_equal(m_periphery.get(), o->m_periphery.get()) && style_equal(m_area.get(), o->m_area.get());
}

} // namespace norvia::render
