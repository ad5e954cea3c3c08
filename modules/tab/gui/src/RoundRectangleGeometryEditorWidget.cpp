/*
 * Shows a rounded rectangle as a tree for editing as numbers: a centroid, and a group holding the
 * plain rectangle and the two fillets. The nodes share the helper owned by the root and fetch the
 * geometry from it at each call, so they keep no copy of a value. Fillets are stored as radii but
 * shown and typed as percentages, so each read and write converts against the current bounding
 * rectangle.
 */
#include <norvia/tabgui/RoundRectangleGeometryEditorWidget.h>

#include <norvia/tabgui/CentroidNode.h>
#include <norvia/tabgui/RectangleNodeImpl.h>

#include <cmath>

namespace norvia {

namespace {

using geometry::RoundRectangleImpl;

class RoundRectangleNodeRoot : public gui::GeometryTreeNode
{
public:
    struct RoundRectangleHelper : RectangleHelperImpl<RoundRectangleImpl>
    {
        // The corner node is named as its group.
        static constexpr const char *CornerName = "Rounded rectangle node";
        using RectangleHelperImpl::RectangleHelperImpl;
    };

    // The group node between the root and the values; it passes the root's helper on to its three
    // children.
    class RoundedRectangleNode : public gui::GeometryTreeNode
    {
    public:
        // A fillet in percent of the side it runs along: the x radius of the
        // width, the y radius of the height.
        template <Qt::Orientation O>
        class FilletNode : public gui::GeometryTreeNode
        {
        public:
            explicit FilletNode(const RoundRectangleHelper *helper) : m_helper(helper) { }

            int rowCount() const override { return 1; }
            QVariant nodeProperty(unsigned key) const override { return nodePropertyOf(key, true, "Fillet node"); }
            QVariant item(unsigned row) const override
            {
                // isfinite also rejects infinity, which a non-zero radius over a side of zero
                // gives; the cell is then empty.
                const double p = percent();
                return row == 0 && std::isfinite(p) ? QVariant(p) : QVariant();
            }
            QString displayText(unsigned row) const override
            {
                return row == 0 ? numberText(percent(), percentSign()) : QString();
            }
            // No range here: only the editor's keeps a fillet to half its side.
            void setValue(unsigned row, const QVariant &value) override
            {
                double p = 0;
                const std::shared_ptr<RoundRectangleImpl> rect = m_helper->view();
                // Another row, a missing geometry or a value that does not read as a number leaves
                // the rectangle as it was, and applied is not called.
                if (row != 0 || !rect || !readNumber(value, p))
                    return;
                const QRectF r = rect->boundingRect();
                // The reverse of percent(): with a width of 200, 25 percent sets an x radius of
                // 50, and percent() turns 50 back into 25.
                if (O == Qt::Horizontal)
                    rect->setXRadius(p * r.width() / 100);
                else
                    rect->setYRadius(p * r.height() / 100);
                // Comes after the radius is set, so whatever reacts to it finds the new value.
                m_helper->applied();
            }
            QWidget *editor(QWidget *parent, const QStyleOptionViewItem &option, unsigned) const override
            {
                // At 50 percent the two fillets on a side meet in its middle, so that is the upper
                // limit. Where no percentage exists, no editor is made.
                return std::isfinite(percent()) ? spinBoxEditor(parent, option, 0, 50, percentSign()) : nullptr;
            }

        private:
            // NaN without a geometry or for a side of zero.
            double percent() const
            {
                const std::shared_ptr<RoundRectangleImpl> rect = m_helper->view();
                // The geometry can be absent, so this check must come before the bounding
                // rectangle is read.
                if (!rect)
                    return qQNaN();
                const QRectF r = rect->boundingRect();
                return O == Qt::Horizontal ? 100 * rect->xRadius() / r.width() : 100 * rect->yRadius() / r.height();
            }

            // Not owned: it points into RoundRectangleNodeRoot, which must outlive this node.
            const RoundRectangleHelper *m_helper;
        };

        explicit RoundedRectangleNode(const RoundRectangleHelper *helper) : m_helper(helper) { }

        int rowCount() const override { return 3; }
        QVariant nodeProperty(unsigned key) const override
        {
            return nodePropertyOf(key, false, RoundRectangleHelper::CornerName);
        }
        QString displayText(unsigned row) const override
        {
            switch (row) {
            case 0: return QObject::tr("Прямоугольник");
            case 1: return QObject::tr("Скругление по горизонтали");
            case 2: return QObject::tr("Скругление по вертикали");
            default: return QString();
            }
        }
        void createChild(const std::deque<unsigned> &path, gui::GeometryTree &tree) override
        {
            // Added in the reverse of the rows in displayText: vertical fillet (row 2), horizontal
            // fillet (row 1), rectangle (row 0). A new child needs its row, its text and its place
            // here to agree, and rowCount raised.
            tree.addNode(path, std::make_unique<FilletNode<Qt::Vertical>>(m_helper));
            tree.addNode(path, std::make_unique<FilletNode<Qt::Horizontal>>(m_helper));
            // The corner node is the same template the plain rectangle editor uses, here with the
            // rounded rectangle's helper.
            tree.addNode(path, std::make_unique<RectangleNodeImpl<RoundRectangleHelper>>(m_helper));
        }
        geometry::GeometryPtr extract() const override { return m_helper->view(); }

    private:
        const RoundRectangleHelper *m_helper;
    };

    explicit RoundRectangleNodeRoot(gui::GeometryEditorWidget *widget) : m_helper(widget) { }

    int rowCount() const override { return 2; }
    QVariant nodeProperty(unsigned key) const override { return nodePropertyOf(key, false, "Rounded rectangle root"); }
    QString displayText(unsigned row) const override
    {
        switch (row) {
        case 0: return QObject::tr("Скругленный прямоугольник");
        case 1: return QObject::tr("Центроид");
        default: return QString();
        }
    }
    void createChild(const std::deque<unsigned> &, gui::GeometryTree &tree) override
    {
        // The same reverse order at the top level: the centroid is row 1, the group row 0. An
        // empty path stands for the root itself, while the group passes on the path it was given.
        tree.addNode({}, std::make_unique<gui::CentroidNode>(m_helper.widget()));
        tree.addNode({}, std::make_unique<RoundedRectangleNode>(&m_helper));
    }
    geometry::GeometryPtr extract() const override { return m_helper.view(); }

private:
    // Held by value, so its address stays fixed for the nodes that point to it as long as the root
    // lives.
    RoundRectangleHelper m_helper;
};

} // namespace

RoundRectangleGeometryEditorWidget::~RoundRectangleGeometryEditorWidget() = default;

RoundRectangleGeometryEditorWidget &
RoundRectangleGeometryEditorWidget::operator<<(const geometry::RoundRectangleImpl &geometry)
{
    // Cloned, so that edits do not reach the caller's object.
    setMapGeometry(geometry::GeometryPtr(geometry.clone()));
    return *this;
}

RoundRectangleGeometryEditorWidget &RoundRectangleGeometryEditorWidget::operator<<(std::nullptr_t)
{
    setMapGeometry(nullptr);
    return *this;
}

void RoundRectangleGeometryEditorWidget::setupModel()
{
    nodesModel()->setTree(std::make_unique<gui::GeometryTree>(std::make_unique<RoundRectangleNodeRoot>(this)));
}

} // namespace norvia
