/*
 * Marks selected text by drawing a translucent filled area behind it and, when a text style is
 * among the parts, the outline of its letters in inverse colours. The class is a composite whose
 * first part is a TorvelFillStyle; colours, visibility, storage and comparison all go to that
 * part. The constructors append it before anything else, and the rest of the code relies on that
 * order.
 */
#include <norvia/style/TorvelTextSelectionStyle.h>

#include <norvia/style/OverrideTorvelTextStyle.h>
#include <norvia/style/TorvelFillStyle.h>

#include <norvia/geometry/PolygonImpl.h>
#include <norvia/render/Context.h>
#include <norvia/render/InverseColorPainterModifier.h>
#include <norvia/serialization/Serialization.h>
#include <norvia/tab/geometry/TextImpl.h>

#include <QPainter>

namespace norvia {

namespace {

constexpr double MaxBackgroundOpacity = 0.5;
// Sets only the size at which the outline is laid out; the transform in draw_impl is made from the
// resulting bounding rectangle.
constexpr double OutlineLayoutSize = 72.0;

// Puts a painter's opacity back on leaving.
class OpacityGuard
{
public:
    explicit OpacityGuard(QPainter &painter) : m_painter(painter), m_opacity(painter.opacity()) {}
    ~OpacityGuard() { m_painter.setOpacity(m_opacity); }
    // A second guard made by copying would set the opacity again at its own end, so copying is
    // ruled out.
    OpacityGuard(const OpacityGuard &) = delete;
    OpacityGuard &operator=(const OpacityGuard &) = delete;

private:
    QPainter &m_painter;
    double m_opacity;
};

// Balances the save that the inverse-colour modifier makes.
struct RestoreGuard
{
    QPainter &painter;
    ~RestoreGuard() { painter.restore(); }
};

} // namespace

TorvelTextSelectionStyle::TorvelTextSelectionStyle(int pattern, const QColor &color, const QColor &bgColor)
{
    // Must be the first part appended, as fillStyle takes the first entry.
    append(std::make_shared<TorvelFillStyle>(pattern, color, bgColor));
}

TorvelTextSelectionStyle::TorvelTextSelectionStyle() : TorvelTextSelectionStyle(SelectionPattern, Qt::red, Qt::white) {}

TorvelTextSelectionStyle::TorvelTextSelectionStyle(const QColor &color, const QColor &bgColor)
    : TorvelTextSelectionStyle(SelectionPattern, color, bgColor)
{
}

TorvelTextSelectionStyle::TorvelTextSelectionStyle(int pattern) : TorvelTextSelectionStyle(pattern, Qt::red, Qt::white) {}

// The composite helper starts empty and receives clones in the same order. Changing the copy's
// colour therefore leaves the original alone, and the fill stays first.
TorvelTextSelectionStyle::TorvelTextSelectionStyle(const TorvelTextSelectionStyle &other)
    : render::PolygonFillStyle(other), render::CompositeStyleHelper()
{
    for (const auto &part : other.styles())
        append(render::clonedStyle(part));
}

QString TorvelTextSelectionStyle::class_id() const
{
    return QStringLiteral("TorvelTextSelectionStyle");
}

TorvelTextSelectionStyle *TorvelTextSelectionStyle::clone() const
{
    return new TorvelTextSelectionStyle(*this);
}

TorvelFillStyle *TorvelTextSelectionStyle::fillStyle() const
{
    // The static cast makes no check: the list must not be empty and its first part must be a
    // TorvelFillStyle.
    return static_cast<TorvelFillStyle *>(m_styles.first().get());
}

void TorvelTextSelectionStyle::load(serialization::InputArchive &archive, quint16 version)
{
    fillStyle()->load(archive, version);
}

void TorvelTextSelectionStyle::save(serialization::OutputArchive &archive, quint16 version) const
{
    // The stored form is that of the fill alone; further parts, such as a text style, are not
    // written.
    fillStyle()->save(archive, version);
}

QColor TorvelTextSelectionStyle::color() const
{
    return fillStyle()->color();
}

void TorvelTextSelectionStyle::setColor(const QColor &color)
{
    fillStyle()->setColor(color);
}

QColor TorvelTextSelectionStyle::bgColor() const
{
    return fillStyle()->bgColor();
}

void TorvelTextSelectionStyle::setBgColor(const QColor &color)
{
    fillStyle()->setBgColor(color);
}

bool TorvelTextSelectionStyle::isVisible() const
{
    return fillStyle()->isVisible();
}

void TorvelTextSelectionStyle::drawPolygon(const std::shared_ptr<const geometry::PolygonImpl> &polygon,
                                           const render::Context &ctx) const
{
    fillStyle()->draw(polygon, ctx);
}

void TorvelTextSelectionStyle::drawBack(const geometry::TextImpl &text, const render::Context &ctx) const
{
    QPainter &painter = *ctx.painter();
    OpacityGuard guard(painter);
    // This is a ceiling, not a fixed value: an opacity of 1 drops to 0.5, while 0.3 stays as it
    // is.
    if (painter.opacity() > MaxBackgroundOpacity)
        painter.setOpacity(MaxBackgroundOpacity);
    drawPolygon(std::make_shared<geometry::PolygonImpl>(text.coordSystem(), QPolygonF(text.toVector())), ctx);
}

void TorvelTextSelectionStyle::draw_impl(const geometry::GeometryConstPtr &geometry, const render::Context &ctx) const
{
    const auto *text = dynamic_cast<const geometry::TextImpl *>(geometry.get());
    if (!text)
        return;
    drawBack(*text, ctx);
    const OverrideTorvelTextStyle *textStyle = nullptr;
    // The first text style found is used; without one the background is the whole drawing.
    for (const auto &part : styles())
        if ((textStyle = dynamic_cast<const OverrideTorvelTextStyle *>(part.get())))
            break;
    if (!textStyle)
        return;
    auto glyph = textStyle->data().render(render::TextRenderer::textLines(text->text()), OutlineLayoutSize);
    // Merges overlapping letter shapes, so that no contour lines run through the inside of the
    // text.
    TorvelTextStyleData::unite(glyph);
    bool ok = false;
    const QTransform transform = text->makeTransform(glyph.boundingRect, &ok);
    if (!ok)
        return;
    render::InverseColorPainterModifier modifier(*ctx.painter());
    // Declared after the modifier, so it is destroyed first and restores the painter while the
    // modifier still exists. The restore also takes back the world transform set below.
    RestoreGuard restore{*ctx.painter()};
    ctx.painter()->setWorldTransform(transform, true);
    modifier.setPen(0, Qt::SolidLine);
    modifier.setBrush(Qt::NoBrush);
    modifier.drawPath(glyph.path);
}

// Only the fills are compared, so two selection styles that differ just in their text part count
// as equal.
bool TorvelTextSelectionStyle::isEqual_impl(const render::Style *other) const
{
    const auto *that = dynamic_cast<const TorvelTextSelectionStyle *>(other);
    return that && fillStyle()->isEqual(that->fillStyle());
}

} // namespace norvia
