/*
 * Shows a rectangle as a tree with two branches, its corners and its centroid, for editing as
 * numbers. Streaming a geometry in sets a clone as the map geometry, and streaming nullptr clears
 * it; setupModel builds the tree, whose nodes reach the rectangle through the root's helper.
 */
#include <norvia/tabgui/RectangleGeometryEditorWidget.h>

#include <norvia/tabgui/CentroidNode.h>
#include <norvia/tabgui/RectangleNodeImpl.h>

namespace norvia {

namespace {

class RectangleNodeRoot : public gui::GeometryTreeNode
{
public:
    struct RectangleHelper : RectangleHelperImpl<geometry::RectangleImpl>
    {
        static constexpr const char *CornerName = "Rectangle node";
        using RectangleHelperImpl::RectangleHelperImpl;
    };

    explicit RectangleNodeRoot(gui::GeometryEditorWidget *widget) : m_helper(widget) { }

    int rowCount() const override { return 2; }
    QVariant nodeProperty(unsigned key) const override { return nodePropertyOf(key, false, "Rectangle root"); }
    QString displayText(unsigned row) const override
    {
        switch (row) {
        case 0: return QObject::tr("Прямоугольник");
        case 1: return QObject::tr("Центроид");
        default: return QString();
        }
    }
    void createChild(const std::deque<unsigned> &, gui::GeometryTree &tree) override
    {
        // Children are added in the reverse of the rows in displayText: the centroid (row 1)
        // first, the rectangle (row 0) last. Change both together.
        tree.addNode({}, std::make_unique<gui::CentroidNode>(m_helper.widget()));
        // The node keeps a pointer to the root's helper, so the root must outlive it.
        tree.addNode({}, std::make_unique<RectangleNodeImpl<RectangleHelper>>(&m_helper));
    }
    geometry::GeometryPtr extract() const override { return m_helper.view(); }

private:
    RectangleHelper m_helper;
};

} // namespace

RectangleGeometryEditorWidget::~RectangleGeometryEditorWidget() = default;

RectangleGeometryEditorWidget &RectangleGeometryEditorWidget::operator<<(const geometry::RectangleImpl &geometry)
{
    // Cloned, so edits here do not touch the caller's rectangle.
    setMapGeometry(geometry::GeometryPtr(geometry.clone()));
    return *this;
}

RectangleGeometryEditorWidget &RectangleGeometryEditorWidget::operator<<(std::nullptr_t)
{
    setMapGeometry(nullptr);
    return *this;
}

void RectangleGeometryEditorWidget::setupModel()
{
    nodesModel()->setTree(std::make_unique<gui::GeometryTree>(std::make_unique<RectangleNodeRoot>(this)));
}

} // namespace norvia
