#pragma once
// Distinct coordinate-system handles for tests that only compare them.

#include <norvia/geometry/CoordSystemFwd.h>
#include <norvia/geometry/Transform.h>

#include <cstdint>

inline norvia::cs::CoordSystemPtr fakeSystem(std::uintptr_t id)
{
    // Aliases nothing: the handle is compared, never dereferenced.
    return norvia::cs::CoordSystemPtr(std::shared_ptr<void>(), reinterpret_cast<norvia::cs::CoordSystem *>(id));
}

// A transform that cannot map anything (as a projection outside its area).
class FailingTransform : public norvia::geometry::Transform
{
public:
    bool isRectPreserving() const override { return true; }
    bool mapPoints(QPolygonF &) const override { return false; }
    norvia::cs::CoordSystemPtr coordSystem() const override { return {}; }
};
