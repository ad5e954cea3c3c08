#include <norvia/render/StoredKinds.h>

#include <norvia/render/GeometryStyleClass.h>

namespace norvia::render {

StoredKinds::~StoredKinds() = default;

bool simpleFeaturesHold(SimpleFeatureFamily family, const geometry::Geometry &geometry)
{
    const GeometryStyleClassPtr cls = GeometryStyleManager::instance().geometryStyleClass(geometry);
    const QString id = cls ? cls->id() : QString();
    if (id == QLatin1String(TextGeometryClass::Id))
        return false;
    if (family == SimpleFeatureFamily::Any || id == QLatin1String(MultiGeometryClass::Id))
        return true;
    const char *wanted = family == SimpleFeatureFamily::Points  ? PointGeometryClass::Id
                         : family == SimpleFeatureFamily::Lines ? LinearGeometryClass::Id
                                                                : PolygonalGeometryClass::Id;
    return id == QLatin1String(wanted);
}

} // namespace norvia::render
