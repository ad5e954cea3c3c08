/*
 * Creates or updates a MAP file. The constructors keep the coordinate system and bounds, open()
 * puts them into the header and creates the object writer, and writeGeometry() then passes objects
 * through that writer. The open mode, version range, tree options and progress flags share the
 * word m_settings, so values meant for the writer have to be set before open(). Once an object has
 * been written, setCoordSystem() and setBounds() throw. Points may still wait in the writer's
 * buffer, so sync() and close() flush it before they deal with the engine file.
 */
#include <norvia/map/MapWriteFile.h>

#include <norvia/Logger.h>
#include <norvia/cs/CoordSystem.h>
#include <norvia/cs/OrvexRect.h>
#include <norvia/geometry/Geometry.h>
#include <norvia/map/MapReadFile.h>
#include <norvia/mimap/SpatialFile.h>
#include <norvia/render/Style.h>
#include <norvia/utils/Numbers.h>
#include <norvia/utils/ToString.h>

#include <QObject>

#include <cpl_error.h>

#include <algorithm>
#include <exception>
#include <stdexcept>

namespace norvia::map {

namespace {

// Open mode write only, versions 0..4095, search mode 2, fill threshold 3, compression allowed.
constexpr uint64_t initialSettings(QIODevice::OpenMode mode)
{
    // Bits 0-7 hold the mode, 8-19 the lowest version (left at 0), 20-31 the highest, 32-36 the
    // tree options and bit 38 the permission to compress. The setters and treeProperties() rely on
    // the same positions.
    return uint64_t(int(mode) & 0xFF) | (uint64_t(4095) << 20) | (uint64_t(2) << 32) | (uint64_t(3) << 34)
           | (uint64_t(1) << 38);
}

// A null is named too, because writeGeometry() builds its error text from whatever arguments it
// was given.
QString classIdOf(const geometry::Geometry *g) { return g ? g->class_id() : QStringLiteral("(null)"); }
QString classIdOf(const render::Style *s) { return s ? s->class_id() : QStringLiteral("(null)"); }

QString rectText(const QRectF &r)
{
    return QStringLiteral("(%1, %2, %3, %4)")
        .arg(utils::toString(r.x()), utils::toString(r.y()), utils::toString(r.width()), utils::toString(r.height()));
}

} // namespace

MapWriteFile::MapWriteFile(const QFileInfo &file, std::shared_ptr<cs::CoordSystem> cs, const QRectF &bounds)
    : MapFile(file.absoluteFilePath()), m_bounds(bounds), m_settings(initialSettings(QIODevice::WriteOnly))
{
    m_access.coordSystem = std::move(cs);
}

// Unlike the path constructor this one starts in read-write mode, so setBounds() keeps the
// existing grid when the highest object id is above zero.
MapWriteFile::MapWriteFile(QFileDevice &map, QFileDevice &id, std::shared_ptr<cs::CoordSystem> cs,
                           const QRectF &bounds)
    : MapFile(map, id), m_bounds(bounds), m_settings(initialSettings(QIODevice::ReadWrite))
{
    m_access.coordSystem = std::move(cs);
}

MapWriteFile::~MapWriteFile()
{
    // Nobody is left to hear of a failure but the log.
    if (isOpen() && !close())
        LOG_ERROR() << "MAP file not completely written:" << m_info.absoluteFilePath();
}

void MapWriteFile::setField(int shift, int bits, uint64_t value)
{
    // The mask also cuts the new value, so one that is too wide loses its high bits instead of
    // spilling into the next field.
    const uint64_t mask = ((uint64_t(1) << bits) - 1) << shift;
    m_settings = (m_settings & ~mask) | ((value << shift) & mask);
}

void MapWriteFile::setAccess(QIODevice::OpenMode mode)
{
    // A mode without the write flag is ignored and the earlier one stays.
    if (mode & QIODevice::WriteOnly)
        setField(0, 8, uint64_t(int(mode)));
}

// Versions outside 300..4095 move to the nearer end: 100 becomes 300, and 5000 becomes 4095, the
// largest value twelve bits can hold.
void MapWriteFile::setLoVersionMapFile(int version) { setField(8, 12, uint64_t(std::clamp(version, 300, 4095))); }

void MapWriteFile::setHiVersionMapFile(int version) { setField(20, 12, uint64_t(std::clamp(version, 300, 4095))); }

void MapWriteFile::setTreeProperties(const mimap::rtree::MapTreeProperties &properties)
{
    setField(32, 5, properties.value & 0x1F);
    // The polarity turns round here: the properties carry a "disabled" flag, while the settings
    // bit means that compression is allowed.
    setField(38, 1, properties.compressionDisabled() ? 0 : 1);
}

mimap::rtree::MapTreeProperties MapWriteFile::treeProperties() const
{
    // With the initial settings this gives 2 | (3 << 2) = 14, and 0x20 stays clear because
    // compression is allowed.
    return mimap::rtree::MapTreeProperties(
        uint8_t(((m_settings >> 32) & 0x1F) | ((m_settings & CompressionBit) ? 0 : 0x20)));
}

void MapWriteFile::open()
{
    CPLErrorReset();
    try {
        open_impl(openMode());
        if (openMode() != QIODevice::ReadWrite)
            m_access.file->setXsMode(QIODevice::ReadWrite);
        // The projection goes into the header before the bounds. This call may also fill an empty
        // m_bounds, which the next line then uses.
        setCoordSystem();
        setBounds(m_bounds);
        m_access.file->setMapTreeProperties(treeProperties());
        m_writer = std::make_unique<MapObjectWriter>(loVersionMapFile(), hiVersionMapFile(), treeProperties());
    } catch (const std::exception &) {
        // A failed open leaves no writer behind, so a later writeGeometry() reports an
        // uninitialised file. The original exception stays nested in the new one.
        m_writer.reset();
        MapFile::close();
        std::throw_with_nested(
            std::runtime_error(QObject::tr("Не удалось открыть файл MAP в режиме записи данных").toStdString()));
    }
}

void MapWriteFile::setCoordSystem()
{
    if (!m_access.file || !m_access.coordSystem)
        throw std::logic_error(QObject::tr("Не указана координатная система").toStdString());
    if (m_settings & WrittenBit)
        throw std::logic_error(QObject::tr("Недопустимый вызов функции %0").arg("setProjInfo").toStdString());
    m_access.setProjInfoInHeaderBlock(m_access.coordSystem, false);
    // Usable bounds from the caller win; the rectangle of the coordinate system is a fallback for
    // empty ones.
    if (m_bounds.width() > 0 && m_bounds.height() > 0)
        return;
    const QRectF rect = m_access.rectFromCoordSystem();
    if (rect.width() > 0 && rect.height() > 0) {
        m_bounds = rect;
        setBounds(m_bounds);
    }
}

void MapWriteFile::setBounds(const QRectF &given)
{
    if (!m_access.file)
        return;
    if (m_settings & WrittenBit)
        throw std::logic_error(QObject::tr("Недопустимый вызов функции %0").arg("setBounds").toStdString());
    if (given.width() <= 0 || given.height() <= 0) {
        LOG_ERROR() << QObject::tr("Попытка задания неверного MBR для таблицы. Проигнорировано.");
        return;
    }
    // Objects already stored keep their integer coordinates: a new grid would move them all.
    // Only a file opened for reading too has them; written anew, its header is fresh, though
    // its ID file may already list rows (a table whose objects are all written now).
    if ((openMode() & QIODevice::ReadOnly) && m_access.file->maxObjId() > 0) {
        LOG_TRACE() << "Keeping the grid of a MAP file that holds objects";
        return;
    }
    QRectF rect = given;
    if (m_access.coordSystem && m_access.coordSystem->isLatLong()) {
        const QRectF numeric = m_access.coordSystem->rectNumericOrvex();
        const bool isDefault = numeric.width() > 0 && numeric.height() > 0
                               && utils::fuzzyCompareRects(numeric, cs::OrvexRect::DefaultRectLatLon,
                                                           QSizeF(1e12, 1e12));
        // For latitude/longitude the given rectangle has served just as a check for emptiness: a
        // request for 10 by 10 degrees still ends up with one of these two rectangles.
        rect = isDefault ? numeric : cs::OrvexRect::DefaultRectLatLonTorvel;
    }
    LOG_TRACE("Write rect: %s", qPrintable(rectText(rect)));
    m_access.setRectInHeaderBlock(rect);
}

void MapWriteFile::writeGeometry(const std::shared_ptr<geometry::Geometry> &geometry,
                                 const std::shared_ptr<render::Style> &style, int id)
{
    try {
        if (!m_writer || !m_access.file)
            throw std::logic_error(QObject::tr("Файл не инициализирован").toStdString());
        const bool overflow = m_writer->writeGeometry(m_access, geometry, style, id);
        // Set after the writer has returned, so a first write that throws does not lock the
        // projection and bounds.
        m_settings |= WrittenBit;
        if (overflow)
            m_settings |= OverflowBit;
    } catch (const std::exception &e) {
        std::throw_with_nested(std::runtime_error(
            QObject::tr("Не удалось записать геометрию типа '%0' со стилем '%1' на позицию %2. %3")
                .arg(classIdOf(geometry.get()), classIdOf(style.get()), QString::number(id), QString(e.what()))
                .toStdString()));
    }
}

void MapWriteFile::deleteGeometry(int id)
{
    if (m_writer)
        m_writer->forget(id);
    if (m_access.file)
        m_access.eraseGeometry(id);
}

bool MapWriteFile::coverRecords(int count)
{
    if (!m_access.file || recordCount() >= count)
        return true;
    // One entry for the last row is enough to ask for: with 7 records and a count of 10, the
    // single call is saveId(10, 0).
    return m_access.file->saveId(count, 0) == 0;
}

void MapWriteFile::flushPoints()
{
    if (m_writer && m_access.file)
        m_writer->flushGeometry(*m_access.file);
}

void MapWriteFile::sync()
{
    if (!m_access.file)
        return;
    CPLErrorReset();
    // Buffered points have to reach the file before it is synced, or they would be left out of
    // this sync.
    flushPoints();
    if (!m_access.sync())
        throw std::runtime_error(QObject::tr("Ошибка записи в файл '%1': %2")
                                     .arg(m_info.absoluteFilePath(), QString::fromUtf8(CPLGetLastErrorMsg()))
                                     .toStdString());
}

bool MapWriteFile::close()
{
    bool flushed = true;
    try {
        // A failed flush is remembered rather than thrown, so that the file still gets closed and
        // the caller learns of it from the result.
        flushPoints();
    } catch (const std::exception &e) {
        LOG_ERROR() << "Buffered point objects could not be written:" << e.what();
        flushed = false;
    }
    m_writer.reset();
    // The overflow mark is read while the engine file is still open, and once set it stays set.
    const mimap::HeaderBlock *header = m_access.file ? m_access.file->headerBlock() : nullptr;
    m_outsideBounds = m_outsideBounds || (header && header->boundsOverflow);
    // The engine file is closed in any case; its own result tells of the pages it wrote.
    const bool closed = MapFile::close();
    return closed && flushed;
}

void MapWriteFile::directChangeCoordSystem(const QFileInfo &file, std::shared_ptr<cs::CoordSystem> cs)
{
    std::shared_ptr<cs::CoordSystem> old;
    {
        // The reader lives in its own block and is closed before the same file is opened for
        // writing.
        MapReadFile reader(file.absoluteFilePath());
        reader.open();
        old = reader.coordSystem();
        reader.close();
    }
    // The file is opened with its old system and bounds first; the new system replaces the
    // projection in the header afterwards, and no geometry is written here.
    MapWriteFile writer(file, old, old ? old->rectNumericOrvex() : QRectF());
    writer.setAccess(QIODevice::ReadWrite);
    writer.open();
    writer.m_access.setProjInfoInHeaderBlock(cs, true);
    writer.sync();
    writer.close();
}

NullMapWriteFile::NullMapWriteFile() : MapWriteFile(QFileInfo(), nullptr, QRectF()) {}

} // namespace norvia::map
