#pragma once
// Which geometry kinds a store keeps as they are. A geometry attribute that
// does not keep every kind also derives from StoredKinds; one that does not
// keeps them all.

#include <norvia/geometry/Geometry.h>

namespace norvia::render {

class StoredKinds
{
public:
    virtual ~StoredKinds();
    virtual bool holds(const geometry::Geometry &geometry) const = 0;
};

// The kinds a simple-features store (OGR files, GeoPackage) keeps: never a
// text, whose box alone would be written; with a declared family only the
// geometries of its class (or mixed collections).
enum class SimpleFeatureFamily { Any, Points, Lines, Areas };
bool simpleFeaturesHold(SimpleFeatureFamily family, const geometry::Geometry &geometry);

} // namespace norvia::render
