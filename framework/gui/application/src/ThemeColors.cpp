/*
 * Holds the interface theme as one atomic value and derives colours from it at each call, so a
 * change shows the next time a colour is asked for.
 */
#include <norvia/gui/Theme.h>

#include <atomic>

namespace norvia::theme {

namespace {

std::atomic<int> storedTheme{1};

bool isLight()
{
    return storedTheme.load() != 0;
}

} // namespace

void setInterfaceTheme(int theme)
{
    // Zero is dark; any other number is stored as 1, light.
    storedTheme = theme == 0 ? 0 : 1;
}

int interfaceTheme()
{
    return storedTheme.load();
}

QColor readOnlyBackground()
{
    return isLight() ? QColor(0xf0, 0xf0, 0xf0) : QColor(0x3a, 0x3a, 0x3a);
}

QColor readOnlyText()
{
    return isLight() ? QColor(0x5a, 0x5a, 0x5a) : QColor(0xb4, 0xb4, 0xb4);
}

QBrush correctBackgroundBrush(const QBrush &brush, double factor)
{
    // Gradients, textures and patterns are returned unchanged.
    if (brush.style() != Qt::SolidPattern)
        return brush;
    const QColor color = brush.color();
    const QColor target = isLight() ? QColor(Qt::white) : QColor(Qt::black);
    const double f = qBound(0.0, factor, 1.0);
    // Factor 0 keeps the colour and 1 reaches white or black. In the light theme, 159 with 0.85
    // gives 159 + 96 * 0.85 = 240.6, rounded to 241. The alpha is not mixed.
    const auto mix = [f](int from, int to) { return qRound(from + (to - from) * f); };
    QBrush corrected = brush;
    corrected.setColor(QColor(mix(color.red(), target.red()), mix(color.green(), target.green()),
                              mix(color.blue(), target.blue()), color.alpha()));
    return corrected;
}

} // namespace norvia::theme
