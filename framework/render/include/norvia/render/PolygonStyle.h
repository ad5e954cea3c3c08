#pragma once
// Styles of areas: a fill (the area style) and an outline (the periphery).

#include <norvia/render/LineStringStyle.h>
#include <norvia/render/PolygonFillStyle.h>

namespace norvia::render {

class PolygonStyle : public Style, public OgrStyle
{
public:
    virtual void setPeripheryStyle(std::shared_ptr<LineStringStyle> style) = 0;
    virtual std::shared_ptr<LineStringStyle> peripheryStyle() const = 0;
    virtual void setAreaStyle(std::shared_ptr<PolygonFillStyle> style) = 0;
    virtual std::shared_ptr<PolygonFillStyle> areaStyle() const = 0;
    // The strings of the area and the periphery joined by ";".
    QString toOgrString() const override;
    // Areas as draw_impl draws their polygons; lines as their geometry.
    void drawDevice(const DeviceShape &shape, const Context &ctx) const override;
    void drawDevicePart(const DeviceShape &shape, int part, const Context &ctx) const override;

protected:
    PolygonStyle() = default;
    PolygonStyle(const PolygonStyle &) = default;
    PolygonStyle &operator=(const PolygonStyle &) = default;

    // The area first, then every ring with the periphery.
    void draw_impl(const geometry::GeometryConstPtr &geometry, const Context &ctx) const override;
    // The parts as the style holds them, no reference counted: several
    // threads draw the parts of one pass with the same style. Null: none.
    virtual const PolygonFillStyle *heldArea() const { return areaStyle().get(); }
    virtual const LineStringStyle *heldPeriphery() const { return peripheryStyle().get(); }
};

// The general polygon style: any periphery and any area style, each of
// which may be missing. Copies copy both parts.
class PolygonStyleImpl : public PolygonStyle
{
public:
    // A black 1-pixel outline and a grey solid fill.
    PolygonStyleImpl();
    PolygonStyleImpl(std::shared_ptr<LineStringStyle> periphery, std::shared_ptr<PolygonFillStyle> area);
    PolygonStyleImpl(const PolygonStyleImpl &other);
    PolygonStyleImpl &operator=(const PolygonStyleImpl &other);

    QString class_id() const override;
    PolygonStyleImpl *clone() const override;
    void load(serialization::InputArchive &archive, quint16 version) override;
    void save(serialization::OutputArchive &archive, quint16 version) const override;

    void setPeripheryStyle(std::shared_ptr<LineStringStyle> style) override { m_periphery = std::move(style); }
    std::shared_ptr<LineStringStyle> peripheryStyle() const override { return m_periphery; }
    void setAreaStyle(std::shared_ptr<PolygonFillStyle> style) override { m_area = std::move(style); }
    std::shared_ptr<PolygonFillStyle> areaStyle() const override { return m_area; }

protected:
    bool isEqual_impl(const Style *other) const override;
    const PolygonFillStyle *heldArea() const override { return m_area.get(); }
    const LineStringStyle *heldPeriphery() const override { return m_periphery.get(); }

private:
    std::shared_ptr<LineStringStyle> m_periphery;
    std::shared_ptr<PolygonFillStyle> m_area;
};

} // namespace norvia::render
