#pragma once
// Recognition of plain polygons and lines that are in fact rectangles,
// rounded rectangles, ellipses or elliptic arcs. The set-up's scale of the
// kind ("Rectangle", "RoundRectangle", "Ellipse", "Arc") is the precision
// of every fuzzy test; its minimum number of points has a floor per kind.

#include <norvia/geometry/ResemblanceExtension.h>

namespace norvia::geometry {

class RectangleResemblanceExtension : public ResemblanceExtension
{
    Q_OBJECT
public:
    using ResemblanceExtension::ResemblanceExtension;
    // A ring whose points meet the four corners of its bounding rectangle
    // and whose every segment runs along a side of it.
    GeometryPtr resemblance(const GeometryConstPtr &g, const Setup &setup) const override;
};

class RoundRectangleResemblanceExtension : public ResemblanceExtension
{
    Q_OBJECT
public:
    using ResemblanceExtension::ResemblanceExtension;
    GeometryPtr resemblance(const GeometryConstPtr &g, const Setup &setup) const override;
    void setDefaults(Setup &setup) const override;
};

class EllipseResemblanceExtension : public ResemblanceExtension
{
    Q_OBJECT
public:
    using ResemblanceExtension::ResemblanceExtension;
    GeometryPtr resemblance(const GeometryConstPtr &g, const Setup &setup) const override;
    void setDefaults(Setup &setup) const override;
};

// Lines whose points run counter-clockwise (y up) along an axis-parallel ellipse.
class ArcResemblanceExtension : public ResemblanceExtension
{
    Q_OBJECT
public:
    using ResemblanceExtension::ResemblanceExtension;
    GeometryPtr resemblance(const GeometryConstPtr &g, const Setup &setup) const override;
    void setDefaults(Setup &setup) const override;
};

} // namespace norvia::geometry
