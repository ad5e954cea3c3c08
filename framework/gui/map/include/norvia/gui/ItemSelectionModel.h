#pragma once
// The items a view shows and selects: each has a geometry and a style that
// editors read and replace. The selection model lists the selected items
// in selection order and reports changes.

#include <norvia/geometry/Geometry.h>
#include <norvia/render/Style.h>

#include <QList>
#include <QSizeF>
#include <QObject>

#include <memory>

namespace norvia::geometry {
class StoreGrid;
}

namespace norvia::gui {

class Item
{
public:
    Item() = default;
    Item(geometry::GeometryPtr geometry, render::StylePtr style)
        : m_geometry(std::move(geometry)), m_style(std::move(style))
    {
    }
    virtual ~Item();

    virtual geometry::GeometryPtr geometry() const { return m_geometry; }
    virtual void setGeometry(const geometry::GeometryPtr &geometry) { m_geometry = geometry; }
    virtual render::StylePtr style() const { return m_style; }
    virtual void setStyle(const render::StylePtr &style) { m_style = style; }

    // What editors ask before they write a moved geometry: whether its
    // position is fitted to what the store holds, the store's precision
    // (false when it has none) and its grid (null when it has none).
    virtual bool needsPositionFix(const geometry::Geometry &) const { return false; }
    virtual bool storagePrecision(QSizeF &) const { return false; }
    virtual std::shared_ptr<const geometry::StoreGrid> storeGrid() const { return {}; }

    // A detached copy that pages may edit: another geometry, the same style,
    // and whatever else tells pages where the item came from.
    virtual std::shared_ptr<Item> copyWith(geometry::GeometryPtr geometry) const;

private:
    geometry::GeometryPtr m_geometry;
    render::StylePtr m_style;
};

using ItemPtr = std::shared_ptr<Item>;
using ItemList = QList<ItemPtr>;

class ItemSelectionModel : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    const ItemList &selectedItems() const { return m_items; }
    bool isEmpty() const { return m_items.isEmpty(); }
    void select(const ItemList &items);
    void clear() { select({}); }
public slots:
    // The selection of features in the selection manager changed.
    void notifyFeatureSelectionChanged() { emit selectionChanged(); }

public:

signals:
    void selectionChanged();

private:
    ItemList m_items;
};

} // namespace norvia::gui
