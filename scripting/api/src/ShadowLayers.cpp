/*
 * Gives a script access to the direct children of one layer group, addressed by position and
 * wrapped on the way out as either a layer or a nested group. The group is watched through a
 * QPointer and reached anew through alive() in each operation. Operations that change the tree
 * check their indexes before they alter it, so a bad index throws with the tree unchanged.
 */
#include <norvia/python/render/ShadowLayers.h>

#include <norvia/python/render/ShadowLayer.h>
#include <norvia/render/Layer.h>

#include <algorithm>
#include <stdexcept>

namespace norvia::python::render {

using norvia::render::Layer;
using norvia::render::LayerGroup;
using norvia::render::MapItem;

namespace {

// Fills at most one of the two fields. Null or an item of another kind leaves both empty, so at()
// answers a bad index with an empty Child where child() throws.
ShadowLayers::Child wrapItem(MapItem *item)
{
    ShadowLayers::Child child;
    if (auto *layer = qobject_cast<Layer *>(item))
        child.layer = ShadowLayer::create(layer);
    else if (auto *group = qobject_cast<LayerGroup *>(item))
        child.group = std::make_unique<ShadowLayers>(group);
    return child;
}

} // namespace

ShadowLayers::ShadowLayers(LayerGroup *group) : ShadowInnerProtector(QPointer<LayerGroup>(group)) {}

int ShadowLayers::count() const
{
    return alive().count();
}

MapItem *ShadowLayers::child(int index) const
{
    MapItem *item = alive().item(index);
    if (!item)
        throw std::out_of_range(QStringLiteral("No layer or group by index %1").arg(index).toStdString());
    return item;
}

ShadowLayers::Child ShadowLayers::at(int index) const
{
    return wrapItem(alive().item(index));
}

ShadowLayers::Child ShadowLayers::byName(const QString &name) const
{
    LayerGroup &group = alive();
    for (int i = 0; i < group.count(); ++i)
        if (group.item(i)->name() == name)
            return wrapItem(group.item(i));
    return {};
}

void ShadowLayers::add(ShadowLayer &layer)
{
    LayerGroup &group = alive();
    // On null from forTaking() the group stays as it is; the wrapper is told through taken() only
    // once the layer is in the group.
    if (Layer *given = layer.forTaking()) {
        group.append(given);
        layer.taken(given);
    }
}

void ShadowLayers::addGroup(const QString &name)
{
    auto *group = new LayerGroup;
    group->setName(name);
    alive().append(group);
}

void ShadowLayers::remove(int index)
{
    child(index);
    delete alive().take(index);
}

void ShadowLayers::move(int from, int to)
{
    child(from);
    child(to);
    alive().move(from, to);
}

void ShadowLayers::group(const QVector<int> &indexes, const QString &name)
{
    LayerGroup &group = alive();
    QVector<int> sorted = indexes;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    if (sorted.isEmpty())
        return;
    QList<MapItem *> items;
    // The items are collected before the insert below shifts positions. Indexes {4, 1, 4} have
    // become {1, 4} by now, and the new group goes in at 1.
    for (int index : sorted)
        items.append(child(index));
    auto *subgroup = new LayerGroup;
    subgroup->setName(name);
    group.insert(sorted.first(), subgroup);
    for (MapItem *item : items)
        subgroup->append(item);
}

void ShadowLayers::ungroup(int index)
{
    auto *subgroup = qobject_cast<LayerGroup *>(alive().item(index));
    if (!subgroup)
        throw std::logic_error(QStringLiteral("Value by index %1 is not a group of layers").arg(index).toStdString());
    LayerGroup &group = alive();
    // Each child goes in ahead of the subgroup and pushes it down one place: a group at 2 with
    // three children fills 2, 3 and 4 and ends at 5, so it is looked up again for removal.
    for (int place = index; subgroup->count() > 0; ++place)
        group.insert(place, subgroup->take(0));
    delete group.take(group.indexOf(subgroup));
}

QString ShadowLayers::name() const
{
    return alive().name();
}

void ShadowLayers::setName(const QString &name)
{
    alive().setName(name);
}

bool ShadowLayers::isVisible() const
{
    return alive().isVisible();
}

void ShadowLayers::setVisible(bool visible)
{
    alive().setVisible(visible);
}

} // namespace norvia::python::render
