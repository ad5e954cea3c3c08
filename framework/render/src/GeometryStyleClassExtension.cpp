/*
 * Defines the defaulted destructor of GeometryStyleClassExtension out of line.
 */
#include <norvia/render/GeometryStyleClassExtension.h>

namespace norvia::render {

GeometryStyleClassExtension::~GeometryStyleClassExtension() = default;

} // namespace norvia::render
