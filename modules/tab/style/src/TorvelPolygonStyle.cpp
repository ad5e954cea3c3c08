/*
 * Joins an outline pen and an area brush into one polygon style, where either part may be absent.
 * Setters take a Torvel part as it is and share it with the caller, while from a foreign style
 * they carry over what the pen or brush can express. Copying clones both parts, so that later
 * changes in place stay within one style. The archive holds each part as a nested item.
 * makeAreaStyle builds on the setters to convert other styles, showing opacity by a dot pattern.
 */
#include <norvia/style/TorvelPolygonStyle.h>

#include <norvia/style/TorvelFillStyle.h>
#include <norvia/style/TorvelLineStyle.h>

#include <norvia/serialization/Serialization.h>

#include <cmath>

namespace norvia {

namespace {

// The dot pattern that shows an opacity of round(alpha × 64).
int patternForOpacity(double alpha)
{
    // Both ends of the range give the solid fill. makeAreaStyle depends on this for a style that
    // offers no colour, whose alpha stays 0.
    if (alpha <= 0 || alpha >= 1)
        return TorvelFillStyle::SolidFill;
    // An alpha of 0.5 gives level 32, and the first step reaching that far is 40, so pattern 15 is
    // chosen. An alpha of 0.01 gives level 1 and no fill.
    const long level = std::lround(alpha * 64);
    struct Step
    {
        // Inclusive upper level of the step. The steps must stay in ascending order, because the
        // first match wins; levels above the last one fall through to solid.
        long upTo;
        int pattern;
    } const steps[] = {{1, TorvelFillStyle::NoFill}, {5, 18}, {11, 17}, {23, 16}, {40, 15},
                       {52, 14}, {58, 13}, {62, 12}};
    for (const Step &step : steps)
        if (level <= step.upTo)
            return step.pattern;
    return TorvelFillStyle::SolidFill;
}

template <class T>
void savePart(serialization::OutputArchive &archive, const serialization::ItemKey &key, const std::shared_ptr<T> &part)
{
    // Opened outside the try block, so that a failure here does not close an item that was not
    // opened.
    archive.openItem(key, serialization::ItemKind::Nested);
    try {
        archive.saveVersion(0);
        archive.saveSerializable(part.get());
    } catch (const std::logic_error &) {
        // The item is closed before rethrowing to keep the archive's nesting balanced. The new
        // exception names the part and carries the original one nested inside it.
        archive.closeItem();
        std::throw_with_nested(serialization::OutputArchiveException(key.name));
    }
    archive.closeItem();
}

// Absent: the part stays; present: the stored part if it is of the class, else none.
template <class T>
void loadPart(serialization::InputArchive &archive, const serialization::ItemKey &key, std::shared_ptr<T> &part)
{
    if (!archive.openItem(key))
        return;
    // savePart writes the version ahead of the object, so it must be read here even though its
    // value is not used.
    archive.loadVersion();
    part = std::dynamic_pointer_cast<T>(archive.loadSerializable());
    archive.closeItem();
}

} // namespace

TorvelPolygonStyle::TorvelPolygonStyle()
    : m_periphery(std::make_shared<TorvelLineStyle>()), m_area(std::make_shared<TorvelFillStyle>())
{
}

// A part of another class becomes null here, whereas the setters convert it. Parts that fit are
// shared with the caller, not cloned.
TorvelPolygonStyle::TorvelPolygonStyle(std::shared_ptr<render::LineStringStyle> periphery,
                                       std::shared_ptr<render::PolygonFillStyle> area)
    : m_periphery(std::dynamic_pointer_cast<TorvelLineStyle>(periphery)),
      m_area(std::dynamic_pointer_cast<TorvelFillStyle>(area))
{
}

// The setters and setColor may change a held part in place, so sharing parts between copies would
// let a change to one polygon show in the other.
TorvelPolygonStyle::TorvelPolygonStyle(const TorvelPolygonStyle &other)
    : render::PolygonStyle(other), render::ColoredStyle(other), m_periphery(render::clonedStyle(other.m_periphery)),
      m_area(render::clonedStyle(other.m_area))
{
}

TorvelPolygonStyle &TorvelPolygonStyle::operator=(const TorvelPolygonStyle &other)
{
    if (this != &other) {
        m_periphery = render::clonedStyle(other.m_periphery);
        m_area = render::clonedStyle(other.m_area);
    }
    return *this;
}

TorvelPolygonStyle::~TorvelPolygonStyle() = default;

QString TorvelPolygonStyle::class_id() const
{
    return QStringLiteral("TorvelPolygonStyle");
}

TorvelPolygonStyle *TorvelPolygonStyle::clone() const
{
    return new TorvelPolygonStyle(*this);
}

void TorvelPolygonStyle::save(serialization::OutputArchive &archive, quint16) const
{
    savePart(archive, {"PeripheryStyle", 0}, m_periphery);
    savePart(archive, {"AreaStyle", 1}, m_area);
}

void TorvelPolygonStyle::load(serialization::InputArchive &archive, quint16)
{
    loadPart(archive, {"PeripheryStyle", 0}, m_periphery);
    loadPart(archive, {"AreaStyle", 1}, m_area);
}

void TorvelPolygonStyle::setPeripheryStyle(std::shared_ptr<render::LineStringStyle> style)
{
    setPeripheryStyleImpl(std::move(style));
}

// Null removes the outline and a Torvel pen is adopted as the same object. From any other style
// the colour and width are written into the present pen, whose line pattern stays.
void TorvelPolygonStyle::setPeripheryStyleImpl(std::shared_ptr<render::LineStringStyle> style)
{
    if (!style) {
        m_periphery.reset();
        return;
    }
    if (auto pen = std::dynamic_pointer_cast<TorvelLineStyle>(style)) {
        m_periphery = std::move(pen);
        return;
    }
    // After an earlier null there is no pen to write into, so a default solid one is made first.
    if (!m_periphery)
        m_periphery = std::make_shared<TorvelLineStyle>();
    // A style without a colour leaves the pen's present colour in place.
    if (const auto *colored = dynamic_cast<const render::ColoredStyle *>(style.get()))
        m_periphery->setColor(colored->color());
    m_periphery->setWidth(style->width());
}

std::shared_ptr<render::LineStringStyle> TorvelPolygonStyle::peripheryStyle() const
{
    return m_periphery;
}

void TorvelPolygonStyle::setAreaStyle(std::shared_ptr<render::PolygonFillStyle> style)
{
    setAreaStyleImpl(std::move(style));
}

// Works like setPeripheryStyleImpl: null removes the brush, a Torvel brush is shared, and from
// another fill only the two colours are taken, so the present dot pattern stays.
void TorvelPolygonStyle::setAreaStyleImpl(std::shared_ptr<render::PolygonFillStyle> style)
{
    if (!style) {
        m_area.reset();
        return;
    }
    if (auto brush = std::dynamic_pointer_cast<TorvelFillStyle>(style)) {
        m_area = std::move(brush);
        return;
    }
    if (!m_area)
        m_area = std::make_shared<TorvelFillStyle>();
    m_area->setColor(style->color());
    m_area->setBgColor(style->bgColor());
}

std::shared_ptr<render::PolygonFillStyle> TorvelPolygonStyle::areaStyle() const
{
    return m_area;
}

// The pointer is not owning and may be null; it stays valid only while something still holds the
// brush. areaStyle returns shared ownership instead.
const render::PolygonFillStyle *TorvelPolygonStyle::heldArea() const
{
    return m_area.get();
}

const render::LineStringStyle *TorvelPolygonStyle::heldPeriphery() const
{
    return m_periphery.get();
}

// The polygon's colour is that of its area. Without one it is an invalid QColor, and setColor then
// does nothing; the outline colour is not involved.
QColor TorvelPolygonStyle::color() const
{
    return m_area ? m_area->color() : QColor();
}

void TorvelPolygonStyle::setColor(const QColor &color)
{
    if (m_area)
        m_area->setColor(color);
}

bool TorvelPolygonStyle::isEqual_impl(const render::Style *other) const
{
    const auto *that = dynamic_cast<const TorvelPolygonStyle *>(other);
    if (!that)
        return false;
    return render::style_equal(m_periphery.get(), that->m_periphery.get()) &&
           render::style_equal(m_area.get(), that->m_area.get());
}

// A Torvel polygon or fill style comes back as the same object. Anything else gives a new polygon
// style, and a null or colourless style gives the default one with a solid fill.
render::StylePtr TorvelPolygonStyle::makeAreaStyle(render::StylePtr style)
{
    if (std::dynamic_pointer_cast<TorvelPolygonStyle>(style) || std::dynamic_pointer_cast<TorvelFillStyle>(style))
        return style;
    auto result = std::make_shared<TorvelPolygonStyle>();
    double alpha = 0;
    // Tested before ColoredStyle because a polygon style can be both, as TorvelPolygonStyle is,
    // and the colour branch would lose its outline.
    if (const auto *polygon = dynamic_cast<const render::PolygonStyle *>(style.get())) {
        const auto area = polygon->areaStyle();
        // The pattern set below must not reach the caller's own brush. Without
        // an area the default one stays.
        if (area)
            result->setAreaStyle(render::clonedStyle(area));
        // Not cloned, so a Torvel pen is shared with the source style. A source without an outline
        // removes the default one.
        result->setPeripheryStyle(polygon->peripheryStyle());
        if (area)
            alpha = area->color().alphaF();
    } else if (const auto *colored = dynamic_cast<const render::ColoredStyle *>(style.get())) {
        result->setColor(colored->color());
        alpha = colored->color().alphaF();
    }
    // Replaces the dot pattern, including one that came with a cloned brush, by the one matching
    // the opacity.
    if (result->m_area)
        result->m_area->setFillStyle(patternForOpacity(alpha));
    return result;
}

TorvelPolygonStyleExtension::TorvelPolygonStyleExtension()
    : render::StyleExtensionTemplateBase<TorvelPolygonStyle, render::PolygonalGeometryClass, true>(translation())
{
}

QString TorvelPolygonStyleExtension::translation()
{
    return tr("Стиль площадных объектов Torvel");
}

} // namespace norvia
