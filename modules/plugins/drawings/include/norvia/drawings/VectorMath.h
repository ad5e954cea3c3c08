#pragma once
// The operations on the drawing library's value records: points by a 4x4
// matrix, rotations about an axis, 3x3 determinants and 4x4 inverses.

#include <tesquo/vmath.h>

namespace vmath {

// Rows 0-2 of m applied to (p, 1); the fourth component is never needed.
vec3<double> transform(const mat4<double> &m, const vec3<double> &p);
// Counter-clockwise about the axis pointing at the viewer (right-hand rule).
mat4<double> rotation(const vec3<double> &axis, double degrees);
// The determinant of the 3x3 matrix with these rows.
double determinant(const vec3<double> &r0, const vec3<double> &r1, const vec3<double> &r2);
// By cofactors; a singular matrix gives infinite or undefined values, so
// callers refuse what would make one.
mat4<double> inverse(const mat4<double> &m);
mat4<double> operator*(const mat4<double> &a, const mat4<double> &b);

} // namespace vmath
