#pragma once
// The property-tree editor of one geometry.
//
// ItemNodesModel shows a GeometryTree: every node a row labelled by its
// parent (column 0); a value node's one value in column 1, or its several
// values as rows of their own. Column 1 is edited through the node's own
// editor and setValue().
//
// GeometryEditorWidget holds the edited geometry twice: the map geometry
// and the view geometry, the same one in the unit the panel shows values
// in. Nodes change the view geometry in place, then call viewToMap() and
// dataChanged(). A subclass builds its tree in setupModel(), which runs
// each time a map geometry is set.

#include <norvia/cs/LinearUnit.h>
#include <norvia/gui/GeometryTree.h>

#include <QAbstractItemModel>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>

#include <memory>

class QTreeView;

namespace norvia::gui {

class CoordinateLineEdit;
class PointEdit;

class ItemNodesModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    enum Column { LabelColumn = 0, ValueColumn = 1 };

    explicit ItemNodesModel(QObject *parent = nullptr);
    ~ItemNodesModel() override;

    void setTree(std::unique_ptr<GeometryTree> tree);
    GeometryTree *tree() const { return m_tree.get(); }
    // Whether the panel's y axis runs opposite to the geometry's.
    bool verticalInversion() const { return m_verticalInversion; }
    void setVerticalInversion(bool inversion) { m_verticalInversion = inversion; }
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    // Every value may have changed.
    void refresh();

    // The node and row behind an index of the value column; false for a label.
    bool valueAt(const QModelIndex &index, GeometryTreeNode *&node, unsigned &row) const;

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    // A row of the model: a node (valueRow -1) or one of a node's values.
    struct Ref
    {
        const GeometryTree::Entry *entry;
        int valueRow;
    };
    const Ref *refOf(const GeometryTree::Entry *entry, int valueRow) const;
    const Ref *refAt(const QModelIndex &index) const;
    // The rows under a ref.
    int childCount(const Ref *ref) const;
    void collect(const GeometryTree::Entry &entry);

    std::unique_ptr<GeometryTree> m_tree;
    std::vector<std::unique_ptr<Ref>> m_refs;
    bool m_verticalInversion = false;
    bool m_readOnly = false;
};

// Opens the node's editor in the value column and writes its value back.
class ItemNodesDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
};

class GeometryEditorWidget : public QWidget
{
    Q_OBJECT
public:
    explicit GeometryEditorWidget(QWidget *parent = nullptr);
    ~GeometryEditorWidget() override;

    // The widget edits this geometry (and builds its tree anew).
    void setMapGeometry(const geometry::GeometryPtr &geometry);
    const geometry::GeometryPtr &mapGeometry() const { return m_map; }
    const geometry::GeometryPtr &viewGeometry() const { return m_view; }
    // The unit values are shown in (invalid: the system's own) and their decimals.
    void setViewUnit(const cs::LinearUnit &unit);
    const cs::LinearUnit &viewUnit() const { return m_unit; }
    // The system values are shown in (null: the map geometry's own); the
    // view geometry keeps the kind of the map geometry.
    void setViewCoordSystem(const cs::CoordSystemPtr &coordSystem);
    const cs::CoordSystemPtr &viewCoordSystem() const { return m_viewSystem; }
    void setPrecision(int decimals);
    int precision() const { return m_precision; }

    // Carries the view geometry over into the map geometry (the same object).
    void viewToMap();
    // Announces an edit: the tree reads its values again, geometryEdited() is emitted.
    void dataChanged();

    ItemNodesModel *nodesModel() const { return m_model; }
    QTreeView *treeView() const { return m_tree; }

    PointEdit *pointEditor(QWidget *parent, const QStyleOptionViewItem &option) const;
    CoordinateLineEdit *coordinateEditor(QWidget *parent, const QStyleOptionViewItem &option) const;
    QString toString(const QPointF &point) const;
    QString toString(double value) const;
    QStringList toArray(const QPointF &point) const;
    QVariantList toValues(const QPointF &point) const;

signals:
    void geometryEdited();

protected:
    virtual void setupModel() = 0;

private:
    geometry::GeometryPtr m_map;
    geometry::GeometryPtr m_view;
    cs::LinearUnit m_unit;
    cs::CoordSystemPtr m_viewSystem;
    int m_precision = 6;
    QPointer<ItemNodesModel> m_model;
    QTreeView *m_tree;
};

} // namespace norvia::gui
