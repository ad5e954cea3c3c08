#pragma once
// How a text object of the TAB family looks: the nominal font size, the
// text renderer and the callout, and the text work done with them (layout
// into one outline path, drawing, MIF style bits, OGR label string).

#include <norvia/render/Callout.h>
#include <norvia/render/TextRenderer.h>
#include <norvia/tab/geometry/TextSizeSource.h>

#include <QFont>
#include <QFontMetricsF>
#include <QPainterPath>
#include <QRectF>

#include <memory>

class QPainter;
class QTransform;

namespace norvia::serialization {
class InputArchive;
class OutputArchive;
} // namespace norvia::serialization

namespace norvia::render {
struct TextStyleData;
}

namespace norvia::geometry {
class TextImpl;
}

namespace norvia {

class TorvelTextStyleData : public geometry::TextSizeSource
{
public:
    static constexpr double DefaultFontSize = 16.0;
    // Halo width in percent of the text height; set again after every change of the renderer.
    static constexpr double HaloWidthPercent = 4.0;

    // One layout: every line's outline in glyph space (points at the layout
    // size, y down, first baseline at 0).
    struct TextGlyph
    {
        QPainterPath path;
        QRectF boundingRect;
        QFont font;
        quint32 fontId = 0xFFFFFFFFu;
        QFontMetricsF metrics{QFont()};
        QRectF lastLineRect;
    };

    TorvelTextStyleData();
    explicit TorvelTextStyleData(const render::TextStyleData &data);
    // The copy owns its own clone of the callout line style.
    TorvelTextStyleData(const TorvelTextStyleData &other);
    TorvelTextStyleData &operator=(const TorvelTextStyleData &other);
    ~TorvelTextStyleData() override;

    double fontSize() const override { return m_fontSize; }
    void setFontSize(double size) { m_fontSize = size; }

    render::TextRenderer textRenderer() const { return m_textRenderer; }
    const render::TextRenderer &textRendererRef() const { return m_textRenderer; }
    render::TextRenderer &textRendererRef() { return m_textRenderer; }
    void setTextRenderer(render::TextRenderer renderer);

    const render::Callout &callout() const { return m_callout; }
    std::shared_ptr<render::LineStringStyle> lineStyle() const { return m_callout.lineStyle(); }
    void setLineStyle(std::shared_ptr<render::LineStringStyle> style) { m_callout.setLineStyle(std::move(style)); }
    render::Callout::EndType linePointer() const { return m_callout.endType(); }
    void setLinePointer(render::Callout::EndType type) { m_callout.setEndType(type); }

    bool shadow() const { return m_textRenderer.hasShadow(); }
    void setShadow(bool shadow) { m_textRenderer.enableShadow(shadow); }

    void defaultSetup();
    // The style bits of a MIF or MapBasic Font clause; sets every property they name.
    void setMifStyle(unsigned int bits);
    // The background number of a Font clause; 0xFFFFFFFF switches the background off.
    void setBackgroundColor(unsigned int rgb);

    // Renderers and callouts; the font size is not compared.
    bool isEqual(const TorvelTextStyleData &other) const;

    TextGlyph render(const QStringList &lines, double pointSize) const;
    QSizeF textSize(const QString &text, double pointSize) const override;
    double calcFontSize(const QString &text, double height) const;
    double outlineWidth(const TextGlyph &glyph) const;
    // Stretches the text to the object's rectangle: box, shadow, halo, text.
    void drawText(const geometry::TextImpl &text, QPainter &painter) const;
    // LABEL(s:<size>,c:#rrggbb,p:1,f:"<family>") with a trailing blank.
    QString toOgrString() const;

    // The height of a vertical line of `size` mapped through the transform (negative when flipped).
    static double transformFontSize(const QTransform &transform, double size);
    static void scale(TextGlyph &glyph, double size, double referenceSize);
    // Merges overlapping outlines into one.
    static void unite(TextGlyph &glyph);

private:
    double m_fontSize = DefaultFontSize;
    render::TextRenderer m_textRenderer;
    render::Callout m_callout;
};

void save(serialization::OutputArchive &archive, const TorvelTextStyleData &data, quint16 version);
void load(serialization::InputArchive &archive, TorvelTextStyleData &data, quint16 version);

} // namespace norvia
