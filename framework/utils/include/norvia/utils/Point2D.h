#pragma once
// A plain point of two coordinates (the MAP file's integer grid uses int).

namespace norvia::utils {

template <class T>
struct Point2D
{
    constexpr Point2D() = default;
    constexpr Point2D(T px, T py) : x(px), y(py) {}

    constexpr bool operator==(const Point2D &other) const { return x == other.x && y == other.y; }
    constexpr bool operator!=(const Point2D &other) const { return !(*this == other); }

    T x{};
    T y{};
};

} // namespace norvia::utils
