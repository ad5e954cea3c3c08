#pragma once
// The style of mixed collections of the TAB family: one style per geometry
// class, restricted to the family's style classes, and the conversions of
// any style into a point or line style of the family.

#include <norvia/render/CollectionStyle.h>
#include <norvia/render/PointStyle.h>
#include <norvia/render/PolygonStyle.h>

#include <QCoreApplication>

#include <memory>

namespace norvia {

class OverrideTorvelTextStyle;
class TorvelLineStyle;
class TorvelPolygonStyle;

class TorvelCollectionStyle : public render::CollectionStyle
{
    Q_DECLARE_TR_FUNCTIONS(TorvelCollectionStyle)
public:
    TorvelCollectionStyle() = default;

    QString class_id() const override;
    TorvelCollectionStyle *clone() const override;
    void load(serialization::InputArchive &archive, quint16 version) override;
    void save(serialization::OutputArchive &archive, quint16 version) const override;

    // Only the accepted class of each id; std::logic_error otherwise.
    void setStyle(const render::GeometryStyleClassPtr &cls, const render::StylePtr &style) override;
    // Through the style manager's class of the id; nothing without a manager.
    void setStyle(const QString &id, const render::StylePtr &style) override;

    std::shared_ptr<render::PointStyle> pointStyle() const;
    std::shared_ptr<TorvelLineStyle> lineStyle() const;
    std::shared_ptr<TorvelPolygonStyle> polygonStyle() const;
    std::shared_ptr<OverrideTorvelTextStyle> textStyle() const;
    // Null without a polygon part.
    std::shared_ptr<render::LineStringStyle> polygonPeripheryStyle() const;
    std::shared_ptr<render::PolygonFillStyle> polygonAreaStyle() const;

    void setPointStyle(std::shared_ptr<render::PointStyle> style);
    void setLineStyle(std::shared_ptr<TorvelLineStyle> style);
    void setPolygonStyle(const std::shared_ptr<TorvelPolygonStyle> &style);
    void setPolygonStyle(std::shared_ptr<render::LineStringStyle> periphery, std::shared_ptr<render::PolygonFillStyle> area);
    void setTextStyle(const std::shared_ptr<OverrideTorvelTextStyle> &style);

    // A point style of the family: font, picture and 3.0 symbols as they are,
    // anything else as the default font symbol in its size and colour.
    static render::StylePtr makeGenericPointStyle(render::StylePtr style);
    static render::StylePtr makeGenericPointStyle(const render::CollectionStyle &collection);
    // A pen of the family: a pen as it is, else a default pen in the style's width and colour.
    static render::StylePtr makeLineStyle(render::StylePtr style);
    static render::StylePtr makeLineStyle(const render::CollectionStyle &collection);

protected:
    void draw_impl(const geometry::GeometryConstPtr &geometry, const render::Context &ctx) const override;

private:
    void storePart(const char *id, const render::StylePtr &style);
};

} // namespace norvia
