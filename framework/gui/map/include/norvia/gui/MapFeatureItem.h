#pragma once
// An item that stands for one feature of a map layer: the feature (its id
// names the object in the layer's data) and the layer it was taken from.

#include <norvia/dp/Feature.h>
#include <norvia/gui/ItemSelectionModel.h>

namespace norvia::render {
class Layer;
}

namespace norvia::gui {

class MapFeatureItem : public Item
{
public:
    MapFeatureItem(dp::FeaturePtr feature, geometry::GeometryPtr geometry, render::Layer *parent)
        : Item(std::move(geometry), nullptr), m_feature(std::move(feature)), m_parent(parent)
    {
    }

    const dp::FeaturePtr &feature() const { return m_feature; }
    render::Layer *parent() const { return m_parent; }

    ItemPtr copyWith(geometry::GeometryPtr geometry) const override
    {
        auto copy = std::make_shared<MapFeatureItem>(m_feature, std::move(geometry), m_parent);
        copy->setStyle(style());
        return copy;
    }

private:
    dp::FeaturePtr m_feature;
    render::Layer *m_parent;
};

} // namespace norvia::gui
