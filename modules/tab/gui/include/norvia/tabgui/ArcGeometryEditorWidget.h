#pragma once
// The property-tree editor of an elliptical arc: the ellipse (centre, radii)
// and the start and end angles; the last row is the centroid. operator<<
// loads a copy: the caller's geometry never changes, and the edited one
// leaves as mapGeometry().

#include <norvia/gui/GeometryEditorWidget.h>
#include <norvia/tab/geometry/ArcImpl.h>

#include <cstddef>

namespace norvia {

class ArcGeometryEditorWidget : public gui::GeometryEditorWidget
{
    Q_OBJECT
public:
    using gui::GeometryEditorWidget::GeometryEditorWidget;
    ~ArcGeometryEditorWidget() override;

    ArcGeometryEditorWidget &operator<<(const geometry::ArcImpl &geometry);
    // No geometry: every row is empty and no edit is taken.
    ArcGeometryEditorWidget &operator<<(std::nullptr_t);

protected:
    void setupModel() override;
};

} // namespace norvia
