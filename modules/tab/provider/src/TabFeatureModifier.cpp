/*
 * Writes a history snapshot of edited features into a DBF table and, when a map writer is given,
 * into the matching map objects. With packing on, invoke copies the surviving source records one
 * by one to the target; otherwise it changes the target's records in place. Inserted features are
 * appended last in both cases. A DBF row and its map object are tied by number: row n belongs to
 * map id n + 1. Rows that end up under another number are noted in m_idPairs. flushMap closes the
 * run, once the final record count is known.
 */
#include <norvia/tab/provider/TabFeatureModifier.h>

#include <norvia/tab/provider/TabAttributeDefinition.h>

#include <norvia/Logger.h>
#include <norvia/NotificationManager.h>
#include <norvia/dbf/DbfTable.h>
#include <norvia/geometry/Geometry.h>
#include <norvia/map/MapReadFile.h>
#include <norvia/map/MapWriteFile.h>
#include <norvia/mimap/SpatialFile.h>
#include <norvia/render/Style.h>
#include <norvia/serialization/Serializable.h>

#include <QObject>

#include <stdexcept>

namespace norvia {

namespace {

// Ceiling on text-cut warnings in one invoke, which sets the counter back to zero; it keeps a
// table full of long strings from flooding the log.
constexpr int MaxOverflowReports = 4;

std::shared_ptr<serialization::Serializable> serializableOf(const QVariant &value)
{
    return value.value<std::shared_ptr<serialization::Serializable>>();
}

[[noreturn]] void fail(const QString &text)
{
    throw std::runtime_error(text.toStdString());
}

} // namespace

// A reader that isn't open is stored as null, so later checks of m_reader also mean that the map
// can be read. Reader and writer may be missing; the target is used without a null check, as is
// the source when packing.
TabDbfFeatureModifier::TabDbfFeatureModifier(dbf::DbfTable *source, map::MapReadFile *reader, dbf::DbfTable *target,
                                             map::MapWriteFile *writer, QStringList fieldNames)
    : m_source(source),
      m_reader(reader && reader->isOpen() ? reader : nullptr),
      m_target(target),
      m_writer(writer),
      m_fieldNames(std::move(fieldNames))
{
}

TabDbfFeatureModifier::~TabDbfFeatureModifier() = default;

void TabDbfFeatureModifier::invoke(const concurrent::ProgressHandlerPtr &progress, const dp::HistorySnapshot &snapshot)
{
    m_overflowReports = 0;
    // Logs the failure, then rethrows with the original nested inside. Nothing here catches that,
    // so the first bad record ends the run and flushMap isn't reached.
    const auto guarded = [](const auto &item) {
        try {
            item();
        } catch (const std::exception &error) {
            LOG_ERROR() << error.what();
            std::throw_with_nested(std::runtime_error(
                QObject::tr("Ошибка перезаписи геометрии: %0").arg(QString::fromUtf8(error.what())).toStdString()));
        }
    };
    const auto cancelled = [&progress] { return progress && progress->isCanceled(); };
    const auto step = [&progress] {
        if (progress)
            progress->setProgress(concurrent::progress::Add{});
    };
    if (m_needPack) {
        // Packing renumbers: if record 1 of 0, 1, 2 is gone, record 2 lands in target row 1, its
        // map object 3 is written as 2, and m_idPairs maps 2 to 1.
        for (int i = 0; i < m_source->recordCount() && !cancelled(); ++i) {
            step();
            guarded([&] { copySingleDbfRecord(i, snapshot); });
        }
    } else {
        // Keys are zero-based rows, hence the + 1 for the map id; a null feature in an entry
        // stands for a deletion.
        for (const auto &entry : snapshot.modifications()) {
            if (cancelled())
                break;
            step();
            guarded([&] { updateFeature(entry.first.toInt() + 1, entry.second); });
        }
    }
    for (const dp::FeaturePtr &feature : snapshot.inserted()) {
        if (cancelled())
            break;
        step();
        guarded([&] { appendFeature(feature); });
    }
    flushMap();
}

void TabDbfFeatureModifier::copySingleDbfRecord(int record, const dp::HistorySnapshot &snapshot)
{
    dp::FeatureSnapshot known = snapshot.featureSnapshot(QVariant(record));
    if (known.isValid() && known.isGone())
        return;
    dbf::DbfRecord values = m_source->readRecord(record);
    if (m_source->hasError()) {
        m_source->resetError();
        fail(QObject::tr("DBF: Не удалось прочитать запись номер %0").arg(record));
    }
    if (known.isValid()) {
        const dp::FeaturePtr feature = known.moveTo();
        // The stored values are the base: unless m_allModified is set, fillRecord replaces just
        // the changed columns, and the rest is carried over from the source.
        fillRecord(values, feature, m_allModified);
        validateDbfRecordOverflow(values);
        if (!m_target->appendRecord(values))
            fail(QObject::tr("DBF: Ошибка сохранения измененной записи %1").arg(record));
        // recordCount has already grown by the append: the new row is the count minus one, and its
        // map id is the count itself.
        setIdPair(QVariant(record), QVariant(m_target->recordCount() - 1));
        // As in place, a change without a geometry to write keeps the old object.
        if (!writeMap(feature, m_target->recordCount()) && m_reader && m_writer)
            copyMapItem(record + 1, m_target->recordCount());
        return;
    }
    if (values.isDeleted())
        return;
    if (!m_target->appendRecord(values))
        fail(QObject::tr("DBF: Ошибка копирования записи %1").arg(record));
    setIdPair(QVariant(record), QVariant(m_target->recordCount() - 1));
    if (m_reader && m_writer)
        copyMapItem(record + 1, m_target->recordCount());
}

// Changes one record where it stands. An edited feature rewrites its map object and fields; a null
// one removes the object and marks the DBF record deleted, so rows keep their numbers and no id
// pair is needed.
void TabDbfFeatureModifier::updateFeature(int mapId, const dp::FeaturePtr &feature)
{
    dbf::DbfRecord record = m_target->readRecord(mapId - 1);
    if (m_target->hasError()) {
        m_target->resetError();
        throw std::logic_error(QObject::tr("DBF: Ошибка обновления записи %1").arg(mapId).toStdString());
    }
    if (feature) {
        updateMap(feature, mapId);
        fillRecord(record, feature, m_allModified);
        validateDbfRecordOverflow(record);
    } else {
        deleteMap(mapId);
        record.setDeleted(true);
    }
    if (m_writer)
        m_writer->resetReading();
    if (!m_target->updateRecord(mapId - 1, record))
        throw std::logic_error(QObject::tr("DBF: Ошибка обновления записи %1").arg(mapId).toStdString());
}

void TabDbfFeatureModifier::appendFeature(const dp::FeaturePtr &feature)
{
    // Taken before the append, this is the row the new record will get: with 10 records, row 10
    // and map id 11.
    const int row = m_target->recordCount();
    writeMap(feature, row + 1);
    dbf::DbfRecord record = m_target->blankRecord(-1);
    fillRecord(record, feature, true);
    validateDbfRecordOverflow(record);
    if (!m_target->appendRecord(record))
        throw std::logic_error(QObject::tr("DBF: Ошибка добавления записи %1").arg(m_target->recordCount()).toStdString());
    if (feature)
        setIdPair(feature->id(), QVariant(row));
}

void TabDbfFeatureModifier::fillRecord(dbf::DbfRecord &record, const dp::FeaturePtr &feature, bool all) const
{
    if (!feature)
        return;
    // m_fieldNames runs parallel to the DBF columns, so indexes[column] is the feature attribute
    // for that column. A name missing from the schema, in exact case, gives -1 and leaves the
    // record's value alone.
    const QVector<int> indexes = feature->schema().tryIndexesOfNames(m_fieldNames, Qt::CaseSensitive);
    for (int column = 0; column < record.count() && column < indexes.size(); ++column) {
        const int index = indexes[column];
        if (index == -1 || (!all && !feature->isModified(index)))
            continue;
        record.setValue(column, feature->getAttribute(index));
    }
}

void TabDbfFeatureModifier::validateDbfRecordOverflow(const dbf::DbfRecord &record)
{
    const dbf::DbfSchema schema = m_target->schema();
    const auto overflows = dbf::checkRecordSizeOverflow(record, schema);
    for (const dbf::DbfFieldOverflow &overflow : overflows) {
        const dbf::DbfColumn &column = schema.column(overflow.field);
        const dbf::DbfFieldDescriptor &field = column.descriptor();
        // The writer would store a number it cannot hold as unreadable '*'s:
        // the save is refused instead, the files staying as they were.
        if (field.type() == 'N' || field.type() == 'F') {
            const QString name = overflow.field < m_fieldNames.size() ? m_fieldNames[overflow.field] : field.name();
            const QString value = QString::fromLatin1(
                column.converter()->toByteArray(record.value(overflow.field), schema, field).trimmed());
            // A number needing 7 characters in a field of 5 stops here with both widths in the
            // message, whatever the warning ceiling.
            fail(QObject::tr("Число %1 не помещается в поле \"%2\" шириной %3 знаков (нужно %4)")
                     .arg(value, name)
                     .arg(overflow.declaredSize)
                     .arg(overflow.dataSize));
        }
    }
    // A long text is cut to its field, as other GIS programs do.
    if (overflows.isEmpty() || m_overflowReports >= MaxOverflowReports)
        return;
    LOG_WARNING() << QObject::tr("Dbf: Поле установлено на размер %0, а в него записываются данные размером %1")
                         .arg(overflows.front().declaredSize)
                         .arg(overflows.front().dataSize);
    ++m_overflowReports;
}

void TabDbfFeatureModifier::setIdPair(const dp::FeatureId &oldId, const dp::FeatureId &newId)
{
    // An id that stays the same gets no entry, so a lookup that finds nothing is no proof that the
    // record was dropped.
    if (oldId == newId)
        return;
    m_idPairs[oldId] = newId;
}

void TabDbfFeatureModifier::copyMapItem(int sourceMapId, int targetMapId)
{
    if (!m_reader->seek(sourceMapId)) {
        // Past the end of the ID file the record simply has no object; any
        // other miss would drop a geometry that is there.
        if (sourceMapId > m_reader->recordCount()) {
            LOG_DEBUG() << QObject::tr("MAP: Чтение записи с недоступным номером %1").arg(sourceMapId);
            return;
        }
        fail(QObject::tr("MAP: Чтение записи с недоступным номером %1").arg(sourceMapId));
    }
    const map::GeometryWithRender &current = m_reader->getCurrGeometry();
    if (current.code != 0)
        fail(QStringLiteral("MAP: %1 (%2)").arg(current.message).arg(sourceMapId));
    if (!current.geometry)
        return;
    m_writer->writeGeometry(current.geometry, current.style, targetMapId);
}

// Builds the object to write from the edited halves, geometry and style, and the stored object.
// Code 0 with a geometry means write it; -1 means the geometry is missing or the schema lacks one
// of the two; 1 means an existing object didn't change. A null feature leaves the geometry empty,
// and writeMap and updateMap test for that as well.
map::GeometryWithRender TabDbfFeatureModifier::fillMapFeature(const dp::FeaturePtr &feature, int, TypeOper kind)
{
    map::GeometryWithRender result;
    if (!feature)
        return result;
    const dp::TableSchema &schema = feature->schema();
    const auto geometries = dp::attributePlan<TabGeometryAttributeDefinition>(schema);
    const auto renditions = dp::attributePlan<dp::RenditionAttributeDefinition>(schema);
    if (geometries->empty() || renditions->empty()) {
        LOG_TRACE() << QObject::tr("Отсутствует геометрия (%1) или стиль (%2)")
                           .arg(int(geometries->empty()))
                           .arg(int(renditions->empty()));
        result.code = -1;
        return result;
    }
    const int geometryAt = geometries->front().position;
    const int styleAt = renditions->front().position;
    const bool geometryModified = feature->isModified(geometryAt);
    const bool styleModified = feature->isModified(styleAt);
    // A new object skips this shortcut: when packing, even an edit that touched neither half needs
    // its object written under the new id.
    if (kind == ChangedObject && !geometryModified && !styleModified) {
        result.code = 1;
        return result;
    }
    // A new feature has no object of its own to take the missing half from.
    if (!(geometryModified && styleModified) && m_reader && !dp::isTransientFeatureId(feature->id())
        && m_reader->seek(feature->id().toInt() + 1))
        result = m_reader->getCurrGeometry();
    // If just the style changed and the stored object was read, its geometry is kept as the map
    // gave it; otherwise the attribute's value is used, brought to the definition's override
    // system where one is set.
    if (geometryModified || !result.geometry) {
        auto geometry = std::dynamic_pointer_cast<geometry::Geometry>(serializableOf(feature->getAttribute(geometryAt)));
        if (!geometry) {
            LOG_TRACE() << QObject::tr("Отсутствует геометрия (%1)").arg(0);
            result.code = -1;
            return result;
        }
        const auto &system = geometries->front().definition->overrideCoordSystem();
        result.geometry = system ? std::shared_ptr<geometry::Geometry>(geometry->transformed(system)) : geometry;
    }
    if (styleModified || !result.style)
        result.style = std::dynamic_pointer_cast<render::Style>(serializableOf(feature->getAttribute(styleAt)));
    return result;
}

// Returns true once an object has been handed to the writer; copySingleDbfRecord relies on false
// to copy the old object instead.
bool TabDbfFeatureModifier::writeMap(const dp::FeaturePtr &feature, int mapId)
{
    if (!m_writer)
        return false;
    const map::GeometryWithRender item = fillMapFeature(feature, mapId, NewObject);
    if (item.code != 0 || !item.geometry)
        return false;
    m_writer->writeGeometry(item.geometry, item.style, mapId);
    return true;
}

void TabDbfFeatureModifier::updateMap(const dp::FeaturePtr &feature, int mapId)
{
    if (!m_writer)
        return;
    const map::GeometryWithRender item = fillMapFeature(feature, mapId, ChangedObject);
    if (item.code != 0 || !item.geometry)
        return;
    // Reached when there is something to write, so an edit without a geometry doesn't lose the old
    // object; the delete comes first because both calls use the same id.
    m_writer->deleteGeometry(mapId);
    m_writer->writeGeometry(item.geometry, item.style, mapId);
}

void TabDbfFeatureModifier::deleteMap(int mapId)
{
    if (m_writer)
        m_writer->deleteGeometry(mapId);
}

void TabDbfFeatureModifier::flushMap() const
{
    if (!m_writer)
        return;
    if (!m_writer->coverRecords(m_target->recordCount()))
        fail(QObject::tr("MAP: Ошибка записи идентификатора %1").arg(m_target->recordCount()));
    m_writer->sync();
    if (m_writer->hasVersionOverflow())
        NotificationManager::staticPush(QObject::tr("Превышение версии"), QObject::tr("Версия tab-файла была изменена"),
                                        Notification::Warning, 5000);
}

// False means there was no map to flush; a write failure reported by coverRecords leaves flushMap
// as an exception instead.
bool TabDbfFeatureModifier::commit() const
{
    if (!m_writer)
        return false;
    flushMap();
    return true;
}

} // namespace norvia
