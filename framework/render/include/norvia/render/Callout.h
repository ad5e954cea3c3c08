#pragma once
// The callout of a text: a line from the text to a point, with an end kind.

#include <norvia/render/LineStringStyle.h>

#include <QPointF>

namespace norvia::render {

class Callout
{
public:
    enum EndType : quint8 { NoLine = 0, SimpleLine = 1, ArrowLine = 2 };

    Callout() = default;
    Callout(std::shared_ptr<LineStringStyle> lineStyle, EndType endType)
        : m_lineStyle(std::move(lineStyle)), m_endType(endType) {}

    const std::shared_ptr<LineStringStyle> &lineStyle() const { return m_lineStyle; }
    void setLineStyle(std::shared_ptr<LineStringStyle> style) { m_lineStyle = std::move(style); }
    EndType endType() const { return m_endType; }
    void setEndType(EndType type) { m_endType = type; }

    // Equal end types and equal line styles.
    bool isEqual(const Callout &other) const;

    // A filled arrow head at `to`, pointing away from `from`, in the line
    // style's colour and sized by its width.
    void drawArrow(const QPointF &from, const QPointF &to, const Context &ctx) const;

private:
    std::shared_ptr<LineStringStyle> m_lineStyle;
    EndType m_endType = NoLine;
};

} // namespace norvia::render
