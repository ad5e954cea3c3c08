/*
 * Builds the tree in which an ellipse is edited: row 0 holds its centre and radii, row 1 its
 * centroid. EllipseHelper tells the shared EllipseNodeImpl how to read and write an ellipse, and
 * the root owns the helper that node points to. The streaming operators supply or clear the
 * geometry, and setupModel() installs the tree.
 */
#include <norvia/tabgui/EllipseGeometryEditorWidget.h>

#include <norvia/tabgui/CentroidNode.h>
#include <norvia/tabgui/EllipseNodeImpl.h>

namespace norvia {

namespace {

class EllipseNodeRoot : public gui::GeometryTreeNode
{
public:
    struct EllipseHelper : GeometryKindHelper<geometry::EllipseImpl>
    {
        static constexpr const char *GroupName = "Ellipse node";
        static constexpr const char *CenterName = "Ellipse center node";
        static constexpr const char *RadiusName = "Ellipse radius node";

        using GeometryKindHelper::GeometryKindHelper;

        static QPointF center(const geometry::EllipseImpl &e) { return e.center(); }
        static void setCenter(geometry::EllipseImpl &e, const QPointF &p) { e.setCenter(p); }
        // Along the ellipse's own x and y, stored in that order whichever is longer.
        static QPointF radii(const geometry::EllipseImpl &e) { return QPointF(e.majorSemiAxis(), e.minorSemiAxis()); }
        // The point (3, 5) sets the major semi-axis to 3 and the minor one to 5; nothing is
        // swapped.
        static void setRadii(geometry::EllipseImpl &e, const QPointF &p)
        {
            e.setMajorSemiAxis(p.x());
            e.setMinorSemiAxis(p.y());
        }
        // The group is the whole geometry here, so the view itself is returned, shared and not
        // copied; changes to the result show in the editor's ellipse.
        static geometry::GeometryPtr groupExtract(const std::shared_ptr<geometry::EllipseImpl> &view) { return view; }
    };

    explicit EllipseNodeRoot(gui::GeometryEditorWidget *widget) : m_helper(widget) { }

    int rowCount() const override { return 2; }
    QVariant nodeProperty(unsigned key) const override { return nodePropertyOf(key, false, "Ellipse root"); }
    QString displayText(unsigned row) const override
    {
        switch (row) {
        case 0: return QObject::tr("Эллипс");
        case 1: return QObject::tr("Центроид");
        default: return QString();
        }
    }
    void createChild(const std::deque<unsigned> &, gui::GeometryTree &tree) override
    {
        // Added from the last row to the first: the centroid is row 1 of displayText(), the
        // ellipse row 0.
        tree.addNode({}, std::make_unique<gui::CentroidNode>(m_helper.widget()));
        tree.addNode({}, std::make_unique<EllipseNodeImpl<EllipseHelper>>(&m_helper));
    }
    geometry::GeometryPtr extract() const override { return m_helper.view(); }

private:
    // The ellipse node keeps this member's address, so the root must outlive it.
    EllipseHelper m_helper;
};

} // namespace

EllipseGeometryEditorWidget::~EllipseGeometryEditorWidget() = default;

EllipseGeometryEditorWidget &EllipseGeometryEditorWidget::operator<<(const geometry::EllipseImpl &geometry)
{
    // Edits go to a clone; the caller's ellipse stays unchanged.
    setMapGeometry(geometry::GeometryPtr(geometry.clone()));
    return *this;
}

EllipseGeometryEditorWidget &EllipseGeometryEditorWidget::operator<<(std::nullptr_t)
{
    setMapGeometry(nullptr);
    return *this;
}

void EllipseGeometryEditorWidget::setupModel()
{
    nodesModel()->setTree(std::make_unique<gui::GeometryTree>(std::make_unique<EllipseNodeRoot>(this)));
}

} // namespace norvia
