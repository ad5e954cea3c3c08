#pragma once
// How selected objects show on a map: in a colour of their own over their
// style, a wide pen and a see-through fill, so the object's own look stays
// visible beneath. Map windows draw their selection with it, and layers
// that keep a selection of their own too.

#include <norvia/geometry/Geometry.h>

namespace norvia::render {

class CollectionStyle;
class Context;

const CollectionStyle &selectionHighlightStyle();
// One geometry in device coordinates; texts and mixed collections show their frame.
void drawSelectionHighlight(const geometry::GeometryConstPtr &device, const Context &context);

} // namespace norvia::render
