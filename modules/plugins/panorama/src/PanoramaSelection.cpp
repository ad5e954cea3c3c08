// The selection of a kit map's objects: the kit keeps it in a select
// context; searches by polygon, records read in seek order, and the
// overlay drawn over each painting.

#include <norvia/panorama/PanoramaInterface.h>

#include <norvia/Logger.h>
#include <norvia/cs/CoordSystem.h>
#include <norvia/gui/MessageBox.h>

#include <QCoreApplication>
#include <QPainter>

#include <algorithm>
#include <tuple>

namespace norvia {

namespace {

// Degrees in a radian, 180 / π: the kit's geographic calls work in radians, the layer's points are
// in degrees.
constexpr double ToDegrees = 57.29577951308232;

// An object found by a search: sheet, layer, key.
using Found = std::tuple<int, int, int>;

int layerOf(const Found &found)
{
    return std::get<1>(found);
}

int keyOf(const Found &found)
{
    return std::get<2>(found);
}

// A read handle, freed when it goes.
class ReadHandle
{
public:
    // Without a map the handle is 0, which users must test through get().
    explicit ReadHandle(HMAP map) : m_handle(map ? mapCreateObject(map, 1, 0x7FFD7FFD, 0) : 0) {}
    ~ReadHandle()
    {
        if (m_handle)
            mapFreeObject(m_handle);
    }
    // A copy would free the same kit object twice.
    ReadHandle(const ReadHandle &) = delete;
    ReadHandle &operator=(const ReadHandle &) = delete;
    HOBJ get() const { return m_handle; }

private:
    HOBJ m_handle;
};

// The objects of a context in the kit's seek order (drawing order: the last is on top).
QVector<Found> seek(HMAP map, HSELECT context)
{
    QVector<Found> found;
    ReadHandle handle(map);
    if (!handle.get() || !context)
        return found;
    // The first call starts the search, the later ones go on from the object now in the handle, so
    // one handle serves the whole loop. It ends when the kit finds no more.
    for (int flag = KIT_SEEK_FIRST; mapSeekSelectObject(map, handle.get(), context, flag); flag = KIT_SEEK_NEXT)
        found.append({mapGetListNumber(handle.get()), mapSegmentNumber(handle.get()), mapObjectKey(handle.get())});
    return found;
}

} // namespace

// What searchArea multiplies plane coordinates by to get the kit's units. It is 1 for a
// latitude/longitude system, for no system and for a conversion that is not positive, so the
// result is never zero or negative.
double PanoramaInterface::unitFactor() const
{
    const auto &cs = m_renderCoordSystem ? m_renderCoordSystem : m_mapCoordSystem;
    const double c = cs && !cs->isLatLong() ? cs->unit().conversion() : 1.0;
    return c > 0 ? c : 1.0;
}

void PanoramaInterface::clearContext(HSELECT context) const
{
    if (!context)
        return;
    // Layer -1 stands for all layers. Layer marks and the list of single objects are separate
    // parts of a context, and both must go for it to be empty.
    mapSelectLayer(context, -1, 0);
    mapClearSample(context);
}

void PanoramaInterface::addToContext(HSELECT context, long key) const
{
    // Marks the object and enters it in the sample list; a removal has to undo both.
    mapSelectObject(context, int(key), 1);
    mapSelectSample(context, "", int(key));
}

// Builds the search polygon as a kit object, which the caller must free. Returns 0 without a map,
// for fewer than three points or when the kit refuses a point.
HOBJ PanoramaInterface::searchArea(const QVector<QPointF> &points, bool geo) const
{
    if (!m_mapHandle || points.size() < 3)
        return 0;
    const HOBJ area = mapCreateObject(m_mapHandle, 1, 0x7FFD7FFD, 0);
    if (!area)
        return 0;
    const double c = geo ? 1.0 : unitFactor();
    for (const QPointF &p : points) {
        // The kit's x runs north and its y east, the reverse of QPointF, so p.y() goes first. A
        // geographic point (30, 60), longitude first, is passed as about 1.047 and 0.524 radians.
        const int appended = geo ? mapAppendPointGeo(area, p.y() / ToDegrees, p.x() / ToDegrees, 0)
                                 : mapAppendPointPlane(area, p.y() * c, p.x() * c, 0);
        if (!appended) {
            // The caller sees only 0 and could not free the half-built object.
            mapFreeObject(area);
            return 0;
        }
    }
    return area;
}

// Copies the object out of the handle into a record that no longer depends on it, since the next
// seek step overwrites the handle. With geo the points are in degrees, else in the kit's plane
// units.
PanoramaObjectParameter PanoramaInterface::readObject(HOBJ handle, bool geo) const
{
    PanoramaObjectParameter record;
    record.local = mapObjectLocal(handle);
    record.name = decode(mapObjectName(handle));
    record.layerNum = mapSegmentNumber(handle);
    record.sheet = mapGetListNumber(handle);
    record.key = mapObjectKey(handle);
    record.excode = mapObjectExcode(handle);
    record.rscKey = decode(mapObjectRscKey(handle));
    // Objects of no kind have no colour: the kit is not asked (it would leave an error behind).
    if (const int code = record.excode ? mapRscObjectCode(m_mapHandle, record.excode, record.local) : 0) {
        const std::uint32_t word = mapGetRscObjectBaseColor(mapGetRscIdent(m_mapHandle, 0), code, 1);
        // The low byte is red, then green, then blue: 0x00FF8000 gives (0, 128, 255). The excluded
        // word leaves the record's colour unset.
        if (word != 0xFF000000u)
            record.color = QColor(int(word & 0xFF), int((word >> 8) & 0xFF), int((word >> 16) & 0xFF));
    }
    for (int part = 0; part < mapPolyCount(handle); ++part) {
        QPolygonF points;
        const int count = mapPointCount(handle, part);
        // The kit counts points from 1 but parts from 0.
        for (int i = 1; i <= count; ++i) {
            double x = mapXPlane(handle, i, part), y = mapYPlane(handle, i, part);
            // Rewrites x and y in place as latitude and longitude in radians; both branches then
            // swap them, so that the easting or longitude comes first in the point.
            if (geo && mapPlaneToGeo(m_mapHandle, &x, &y))
                points << QPointF(y * ToDegrees, x * ToDegrees);
            else
                points << QPointF(y, x);
        }
        // A point or a label placed at one point keeps it.
        if (count > 1 || (count == 1 && (record.local == 2 || record.local == 3)))
            record.parts.append(points);
        else
            LOG_DEBUG("%s", qPrintable(QCoreApplication::translate("norvia::PanoramaInterface", "Недостаточно точек (%1) для %2")
                                           .arg(count)
                                           .arg(record.key)));
    }
    if (record.local == 1 && record.parts.size() > 1) {
        record.multiPolygon = mapIsMultiPolygon(handle) != 0;
        for (int i = 0; i < record.parts.size(); ++i)
            record.subjectFlags.append(mapGetSubjectMultiFlag(handle, i));
    }
    record.text = decode(mapObjectText(handle));
    // Semantics count from 1, like points.
    for (int i = 1; i <= mapSemanticAmount(handle); ++i) {
        const QString name = decode(mapSemanticName(handle, i));
        record.semantics.append({name.isEmpty() ? QStringLiteral("DATA") : name, QVariant(decode(mapSemanticValue(handle, i)))});
    }
    return record;
}

PanoramaObjectParameterList PanoramaInterface::getObjectsFromLayerRequest(int layerNum, const std::shared_ptr<cs::CoordSystem> &cs)
{
    const std::lock_guard<std::recursive_mutex> lock(kitMutex);
    // Layers are numbered from 0, so the count itself is already out of range.
    if (layerNum < 0 || layerNum >= mapGetLayerCount(m_mapHandle)) {
        LOG_DEBUG("%s", qPrintable(tr("Неверный номер слоя %1").arg(layerNum)));
        return {};
    }
    // A context of its own, so that reading a layer leaves the user's selection alone.
    const HSELECT context = mapCreateMapSelectContext(m_mapHandle);
    if (!context)
        return {};
    // All layers off first, then the wanted one on; the other way round nothing would be left to
    // read.
    mapSelectLayer(context, -1, 0);
    mapSelectLayer(context, layerNum, 1);
    // The system only chooses between degrees and plane coordinates; the points are not
    // transformed into it.
    const PanoramaObjectParameterList records = readContext(context, cs && cs->isLatLong());
    mapClearSample(context);
    mapDeleteSelectContext(context);
    return records;
}

// Reads a context's objects in seek order, so the last record is the topmost. Objects left without
// a usable part are dropped, and the list can be shorter than the kit's count. An absent map or
// context gives an empty list.
PanoramaObjectParameterList PanoramaInterface::readContext(HSELECT context, bool geo) const
{
    PanoramaObjectParameterList records;
    if (!m_mapHandle || !context || mapSeekSelectObjectCount(m_mapHandle, context) == 0)
        return records;
    ReadHandle handle(m_mapHandle);
    if (!handle.get()) {
        LOG_DEBUG("%s", qPrintable(QCoreApplication::translate("norvia::PanoramaInterface", "Ошибка при создании объекта")));
        return records;
    }
    for (int flag = KIT_SEEK_FIRST; mapSeekSelectObject(m_mapHandle, handle.get(), context, flag); flag = KIT_SEEK_NEXT) {
        PanoramaObjectParameter record = readObject(handle.get(), geo);
        if (!record.parts.isEmpty())
            records.append(record);
    }
    return records;
}

// Selects by polygon: finds the objects in the area, compares them with those already selected and
// changes m_selection as the mode asks. Returns the number selected afterwards, -1 when cycling
// has come round to the top object, or 0 if no context could be made or an exception was caught.
int PanoramaInterface::selectionInObject(const QVector<QPointF> &points, render::RasterSelectionMode mode, bool geo)
{
    const std::lock_guard<std::recursive_mutex> lock(kitMutex);
    try {
        if (m_selection) {
            // Must come before any change, as restorePreviousSelection returns to the state saved
            // here.
            saveCurrentSelection();
        } else {
            m_selection = m_mapHandle ? mapCreateMapSelectContext(m_mapHandle) : 0;
            if (!m_selection)
                return 0;
            // Starts the new context with no layer selected; from here on objects are added
            // singly.
            mapSelectLayer(m_selection, -1, 0);
        }
        const HOBJ area = searchArea(points, geo);
        if (!area) {
            // Without a search polygon only a plain replace empties the selection; the other modes
            // keep it.
            if (mode == render::RasterSelectReplace)
                clearContext(m_selection);
            return selectionCount();
        }
        // The search narrows its context to the hits, so it works on a copy and m_selectableLayers
        // keeps its layers. Objects of layers switched off there are not found. Before any layer
        // was switched, a new context of the map serves.
        const HSELECT search = m_selectableLayers ? mapCreateCopySelectContext(m_selectableLayers)
                                                  : mapCreateMapSelectContext(m_mapHandle);
        int result = 0;
        bool wrapped = false;
        if (search && mapSelectSeekArea(search, area, 0.0, 1, 1, 1, 1) > 0) {
            // Both lists are in drawing order and are read before anything changes: a holds the
            // hits, with the topmost last, b the objects selected so far. Later branches clear
            // m_selection and still compare with b.
            QVector<Found> a = seek(m_mapHandle, search);
            const QVector<Found> b = seek(m_mapHandle, m_selection);
            // Adds the hits on that layer, not the layer's other objects.
            const auto addLayerOf = [&](int layer) {
                for (const Found &f : qAsConst(a))
                    if (layerOf(f) == layer)
                        addToContext(m_selection, keyOf(f));
            };
            // Undoes both halves of addToContext: the entry in the sample list, found by sheet and
            // key, and the object's mark.
            const auto remove = [&](const Found &f) {
                mapUnselectSampleByList(m_selection, std::get<0>(f), keyOf(f));
                mapSelectObject(m_selection, keyOf(f), 0);
            };
            if (a.isEmpty()) {
                // Nothing readable: as a miss.
            } else if (b.isEmpty()) {
                // With nothing selected yet the toggle and cycling modes have nothing to work on,
                // so the topmost hit is taken, or in layer mode every hit on its layer.
                if (mode & render::RasterSelectLayer)
                    addLayerOf(layerOf(a.last()));
                else
                    addToContext(m_selection, keyOf(a.last()));
            } else {
                // True if at least one hit is already selected, compared by sheet, layer and key.
                const bool meets = std::any_of(a.begin(), a.end(), [&](const Found &f) { return b.contains(f); });
                if (mode == render::RasterSelectReplace) {
                    // A click on something already selected keeps the whole selection, so several
                    // selected objects survive it.
                    if (!meets) {
                        clearContext(m_selection);
                        addToContext(m_selection, keyOf(a.last()));
                    }
                } else if (mode & render::RasterSelectToggle) {
                    // Toggling stays on the layer of the last selected object. If that is layer 2,
                    // hits on layer 5 are dropped, and with no others left nothing changes.
                    const int own = layerOf(b.last());
                    a.erase(std::remove_if(a.begin(), a.end(), [own](const Found &f) { return layerOf(f) != own; }), a.end());
                    if (mode & render::RasterSelectLayer) {
                        // With the layer flag the hits are added; those selected before stay
                        // selected.
                        for (const Found &f : qAsConst(a))
                            addToContext(m_selection, keyOf(f));
                    } else if (!a.isEmpty()) {
                        // Only the topmost remaining hit is switched, however many lie under the
                        // polygon.
                        if (b.contains(a.last()))
                            remove(a.last());
                        else
                            addToContext(m_selection, keyOf(a.last()));
                    }
                } else if (mode & render::RasterSelectLayer) {
                    // Stays on the selection's layer when the hits touch it, else moves to the
                    // layer of the topmost hit.
                    const int layer = meets ? layerOf(b.last()) : layerOf(a.last());
                    clearContext(m_selection);
                    addLayerOf(layer);
                } else {
                    // Cycling through objects lying on one another, from the top down.
                    clearContext(m_selection);
                    int at = -1;
                    // Finds the highest hit that was selected. With keys 10, 20, 30 from bottom to
                    // top and 30 selected, at is 2 and 20 comes next, then 10; from 10, at is 0,
                    // so 30 is taken again and wrapped is set.
                    for (int i = a.size() - 1; i >= 0 && at < 0; --i)
                        if (b.contains(a[i]))
                            at = i;
                    if (at < 0) {
                        addToContext(m_selection, keyOf(a.first()));
                    } else {
                        remove(a[at]);
                        wrapped = at == 0;
                        addToContext(m_selection, keyOf(wrapped ? a.last() : a[at - 1]));
                    }
                }
            }
        } else if (!(mode & render::RasterSelectToggle)) {
            // A miss lets go of the selection, except in the toggle modes, where a stray click
            // must not lose what was gathered.
            clearContext(m_selection);
        }
        if (search)
            mapDeleteSelectContext(search);
        mapFreeObject(area);
        // -1 tells the caller that the cycle began anew; it is still non-zero, so it reads as a
        // selection.
        result = wrapped ? -1 : selectionCount();
        return result;
    } catch (const std::exception &error) {
        gui::messageDlg(gui::ErrorMsg(QCoreApplication::translate("norvia::PanoramaInterface", "Панорама"), QString::fromUtf8(error.what())), nullptr);
        return 0;
    }
}

// Looks up the objects in the area without touching m_selection, so asking about an object does
// not change what is highlighted. It passes over the same switched-off layers as selectionInObject
// and keeps the seek order, on which PanoramaLayer::objectAt relies to pick the top one.
PanoramaObjectParameterList PanoramaInterface::selectionForInfo(const QVector<QPointF> &points, bool geo)
{
    const std::lock_guard<std::recursive_mutex> lock(kitMutex);
    PanoramaObjectParameterList records;
    const HOBJ area = searchArea(points, geo);
    if (!area)
        return records;
    const HSELECT search = m_selectableLayers ? mapCreateCopySelectContext(m_selectableLayers)
                                              : mapCreateMapSelectContext(m_mapHandle);
    if (search) {
        mapSelectSeekArea(search, area, 0.0, 1, 1, 1, 1);
        if (mapSeekSelectObjectCount(m_mapHandle, search) != 0)
            records = readContext(search, geo);
        clearContext(search);
        mapDeleteSelectContext(search);
    }
    mapFreeObject(area);
    return records;
}

int PanoramaInterface::selectObjectByKey(long key, bool add)
{
    const std::lock_guard<std::recursive_mutex> lock(kitMutex);
    // The first use makes the context: a fresh map highlights too.
    if (!m_selection) {
        m_selection = m_mapHandle ? mapCreateMapSelectContext(m_mapHandle) : 0;
        if (!m_selection)
            return 0;
        mapSelectLayer(m_selection, -1, 0);
    }
    // Without add the key replaces the selection; with it the key joins what is there.
    if (!add)
        clearContext(m_selection);
    addToContext(m_selection, key);
    return selectionCount();
}

int PanoramaInterface::selectionCount() const
{
    // Callers in this class already hold the mutex; locking again works because it is recursive.
    const std::lock_guard<std::recursive_mutex> lock(kitMutex);
    if (!m_mapHandle || !m_selection)
        return 0;
    return mapSeekSelectObjectCount(m_mapHandle, m_selection);
}

bool PanoramaInterface::hasSelectionInLayer(long layer)
{
    const std::lock_guard<std::recursive_mutex> lock(kitMutex);
    if (selectionCount() < 1)
        return false;
    // The kit is asked for each selected object, so the cost grows with the selection.
    const QVector<Found> selected = seek(m_mapHandle, m_selection);
    return std::any_of(selected.begin(), selected.end(), [layer](const Found &f) { return layerOf(f) == layer; });
}

void PanoramaInterface::clearSelection()
{
    const std::lock_guard<std::recursive_mutex> lock(kitMutex);
    // The context stays for the next use, and the saved selection is untouched.
    clearContext(m_selection);
}

void PanoramaInterface::enableSelectLayer(long layer, bool enable)
{
    const std::lock_guard<std::recursive_mutex> lock(kitMutex);
    // Made when a layer is first switched; from then on searches start from a copy of it.
    if (!m_selectableLayers)
        m_selectableLayers = m_mapHandle ? mapCreateMapSelectContext(m_mapHandle) : 0;
    if (m_selectableLayers)
        mapSelectLayer(m_selectableLayers, int(layer), enable ? 1 : 0);
}

void PanoramaInterface::saveCurrentSelection()
{
    const std::lock_guard<std::recursive_mutex> lock(kitMutex);
    // An empty selection is not saved, so the last non-empty one stays available to restore.
    if (!m_selection || selectionCount() <= 0)
        return;
    // Overwrites the saved context if there is one, so repeated saves do not pile up contexts.
    if (m_savedSelection)
        mapCopySelectContext(m_savedSelection, m_selection);
    else
        m_savedSelection = mapCreateCopySelectContext(m_selection);
}

void PanoramaInterface::restorePreviousSelection()
{
    const std::lock_guard<std::recursive_mutex> lock(kitMutex);
    // With nothing saved, restoring means an empty selection.
    if (m_savedSelection && mapSeekSelectObjectCount(m_mapHandle, m_savedSelection) > 0)
        mapCopySelectContext(m_selection, m_savedSelection);
    else
        clearContext(m_selection);
}

PanoramaObjectParameterList PanoramaInterface::getSelectedGeometries(const std::shared_ptr<cs::CoordSystem> &cs) const
{
    const std::lock_guard<std::recursive_mutex> lock(kitMutex);
    return readContext(m_selection, cs && cs->isLatLong());
}

void PanoramaInterface::drawSelection(QImage &image, const QPoint &origin) const
{
    // Plane coordinates, because mapPlaneToPicture below takes those.
    const PanoramaObjectParameterList selected = readContext(m_selection, false);
    if (selected.isEmpty())
        return;
    QPainter painter(&image);
    QPen pen(Qt::red);
    pen.setCapStyle(Qt::SquareCap);
    pen.setJoinStyle(Qt::BevelJoin);
    for (const PanoramaObjectParameter &record : selected) {
        // Objects with local 2 are drawn as dots, which a thin pen would make hard to see.
        pen.setWidth(record.local == 2 ? 5 : 2);
        painter.setPen(pen);
        for (const QPolygonF &part : record.parts) {
            QPolygonF picture;
            for (const QPointF &p : part) {
                // Back to the kit's order, x north; the call then rewrites both in place as
                // picture coordinates.
                double x = p.y(), y = p.x();
                mapPlaneToPicture(m_mapHandle, &x, &y);
                // The image shows a part of the kit's picture that begins at origin: picture point
                // (530, 410) with origin (500, 400) lands on (30, 10).
                picture << QPointF(x - origin.x(), y - origin.y());
            }
            if (record.local == 2)
                painter.drawPoints(picture);
            else
                painter.drawPolyline(picture);
        }
    }
}

} // namespace norvia
