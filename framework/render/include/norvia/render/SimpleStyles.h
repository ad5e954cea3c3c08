/*
 * Three concrete styles whose whole state is a few plain values: colours, a size or width with its
 * unit, a brush pattern. The draw methods are const and draw on the context's painter, so threads
 * may share a style as long as no setter or load runs meanwhile. Every constructor argument has a
 * default, which lets StyleExtensionTemplateBase create such a style without arguments. clone
 * hands out a raw pointer the caller must own; clonedStyle wraps it in a shared pointer.
 */
#pragma once
// The framework's own plain styles: a round dot, a solid line and a brush
// fill. They draw what has no style of its own.

#include <norvia/render/LineStringStyle.h>
#include <norvia/render/PointStyle.h>
#include <norvia/render/PolygonFillStyle.h>

#include <QPen>

namespace norvia::render {

// A filled circle of the style's size.
class PointStyleImpl : public PointStyle, public OgrStyle
{
public:
    // The default size is physical: 6 points are 6/72 of an inch, so the dot's pixel count depends
    // on the device's resolution.
    explicit PointStyleImpl(const QColor &color = Qt::black, const UnitSize &size = UnitSize(Unit::point(), 6.0));

    QString class_id() const override;
    PointStyleImpl *clone() const override;
    void load(serialization::InputArchive &archive, quint16 version) override;
    void save(serialization::OutputArchive &archive, quint16 version) const override;

    void setUnitSize(const UnitSize &size) override { m_size = size; }
    UnitSize unitSize() const override { return m_size; }
    void drawPoint(QPointF point, const Context &ctx) const override;
    QColor color() const override { return m_color; }
    void setColor(const QColor &color) override { m_color = color; }
    // "SYMBOL(c:#rrggbb,s:<size><unit>)".
    QString toOgrString() const override;

protected:
    // Reached through isEqual, which has already settled null and the same object. The argument
    // may still be another class of style, so its type must be checked before fields are compared.
    bool isEqual_impl(const Style *other) const override;

private:
    QColor m_color;
    UnitSize m_size;
};

// A solid line; cosmetic when the context asks for cosmetic pens.
class LineStringStyleImpl : public LineStringStyle, public ColoredStyle, public OgrStyle
{
public:
    // Unlike the dot's size, the default width is given in pixels, not in a physical unit.
    explicit LineStringStyleImpl(const QColor &color = Qt::black, const UnitValue &width = UnitValue(Unit::pixel(), 1.0));

    QString class_id() const override;
    LineStringStyleImpl *clone() const override;
    void load(serialization::InputArchive &archive, quint16 version) override;
    void save(serialization::OutputArchive &archive, quint16 version) const override;

    UnitValue width() const override { return m_width; }
    void setWidth(const UnitValue &width) override { m_width = width; }
    bool isVisible() const override;
    void drawLine(const QLineF &line, const Context &ctx) const override;
    void drawLineString(const std::shared_ptr<const geometry::LineString> &line, const Context &ctx) const override;
    QColor color() const override { return m_color; }
    void setColor(const QColor &color) override { m_color = color; }
    // "PEN(c:#rrggbb,w:<width><unit>)".
    QString toOgrString() const override;

protected:
    bool isEqual_impl(const Style *other) const override;

private:
    // Builds the pen from the colour and width for the given context. As no pen is kept in the
    // object, setters have nothing to invalidate and concurrent draws share no changing state.
    QPen pen(const Context &ctx) const;

    QColor m_color;
    UnitValue m_width;
};

// A Qt brush of the colour over an optional background colour.
class PolygonFillStyleImpl : public PolygonFillStyle
{
public:
    // With the default solid pattern an opaque colour hides the background; bgColor shows only
    // through the gaps of a hatched or dotted pattern, and its transparent default leaves those
    // gaps open.
    explicit PolygonFillStyleImpl(const QColor &color = Qt::gray, const QColor &bgColor = Qt::transparent,
                                  Qt::BrushStyle pattern = Qt::SolidPattern);

    QString class_id() const override;
    PolygonFillStyleImpl *clone() const override;
    void load(serialization::InputArchive &archive, quint16 version) override;
    void save(serialization::OutputArchive &archive, quint16 version) const override;

    QColor color() const override { return m_color; }
    void setColor(const QColor &color) override { m_color = color; }
    QColor bgColor() const override { return m_bgColor; }
    void setBgColor(const QColor &color) override { m_bgColor = color; }
    // Not an override, unlike the colour accessors: callers need the concrete class to read or
    // change the pattern.
    Qt::BrushStyle pattern() const { return m_pattern; }
    void setPattern(Qt::BrushStyle pattern) { m_pattern = pattern; }
    bool isVisible() const override;
    void drawPolygon(const std::shared_ptr<const geometry::PolygonImpl> &polygon, const Context &ctx) const override;

protected:
    bool isEqual_impl(const Style *other) const override;

private:
    // A field added here also belongs in isEqual_impl, load and save; otherwise style_equal takes
    // differing fills for equal, or the value is lost on storing.
    QColor m_color;
    QColor m_bgColor;
    Qt::BrushStyle m_pattern;
};

} // namespace norvia::render
