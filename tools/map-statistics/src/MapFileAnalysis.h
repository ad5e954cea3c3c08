#pragma once
// One MAP file: opened with the engine, its index walked depth-first from the
// root, every block checked and measured, the counters written as the row's
// cells, the picture handed to the report stream, the searches timed.

#include "MapVisualization.h"
#include "RectangleUnion.h"

#include <norvia/mimap/SpatialFile.h>

#include <QString>

#include <cstdint>
#include <set>

namespace norvia::dunmore {

class DunmoreStream;

struct AnalysisCounters
{
    uint32_t treeDepth = 0;
    uint32_t indexBlocks = 0;
    uint32_t indexUsedBytes = 0;
    uint32_t indexFreeBytes = 0;
    uint32_t objectBlocks = 0;
    uint32_t objects = 0;
    uint32_t objectUsedBytes = 0;
    uint32_t objectFreeBytes = 0;
    uint32_t clustered[4] = {}; // low, medium, highly, ultra
    double rootFreeFraction = -1.0;
};

// Bytes of an object record of the type code (top bit cleared); 255 for unknown codes.
int objectRecordSize(int typeCode);
// 0 low, 1 medium, 2 highly, 3 ultra: floor(4 e) of the free fraction e, exact.
int clusteringClass(const RectangleUnion &children);

class MapFileAnalysis
{
public:
    // Deeper than any tree the format's header can describe.
    static constexpr int MaxDepth = 255;

    MapFileAnalysis(const QString &path, DunmoreStream &stream);
    bool open(bool quiet);
    void analyse();

    const AnalysisCounters &counters() const { return count; }
    const MapVisualization &visualization() const { return picture; }

private:
    void visitBlock(int offset, int parentLevel);
    void visitIndexBlock(mimap::IndexBlock &block, int level);
    void visitObjectBlock(mimap::ObjectBlock &block, int level);
    QString describeIndexBlock(const mimap::IndexBlock &block, const RectangleUnion &children, int level) const;

    QString path;
    DunmoreStream &stream;
    mimap::SpatialFile file;
    MapVisualization picture;
    AnalysisCounters count;
    mimap::BlockStorage blocks;
    std::set<int> visited;
};

} // namespace norvia::dunmore
