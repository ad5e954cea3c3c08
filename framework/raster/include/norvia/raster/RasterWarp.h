#pragma once
// Warping a raster by control points into a new file, through GDAL's warp
// utility with the options gdalwarp takes for the same job, and what GDAL
// offers for it: the drivers that create files, the GeoTIFF compressions,
// the resampling methods (numbered as GDALResampleAlg) and the transforms
// (polynomials of order 1 to 3, the thin-plate spline).

#include <norvia/dp/BindingDefinition.h>

#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>

namespace norvia::concurrent {
class ProgressHandler;
}

namespace norvia::raster {

// Short driver name to its long name, of every raster driver that creates files.
QMap<QString, QString> availableFormats();
// The COMPRESS values of GDAL's GeoTIFF driver.
QStringList availableCompression();
// GDALResampleAlg's number to the name gdalwarp's -r takes.
QMap<int, QString> availableResampleMethodsExtended();
// 1, 2, 3: polynomials of that order; ThinPlateSpline.
QMap<int, QString> availableTransformMethods();

inline constexpr int ThinPlateSpline = -1;

class TransformAlgorithm
{
public:
    explicit TransformAlgorithm(int method) : m_method(method) {}

    void setResampling(int method) { m_resampling = method; }
    void setCompression(const QString &compression) { m_compression = compression; }
    void setOutputFormat(const QString &driver) { m_format = driver; }
    void setPoints(const QVector<dp::ControlPoint> &points) { m_points = points; }
    void setCoordSystem(const cs::CoordSystemPtr &system) { m_system = system; }

    // Writes the warped input to output. An output that is the input
    // itself is refused before anything is read; GDAL's failures throw
    // std::runtime_error with its message, a cancel through the handler too.
    void run(const QString &input, const QString &output,
             const std::shared_ptr<concurrent::ProgressHandler> &progress) const;

private:
    int m_method;
    int m_resampling = 0;
    QString m_compression;
    QString m_format = QStringLiteral("GTiff");
    QVector<dp::ControlPoint> m_points;
    cs::CoordSystemPtr m_system;
};

class TransformAlgorithmFactory
{
public:
    // Null for a method availableTransformMethods() does not list.
    static std::unique_ptr<TransformAlgorithm> create(int method);
};

} // namespace norvia::raster
