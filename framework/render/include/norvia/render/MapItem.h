#pragma once
// Items of a map's layer tree: layers and groups of them. They live on the
// GUI thread; drawing reads them while the tree stays unchanged.

#include <QObject>
#include <QString>

namespace norvia::render {

class LayerGroup;
class Map;

class MapItem : public QObject
{
    Q_OBJECT
public:
    explicit MapItem(QObject *parent = nullptr);
    ~MapItem() override;

    QString name() const { return m_name; }
    void setName(const QString &name);
    bool isVisible() const { return m_visible; }
    void setVisible(bool visible);

    // The group that holds the item; null for the root and loose items.
    LayerGroup *parentGroup() const;
    // The map whose tree holds the item; null outside a map.
    Map *map() const;

    // Asks the views of the item's map to draw again.
    void needRedraw(int reason);

signals:
    void nameChanged(const QString &name);
    void visibilityChanged(bool visible);
    void redrawNeeded(norvia::render::MapItem *item, int reason);
    // The data the item shows changed (an edit, undo or save of a table).
    void dataChanged();

private:
    QString m_name;
    bool m_visible = true;
};

} // namespace norvia::render
