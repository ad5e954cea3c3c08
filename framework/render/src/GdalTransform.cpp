/*
 * Reorders a Qt affine transform into GDAL's six coefficients, each row led by its offset.
 */
#include <norvia/render/GdalTransform.h>

namespace norvia::render {

std::array<double, 6> qtToGdalTransform(const QTransform &t)
{
    return {t.dx(), t.m11(), t.m21(), t.dy(), t.m12(), t.m22()};
}

} // namespace norvia::render
