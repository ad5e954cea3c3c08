/*
 * Keeps a text as a box made of a base line from m_start to m_bottomRight and a signed proportion,
 * width over height, from which the other corners are derived on demand. The sign tells on which
 * side of the base line the box lies. Natural sizes come from a TextSizeSource, either passed in
 * or taken from the installed sizing, and are used when the box is placed or fitted. The callout
 * end m_lineEnd is independent of the box and follows its moves only as the TransformRule says.
 * Measures, GEOS conversion and approximation go through the closed ring of corners.
 */
#include <norvia/tab/geometry/TextImpl.h>

#include "KindSupport.h"

#include <norvia/tab/geometry/TextStyleSizing.h>

#include <norvia/geometry/Operations.h>
#include <norvia/geometry/Visitor.h>
#include <norvia/utils/Numbers.h>

#include <geos_c.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QHash>
#include <QLineF>
#include <QObject>

#include <atomic>
#include <cmath>
#include <limits>
#include <memory>

namespace norvia::geometry {

using serialization::InputArchive;
using serialization::ItemKey;
using serialization::OutputArchive;

// Lets a visitor read the text beside the geometry. accept() builds the dispatcher on the stack
// for one visit, so it must not be kept afterwards.
template <>
class GeometryDispatcher<TextImpl> : public CRTPGeometryDispatcher<GeometryDispatcher<TextImpl>, TextImpl>
{
public:
    using CRTPGeometryDispatcher::CRTPGeometryDispatcher;
    static constexpr int typeCodeValue = 13;
    void textOf(QString &text) const { text = object().text(); }
};

namespace {

constexpr double RadToDeg = 57.29577951308232;

// Rejects zero, subnormal, infinite and NaN proportions, so that callers can divide by an accepted
// value.
bool usable(double k)
{
    return std::isfinite(k) && std::abs(k) >= std::numeric_limits<double>::min();
}

double distance(const QPointF &a, const QPointF &b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

// The edge sum of a triangle: at least 0 when it turns clockwise with y up.
bool turnsClockwise(const QPointF &a, const QPointF &b, const QPointF &c)
{
    // Collinear points sum to 0 and count as clockwise. For (0, -5), (0, 0), (10, 0) the edges
    // give 0 + 0 + 50, so the turn is clockwise.
    const auto edge = [](const QPointF &p, const QPointF &q) { return (q.x() - p.x()) * (q.y() + p.y()); };
    return edge(a, b) + edge(b, c) + edge(c, a) >= 0;
}

// Not owned. The pointer is atomic, so it can be installed while other threads read it.
std::atomic<const TextStyleSizing *> installedSizing{nullptr};

const RendererTextSize &plainSizing()
{
    static const RendererTextSize plain;
    return plain;
}

// Fonts need a GUI application; without one a text has no natural size,
// which the plain renderer form answers.
const TextSizeSource &sizing(const TextSizeSource &style)
{
    // A missing application object ends up here as well, since qobject_cast turns null into null.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return plainSizing();
    return style;
}

const TextSizeSource &defaultStyle()
{
    const TextStyleSizing *installed = installedSizing.load();
    return sizing(installed ? installed->defaultStyle() : plainSizing());
}

std::unique_ptr<TextSizeSource> loadOlderTextStyle(InputArchive &archive)
{
    // The version precedes the style and is read in either case. Without an installed sizing the
    // style itself stays unread and the plain form stands in for it; the caller closes the item.
    const quint16 version = archive.loadVersion();
    if (const TextStyleSizing *installed = installedSizing.load())
        return installed->loadStyle(archive, version);
    return std::make_unique<RendererTextSize>();
}

} // namespace

TextStyleSizing::~TextStyleSizing() = default;

// Stores only the address, so the object must outlive every text operation that may ask for the
// default style. A later call replaces the earlier sizing.
void installTextStyleSizing(const TextStyleSizing &sizing)
{
    installedSizing.store(&sizing);
}

TextImpl::TextImpl(cs::CoordSystemPtr cs) : TextImpl(std::move(cs), QString(), QPointF(0, 0)) {}

TextImpl::TextImpl(cs::CoordSystemPtr cs, const QString &text, const QPointF &point)
    : TextImpl(std::move(cs), text, point, defaultStyle())
{
}

TextImpl::TextImpl(cs::CoordSystemPtr cs, const QString &text, const QPointF &point, const TextSizeSource &style)
    : ApproximableSurface(std::move(cs)), m_lineEnd(point), m_text(text)
{
    // Measures m_text, which the initialiser list has therefore set already.
    placeAtNaturalSize(style, point);
}

TextImpl::TextImpl(cs::CoordSystemPtr cs, const QVector<QPointF> &points, const TextSizeSource &style,
                   const QString &text)
    : TextImpl(std::move(cs), text, QPointF(0, 0))
{
    // The delegated constructor has already built a valid default box at the origin, which remains
    // if the points are empty.
    defineByPoints(points, style, ByStyle);
}

TextImpl::TextImpl(cs::CoordSystemPtr cs, const QVector<QPointF> &points, const QString &text)
    : TextImpl(std::move(cs), text, QPointF(0, 0))
{
    // AsGiven keeps the natural box for a single point and the drawn box for three, instead of
    // adapting them to the style.
    defineByPoints(points, defaultStyle(), AsGiven);
}

// Lays the base line along x. A natural size of 40 by 10 at (5, 5) ends the base line at (45, 5)
// with a proportion of 4. A size of 0 by 0 makes the proportion NaN, which usable() then reports
// as a box without height.
void TextImpl::placeAtNaturalSize(const TextSizeSource &style, const QPointF &point)
{
    const QSizeF natural = style.textSize(m_text, PlacingFontSize);
    m_start = point;
    m_bottomRight = point + QPointF(natural.width(), 0);
    m_proportion = natural.width() / natural.height();
}

QString TextImpl::class_id() const { return QStringLiteral("Text"); }
QString TextImpl::name() const { return QObject::tr("Текст"); }
// Never null: an empty text object still is one.
QString TextImpl::carriedText() const { return m_text.isNull() ? QStringLiteral("") : m_text; }

QString TextImpl::castText(const QString &text)
{
    // Replacement per control character; 0 drops it.
    static const QHash<QChar, QChar> table = [] {
        QHash<QChar, QChar> t;
        // A tab becomes a space, the line feed is left out of the table and so survives, and the
        // other characters below 0x20 are dropped: "a\tb\r\n" turns into "a b\n".
        for (ushort c = 0; c < 0x20; ++c)
            if (c != 0x0A)
                t.insert(QChar(c), c == 0x09 ? QChar(' ') : QChar(0));
        return t;
    }();
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        const auto it = table.constFind(c);
        if (it == table.constEnd())
            result.append(c);
        else if (!it->isNull())
            result.append(*it);
    }
    return result;
}

// Derived values

QPointF TextImpl::heightOffset() const
{
    if (!usable(m_proportion))
        return QPointF(0, 0);
    // The base line turned by a right angle and divided by the proportion. From (0, 0) to (10, 0)
    // with a proportion of 2 this is (0, -5), with -2 it is (0, 5): a positive proportion puts the
    // box on the clockwise side with y up.
    return QPointF((m_bottomRight.y() - m_start.y()) / m_proportion, (m_start.x() - m_bottomRight.x()) / m_proportion);
}

bool TextImpl::isHeightValid() const { return usable(m_proportion); }
// The sign bit is defined for zero and infinity too, so the side can be told even when the height
// is not usable.
bool TextImpl::isMirrored() const { return std::signbit(m_proportion); }

int TextImpl::orientationSign() const
{
    return turnsClockwise(topLeft(), m_start, m_bottomRight) ? 1 : -1;
}

QPointF TextImpl::center() const
{
    return (m_bottomRight + topLeft()) / 2;
}

QPointF TextImpl::at(int index) const
{
    switch (index) {
    case BottomRight: return m_bottomRight;
    case LineEndPoint: return m_lineEnd;
    case TopLeft: return topLeft();
    case TopRight: return topRight();
    case Center: return center();
    // The start point answers for the bottom left corner and for any index not listed.
    default: return m_start;
    }
}

double TextImpl::width() const { return distance(m_bottomRight, m_start); }

double TextImpl::height() const
{
    return usable(m_proportion) ? width() / std::abs(m_proportion) : 0;
}

double TextImpl::diagonal() const
{
    const double k = m_proportion;
    // The height is width / |k|, so the diagonal follows from the width alone: a width of 4 with k
    // = 4/3 gives 4 · (5/3) / (4/3) = 5. Without a usable height the box is just its base line.
    return usable(k) ? width() * std::sqrt(k * k + 1) / std::abs(k) : width();
}

double TextImpl::angleRadians() const { return utils::pointsAngleDirect(m_start, m_bottomRight); }
double TextImpl::angle() const { return utils::normalizeAngle(angleRadians() * RadToDeg, 360); }

RectRotated TextImpl::rotatedRect() const { return RectRotated(topLeft(), m_start, m_bottomRight); }
QRectF TextImpl::boundingRect() const { return rotatedRect().boundingRect(); }

bool TextImpl::calcCentroid(QPointF &point) const
{
    point = center();
    return true;
}

// The ring is closed by repeating the start point. With an unusable proportion the offset is 0 and
// the ring collapses onto the base line.
QVector<QPointF> TextImpl::toVector() const
{
    const QPointF v = heightOffset();
    return {m_start, m_bottomRight, m_bottomRight + v, m_start + v, m_start};
}

bool TextImpl::isInnerCallout() const { return rotatedRect().contains(m_lineEnd); }

bool TextImpl::isDegenerated() const
{
    return !usable(m_proportion) || kinds::fuzzyPointEq(m_start, m_bottomRight);
}

bool TextImpl::needTransformCallout(TransformRule rule) const
{
    // Looks at the box as it is now, so it has to be asked before the box moves.
    return rule == TransformCallout || (rule == TransformInnerCallout && isInnerCallout());
}

// Placing and sizing

void TextImpl::setByStyle(const TextSizeSource &style, const QPointF &point, double angle)
{
    placeAtNaturalSize(style, point);
    // Turns about the start point and takes the line end along wherever it lies; a caller that
    // wants it to stay must put it back, as load() does.
    if (std::abs(angle) > 1e-12)
        rotate(angle, TransformCallout);
}

void TextImpl::defineByPoint(const QPointF &point, const TextSizeSource &style)
{
    const QSizeF natural = style.textSize(m_text, PlacingFontSize);
    // The factor is a sixteenth of the font size: size 32 doubles the natural width. The
    // proportion stays natural, so the height doubles with it. A font size of 0 keeps the natural
    // width rather than collapsing the box.
    const double f = style.fontSize() * 0.0625;
    m_start = point;
    m_bottomRight = point + QPointF(std::abs(f) <= 1e-12 ? natural.width() : natural.width() * f, 0);
    m_proportion = natural.width() / natural.height();
}

void TextImpl::defineByPoint(const QPointF &point)
{
    defineByPoint(point, defaultStyle());
}

// Only the base line is given, so the height follows from the style: a natural size of 40 by 10 on
// points 20 apart makes the box 5 high.
void TextImpl::defineByPointsPair(const QPointF &a, const QPointF &b, const TextSizeSource &style)
{
    const QSizeF natural = style.textSize(m_text, FittingFontSize);
    m_start = a;
    m_bottomRight = b;
    m_proportion = natural.width() / natural.height();
}

// a[0] is the corner, a[1] ends the base line and a[2] contributes only its distance from the
// corner. The proportion comes out positive; the caller decides the side.
QSizeF TextImpl::defineByPointsImpl(const std::array<QPointF, 3> &a)
{
    const double w = distance(a[0], a[1]), h = distance(a[0], a[2]);
    m_start = a[0];
    m_bottomRight = a[1];
    m_proportion = w / h;
    return QSizeF(w, h);
}

void TextImpl::defineByThreePoints(const std::array<QPointF, 3> &a, const TextSizeSource &style, DefineRule rule)
{
    const QSizeF given = defineByPointsImpl(a);
    const QSizeF natural = style.textSize(m_text, FittingFontSize);
    const double sw = natural.width(), sh = natural.height();
    const bool clockwise = turnsClockwise(a[0], a[1], a[2]);
    bool turned = false;
    // An empty natural size has no aspect to compare, so the given box is then kept and only its
    // side is set.
    if (sw > 0 && sh > 0) {
        double bw = given.width(), bh = given.height();
        // The natural aspect suits the box better turned by a quarter: the
        // base line then runs towards a[2] and the box lies towards a[1].
        if (std::abs(std::log((bh * sw) / (sh * bw))) > std::abs(std::log((bw * sw) / (bh * sh)))) {
            // The proportion is still positive here, so the winding of the points alone decides
            // the direction. For (0, 0), (10, 0), (0, 40) and a natural size of 40 by 10, v is (0,
            // -40) and the points turn counter-clockwise, so the base line ends at (0, 40) and the
            // proportion goes from 0.25 to 4.
            const QPointF v = heightOffset();
            m_bottomRight = clockwise ? m_start + v : m_start - v;
            m_proportion = 1 / m_proportion;
            std::swap(bw, bh);
            turned = true;
        }
        if (rule == ByStyle) {
            // The height that the natural aspect asks for at this width. The box is only ever
            // reduced. A box of 40 by 30 with a natural size of 40 by 10 needs 10 and is lowered
            // to it; one of 100 by 10 needs 25, so its width shrinks by 10/25 to 40.
            const double need = sh * bw / sw;
            if (bh > need) {
                m_proportion = bw / need;
            } else if (bh < need) {
                m_bottomRight = m_start + (m_bottomRight - m_start) * (bh / need);
                // Scaled along with the width, which leaves the height unchanged.
                m_proportion *= bh / need;
            }
        }
    }
    // The box lies on the side of the points; a turned base line sees them
    // the other way round.
    if (clockwise == turned)
        m_proportion = -m_proportion;
}

void TextImpl::defineByPoints(const QVector<QPointF> &points, const TextSizeSource &style, DefineRule rule)
{
    // Repeats are removed before counting, because the number of points selects how the box is
    // defined.
    const QVector<QPointF> p = removeDuplicates(points);
    const int n = p.size();
    if (n == 0)
        return;
    if (n == 1) {
        // Moves the existing box with its size and angle; the line end is set separately below,
        // hence KeepCallout.
        if (rule == AsGiven)
            shift(p[0] - m_start, KeepCallout);
        else
            defineByPoint(p[0], style);
        m_lineEnd = p[0];
    } else if (n == 2) {
        defineByPointsPair(p[0], p[1], style);
        m_lineEnd = p[0];
    } else {
        defineByThreePoints({p[0], p[1], p[2]}, style, rule);
        // From four points on, the last one is the callout end and those between the third and the
        // last are ignored.
        m_lineEnd = n == 3 ? p[0] : p.back();
    }
}

void TextImpl::defineByMBR(const QRectF &mbr, double angleDegrees, double height)
{
    // The rotated rectangle names its corners with y up; a map text starts
    // at the far corner of the base line's side (the top left of an
    // unturned box) and its box lies on the clockwise side (k > 0).
    const RectRotated r = RectRotated::fromBoundingRect(mbr, angleDegrees, height, Qt::BottomLeftCorner);
    m_start = r[RectRotated::TopLeft];
    m_bottomRight = r[RectRotated::TopRight];
    // A quotient of two distances is never negative, which puts the box on the clockwise side.
    m_proportion = distance(m_start, m_bottomRight) / distance(m_start, r[RectRotated::BottomLeft]);
}

void TextImpl::setBoundingRect(double x1, double y1, double x2, double y2, double angle)
{
    m_start = QPointF(x1, y2);
    m_bottomRight = QPointF(x2, y2);
    m_proportion = -(x2 - x1) / (y2 - y1);
    if (std::abs(angle) > 1e-12)
        rotate(angle, KeepCallout);
}

void TextImpl::setBoundingRect(const QRectF &r, double angle)
{
    setBoundingRect(r.x(), r.y(), r.x() + r.width(), r.y() + r.height(), angle);
}

void TextImpl::setToggledRect(double x1, double y1, double x2, double y2, double angle)
{
    m_start = QPointF(x1, y1);
    m_bottomRight = QPointF(x2, y1);
    m_proportion = (x2 - x1) / (y2 - y1);
    if (std::abs(angle) > 1e-12)
        rotate(angle, KeepCallout);
}

void TextImpl::setToggledRect(const QRectF &r, double angle)
{
    setToggledRect(r.x(), r.y(), r.x() + r.width(), r.y() + r.height(), angle);
}

// The start point, the direction of the base line and the side of the box stay. The current width
// must not be 0, as a base line without length has no direction to scale.
void TextImpl::setTextSize(const QSizeF &size)
{
    m_bottomRight = m_start + (m_bottomRight - m_start) * (size.width() / width());
    m_proportion = std::copysign(size.width() / size.height(), m_proportion);
}

// The base line stays and the box folds over to its other side.
void TextImpl::toggleOrientation()
{
    m_proportion = -m_proportion;
}

// The box stays in place and the base line moves to its opposite edge. With (0, 0) to (10, 0) and
// a proportion of 2 the offset is (0, -5); the base line moves to y = -5, and the proportion of -2
// points the new offset (0, 5) back to the old edge.
void TextImpl::flip()
{
    const QPointF v = heightOffset();
    m_start += v;
    m_bottomRight += v;
    m_proportion = -m_proportion;
}

// Moving and turning

void TextImpl::shift(const QPointF &d, TransformRule rule)
{
    // Decided before the corners change, since TransformInnerCallout depends on whether the line
    // end is inside the current box.
    if (needTransformCallout(rule))
        m_lineEnd += d;
    m_start += d;
    m_bottomRight += d;
}

void TextImpl::setStartPoint(const QPointF &point, TransformRule rule)
{
    shift(point - m_start, rule);
}

std::unique_ptr<TextImpl> TextImpl::translateImpl(const QPointF &d, TransformRule rule) const
{
    auto copy = std::unique_ptr<TextImpl>(unmanaged_clone());
    copy->shift(d, rule);
    return copy;
}

GeometryUPtr TextImpl::translated(double dx, double dy) const
{
    return translateImpl(QPointF(dx, dy), TransformCallout);
}

void TextImpl::rotate(double angle, TransformRule rule)
{
    // The start point is the centre of rotation and needs no mapping, and a turn leaves the
    // proportion as it is.
    const QTransform t = rotationTransform(m_start, angle);
    if (needTransformCallout(rule))
        m_lineEnd = t.map(m_lineEnd);
    m_bottomRight = t.map(m_bottomRight);
}

void TextImpl::addAngle(double delta, TransformRule rule)
{
    if (std::abs(delta) > 1e-12)
        rotate(delta, rule);
}

void TextImpl::setAngle(double angle, TransformRule rule)
{
    // Both angles are in degrees and the difference is not normalised: going from 350 to 10 turns
    // by -340, which ends in the same position as +20.
    addAngle(angle - this->angle(), rule);
}

// Sets the distance between two points of the box to x. For two corners the first one stays fixed
// and the second moves. Pairs not listed leave the box unchanged.
void TextImpl::scale(PointIndex a, PointIndex b, double x)
{
    const auto is = [a, b](PointIndex pa, PointIndex pb) { return a == pa && b == pb; };
    const double k = m_proportion;
    // The width with the left or the right side fixed.
    const auto fromLeft = [this](double length) {
        const double f = length / width();
        m_bottomRight = m_start + (m_bottomRight - m_start) * f;
        // The height is width / |proportion|, so both must grow by the same factor for the height
        // to stay.
        m_proportion *= f;
    };
    const auto fromRight = [this](double length) {
        const double f = length / width();
        m_start = m_bottomRight + (m_start - m_bottomRight) * f;
        m_proportion *= f;
    };
    // Uniform scaling about a fixed point.
    const auto about = [this](const QPointF &fixed, double length) {
        const double f = length / diagonal();
        m_start = fixed + (m_start - fixed) * f;
        m_bottomRight = fixed + (m_bottomRight - fixed) * f;
    };
    // The pairs through the centre set the distance from a corner to the centre.
    const bool half = (a == Center) != (b == Center);
    // Half a diagonal was given, so the full one is twice as long. A pair that starts at the
    // centre keeps the corner opposite the named one fixed.
    const double d = half ? 2 * x : x;

    if (is(BottomLeft, BottomRight) || is(TopLeft, TopRight)) {
        fromLeft(x);
    } else if (is(BottomRight, BottomLeft) || is(TopRight, TopLeft)) {
        fromRight(x);
    } else if (is(BottomLeft, TopLeft) || is(BottomRight, TopRight)) {
        m_proportion = std::copysign(width() / x, k);
    } else if (is(TopLeft, BottomLeft) || is(TopRight, BottomRight)) {
        if (!usable(k))
            return;
        const double next = std::copysign(width() / x, k);
        const QPointF top = topLeft();
        // The ratio of the proportions is that of new to old height. A box 10 wide with k = 2 is 5
        // high; for x = 10 the next proportion is 1, and the base line moves to twice its distance
        // from the fixed top.
        const QPointF moved = top + (m_start - top) * (k / next);
        m_bottomRight += moved - m_start;
        m_start = moved;
        m_proportion = next;
    } else if (is(BottomLeft, TopRight) || is(BottomLeft, Center) || is(Center, TopRight)) {
        about(m_start, d);
    } else if (is(BottomRight, TopLeft) || is(BottomRight, Center) || is(Center, TopLeft)) {
        about(m_bottomRight, d);
    } else if (is(TopRight, BottomLeft) || is(TopRight, Center) || is(Center, BottomLeft)) {
        // Without a height the top corners coincide with the base line ends and the diagonal with
        // the width, so only the base line is resized.
        if (usable(k))
            about(topRight(), d);
        else
            fromRight(d);
    } else if (is(TopLeft, BottomRight) || is(TopLeft, Center) || is(Center, BottomRight)) {
        if (usable(k))
            about(topLeft(), d);
        else
            fromLeft(d);
    }
}

void TextImpl::scale(RectRotated::Index a, RectRotated::Index b, double x)
{
    const auto index = [](RectRotated::Index i) {
        switch (i) {
        case RectRotated::TopLeft: return TopLeft;
        case RectRotated::BottomRight: return BottomRight;
        case RectRotated::TopRight: return TopRight;
        default: return BottomLeft;
        }
    };
    scale(index(a), index(b), x);
}

// Returns null if the box cannot be transformed. The rectangle supplies the new base line while
// the size of the proportion is carried over, so the height follows the new width.
std::unique_ptr<TextImpl> TextImpl::transformImpl(const Transform &t, TransformRule rule) const
{
    auto copy = std::unique_ptr<TextImpl>(unmanaged_clone());
    copy->setCoordSystem(t.coordSystem());
    RectRotated r = rotatedRect();
    // Read before tryTransform changes r. If the transformation reverses the winding, the box
    // belongs on the other side of its base line.
    const bool clockwise = r.isClockwise();
    if (!r.tryTransform(t))
        return nullptr;
    copy->m_start = r[1];
    copy->m_bottomRight = r[2];
    if (r.isClockwise() != clockwise)
        copy->m_proportion = -m_proportion;
    // The point is mapped in a separate variable, so a failed mapping leaves the copy with the
    // original line end.
    QPointF end = m_lineEnd;
    if (needTransformCallout(rule) && t.mapPoint(end))
        copy->m_lineEnd = end;
    return copy;
}

GeometryUPtr TextImpl::transformed_impl(const Transform &transform) const
{
    return transformImpl(transform, TransformCallout);
}

std::unique_ptr<TextImpl> TextImpl::fitToStyle(const TextSizeSource &style) const
{
    auto copy = std::unique_ptr<TextImpl>(unmanaged_clone());
    const QSizeF natural = style.textSize(m_text, FittingFontSize);
    const double sw = natural.width(), sh = natural.height();
    const double w = copy->width(), h = copy->height();
    // Comparing cross products avoids dividing by a natural height of 0; an empty natural size
    // makes both sides 0 and returns the box unchanged.
    if (sh * w == sw * h)
        return copy;
    const double r = sw / sh;
    // The box only shrinks, in the one direction that is too long. With a natural aspect of 4 a
    // box of 100 by 10 becomes 40 by 10 and one of 40 by 30 becomes 40 by 10.
    copy->setTextSize(w > h * r ? QSizeF(h * r, h) : QSizeF(w, w / r));
    return copy;
}

// Maps laid-out text into the box with its aspect kept, anchored at the start point. In the
// source, [1] to [2] is the base line and [0] the corner across the height. The result is returned
// even if no mapping exists, so only ok tells about a failure.
QTransform TextImpl::makeTransform(const RectRotated &source, bool *ok) const
{
    const QPointF s0 = source[0], s1 = source[1], s2 = source[2];
    const double a = distance(s1, s2) / distance(s1, s0);
    const double k = m_proportion;
    const double e = std::copysign(std::abs(a), k);
    const QPointF d1 = m_start;
    QPointF d2, d0;
    // A box of 40 by 10 has k = 4. A source aspect of 8 is wider and fills the width with a height
    // of 5; an aspect of 2 fills the height with a width of 20.
    if (!usable(k) || a > std::abs(k)) {
        // Full width, lower height.
        d2 = m_bottomRight;
        d0 = d1 + QPointF((d2.y() - d1.y()) / e, (d1.x() - d2.x()) / e);
    } else {
        // Full height, shorter width.
        d2 = d1 + (m_bottomRight - d1) * (e / k);
        d0 = d1 + QPointF((d2.y() - d1.y()) / e, (d1.x() - d2.x()) / e);
    }
    // If the windings differ, the same rectangle is described from its opposite edge, which
    // reverses its winding without moving it.
    RectRotated dest(d0, d1, d2);
    // The laid-out text is never reflected.
    if (turnsClockwise(s0, s1, s2) != dest.isClockwise())
        dest = RectRotated(d1, d0, d2 + d0 - d1);
    const auto quad = [](const RectRotated &r) {
        return QPolygonF(QVector<QPointF>{r[0], r[1], r[2], r[2] + r[0] - r[1]});
    };
    QTransform result;
    const bool done = QTransform::quadToQuad(quad(source), quad(dest), result);
    if (ok)
        *ok = done;
    return result;
}

QTransform TextImpl::makeTransform(const QRectF &rect, bool *ok) const
{
    const RectRotated source(QPointF(rect.x(), rect.y() + rect.height()), QPointF(rect.x(), rect.y()),
                             QPointF(rect.x() + rect.width(), rect.y()));
    return makeTransform(source, ok);
}

// Comparison, measures, conversions

bool TextImpl::isEqual(const TextImpl &other) const
{
    // The proportion by the points' fuzzy rule: a box kept by its corners
    // (workspaces, MIF) gives it back only up to rounding.
    const bool proportionsEqual = usable(m_proportion)
                                      ? usable(other.m_proportion) && qFuzzyCompare(m_proportion, other.m_proportion)
                                      : !usable(other.m_proportion);
    return orvexEqual(coordSystem(), other.coordSystem()) && kinds::fuzzyPointEq(m_start, other.m_start)
           && kinds::fuzzyPointEq(m_bottomRight, other.m_bottomRight)
           && kinds::fuzzyPointEq(m_lineEnd, other.m_lineEnd) && proportionsEqual && m_text == other.m_text;
}

bool TextImpl::isGeometryEqual(const Geometry &other) const
{
    auto *text = dynamic_cast<const TextImpl *>(&other);
    return text && isEqual(*text);
}

double TextImpl::area(const PolygonAreaCalculator &calc) const { return calc.area(toVector()); }
double TextImpl::perimeter(const DistanceCalculator &calc) const { return calc.length(toVector()); }

std::pair<double, double> TextImpl::areaPerimeter(const PolygonMetricsCalculator &calc) const
{
    return calc.areaPerimeter(toVector());
}

// The box has straight edges, so a single ring is exact and the requested size has no influence.
std::vector<std::unique_ptr<PolygonImpl>> TextImpl::approximate(const QSizeF &) const
{
    std::vector<std::unique_ptr<PolygonImpl>> result;
    result.push_back(kinds::ringPolygon(coordSystem(), toVector()));
    return result;
}

void TextImpl::accept(VisitorBase &visitor) const
{
    GeometryDispatcher<TextImpl> d(*this);
    visitor.visit(d);
}

GeosGeometryPtr TextImpl::convertToGEOSGeometry() const
{
    return kinds::geosPolygon(toVector());
}

// Takes the smallest rotated rectangle around the geometry as the box. If GEOS yields no polygon,
// as for a straight line, the box stays as it was. Text and line end are not touched.
void TextImpl::initCoordFromGEOS(const GEOSGeom_t *g)
{
    checkSupportTypeObjects(g, {GEOS_POLYGON, GEOS_MULTIPOLYGON, GEOS_LINESTRING, GEOS_LINEARRING,
                                GEOS_MULTILINESTRING});
    GEOSContextHandle_t h = geosHandle();
    GeosGeometryPtr box(GEOSMinimumRotatedRectangle_r(h, g));
    if (!box || GEOSGeomTypeId_r(h, box.get()) != GEOS_POLYGON)
        return;
    // The ring and its sequence belong to box, so they are not freed here and are valid only while
    // box lives.
    const GEOSCoordSequence *seq = GEOSGeom_getCoordSeq_r(h, GEOSGetExteriorRing_r(h, box.get()));
    unsigned int size = 0;
    if (!seq || !GEOSCoordSeq_getSize_r(h, seq, &size) || size < 3)
        return;
    std::array<QPointF, 3> c;
    for (unsigned int i = 0; i < 3; ++i) {
        double x = 0, y = 0;
        GEOSCoordSeq_getXY_r(h, seq, i, &x, &y);
        c[i] = QPointF(x, y);
    }
    m_start = c[0];
    m_bottomRight = c[1];
    // The first edge of the ring becomes the base line, whether or not it is the longer one, and
    // the second edge gives the height.
    m_proportion = distance(c[0], c[1]) / distance(c[1], c[2]);
    if (!turnsClockwise(c[0], c[1], c[2]))
        m_proportion = -m_proportion;
}

void TextImpl::copyFrom_impl(GeometryUPtr other)
{
    *this = kinds::sameKind<TextImpl>(other.get());
}

// The caller owns the returned object; the methods here wrap it in a unique_ptr at once.
TextImpl *TextImpl::unmanaged_clone() const { return new TextImpl(*this); }

// Archive form

void TextImpl::save(OutputArchive &archive, quint16) const
{
    kinds::saveBase(archive, *this);
    serialization::saveNestedItem(archive, ItemKey("StartPoint", 1), m_start);
    serialization::saveNestedItem(archive, ItemKey("LineEndPoint", 5), m_lineEnd);
    serialization::saveItem(archive, ItemKey("Txt", 6), m_text);
    serialization::saveItem(archive, ItemKey("Proportion", 7), m_proportion);
    serialization::saveNestedItem(archive, ItemKey("BottomRight", 9), m_bottomRight);
}

void TextImpl::load(InputArchive &archive, quint16)
{
    kinds::loadBase(archive, *this);
    // The presence of a style item tells the two forms apart, so it is tried before anything else
    // of the text is read.
    if (archive.openItem(ItemKey("TextStyle", 8))) {
        // The older form: a style, a start point and an angle place the box.
        const std::unique_ptr<TextSizeSource> style = loadOlderTextStyle(archive);
        archive.closeItem();
        QPointF point(0, 0);
        double angle = 0;
        serialization::loadNestedItem(archive, ItemKey("StartPoint", 1), point);
        serialization::loadItem(archive, ItemKey("Angle", 4), angle);
        serialization::loadNestedItem(archive, ItemKey("LineEndPoint", 5), m_lineEnd);
        serialization::loadItem(archive, ItemKey("Txt", 6), m_text);
        // The stored line end is where it was; turning the box must not move it.
        const QPointF lineEnd = m_lineEnd;
        // Must follow the loading of the text, whose natural size decides the box.
        setByStyle(sizing(*style), point, angle);
        m_lineEnd = lineEnd;
        return;
    }
    // The current form stores the box itself, so loading needs no fonts or style and gives the
    // same box with or without a GUI.
    serialization::loadNestedItem(archive, ItemKey("StartPoint", 1), m_start);
    serialization::loadNestedItem(archive, ItemKey("LineEndPoint", 5), m_lineEnd);
    serialization::loadItem(archive, ItemKey("Txt", 6), m_text);
    serialization::loadItem(archive, ItemKey("Proportion", 7), m_proportion);
    serialization::loadNestedItem(archive, ItemKey("BottomRight", 9), m_bottomRight);
}

} // namespace norvia::geometry
