#include <norvia/map/MapStoreGrid.h>

#include <norvia/mimap/SpatialFile.h>

#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace norvia::map {

namespace {

constexpr int GridLimit = 1000000000;

double decimalStep(double scale) { return std::pow(10.0, std::round(std::log10(scale))); }

int toGrid(double c, double origin, double scale, bool reversed)
{
    const double v = (reversed ? origin - c : c - origin) * scale;
    if (v > 1e9)
        return GridLimit;
    if (v <= -1e9)
        return -GridLimit;
    return int(std::round(v));
}

struct LibraryRound
{
    static double round(double v) { return std::round(v); }
};

// std::round inlined: halves away from zero, the sign kept (-0.4 gives -0).
// Below 2^52 the truncation and the difference are exact; from there on every
// double is whole already, and NaN and infinities come back as they are.
struct InlineRound
{
    static double round(double v)
    {
        const double a = std::fabs(v);
        if (!(a < 4503599627370496.0))
            return v;
        double t = double(int64_t(a));
        if (a - t >= 0.5)
            t += 1.0;
        return std::copysign(t, v);
    }
};

template <class Round>
double roundTo(double v, double q)
{
    return Round::round(v * q) / q;
}

// The coarsest decimal value near v (step p of a grid of scale s around
// origin o) that still lands on grid integer n.
template <class Round>
double neat(double v, double p, double s, double o, int n)
{
    if (p <= 0)
        return v;
    const auto fits = [&](double r) {
        const double g = Round::round((r - o) * s);
        return g == double(n) || g == -double(n);
    };
    if (p > s) {
        const double r = roundTo<Round>(v, p / 5);
        return fits(r) ? r : roundTo<Round>(v, p);
    }
    double r = roundTo<Round>(v, p);
    if (p >= s || fits(r))
        return r;
    r = roundTo<Round>(v, 2 * p);
    if (2 * p >= s || fits(r))
        return r;
    return roundTo<Round>(v, 10 * p);
}

template <class Round>
double gridToOrvex(int n, double origin, double scale, bool reversed, double step)
{
    const double c = reversed ? origin - n / scale : origin + n / scale;
    return (n == GridLimit || n == -GridLimit) ? c : neat<Round>(c, step, scale, origin, n);
}

// gridToOrvex for a step equal to the scale, where neat() is roundTo(c, step).
inline double onOwnStep(int n, double origin, double scale, bool reversed)
{
    const double c = reversed ? origin - n / scale : origin + n / scale;
    return (n == GridLimit || n == -GridLimit) ? c : roundTo<InlineRound>(c, scale);
}

#if defined(__SSE2__)
// mask ? a : b, lane by lane.
inline __m128d select(__m128d mask, __m128d a, __m128d b)
{
    return _mm_or_pd(_mm_and_pd(mask, a), _mm_andnot_pd(mask, b));
}

// onOwnStep of both axes at once, x and y in the halves of one register:
// half the divisions, which bound the loop of one value at a time. The same
// operations in the same order, so the same bits: origin - q is origin + -q,
// and InlineRound's truncation is the floor of |v| taken by adding and
// removing 2^52, exact below 2^52.
void onOwnStepMany(const mimap::Point2D<int> *in, int n, QPointF *out, __m128d origin, __m128d scale,
                   __m128d direction)
{
    const __m128d signBit = _mm_set1_pd(-0.0);
    const __m128d whole = _mm_set1_pd(4503599627370496.0);
    const __m128d one = _mm_set1_pd(1.0);
    const __m128d half = _mm_set1_pd(0.5);
    const __m128i limit = _mm_set1_epi32(GridLimit);
    const __m128i negativeLimit = _mm_set1_epi32(-GridLimit);
    for (int i = 0; i < n; ++i) {
        const __m128i grid = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(in + i));
        const __m128d c = _mm_add_pd(origin, _mm_mul_pd(_mm_div_pd(_mm_cvtepi32_pd(grid), scale), direction));
        const __m128d v = _mm_mul_pd(c, scale);
        const __m128d a = _mm_andnot_pd(signBit, v);
        __m128d t = _mm_sub_pd(_mm_add_pd(a, whole), whole);
        t = _mm_sub_pd(t, _mm_and_pd(_mm_cmpgt_pd(t, a), one));
        t = _mm_add_pd(t, _mm_and_pd(_mm_cmpge_pd(_mm_sub_pd(a, t), half), one));
        // NaN and infinities compare not less, and stay as they are.
        const __m128d rounded = select(_mm_cmpnlt_pd(a, whole), v, _mm_or_pd(t, _mm_and_pd(signBit, v)));
        const __m128i atLimit = _mm_or_si128(_mm_cmpeq_epi32(grid, limit), _mm_cmpeq_epi32(grid, negativeLimit));
        const __m128d limitLanes = _mm_castsi128_pd(_mm_unpacklo_epi32(atLimit, atLimit));
        _mm_storeu_pd(reinterpret_cast<double *>(out + i), select(limitLanes, c, _mm_div_pd(rounded, scale)));
    }
}
#endif

} // namespace

