#pragma once
// The value records of the drawing library's interface: plain consecutive
// numbers, no other members, passed across the interface as they are.

namespace vmath {

template <typename T>
struct vec2
{
    T x = 0;
    T y = 0;
};

template <typename T>
struct vec3
{
    T x = 0;
    T y = 0;
    T z = 0;
};

// Four rows of four values, row 0 first.
template <typename T>
struct mat4
{
    T m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
};

} // namespace vmath
