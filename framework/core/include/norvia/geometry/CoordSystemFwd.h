#pragma once
// Geometries refer to their coordinate system only through this handle; the
// coordinate-system library defines the class itself.

#include <memory>

namespace norvia::cs {
class CoordSystem;
using CoordSystemPtr = std::shared_ptr<CoordSystem>;
} // namespace norvia::cs
