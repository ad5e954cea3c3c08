#pragma once
// OGR features made again from the rows of a layer's Arrow stream: its FID,
// its fields and its geometry, as the layer's own reading gives them, so that
// a driver whose stream reads faster than its features (GeoPackage) hands
// over whole batches and the features are made on other threads.

#include <ogr_api.h>
#include <ogr_recordbatch.h>

#include <functional>
#include <memory>
#include <vector>

namespace norvia::ogr_arrow {

class FeatureMaker
{
public:
    // Null when a column of the stream is of a kind this does not read, or
    // a field of the layer has no column: such a layer is read feature by feature.
    static std::unique_ptr<FeatureMaker> forStream(OGRFeatureDefnH definition, const ArrowSchema &schema);

    // Each row of the batch as a feature, in order; the feature is the visitor's to use until it returns.
    void visitRows(const ArrowArray &batch, const std::function<void(OGRFeatureH)> &visit) const;

private:
    enum class Kind { Int8, Int16, Int32, Int64, Float32, Float64, Text, LargeText, Binary, LargeBinary };
    struct Column
    {
        int child;
        int field; // -1: the FID; -2: the geometry
        Kind kind;
    };
    FeatureMaker() = default;

    OGRFeatureDefnH m_definition = nullptr;
    std::vector<Column> m_columns;
};

} // namespace norvia::ogr_arrow
