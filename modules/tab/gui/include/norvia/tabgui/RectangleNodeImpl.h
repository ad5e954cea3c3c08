#pragma once
// The corner node of the rectangle trees: two point rows, the corners of
// RectangleHelperImpl. H is the root's helper, derived from
// RectangleHelperImpl of the kind, with the internal name CornerName.

#include <norvia/tabgui/RectangleHelperImpl.h>

namespace norvia {

template <class H>
class RectangleNodeImpl : public gui::GeometryTreeNode
{
public:
    explicit RectangleNodeImpl(const H *helper) : m_helper(helper) { }

    int rowCount() const override { return 2; }
    QVariant nodeProperty(unsigned key) const override { return nodePropertyOf(key, true, H::CornerName); }
    QVariant item(unsigned row) const override { return pointItem(m_helper->item(0, row)); }
    QVariant mapItem(unsigned row) const override { return pointItem(m_helper->item(1, row)); }
    QString displayText(unsigned row) const override { return pointText(m_helper->widget(), m_helper->item(0, row)); }
    QVariantList exportItem(unsigned row) const override
    {
        return pointValues(m_helper->widget(), m_helper->item(0, row));
    }
    QStringList displayArray(unsigned row) const override
    {
        return pointArray(m_helper->widget(), m_helper->item(0, row));
    }
    void setValue(unsigned row, const QVariant &value) override { m_helper->setValue(row, value); }
    QWidget *editor(QWidget *parent, const QStyleOptionViewItem &option, unsigned) const override
    {
        return m_helper->view() ? m_helper->widget()->pointEditor(parent, option) : nullptr;
    }
    geometry::GeometryPtr extract() const override { return m_helper->view(); }

private:
    const H *m_helper;
};

} // namespace norvia
