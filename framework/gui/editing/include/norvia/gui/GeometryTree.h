#pragma once
// The property tree of a geometry editor: nodes that name the parts of one
// geometry and read and write their values in the editor's geometry at the
// moment of each call (nodes keep no values).
//
// GeometryTree owns the nodes. Building it asks the root for its children
// (createChild with the empty path), then every node added, in the order
// of the final rows, for its own children under its own path. addNode puts
// a node in front of the children added earlier under the same parent, so
// a node adds its children from the last row to the first.

#include <norvia/geometry/Geometry.h>

#include <QStringList>
#include <QVariant>

#include <deque>
#include <memory>
#include <vector>

class QAbstractItemModel;
class QStyleOptionViewItem;
class QWidget;

namespace norvia::gui {

class GeometryEditorWidget;
class GeometryTree;

// A place in a geometry: its part and the point in that part; -1 for none,
// other negative parts for what is no vertex (a centroid is -2).
struct GeomIndex
{
    GeomIndex() = default;
    GeomIndex(int part_, int point_) : part(part_), point(point_) {}
    bool operator==(const GeomIndex &other) const { return part == other.part && point == other.point; }

    int part = -1;
    int point = -1;
};

// A row of a node with the place in the geometry it stands for.
struct NodeIndex
{
    NodeIndex() = default;
    NodeIndex(int row_, GeomIndex geom_) : row(row_), geom(geom_) {}
    bool operator==(const NodeIndex &other) const { return row == other.row && geom == other.geom; }

    int row = -1;
    GeomIndex geom;
};

// The editor widget a node's geometry helper reaches (not owned).
class GeometryHelper
{
public:
    explicit GeometryHelper(GeometryEditorWidget *widget) : m_widget(widget) {}
    virtual ~GeometryHelper();

    GeometryEditorWidget *widget() const { return m_widget; }

private:
    GeometryEditorWidget *m_widget;
};

class GeometryTreeNode
{
public:
    // Keys of nodeProperty().
    enum PropertyKey : unsigned {
        CanRemoveRows = 0, // rows can be deleted
        CanInsertRows = 1, // rows can be added
        IsValueNode = 2,   // the node's rows are values, not children
        InternalName = 3,  // an untranslated name of the node
        HasTable = 4,      // tableModel() gives the rows as a table
    };

    virtual ~GeometryTreeNode();

    virtual int rowCount() const = 0;
    // Row and place in the geometry; the row with no place by default.
    virtual NodeIndex nodeIndex(int row) const;
    // Undoes an index the geometry no longer has; false when it cannot.
    virtual bool revert(NodeIndex &index) const;
    virtual QVariant nodeProperty(unsigned key) const;
    // A row's value in the view geometry and in the map geometry.
    virtual QVariant item(unsigned row) const;
    virtual QVariant mapItem(unsigned row) const;
    // A child's label for a group node; the formatted value for a value node.
    virtual QString displayText(unsigned row) const;
    virtual QVariantList exportItem(unsigned row) const;
    virtual void setValue(unsigned row, const QVariant &value);
    virtual bool isReadonly(unsigned row) const;
    virtual void createChild(const std::deque<unsigned> &path, GeometryTree &tree);
    // The in-place editor of a row, owned by the caller; none by default.
    virtual QWidget *editor(QWidget *parent, const QStyleOptionViewItem &option, unsigned row) const;
    virtual QAbstractItemModel *tableModel() const;
    // The geometry the node stands for; null by default.
    virtual geometry::GeometryPtr extract() const;
    virtual QStringList displayArray(unsigned row) const;
};

class GeometryTree
{
public:
    struct Entry
    {
        std::unique_ptr<GeometryTreeNode> node;
        std::vector<std::unique_ptr<Entry>> children;
        Entry *parent = nullptr;

        int row() const;
        std::deque<unsigned> path() const;
    };

    explicit GeometryTree(std::unique_ptr<GeometryTreeNode> root);
    GeometryTree(const GeometryTree &) = delete;
    GeometryTree &operator=(const GeometryTree &) = delete;
    ~GeometryTree();

    // Under the node of the path (rows from the root); an unknown path
    // drops the node.
    void addNode(const std::deque<unsigned> &path, std::unique_ptr<GeometryTreeNode> node);

    const Entry &rootEntry() const { return *m_root; }
    GeometryTreeNode *root() const { return m_root->node.get(); }
    // Null for an unknown path.
    GeometryTreeNode *node(const std::deque<unsigned> &path) const;
    const Entry *entry(const std::deque<unsigned> &path) const;

private:
    Entry *find(const std::deque<unsigned> &path) const;
    void grow(Entry &entry);

    std::unique_ptr<Entry> m_root;
};

} // namespace norvia::gui
