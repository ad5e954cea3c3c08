#pragma once
// How the integer grid of a MAP file turns into coordinates for the objects a
// reader takes from it. SpatialFile converts with its header until a reader
// installs its own (the object access layer installs its store grid, which
// rounds to the grid's decimal steps); the file's own int2Orvex keeps
// answering from the header, for bounds and filters.

#include <norvia/mimap/Types.h>

#include <QPointF>

namespace norvia::mimap {

// Each of n points through a one-point conversion `convert(in, out)`.
template <class Convert>
void convertEach(const Point2D<int> *in, int n, QPointF *out, const Convert &convert)
{
    for (int i = 0; i < n; ++i) {
        Point2D<double> p;
        convert(in[i], p);
        out[i] = {p.x, p.y};
    }
}

class GridConversion
{
public:
    virtual ~GridConversion() = default;
    // 0, or -1 when there is nothing to convert with.
    virtual int toOrvex(const Point2D<int> &p, Point2D<double> &out) const = 0;
    virtual int toOrvexDist(int dx, int dy, double &x, double &y) const = 0;
    // n points at once, each as toOrvex gives it.
    virtual void toOrvexMany(const Point2D<int> *in, int n, QPointF *out) const
    {
        convertEach(in, n, out, [this](const Point2D<int> &p, Point2D<double> &o) { toOrvex(p, o); });
    }
};

} // namespace norvia::mimap
