#pragma once
// Timed window searches through the spatial index of one MAP file.

#include <QString>

#include <cstdint>
#include <limits>
#include <vector>

namespace norvia::mimap {
class SpatialFile;
}

namespace norvia::dunmore {

struct SearchEstimation
{
    QString filePath;
    QString windowName;
    uint64_t minimum = std::numeric_limits<uint64_t>::max();
    uint64_t maximum = 0;
    uint64_t total = 0;
    uint64_t count = 0;
    uint64_t results = 0;

    void update(uint64_t nanoseconds, uint64_t resultCount);
    double minimalMs() const { return minimum / 1e6; }
    double maximalMs() const { return maximum / 1e6; }
    double averageMs() const { return total / (count * 1e6); }
    // Leaves out the fastest and the slowest search.
    double meanMs() const { return count > 2 ? (total - minimum - maximum) / ((count - 2) * 1e6) : averageMs(); }
};

// Six fixed windows, five searches each; a window whose result counts differ is dropped.
std::vector<SearchEstimation> estimateSearchSpeed(mimap::SpatialFile &file, const QString &path);

} // namespace norvia::dunmore
