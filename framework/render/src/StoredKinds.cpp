/*
 * Tests whether a geometry belongs to one of the simple feature families, by asking the geometry
 * style classes in turn.
 */
#include <norvia/render/StoredKinds.h>

#include <norvia/render/GeometryStyleClass.h>

namespace norvia::render {

StoredKinds::~StoredKinds() = default;

// Text is refused before the family is looked at, so even Any refuses it. A multi geometry passes
// under Points, Lines and Areas alike.
bool simpleFeaturesHold(SimpleFeatureFamily family, const geometry::Geometry &geometry)
{
    // Asked class by class: a text's box makes it an area too.
    if (TextGeometryClass().accepts(geometry))
        return false;
    switch (family) {
    case SimpleFeatureFamily::Points:
        return PointGeometryClass().accepts(geometry) || MultiGeometryClass().accepts(geometry);
    case SimpleFeatureFamily::Lines:
        return LinearGeometryClass().accepts(geometry) || MultiGeometryClass().accepts(geometry);
    case SimpleFeatureFamily::Areas:
        return PolygonalGeometryClass().accepts(geometry) || MultiGeometryClass().accepts(geometry);
    case SimpleFeatureFamily::Any:
        break;
    }
    return true;
}

} // namespace norvia::render
