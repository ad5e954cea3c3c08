#include <norvia/raster/GdalRaster.h>

#include <norvia/cs/OrvexFactory.h>
#include <norvia/handles/Handles.h>
#include <norvia/render/GdalImage.h>
#include <norvia/render/MapContext.h>
#include <norvia/Logger.h>

#include <gdal.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QRegularExpression>

#include <cmath>

namespace norvia::raster {

namespace {

const QStringList WorldFileSuffixes = {"wld", "tfw", "tifw", "pgw", "pngw", "jgw", "jpgw", "jpegw", "bpw", "bmpw",
                                       "gfw", "gifw", "j2w"};

handles::GdalDataset openReadOnly(const QString &path)
{
    return handles::GdalDataset(GDALOpen(path.toUtf8().constData(), GA_ReadOnly));
}

// The file GDAL took the georeference from, among the files it lists.
QString bindPointsFile(GDALDatasetH dataset, const QString &path)
{
    const handles::CplStringList files(GDALGetFileList(dataset));
    QString world;
    for (char **file = files.get(); file && *file; ++file) {
        const QString name = QString::fromUtf8(*file);
        const QString suffix = QFileInfo(name).suffix().toLower();
        if (suffix == QLatin1String("tab"))
            return name;
        if (world.isEmpty() && WorldFileSuffixes.contains(suffix))
            world = name;
    }
    return world.isEmpty() ? path : world;
}

cs::CoordSystemPtr systemFromWkt(const char *wkt)
{
    if (!wkt || !*wkt)
        return nullptr;
    const auto factory = cs::OrvexFactory::defaultOrvexFactory();
    if (!factory)
        return nullptr;
    try {
        return factory->createFromWkt(QString::fromUtf8(wkt));
    } catch (const std::exception &e) {
        LOG_WARNING("Coordinate system of a raster not understood: %s", e.what());
        return nullptr;
    }
}

// The control points of a TAB file: GDAL reports only the transform they
// fit when they fit one. Lines "(x,y) (column,row) Label ...".
QVector<dp::ControlPoint> tabFilePoints(const QString &tabFile)
{
    QVector<dp::ControlPoint> points;
    QFile file(tabFile);
    if (QFileInfo(tabFile).suffix().toLower() != QLatin1String("tab") || !file.open(QIODevice::ReadOnly))
        return points;
    static const QRegularExpression point(QStringLiteral(
        R"(^\s*\(\s*([-+0-9.eE]+)\s*,\s*([-+0-9.eE]+)\s*\)\s*\(\s*([-+0-9.eE]+)\s*,\s*([-+0-9.eE]+)\s*\))"));
    while (!file.atEnd()) {
        const QRegularExpressionMatch match = point.match(QString::fromLatin1(file.readLine()));
        if (match.hasMatch())
            points.append({QPointF(match.captured(3).toDouble(), match.captured(4).toDouble()),
                           QPointF(match.captured(1).toDouble(), match.captured(2).toDouble())});
    }
    return points.size() >= 3 ? points : QVector<dp::ControlPoint>();
}

} // namespace

dp::BindingDefinitionPtr readGdalBinding(GDALDatasetH dataset, const QString &path, dp::DataObjectDefinitionPtr object)
{
    auto binding = std::make_shared<dp::BindingDefinition>(std::move(object));
    double geo[6];
    if (GDALGetGeoTransform(dataset, geo) == CE_None) {
        // A dataset without georeference reports the identity grid: no transform.
        const bool identity = geo[0] == 0 && geo[1] == 1 && geo[2] == 0 && geo[3] == 0 && geo[4] == 0 && geo[5] == 1;
        if (!identity) {
            binding->setTransform(QTransform(geo[1], geo[4], geo[2], geo[5], geo[0], geo[3]));
            binding->setSourceFileOfBindPoints(bindPointsFile(dataset, path));
            binding->setControlPoints(tabFilePoints(binding->sourceFileOfBindPoints()));
            binding->setCoordSystem(systemFromWkt(GDALGetProjectionRef(dataset)));
        }
    } else if (GDALGetGCPCount(dataset) >= 3
               && GDALGCPsToGeoTransform(GDALGetGCPCount(dataset), GDALGetGCPs(dataset), geo, TRUE)) {
        binding->setTransform(QTransform(geo[1], geo[4], geo[2], geo[5], geo[0], geo[3]));
        QVector<dp::ControlPoint> points;
        const GDAL_GCP *gcps = GDALGetGCPs(dataset);
        for (int i = 0; i < GDALGetGCPCount(dataset); ++i)
            points.append({QPointF(gcps[i].dfGCPPixel, gcps[i].dfGCPLine), QPointF(gcps[i].dfGCPX, gcps[i].dfGCPY)});
        binding->setControlPoints(points);
        binding->setSourceFileOfBindPoints(bindPointsFile(dataset, path));
        binding->setCoordSystem(systemFromWkt(GDALGetGCPProjection(dataset)));
    }
    return binding;
}

GdalRaster::GdalRaster(std::shared_ptr<dp::DataSource> source, const QString &path, const QSize &size,
                       dp::BindingDefinitionPtr binding)
    : dp::RasterDataObject(std::move(source)), m_path(path), m_size(size), m_binding(std::move(binding))
{
}

dp::DataObjectDefinitionPtr GdalRaster::definition() const
{
    const auto source = originalSource();
    return source ? source->preferredObjectDefinition() : nullptr;
}

QString GdalRaster::defaultName_impl() const
{
    const auto named = std::dynamic_pointer_cast<const dp::NamedObjectDefinition>(definition());
    return named ? named->name() : QFileInfo(m_path).completeBaseName();
}

QString gdalConnectionOfUrl(const QUrl &url)
{
    if (url.scheme() != QLatin1String("data"))
        return {};
    return url.path(QUrl::FullyDecoded);
}

GdalRasterSource::GdalRasterSource(dp::DataProvider *provider, std::shared_ptr<dp::FileDefinition> definition)
    : GdalRasterSource(provider, definition, definition->fileInfo().absoluteFilePath(),
                       definition->fileInfo().completeBaseName())
{
}

GdalRasterSource::GdalRasterSource(dp::DataProvider *provider, dp::DataSourceDefinitionPtr definition,
                                   const QString &connection, const QString &name)
    : dp::DataSource(provider), m_definition(std::move(definition)), m_connection(connection),
      m_object(std::make_shared<dp::NamedObjectDefinition>(name))
{
}

dp::DataObjectPtr GdalRasterSource::openDataObject_impl(const dp::DataObjectDefinitionPtr &)
{
    const QString &path = m_connection;
    const handles::GdalDataset dataset = openReadOnly(path);
    if (!dataset)
        throw std::runtime_error(QCoreApplication::translate("GdalDataProvider", "Не могу открыть растр %1\n%2")
                                     .arg(path, QString::fromUtf8(CPLGetLastErrorMsg()))
                                     .toStdString());
    const QSize size(GDALGetRasterXSize(dataset.get()), GDALGetRasterYSize(dataset.get()));
    return std::make_shared<GdalRaster>(shared_from_this(), path, size, readGdalBinding(dataset.get(), path, m_object));
}

const QString GdalDataProvider::Id = QStringLiteral("GdalDataProvider");

QString GdalDataProvider::displayDescription() const { return tr("Растровые файлы (GDAL)"); }

dp::FileCategoriesList GdalDataProvider::fileTypeCategories() const
{
    auto prototype = std::make_shared<dp::FileDefinition>(QString(), dp::Access_ReadOnly);
    return {dp::FileCategory({"tif", "tiff", "png", "jpg", "jpeg", "bmp", "gif", "jp2", "img", "vrt", "ecw"},
                             tr("Растровые файлы"), prototype, const_cast<GdalDataProvider *>(this))};
}

dp::DataSourcePtr GdalDataProvider::openDataSource_impl(const dp::DataSourceDefinitionPtr &definition)
{
    const auto *web = dynamic_cast<const dp::WebDefinition *>(definition.get());
    if (!web)
        return dp::FileDataProvider::openDataSource_impl(definition);
    const QString connection = gdalConnectionOfUrl(web->url());
    if (connection.isEmpty())
        return nullptr;
    // GDAL's error state is per thread: the text read below is this opening's.
    CPLErrorReset();
    const handles::GdalDataset dataset = openReadOnly(connection);
    if (!dataset)
        throw std::runtime_error(tr("Не могу открыть растр\n%1").arg(QString::fromUtf8(CPLGetLastErrorMsg())).toStdString());
    const char *title = GDALGetMetadataItem(dataset.get(), "TITLE", nullptr);
    const QString name = title && *title ? QString::fromUtf8(title) : QString::fromUtf8(GDALGetDriverShortName(GDALGetDatasetDriver(dataset.get())));
    return std::make_shared<GdalRasterSource>(this, definition->clone(), connection, name);
}

dp::DataSourcePtr GdalDataProvider::openFile_impl(const std::shared_ptr<dp::FileDefinition> &definition)
{
    if (!definition)
        throw std::invalid_argument("definition");
    const QString path = definition->fileInfo().absoluteFilePath();
    if (!openReadOnly(path))
        throw std::runtime_error(tr("Не могу открыть растр %1\n%2").arg(path, QString::fromUtf8(CPLGetLastErrorMsg())).toStdString());
    auto own = std::static_pointer_cast<dp::FileDefinition>(definition->clone());
    own->setAccessMode(dp::Access_ReadOnly);
    return std::make_shared<GdalRasterSource>(this, own);
}

QString gdalImagePath(const dp::DataObject &object)
{
    if (const auto *raster = dynamic_cast<const GdalRaster *>(&object))
        return raster->path();
    if (const auto *wrapper = dynamic_cast<const dp::RasterWrapper *>(&object))
        return gdalImagePath(*wrapper->wrapped());
    return {};
}

QImage gdalPreview(const dp::RasterDataObject &raster, int longestSide)
{
    const QSize size = raster.size();
    const QString path = gdalImagePath(raster);
    if (size.isEmpty() || path.isEmpty() || longestSide <= 0)
        return {};
    handles::GdalDataset dataset(GDALOpen(path.toUtf8().constData(), GA_ReadOnly));
    if (!dataset)
        return {};
    const QSize shown = size.width() <= longestSide && size.height() <= longestSide
                            ? size
                            : size.scaled(longestSide, longestSide, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    return render::getQtImage(dataset.get(), QRect(QPoint(0, 0), size), shown);
}

GdalRasterLayer::GdalRasterLayer(const std::shared_ptr<dp::RasterDataObject> &raster, QObject *parent)
    : render::ReprojectableLayer(raster, parent), m_path(raster ? gdalImagePath(*raster) : QString())
{
}

GdalRasterLayer::GdalRasterLayer(const GdalRasterLayer &other)
    : render::ReprojectableLayer(other), render::RasterLayerWithProperties(other), m_path(other.m_path)
{
}

render::Layer *GdalRasterLayer::clone() const { return new GdalRasterLayer(*this); }

QTransform GdalRasterLayer::pixelToMap(const dp::RasterDataObject &raster)
{
    const auto binding = raster.bindingDefinition();
    if (binding && binding->hasTransform())
        return binding->transform();
    return QTransform(1, 0, 0, -1, 0, raster.size().height());
}

bool GdalRasterLayer::renderInNativeProjection(const render::MapContext &ctx) const
{
    const auto &raster = rasterObject();
    if (!raster || m_path.isEmpty())
        return false;
    const QTransform toDevice = pixelToMap(*raster) * ctx.mapViewport().sceneToDevice();
    bool invertible = false;
    const QTransform fromDevice = toDevice.inverted(&invertible);
    if (!invertible)
        return false;
    const QRectF visible = fromDevice.mapRect(ctx.mapViewport().deviceRect()).intersected(QRectF(raster->rect()));
    if (visible.isEmpty())
        return true;
    const QRect window = QRect(QPoint(int(std::floor(visible.left())), int(std::floor(visible.top()))),
                               QPoint(int(std::ceil(visible.right())) - 1, int(std::ceil(visible.bottom())) - 1))
                             .intersected(raster->rect());
    if (window.isEmpty())
        return true;
    // Never more pixels than the view shows nor than the raster has.
    const QRectF onDevice = toDevice.mapRect(QRectF(window));
    const QSize out(std::clamp(int(std::ceil(onDevice.width())), 1, window.width()),
                    std::clamp(int(std::ceil(onDevice.height())), 1, window.height()));
    const handles::GdalDataset dataset = openReadOnly(m_path);
    if (!dataset)
        return false;
    QImage image = render::getQtImage(dataset.get(), window, out);
    if (image.isNull())
        return false;
    applyRasterLayerProperties(image, rasterLayerProperties());
    QPainter *painter = ctx.painter();
    painter->save();
    painter->setTransform(QTransform::fromScale(double(window.width()) / out.width(), double(window.height()) / out.height())
                              * QTransform::fromTranslate(window.x(), window.y()) * toDevice,
                          true);
    painter->drawImage(QPointF(0, 0), image);
    painter->restore();
    return true;
}

namespace {

class GdalRasterLayerExtension : public render::LayerExtension
{
public:
    std::type_index objectType() const override { return typeid(GdalRaster); }
    bool accepts(const dp::DataObject &object) const override { return !gdalImagePath(object).isEmpty(); }
    render::Layer *createLayer(const std::shared_ptr<dp::DataObject> &object) const override
    {
        const auto raster = std::dynamic_pointer_cast<dp::RasterDataObject>(object);
        if (!raster || gdalImagePath(*raster).isEmpty())
            return nullptr;
        auto *layer = new GdalRasterLayer(raster, nullptr);
        if (const auto properties = raster->rasterProperties())
            layer->setRasterLayerProperties(
                std::make_shared<render::RasterLayerProperties>(properties->rasterLayerProperties()));
        return layer;
    }
};

} // namespace

void registerGdalRaster(plugin::ExtensionManager &manager)
{
    for (plugin::Extension *extension : manager.extensions())
        if (auto *provider = qobject_cast<dp::DataProviderExtension *>(extension))
            if (provider->provider() && provider->provider()->id() == GdalDataProvider::Id)
                return;
    manager.addExtension(new dp::DataProviderExtensionImpl<GdalDataProvider>());
    manager.addExtension(new GdalRasterLayerExtension());
}

} // namespace norvia::raster
