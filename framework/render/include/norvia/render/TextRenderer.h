#pragma once
// How a text looks: font, colours, background (halo or box), shadow, line
// spacing, alignment, capitals and letter spacing. A value type; its const
// operations may run on several drawing threads at once.

#include <norvia/serialization/Serializable.h>

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QPointF>
#include <QStringList>

namespace norvia::render {

class TextRenderer : public serialization::Serializable
{
public:
    enum BackgroundType : quint8 { NoBackground = 0, Halo = 1, Box = 2 };
    enum LineSpace : quint8 { Single = 0, OneAndHalf = 1, Double = 2 };

    static constexpr double DefaultHaloWidth = 10.0;

    TextRenderer();

    // The font with capitals and letter spacing applied.
    QFont font() const;
    // The font as set, without capitals and letter spacing.
    const QFont &fontRef() const { return m_font; }
    QFont &fontRef() { return m_font; }
    void setFont(const QFont &font) { m_font = font; }

    QColor color() const { return m_color; }
    void setColor(const QColor &color) { m_color = color; }
    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor &color) { m_backgroundColor = color; }
    BackgroundType textBackground() const { return m_background; }
    void setTextBackground(BackgroundType type) { m_background = type; }
    // The background kind, and its colour in `color` when asked.
    BackgroundType textEffect(QColor *color = nullptr) const;

    bool hasShadow() const { return m_shadow; }
    void enableShadow(bool enable) { m_shadow = enable; }
    QColor shadowColor() const { return m_shadowColor; }
    void setShadowColor(const QColor &color) { m_shadowColor = color; }
    // How far the shadow lies from the text, for text of these metrics.
    QPointF getShadowOffset(const QFontMetricsF &metrics) const;

    // The halo width in percent of the text height.
    double haloWidth() const { return m_haloWidth; }
    void setHaloWidth(double percent) { m_haloWidth = percent; }
    // The halo pen width for a text of this height.
    double pixelHaloWidth(double textHeight) const;

    LineSpace lineSpace() const { return m_lineSpace; }
    void setLineSpace(LineSpace space) { m_lineSpace = space; }
    // 1, 1.5 or 2.
    double lineSpaceCoeff() const;

    Qt::Alignment alignment() const { return m_alignment; }
    void setAlignment(Qt::Alignment alignment) { m_alignment = alignment; }
    bool capital() const { return m_capital; }
    void setCapital(bool capital) { m_capital = capital; }
    bool letterSpacing() const { return m_letterSpacing; }
    void setLetterSpacing(bool expanded) { m_letterSpacing = expanded; }

    // The point size at which `lines` lines of this font are `height` high,
    // in the units of a layout at that size.
    double fontSizeForHeightRaw(double height, int lines) const;
    // The same rounded to a whole point, at least 1.
    double fontSizeForHeight(double height, int lines) const;

    // The lines of a text: split at every line break; an empty text is one empty line.
    static QStringList textLines(const QString &text);

    bool isEqual(const TextRenderer &other) const;
    bool operator==(const TextRenderer &other) const { return isEqual(other); }

    QString class_id() const override;
    void load(serialization::InputArchive &archive, quint16 version) override;
    void save(serialization::OutputArchive &archive, quint16 version) const override;

private:
    QFont m_font;
    QColor m_color = Qt::black;
    QColor m_backgroundColor = Qt::white;
    BackgroundType m_background = NoBackground;
    bool m_shadow = false;
    QColor m_shadowColor = Qt::gray;
    double m_haloWidth = DefaultHaloWidth;
    LineSpace m_lineSpace = Single;
    Qt::Alignment m_alignment = Qt::AlignLeft;
    bool m_capital = false;
    bool m_letterSpacing = false;
};

} // namespace norvia::render
