#pragma once
// Two geometry arguments read for a function of both. When only one has a
// coordinate system, the other is replaced by a copy given that system and
// fitted into it (the arguments are shared and constant; the order is kept).

#include <norvia/engine/EngineConversions.h>

#include <norvia/geometry/FitGeometry.h>
#include <norvia/geometry/Geometry.h>

#include <memory>
#include <utility>

namespace norvia::engine::detail {

using GeometryPair = std::pair<std::shared_ptr<const geometry::Geometry>, std::shared_ptr<const geometry::Geometry>>;

// Null members when either argument is no geometry.
inline GeometryPair pairedGeometries(sqlite3_context *context, sqlite3_value *first, sqlite3_value *second)
{
    GeometryPair pair{toGeometry(context, first, true), toGeometry(context, second, true)};
    if (!pair.first || !pair.second)
        return {};
    const auto sa = pair.first->coordSystem(), sb = pair.second->coordSystem();
    if (sa && !sb)
        pair.second = geometry::withCoordSystem(*pair.second, sa);
    else if (sb && !sa)
        pair.first = geometry::withCoordSystem(*pair.first, sb);
    return pair;
}

} // namespace norvia::engine::detail
