#pragma once
// Several styles drawn one over the other, in list order.

#include <norvia/render/Style.h>

#include <QList>

namespace norvia::render {

// The list of parts; styles that are made of others keep it as a base.
class CompositeStyleHelper
{
public:
    virtual ~CompositeStyleHelper();

    void append(const StylePtr &style);
    const QList<StylePtr> &styles() const { return m_styles; }
    int count() const { return m_styles.size(); }

protected:
    QList<StylePtr> m_styles;
};

class CompositeStyle : public Style, public CompositeStyleHelper
{
public:
    CompositeStyle() = default;
    // Clones every part.
    CompositeStyle(const CompositeStyle &other);

    QString class_id() const override;
    CompositeStyle *clone() const override;
    void load(serialization::InputArchive &archive, quint16 version) override;
    void save(serialization::OutputArchive &archive, quint16 version) const override;

protected:
    void draw_impl(const geometry::GeometryConstPtr &geometry, const Context &ctx) const override;
    // Equal parts in the same order.
    bool isEqual_impl(const Style *other) const override;
};

} // namespace norvia::render
