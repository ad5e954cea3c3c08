#pragma once
// The property-tree editor of a rectangle by two diagonal corners; the last
// row is the centroid. operator<< loads a copy: the caller's geometry never
// changes, and the edited one leaves as mapGeometry().

#include <norvia/gui/GeometryEditorWidget.h>
#include <norvia/tab/geometry/RectangleImpl.h>

#include <cstddef>

namespace norvia {

class RectangleGeometryEditorWidget : public gui::GeometryEditorWidget
{
    Q_OBJECT
public:
    using gui::GeometryEditorWidget::GeometryEditorWidget;
    ~RectangleGeometryEditorWidget() override;

    RectangleGeometryEditorWidget &operator<<(const geometry::RectangleImpl &geometry);
    // No geometry: every row is empty and no edit is taken.
    RectangleGeometryEditorWidget &operator<<(std::nullptr_t);

protected:
    void setupModel() override;
};

} // namespace norvia
