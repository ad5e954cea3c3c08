#pragma once
// How a thematic map colours its classes: a mode gives the colour of class
// i of count; a generator holds the mode a thematic recolours with.

#include <QColor>

#include <memory>

namespace norvia::render {

class AutomaticColorMode
{
public:
    explicit AutomaticColorMode(int count) : m_count(count) {}
    virtual ~AutomaticColorMode();
    int count() const { return m_count; }
    // Indexes outside 0 … count - 1 are clamped.
    virtual QColor generateColor(int index) const = 0;

protected:
    // Where the class stands between the first (0) and the last (1).
    double fraction(int index) const;

private:
    int m_count;
};

// From the first colour to the second, through RGB or HSV.
class TwoColorGradientMode : public AutomaticColorMode
{
public:
    TwoColorGradientMode(int count, bool useHsv, const QColor &minColor, const QColor &maxColor);
    QColor generateColor(int index) const override;

    // The colour a fraction t (0 … 1) of the way from a to b.
    static QColor blend(const QColor &a, const QColor &b, double t, bool useHsv);

private:
    bool m_useHsv;
    QColor m_min;
    QColor m_max;
};

// From the first colour to the break colour at class `breakIndex`, then to the second.
class ThreeColorGradientMode : public AutomaticColorMode
{
public:
    ThreeColorGradientMode(int count, int breakIndex, bool useHsv, const QColor &minColor, const QColor &maxColor,
                           const QColor &breakColor);
    QColor generateColor(int index) const override;

private:
    int m_break;
    bool m_useHsv;
    QColor m_min;
    QColor m_max;
    QColor m_breakColor;
};

// Hues round the circle from `startHue` (0 … 1): in order, or (Alternating)
// with neighbours far apart.
class RainbowColorMode : public AutomaticColorMode
{
public:
    enum OrderType { Alternating = 0, Sequential = 1 };
    RainbowColorMode(int count, OrderType order, double startHue, double saturation, double value);
    QColor generateColor(int index) const override;

private:
    OrderType m_order;
    double m_start;
    double m_saturation;
    double m_value;
};

// Grey levels from minv to maxv (0 … 255).
class GrayMode : public AutomaticColorMode
{
public:
    GrayMode(int count, int minv, int maxv);
    QColor generateColor(int index) const override;

private:
    int m_min;
    int m_max;
};

// One hue and saturation, its value from minv to maxv (0 … 255).
class MonotoneGradientMode : public AutomaticColorMode
{
public:
    MonotoneGradientMode(int count, const QColor &color, int minv, int maxv);
    QColor generateColor(int index) const override;

private:
    QColor m_color;
    int m_min;
    int m_max;
};

// A fixed list of well told-apart colours, repeated past its end.
class PredefinedPriorityColorMode : public AutomaticColorMode
{
public:
    explicit PredefinedPriorityColorMode(int count = 0) : AutomaticColorMode(count) {}
    QColor generateColor(int index) const override;
};

class ThematicColorGenerator
{
public:
    explicit ThematicColorGenerator(std::unique_ptr<AutomaticColorMode> mode) : m_mode(std::move(mode)) {}
    const AutomaticColorMode &mode() const { return *m_mode; }
    QColor color(int index) const { return m_mode->generateColor(index); }

private:
    std::unique_ptr<AutomaticColorMode> m_mode;
};

} // namespace norvia::render
