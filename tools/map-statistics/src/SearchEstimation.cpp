/*
 * Times cursor searches over fixed windows of a file's spatial index. estimateSearchSpeed scales a
 * window to the file's bounds, repeats the search and feeds the durations to update, which keeps
 * the extremes, the sum and the count that the averages are built from. A window yields a record
 * only if its searches agree on the number of hits.
 */
#include "SearchEstimation.h"

#include <norvia/geometry/Transform.h>
#include <norvia/mimap/SpatialFile.h>

#include <QDebug>
#include <QElapsedTimer>

namespace norvia::dunmore {

using mimap::Bounds;
using mimap::SpatialIndex;

void SearchEstimation::update(uint64_t nanoseconds, uint64_t resultCount)
{
    minimum = std::min(minimum, nanoseconds);
    maximum = std::max(maximum, nanoseconds);
    total += nanoseconds;
    ++count;
    results = resultCount;
}

namespace {
// Corners are fractions of the file's bounds, from 0 to 1, which toFile maps to file coordinates.
struct Window
{
    const char *name;
    double x0, y0, x1, y1;
    int repetitions;
};
const Window windows[] = {
    {"CentralArea", 0.4, 0.4, 0.6, 0.6, 5},     {"CentralPoint", 0.4999, 0.4999, 0.5001, 0.5001, 5},
    {"TopLeft", 0.1, 0.1, 0.4, 0.4, 5},         {"BottomLeft", 0.1, 0.6, 0.4, 0.9, 5},
    {"TopRight", 0.6, 0.1, 0.9, 0.4, 5},        {"BottomRight", 0.6, 0.6, 0.9, 0.9, 5},
};
} // namespace

std::vector<SearchEstimation> estimateSearchSpeed(mimap::SpatialFile &file, const QString &path)
{
    std::vector<SearchEstimation> out;
    SpatialIndex *index = file.spatialIndex();
    if (!index)
        return out;
    const Bounds<int> all = file.maxMBR();
    // An untimed pass over the whole index, so the cost of a first walk stays out of the timings
    // below.
    for (SpatialIndex::Cursor warmUp(*index, all, &SpatialIndex::Cursor::isAny); warmUp.moveNext();) {
    }
    const QTransform toFile = geometry::rectToRectTransform(
        QRectF(0, 0, 1, 1), QRectF(all.xmin, all.ymin, double(all.xmax) - all.xmin + 1, double(all.ymax) - all.ymin + 1));
    for (const Window &w : windows) {
        SearchEstimation record;
        const QRect r = toFile.mapRect(QRectF(w.x0, w.y0, w.x1 - w.x0, w.y1 - w.y0)).toAlignedRect();
        // toAlignedRect rounds outwards, and the right and bottom of a QRect are inclusive: left
        // 400 with width 200 ends at 599.
        const Bounds<int> search{r.left(), r.top(), r.right(), r.bottom()};
        bool consistent = true;
        for (int i = 0; i < w.repetitions && consistent; ++i) {
            QElapsedTimer timer;
            timer.start();
            // Starts at 1 for the final moveNext, which returns false, so calls - 1 is the number
            // of hits.
            uint64_t calls = 1;
            for (SpatialIndex::Cursor cursor(*index, search, {}); cursor.moveNext();)
                ++calls;
            const uint64_t elapsed = uint64_t(timer.nsecsElapsed());
            timer.invalidate();
            if (record.count > 0 && calls - 1 != record.results) {
                qInfo() << "Results inconsistency";
                consistent = false;
            } else {
                record.update(elapsed, calls - 1);
            }
        }
        if (!consistent)
            continue;
        record.filePath = path;
        record.windowName = QString::fromLatin1(w.name);
        out.push_back(record);
    }
    return out;
}

} // namespace norvia::dunmore
