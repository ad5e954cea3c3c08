/*
 * Builds the tree in which an arc is edited: root row 0 leads to the arc's parameters (ellipse,
 * start angle, end angle), row 1 to its centroid. The angle nodes keep no copy of a value; at each
 * call they ask the ArcHelper held by the root for the widget's current view geometry. An edit
 * changes that arc in place and then calls the helper's applied(). The streaming operators hand
 * the widget a geometry or clear it, and setupModel() installs a new tree.
 */
#include <norvia/tabgui/ArcGeometryEditorWidget.h>

#include <norvia/tabgui/CentroidNode.h>
#include <norvia/tabgui/EllipseNodeImpl.h>

#include <norvia/gui/SpinBox.h>
#include <norvia/tab/geometry/EllipseImpl.h>

#include <cmath>

namespace norvia {

namespace {

using geometry::ArcImpl;

// Owns the helper that the parameter nodes borrow by pointer, so the root has to stay alive and in
// place as long as they are used.
class ArcNodeRoot : public gui::GeometryTreeNode
{
public:
    // Presents the arc to EllipseNodeImpl in terms of centre and radii, so the ellipse node can be
    // used for a geometry that is not an ellipse itself.
    struct ArcHelper : GeometryKindHelper<ArcImpl>
    {
        static constexpr const char *GroupName = "Ellipse node of the arc";
        static constexpr const char *CenterName = "Ellipse center node of the arc";
        static constexpr const char *RadiusName = "Ellipse radius node of the arc";

        using GeometryKindHelper::GeometryKindHelper;

        static QPointF center(const ArcImpl &arc) { return arc.center(); }
        static void setCenter(ArcImpl &arc, const QPointF &p) { arc.setCenter(p); }
        // The radii travel as a point: x is the width and y the height of the arc's radius size.
        // setRadii() unpacks them in the same order.
        static QPointF radii(const ArcImpl &arc) { return QPointF(arc.radius().width(), arc.radius().height()); }
        static void setRadii(ArcImpl &arc, const QPointF &p) { arc.setRadius(QSizeF(p.x(), p.y())); }
        // The whole ellipse the arc lies on.
        static geometry::GeometryPtr groupExtract(const std::shared_ptr<ArcImpl> &view)
        {
            // A new ellipse is built at each call, so changing the result leaves the arc as it
            // was. The view is dereferenced unchecked and must not be null.
            return std::make_shared<geometry::EllipseImpl>(view->coordSystem(), view->ellipseRect());
        }
    };

    class ParametersNode : public gui::GeometryTreeNode
    {
    public:
        enum Angle { Start = 0, End = 1 };

        // Shown and entered as stored, in degrees, whatever the panel's y axis.
        template <Angle A>
        class AngleNode : public gui::GeometryTreeNode
        {
        public:
            explicit AngleNode(const ArcHelper *helper) : m_helper(helper) { }

            int rowCount() const override { return 1; }
            QVariant nodeProperty(unsigned key) const override { return nodePropertyOf(key, true, "Angle node"); }
            QVariant item(unsigned row) const override
            {
                const double a = angle();
                // angle() gives NaN when there is no arc; here that becomes an invalid QVariant.
                return row == 0 && std::isfinite(a) ? QVariant(a) : QVariant();
            }
            QString displayText(unsigned row) const override
            {
                return row == 0 ? numberText(angle(), degreeSign()) : QString();
            }
            void setValue(unsigned row, const QVariant &value) override
            {
                double a = 0;
                const std::shared_ptr<ArcImpl> arc = m_helper->view();
                // A wrong row, a missing arc or a value that is not a number leaves the arc
                // untouched, and applied() is not called.
                if (row != 0 || !arc || !readNumber(value, a))
                    return;
                if (A == Start)
                    arc->setStartAngle(a);
                else
                    arc->setEndAngle(a);
                m_helper->applied();
            }
            QWidget *editor(QWidget *parent, const QStyleOptionViewItem &option, unsigned) const override
            {
                double a = angle();
                if (!std::isfinite(a))
                    return nullptr;
                auto *spin = static_cast<gui::DoubleSpinBox *>(spinBoxEditor(parent, option, -180, 360, degreeSign()));
                // Brings the shown angle into the spin box's range without touching the arc.
                // fmod() keeps the sign, so 400 becomes 40 and -560 becomes -200, which the next
                // step lifts to 160; 350 and -90 stay as they are.
                a = std::fmod(a, 360.0);
                if (a < -180)
                    a += 360;
                spin->setValue(a);
                return spin;
            }

        private:
            // Reads the arc anew each time; NaN stands for "no arc" and is what item() and
            // editor() test for.
            double angle() const
            {
                const std::shared_ptr<ArcImpl> arc = m_helper->view();
                if (!arc)
                    return qQNaN();
                return A == Start ? arc->startAngle() : arc->endAngle();
            }

            const ArcHelper *m_helper;
        };

        explicit ParametersNode(const ArcHelper *helper) : m_helper(helper) { }

        int rowCount() const override { return 3; }
        QVariant nodeProperty(unsigned key) const override { return nodePropertyOf(key, false, "Arc parameters node"); }
        QString displayText(unsigned row) const override
        {
            switch (row) {
            case 0: return QObject::tr("Эллипс");
            case 1: return QObject::tr("Начальный угол");
            case 2: return QObject::tr("Конечный угол");
            default: return QString();
            }
        }
        void createChild(const std::deque<unsigned> &path, gui::GeometryTree &tree) override
        {
            // Children are added from the last row to the first: end angle, start angle, ellipse
            // for rows 2, 1, 0 of displayText(). A new parameter has to keep both orders in step.
            tree.addNode(path, std::make_unique<AngleNode<End>>(m_helper));
            tree.addNode(path, std::make_unique<AngleNode<Start>>(m_helper));
            tree.addNode(path, std::make_unique<EllipseNodeImpl<ArcHelper>>(m_helper));
        }

    private:
        const ArcHelper *m_helper;
    };

    explicit ArcNodeRoot(gui::GeometryEditorWidget *widget) : m_helper(widget) { }

    int rowCount() const override { return 2; }
    QVariant nodeProperty(unsigned key) const override { return nodePropertyOf(key, false, "Arc root"); }
    QString displayText(unsigned row) const override
    {
        switch (row) {
        case 0: return QObject::tr("Дуга");
        case 1: return QObject::tr("Центроид");
        default: return QString();
        }
    }
    void createChild(const std::deque<unsigned> &, gui::GeometryTree &tree) override
    {
        // Again the last row comes first: the centroid is row 1, the parameters row 0.
        tree.addNode({}, std::make_unique<gui::CentroidNode>(m_helper.widget()));
        tree.addNode({}, std::make_unique<ParametersNode>(&m_helper));
    }
    geometry::GeometryPtr extract() const override { return m_helper.view(); }

private:
    ArcHelper m_helper;
};

} // namespace

ArcGeometryEditorWidget::~ArcGeometryEditorWidget() = default;

ArcGeometryEditorWidget &ArcGeometryEditorWidget::operator<<(const geometry::ArcImpl &geometry)
{
    // The widget gets a clone, so edits never reach the caller's arc.
    setMapGeometry(geometry::GeometryPtr(geometry.clone()));
    return *this;
}

ArcGeometryEditorWidget &ArcGeometryEditorWidget::operator<<(std::nullptr_t)
{
    setMapGeometry(nullptr);
    return *this;
}

void ArcGeometryEditorWidget::setupModel()
{
    nodesModel()->setTree(std::make_unique<gui::GeometryTree>(std::make_unique<ArcNodeRoot>(this)));
}

} // namespace norvia
