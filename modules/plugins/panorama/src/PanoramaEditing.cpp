// Editing a vector kit map: geometries inserted as kit objects, the
// selection deleted, and the change history taken back (and done again).

#include <norvia/panorama/PanoramaInterface.h>

#include <norvia/panorama/KitErrorText.h>

#include <norvia/Logger.h>
#include <norvia/cs/CoordSystem.h>
#include <norvia/geometry/GeosConvertable.h>
#include <norvia/tab/geometry/TextImpl.h>

#include <geos_c.h>

#include <QCoreApplication>
#include <QStringList>
#include <QTextCodec>

#include <algorithm>
#include <optional>

namespace norvia {

namespace {

// 180 / pi. Dividing degrees by it gives radians: 45 / 57.29578 is about 0.7854.
constexpr double ToDegrees = 57.29577951308232;

void logKeys(const QString &title, const QList<int> &keys)
{
    QStringList numbers;
    for (int key : keys)
        numbers << QString::number(key);
    LOG_INFO("%s", qPrintable(QStringLiteral("%1 %2").arg(title, numbers.join(QLatin1Char(',')))));
}

// Gives an empty polygon for a null geometry or an unreadable sequence; recordOf() removes such
// parts later. The sequence belongs to the geometry and must not be freed here.
QPolygonF coordinates(GEOSContextHandle_t context, const GEOSGeometry *g)
{
    QPolygonF points;
    const GEOSCoordSequence *sequence = g ? GEOSGeom_getCoordSeq_r(context, g) : nullptr;
    unsigned int size = 0;
    if (!sequence || !GEOSCoordSeq_getSize_r(context, sequence, &size))
        return points;
    for (unsigned int i = 0; i < size; ++i) {
        double x = 0, y = 0;
        GEOSCoordSeq_getXY_r(context, sequence, i, &x, &y);
        points << QPointF(x, y);
    }
    return points;
}

// The parts of one GEOS member: a polygon's exterior ring and then each of
// its holes (the kit makes them the polygon's subjects), a point's or a
// line's own coordinates.
void addParts(GEOSContextHandle_t context, const GEOSGeometry *member, PanoramaObjectParameter &record)
{
    QVector<QPolygonF> &parts = record.parts;
    // Called once per member, so parts pile up while `local` is overwritten: a polygon followed by
    // a point ends with 2. Lines leave it as it was.
    switch (GEOSGeomTypeId_r(context, member)) {
    case GEOS_POINT:
        record.local = 2;
        parts << coordinates(context, member);
        break;
    case GEOS_LINESTRING:
    case GEOS_LINEARRING:
        parts << coordinates(context, member);
        break;
    case GEOS_POLYGON: {
        record.local = 1;
        // The exterior ring has to come before the holes, because insertRecords() makes the first
        // part the object itself and the later ones its subjects.
        parts << coordinates(context, GEOSGetExteriorRing_r(context, member));
        const int holes = GEOSGetNumInteriorRings_r(context, member);
        for (int i = 0; i < holes; ++i)
            parts << coordinates(context, GEOSGetInteriorRingN_r(context, member, i));
        break;
    }
    // A member of another type, such as a nested collection, adds no part.
    default:
        break;
    }
}

// The record of a geometry: its parts in member order and the localization
// of its kind (for objects inserted without a classifier kind); null when it has none.
std::optional<PanoramaObjectParameter> recordOf(const std::shared_ptr<geometry::Geometry> &g)
{
    if (!g)
        return std::nullopt;
    PanoramaObjectParameter record;
    // A text's GEOS form is its box: the kit takes its start point and its text.
    if (const auto *text = dynamic_cast<const geometry::TextImpl *>(g.get())) {
        record.parts.append(QPolygonF(QVector<QPointF>{text->startPoint()}));
        record.text = text->text();
        record.local = 3;
        return record;
    }
    const geometry::GeosGeometryPtr geos = geometry::toGeos(*g);
    if (geos) {
        GEOSContextHandle_t context = geometry::geosHandle();
        // A simple geometry counts as one member, itself, so single and multi geometries share
        // this loop. The members belong to `geos` and are not freed separately.
        const int members = GEOSGetNumGeometries_r(context, geos.get());
        for (int i = 0; i < members; ++i)
            addParts(context, GEOSGetGeometryN_r(context, geos.get(), i), record);
    }
    // Each remaining part takes a subject number by its position in insertRecords(), so empty ones
    // must go before that.
    record.parts.erase(std::remove_if(record.parts.begin(), record.parts.end(), [](const QPolygonF &p) { return p.isEmpty(); }),
                       record.parts.end());
    if (record.parts.isEmpty()) {
        // An object without points would be no object of the map.
        LOG_WARNING("%s", qPrintable(QCoreApplication::translate("norvia::PanoramaInterface", "Неподдерживаемый тип объекта %1")
                                         .arg(g->name())));
        return std::nullopt;
    }
    return record;
}

} // namespace

// Converts what it can and skips the rest: true means at least one object was stored, not that all
// were. The geometries of one call must share a coordinate system, since the first one found sets
// the units for the whole batch.
bool PanoramaInterface::insertGeometries(const QList<std::shared_ptr<geometry::Geometry>> &geometries, int layerNum,
                                         int codeRsc, const QList<QList<QPair<QString, QVariant>>> &semantics)
{
    const std::lock_guard<std::recursive_mutex> lock(kitMutex);
    PanoramaObjectParameterList records;
    std::shared_ptr<cs::CoordSystem> system;
    for (int i = 0; i < geometries.size(); ++i)
        if (auto record = recordOf(geometries[i])) {
            const std::shared_ptr<geometry::Geometry> &g = geometries[i];
            // Looked up by the geometry's index, not the record's, so a skipped geometry does not
            // shift the others' semantics. A list that is too short gives an empty entry.
            record->semantics = semantics.value(i);
            records.append(*record);
            if (!system)
                system = g->coordSystem();
        }
    // Points in the geometries' units (km, ft, ...) go to the kit in metres;
    // on a geographic map as latitude and longitude in radians.
    if (!system)
        system = m_renderCoordSystem ? m_renderCoordSystem : m_mapCoordSystem;
    const bool geo = system && system->isLatLong();
    // Factor from the system's unit to metres: with kilometres it is 1000, and (2, 3) goes to the
    // kit as 2000 and 3000. It stays 1 for geographic systems, without a system, or when the
    // conversion is not positive.
    const double c = !geo && system && system->unit().conversion() > 0 ? system->unit().conversion() : 1.0;
    QList<int> keys;
    if (!records.isEmpty()) {
        LOG_INFO("%s", qPrintable(tr("Объектов %1. Слой %2. Код Rsc %3").arg(records.size()).arg(layerNum).arg(codeRsc)));
        keys = insertRecords(records, layerNum, codeRsc, geo, c);
        // Only the keys of stored objects are logged, as rollBack() must find every one of them;
        // log() ignores an empty list.
        m_history->log(PanoramaChangeHistory::Insertion, keys);
    }
    logKeys(tr("Вставлены:"), keys);
    if (keys.isEmpty())
        return false;
    // A new change ends the chain of undone operations, so they can no longer be repeated.
    m_undone.clear();
    emit needRedrawLayer(render::RedrawContent);
    return true;
}

// Stores the records one by one and returns the keys of those committed. A failed record is logged
// and skipped, so the result can be shorter than the input. The caller holds kitMutex.
QList<int> PanoramaInterface::insertRecords(const PanoramaObjectParameterList &records, int layer, int code, bool geo,
                                            double c)
{
    QList<int> keys;
    if (!m_mapHandle)
        return keys;
    int local = 0;
    // Takes the lowest k from 0 to 5 for which the classifier knows the code: if both 1 and 3
    // answer, `local` is 1. With code 0 the loop does not run, and if nothing answers `local`
    // stays 0.
    for (int k = 0; k <= 5 && code; ++k)
        if (mapRscObjectCode(m_mapHandle, code, k)) {
            local = k;
            break;
        }
    LOG_DEBUG("type local=%d", local);
    for (const PanoramaObjectParameter &record : records) {
        const HOBJ object = mapCreateObject(m_mapHandle, 1, 0x7FFC7FFC, 0);
        if (!object) {
            LOG_DEBUG("%s", qPrintable(tr("Ошибка при создании объекта")));
            continue;
        }
        // Without a kind the object keeps the geometry's: a point stays a point, an area an area.
        if (!mapRegisterDrawObject(object, layer, code ? local : record.local)) {
            LOG_DEBUG("%s %d %d", qPrintable(tr("Ошибка при рисовании объекта.")), layer, code);
            // The kit's handle is not freed by C++ scope, so this exit has to release it as the
            // end of the loop does.
            mapFreeObject(object);
            continue;
        }
        for (int k = 0; k < record.parts.size(); ++k) {
            for (const QPointF &p : record.parts[k]) {
                // Both calls take y before x. Longitude 30, latitude 60 is passed as 1.0472,
                // 0.5236 radians. A refused point is only logged; the object goes on without it.
                const int appended = geo ? mapAppendPointGeo(object, p.y() / ToDegrees, p.x() / ToDegrees, k)
                                         : mapAppendPointPlane(object, p.y() * c, p.x() * c, k);
                if (!appended)
                    LOG_DEBUG("%s %d", qPrintable(tr("Ошибка вставки точки")), k);
            }
            // The subject for part k + 1 must exist before the next pass appends points to it;
            // after the last part none is made, so three parts create two subjects. The log shows
            // k + 2, the coming part counted from 1.
            if (k + 1 < record.parts.size() && !mapCreateSubject(object))
                LOG_DEBUG("%s %d", qPrintable(tr("Ошибка создания дочернего объекта")), k + 2);
        }
        if (!record.text.isEmpty())
            mapPutText(object, m_codec->fromUnicode(record.text).constData(), 0);
        for (const auto &[name, value] : record.semantics) {
            // Blank names and null values are passed over silently; a semantic the kit refuses is
            // logged and does not stop the object from being stored.
            if (name.trimmed().isEmpty() || value.isNull())
                continue;
            if (!mapAppendNamedSemantic(object, m_codec->fromUnicode(name.trimmed()).constData(),
                                        m_codec->fromUnicode(value.toString()).constData()))
                LOG_DEBUG("%s %s %s", qPrintable(tr("Ошибка записи семантики")), qPrintable(name),
                          qPrintable(kitErrorText(0)));
        }
        if (code)
            mapDescribeObject(object, mapRscObjectCode(m_mapHandle, code, local));
        // The key is read after the commit and before the handle is freed; from then on the key is
        // all that identifies the object.
        if (mapCommitObject(object))
            keys.append(mapObjectKey(object));
        else
            LOG_DEBUG("%s %s", qPrintable(tr("Ошибка при сохранении объекта")), qPrintable(kitErrorText(0)));
        mapFreeObject(object);
    }
    return keys;
}

bool PanoramaInterface::deleteSelection()
{
    const std::lock_guard<std::recursive_mutex> lock(kitMutex);
    QList<int> keys;
    // Without a map, a selection or a selected object `keys` stays empty, and the method returns
    // false with the selection untouched.
    if (m_mapHandle && m_selection && mapSeekSelectObjectCount(m_mapHandle, m_selection) != 0) {
        const HOBJ handle = mapCreateObject(m_mapHandle, 1, 0x7FFD7FFD, 0);
        if (!handle)
            LOG_DEBUG("%s", qPrintable(tr("Ошибка при создании объекта")));
        // One handle is reused: each seek loads the next selected object into it. If it could not
        // be created, the loop does not run.
        for (int flag = KIT_SEEK_FIRST; handle && mapSeekSelectObject(m_mapHandle, handle, m_selection, flag);
             flag = KIT_SEEK_NEXT) {
            // One refused object does not stop the others, and only objects really deleted get
            // into the history.
            if (mapDeleteObject(handle))
                keys.append(mapObjectKey(handle));
            else
                LOG_DEBUG("%s %s", qPrintable(tr("Ошибка при удалении объекта")), qPrintable(kitErrorText(0)));
        }
        if (handle)
            mapFreeObject(handle);
    }
    m_history->log(PanoramaChangeHistory::Deletion, keys);
    logKeys(tr("Удалены:"), keys);
    if (keys.isEmpty())
        return false;
    m_undone.clear();
    // Deleted objects are selected no more.
    clearContext(m_selection);
    emit needRedrawLayer(render::RedrawContent | render::RedrawSelection);
    return true;
}

// Deletes or undeletes the objects with the given keys and returns the keys that worked; callers
// compare the counts to detect failure. It works on a temporary selection context, so the user's
// selection is left alone. The caller holds kitMutex.
QList<int> PanoramaInterface::applyByKey(const QList<int> &keys, bool undelete)
{
    QList<int> done;
    const HSELECT context = m_mapHandle ? mapCreateMapSelectContext(m_mapHandle) : 0;
    if (!context)
        return done;
    for (int key : keys) {
        mapSelectSample(context, "", key);
        mapSelectObject(context, key, 1);
    }
    const HOBJ handle = mapCreateObject(m_mapHandle, 1, 0x7FFC7FFC, 0);
    // Both the first and the following seeks carry KIT_SEEK_DELETED, since an undelete has to
    // reach objects already marked as deleted.
    for (int flag = KIT_SEEK_FIRST | KIT_SEEK_DELETED;
         handle && mapSeekSelectObject(m_mapHandle, handle, context, flag); flag = KIT_SEEK_NEXT | KIT_SEEK_DELETED)
        if (undelete ? mapUndeleteObject(handle) : mapDeleteObject(handle))
            done.append(mapObjectKey(handle));
    mapClearSample(context);
    mapDeleteSelectContext(context);
    if (handle)
        mapFreeObject(handle);
    return done;
}

// Takes back the newest operation by its opposite: inserted objects are deleted, deleted ones
// undeleted. The argument is ignored; one call undoes one operation.
bool PanoramaInterface::rollBack(quint64)
{
    const std::lock_guard<std::recursive_mutex> lock(kitMutex);
    if (!m_history->hasChanges())
        return false;
    const PanoramaChangeHistory::Operation last = m_history->lastOperation();
    QList<int> done;
    // An operation of another type leaves `done` empty, and as log() never stores an empty key
    // list, the count check below then fails.
    if (last.type == PanoramaChangeHistory::Insertion || last.type == PanoramaChangeHistory::Deletion)
        done = applyByKey(last.keys, last.type == PanoramaChangeHistory::Deletion);
    // For keys 5 and 7 both must succeed; with only one done, the history and m_undone stay as
    // they are and the result is false.
    if (done.size() != last.keys.size()) {
        LOG_ERROR("%s", qPrintable(tr("Проблемы в процессе отмены операции")));
        return false;
    }
    // `last` is a copy, so it survives the removal and can move to m_undone for rollForward().
    m_history->removeLast();
    m_undone.append(last);
    emit needRedrawLayer(render::RedrawContent);
    return true;
}

bool PanoramaInterface::rollForward()
{
    const std::lock_guard<std::recursive_mutex> lock(kitMutex);
    if (m_undone.isEmpty())
        return false;
    const PanoramaChangeHistory::Operation last = m_undone.last();
    // An insertion comes back by undeleting its objects, a deletion by deleting them again.
    if (applyByKey(last.keys, last.type == PanoramaChangeHistory::Insertion).size() != last.keys.size()) {
        LOG_ERROR("%s", qPrintable(tr("Проблемы в процессе повтора операции")));
        return false;
    }
    m_undone.removeLast();
    // Logged again so that rollBack() can undo it once more. Unlike a new edit this leaves
    // m_undone alone, so earlier undone operations can still be repeated, newest first.
    m_history->log(last.type, last.keys);
    if (last.type == PanoramaChangeHistory::Deletion)
        clearContext(m_selection);
    emit needRedrawLayer(render::RedrawContent | render::RedrawSelection);
    return true;
}

} // namespace norvia
