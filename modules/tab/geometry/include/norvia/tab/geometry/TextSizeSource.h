#pragma once
// What the text geometry needs of a text style: the natural size of a text.
// The text style data of the style model provides it; RendererTextSize is
// the plain form over a text renderer, used where no GUI application exists
// to measure fonts.

#include <norvia/render/TextRenderer.h>

#include <QSizeF>
#include <QString>

namespace norvia::geometry {

class TextSizeSource
{
public:
    virtual ~TextSizeSource();
    // The style's own font size (points).
    virtual double fontSize() const = 0;
    // Width and height of the text laid out in the style's font at the
    // font size (lines split as the text renderer splits them).
    virtual QSizeF textSize(const QString &text, double fontSize) const = 0;
};

// The laid-out block of the lines of a text in the renderer's font at the
// point size: the widest line, and the lines' height with the renderer's
// line spacing. (0, 0) in a process without a GUI application (no fonts).
QSizeF textBlockSize(const render::TextRenderer &renderer, const QString &text, double fontSize);

class RendererTextSize : public TextSizeSource
{
public:
    static constexpr double DefaultFontSize = 16;

    explicit RendererTextSize(render::TextRenderer renderer = {}, double fontSize = DefaultFontSize)
        : m_renderer(std::move(renderer)), m_fontSize(fontSize) {}

    double fontSize() const override { return m_fontSize; }
    QSizeF textSize(const QString &text, double fontSize) const override
    {
        return textBlockSize(m_renderer, text, fontSize);
    }

private:
    render::TextRenderer m_renderer;
    double m_fontSize;
};

} // namespace norvia::geometry
