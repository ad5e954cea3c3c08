#pragma once
// The text style of the TAB family: draws a text object with its text style
// data, and the object's callout line and arrow.

#include <norvia/style/TorvelTextStyleData.h>

#include <norvia/render/TextStyle.h>

#include <QLineF>
#include <QPolygonF>

namespace norvia::render {
class Context;
}

namespace norvia {

class OverrideTorvelTextStyle : public render::TextStyle, public render::OgrStyle
{
public:
    OverrideTorvelTextStyle() = default;
    explicit OverrideTorvelTextStyle(const TorvelTextStyleData &data) : m_data(data) {}

    QString class_id() const override;
    OverrideTorvelTextStyle *clone() const override;
    void load(serialization::InputArchive &archive, quint16 version) override;
    void save(serialization::OutputArchive &archive, quint16 version) const override;

    QFont font() const override;
    // The point size at which the text fills the object's rectangle; NaN for other geometries.
    double fontSize(const geometry::GeometryConstPtr &geometry, FitParams fit) const override;
    void setFontSize(double size) override { m_data.setFontSize(size); }
    QString toOgrString() const override { return m_data.toOgrString(); }

    const TorvelTextStyleData &data() const { return m_data; }
    TorvelTextStyleData &data() { return m_data; }
    void setData(const TorvelTextStyleData &data) { m_data = data; }

    // The callout line without the part inside the text polygon.
    void drawLine(const QPolygonF &textPolygon, const QLineF &line, const render::Context &ctx) const;

protected:
    void draw_impl(const geometry::GeometryConstPtr &geometry, const render::Context &ctx) const override;
    bool isEqual_impl(const render::Style *other) const override;

private:
    TorvelTextStyleData m_data;
};

} // namespace norvia
