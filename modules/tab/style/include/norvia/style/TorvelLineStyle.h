#pragma once
// The pen of the TAB family: colour, width and a pattern code naming a pen
// pattern of the pattern manager, with the crossroad flag.

#include <norvia/style/TorvelPatternManager.h>

#include <norvia/mimap/ToolBlock.h>
#include <norvia/render/GeometryStyleClass.h>
#include <norvia/render/LineStringStyle.h>
#include <norvia/render/StyleExtension.h>

#include <QColor>
#include <QPen>
#include <QVector>

#include <memory>

namespace norvia::geometry {
class LineString;
}

namespace norvia::render {
class Context;
}

namespace norvia {

class TorvelStrokePainter;

// Pattern number and crossroad flag in one integer: bits 0-6 and 8 up hold
// the number, bit 7 the flag. Codes below 256 thus read like the pattern
// byte of MAP files, where 128 added marks an interleaved pen.
class PatternCode
{
public:
    static constexpr int CrossroadBit = 0x80;

    // The int is the code as it stands.
    PatternCode(int code = 0) : m_code(code) {}
    static PatternCode fromNumber(int number, bool crossroad)
    {
        // Multiplied, not shifted left: a damaged file's number may be negative.
        return PatternCode((number & 0x7F) | (crossroad ? CrossroadBit : 0) | ((number >> 7) * 256));
    }

    operator int() const { return m_code; }
    int code() const { return m_code; }
    int number() const { return (m_code & 0x7F) | ((m_code >> 8) * 128); }
    bool crossroad() const { return (m_code & CrossroadBit) != 0; }
    void setCrossroad(bool crossroad) { m_code = crossroad ? m_code | CrossroadBit : m_code & ~CrossroadBit; }

private:
    int m_code;
};

class TorvelLineStyle : public render::LineStringStyle, public render::ColoredStyle, public render::OgrStyle
{
public:
    static constexpr int InvisiblePattern = 1;
    static constexpr int SolidPattern = 2;

    // Black, 1 pixel, solid, over the process-wide manager.
    TorvelLineStyle();
    explicit TorvelLineStyle(const TorvelPatternManager *manager);
    TorvelLineStyle(const render::UnitValue &width, PatternCode code, const QColor &color);
    explicit TorvelLineStyle(const mimap::TABPenDef &pen);
    TorvelLineStyle(const TorvelLineStyle &) = default;

    QString class_id() const override;
    TorvelLineStyle *clone() const override;
    void load(serialization::InputArchive &archive, quint16 version) override;
    void save(serialization::OutputArchive &archive, quint16 version) const override;

    QColor color() const override { return m_color; }
    void setColor(const QColor &color) override { m_color = color; }
    render::UnitValue width() const override { return m_width; }
    void setWidth(const render::UnitValue &width) override { m_width = width; }

    const PatternCode &pattern() const { return m_code; }
    // Resolves the number; an unknown one falls back to the solid pen with a warning.
    void setPattern(const PatternCode &code);
    bool crossroad() const { return m_code.crossroad(); }
    void setCrossroad(bool crossroad) { m_code.setCrossroad(crossroad); }
    // The manager's pattern for the code's number now; null when absent.
    std::shared_ptr<const TorvelStrokePattern> torvelPattern() const;
    // Of the pattern resolved at the last setPattern.
    int subpatternsCount() const;
    int phaseCount() const;

    static int pixelWidthToInt(const render::UnitValue &width);
    static int pointWidthToInt(const render::UnitValue &width);
    static render::UnitValue intToPixelWidth(unsigned char width);
    static render::UnitValue intToPointWidth(int width);

    bool isVisible() const override;
    // Code and colour; lines of one pen in different widths are equal.
    bool operator==(const TorvelLineStyle &other) const;
    render::UnitValue styledWidth() const override;
    mimap::TABPenDef mitabStyle() const;
    // PEN(w:<width><unit>,c:#rrggbb,id:"torvel-pen-<code>").
    QString toOgrString() const override;

    void drawLine(const QLineF &line, const render::Context &ctx) const override;
    void drawLineString(const std::shared_ptr<const geometry::LineString> &line, const render::Context &ctx) const override;
    void draw(const QVector<QPointF> &points, const render::Context &ctx) const;
    void drawDeviceLine(const render::DeviceShape &shape, int ring, const render::Context &ctx) const override;
    // One drawing phase of the resolved pattern, neither cut nor clipped.
    void drawPhase(int phase, geometry::LineString *line, const render::Context &ctx) const;

protected:
    bool isEqual_impl(const render::Style *other) const override;

private:
    // Solid, no crossroad flag, one device unit wide: drawn with a plain pen.
    bool isPlainSolid(const render::Context &ctx) const;
    // A plain solid line straight from the points; false for any other,
    // which the stroke painter draws.
    bool drawPlainSolid(const QPointF *points, int n, const render::Context &ctx) const;
    void drawStroked(const QPolygonF &points, const render::Context &ctx) const;
    QPen plainSolidPen() const;
    void setupPainter(TorvelStrokePainter &painter, const render::Context &ctx) const;

    const TorvelPatternManager *m_manager;
    QColor m_color;
    render::UnitValue m_width;
    PatternCode m_code;
    // Shared with the manager, so it outlives a reload of the catalogue.
    std::shared_ptr<const TorvelStrokePattern> m_resolved;
};

class TorvelLineStyleExtension
    : public render::StyleExtensionTemplateBase<TorvelLineStyle, render::LinearGeometryClass, true>
{
    Q_OBJECT
public:
    TorvelLineStyleExtension();
};

} // namespace norvia
