#pragma once
// The ellipse group of the property trees of ellipses and arcs: the centre
// and the pair of radii, both point rows, read from the editor's geometry
// at every call.
//
// H is the root's geometry helper, a GeometryKindHelper<Kind> that also
// gives, as static members: center / setCenter and radii / setRadii of a
// Kind (the radii as the point (x radius, y radius)), groupExtract (what
// the group stands for) and the internal names GroupName, CenterName and
// RadiusName.

#include <norvia/tabgui/GeometryNodeSupport.h>

#include <norvia/geometry/PointImpl.h>

#include <QObject>

namespace norvia {

template <class H>
class EllipseNodeImpl : public gui::GeometryTreeNode
{
public:
    using Kind = typename H::Kind;

    // A point row of the group: Get and Set reach the value in a Kind.
    template <QPointF (*Get)(const Kind &), void (*Set)(Kind &, const QPointF &)>
    class PointNode : public gui::GeometryTreeNode
    {
    public:
        explicit PointNode(const H *helper) : m_helper(helper) { }

        int rowCount() const override { return 1; }
        QVariant item(unsigned row) const override
        {
            return row == 0 ? pointItem(value(GeometrySpace::View)) : QVariant();
        }
        QVariant mapItem(unsigned row) const override
        {
            return row == 0 ? pointItem(value(GeometrySpace::Map)) : QVariant();
        }
        QString displayText(unsigned row) const override
        {
            return row == 0 ? pointText(m_helper->widget(), value(GeometrySpace::View)) : QString();
        }
        QStringList displayArray(unsigned row) const override
        {
            return row == 0 ? pointArray(m_helper->widget(), value(GeometrySpace::View)) : QStringList();
        }
        void setValue(unsigned row, const QVariant &value) override
        {
            QPointF point;
            const std::shared_ptr<Kind> view = m_helper->view();
            if (row != 0 || !view || !readPoint(value, point))
                return;
            Set(*view, point);
            m_helper->applied();
        }
        QWidget *editor(QWidget *parent, const QStyleOptionViewItem &option, unsigned) const override
        {
            return m_helper->view() ? m_helper->widget()->pointEditor(parent, option) : nullptr;
        }

    protected:
        const H *helper() const { return m_helper; }
        QPointF value(GeometrySpace space) const
        {
            const std::shared_ptr<Kind> geometry = m_helper->geometry(space);
            return geometry ? Get(*geometry) : QPointF(qQNaN(), qQNaN());
        }

    private:
        const H *m_helper;
    };

    class CenterNode : public PointNode<&H::center, &H::setCenter>
    {
    public:
        using PointNode<&H::center, &H::setCenter>::PointNode;

        QVariant nodeProperty(unsigned key) const override { return nodePropertyOf(key, true, H::CenterName); }
        QVariantList exportItem(unsigned row) const override
        {
            return row == 0 ? pointValues(this->helper()->widget(), this->value(GeometrySpace::View)) : QVariantList();
        }
        // The centre as a point of the geometry's system.
        geometry::GeometryPtr extract() const override
        {
            const std::shared_ptr<Kind> view = this->helper()->view();
            return view ? std::make_shared<geometry::PointImpl>(view->coordSystem(), H::center(*view)) : nullptr;
        }
    };

    class RadiusNode : public PointNode<&H::radii, &H::setRadii>
    {
    public:
        using PointNode<&H::radii, &H::setRadii>::PointNode;

        QVariant nodeProperty(unsigned key) const override { return nodePropertyOf(key, true, H::RadiusName); }
    };

    explicit EllipseNodeImpl(const H *helper) : m_helper(helper) { }

    int rowCount() const override { return 2; }
    QVariant nodeProperty(unsigned key) const override { return nodePropertyOf(key, false, H::GroupName); }
    QString displayText(unsigned row) const override
    {
        switch (row) {
        case 0: return QObject::tr("Центр");
        case 1: return QObject::tr("Радиусы");
        default: return QString();
        }
    }
    void createChild(const std::deque<unsigned> &path, gui::GeometryTree &tree) override
    {
        tree.addNode(path, std::make_unique<RadiusNode>(m_helper));
        tree.addNode(path, std::make_unique<CenterNode>(m_helper));
    }
    geometry::GeometryPtr extract() const override
    {
        const std::shared_ptr<Kind> view = m_helper->view();
        return view ? H::groupExtract(view) : nullptr;
    }

private:
    const H *m_helper;
};

} // namespace norvia
