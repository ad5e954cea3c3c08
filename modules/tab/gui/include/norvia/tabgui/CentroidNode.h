#pragma once
// The centroid row of every property tree of the family's kinds: one value,
// the centroid of the view geometry (of the map geometry for mapItem). An
// edit sets the centroid explicitly. Its editor is the editor's point
// editor with the default-centroid action and, for polygons, multipolygons
// and collections, the pole-of-inaccessibility action. No editor for a centroid that is no
// valid point.

#include <norvia/gui/GeometryTree.h>

namespace norvia::gui {

class CentroidNode : public GeometryTreeNode, public GeometryHelper
{
public:
    explicit CentroidNode(GeometryEditorWidget *widget);
    ~CentroidNode() override;

    int rowCount() const override;
    // The centroid's place, whatever the row.
    NodeIndex nodeIndex(int row) const override;
    QVariant nodeProperty(unsigned key) const override;
    QVariant item(unsigned row) const override;
    QVariant mapItem(unsigned row) const override;
    QString displayText(unsigned row) const override;
    QVariantList exportItem(unsigned row) const override;
    void setValue(unsigned row, const QVariant &value) override;
    QWidget *editor(QWidget *parent, const QStyleOptionViewItem &option, unsigned row) const override;
    geometry::GeometryPtr extract() const override;
    QStringList displayArray(unsigned row) const override;
};

} // namespace norvia::gui
