#pragma once
// The property-tree editor of an axis-parallel ellipse: its centre and its
// two radii; the last row is the centroid. operator<< loads a copy: the
// caller's geometry never changes, and the edited one leaves as
// mapGeometry().

#include <norvia/gui/GeometryEditorWidget.h>
#include <norvia/tab/geometry/EllipseImpl.h>

#include <cstddef>

namespace norvia {

class EllipseGeometryEditorWidget : public gui::GeometryEditorWidget
{
    Q_OBJECT
public:
    using gui::GeometryEditorWidget::GeometryEditorWidget;
    ~EllipseGeometryEditorWidget() override;

    EllipseGeometryEditorWidget &operator<<(const geometry::EllipseImpl &geometry);
    // No geometry: every row is empty and no edit is taken.
    EllipseGeometryEditorWidget &operator<<(std::nullptr_t);

protected:
    void setupModel() override;
};

} // namespace norvia
