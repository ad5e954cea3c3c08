/*
 * Opens a folder of tile indexes as one read-only raster and draws it. The provider keeps the OGR
 * provider and makes a source per folder; the source builds the index that its objects, and the
 * layers over them, share. A layer picks a level from the view's map units per device pixel, while
 * imageRect() takes the draft level; both end in drawTiles(), which queries the level's table by
 * rectangle and hands each feature to drawTile(). The extension creates the provider only after
 * OGR is registered, because the provider's constructor throws without it.
 */
#include "TilePyramid.h"

#include <norvia/Core.h>
#include <norvia/Logger.h>
#include <norvia/dp/AttributeDefinition.h>
#include <norvia/dp/Json.h>
#include <norvia/dp/Query.h>
#include <norvia/geometry/Geometry.h>
#include <norvia/handles/Handles.h>
#include <norvia/render/GdalImage.h>
#include <norvia/render/MapContext.h>

#include <cpl_conv.h>
#include <gdal.h>

#include <QCoreApplication>
#include <QPainter>

#include <cmath>

namespace norvia {

const QString TileDataProvider::Id = QStringLiteral("TileDataProvider");

TileDataProvider::TileDataProvider(const Core *core, QObject *parent) : dp::DataProvider(parent)
{
    // This test must come first: the argument of init() already dereferences core.
    if (!core)
        throw std::invalid_argument("core");
    init({core->dataProviderManager()->providerById(QStringLiteral("OgrDataProvider"))});
}

TileDataProvider::TileDataProvider(const QVector<dp::DataProvider *> &providers, QObject *parent)
    : dp::DataProvider(parent)
{
    init(providers);
}

dp::DataProvider *TileDataProvider::init(const QVector<dp::DataProvider *> &providers)
{
    // Null entries are skipped, so a failed providerById() lookup, passed in as a null, ends in
    // the throw below. The first match is stored and returned in one step.
    for (dp::DataProvider *provider : providers)
        if (provider && provider->id() == QLatin1String("OgrDataProvider"))
            return m_ogr = provider;
    throw std::logic_error(
        tr("Не найден провайдер %1 при инициализации %2").arg(QStringLiteral("OgrDataProvider"), Id).toStdString());
}

QString TileDataProvider::displayDescription() const { return tr("Растровый провайдер тайлов"); }

dp::OpeningStatus TileDataProvider::identifyJson_impl(const dp::JsonDefinition &definition) const
{
    const dp::OpeningStatus base = dp::DataProvider::identifyJson_impl(definition);
    // The base's 1 and 2 both become 1 and the rest 0, so this provider does not answer 2.
    return base == 1 || base == 2 ? dp::OpeningStatus(1) : dp::OpeningStatus(0);
}

dp::DataSourcePtr TileDataProvider::openDataSource_impl(const dp::DataSourceDefinitionPtr &definition)
{
    auto catalog = std::dynamic_pointer_cast<dp::CatalogDefinition>(definition);
    // A definition of another kind gives a null source, while a folder that is no pyramid leaves
    // through the exception of the source's constructor.
    return catalog ? std::make_shared<TileDataSource>(catalog, this) : nullptr;
}

dp::DataSourcePtr TileDataProvider::openJson_impl(const dp::JsonDefinition &definition)
{
    return std::make_shared<TileDataSource>(
        std::make_shared<dp::CatalogDefinition>(QDir(dp::JsonController::source(definition))), this);
}

TileDataProviderExtension::TileDataProviderExtension()
{
    // m_core is a QPointer, so it turns null again if the Core is destroyed; the methods below
    // test it for that reason.
    dependencyManager()->addDependency(&Core::staticMetaObject, QString::fromLatin1(Core::staticMetaObject.className()),
                                       [this](QObject *object) { m_core = qobject_cast<Core *>(object); });
}

TileDataProviderExtension::~TileDataProviderExtension() = default;

bool TileDataProviderExtension::isReady() const
{
    return m_readyReported && dp::DataProviderExtension::isReady();
}

void TileDataProviderExtension::onResolved()
{
    if (!m_core)
        return;
    // Connecting before the first check leaves no moment in which a registration could be missed.
    // The direct connection runs the check inside the registering call, without waiting for an
    // event loop.
    connect(m_core->dataProviderManager(), &dp::DataProviderManager::providerRegistered, this,
            [this] { reportWhenOgrRegistered(); }, Qt::DirectConnection);
    reportWhenOgrRegistered();
}

void TileDataProviderExtension::reportWhenOgrRegistered()
{
    if (m_readyReported || !m_core || !m_core->dataProviderManager()->providerById(QStringLiteral("OgrDataProvider")))
        return;
    // Set before the signal: a slot of ready() may ask for isReady() or provider(), and one that
    // registers a provider leads back into this method, which must then return early.
    m_readyReported = true;
    emit ready();
}

dp::DataProvider *TileDataProviderExtension::provider()
{
    // Made on first demand and owned by the extension; before readiness the answer is null.
    if (!m_provider && m_readyReported)
        m_provider = std::make_unique<TileDataProvider>(m_core.data());
    return m_provider.get();
}

// m_index is built from m_definition, not from the moved-from parameter, so m_definition has to
// stay declared before m_index in the class.
TileDataSource::TileDataSource(std::shared_ptr<dp::CatalogDefinition> definition, TileDataProvider *provider)
    : dp::DataSource(provider), m_definition(std::move(definition)),
      m_index(std::make_shared<TileIndex>(m_definition.get(), provider ? provider->ogrDataProvider() : nullptr))
{
    // One measured level is enough: widths {0, 20, 40, 80} open, {0, 0} does not. This also
    // guarantees that levels() is not empty for the objects made later.
    bool measured = false;
    for (const auto &level : m_index->levels())
        measured = measured || level->widthByPixel() > 0;
    if (!measured)
        throw std::logic_error(QCoreApplication::translate("QObject", "Не удалось измерить пиксел ни одного уровня пирамиды %1")
                                   .arg(m_definition->dir().absolutePath())
                                   .toStdString());
}

QList<dp::DataObjectDefinitionPtr> TileDataSource::contents() const
{
    return {std::make_shared<dp::NamedObjectDefinition>(m_definition->dir().dirName())};
}

dp::DataObjectPtr TileDataSource::openDataObject_impl(const dp::DataObjectDefinitionPtr &definition)
{
    // shared_from_this() needs the source to be held by a shared_ptr already. The object then
    // keeps the source, and with it the index, alive.
    return std::make_shared<TileDataObject>(definition,
                                            std::static_pointer_cast<TileDataSource>(shared_from_this()));
}

TileDataObject::TileDataObject(dp::DataObjectDefinitionPtr definition, const std::shared_ptr<TileDataSource> &source)
    : m_definition(std::move(definition)), m_source(source)
{
    const dp::GeoRect extent = geoRect();
    const QSize pixels = size();
    m_binding = std::make_shared<dp::BindingDefinition>(m_definition);
    m_binding->setCoordSystem(extent.coordSystem());
    if (!pixels.isEmpty()) {
        const QRectF r = extent.rect();
        // Row 0 lies at r.bottom(), the largest Y, because map Y grows upwards; hence the negative
        // vertical step. For 5120 m over 64 pixels the steps are 80 and -80. An empty size is kept
        // out as it would divide by zero.
        m_binding->setTransform(QTransform(r.width() / pixels.width(), 0, 0, -r.height() / pixels.height(), r.left(),
                                           r.bottom()));
    }
    const auto root = m_source->tileIndex()->levels().first();
    m_binding->setSourceFileOfBindPoints(root->baseDir().absolutePath());
}

dp::GeoRect TileDataObject::geoRect() const { return m_source->tileIndex()->geoRect(); }

QSize TileDataObject::size() const
{
    const QRectF extent = geoRect().rect();
    const auto draft = m_source->tileIndex()->findDraftParam();
    const double pixel = draft ? draft->widthByPixel() : 0;
    // Written as a negation so that a NaN width is refused along with zero and negative ones.
    if (!(pixel > 0))
        return {};
    return QSize(qRound(extent.width() / pixel), qRound(extent.height() / pixel));
}

QString TileDataObject::defaultName_impl() const
{
    const auto catalog = std::dynamic_pointer_cast<dp::CatalogDefinition>(m_source->dataSourceDefinition());
    return catalog ? catalog->dir().dirName() : QCoreApplication::translate("QObject", "Тайл");
}

QImage TileDataObject::imageRect(const QRect &rect, const QSize &imageSize) const
{
    const auto &index = *m_source->tileIndex();
    const auto draft = index.findDraftParam();
    const dp::GeoRect extent = geoRect();
    // The viewport spans the whole pixel grid of size(), so `rect` can be cut from the canvas by
    // its own coordinates.
    render::MapViewport viewport(QRectF(this->rect()), extent.rect(), extent.coordSystem());
    QImage canvas(qRound(viewport.deviceRect().width()), qRound(viewport.deviceRect().height()),
                  QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined memory; without the fill, places no tile covers would show
    // garbage.
    canvas.fill(Qt::transparent);
    if (draft) {
        // The part in map units, kept fractional (a pyramid in degrees would
        // be shifted by whole units otherwise); only its tiles are read.
        const QRectF part = viewport.deviceToScene().mapRect(QRectF(rect));
        QPainter painter(&canvas);
        render::MapContext context(&painter, viewport);
        render::drawTiles(index, *draft, context, dp::GeoRect(part, extent.coordSystem()), nullptr);
    }
    // The painter has ended with its block before the canvas is read. A different aspect ratio in
    // imageSize stretches the picture.
    return canvas.copy(rect).scaled(imageSize, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

namespace render {

bool drawTile(const dp::Feature &feature, const MapContext &context, const TileIndex &index,
              const TileIndexParam &level, const RasterLayerPropertiesPtr &properties)
{
    const auto geometry = std::dynamic_pointer_cast<const geometry::Geometry>(
        feature.getAttribute(index.geometryName()).value<serialization::SerializablePtr>());
    if (!geometry)
        return false;
    // An empty path stands for a name that is no existing regular file, so such a name does not
    // reach GDALOpen().
    const QString path = tileFilePath(level.baseDir(), feature.getAttribute(level.fileFieldName()).toString());
    if (path.isEmpty())
        return false;
    // A level folder holds thousands of tiles: GDAL looks for a tile's side
    // files one by one instead of listing the folder at every tile.
    const CPLConfigOptionSetter noListing("GDAL_DISABLE_READDIR_ON_OPEN", "TRUE", true);
    const handles::GdalDataset tile(GDALOpen(path.toUtf8().constData(), GA_ReadOnly));
    if (!tile)
        return false;
    const QSize pixels(GDALGetRasterXSize(tile.get()), GDALGetRasterYSize(tile.get()));
    QImage image = getQtImage(tile.get(), QRect(QPoint(0, 0), pixels), pixels);
    if (image.isNull())
        return false;
    RasterLayerWithProperties::applyRasterLayerProperties(image, properties);
    const QRectF target = context.mapViewport().sceneToDevice().mapRect(geometry->boundingRect());
    // Both edges are rounded, not position and size. A tile from 64.4 to 128.8 becomes 64 to 129
    // and its neighbour starts at 129; rounding the width 64.4 to 64 would end it at 128 and leave
    // a one-pixel gap.
    const QRectF snapped(QPointF(std::round(target.left()), std::round(target.top())),
                         QPointF(std::round(target.right()), std::round(target.bottom())));
    // A tile much smaller than a device pixel can round to nothing; it counts as not drawn.
    if (snapped.isEmpty())
        return false;
    context.painter()->drawImage(snapped, image, QRectF(QPointF(0, 0), QSizeF(pixels)));
    return true;
}

int drawTiles(const TileIndex &index, const TileIndexParam &level, const MapContext &context, const dp::GeoRect &area,
              const RasterLayerPropertiesPtr &properties)
{
    if (!level.table())
        return 0;
    const dp::Table &table = *level.table();
    // The order of the cursor decides overlaps: a later tile is painted over an earlier one.
    const dp::CursorPtr cursor = table.select(dp::QuerySelectInMbr(area, table.tableSchema().names()),
                                              utils::PageRange(0, utils::PageRange::All));
    int drawn = 0;
    while (cursor && cursor->moveNext()) {
        // Checked between tiles, so a cancelled drawing keeps the tiles already painted.
        if (context.isCanceled())
            break;
        if (const dp::FeaturePtr feature = cursor->item())
            drawn += drawTile(*feature, context, index, level, properties) ? 1 : 0;
    }
    return drawn;
}

TileLayer::TileLayer(const std::shared_ptr<TileDataObject> &object, QObject *parent)
    : ReprojectableLayer(object, parent), m_object(object)
{
}

// The copy shares the object instead of duplicating it, so clones drawing in different threads
// read the same index.
TileLayer::TileLayer(const TileLayer &other)
    : ReprojectableLayer(other), RasterLayerWithProperties(other), m_object(other.m_object)
{
}

Layer *TileLayer::clone() const { return new TileLayer(*this); }

bool TileLayer::renderInNativeProjection(const MapContext &context) const
{
    const MapViewport &viewport = context.mapViewport();
    if (!m_object || viewport.deviceRect().width() <= 0)
        return true;
    // Map units per device pixel: 4800 m over 160 pixels give 30. The width test above keeps the
    // division from meeting zero.
    const double x = viewport.sceneRect().width() / viewport.deviceRect().width();
    const auto &index = *m_object->tileSource()->tileIndex();
    const auto level = index.findNearParam(x);
    if (!level) {
        LOG_ERROR("%s", qPrintable(QCoreApplication::translate("QObject", "Не найден индекс")));
        return false;
    }
    // The count is ignored: missing tiles or a cancellation do not make the rendering fail, only
    // the lack of a level does.
    drawTiles(index, *level, context, dp::GeoRect(viewport.sceneRect(), viewport.coordSystem()),
              rasterLayerProperties());
    return true;
}

} // namespace render

} // namespace norvia
