/*
 * Keeps a tree of geometry nodes in which a node is addressed by its path, the list of row numbers
 * leading down from the root. The constructor stores the root and grows the tree depth first: a
 * node's createChild receives the node's own path and adds children through addNode. The base node
 * class supplies empty answers, so a concrete node overrides only what it has.
 */
#include <norvia/gui/GeometryTree.h>

#include <algorithm>

namespace norvia::gui {

GeometryHelper::~GeometryHelper() = default;

GeometryTreeNode::~GeometryTreeNode() = default;

NodeIndex GeometryTreeNode::nodeIndex(int row) const
{
    return NodeIndex(row, GeomIndex());
}

bool GeometryTreeNode::revert(NodeIndex &) const
{
    return false;
}

QVariant GeometryTreeNode::nodeProperty(unsigned) const
{
    return QVariant();
}

QVariant GeometryTreeNode::item(unsigned) const
{
    return QVariant();
}

QVariant GeometryTreeNode::mapItem(unsigned) const
{
    return QVariant();
}

QString GeometryTreeNode::displayText(unsigned) const
{
    return QString();
}

QVariantList GeometryTreeNode::exportItem(unsigned) const
{
    return {};
}

void GeometryTreeNode::setValue(unsigned, const QVariant &)
{
}

bool GeometryTreeNode::isReadonly(unsigned) const
{
    return false;
}

// A node that adds nothing here is a leaf, which ends the recursion in grow.
void GeometryTreeNode::createChild(const std::deque<unsigned> &, GeometryTree &)
{
}

QWidget *GeometryTreeNode::editor(QWidget *, const QStyleOptionViewItem &, unsigned) const
{
    return nullptr;
}

QAbstractItemModel *GeometryTreeNode::tableModel() const
{
    return nullptr;
}

geometry::GeometryPtr GeometryTreeNode::extract() const
{
    return nullptr;
}

QStringList GeometryTreeNode::displayArray(unsigned) const
{
    return {};
}

int GeometryTree::Entry::row() const
{
    if (!parent)
        return 0;
    const auto &siblings = parent->children;
    const auto it = std::find_if(siblings.begin(), siblings.end(), [this](const auto &e) { return e.get() == this; });
    return int(it - siblings.begin());
}

// Walks up to the root, putting each row in front. The second child of the root's first child
// gives {0, 1}, and the root itself gives an empty path.
std::deque<unsigned> GeometryTree::Entry::path() const
{
    std::deque<unsigned> result;
    for (const Entry *e = this; e->parent; e = e->parent)
        result.push_front(unsigned(e->row()));
    return result;
}

GeometryTree::GeometryTree(std::unique_ptr<GeometryTreeNode> root)
    : m_root(std::make_unique<Entry>())
{
    m_root->node = std::move(root);
    if (m_root->node)
        grow(*m_root);
}

GeometryTree::~GeometryTree() = default;

// createChild may add only below the path it is given: adding to a list that an outer call is
// still looping over would invalidate that loop. The node is not tested for null here, since the
// constructor and addNode keep null out.
void GeometryTree::grow(Entry &entry)
{
    entry.node->createChild(entry.path(), *this);
    // The children's own rows are final only once their parent is done.
    for (const auto &child : entry.children)
        grow(*child);
}

GeometryTree::Entry *GeometryTree::find(const std::deque<unsigned> &path) const
{
    Entry *e = m_root.get();
    for (unsigned row : path) {
        if (row >= e->children.size())
            return nullptr;
        e = e->children[row].get();
    }
    return e;
}

void GeometryTree::addNode(const std::deque<unsigned> &path, std::unique_ptr<GeometryTreeNode> node)
{
    Entry *parent = find(path);
    // A path that leads nowhere adds nothing, and the node passed in is destroyed.
    if (!parent || !node)
        return;
    auto entry = std::make_unique<Entry>();
    entry->node = std::move(node);
    entry->parent = parent;
    parent->children.insert(parent->children.begin(), std::move(entry));
}

GeometryTreeNode *GeometryTree::node(const std::deque<unsigned> &path) const
{
    const Entry *e = find(path);
    return e ? e->node.get() : nullptr;
}

const GeometryTree::Entry *GeometryTree::entry(const std::deque<unsigned> &path) const
{
    return find(path);
}

} // namespace norvia::gui
