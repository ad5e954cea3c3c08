/*
 * Reads objects from a MAP file opened read-only. Opening sets up the engine, the coordinate
 * system and the object reader, in that order, and undoes everything if a step fails. Iteration
 * goes through getNextFeatureId, which moves the engine to an object; the methods for the current
 * object then read whatever the engine stands on. A rectangular filter is applied by the engine,
 * while the fine filter is a callback that needs the geometry read first. The geometry read for it
 * is cached by id, so that getCurrGeometry need not read it again.
 */
#include <norvia/map/MapReadFile.h>

#include <norvia/Logger.h>
#include <norvia/cs/CoordSystem.h>
#include <norvia/cs/MapHeaderOrvexConverter.h>
#include <norvia/cs/OrvexFactory.h>
#include <norvia/cs/OrvexRect.h>
#include <norvia/map/MapProjInfo.h>
#include <norvia/map/MapStoreGrid.h>
#include <norvia/mimap/SpatialFile.h>
#include <norvia/utils/ToString.h>

#include <QObject>

#include <cpl_error.h>

#include <cstring>
#include <stdexcept>

namespace norvia::map {

namespace {

constexpr int GridLimit = 1000000000;
// Type code and id before the fields of a record.
constexpr int RecordPrefix = 5;

void logCoordSystem(const cs::MapHeaderOrvexConverter &converter, const cs::TABProjInfo_t &info,
                    const QString &clause, const QRectF &rect)
{
    LOG_TRACE("MAP file CS parameters: %s", qPrintable(converter.tabProjInfoToInnerString(info)));
    LOG_DEBUG("MAP file CS string: %s", qPrintable(clause));
    LOG_TRACE("MAP file MBR: %s", qPrintable(utils::toString(rect)));
}

} // namespace

MapReadFile::MapReadFile(const QString &path) : MapFile(path) {}

MapReadFile::~MapReadFile() = default;

void MapReadFile::open()
{
    checkExists();
    checkIsMapFile();
    // Clears older GDAL errors, so that the message thrown below cannot come from an earlier
    // operation.
    CPLErrorReset();
    try {
        open_impl(QIODevice::ReadOnly);
        mimap::SpatialFile &file = *m_access.file;
        auto grid = std::make_shared<MapStoreGrid>(file);
        m_access.storeGrid = grid;
        file.setReadConversion(grid);
        if (!file.headerBlock())
            throw std::logic_error(CPLGetLastErrorMsg());
        const auto headerSystem = getCoordSystem(*file.headerBlock());
        // A coordinate system given from outside is used only if it really differs from the one in
        // the header.
        m_access.coordSystem = m_dataCoordSystem && !cs::CoordSystem::testEqual(m_dataCoordSystem, headerSystem)
            ? m_dataCoordSystem
            : headerSystem;
        m_reader = std::make_unique<MapObjectReader>(m_access.coordSystem);
    } catch (...) {
        m_access.close();
        throw;
    }
}

// Forgets the cached object along with both filter settings, so a fine filter has to be set again
// after this.
void MapReadFile::cleanup()
{
    m_current = GeometryWithRender();
    m_currentId = -1;
    m_acceptAll = false;
    m_fineFilter = nullptr;
    MapFile::cleanup();
}

std::shared_ptr<cs::CoordSystem> MapReadFile::getCoordSystem(const mimap::HeaderBlock &header)
{
    mimap::TABProjInfo info;
    // Zeroed first, so that fields projInfo may leave alone do not hold random values.
    std::memset(static_cast<void *>(&info), 0, sizeof(info));
    if (header.projInfo(&info) != 0)
        throw std::logic_error(CPLGetLastErrorMsg());
    mimap::Point2D<double> a;
    mimap::Point2D<double> b;
    QRectF extent;
    // The extent stays empty unless both corners convert, and an empty extent makes
    // coordSystemForTabInfo build the system without bounds. Normalizing is needed because the
    // conversion may reverse an axis.
    if (header.int2Orvex({-GridLimit, -GridLimit}, a) == 0 && header.int2Orvex({GridLimit, GridLimit}, b) == 0)
        extent = QRectF(QPointF(a.x, a.y), QPointF(b.x, b.y)).normalized();
    return coordSystemForTabInfo(info, extent);
}

// Builds the system from its textual clause. With a usable rectangle the system also receives it
// as its extent and is remembered in m_nativeCoordSystem; without one, neither happens. The result
// is null if the factory returns null.
std::shared_ptr<cs::CoordSystem> MapReadFile::coordSystemForTabInfo(const mimap::TABProjInfo &block, const QRectF &rect)
{
    const auto factory = cs::OrvexFactory::defaultOrvexFactory();
    if (!factory)
        throw std::logic_error(QObject::tr("Не проинициализированы КС").toStdString());
    const cs::MapHeaderOrvexConverter converter;
    cs::TABProjInfo_t info = toCsProjInfo(block);
    if (rect.width() > 0 && rect.height() > 0) {
        info.nBoundsFlag = 1;
        info.dBoundsMinX = rect.left();
        info.dBoundsMinY = rect.top();
        info.dBoundsMaxX = rect.left() + rect.width();
        info.dBoundsMaxY = rect.top() + rect.height();
        // No catalogue of TAB systems to look the system up in: the file's own system is used.
        if (info.nProjId != 0 || cs::OrvexRect::isDefaultRectNonEarth(rect))
            info.nBoundsFlag = 0;
        const QString clause = converter.tabProjInfoToString(info);
        auto system = factory->createFromPrj(clause);
        if (system)
            system->setRectCoordSystem(rect);
        logCoordSystem(converter, info, clause, rect);
        m_nativeCoordSystem = system;
        return system;
    }
    const QString clause = converter.tabProjInfoToString(info);
    auto system = factory->createFromPrj(clause);
    logCoordSystem(converter, info, clause, rect);
    return system;
}

// Returns false and leaves the present filter alone if the rectangle cannot be brought into the
// file's system.
bool MapReadFile::setSpatialFilter(const dp::GeoRect &rect)
{
    const auto system = coordSystem();
    const dp::GeoRect mapped = rect.transformedToCoordSystem(system);
    if (mapped.isUnknown())
        return false;
    QRectF r = mapped.rect();
    if (system) {
        const QRectF bounds = system->rectNumericOrvex();
        // A rectangle wholly outside the bounds is passed on unclipped, since intersected would
        // turn it into a null rectangle and lose its position.
        if (bounds.isValid() && r.normalized().intersects(bounds))
            r = r.normalized().intersected(bounds);
    }
    return m_access.setSpatialFilter(r);
}

bool MapReadFile::setSpatialFilter(const QRectF &rect) { return setSpatialFilter(dp::GeoRect(rect, coordSystem())); }

bool MapReadFile::clearSpatialFilter() { return m_access.clearSpatialFilter(); }

QRectF MapReadFile::spatialFilter() const
{
    if (!isOpen())
        return QRectF();
    const mimap::Bounds<double> b = m_access.file->coordFilter();
    return QRectF(QPointF(b.xmin, b.ymin), QSizeF(b.xmax - b.xmin, b.ymax - b.ymin));
}

void MapReadFile::resetFineFilter(FineFilter filter)
{
    m_fineFilter = std::move(filter);
    m_acceptAll = false;
}

void MapReadFile::setFineFilterAny()
{
    m_fineFilter = [](const GeometryWithRender &) { return true; };
    // The flag lets getNextFeatureId skip reading geometries for a filter that accepts them all.
    m_acceptAll = true;
}

std::vector<int> MapReadFile::windowObjectBlocks()
{
    return isOpen() ? m_access.file->windowObjectBlocks() : std::vector<int>();
}

int MapReadFile::windowIds(const int *blocks, std::size_t count, std::vector<int> &ids) const
{
    return isOpen() ? m_access.file->windowIds(blocks, count, ids) : -1;
}

int MapReadFile::getNextFeatureId(int id) { return isOpen() ? m_access.file->nextFeatureId(id) : -1; }

// Moves on by the given number of matching objects and returns the id reached, or -1 if they run
// out. An object that cannot be read counts as a match, so the caller gets to see the failure,
// while one without geometry is passed over. With steps = 2 and next objects 4 (unreadable), 5 (no
// geometry) and 6 (accepted), the result is 6.
int MapReadFile::getNextFeatureId(int id, unsigned long long steps)
{
    if (!isOpen())
        return -1;
    if (steps == 0)
        return id;
    mimap::SpatialFile &file = *m_access.file;
    // Nothing is read on this path. The cache keeps its old id, and getCurrGeometry notices the
    // difference when it is asked.
    if (!m_fineFilter || m_acceptAll) {
        for (; steps > 0; --steps)
            if ((id = file.nextFeatureId(id)) == -1)
                return -1;
        return id;
    }
    bool readFailed = false;
    while ((id = file.nextFeatureId(id)) != -1) {
        readFailed = false;
        bool matching = true;
        try {
            m_current = readCurrGeometry();
        } catch (...) {
            m_current = GeometryWithRender();
            readFailed = true;
        }
        if (!readFailed) {
            if (!m_current.geometry && m_current.code == 0)
                continue;
            if (m_current.code == 0) {
                // A filter that fails cannot vouch for the object: it does not match.
                try {
                    matching = m_fineFilter(m_current);
                } catch (const std::exception &e) {
                    matching = false;
                    m_current.message = QString::fromUtf8(e.what());
                    m_current.code = -1;
                } catch (...) {
                    matching = false;
                    m_current.message = QObject::tr("Ошибка фильтра");
                    m_current.code = -1;
                }
            }
        }
        // The count goes down only for matching objects, because && skips the decrement otherwise.
        if (matching && --steps == 0)
            break;
    }
    // At the end the engine stays on the last object read, which is the current object.
    m_currentId = readFailed ? -1 : id == -1 ? m_access.currFeatureId() : id;
    return id;
}

// Failures known here are reported through code and message, with code 0 meaning success;
// exceptions from the reader pass through.
GeometryWithRender MapReadFile::readCurrGeometry() const
{
    GeometryWithRender result;
    if (!isOpen() || !m_reader) {
        result.message = QObject::tr("Читатель не инициализирован");
        result.code = -1;
        return result;
    }
    mimap::SpatialFile &file = *m_access.file;
    mimap::ObjHeader *header = m_header.object(mimap::GeomType(file.curObjType()), file.curObjId());
    if (!header) {
        result.message = QObject::tr("Ошибка чтения заголовка");
        result.code = -1;
        return result;
    }
    mimap::ObjectBlock *block = file.curObjBlock();
    int r = -1;
    // An object of type none has no body to read, so it goes to the reader with its header alone.
    if (header->geomType() == mimap::GeomNone)
        r = 0;
    else if (block && block->gotoByteInFile(file.curObjAddress() + RecordPrefix) == 0)
        r = header->readObj(*block);
    if (r != 0) {
        result.message = QObject::tr("Ошибка чтения геометрии");
        result.code = r;
        return result;
    }
    return m_reader->readGeometry(&file, *header);
}

// Shortcut for point symbols that avoids building a geometry. The kind is checked before the body
// is read, so other objects cost little. None means there was nothing to read or reading failed;
// Other means the object has to be handled some other way.
MapReadFile::PointRead MapReadFile::readCurrPoint(QPointF &at, std::shared_ptr<render::Style> &style) const
{
    if (!isOpen() || !m_reader)
        return PointRead::None;
    mimap::SpatialFile &file = *m_access.file;
    mimap::ObjHeader *header = m_header.object(mimap::GeomType(file.curObjType()), file.curObjId());
    if (!header || header->geomType() == mimap::GeomNone)
        return PointRead::None;
    const mimap::ObjKind kind = header->kind();
    if (kind != mimap::ObjKind::Symbol && kind != mimap::ObjKind::FontSymbol && kind != mimap::ObjKind::CustomSymbol)
        return PointRead::Other;
    mimap::ObjectBlock *block = file.curObjBlock();
    if (!block || block->gotoByteInFile(file.curObjAddress() + RecordPrefix) != 0 || header->readObj(*block) != 0)
        return PointRead::None;
    return m_reader->readPoint(&file, *header, at, style) ? PointRead::Point : PointRead::Other;
}

// Shortcut for regions and polylines, built like readCurrPoint. The shape and style arguments are
// not touched unless the record has been read and handed to readDeviceShape.
MapReadFile::ShapeRead MapReadFile::readCurrDeviceShape(const render::DeviceThinning &thinning,
                                                        render::DeviceShape &shape,
                                                        std::shared_ptr<render::Style> &style,
                                                        PartRunner *runner) const
{
    if (!isOpen() || !m_reader)
        return ShapeRead::None;
    mimap::SpatialFile &file = *m_access.file;
    mimap::ObjHeader *header = m_header.object(mimap::GeomType(file.curObjType()), file.curObjId());
    if (!header || header->geomType() == mimap::GeomNone)
        return ShapeRead::None;
    const mimap::ObjKind kind = header->kind();
    if (kind != mimap::ObjKind::Region && kind != mimap::ObjKind::Polyline && kind != mimap::ObjKind::MultiPolyline)
        return ShapeRead::Other;
    mimap::ObjectBlock *block = file.curObjBlock();
    // A record that fails to read is the feature path's to report.
    if (!block || block->gotoByteInFile(file.curObjAddress() + RecordPrefix) != 0 || header->readObj(*block) != 0)
        return ShapeRead::Other;
    return m_reader->readDeviceShape(&file, *header, thinning, shape, style, runner) ? ShapeRead::Shape
                                                                                      : ShapeRead::Other;
}

GeometryWithRender &MapReadFile::getCurrGeometry()
{
    const int id = m_access.currFeatureId();
    if (id != m_currentId) {
        // If this throws, the stored id is still the old one, so the next call reads again instead
        // of returning a stale object. The returned reference shows a different object once the
        // cache is refilled.
        m_current = readCurrGeometry();
        m_currentId = id;
    }
    return m_current;
}

std::shared_ptr<render::Style> MapReadFile::getCurrStyle() const
{
    if (!isOpen() || !m_reader)
        return nullptr;
    const auto header = m_access.makeCurrentObjectHeaderInfo();
    mimap::SpatialFile &file = *m_access.file;
    mimap::ObjectBlock *block = file.curObjBlock();
    if (!header || !block || block->gotoByteInFile(file.curObjAddress() + RecordPrefix) != 0
        || header->readObj(*block) != 0)
        return nullptr;
    return m_reader->readStyle(&file, *header);
}

QRectF MapReadFile::currFeatureBoundingRect() const
{
    if (!isOpen() || !m_reader)
        return QRectF();
    const auto header = m_access.makeCurrentObjectHeaderInfo();
    mimap::SpatialFile &file = *m_access.file;
    mimap::ObjectBlock *block = file.curObjBlock();
    if (!header || !block || block->gotoByteInFile(file.curObjAddress() + RecordPrefix) != 0
        || header->readObj(*block) != 0)
        return QRectF();
    return implConvertRectToOrvex(header->mbr.xmin, header->mbr.ymin, header->mbr.xmax, header->mbr.ymax);
}

QRectF MapReadFile::getCurrentGeometryRect() const
{
    const auto header = isOpen() ? m_access.makeCurrentObjectHeaderInfo() : nullptr;
    if (!header) {
        LOG_DEBUG("%s", qPrintable(QObject::tr("Ошибка чтения заголовка")));
        return QRectF();
    }
    mimap::SpatialFile &file = *m_access.file;
    mimap::ObjectBlock *block = file.curObjBlock();
    // A failed read is not an error here: the rectangle is then taken from whatever bounds the
    // header object already holds.
    if (block && block->gotoByteInFile(file.curObjAddress() + RecordPrefix) == 0)
        header->readObj(*block);
    mimap::Point2D<double> a;
    mimap::Point2D<double> b;
    file.int2Orvex({header->mbr.xmin, header->mbr.ymin}, a);
    file.int2Orvex({header->mbr.xmax, header->mbr.ymax}, b);
    // The rectangle is not normalized. If the conversion reverses an axis, say a.x = 10 and b.x =
    // 4, the width is -6.
    return QRectF(QPointF(a.x, a.y), QSizeF(b.x - a.x, b.y - a.y));
}

QRectF MapReadFile::csRect() const
{
    const auto system = coordSystem();
    return system ? system->rectNumericOrvex() : rect();
}

std::vector<int> MapReadFile::contentTypes() const
{
    std::vector<int> types;
    const mimap::HeaderBlock *h = isOpen() ? m_access.file->headerBlock() : nullptr;
    if (!h)
        return types;
    if (h->regionCount > 0)
        types.push_back(3);
    if (h->lineCount > 0)
        types.push_back(2);
    if (h->pointCount > 0)
        types.push_back(1);
    // An additional 3 marks a mixture, so lines with points give 2, 1, 3, and regions with points
    // give 3, 1, 3. Text is added after this check and does not count towards it: points with text
    // give 1, 0.
    if (types.size() >= 2)
        types.push_back(3);
    if (h->textCount > 0)
        types.push_back(0);
    return types;
}

bool MapReadFile::isVersionActual() const
{
    // A missing ID file object does not count against the file; one that is present must not have
    // been replaced.
    return isOpen() && m_access.file->headerBlock() && m_access.file->headerBlock()->isVersionActual()
        && !(m_access.file->idFileObject() && m_access.file->idFileObject()->isReplaced());
}

} // namespace norvia::map
