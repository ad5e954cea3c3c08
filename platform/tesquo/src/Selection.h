#pragma once
// Selecting a drawing's entities under a region: each layer of the dataset
// is read again (the entities read at opening keep no fields), every
// feature whose geometry, projected along the region's normal, meets the
// region goes to the caller's callbacks.

#include <tesquo/DwgDgn.h>

#include <gdal.h>

namespace tesquo {

// 0 failure (the current error says why, or the callbacks stopped it), 2
// nothing selected, 1 otherwise.
int selectEntities(GDALDatasetH dataset, const vmath::vec3<double> *region, int count,
                   DwgDgn::FeatureServices *services);

} // namespace tesquo
