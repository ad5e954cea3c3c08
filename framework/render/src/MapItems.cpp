/*
 * Implements the tree of layers and groups below a map, and the drawing and copying of its layers.
 * Ownership follows QObject parents: a map owns its root group, and groups own their items. Map
 * walks the tree through LayerGroup::collect to find layers, extents and coordinate systems. Layer
 * settings are immutable snapshots swapped atomically, so one drawing pass works with one set.
 * Custom labels are kept in the map by layer pointer and must be dropped or remapped when layers
 * leave or are copied.
 */
#include <norvia/render/CosmeticLayer.h>
#include <norvia/render/Layer.h>
#include <norvia/render/LayerGroup.h>
#include <norvia/render/LayerProperties.h>
#include <norvia/render/Map.h>
#include <norvia/render/MapContext.h>

#include <norvia/Logger.h>

#include <QHash>
#include <QPainter>

#include <atomic>
#include <exception>

namespace norvia::render {

MapItem::MapItem(QObject *parent) : QObject(parent) {}

MapItem::~MapItem() = default;

void MapItem::setName(const QString &name)
{
    if (name == m_name)
        return;
    m_name = name;
    emit nameChanged(name);
}

void MapItem::setVisible(bool visible)
{
    if (visible == m_visible)
        return;
    m_visible = visible;
    emit visibilityChanged(visible);
}

LayerGroup *MapItem::parentGroup() const
{
    return qobject_cast<LayerGroup *>(parent());
}

// Climbs the parents through any depth of groups; an item outside a map gives null.
Map *MapItem::map() const
{
    for (QObject *owner = parent(); owner; owner = owner->parent())
        if (auto *map = qobject_cast<Map *>(owner))
            return map;
    return nullptr;
}

void MapItem::needRedraw(int reason)
{
    emit redrawNeeded(this, reason);
}

Layer::Layer(QObject *parent) : MapItem(parent), m_properties(std::make_shared<const LayerProperties>()) {}

// The copy has no parent and shares the other layer's properties. That works because the shared
// object is const: setProperties swaps the pointer of one layer and leaves the other's alone.
Layer::Layer(const Layer &other) : MapItem(nullptr), m_properties(other.currentProperties())
{
    setName(other.name());
    setVisible(other.isVisible());
}

// Labels are keyed by the layer's address. Left behind, they could turn up on a new layer
// allocated at the same place.
Layer::~Layer()
{
    // A map being destroyed is no longer a map here.
    if (Map *owner = map())
        owner->labelContainer().removeLayer(this);
}

bool Layer::canBeEditable(int) const
{
    return false;
}

std::shared_ptr<const LayerProperties> Layer::currentProperties() const
{
    return std::atomic_load(&m_properties);
}

// Returns a private copy to edit; changes take effect once it is passed to setProperties.
std::shared_ptr<LayerProperties> Layer::mapItemProperties() const
{
    return currentProperties()->clone();
}

// Null is ignored, so render can use the properties without a check.
void Layer::setProperties(std::shared_ptr<LayerProperties> properties)
{
    if (properties)
        std::atomic_store(&m_properties, std::shared_ptr<const LayerProperties>(std::move(properties)));
}

// A layer outside its zoom range returns true, since leaving it out is no failure. False means
// that drawing threw a standard exception, which is logged here so that the caller can go on with
// other layers.
bool Layer::render(const MapContext &ctx) const
{
    const std::shared_ptr<const LayerProperties> properties = currentProperties();
    if (!properties->visibilityConstraints().allows(ctx.mapViewport().sceneRect().width()))
        return true;
    QPainter *painter = properties->hasTransparency() ? ctx.painter() : nullptr;
    if (painter) {
        painter->save();
        // Multiplies with the opacity already set: 50 percent under a painter at 0.8 gives 0.4.
        painter->setOpacity(painter->opacity() * properties->opacity() / 100.0);
    }
    try {
        render_impl(ctx);
        if (painter)
            painter->restore();
        return true;
    } catch (const std::exception &e) {
        LOG_ERROR() << "Layer" << name() << "was not drawn:" << e.what();
    }
    if (painter)
        painter->restore();
    return false;
}

LayerGroup::LayerGroup(QObject *parent) : MapItem(parent) {}

LayerGroup::~LayerGroup() = default;

int LayerGroup::indexOf(const MapItem *item) const
{
    return m_items.indexOf(const_cast<MapItem *>(item));
}

// The item leaves its former group first, so within the same group the index counts after the
// removal: inserting A at 2 in A, B, C gives B, C, A. An index out of range appends.
void LayerGroup::insert(int index, MapItem *item)
{
    if (!item || item == this)
        return;
    if (LayerGroup *former = item->parentGroup())
        former->take(former->indexOf(item));
    if (index < 0 || index > m_items.size())
        index = m_items.size();
    item->setParent(this);
    m_items.insert(index, item);
    // A deleted item leaves the group.
    connect(item, &QObject::destroyed, this, [this, item] { m_items.removeAll(item); });
    emit itemInserted(item, index);
}

// The item comes back without a parent, so the caller owns it. The destroyed connection is cut
// because the group no longer needs to forget the item.
MapItem *LayerGroup::take(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    MapItem *item = m_items.takeAt(index);
    disconnect(item, &QObject::destroyed, this, nullptr);
    item->setParent(nullptr);
    emit itemRemoved(item);
    return item;
}

// Reorders without itemRemoved, so a layer moved within the root keeps its custom labels, which
// take and insert would lose.
void LayerGroup::move(int from, int to)
{
    if (from < 0 || from >= m_items.size() || to < 0 || to >= m_items.size() || from == to)
        return;
    m_items.move(from, to);
    emit childOrderChanged();
}

QList<Layer *> LayerGroup::layers() const
{
    QList<Layer *> result;
    collect(result, false);
    return result;
}

// A hidden group hides everything below it, even items that are themselves visible.
QList<Layer *> LayerGroup::visibleLayers() const
{
    QList<Layer *> result;
    if (isVisible())
        collect(result, true);
    return result;
}

// Depth first in item order, appending to one list, so a group's layers stand where the group
// does.
void LayerGroup::collect(QList<Layer *> &layers, bool visibleOnly) const
{
    for (MapItem *item : m_items) {
        if (visibleOnly && !item->isVisible())
            continue;
        if (auto *layer = qobject_cast<Layer *>(item))
            layers.append(layer);
        else if (auto *group = qobject_cast<LayerGroup *>(item))
            group->collect(layers, visibleOnly);
    }
}

Map::Map(QObject *parent) : QObject(parent), m_root(new LayerGroup(this))
{
    // A layer that leaves the map takes its custom labels along.
    connect(m_root, &LayerGroup::itemRemoved, this,
            [this](MapItem *item) { m_labels.removeLayer(qobject_cast<Layer *>(item)); });
}

Map::~Map() = default;

QList<Layer *> Map::layers() const
{
    return m_root->layers();
}

// Puts the layer at the front of the root group, so it comes first in layers().
void Map::addLayer(Layer *layer)
{
    m_root->insert(0, layer);
}

namespace {

// Copies the tree recursively in the same order and records each original with its copy. A layer
// whose clone() returns null is left out. editableCopy is set when the editable layer is met and
// otherwise stays as it was.
void copyItems(const LayerGroup &from, LayerGroup &to, const Layer *editable, Layer *&editableCopy,
               QHash<const Layer *, const Layer *> &copies)
{
    for (int i = 0; i < from.count(); ++i) {
        const MapItem *item = from.item(i);
        MapItem *copy = nullptr;
        if (const auto *layer = qobject_cast<const Layer *>(item)) {
            Layer *layerCopy = layer->clone();
            if (!layerCopy)
                continue;
            copies.insert(layer, layerCopy);
            if (layer == editable)
                editableCopy = layerCopy;
            copy = layerCopy;
        } else if (const auto *group = qobject_cast<const LayerGroup *>(item)) {
            auto *groupCopy = new LayerGroup;
            copyItems(*group, *groupCopy, editable, editableCopy, copies);
            copy = groupCopy;
        }
        if (!copy)
            continue;
        copy->setName(item->name());
        copy->setVisible(item->isVisible());
        to.append(copy);
    }
}

} // namespace

// Leaves the custom labels behind, unlike cloneForRendering. Both return a map without a parent
// that the caller must delete.
Map *Map::clone() const
{
    QHash<const Layer *, const Layer *> copies;
    return copyOf(copies);
}

Map *Map::cloneForRendering() const
{
    QHash<const Layer *, const Layer *> copies;
    Map *copy = copyOf(copies);
    // The labels are keyed by the original layers, so they have to be moved to the copies to be
    // found while drawing.
    copy->m_labels = m_labels.remapped(copies);
    return copy;
}

Map *Map::copyOf(QHash<const Layer *, const Layer *> &copies) const
{
    auto *copy = new Map;
    copy->setObjectName(objectName());
    copy->m_coordSystem = m_coordSystem;
    copy->m_properties = m_properties;
    Layer *editable = nullptr;
    copyItems(*m_root, *copy->m_root, m_editable, editable, copies);
    // Has to follow copyItems: setEditableLayer turns a layer that isn't yet in this map into
    // null.
    copy->setEditableLayer(editable);
    return copy;
}

// Prefers the map's own system, then that of the first visible layer to have one, then that of any
// layer, hidden ones included. Null when none has one.
cs::CoordSystemPtr Map::findBestOrvex() const
{
    if (m_coordSystem)
        return m_coordSystem;
    for (const Layer *layer : m_root->visibleLayers())
        if (cs::CoordSystemPtr system = layer->coordSystem())
            return system;
    for (const Layer *layer : m_root->layers())
        if (cs::CoordSystemPtr system = layer->coordSystem())
            return system;
    return nullptr;
}

// Unites the visible layers' extents in the given system. Layers with null bounds or an extent
// that can't be transformed are skipped; if none remains, the rectangle is null.
dp::GeoRect Map::boundingRect(const cs::CoordSystemPtr &system) const
{
    QRectF extent;
    for (const Layer *layer : m_root->visibleLayers()) {
        const QRectF bounds = layer->boundingRect();
        if (bounds.isNull())
            continue;
        const dp::GeoRect moved = dp::GeoRect(bounds, layer->coordSystem()).transformedToCoordSystem(system);
        if (!moved.isUnknown())
            extent |= moved.rect();
    }
    return dp::GeoRect(extent, system);
}

CosmeticLayer *Map::cosmeticLayer() const
{
    for (Layer *layer : m_root->layers())
        if (auto *cosmetic = qobject_cast<CosmeticLayer *>(layer))
            return cosmetic;
    return nullptr;
}

// A layer from elsewhere counts as null and so ends editing. During editableLayerChanging the
// former layer is still set, which gives listeners a chance to finish with it.
void Map::setEditableLayer(Layer *layer)
{
    if (layer && layer->map() != this)
        layer = nullptr;
    if (layer == m_editable)
        return;
    emit editableLayerChanging(layer);
    m_editable = layer;
    emit editableLayerChanged(layer);
}

} // namespace norvia::render
