#pragma once
// Rows of a test layer "many" (fid, name, value, geometry) as GDAL reads them
// and as the provider gives them, to compare the two.

#include <norvia/dp/Feature.h>
#include <norvia/geometry/Geometry.h>
#include <norvia/geometry/GeometryFactory.h>
#include <norvia/handles/Handles.h>

#include <QRectF>
#include <QString>

#include <gdal.h>
#include <ogr_api.h>

#include <tuple>
#include <vector>

namespace norvia::testing {

// fid, name, value and the geometry's WKB (empty without one).
using ManyRow = std::tuple<qlonglong, QString, double, QByteArray>;

// In GDAL's order; within the window when one is given.
inline std::vector<ManyRow> gdalManyRows(const QString &file, const QRectF &window = QRectF())
{
    std::vector<ManyRow> rows;
    const handles::GdalDataset dataset(GDALOpenEx(file.toUtf8().constData(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr));
    OGRLayerH layer = dataset ? GDALDatasetGetLayerByName(dataset.get(), "many") : nullptr;
    if (!layer)
        return rows;
    if (!window.isNull())
        OGR_L_SetSpatialFilterRect(layer, window.left(), window.top(), window.right(), window.bottom());
    while (const handles::OgrFeature feature{OGR_L_GetNextFeature(layer)}) {
        QByteArray wkb;
        if (OGRGeometryH geometry = OGR_F_GetGeometryRef(feature.get())) {
            wkb.resize(OGR_G_WkbSize(geometry));
            OGR_G_ExportToIsoWkb(geometry, wkbNDR, reinterpret_cast<unsigned char *>(wkb.data()));
        }
        rows.emplace_back(OGR_F_GetFID(feature.get()), QString::fromUtf8(OGR_F_GetFieldAsString(feature.get(), 0)),
                          OGR_F_GetFieldAsDouble(feature.get(), 1), wkb);
    }
    return rows;
}

inline ManyRow ourManyRow(const dp::Feature &feature)
{
    const dp::TableSchema &schema = feature.schema();
    QByteArray wkb;
    for (const QVariant &value : feature.values())
        if (const auto *shape = dynamic_cast<const geometry::Geometry *>(value.value<serialization::SerializablePtr>().get()))
            wkb = geometry::GeometryFactory::toWkb(*shape);
    return {feature.id().toLongLong(), feature.getAttribute(schema.indexOf(QStringLiteral("name"))).toString(),
            feature.getAttribute(schema.indexOf(QStringLiteral("value"))).toDouble(), wkb};
}

} // namespace norvia::testing
