/*
 * Measures a text block in the renderer's font: the widest line gives the width, the number of
 * lines the height.
 */
#include <norvia/tab/geometry/TextSizeSource.h>

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QGuiApplication>

#include <algorithm>

namespace norvia::geometry {

TextSizeSource::~TextSizeSource() = default;

QSizeF textBlockSize(const render::TextRenderer &renderer, const QString &text, double fontSize)
{
    // Fonts need a GUI application; without one a text has no natural size.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return QSizeF(0, 0);
    QFont font = renderer.font();
    // Zero or a negative size keeps the renderer's own font size.
    if (fontSize > 0)
        font.setPointSizeF(fontSize);
    const QFontMetricsF metrics(font);
    const QStringList lines = render::TextRenderer::textLines(text);
    double width = 0;
    for (const QString &line : lines)
        width = std::max(width, metrics.horizontalAdvance(line));
    // The coefficient scales only the steps between lines: three lines take one font height plus
    // two scaled spacings.
    const double height = metrics.height() + (lines.size() - 1) * metrics.lineSpacing() * renderer.lineSpaceCoeff();
    return QSizeF(width, height);
}

} // namespace norvia::geometry
