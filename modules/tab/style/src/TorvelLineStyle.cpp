/*
 * Holds one pen as a colour, a width with its unit and a pattern code, together with the pattern
 * object that the code was resolved to. setPattern keeps the code and the object in step, and the
 * constructors that take a pen, as well as load, go through it. Drawing splits in two: a solid
 * line one device pixel wide goes straight to QPainter, and other lines are handed to a
 * TorvelStrokePainter. The remaining code turns the pen into and out of the MapInfo record, the
 * OGR style string and the archive.
 */
#include <norvia/style/TorvelLineStyle.h>

#include <norvia/style/TorvelStrokePainter.h>

#include <norvia/Logger.h>
#include <norvia/geometry/LineString.h>
#include <norvia/render/Context.h>
#include <norvia/render/DeviceShape.h>
#include <norvia/render/Viewport.h>
#include <norvia/serialization/Serialization.h>
#include <norvia/utils/Numbers.h>

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace norvia {

namespace {
// Pixels from a band's rows at which a cut run of a plain line may end.
constexpr double RunEndDistance = 4.0;
} // namespace

TorvelLineStyle::TorvelLineStyle() : TorvelLineStyle(&TorvelPatternManager::instance()) {}

// The manager is dereferenced here and its raw pointer is kept for later lookups, so it must not
// be null and must outlive the style and its clones. m_resolved stays null if the manager has no
// solid pattern.
TorvelLineStyle::TorvelLineStyle(const TorvelPatternManager *manager)
    : m_manager(manager), m_color(Qt::black), m_width(render::Unit::pixel(), 1.0), m_code(SolidPattern),
      m_resolved(manager->pattern(SolidPattern))
{
}

TorvelLineStyle::TorvelLineStyle(const render::UnitValue &width, PatternCode code, const QColor &color)
    : TorvelLineStyle()
{
    m_width = width;
    m_color = color;
    setPattern(code);
}

// A non-zero point width takes precedence over the pixel width. For example, pointWidth 15 gives
// 1.5 points whatever pixelWidth holds. The colour comes out opaque, because QColor ignores the
// alpha bits of a QRgb.
TorvelLineStyle::TorvelLineStyle(const mimap::TABPenDef &pen) : TorvelLineStyle()
{
    m_color = QColor(QRgb(pen.rgbColor));
    m_width = pen.pointWidth != 0 ? intToPointWidth(pen.pointWidth) : intToPixelWidth(pen.pixelWidth);
    setPattern(PatternCode(pen.linePattern));
}

QString TorvelLineStyle::class_id() const
{
    return QStringLiteral("TorvelLineStyle");
}

TorvelLineStyle *TorvelLineStyle::clone() const
{
    return new TorvelLineStyle(*this);
}

// Looks the pattern up by number() but stores the whole code, which mitabStyle and save write
// back. An unknown number falls back to solid for both fields, so they keep describing the same
// pen. m_resolved can still end up null when the catalogue has no solid pattern either, which is
// why its users test it.
void TorvelLineStyle::setPattern(const PatternCode &code)
{
    m_resolved = m_manager->pattern(code.number());
    if (m_resolved) {
        m_code = code;
        return;
    }
    LOG_WARNING() << QObject::tr("Стиль линии с номером %1 не найден. Установлен %2").arg(code.code()).arg(SolidPattern);
    m_resolved = m_manager->pattern(SolidPattern);
    m_code = PatternCode(SolidPattern);
}

// Asks the manager again on each call, so after a catalogue reload this may be a different object
// from m_resolved, or null. styledWidth measures this one, while the phase methods use the held
// one.
std::shared_ptr<const TorvelStrokePattern> TorvelLineStyle::torvelPattern() const
{
    return m_manager->pattern(m_code.number());
}

int TorvelLineStyle::subpatternsCount() const
{
    return m_resolved ? m_resolved->subPatterns().size() : 0;
}

int TorvelLineStyle::phaseCount() const
{
    return m_resolved ? m_resolved->phasesCount() : 0;
}

// Gives whole pixels from 0 to 7: 2.9 becomes 2 and 12 becomes 7. A width in another unit gives 0,
// which leaves it to pointWidthToInt. Units are compared by address.
int TorvelLineStyle::pixelWidthToInt(const render::UnitValue &width)
{
    if (width.unit() != &render::Unit::pixel())
        return 0;
    return std::clamp(int(std::trunc(width.value())), 0, 7);
}

// Gives tenths of a point, with 0 for pixel widths, so a pen fills at most one of the two width
// fields of the MapInfo record.
int TorvelLineStyle::pointWidthToInt(const render::UnitValue &width)
{
    if (width.unit() == &render::Unit::pixel())
        return 0;
    const double points = width.unit() == &render::Unit::point() ? width.value()
                                                                  : width.convertedTo(render::Unit::point()).value();
    // Truncated, but a unit conversion's last-digit error (25.4 mm giving
    // 71.99999999999999 points) must not cost a tenth of a point.
    const double tenths = points * 10;
    // 719.9999999999999 tenths is taken as 720, while 12.7 tenths is not close to 13 and is cut to
    // 12.
    const double nearest = std::round(tenths);
    return int(utils::fuzzyEq(tenths, nearest, 1e9) ? nearest : std::trunc(tenths));
}

render::UnitValue TorvelLineStyle::intToPixelWidth(unsigned char width)
{
    return render::UnitValue(render::Unit::pixel(), width);
}

render::UnitValue TorvelLineStyle::intToPointWidth(int width)
{
    return render::UnitValue(render::Unit::point(), width / 10.0);
}

bool TorvelLineStyle::isVisible() const
{
    return m_width.value() > 0 && m_code.number() != InvisiblePattern;
}

// The resolved patterns are compared by pointer, so two pens with the same code differ if their
// patterns were loaded separately.
bool TorvelLineStyle::isEqual_impl(const render::Style *other) const
{
    const auto *line = dynamic_cast<const TorvelLineStyle *>(other);
    return line && m_color == line->m_color && m_width == line->m_width && m_code.code() == line->m_code.code()
        && m_resolved == line->m_resolved;
}

bool TorvelLineStyle::operator==(const TorvelLineStyle &other) const
{
    return m_code.code() == other.m_code.code() && m_color == other.color();
}

// Measures the extent across the line that the enabled markers and strokes of the sub-patterns
// cover, in the pen's own unit. Both limits start at 0, so the line's axis is part of the extent:
// a stroke reaching from 1 to 3 gives 3, not 2. Without a pattern the plain width is returned.
render::UnitValue TorvelLineStyle::styledWidth() const
{
    const auto pattern = torvelPattern();
    if (!pattern)
        return m_width;
    double lo = 0, hi = 0;
    const double v = m_width.value();
    const auto takeIn = [&lo, &hi](double a, double b) {
        lo = std::min({lo, a, b});
        hi = std::max({hi, a, b});
    };
    for (const auto &sub : pattern->subPatterns()) {
        const bool scaled = sub->line->useStyleWidth;
        // The cast gives the three pointers one type, which the braced list needs. Each
        // sub-pattern must hold all three markers and a line, since they are read without a null
        // test.
        for (const Marker *marker : {sub->beginMarker.get(), sub->endMarker.get(), static_cast<Marker *>(sub->continuousMarker.get())}) {
            if (!marker->enabled)
                continue;
            const QRectF bounds = marker->path.boundingRect();
            double top = bounds.y() + marker->offset;
            double bottom = bounds.y() + bounds.height() + marker->offset;
            if (scaled) {
                top *= v;
                bottom *= v;
            }
            // This comes on top of the scaling above. With a width of 2, a marker from -1 to 1
            // becomes -2 to 2 and then -3 to 3.
            if (marker->useStyleWidth) {
                top -= 0.5 * v;
                bottom += 0.5 * v;
            }
            takeIn(top, bottom);
        }
        if (sub->line->enabled) {
            // The offset is multiplied by the pen width in both cases, the base width only when
            // the line follows the style width.
            const double centre = sub->line->offset * v;
            const double half = 0.5 * sub->line->baseWidth * (scaled ? v : 1.0);
            takeIn(centre - half, centre + half);
        }
    }
    return render::UnitValue(m_width.unit(), hi - lo);
}

// The constructor taking a TABPenDef reads this back. The mask drops the alpha byte, and the
// pattern keeps the low byte of its code.
mimap::TABPenDef TorvelLineStyle::mitabStyle() const
{
    mimap::TABPenDef pen;
    pen.refCount = 0;
    pen.rgbColor = int32_t(color().rgb() & 0xFFFFFF);
    pen.pixelWidth = uint8_t(pixelWidthToInt(m_width));
    pen.pointWidth = pointWidthToInt(m_width);
    pen.linePattern = uint8_t(m_code.code() & 0xFF);
    return pen;
}

QString TorvelLineStyle::toOgrString() const
{
    return QStringLiteral("PEN(w:%1%2,c:%3,id:\"torvel-pen-%4\")")
        .arg(m_width.value(), 0, 'g', -1)
        .arg(m_width.unit()->id(), m_color.name())
        .arg(m_code.code());
}

// Drawing ---------------------------------------------------------------------------

bool TorvelLineStyle::isPlainSolid(const render::Context &ctx) const
{
    // The width is tested in device units, so the same pen can take the direct path at one
    // resolution and the stroke painter at another.
    return m_code.code() == SolidPattern && utils::fuzzyEq(m_width.toDeviceUnits(ctx.dpi()), 1.0, 1e12);
}

QPen TorvelLineStyle::plainSolidPen() const
{
    QPen pen(Qt::SolidLine);
    pen.setWidth(1);
    pen.setColor(color());
    return pen;
}

void TorvelLineStyle::setupPainter(TorvelStrokePainter &painter, const render::Context &ctx) const
{
    if (ctx.viewport())
        painter.setClipRect(ctx.viewport()->deviceRect());
    painter << *this;
}

// Returns false, with nothing drawn and the painter untouched, when the line needs the stroke
// painter. After true, the painter keeps this pen.
bool TorvelLineStyle::drawPlainSolid(const QPointF *points, int n, const render::Context &ctx) const
{
    if (!isPlainSolid(ctx))
        return false;
    // The pen set once while the rings of one colour follow: making and
    // setting it for each ring cost as much as stroking small ones.
    QPainter *painter = ctx.painter();
    // Shared by all styles drawn on a thread, so the colour must be checked on each call. Being
    // per thread, it needs no lock.
    thread_local QPen last = plainSolidPen();
    if (last.color() != color())
        last = plainSolidPen();
    // The painter's own pen is compared too, because another painter or other drawing may have
    // left a different one.
    if (painter->pen() != last)
        painter->setPen(last);
    // With fewer than three points there is no inner segment to skip, and the segment tests below
    // would read past the end of a line of one point or none.
    if (ctx.keepsEveryRow() || n < 3) {
        painter->drawPolyline(points, n);
        return true;
    }
    // Only the runs of segments that reach the kept rows, each with the
    // segment before and after it: a segment's pixels come from its ends and
    // from whether a cap or a join starts or ends it, so the segments that
    // reach the rows are drawn as within the whole line, and the caps fall on
    // segments that draw nothing there.
    const double top = ctx.keptTop() - RunEndDistance;
    const double bottom = ctx.keptBottom() + RunEndDistance;
    // Segment i joins points i and i + 1. It misses only when both ends lie beyond the same edge,
    // so a segment crossing the whole band counts as reaching it. With kept rows 100 to 200, y
    // from 90 to 95 misses and 90 to 210 does not.
    const auto misses = [&](int i) {
        return (points[i].y() < top && points[i + 1].y() < top) || (points[i].y() > bottom && points[i + 1].y() > bottom);
    };
    // The line's real ends matter near the band, so it is drawn whole. Past this point the first
    // and last segments are known to miss, which the loop below relies on.
    if (!misses(0) || !misses(n - 2)) {
        painter->drawPolyline(points, n);
        return true;
    }
    for (int i = 1; i < n - 2;) {
        if (misses(i)) {
            ++i;
            continue;
        }
        int end = i + 1;
        // Needs no bounds test, because the last segment, n - 2, misses and stops it.
        while (!misses(end))
            ++end;
        // Draws segments i - 1 to end, that is points i - 1 to end + 1. With i = 5 and end = 7,
        // segments 5 and 6 reach the rows and points 4 to 8 are drawn, five in all.
        painter->drawPolyline(points + i - 1, end - i + 3);
        i = end;
    }
    return true;
}

void TorvelLineStyle::drawStroked(const QPolygonF &points, const render::Context &ctx) const
{
    TorvelStrokePainter painter(ctx.painter(), ctx.dpi(), ctx.isCosmetic());
    setupPainter(painter, ctx);
    painter.draw(points);
}

void TorvelLineStyle::draw(const QVector<QPointF> &points, const render::Context &ctx) const
{
    if (!drawPlainSolid(points.constData(), points.size(), ctx))
        drawStroked(QPolygonF(points), ctx);
}

// The plain path reads the ring's points in place; they are copied only for the stroke painter.
void TorvelLineStyle::drawDeviceLine(const render::DeviceShape &shape, int ring, const render::Context &ctx) const
{
    const QPointF *points = shape.ringPoints(ring);
    const int n = shape.ringSize(ring);
    if (!drawPlainSolid(points, n, ctx))
        drawStroked(QPolygonF(QVector<QPointF>(points, points + n)), ctx);
}

void TorvelLineStyle::drawLine(const QLineF &line, const render::Context &ctx) const
{
    if (isPlainSolid(ctx)) {
        ctx.painter()->setPen(plainSolidPen());
        ctx.painter()->drawLines(&line, 1);
        return;
    }
    draw(QVector<QPointF>{line.p1(), line.p2()}, ctx);
}

void TorvelLineStyle::drawLineString(const std::shared_ptr<const geometry::LineString> &line, const render::Context &ctx) const
{
    if (!line)
        throw std::invalid_argument("lineString");
    draw(line->points(), ctx);
}

// Draws the sub-patterns from this phase's start up to the next phase's start, or to the end for
// the last phase. If phases start at 0 and 2 among five sub-patterns, phase 0 draws 0 and 1, and
// phase 1 draws 2 to 4. A phase out of range, or a line that is null or not a LineStringImpl,
// draws nothing.
void TorvelLineStyle::drawPhase(int phase, geometry::LineString *line, const render::Context &ctx) const
{
    if (!m_resolved || phase < 0 || phase >= m_resolved->phasesCount())
        return;
    const auto *lineString = dynamic_cast<const geometry::LineStringImpl *>(line);
    if (!lineString)
        return;
    const int first = m_resolved->phaseAt(phase);
    const int end = phase + 1 < m_resolved->phasesCount() ? m_resolved->phaseAt(phase + 1) : m_resolved->subPatterns().size();
    TorvelStrokePainter painter(ctx.painter(), ctx.dpi(), ctx.isCosmetic());
    setupPainter(painter, ctx);
    // The phase's sub-patterns come from the resolved pattern, as its phase count does.
    painter.setPattern(m_resolved);
    for (int index = first; index < end; ++index)
        painter.drawPhaseSubPattern(lineString->constPoints(), index);
}

// Archive form ---------------------------------------------------------------------

void TorvelLineStyle::save(serialization::OutputArchive &archive, quint16) const
{
    serialization::saveNestedItem(archive, serialization::ItemKey("color", 0), m_color);
    serialization::saveNestedItem(archive, serialization::ItemKey("width", 1), m_width);
    serialization::saveItem(archive, serialization::ItemKey("pattern", 2), m_code.code());
}

// The keys must match those in save. Only the code is archived, so setPattern has to run to find
// the pattern object, and a code the catalogue lacks loads as solid.
void TorvelLineStyle::load(serialization::InputArchive &archive, quint16)
{
    serialization::loadNestedItem(archive, serialization::ItemKey("color", 0), m_color);
    serialization::loadNestedItem(archive, serialization::ItemKey("width", 1), m_width);
    int code = m_code.code();
    serialization::loadItem(archive, serialization::ItemKey("pattern", 2), code);
    setPattern(PatternCode(code));
}

TorvelLineStyleExtension::TorvelLineStyleExtension()
    : StyleExtensionTemplateBase(QObject::tr("Стиль линий Torvel"))
{
}

} // namespace norvia
