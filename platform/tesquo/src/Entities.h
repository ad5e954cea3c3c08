#pragma once
// The drawing's entities as read once at opening: vertex runs in world
// coordinates with the colour of their OGR style. Views share them, so a
// view outliving its model still draws.

#include <tesquo/vmath.h>

#include <QRgb>

#include <memory>
#include <vector>

typedef void *OGRGeometryH;
typedef void *OGRFeatureH;

namespace tesquo {

struct Entity
{
    enum Kind { Points, Line, Filled };
    Kind kind = Line;
    QRgb colour = 0xff000000;
    // One run per line or ring; a filled entity's rings make one area.
    std::vector<std::vector<vmath::vec3<double>>> runs;
};

using Entities = std::vector<Entity>;
using SharedEntities = std::shared_ptr<const Entities>;

// The feature's geometry as entities: hatches (a BRUSH in the style) are
// filled, other polygons outlined, as GDAL reads DGN shapes.
void appendEntities(OGRFeatureH feature, Entities &entities);

} // namespace tesquo
