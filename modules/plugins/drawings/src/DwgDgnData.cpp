/*
 * Opens drawing files through the drawing library and presents each as a raster data object. The
 * provider's open() loads a model and hands it to a data source, and openDataObject_impl() wraps
 * that source in an object. The object makes one raster view on first demand and shares it, so
 * rendering and selection meet on that view's mutex. World extents pass through the orientation
 * matrix to become the rectangle in the view plane. Library failures become exceptions here,
 * except for extents and coordinate systems, where they are logged.
 */
#include <norvia/drawings/DwgDgnData.h>

#include <norvia/drawings/DwgDgnErrors.h>
#include <norvia/drawings/DwgDgnGeoServices.h>
#include <norvia/drawings/DwgDgnSelection.h>
#include <norvia/drawings/MutexHold.h>
#include <norvia/drawings/VectorMath.h>

#include <norvia/Core.h>
#include <norvia/Logger.h>
#include <norvia/PathSettings.h>
#include <norvia/cs/OrvexFactory.h>
#include <norvia/dp/BindingDefinition.h>
#include <norvia/dp/Json.h>
#include <norvia/dp/OverrideTableSchemaDefinition.h>
#include <norvia/utils/Exceptions.h>

#include <QFileInfo>

#include <algorithm>
#include <cstdlib>

