/*
 * Computes a colour for one class out of a number of classes, by gradient, hue circle, grey scale
 * or fixed palette. Most modes turn the index into a fraction from 0 to 1 and interpolate between
 * their ends; the three-colour mode joins two blends of the two-colour mode at a break. An index
 * out of range is clamped to the nearest class, except in the palette, where it wraps round.
 */
#include <norvia/render/ThematicColors.h>

#include <QtGlobal>

#include <cmath>

namespace norvia::render {

AutomaticColorMode::~AutomaticColorMode() = default;

// The first class gives 0 and the last 1, so both end colours are reached: of five classes, index
// 2 gives 0.5. A single class would divide by zero and gets 0.
double AutomaticColorMode::fraction(int index) const
{
    if (m_count <= 1)
        return 0.0;
    return double(qBound(0, index, m_count - 1)) / double(m_count - 1);
}

TwoColorGradientMode::TwoColorGradientMode(int count, bool useHsv, const QColor &minColor, const QColor &maxColor)
    : AutomaticColorMode(count), m_useHsv(useHsv), m_min(minColor), m_max(maxColor)
{
}

QColor TwoColorGradientMode::blend(const QColor &a, const QColor &b, double t, bool useHsv)
{
    const auto mix = [t](double from, double to) { return from + (to - from) * t; };
    if (!useHsv)
        return QColor::fromRgbF(mix(a.redF(), b.redF()), mix(a.greenF(), b.greenF()), mix(a.blueF(), b.blueF()));
    // Achromatic ends have no hue: they take the other end's.
    double hueA = a.hsvHueF() < 0 ? qMax(b.hsvHueF(), 0.0) : a.hsvHueF();
    // hueA is settled by now, so two achromatic ends share the hue 0.
    const double hueB = b.hsvHueF() < 0 ? hueA : b.hsvHueF();
    // The shorter way round the circle.
    if (hueB - hueA > 0.5)
        hueA += 1.0;
    else if (hueA - hueB > 0.5)
        hueA -= 1.0;
    // The added 1 brings a negative hue back into range: from 0.9 to 0.1, hueA becomes -0.1 and
    // the middle of the blend is hue 0.
    const double hue = std::fmod(mix(hueA, hueB) + 1.0, 1.0);
    return QColor::fromHsvF(hue, mix(a.hsvSaturationF(), b.hsvSaturationF()), mix(a.valueF(), b.valueF()));
}

QColor TwoColorGradientMode::generateColor(int index) const
{
    return blend(m_min, m_max, fraction(index), m_useHsv);
}

ThreeColorGradientMode::ThreeColorGradientMode(int count, int breakIndex, bool useHsv, const QColor &minColor,
                                               const QColor &maxColor, const QColor &breakColor)
    : AutomaticColorMode(count), m_break(breakIndex), m_useHsv(useHsv), m_min(minColor), m_max(maxColor),
      m_breakColor(breakColor)
{
}

QColor ThreeColorGradientMode::generateColor(int index) const
{
    const int last = qMax(count() - 1, 0);
    const int at = qBound(0, index, last);
    const int breakAt = qBound(0, m_break, last);
    // The break itself belongs to the first blend, so last is greater than breakAt below and the
    // divisor there is not zero. With a break at 0 the first class takes the break colour
    // outright.
    if (at <= breakAt)
        return TwoColorGradientMode::blend(m_min, m_breakColor, breakAt == 0 ? 1.0 : double(at) / breakAt, m_useHsv);
    return TwoColorGradientMode::blend(m_breakColor, m_max, double(at - breakAt) / (last - breakAt), m_useHsv);
}

RainbowColorMode::RainbowColorMode(int count, OrderType order, double startHue, double saturation, double value)
    : AutomaticColorMode(count), m_order(order), m_start(startHue), m_saturation(saturation), m_value(value)
{
}

QColor RainbowColorMode::generateColor(int index) const
{
    const int n = qMax(count(), 1);
    // With five classes the alternating order turns indices 0 to 4 into steps 0, 2, 4, 1, 3.
    int step = qBound(0, index, n - 1);
    // Every other hue first, then the ones between: neighbours differ most.
    if (m_order == Alternating)
        step = step < (n + 1) / 2 ? step * 2 : (step - (n + 1) / 2) * 2 + 1;
    // Red to violet, not back to red.
    const double hue = std::fmod(m_start + 0.8 * step / qMax(n - 1, 1), 1.0);
    return QColor::fromHsvF(hue, qBound(0.0, m_saturation, 1.0), qBound(0.0, m_value, 1.0));
}

GrayMode::GrayMode(int count, int minv, int maxv) : AutomaticColorMode(count), m_min(minv), m_max(maxv) {}

QColor GrayMode::generateColor(int index) const
{
    // Clamped after rounding, so limits beyond 0 to 255 still give a valid grey.
    const int level = qBound(0, int(std::lround(m_min + (m_max - m_min) * fraction(index))), 255);
    return QColor(level, level, level);
}

MonotoneGradientMode::MonotoneGradientMode(int count, const QColor &color, int minv, int maxv)
    : AutomaticColorMode(count), m_color(color), m_min(minv), m_max(maxv)
{
}

QColor MonotoneGradientMode::generateColor(int index) const
{
    const int value = qBound(0, int(std::lround(m_min + (m_max - m_min) * fraction(index))), 255);
    // A grey base colour reports the hue -1, which fromHsv() gets as 0; its saturation is 0, so
    // the hue does not show.
    return QColor::fromHsv(qMax(m_color.hsvHue(), 0), m_color.hsvSaturation(), value);
}

QColor PredefinedPriorityColorMode::generateColor(int index) const
{
    static const QRgb colours[] = {0xe41a1c, 0x377eb8, 0x4daf4a, 0x984ea3, 0xff7f00,
                                   0xffff33, 0xa65628, 0xf781bf, 0x999999, 0x66c2a5};
    constexpr int size = int(sizeof(colours) / sizeof(colours[0]));
    // The second remainder keeps negative indices in the table: -1 gives entry 9.
    return QColor(colours[((index % size) + size) % size]);
}

} // namespace norvia::render
