/*
 * Ties raster images to map coordinates, by an affine transform or by control points, warps them
 * into new files, and reads an existing binding back. Both ways of registering open the raster,
 * fill a binding, check for a TAB file in the way and only then write. Warping instead passes file
 * names and settings to an algorithm chosen by number. Opening a raster needs a running core, and
 * problems are reported as exceptions.
 */
#include <norvia/python/raster/RasterFacade.h>

#include <norvia/python/core/ShadowIO.h>

#include <norvia/Core.h>
#include <norvia/ServiceLocator.h>
#include <norvia/dp/BindingDefinition.h>
#include <norvia/dp/TabFileParser.h>
#include <norvia/raster/RasterTabFile.h>
#include <norvia/raster/RasterWarp.h>

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QReadLocker>

#include <cmath>
#include <stdexcept>

namespace norvia::python::raster {

namespace {

std::runtime_error failure(const QString &text) { return std::runtime_error(text.toStdString()); }

// Accepts only a transform that maps pixels to the map and back. A scale of 0 in x, for instance,
// squeezes the image to a line and has no inverse. The offsets do not decide whether an affine
// matrix can be inverted, so NaN or infinity in them has to be caught by the loop.
bool isValidTransform(const QTransform &transform)
{
    const double parts[] = {transform.m11(), transform.m12(), transform.m21(), transform.m22(), transform.dx(),
                            transform.dy()};
    for (double part : parts)
        if (!std::isfinite(part))
            return false;
    return transform.isAffine() && transform.isInvertible();
}

// Stops at anything that opens as another kind of data object, and also at a null result, since
// the cast then gives null as well.
std::shared_ptr<dp::RasterDataObject> rasterAt(const QString &path)
{
    auto raster = std::dynamic_pointer_cast<dp::RasterDataObject>(RasterFacade::openRasterFile(path));
    if (!raster)
        throw failure(QStringLiteral("Not a supported raster"));
    return raster;
}

// The TAB file a registration writes may replace an old one only when asked.
void checkOutput(const QString &path, bool fileOverride)
{
    // Only the last suffix is replaced: map.v2.tif leads to map.v2.tab in the folder of the image.
    const QFileInfo image(path);
    const QFileInfo tab(image.dir().absoluteFilePath(image.completeBaseName() + QStringLiteral(".tab")));
    if (tab.exists() && !fileOverride)
        throw failure(QStringLiteral("File '%1' exists").arg(tab.absoluteFilePath()));
}

void save(const std::shared_ptr<dp::RasterDataObject> &raster, const std::shared_ptr<dp::BindingDefinition> &binding,
          const QString &path)
{
    const dp::RasterWrapper registered(raster, binding);
    norvia::raster::writeRasterTabFile(registered, path);
}

QVector<dp::ControlPoint> controlPointsOf(const QVector<PointBinding> &points)
{
    QVector<dp::ControlPoint> list;
    for (const PointBinding &point : points)
        list.append({point.rasterPoint, point.mapPoint});
    return list;
}

} // namespace

// The lock is held for the lookup of the core alone, so the raster is not opened under it.
std::shared_ptr<dp::DataObject> RasterFacade::openRasterFile(const QString &path)
{
    Core *core = nullptr;
    {
        QReadLocker lock(&serviceLocator.lock());
        core = serviceLocator.get<Core>();
    }
    if (!core)
        throw failure(QStringLiteral("Norvia is not initialized"));
    return core::ShadowIO(core).open(QJsonObject{{QStringLiteral("src"), path}}, true);
}

// The transform is tested before the file is touched, and an existing TAB file is checked for
// after the binding is complete, right before writing. A failure in any of these steps leaves the
// disk unchanged.
void RasterFacade::registerAffine(const QString &filepath, const QTransform &transform,
                                  const cs::CoordSystemPtr &system, bool fileOverride)
{
    if (!isValidTransform(transform))
        throw failure(QStringLiteral("Transform is not resolvable"));
    const auto raster = rasterAt(filepath);
    auto binding = std::make_shared<dp::BindingDefinition>();
    binding->setTransform(transform);
    const QSizeF size = raster->size();
    QVector<dp::ControlPoint> corners;
    // The corners are stored as control points that agree with the transform. For a raster of 200
    // by 100 pixels, a scale of 2 and offsets of 10 and 20, the pixel (200, 100) goes to (410,
    // 220).
    for (const QPointF &pixel : {QPointF(0, 0), QPointF(size.width(), 0), QPointF(size.width(), size.height()),
                                 QPointF(0, size.height())})
        corners.append({pixel, transform.map(pixel)});
    binding->setControlPoints(corners);
    binding->setCoordSystem(system);
    checkOutput(filepath, fileOverride);
    save(raster, binding, filepath);
}

void RasterFacade::registerPoints(const QString &filepath, const QVector<PointBinding> &points,
                                  const cs::CoordSystemPtr &system, bool fileOverride)
{
    // An affine transform has six unknowns and a point supplies two equations, so three points are
    // the fewest that can determine it.
    if (points.size() < 3)
        throw failure(QStringLiteral("Not enough points"));
    const auto raster = rasterAt(filepath);
    auto binding = std::make_shared<dp::BindingDefinition>();
    binding->setControlPoints(controlPointsOf(points));
    binding->setCoordSystem(system);
    checkOutput(filepath, fileOverride);
    save(raster, binding, filepath);
}

// Here the image is resampled into a new file, while the two functions above only describe where
// the existing one lies.
void RasterFacade::transform(QString inputfile, const QString &outputfile, const QVector<PointBinding> &points,
                             const cs::CoordSystemPtr &system, int method, int resampling, const QString &outputFormat,
                             const QString &compression)
{
    // A TAB file only describes an image, so the input is replaced by the image file it refers to.
    // This is why inputfile is taken by value.
    if (inputfile.endsWith(QLatin1String(".tab"))) {
        dp::TabFileParser tab;
        if (!tab.parse(inputfile))
            throw failure(QStringLiteral("Not a TAB file: %1").arg(inputfile));
        inputfile = tab.externalFile().absoluteFilePath();
    }
    auto algorithm = norvia::raster::TransformAlgorithmFactory::create(method);
    if (!algorithm)
        throw failure(QStringLiteral("Unknown transform method %1").arg(method));
    // All settings have to be in place before run, which does the work with them.
    algorithm->setResampling(resampling);
    algorithm->setCompression(compression);
    algorithm->setOutputFormat(outputFormat);
    algorithm->setPoints(controlPointsOf(points));
    algorithm->setCoordSystem(system);
    algorithm->run(inputfile, outputfile, nullptr);
}

// A raster without a binding gives the identity, which looks the same as a binding that holds the
// identity.
QTransform RasterFacade::getTransform(const dp::RasterDataObject &raster)
{
    const auto binding = raster.bindingDefinition();
    return binding ? binding->transform() : QTransform();
}

QVector<PointBinding> RasterFacade::getGCPs(const dp::RasterDataObject &raster)
{
    QVector<PointBinding> points;
    const auto binding = raster.bindingDefinition();
    if (!binding)
        return points;
    // Points are numbered from 1 in the order of the binding: size() is read before the append, so
    // the first point gets 0 + 1. The last field is left empty.
    for (const dp::ControlPoint &point : binding->controlPoints())
        points.append({point.pixel, point.map, points.size() + 1, {}});
    return points;
}

QMap<QString, QString> RasterFacade::availableFormats() { return norvia::raster::availableFormats(); }
QStringList RasterFacade::availableCompression() { return norvia::raster::availableCompression(); }
QMap<int, QString> RasterFacade::availableResampleMethods()
{
    return norvia::raster::availableResampleMethodsExtended();
}
QMap<int, QString> RasterFacade::availableTransformMethods() { return norvia::raster::availableTransformMethods(); }

} // namespace norvia::python::raster
