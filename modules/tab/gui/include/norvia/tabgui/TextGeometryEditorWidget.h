#pragma once
// The property-tree editor of a text: start point, angle, height, width,
// callout end and string; the last row is the centroid. operator<< loads a
// copy: the caller's geometry never changes, and the edited one leaves as
// mapGeometry().

#include <norvia/gui/GeometryEditorWidget.h>
#include <norvia/tab/geometry/TextImpl.h>

#include <cstddef>

namespace norvia {

class TextGeometryEditorWidget : public gui::GeometryEditorWidget
{
    Q_OBJECT
public:
    using gui::GeometryEditorWidget::GeometryEditorWidget;
    ~TextGeometryEditorWidget() override;

    TextGeometryEditorWidget &operator<<(const geometry::TextImpl &geometry);
    // No geometry: every row is empty and no edit is taken.
    TextGeometryEditorWidget &operator<<(std::nullptr_t);

protected:
    void setupModel() override;
};

} // namespace norvia
