/*
 * Opens map files through the kit and shows each as one read-only raster. The provider opens a
 * PanoramaInterface and hands it to a data source, which owns it and closes the map when
 * destroyed; the data object borrows the interface and holds the source to keep it alive. The
 * object draws, measures and reads heights through that interface, and its binding is rebuilt
 * whenever its coordinate system is set. The bounds, size and height queries take the interface's
 * kitMutex, as the map's state is shared between threads.
 */
#include "PanoramaData.h"
#include "PanoramaTabFile.h"

#include <norvia/panorama/KitErrorText.h>

#include <norvia/Core.h>
#include <norvia/cs/CoordSystem.h>
#include <norvia/cs/CoordTransform.h>
#include <norvia/cs/OrvexFactory.h>
#include <norvia/cs/ProjectionParamsManager.h>
#include <norvia/dp/Json.h>
#include <norvia/render/MapContext.h>
#include <norvia/utils/Exceptions.h>

#include <norvia/dp/OverrideTableSchemaDefinition.h>
#include <norvia/geometry/Transform.h>
#include <norvia/render/Viewport.h>

#include <QCoreApplication>
#include <QPainter>

#include <cmath>
#include <new>
#include <stdexcept>

namespace norvia {

const QString PanoramaDataProvider::Id = QStringLiteral("PanoramaDataProvider");

PanoramaDataProvider::PanoramaDataProvider(const QString &language, QObject *parent)
    : dp::FileDataProvider(parent), m_language(language)
{
}

PanoramaDataProviderExtension::PanoramaDataProviderExtension()
{
    // The callback stores the language when the Core object is delivered. provider() reads it only
    // at its first call, so a language that arrives later does not reach a provider already made.
    dependencyManager()->addDependency(&Core::staticMetaObject, QString::fromLatin1(Core::staticMetaObject.className()),
                                       [this](QObject *object) {
                                           if (const auto *core = qobject_cast<Core *>(object))
                                               m_language = core->translationLanguage();
                                       });
}

PanoramaDataProviderExtension::~PanoramaDataProviderExtension() = default;

// Created on first use and owned by the extension; the returned pointer is valid only while the
// extension lives.
dp::DataProvider *PanoramaDataProviderExtension::provider()
{
    if (!m_provider)
        m_provider = std::make_unique<PanoramaDataProvider>(m_language);
    return m_provider.get();
}

QString PanoramaDataProvider::displayDescription() const
{
    return tr("Провайдер файлов ГИС 'Панорама'");
}

dp::FileCategoriesList PanoramaDataProvider::fileTypeCategories() const
{
    auto prototype = std::make_shared<dp::FileDefinition>(QString(), dp::Access_ReadOnly);
    // The category takes a non-const provider while this method is const, hence the cast.
    return {dp::FileCategory({"sxf", "txf", "map", "sit", "rsw", "mtw", "mpt"}, tr("ГИС Панорама"), prototype,
                             const_cast<PanoramaDataProvider *>(this))};
}

dp::DataSourcePtr PanoramaDataProvider::openFile_impl(const std::shared_ptr<dp::FileDefinition> &definition)
{
    if (!definition)
        throw std::invalid_argument("definition");
    auto kitMap = std::make_unique<PanoramaInterface>();
    const QString name = definition->path();
    if (!QFileInfo::exists(name))
        throw std::logic_error(tr("Файл '%1' не существует").arg(name).toUtf8().toStdString());
    // Set before the open call so that it is already in force while the kit opens the file.
    if (!m_language.isEmpty())
        kitMap->setLanguage(m_language);
    if (!kitMap->openMapFile(name)) {
        // The error code separates a real refusal from an open that ended without one;
        // kitErrorText(0) then reads the same code from the kit again.
        if (mapGetAccessError() != 0)
            throw std::logic_error(QStringLiteral("%1 - %2").arg(name, kitErrorText(0)).toUtf8().toStdString());
        throw err::OperationAborted(QString());
    }
    try {
        const QString opened = kitMap->getPanoramaOpenedFileInfo().absoluteFilePath();
        // The kit may end up with another file open than the one asked for; the definition has to
        // name the one really open, as it becomes the source's definition.
        if (opened != name)
            definition->setPath(opened);
        // From here the source owns the interface. If the failure comes after the move, kitMap is
        // null in the handler, which is why the handler tests it.
        return std::make_shared<PanoramaDataSource>(std::move(kitMap), definition, this);
    } catch (...) {
        // An interface never closes its map on its own.
        if (kitMap)
            kitMap->closeMap();
        throw;
    }
}

dp::DataSourcePtr PanoramaDataProvider::openJson_impl(const dp::JsonDefinition &json)
{
    auto definition = std::make_shared<dp::FileDefinition>(dp::JsonController::source(json), dp::Access_ReadOnly);
    return openFile_impl(definition);
}

PanoramaDataSource::PanoramaDataSource(std::unique_ptr<PanoramaInterface> kitMap,
                                       std::shared_ptr<dp::FileDefinition> definition, dp::DataProvider *provider)
    : dp::DataSource(provider), m_interface(std::move(kitMap)), m_definition(std::move(definition))
{
}

PanoramaDataSource::~PanoramaDataSource()
{
    // The interface does not close its map by itself, so this must happen before the member is
    // destroyed.
    m_interface->closeMap();
}

QList<dp::DataObjectDefinitionPtr> PanoramaDataSource::contents() const
{
    // A map always appears as a single object that bears the map's name.
    return {std::make_shared<dp::NamedObjectDefinition>(m_interface->name())};
}

dp::DataObjectPtr PanoramaDataSource::openDataObject_impl(const dp::DataObjectDefinitionPtr &definition)
{
    // The object gets a bare interface pointer; passing shared_from_this() keeps this source, and
    // so the open map, alive as long as the object.
    return std::make_shared<PanoramaDataObject>(m_interface.get(), definition, shared_from_this());
}

namespace {

// Null both for a definition of another kind and for an override that carries no system; the
// constructor then falls back to the map's own.
cs::CoordSystemPtr overridden(const dp::DataObjectDefinitionPtr &definition)
{
    const auto *override = dynamic_cast<const dp::OverrideTableSchemaDefinition *>(definition.get());
    return override ? override->coordSystem() : nullptr;
}

} // namespace

// The definition is copied here, not moved: arguments may be evaluated in any order, and
// overridden(definition) still has to read it.
PanoramaDataObject::PanoramaDataObject(PanoramaInterface *kitMap, dp::DataObjectDefinitionPtr definition,
                                       std::shared_ptr<dp::DataSource> source)
    : PanoramaDataObject(kitMap, definition, std::move(source),
                         overridden(definition) ? overridden(definition) : kitMap->coordSystemFromMap())
{
}

PanoramaDataObject::PanoramaDataObject(PanoramaInterface *kitMap, dp::DataObjectDefinitionPtr definition,
                                       std::shared_ptr<dp::DataSource> source, cs::CoordSystemPtr system)
    : m_interface(kitMap), m_definition(std::move(definition)), m_source(std::move(source)),
      m_coordSystem(std::move(system))
{
    // Needs the interface, definition and system, which the initializer list has already set.
    bind();
    if (const auto tab = kitMap->tabRasterProperties())
        setRasterProperties(std::make_shared<dp::RasterProperties>(displaySettingsOf(*tab)));
}

void PanoramaDataObject::bind()
{
    // Pixels of size() over the map's rectangle, north up.
    const QRectF r = geoRect().rect();
    const QSize pixels = size();
    m_binding = std::make_shared<dp::BindingDefinition>(m_definition);
    m_binding->setCoordSystem(m_coordSystem);
    // An empty size would divide by zero, so the binding then keeps its default transform. For x
    // 1000 to 5000 and y 2000 to 4000 on 400 by 200 pixels the steps are 10 and -10: pixel (0, 0)
    // lands on (1000, 4000) and (400, 200) on (5000, 2000).
    if (!pixels.isEmpty())
        m_binding->setTransform(
            QTransform(r.width() / pixels.width(), 0, 0, -r.height() / pixels.height(), r.left(), r.bottom()));
    m_binding->setSourceFileOfBindPoints(m_interface->getPanoramaOpenedFileInfo().absoluteFilePath());
}

void PanoramaDataObject::setCoordSystem(const cs::CoordSystemPtr &system)
{
    // bind() makes a new binding object, so a binding pointer fetched earlier still describes the
    // old system.
    m_coordSystem = system;
    bind();
}

bool PanoramaDataObject::coordSystemEquals(const cs::CoordSystem *other) const
{
    if (!m_coordSystem || !other)
        return !m_coordSystem && !other;
    return m_coordSystem->isEqual(*other, cs::CoordSystem::CheckInternalRect);
}

bool PanoramaDataObject::isNonEarth() const
{
    return m_coordSystem && m_coordSystem->isNonEarth();
}

QImage PanoramaDataObject::imageRect(const QRect &rect, const QSize &imageSize) const
{
    if (rect.isEmpty() || imageSize.isEmpty())
        return {};
    // Only gives the context a painter to work with; the returned picture comes from image(). It
    // is declared before the painter so that it outlives it.
    QImage scratch(imageSize, QImage::Format_ARGB32_Premultiplied);
    scratch.fill(Qt::transparent);
    QPainter painter(&scratch);
    // Pixel rows run down, map rows up.
    const QTransform toMap = geometry::rectToRectTransform(QRectF(this->rect()), geoRect().rect(),
                                                           geometry::RectTransformOrientation::RevertOrdinate);
    // With a 400 by 200 grid over x 1000 to 5000, y 2000 to 4000, the pixel rectangle (0, 0, 100,
    // 50) becomes x 1000 to 2000, y 3500 to 4000.
    const QRectF scene = toMap.mapRect(QRectF(rect));
    const render::MapViewport viewport(QRectF(QPointF(0, 0), QSizeF(imageSize)), scene, m_coordSystem);
    const render::MapContext context(&painter, viewport);
    return image(context).image;
}

dp::GeoRect PanoramaDataObject::geoRect() const
{
    const std::lock_guard<std::recursive_mutex> lock(m_interface->kitMutex);
    return dp::GeoRect(m_interface->boundingRect(), m_coordSystem);
}

QSize PanoramaDataObject::size() const
{
    // A drawing on another thread changes the show scale the picture follows.
    const std::lock_guard<std::recursive_mutex> lock(m_interface->kitMutex);
    const QRectF picture = m_interface->boundingPictureRect();
    double w = picture.width(), h = picture.height();
    // The height is scaled first, while w still holds the old width: 4096 by 1000 becomes 2048 by
    // 500. Height has no limit of its own, and a very flat map can round to 0, which bind() allows
    // for.
    if (w > 2048) {
        h *= 2048 / w;
        w = 2048;
    }
    return QSize(int(std::round(w)), int(std::round(h)));
}

double PanoramaDataObject::scaleForContext(const render::MapContext &context) const
{
    const render::MapViewport &viewport = context.mapViewport();
    const auto cs = viewport.coordSystem();
    // Length of one map unit, with degrees taken as 1, as is a view without a system.
    const double unit = cs ? (cs->unit().isDegree() ? 1.0 : cs->unit().conversion()) : 1.0;
    const auto factory = cs::OrvexFactory::defaultOrvexFactory();
    const auto *inchUnit = factory && factory->projectionParamsManager()
                               ? factory->projectionParamsManager()->unitByID(2, std::nothrow)
                               : nullptr;
    // Metres in an inch, used when the factory cannot supply the unit.
    const double inch = inchUnit ? inchUnit->conversion() : 0.0254;
    const double width = viewport.deviceRect().width();
    if (width <= 0)
        return 0;
    // Ground length of a pixel times pixels per inch, over the length of an inch: 1000 m across
    // 1000 pixels at 96 dpi gives 1 / 0.0254 * 96, about 3780.
    return unit / inch * (viewport.sceneRect().width() / width) * context.dpi();
}

PanoramaImageParams PanoramaDataObject::image(const render::MapContext &context) const
{
    return m_interface->image(context.mapViewport(), scaleForContext(context));
}

bool PanoramaDataObject::hasZCoord() const
{
    return m_interface->hasZCoordinate();
}

double PanoramaDataObject::getZcoord(const QPointF &point, const cs::CoordSystemPtr &system, bool &ok) const
{
    // Set first so that each early return below reports "no height".
    ok = false;
    if (!hasZCoord())
        return 0;
    QPointF own = point;
    // Converts only when both systems are known and differ; otherwise the point is taken to be in
    // the map's system already.
    if (system && m_coordSystem && !m_coordSystem->isEqual(*system, cs::CoordSystem::CheckInternalRect)) {
        if (!cs::CoordTransform(system, m_coordSystem).forward(point, own))
            return 0;
    }
    const std::lock_guard<std::recursive_mutex> lock(m_interface->kitMutex);
    return m_interface->height(own, ok);
}

QString PanoramaDataObject::defaultName_impl() const
{
    return m_interface->name();
}

} // namespace norvia