namespace norvia::drawings {

DwgDgnDataSource::DwgDgnDataSource(dp::DataProvider *provider) : dp::DataSource(provider)
{
}

DwgDgnDataSource::~DwgDgnDataSource()
{
    // The model goes before the base destructor deletes this object's children, because
    // loadSource() parents to the source what the model reads from, such as the mapping of a DGN
    // file.
    m_model.reset();
}

void DwgDgnDataSource::setDataSourceDefinition(std::shared_ptr<const DwgDgnFileDefinition> definition)
{
    m_definition = std::move(definition);
}

dp::DataSourceDefinitionPtr DwgDgnDataSource::dataSourceDefinition() const
{
    return std::const_pointer_cast<DwgDgnFileDefinition>(m_definition);
}

QList<dp::DataObjectDefinitionPtr> DwgDgnDataSource::contents() const
{
    auto object = std::make_shared<dp::OverrideTableSchemaDefinition>(QString());
    DwgDgnGeoServices services;
    if (m_definition)
        services.setCoordSystem(m_definition->coordSystem());
    // The chosen system is set before this call and so takes precedence over the drawing's own.
    // Without a model nothing is read, and the result may carry no system at all.
    if (m_model)
        services.readBestOrvex(*m_model);
    // A failure to read the drawing's system is only logged, so the contents can still be listed.
    services.logTraceException();
    object->setCoordSystem(services.coordSystem());
    return {object};
}

int DwgDgnDataSource::linearUnitsCode() const
{
    return norviaLinearUnitCode(m_model ? m_model->linearUnits() : DwgDgn::Units_Unspecified);
}

std::unique_ptr<DwgDgn::RasterView, DwgDgn::Deleter> DwgDgnDataSource::createRasterView() const
{
    std::unique_ptr<DwgDgn::RasterView, DwgDgn::Deleter> view(m_model ? m_model->createRasterView() : nullptr);
    // A missing model and a refusal by the library end in the same exception, with the library's
    // current error collected under this title.
    if (!view)
        throw DwgDgnErrorHandler(tr("Не создано растровое изображение")).collect().exception();
    return view;
}

DwgDgn::Extents3d DwgDgnDataSource::dataSourceExtents() const
{
    DwgDgn::Extents3d extents;
    if (!m_model || !m_model->getExtents(extents)) {
        const QStringList parts = DwgDgnErrorHandler(tr("Получение границ чертежа")).collect().parts();
        LOG_ERROR() << parts;
        // The answer is a fresh default box, not whatever the failed call left in the first one.
        return DwgDgn::Extents3d();
    }
    return extents;
}

void DwgDgnDataSource::selectInRegion(const std::vector<vmath::vec3<double>> &region,
                                      DwgDgnSelection &selection) const
{
    const int result = m_model ? m_model->selectInRegion(region.data(), int(region.size()), &selection) : 0;
    // Taken before the result is examined: a callback's stored error makes onNextFeature() answer
    // false, so it explains a stopped run better than the library's own error and is thrown in
    // preference to it.
    const std::exception_ptr error = selection.takeCurrentError();
    // Result 2 counts as nothing selected: the features gathered so far and any callback error are
    // both dropped. Result 0, also used when there is no model, is a failure.
    if (result == 2) {
        selection.clear();
        return;
    }
    if (error)
        std::rethrow_exception(error);
    if (result == 0)
        throw DwgDgnErrorHandler(tr("Проблемы с выделением объекта")).collect().exception();
}

dp::DataObjectPtr DwgDgnDataSource::openDataObject_impl(const dp::DataObjectDefinitionPtr &definition)
{
    auto self = std::static_pointer_cast<DwgDgnDataSource>(shared_from_this());
    // A definition without a system (a TAB file's road names none) takes
    // the drawing's own: the chosen one, its .prj or its unit's.
    const bool withSystem = bool(std::dynamic_pointer_cast<const dp::OverrideTableSchemaDefinition>(definition));
    auto object = std::make_shared<DwgDgnDataObject>(self, withSystem ? definition : contents().first());
    if (m_definition)
        object->setName(QFileInfo(m_definition->path()).fileName());
    return object;
}

DwgDgnDataObject::DwgDgnDataObject(const std::shared_ptr<DwgDgnDataSource> &source,
                                   dp::DataObjectDefinitionPtr definition)
    : dp::RasterDataObject(source), m_source(source), m_definition(std::move(definition))
{
    if (!m_source)
        throw err::NullArgument("source");
}

AxisRotationCode DwgDgnDataObject::axisRotationCode() const
{
    const auto &definition = m_source->definition();
    return definition ? definition->axisRotationCode() : AxisRotationCode();
}

DwgDgn::RasterViewSynchroPtr DwgDgnDataObject::createRasterView()
{
    // This mutex guards only the pointer m_view; calls into the view are serialised by the view's
    // own mutex. If creation throws, m_view stays empty and the next call tries again.
    const MutexHold hold(&m_viewMutex);
    if (!m_view)
        m_view = DwgDgn::RasterViewSynchroPtr(m_source->createRasterView());
    return m_view;
}

void DwgDgnDataObject::selectInRegion(const std::vector<vmath::vec3<double>> &region, DwgDgnSelection &selection)
{
    DwgDgn::RasterViewSynchroPtr view;
    {
        // The pointer is copied and this lock released before the view's mutex is taken, so the
        // two are not held together here. The copy also keeps the view's mutex alive until the
        // hold below has ended.
        const MutexHold hold(&m_viewMutex);
        view = m_view;
    }
    const MutexHold hold(view ? static_cast<QMutex *>(view) : nullptr);
    m_source->selectInRegion(region, selection);
}

QSize DwgDgnDataObject::size() const
{
    DwgDgn::RasterViewSynchroPtr view;
    {
        const MutexHold hold(&m_viewMutex);
        view = m_view;
    }
    // Until createRasterView() has succeeded once, the size is an invalid QSize.
    if (!view)
        return {};
    const vmath::vec2<int> size = DwgDgnRasterizer(view).getDeviceSize();
    return QSize(size.x, size.y);
}

cs::CoordSystemPtr DwgDgnDataObject::readCoordSystem() const
{
    // The system of a schema definition is returned even when it is null; the non-earth system in
    // the drawing's unit serves only other kinds of definition.
    if (const auto object = std::dynamic_pointer_cast<const dp::OverrideTableSchemaDefinition>(m_definition))
        return object->coordSystem();
    return cs::OrvexFactory::defaultOrvexFactory()->createNonEarth(m_source->linearUnitsCode(), QRectF());
}

dp::GeoRect DwgDgnDataObject::geoRect() const
{
    // The world box's corners in the view plane (the orientations turn axes onto axes).
    const DwgDgn::Extents3d e = worldExtents();
    const vmath::mat4<double> matrix = worldToViewplaneMatrix(axisRotationCode());
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    // The bits of corner choose minimum or maximum for x, y and z: corner 5 is maxX, minY, maxZ.
    // All eight are tried because a reversed axis swaps the ends, and corner 0 seeds the bounds so
    // that the initial zeros do not count. A box of 10 by 20 by 5 seen as "XZy0" gives a rectangle
    // 10 wide and 5 high.
    for (int corner = 0; corner < 8; ++corner) {
        const vmath::vec3<double> p = vmath::transform(
            matrix, {corner & 1 ? e.maxX : e.minX, corner & 2 ? e.maxY : e.minY, corner & 4 ? e.maxZ : e.minZ});
        minX = corner ? std::min(minX, p.x) : p.x;
        minY = corner ? std::min(minY, p.y) : p.y;
        maxX = corner ? std::max(maxX, p.x) : p.x;
        maxY = corner ? std::max(maxY, p.y) : p.y;
    }
    return dp::GeoRect(QRectF(minX, minY, maxX - minX, maxY - minY), readCoordSystem());
}

dp::BindingDefinitionPtr DwgDgnDataObject::bindingDefinition() const
{
    auto binding = std::make_shared<dp::BindingDefinition>(m_definition);
    binding->setCoordSystem(readCoordSystem());
    if (const auto &definition = m_source->definition())
        binding->setSourceFileOfBindPoints(definition->path());
    return binding;
}

QImage DwgDgnDataObject::imageRect(const QRect &rect, const QSize &size)
{
    // The view must exist before size() is asked, or the device size would be invalid.
    DwgDgnRasterizer rasterizer(createRasterView());
    const QSize device = this->size();
    const dp::GeoRect whole = geoRect();
    // The whole drawing is rendered at the device size, so rect is in device pixels, and the piece
    // is cut out and stretched afterwards. This sets the bounds of the shared view, so other users
    // must pass their own bounds when they render.
    const QImage image = rasterizer.renderRegion(whole.rect(), device);
    return image.copy(rect).scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

QString DwgDgnDataObject::defaultName_impl() const
{
    const auto &definition = m_source->definition();
    return definition ? QFileInfo(definition->path()).fileName() : dp::RasterDataObject::defaultName_impl();
}

DwgDgnFileProvider::DwgDgnFileProvider(const Core *core, QObject *parent) : dp::FileDataProvider(parent)
{
    if (core && core->pathSettings()) {
        const QByteArray old(qgetenv("ACAD").constData());
        const QByteArray support = core->pathSettings()->userResourcePath(PathSettings::DrawingSupport).toUtf8();
        // Folders already in the variable stay in front: "a" becomes "a;support". The change holds
        // for the whole process.
        qputenv("ACAD", old.isEmpty() ? support : old + ';' + support);
    }
    LOG_INFO() << "ACAD variable:" << qgetenv("ACAD").constData();
    // Without a system interface the callback is skipped quietly; open() reports the missing
    // interface.
    if (DwgDgn::SystemInterface *library = DwgDgn_getCreatedSystemInterface())
        library->setMessageCallback(&messageCallback);
}

QString DwgDgnFileProvider::displayDescription() const
{
    // The marker is filled by replace() because QString::arg() numbers its markers from %1.
    return tr("Провайдер DWG и DGN (Версия %0)").replace(QLatin1String("%0"), toString(DwgDgn_getLibraryVersion()));
}

dp::FileCategoriesList DwgDgnFileProvider::allFileTypeCategories()
{
    return {dp::FileCategory({QStringLiteral("dwg"), QStringLiteral("dxf")}, tr("AutoDesk AutoCad"),
                             std::make_shared<DwgFileDefinition>(QString())),
            dp::FileCategory({QStringLiteral("dgn")}, tr("Bentley MicroStation"),
                             std::make_shared<DgnFileDefinition>(QString()))};
}

dp::FileCategoriesList DwgDgnFileProvider::fileTypeCategories() const
{
    dp::FileCategoriesList categories = allFileTypeCategories();
    for (dp::FileCategory &category : categories)
        category.setProvider(const_cast<DwgDgnFileProvider *>(this));
    return categories;
}

dp::OpeningStatus DwgDgnFileProvider::identifyJson_impl(const dp::JsonDefinition &definition) const
{
    const dp::OpeningStatus base = dp::FileDataProvider::identifyJson_impl(definition);
    // The base class's verdict is refined, not kept: a file it says needs settings is accepted
    // once the JSON has both a valid "axis", such as "XYZ0", and a projection. With "XYZ4" the
    // settings are still asked for.
    if (base != dp::Opening_Accepted && base != dp::Opening_NeedsSettings)
        return dp::Opening_Refused;
    AxisRotationCode code;
    if (!readAxisRotationCode(definition.object(), code))
        return dp::Opening_NeedsSettings;
    return dp::JsonController::prj(definition).isEmpty() ? dp::Opening_NeedsSettings : dp::Opening_Accepted;
}

std::shared_ptr<DwgDgnDataSource> DwgDgnFileProvider::open(const std::shared_ptr<DwgDgnFileDefinition> &definition)
{
    DwgDgn::SystemInterface *library = DwgDgn_getCreatedSystemInterface();
    if (!library)
        throw DwgDgnException(tr("Подсистема DWG-DGN не инициализирована"));
    // The source is made first because it is the parent of what the model reads from. Being
    // declared earlier, it also outlives the local model if something below throws.
    auto source = std::make_shared<DwgDgnDataSource>(this);
    DwgDgn::UniquePtr<DwgDgn::Model> model = definition->loadSource(*library, source.get());
    if (!model)
        throw DwgDgnErrorHandler().collect().exception().assignMessage(QString());
    source->setModel(std::move(model));
    source->setDataSourceDefinition(definition);
    return source;
}

dp::DataSourcePtr DwgDgnFileProvider::openFile_impl(const std::shared_ptr<dp::FileDefinition> &definition)
{
    const auto drawing = std::dynamic_pointer_cast<DwgDgnFileDefinition>(definition);
    // A definition that is no drawing gives null, while a drawing the library refuses gives an
    // exception from open().
    return drawing ? open(drawing) : nullptr;
}

dp::DataSourcePtr DwgDgnFileProvider::openJson_impl(const dp::JsonDefinition &definition)
{
    const auto drawing = fileDefinitionFromJson(definition);
    return drawing ? open(drawing) : nullptr;
}

DwgDgnDataProviderExtension::DwgDgnDataProviderExtension()
{
    dependencyManager()->addDependency(&Core::staticMetaObject, QString::fromLatin1(Core::staticMetaObject.className()),
                                       [this](QObject *object) { m_core = qobject_cast<Core *>(object); });
}

DwgDgnDataProviderExtension::~DwgDgnDataProviderExtension() = default;

dp::DataProvider *DwgDgnDataProviderExtension::provider()
{
    // Created on first request and then kept, with the Core known at that moment. If the
    // dependency has not arrived by then, the provider gets null and leaves the ACAD variable as
    // it is.
    if (!m_provider)
        m_provider = std::make_unique<DwgDgnFileProvider>(m_core.data());
    return m_provider.get();
}

} // namespace norvia::drawings
