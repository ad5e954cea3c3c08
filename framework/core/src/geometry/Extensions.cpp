/*
 * Gives the extension a setDefaults that leaves the setup untouched.
 */
#include <norvia/geometry/GeometryExtension.h>
#include <norvia/geometry/ResemblanceExtension.h>

namespace norvia::geometry {

void ResemblanceExtension::setDefaults(Setup &) const {}

} // namespace norvia::geometry
