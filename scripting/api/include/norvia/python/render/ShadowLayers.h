#pragma once
// One group of a map's layer tree as scripts hold it: watched, never owned
// (the group is its map's); once it is gone every call raises the
// inner-object message of the group's type.

#include <norvia/python/ShadowInnerProtector.h>
#include <norvia/render/LayerGroup.h>

#include <QPointer>
#include <QString>
#include <QVector>

#include <memory>

namespace norvia::python::render {

class ShadowLayer;

class ShadowLayers : public ShadowInnerProtector<norvia::render::LayerGroup>
{
public:
    explicit ShadowLayers(norvia::render::LayerGroup *group);

    // A child as scripts get it: the wrapper of its layer kind or of its
    // group; both empty when there is none.
    struct Child
    {
        std::unique_ptr<ShadowLayer> layer;
        std::unique_ptr<ShadowLayers> group;
    };

    bool isValid() const { return innerObj_impl() != nullptr; }
    int count() const;
    Child at(int index) const;
    // The first child of that name.
    Child byName(const QString &name) const;
    // The group takes the wrapper's own layer (the wrapper lets it go) or a
    // copy of a layer that lives elsewhere; a gone layer adds nothing.
    void add(ShadowLayer &layer);
    void addGroup(const QString &name);
    // The child is deleted.
    void remove(int index);
    void move(int from, int to);
    // The children at those indexes go, in their order, into a new subgroup at the first one's place.
    void group(const QVector<int> &indexes, const QString &name);
    // The subgroup's children take its place; "Value by index %1 is not a group of layers" otherwise.
    void ungroup(int index);
    QString name() const;
    void setName(const QString &name);
    bool isVisible() const;
    void setVisible(bool visible);

private:
    norvia::render::LayerGroup &alive() const { return *innerObj(); }
    // The child at `index`; std::out_of_range naming it outside the group.
    norvia::render::MapItem *child(int index) const;
};

} // namespace norvia::python::render
