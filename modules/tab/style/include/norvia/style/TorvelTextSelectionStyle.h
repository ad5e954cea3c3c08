#pragma once
// Marks a text object as selected or modified: the object's rectangle
// filled, at most half opaque, with a brush of the family, and the glyphs
// outlined in inverse colours. The first part is always the brush; a text
// style appended after it gives the outlines.

#include <norvia/render/CompositeStyle.h>
#include <norvia/render/PolygonFillStyle.h>

namespace norvia::geometry {
class TextImpl;
}

namespace norvia {

class TorvelFillStyle;

class TorvelTextSelectionStyle : public render::PolygonFillStyle, public render::CompositeStyleHelper
{
public:
    static constexpr int SelectionPattern = 48;
    static constexpr int ModifiedPattern = 65;

    TorvelTextSelectionStyle(int pattern, const QColor &color, const QColor &bgColor);
    // Pattern 48, red on white.
    TorvelTextSelectionStyle();
    TorvelTextSelectionStyle(const QColor &color, const QColor &bgColor);
    explicit TorvelTextSelectionStyle(int pattern);
    // Every part cloned: a copy never changes the original.
    TorvelTextSelectionStyle(const TorvelTextSelectionStyle &other);

    QString class_id() const override;
    TorvelTextSelectionStyle *clone() const override;
    void load(serialization::InputArchive &archive, quint16 version) override;
    void save(serialization::OutputArchive &archive, quint16 version) const override;

    TorvelFillStyle *fillStyle() const;
    QColor color() const override;
    void setColor(const QColor &color) override;
    QColor bgColor() const override;
    void setBgColor(const QColor &color) override;
    bool isVisible() const override;

    void drawPolygon(const std::shared_ptr<const geometry::PolygonImpl> &polygon, const render::Context &ctx) const override;
    // The object's rectangle in the fill, at most half opaque.
    void drawBack(const geometry::TextImpl &text, const render::Context &ctx) const;

protected:
    void draw_impl(const geometry::GeometryConstPtr &geometry, const render::Context &ctx) const override;
    bool isEqual_impl(const render::Style *other) const override;
};

} // namespace norvia
