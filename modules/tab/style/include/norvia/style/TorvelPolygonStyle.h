#pragma once
// The style of areas of the TAB family: a pen around (the periphery) and a
// brush inside (the area). Either part may be missing.

#include <norvia/render/GeometryStyleClass.h>
#include <norvia/render/PolygonStyle.h>
#include <norvia/render/StyleExtension.h>

#include <QCoreApplication>

#include <memory>

namespace norvia {

class TorvelFillStyle;
class TorvelLineStyle;

class TorvelPolygonStyle : public render::PolygonStyle, public render::ColoredStyle
{
public:
    // A default pen and a default brush.
    TorvelPolygonStyle();
    // Shares the parts; a part of another class is left out.
    TorvelPolygonStyle(std::shared_ptr<render::LineStringStyle> periphery, std::shared_ptr<render::PolygonFillStyle> area);
    // Copies clone both parts.
    TorvelPolygonStyle(const TorvelPolygonStyle &other);
    TorvelPolygonStyle &operator=(const TorvelPolygonStyle &other);
    ~TorvelPolygonStyle() override;

    QString class_id() const override;
    TorvelPolygonStyle *clone() const override;
    void load(serialization::InputArchive &archive, quint16 version) override;
    void save(serialization::OutputArchive &archive, quint16 version) const override;

    // A pen of the family is shared, null empties the part, any other line
    // style lends its colour and width to the current pen.
    void setPeripheryStyle(std::shared_ptr<render::LineStringStyle> style) override;
    std::shared_ptr<render::LineStringStyle> peripheryStyle() const override;
    // A brush of the family is shared, null empties the part, any other
    // fill lends its colours to the current brush.
    void setAreaStyle(std::shared_ptr<render::PolygonFillStyle> style) override;
    std::shared_ptr<render::PolygonFillStyle> areaStyle() const override;

    // The area's colour; invalid without an area.
    QColor color() const override;
    void setColor(const QColor &color) override;

    // Any style as an area style of the family: translucent colours become
    // dot patterns. A new style never changes the parts it takes over.
    static render::StylePtr makeAreaStyle(render::StylePtr style);

protected:
    bool isEqual_impl(const render::Style *other) const override;
    const render::PolygonFillStyle *heldArea() const override;
    const render::LineStringStyle *heldPeriphery() const override;

private:
    void setPeripheryStyleImpl(std::shared_ptr<render::LineStringStyle> style);
    void setAreaStyleImpl(std::shared_ptr<render::PolygonFillStyle> style);

    std::shared_ptr<TorvelLineStyle> m_periphery;
    std::shared_ptr<TorvelFillStyle> m_area;
};

class TorvelPolygonStyleExtension
    : public render::StyleExtensionTemplateBase<TorvelPolygonStyle, render::PolygonalGeometryClass, true>
{
    Q_OBJECT
public:
    TorvelPolygonStyleExtension();
    static QString translation();
};

} // namespace norvia
