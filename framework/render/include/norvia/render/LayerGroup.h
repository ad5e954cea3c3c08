#pragma once
// A group of map items, listed from the top: item 0 is drawn last, over
// the others. The group owns its items.

#include <norvia/render/MapItem.h>

#include <QList>

namespace norvia::render {

class Layer;

class LayerGroup : public MapItem
{
    Q_OBJECT
public:
    explicit LayerGroup(QObject *parent = nullptr);
    ~LayerGroup() override;

    int count() const { return m_items.size(); }
    MapItem *item(int index) const { return m_items.value(index); }
    int indexOf(const MapItem *item) const;

    // Takes the item over (it leaves its former group); index −1 or past
    // the end appends.
    void insert(int index, MapItem *item);
    void append(MapItem *item) { insert(-1, item); }
    // Hands the item back to the caller, who owns it then.
    MapItem *take(int index);
    // Moves the item at `from` to the place `to` (both within the group).
    void move(int from, int to);

    // Every layer below the group, top first.
    QList<Layer *> layers() const;
    // The layers that are drawn: those whose item and every enclosing group are visible.
    QList<Layer *> visibleLayers() const;

signals:
    void itemInserted(norvia::render::MapItem *item, int index);
    void itemRemoved(norvia::render::MapItem *item);
    // The items kept their number but not their order.
    void childOrderChanged();

private:
    void collect(QList<Layer *> &layers, bool visibleOnly) const;

    QList<MapItem *> m_items;
};

} // namespace norvia::render
