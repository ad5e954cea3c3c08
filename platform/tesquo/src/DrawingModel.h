#pragma once
// One opened drawing: the GDAL dataset and what was read of it at opening
// (extents, units, entities). Opening reads every entity once, so a drawing
// that fails half way fails whole, and neither later questions nor raster
// views on any thread touch the dataset (GDAL's are not thread-safe).

#include "Entities.h"

#include <tesquo/DwgDgn.h>

#include <norvia/handles/Handles.h>

#include <gdal.h>

#include <QString>

#include <optional>
#include <string>

namespace tesquo {

class DrawingModel final : public DwgDgn::Model
{
public:
    // Null, with the current error set, when GDAL refuses the file or one
    // of its entities. memoryName names the /vsimem/ file the model unlinks.
    static DrawingModel *open(const QString &path, const char *const *drivers, const std::string &memoryName);

    void release() override;
    bool getExtents(DwgDgn::Extents3d &extents) override;
    DwgDgn::LinearUnitCode linearUnits() override;
    int selectInRegion(const vmath::vec3<double> *region, int count, DwgDgn::FeatureServices *services) override;
    DwgDgn::RasterView *createRasterView() override;
    void queryCoordSystem(DwgDgn::GeoServices *services) override;

private:
    DrawingModel(GDALDatasetH dataset, const QString &path, const std::string &memoryName);
    ~DrawingModel();
    bool readEntities();

    norvia::handles::GdalDataset m_dataset;
    QString m_path;
    std::string m_memoryName;
    std::optional<DwgDgn::Extents3d> m_extents;
    SharedEntities m_entities;
    DwgDgn::LinearUnitCode m_units = DwgDgn::Units_Unspecified;
};

// The value of $INSUNITS in the HEADER section of a text DXF; unspecified
// when the file has none.
DwgDgn::LinearUnitCode readDxfUnits(const QString &path);

} // namespace tesquo
