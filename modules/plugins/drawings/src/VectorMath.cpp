/*
 * Provides the 4 by 4 matrix arithmetic for points taken as columns: applying a matrix, building a
 * rotation, multiplying and inverting. The inverse is built from 3 by 3 determinants of the matrix
 * with one row and one column struck out.
 */
#include <norvia/drawings/VectorMath.h>

#include <cmath>

namespace vmath {

vec3<double> transform(const mat4<double> &m, const vec3<double> &p)
{
    // The point counts as having a fourth coordinate of 1, so column 3 is the translation. Row 3
    // of the matrix is not used and nothing is divided by it.
    auto row = [&](int k) { return m.m[k][0] * p.x + m.m[k][1] * p.y + m.m[k][2] * p.z + m.m[k][3]; };
    return {row(0), row(1), row(2)};
}

mat4<double> rotation(const vec3<double> &axis, double degrees)
{
    // The axis may have any length but zero, since it is divided by that length.
    const double length = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
    const double u[3] = {axis.x / length, axis.y / length, axis.z / length};
    const double t = degrees * 0.017453292519943295;
    const double s = std::sin(t);
    const double c = std::cos(t);
    const double k[3][3] = {{0, -u[2], u[1]}, {u[2], 0, -u[0]}, {-u[1], u[0], 0}};
    mat4<double> result;
    // Rodrigues' formula fills the upper 3 by 3 part. For axis (0, 0, 1) and 90 degrees,
    // result.m[1][0] is 1, so (1, 0, 0) turns to (0, 1, 0).
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            result.m[i][j] = (i == j ? c : 0.0) + (1 - c) * u[i] * u[j] + s * k[i][j];
    return result;
}

double determinant(const vec3<double> &r0, const vec3<double> &r1, const vec3<double> &r2)
{
    return (r1.y * r0.x - r0.y * r1.x) * r2.z + (r0.y * r2.x - r2.y * r0.x) * r1.z + (r2.y * r1.x - r1.y * r2.x) * r0.z;
}

namespace {

// The determinant of m without row `row` and column `column`.
double minor(const mat4<double> &m, int row, int column)
{
    vec3<double> rows[3];
    int r = 0;
    for (int i = 0; i < 4; ++i) {
        if (i == row)
            continue;
        double values[3];
        int c = 0;
        for (int j = 0; j < 4; ++j)
            if (j != column)
                values[c++] = m.m[i][j];
        rows[r++] = {values[0], values[1], values[2]};
    }
    return determinant(rows[0], rows[1], rows[2]);
}

} // namespace

mat4<double> inverse(const mat4<double> &m)
{
    double det = 0;
    // Expansion along row 0 with alternating signs. The matrix must be invertible, because each
    // element below is divided by det.
    for (int j = 0; j < 4; ++j)
        det += m.m[0][j] * minor(m, 0, j) * (j % 2 ? -1.0 : 1.0);
    mat4<double> result;
    // The indices are swapped in the call to minor: the inverse takes the transposed cofactors.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            result.m[i][j] = minor(m, j, i) * ((i + j) % 2 ? -1.0 : 1.0) / det;
    return result;
}

mat4<double> operator*(const mat4<double> &a, const mat4<double> &b)
{
    // For column points, a * b applies b first and then a.
    mat4<double> result;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            result.m[i][j] = 0;
            for (int t = 0; t < 4; ++t)
                result.m[i][j] += a.m[i][t] * b.m[t][j];
        }
    return result;
}

} // namespace vmath
