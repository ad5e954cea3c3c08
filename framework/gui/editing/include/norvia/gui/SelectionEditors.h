#pragma once
// On-map editing of a map view's selection. MapSelectionEditors follows the
// selection manager: whenever the selection changes, the selected features
// of the map's editable layer become the view's selected items (none for
// a selection of more than 10000 features), and the first item editor
// that can edit them is attached to the view with them (the others are
// detached), while the view's tool is the Select tool or none. A click an
// editor passes on selects through the same manager.
//
// The editors write into the items; a FeatureItem keeps its changed feature
// (feature()) for whoever stores the table's edits.

#include <norvia/gui/ItemEditor.h>

#include <QObject>
#include <QPointer>

#include <memory>
#include <vector>

namespace norvia::dp {
class Feature;
class SelectionManager;
class Table;
} // namespace norvia::dp

namespace norvia::gui {

class ItemEditorExtension;
class MapView;

class FeatureItem : public Item
{
public:
    // The feature is copied; its geometry and style attributes give the item's.
    FeatureItem(std::shared_ptr<dp::Table> table, const dp::Feature &feature, const QString &geometryAttribute);

    const std::shared_ptr<dp::Table> &table() const { return m_table; }
    // The feature with the item's current geometry and style.
    std::shared_ptr<dp::Feature> feature() const { return m_feature; }
    const QString &geometryAttribute() const { return m_geometryAttribute; }

    // Both are stored into a table that keeps a history, each as one step.
    void setGeometry(const geometry::GeometryPtr &geometry) override;
    // Kept in the feature when its table has a style attribute.
    void setStyle(const render::StylePtr &style) override;
    // Both at once, one step; a null one stays as it is.
    void change(const geometry::GeometryPtr &geometry, const render::StylePtr &style);
    // A table that keeps its coordinates on a grid fixes moved positions onto it.
    bool needsPositionFix(const geometry::Geometry &) const override { return storeGrid() != nullptr; }
    // One grid step, when the table has a grid.
    bool storagePrecision(QSizeF &precision) const override;
    std::shared_ptr<const geometry::StoreGrid> storeGrid() const override;

private:
    void putGeometry(const geometry::GeometryPtr &geometry);
    bool putStyle(const render::StylePtr &style);
    void store();

    std::shared_ptr<dp::Table> m_table;
    std::shared_ptr<dp::Feature> m_feature;
    QString m_geometryAttribute;
    int m_styleIndex = -1;
};

// While it lives, the changes to the feature items go into one step of each
// of their tables' histories.
class ItemsEditStep
{
public:
    explicit ItemsEditStep(const ItemList &items);
    ~ItemsEditStep();
    ItemsEditStep(const ItemsEditStep &) = delete;
    ItemsEditStep &operator=(const ItemsEditStep &) = delete;

private:
    QList<std::shared_ptr<dp::Table>> m_tables;
};

class MapSelectionEditors : public QObject
{
    Q_OBJECT
public:
    // Parented to the view; the view is told to follow the manager.
    MapSelectionEditors(MapView *view, dp::SelectionManager *selection);
    ~MapSelectionEditors() override;

    // Editors are asked in the order they were added (safe to add one twice).
    void addEditor(const std::shared_ptr<ItemEditor> &editor);
    // An extension's editor (for the extension manager's consumers).
    void registerExtension(ItemEditorExtension *extension);

    // The editor attached to the view's selection; null when none can edit it.
    ItemEditor *activeEditor() const { return m_active; }

public slots:
    // Reads the selection again (the change handler does it on the next event turn).
    void refresh();

private:
    void scheduleRefresh();

    QPointer<MapView> m_view;
    QPointer<dp::SelectionManager> m_selection;
    std::vector<std::shared_ptr<ItemEditor>> m_editors;
    ItemEditor *m_active = nullptr;
    bool m_scheduled = false;
};

} // namespace norvia::gui
