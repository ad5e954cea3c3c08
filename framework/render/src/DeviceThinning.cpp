#include <norvia/render/DeviceThinning.h>

#include <algorithm>
#include <vector>

namespace norvia::render {

DeviceThinning::DeviceThinning(const QTransform &transform, const QRectF &picture) : m_t(transform)
{
    // Strokes reach past a polygon's outline: only polygons this far away are left out.
    const double margin = std::max(picture.width(), picture.height()) / 4;
    if (picture.isValid())
        m_cull = picture.adjusted(-margin, -margin, margin, margin);
}

void DeviceThinning::append(const QPointF *points, int n, bool ring, std::vector<QPointF> &out) const
{
    if (n == 0)
        return;
    constexpr double PixelSquared = 1.0;
    const std::size_t start = out.size();
    QPointF last = map(points[0]);
    out.push_back(last);
    for (int i = 1; i < n - 1; ++i) {
        const QPointF p = map(points[i]);
        const double dx = p.x() - last.x(), dy = p.y() - last.y();
        if (dx * dx + dy * dy < PixelSquared)
            continue;
        out.push_back(p);
        last = p;
    }
    if (n > 1)
        out.push_back(map(points[n - 1]));
    const std::size_t kept = out.size() - start;
    if (ring && kept < 4 && std::size_t(n) > kept) {
        out.resize(start);
        for (int i = 0; i < n; ++i)
            out.push_back(map(points[i]));
    }
}

QPolygonF DeviceThinning::points(const QPointF *points, int n, bool ring) const
{
    // Thinned into a buffer of the thread's: most rings keep a small part of
    // their vertices, and reserving each one's full count made the allocator
    // the larger cost of drawing.
    constexpr std::size_t KeptPoints = std::size_t(1) << 16;
    thread_local std::vector<QPointF> kept;
    kept.clear();
    append(points, n, ring, kept);
    QPolygonF result(int(kept.size()));
    std::copy(kept.begin(), kept.end(), result.begin());
    if (kept.capacity() > KeptPoints)
        std::vector<QPointF>().swap(kept);
    return result;
}

} // namespace norvia::render