MapStoreGrid::MapStoreGrid(const mimap::SpatialFile &file) : MapStoreGrid(file.headerBlock()) {}

MapStoreGrid::MapStoreGrid(const mimap::HeaderBlock *header) : geometry::StoreGridInt(QPointF(), {1.0, 1.0})
{
    if (!header)
        return;
    const int q = header->originQuadrant;
    m_scaleX = header->xScale;
    m_scaleY = header->yScale;
    m_axisFlags = uint8_t(((q == 0 || q == 2 || q == 3) ? 1 : 0) | ((q == 0 || q == 3 || q == 4) ? 2 : 0));
    m_originX = -header->xDisplacement / m_scaleX;
    m_originY = -header->yDisplacement / m_scaleY;
    m_stepX = decimalStep(m_scaleX);
    m_stepY = decimalStep(m_scaleY);
}

void MapStoreGrid::orvex2Int(double x, double y, int &ix, int &iy) const
{
    ix = toGrid(x, m_originX, m_scaleX, m_axisFlags & 1);
    iy = toGrid(y, m_originY, m_scaleY, m_axisFlags & 2);
}

utils::Point2D<int> MapStoreGrid::to(const QPointF &point) const
{
    utils::Point2D<int> p;
    orvex2Int(point.x(), point.y(), p.x, p.y);
    return p;
}

void MapStoreGrid::int2Orvex(int ix, int iy, double &x, double &y) const
{
    x = gridToOrvex<LibraryRound>(ix, m_originX, m_scaleX, m_axisFlags & 1, m_stepX);
    y = gridToOrvex<LibraryRound>(iy, m_originY, m_scaleY, m_axisFlags & 2, m_stepY);
}

void MapStoreGrid::toOrvexMany(const mimap::Point2D<int> *in, int n, QPointF *out) const
{
    const bool reversedX = m_axisFlags & 1;
    const bool reversedY = m_axisFlags & 2;
    // For a power-of-ten scale (what GDAL writes) the step is the scale and
    // neat() a single rounding to it: done inline, a call per value cost as
    // much as the rest of the read's conversion.
    if (m_stepX > 0 && m_stepX == m_scaleX && m_stepY > 0 && m_stepY == m_scaleY) {
#if defined(__SSE2__)
        static_assert(sizeof(QPointF) == 2 * sizeof(double) && sizeof(mimap::Point2D<int>) == 2 * sizeof(int));
        onOwnStepMany(in, n, out, _mm_set_pd(m_originY, m_originX), _mm_set_pd(m_scaleY, m_scaleX),
                      _mm_set_pd(reversedY ? -1.0 : 1.0, reversedX ? -1.0 : 1.0));
#else
        for (int i = 0; i < n; ++i)
            out[i] = {onOwnStep(in[i].x, m_originX, m_scaleX, reversedX), onOwnStep(in[i].y, m_originY, m_scaleY, reversedY)};
#endif
        return;
    }
    for (int i = 0; i < n; ++i)
        out[i] = {gridToOrvex<InlineRound>(in[i].x, m_originX, m_scaleX, reversedX, m_stepX),
                  gridToOrvex<InlineRound>(in[i].y, m_originY, m_scaleY, reversedY, m_stepY)};
}

QPointF MapStoreGrid::from(const utils::Point2D<int> &point) const
{
    double x = 0;
    double y = 0;
    int2Orvex(point.x, point.y, x, y);
    return {x, y};
}

void MapStoreGrid::int2OrvexDist(int ix, int iy, double &dx, double &dy) const
{
    dx = neat<LibraryRound>(ix / m_scaleX, m_stepX, m_scaleX, 0, ix);
    dy = neat<LibraryRound>(iy / m_scaleY, m_stepY, m_scaleY, 0, iy);
}

int MapStoreGrid::toOrvex(const mimap::Point2D<int> &p, mimap::Point2D<double> &out) const
{
    int2Orvex(p.x, p.y, out.x, out.y);
    return 0;
}

int MapStoreGrid::toOrvexDist(int dx, int dy, double &x, double &y) const
{
    int2OrvexDist(dx, dy, x, y);
    return 0;
}

} // namespace norvia::map
