/*
 * Holds the look of a text, made up of its renderer, callout line and font size, and lays out,
 * measures, paints and stores it. The central step is render, which turns lines into one path with
 * its bounding rectangle; textSize takes the size from that rectangle, and drawText maps the path
 * onto the text's place. Glyph paths come from the global glyph map. The save and load functions
 * at the end must agree on their keys.
 */
#include <norvia/style/TorvelTextStyleData.h>

#include <norvia/style/TorvelLineStyle.h>

#include <norvia/render/GlyphMap.h>
#include <norvia/render/TorvelStyleService.h>
#include <norvia/serialization/Serialization.h>
#include <norvia/tab/geometry/TextImpl.h>
#include <norvia/utils/Numbers.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QTransform>

#include <cmath>

namespace norvia {

namespace {

// Drawing lays text out at this one size whatever its real size; the transform made from the text
// geometry does the scaling.
constexpr double DrawingLayoutSize = 72.0;
constexpr char32_t ZeroWidthSpace = 0x200B;

// Writes one item; an archive error closes it and names the key.
template <class Write>
void saveGuarded(serialization::OutputArchive &archive, const serialization::ItemKey &key,
                 serialization::ItemKind kind, Write write)
{
    archive.openItem(key, kind);
    try {
        write();
    } catch (const std::logic_error &) {
        // The item is closed on this path too, so the archive's nesting stays balanced. The first
        // error travels inside the new one, which adds the key; exceptions outside
        // std::logic_error pass through unchanged.
        archive.closeItem();
        std::throw_with_nested(serialization::OutputArchiveException(key.name));
    }
    archive.closeItem();
}

// The world transform and antialiasing of a painter, put back on leaving.
class PainterStateGuard
{
public:
    // Covers only these two settings, so drawing code that changes other painter state has to
    // restore it itself.
    explicit PainterStateGuard(QPainter &painter)
        : m_painter(painter), m_transform(painter.worldTransform()),
          m_antialiasing(painter.testRenderHint(QPainter::Antialiasing))
    {
    }
    ~PainterStateGuard()
    {
        m_painter.setWorldTransform(m_transform);
        m_painter.setRenderHint(QPainter::Antialiasing, m_antialiasing);
    }
    PainterStateGuard(const PainterStateGuard &) = delete;
    PainterStateGuard &operator=(const PainterStateGuard &) = delete;

private:
    QPainter &m_painter;
    QTransform m_transform;
    bool m_antialiasing;
};

void applyMargins(TorvelTextStyleData::TextGlyph &glyph, double l, double t, double r, double b)
{
    // United with the old rectangle, so margins can only enlarge it. If the path spans 0 to 100
    // and the rectangle 0 to 110, margins of -2 and 2 give -2 to 110. Left and top margins must be
    // negative to grow outwards.
    glyph.boundingRect = glyph.boundingRect.united(glyph.path.boundingRect().adjusted(l, t, r, b));
    glyph.lastLineRect.adjust(l, t, r, b);
}

} // namespace

TorvelTextStyleData::TorvelTextStyleData()
{
    defaultSetup();
}

TorvelTextStyleData::TorvelTextStyleData(const render::TextStyleData &data)
{
    m_textRenderer.setFont(data.font);
    m_textRenderer.setColor(data.color);
    m_textRenderer.setBackgroundColor(data.backgroundColor);
    m_textRenderer.setLineSpace(data.lineSpace);
    m_textRenderer.setAlignment(data.alignment);
    m_textRenderer.setCapital(data.capitals);
    m_textRenderer.enableShadow(data.shadow);
    m_textRenderer.fontRef().setUnderline(data.underline);
    m_callout.setLineStyle(std::make_shared<TorvelLineStyle>(data.calloutLine.width, PatternCode(data.calloutLine.pattern),
                                                             data.calloutLine.color));
}

// The line style is cloned, so changing the callout line of a copy does not touch the original.
TorvelTextStyleData::TorvelTextStyleData(const TorvelTextStyleData &other)
    : geometry::TextSizeSource(other), m_fontSize(other.m_fontSize), m_textRenderer(other.m_textRenderer),
      m_callout(render::clonedStyle(other.m_callout.lineStyle()), other.m_callout.endType())
{
}

TorvelTextStyleData &TorvelTextStyleData::operator=(const TorvelTextStyleData &other)
{
    // The copy is made before anything is swapped: if cloning throws, this object keeps its
    // members, and self-assignment works.
    TorvelTextStyleData copy(other);
    std::swap(m_fontSize, copy.m_fontSize);
    std::swap(m_textRenderer, copy.m_textRenderer);
    std::swap(m_callout, copy.m_callout);
    return *this;
}

TorvelTextStyleData::~TorvelTextStyleData() = default;

void TorvelTextStyleData::setTextRenderer(render::TextRenderer renderer)
{
    m_textRenderer = std::move(renderer);
    // The new renderer brings its own halo width, so the standard percentage has to be set again.
    defaultSetup();
}

void TorvelTextStyleData::defaultSetup()
{
    m_textRenderer.setHaloWidth(HaloWidthPercent);
}

// Each call sets every property below, so an absent bit switches its property off. 0x0025, for
// example, is 0x20 + 0x04 + 0x01 and gives bold, underlined text with a shadow and no background.
void TorvelTextStyleData::setMifStyle(unsigned int bits)
{
    QFont &font = m_textRenderer.fontRef();
    font.setWeight((bits & 0x0001) ? QFont::Bold : QFont::Normal);
    font.setStyle((bits & 0x0002) ? QFont::StyleItalic : QFont::StyleNormal);
    font.setUnderline(bits & 0x0004);
    // The renderer holds one background type, so the box wins when both bits are set: 0x0110 gives
    // a box.
    if (bits & 0x0010)
        m_textRenderer.setTextBackground(render::TextRenderer::Box);
    else if (bits & 0x0100)
        m_textRenderer.setTextBackground(render::TextRenderer::Halo);
    else
        m_textRenderer.setTextBackground(render::TextRenderer::NoBackground);
    m_textRenderer.enableShadow(bits & 0x0020);
    m_textRenderer.setCapital(bits & 0x0200);
    m_textRenderer.setLetterSpacing(bits & 0x0400);
}

// Call this after setMifStyle, which sets the background type anew from its bits and would undo
// the choice made here.
void TorvelTextStyleData::setBackgroundColor(unsigned int rgb)
{
    // All bits set means no background; the stored colour is then left alone.
    if (rgb == 0xFFFFFFFFu) {
        m_textRenderer.setTextBackground(render::TextRenderer::NoBackground);
        return;
    }
    m_textRenderer.setBackgroundColor(QColor(QRgb(rgb | 0xFF000000u)));
    // A halo or box already chosen stays and only changes colour; a box is chosen just where there
    // was no background.
    if (m_textRenderer.textBackground() == render::TextRenderer::NoBackground)
        m_textRenderer.setTextBackground(render::TextRenderer::Box);
}

bool TorvelTextStyleData::isEqual(const TorvelTextStyleData &other) const
{
    // The font size is not part of the comparison.
    return m_textRenderer.isEqual(other.m_textRenderer) && m_callout.isEqual(other.m_callout);
}

// Lays the lines out as one path, with the first baseline at y = 0 and each later one a pitch
// lower. The font is set to whole points, so 10.7 becomes 10. An empty list leaves the path empty.
TorvelTextStyleData::TextGlyph TorvelTextStyleData::render(const QStringList &lines, double pointSize) const
{
    TextGlyph glyph;
    render::GlyphMap &map = render::GlyphMapFactory::global();
    glyph.font = m_textRenderer.font();
    glyph.font.setPointSize(int(pointSize));
    glyph.fontId = map.registerFont(glyph.font);
    if (const auto metrics = map.metrics(glyph.fontId))
        glyph.metrics = *metrics;
    else
        glyph.metrics = QFontMetricsF(glyph.font);

    const double pitch = glyph.metrics.lineSpacing() * m_textRenderer.lineSpaceCoeff();
    const Qt::Alignment alignment = m_textRenderer.alignment();
    const bool centred = alignment & Qt::AlignHCenter;
    const bool shifted = centred || (alignment & Qt::AlignRight);
    const double ascent = glyph.metrics.ascent();
    const double below = glyph.metrics.descent() + glyph.metrics.leading();

    for (int i = 0; i < lines.size(); ++i) {
        const double offset = i * pitch;
        // An empty line is looked up as a zero-width space, so it still gets a box and adds to the
        // height without any visible shape.
        const render::GlyphPathPtr outline = lines[i].isEmpty() ? map.getPath(glyph.fontId, ZeroWidthSpace)
                                                                : map.getStringPath(glyph.fontId, lines[i]);
        // A line without an outline is skipped, but its place stays free because offset depends on
        // the index.
        if (!outline)
            continue;
        QRectF box = outline->boundingRect;
        // The box is stretched to include the origin, the full advance and the font's ascent,
        // descent and leading. A line of low letters thus takes as much height as one with tall
        // letters, and trailing spaces count in the width.
        if (box.left() >= 0)
            box.setLeft(0);
        if (outline->advance > box.right())
            box.setRight(outline->advance);
        if (box.top() > -ascent)
            box.setTop(-ascent);
        if (below > box.bottom())
            box.setBottom(below);

        double t = 0;
        const double d = glyph.boundingRect.width();
        if (shifted && d > 0) {
            double diff = box.width() - d;
            if (std::abs(diff) > 1e-12) {
                if (centred)
                    diff /= 2;
                if (diff > 0)
                    glyph.path.translate(diff, 0);
                else
                    t = -diff;
            }
        }
        if (!outline->path.isEmpty())
            glyph.path.addPath(outline->path.translated(t, offset));
        glyph.lastLineRect = box.translated(t, offset);
        glyph.boundingRect %= glyph.lastLineRect;
    }

    // Half the halo width, because drawText strokes along the contour and half of the stroke falls
    // outside the letters.
    const double e = m_textRenderer.pixelHaloWidth(glyph.metrics.height()) / 2;
    const bool shadow = m_textRenderer.hasShadow();
    // With a shadow the halo widens only the left and top; the right and bottom margins then come
    // from the shadow offset.
    if (m_textRenderer.textEffect() == render::TextRenderer::Halo)
        applyMargins(glyph, -e, -e, shadow ? 0 : e, shadow ? 0 : e);
    if (shadow) {
        const QPointF offset = m_textRenderer.getShadowOffset(glyph.metrics);
        applyMargins(glyph, 0, 0, offset.x(), offset.y());
    }
    // With winding fill, letters that overlap stay solid; the odd-even rule would leave holes
    // where two shapes cross.
    glyph.path.setFillRule(Qt::WindingFill);
    return glyph;
}

QSizeF TorvelTextStyleData::textSize(const QString &text, double pointSize) const
{
    // Fonts need a GUI application; without one (a core-only host reading a
    // workspace or a table) a text has no natural size, as for the plain sizing.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return QSizeF(0, 0);
    return render(render::TextRenderer::textLines(text), pointSize).boundingRect.size();
}

double TorvelTextStyleData::calcFontSize(const QString &text, double height) const
{
    // Only the number of lines matters here, not how long they are.
    return m_textRenderer.fontSizeForHeight(height, render::TextRenderer::textLines(text).size());
}

double TorvelTextStyleData::outlineWidth(const TextGlyph &glyph) const
{
    // Taken from the glyph's own metrics, so the width is in the same units as its path, whatever
    // size it was laid out at.
    return m_textRenderer.pixelHaloWidth(glyph.metrics.height());
}

void TorvelTextStyleData::drawText(const geometry::TextImpl &text, QPainter &painter) const
{
    const QStringList lines = render::TextRenderer::textLines(text.text());
    // Text that comes down to a font size of 3 or less is not drawn, and the layout work is saved.
    if (m_textRenderer.fontSizeForHeightRaw(text.textSize().height(), lines.size()) <= 3)
        return;
    TextGlyph glyph = render(lines, DrawingLayoutSize);
    // Overlapping letters are merged first; otherwise the halo would be stroked along contours
    // inside the text as well.
    unite(glyph);
    bool ok = false;
    const QTransform transform = text.makeTransform(glyph.boundingRect, &ok);
    if (!ok)
        return;

    // Must stand before the transform and the hint are changed, as it records the painter's
    // current state.
    PainterStateGuard guard(painter);
    painter.setWorldTransform(transform, true);
    painter.setRenderHint(QPainter::Antialiasing, true);

    QColor effectColor;
    const auto effect = m_textRenderer.textEffect(&effectColor);
    // The painting order is box, shadow, halo, letters, with each step going over the ones before.
    if (effect == render::TextRenderer::Box)
        painter.fillRect(glyph.boundingRect, effectColor);
    if (m_textRenderer.hasShadow()) {
        const QPointF offset = m_textRenderer.getShadowOffset(glyph.metrics);
        painter.fillPath(glyph.path.translated(offset), QBrush(m_textRenderer.shadowColor()));
    }
    if (effect == render::TextRenderer::Halo) {
        // The pen is centred on the contour; the fill that follows goes over the inner half of the
        // stroke.
        painter.strokePath(glyph.path, QPen(QBrush(effectColor), outlineWidth(glyph), Qt::SolidLine, Qt::SquareCap,
                                            Qt::RoundJoin));
    }
    painter.fillPath(glyph.path, QBrush(m_textRenderer.color()));
}

QString TorvelTextStyleData::toOgrString() const
{
    return QStringLiteral("LABEL(s:%1,c:%2,p:1,f:\"%3\") ")
        .arg(m_fontSize)
        .arg(m_textRenderer.color().name(), m_textRenderer.fontRef().family());
}

double TorvelTextStyleData::transformFontSize(const QTransform &transform, double size)
{
    // Subtracting the mapped origin removes any translation: with a scale of 2 and a shift of 100,
    // size 12 gives 124 - 100 = 24. A transform that flips the y axis gives a negative result.
    return transform.map(QPointF(0, size)).y() - transform.map(QPointF(0, 0)).y();
}

void TorvelTextStyleData::scale(TextGlyph &glyph, double size, double referenceSize)
{
    // Going from 72 to 36 gives 0.5, which then applies to rectangles, path and font alike. The
    // reference size must not be zero.
    const double f = size / referenceSize;
    const QTransform t = QTransform::fromScale(f, f);
    glyph.boundingRect = t.mapRect(glyph.boundingRect);
    glyph.lastLineRect = t.mapRect(glyph.lastLineRect);
    glyph.path = t.map(glyph.path);
    // A font set in pixels reports a negative point size, so its pixel size is scaled instead and
    // rounded to a whole number.
    if (glyph.font.pointSizeF() < 0)
        glyph.font.setPixelSize(int(std::round(f * glyph.font.pixelSize())));
    else
        glyph.font.setPointSizeF(glyph.font.pointSizeF() * f);
    // Metrics are measured anew from the resized font, so this has to follow the size change.
    glyph.metrics = QFontMetricsF(glyph.font);
}

void TorvelTextStyleData::unite(TextGlyph &glyph)
{
    glyph.path = glyph.path.simplified();
    // The simplified path is a new object, so the fill rule is set on it again.
    glyph.path.setFillRule(Qt::WindingFill);
}

// Names and numbers of the keys must match those in load, which reads the items in the same order.
void save(serialization::OutputArchive &archive, const TorvelTextStyleData &data, quint16)
{
    using namespace serialization;
    const auto renderer = std::make_shared<render::TextRenderer>(data.textRenderer());
    saveGuarded(archive, {"textRenderer", 0}, ItemKind::Nested, [&] {
        archive.saveVersion(0);
        archive.saveSerializable(renderer.get());
    });
    saveGuarded(archive, {"shadow", 1}, ItemKind::Simple, [&] { serialize(archive, data.shadow()); });
    saveGuarded(archive, {"linePointer", 2}, ItemKind::Nested, [&] {
        archive.saveVersion(0);
        archive.saveUInt(quint8(data.linePointer()));
    });
    saveGuarded(archive, {"lineStyle", 3}, ItemKind::Nested, [&] {
        archive.saveVersion(0);
        archive.saveSerializable(data.lineStyle().get());
    });
    saveGuarded(archive, {"fontSize", 4}, ItemKind::Simple, [&] { serialize(archive, data.fontSize()); });
}

void load(serialization::InputArchive &archive, TorvelTextStyleData &data, quint16)
{
    using namespace serialization;
    // The renderer is read first because setTextRenderer replaces it whole; anything set on it
    // earlier would be lost.
    if (archive.openItem({"textRenderer", 0})) {
        archive.loadVersion();
        const SerializablePtr object = archive.loadSerializable();
        // Closed before the type is checked, so the archive stays in step even when the object
        // turns out to be something else. The present renderer is then kept.
        archive.closeItem();
        if (const auto renderer = std::dynamic_pointer_cast<render::TextRenderer>(object))
            data.setTextRenderer(*renderer);
    }
    bool shadow = false;
    if (loadItem(archive, {"shadow", 1}, shadow))
        data.setShadow(shadow);
    // A missing item sets NoLine, whereas the other missing items leave the data's present values
    // in place.
    render::Callout::EndType endType = render::Callout::NoLine;
    if (archive.openItem({"linePointer", 2})) {
        archive.loadVersion();
        endType = render::Callout::EndType(quint8(archive.loadUInt()));
        archive.closeItem();
    }
    data.setLinePointer(endType);
    if (archive.openItem({"lineStyle", 3})) {
        archive.loadVersion();
        const SerializablePtr object = archive.loadSerializable();
        archive.closeItem();
        // An object of another type is ignored, and the line style already in the data remains.
        if (auto line = std::dynamic_pointer_cast<TorvelLineStyle>(object))
            data.setLineStyle(std::move(line));
    }
    double size = 0;
    if (loadItem(archive, {"fontSize", 4}, size))
        data.setFontSize(size);
}

} // namespace norvia
