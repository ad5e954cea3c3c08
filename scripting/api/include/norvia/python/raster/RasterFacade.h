#pragma once
// What scripts do with raster images: register a file by an affine
// transform or by control points (its TAB file beside it), read the
// registration back, warp it into a new file, and list what warps take.
// Every operation is static; failures are std::runtime_error with the text
// scripts show.

#include <norvia/dp/RasterDataObject.h>
#include <norvia/geometry/CoordSystemFwd.h>

#include <QMap>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QTransform>
#include <QVector>

#include <memory>

namespace norvia::python::raster {

// A control point: the image's pixel and the map's point, numbered and described.
struct PointBinding
{
    QPointF rasterPoint;
    QPointF mapPoint;
    int number = 0;
    QString description;
};

class RasterFacade
{
public:
    // The raster at path, registered or not, in no catalog.
    static std::shared_ptr<dp::DataObject> openRasterFile(const QString &path);

    static void registerAffine(const QString &filepath, const QTransform &transform, const cs::CoordSystemPtr &system,
                               bool fileOverride);
    static void registerPoints(const QString &filepath, const QVector<PointBinding> &points,
                               const cs::CoordSystemPtr &system, bool fileOverride);
    // A ".tab" input warps the raster its TAB file names.
    static void transform(QString inputfile, const QString &outputfile, const QVector<PointBinding> &points,
                          const cs::CoordSystemPtr &system, int method, int resampling, const QString &outputFormat,
                          const QString &compression);

    // Pixel to map; the identity for a raster without a registration.
    static QTransform getTransform(const dp::RasterDataObject &raster);
    static QVector<PointBinding> getGCPs(const dp::RasterDataObject &raster);

    static QMap<QString, QString> availableFormats();
    static QStringList availableCompression();
    static QMap<int, QString> availableResampleMethods();
    static QMap<int, QString> availableTransformMethods();
};

} // namespace norvia::python::raster
