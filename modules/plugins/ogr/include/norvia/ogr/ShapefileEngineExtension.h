#pragma once
// Maps shapefile tables into the SQL engine through SpatiaLite's
// "VirtualShape" module, which reads the ".shp" set itself: arguments are
// the path without suffix, the codec name (handed to iconv) and the EPSG code
// (-1: no SRID). VirtualShape numbers rows from 1 and names its geometry
// column "Geometry"; the layout tells the engine so.

#include <norvia/ogr/OgrExport.h>

#include <norvia/engine/EngineExtension.h>

namespace norvia {

class NORVIA_OGR_EXPORT ShapefileEngineExtension : public EngineExtension
{
    Q_OBJECT
public:
    using EngineExtension::EngineExtension;

    // Empty (args untouched) for anything but a shapefile table over an existing ".shp".
    QString acceptingModule(const dp::DataObject &object, QList<QVariant> &args) override;
    engine::TableLayout tableLayout(const dp::DataObject &object) const override;
};

} // namespace norvia
