#pragma once
// The property-tree editor of a rounded rectangle: two diagonal corners and
// the fillets in percent of the sides; the last row is the centroid.
// operator<< loads a copy: the caller's geometry never changes, and the
// edited one leaves as mapGeometry().

#include <norvia/gui/GeometryEditorWidget.h>
#include <norvia/tab/geometry/RectangleImpl.h>

#include <cstddef>

namespace norvia {

class RoundRectangleGeometryEditorWidget : public gui::GeometryEditorWidget
{
    Q_OBJECT
public:
    using gui::GeometryEditorWidget::GeometryEditorWidget;
    ~RoundRectangleGeometryEditorWidget() override;

    RoundRectangleGeometryEditorWidget &operator<<(const geometry::RoundRectangleImpl &geometry);
    // No geometry: every row is empty and no edit is taken.
    RoundRectangleGeometryEditorWidget &operator<<(std::nullptr_t);

protected:
    void setupModel() override;
};

} // namespace norvia
