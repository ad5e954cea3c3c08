// Objects of vector maps: search areas, seeks in drawing order through
// select contexts, the read handle's values, and an object's measures and
// sign by its key.

#include "KitState.h"

#include <kitlite/mapapi.h>
#include <kitlite/vectorlayout.h>

#include <QImage>
#include <QPainter>
#include <QTextCodec>

#include <algorithm>
#include <cstdio>
#include <string>

using namespace kitlite;

namespace kitlite {

// Reads and selects vector objects from a map's object table through OGR. A select context holds
// either a filter or a set of chosen keys, and the seeks copy the next matching row into a
// caller's KitObject, which the plain getters then read. That object also carries the row id from
// which the next seek goes on, so the same one has to be passed back. Calls by key skip the
// KitObject and measure the stored row directly. They share one layer owned by the dataset, so its
// filters are lifted again before a call returns and its reading is reset before a scan.
OGRLayerH objectTable(const Map &map)
{
    return map.vector && map.dataset ? GDALDatasetGetLayerByName(map.dataset.get(), layout::ObjectTable) : nullptr;
}

// A null field reads as 0, so a row with no deleted mark counts as live.
int integerField(OGRFeatureH feature, const char *name)
{
    return OGR_F_GetFieldAsInteger(feature, OGR_F_GetFieldIndex(feature, name));
}

// Goes from the file's own system to the document's, or the other way when inverse is set. An
// empty result means there is nothing to convert with, and callers then use the coordinates as
// they stand.
norvia::handles::OgrTransformation toCurrent(const Map &map, bool inverse)
{
    if (!map.docSrs || !map.ownSrs)
        return {};
    QuietGdal quiet;
    return norvia::handles::OgrTransformation(inverse ? OCTNewCoordinateTransformation(map.docSrs.get(), map.ownSrs.get())
                                                      : OCTNewCoordinateTransformation(map.ownSrs.get(), map.docSrs.get()));
}

} // namespace kitlite

namespace {

// Lets a call record its error and return the failure value 0 in one statement.
int fail(int code)
{
    setError(code);
    return 0;
}

// Kit strings are Windows-1251 bytes while the table holds UTF-8. A null pointer becomes an empty
// string, and characters outside that code page are lost.
QByteArray toKitText(const char *utf8)
{
    static QTextCodec *const codec = QTextCodec::codecForName("Windows-1251");
    return codec->fromUnicode(QString::fromUtf8(utf8 ? utf8 : ""));
}

// An index outside a list counts as switched off instead of being read. Sheet numbers are used as
// they are, without a shift: sheet 1 looks at lists[1].
bool passes(const Filter &filter, int layer, int sheet, int local)
{
    const auto in = [](const std::vector<bool> &items, int index) {
        return index >= 0 && index < int(items.size()) && items[std::size_t(index)];
    };
    return in(filter.layers, layer) && in(filter.lists, sheet) && local >= 0 && local <= 5
           && filter.locals[std::size_t(local)];
}

// Whether the row belongs to the context: its chosen objects once it has
// any set, else what passes its filter.
bool inContext(const SelectContext &context, OGRFeatureH feature)
{
    // Once keys are chosen the filter no longer matters, so an empty set of keys matches no row.
    if (context.sampled)
        return context.keys.count(integerField(feature, "key")) > 0;
    return passes(context.filter, integerField(feature, "layer"), integerField(feature, "sheet"), integerField(feature, "local"));
}

// Swaps the axes: the kit's x is the geometry's Y. A vertex with X 300 and Y 7000 is stored as
// (7000, 300), and mapXPlane then gives 7000. A closed ring keeps its repeated last point.
void addRing(KitObject &object, OGRGeometryH ring)
{
    std::vector<std::pair<double, double>> points;
    for (int i = 0; i < OGR_G_GetPointCount(ring); ++i)
        points.emplace_back(OGR_G_GetY(ring, i), OGR_G_GetX(ring, i));
    object.parts.push_back(std::move(points));
}

// Polygons give their rings as parts (outer first, each hole flagged with
// its outer part), lines and points one part each.
void addParts(KitObject &object, OGRGeometryH geometry)
{
    // Flattening drops the Z and M variants, so a polygon with heights takes the same branch as a
    // flat one.
    switch (wkbFlatten(OGR_G_GetGeometryType(geometry))) {
    case wkbPoint:
    case wkbLineString:
        object.subjectFlags.push_back(-1);
        addRing(object, geometry);
        break;
    case wkbPolygon: {
        // The index the outer ring is about to get, counted over the whole object. After a first
        // polygon with one hole (parts 0 and 1), a second one starts at part 2 and its holes are
        // flagged 2, giving the flags -1, 0, -1, 2 for two such polygons.
        const int outer = int(object.parts.size());
        for (int i = 0; i < OGR_G_GetGeometryCount(geometry); ++i) {
            // A flag is pushed along with its part, which keeps subjectFlags and parts parallel by
            // index.
            object.subjectFlags.push_back(i == 0 ? -1 : outer);
            addRing(object, OGR_G_GetGeometryRef(geometry, i));
        }
        break;
    }
    case wkbMultiPolygon:
        for (int i = 0; i < OGR_G_GetGeometryCount(geometry); ++i)
            addParts(object, OGR_G_GetGeometryRef(geometry, i));
        break;
    // The points share a single part here; the general branch below would make a separate part of
    // each.
    case wkbMultiPoint: {
        std::vector<std::pair<double, double>> points;
        for (int i = 0; i < OGR_G_GetGeometryCount(geometry); ++i) {
            OGRGeometryH point = OGR_G_GetGeometryRef(geometry, i);
            points.emplace_back(OGR_G_GetY(point, 0), OGR_G_GetX(point, 0));
        }
        object.subjectFlags.push_back(-1);
        object.parts.push_back(std::move(points));
        break;
    }
    // Multilines and mixed collections are taken apart member by member; a type without members
    // adds nothing.
    default:
        for (int i = 0; i < OGR_G_GetGeometryCount(geometry); ++i)
            addParts(object, OGR_G_GetGeometryRef(geometry, i));
        break;
    }
}

// Overwrites the object with the row, except for its map, which the caller sets. The row id goes
// into position, where the next seek picks it up. A row without geometry leaves an object with no
// parts.
void readObject(OGRFeatureH feature, OGRCoordinateTransformationH transform, KitObject &object)
{
    object.position = OGR_F_GetFID(feature);
    object.key = integerField(feature, "key");
    object.sheet = integerField(feature, "sheet");
    object.layer = integerField(feature, "layer");
    object.excode = integerField(feature, "excode");
    object.local = integerField(feature, "local");
    object.deleted = integerField(feature, "deleted") != 0;
    object.text = toKitText(OGR_F_GetFieldAsString(feature, OGR_F_GetFieldIndex(feature, "text")));
    object.semantics.clear();
    const QString lines = QString::fromUtf8(OGR_F_GetFieldAsString(feature, OGR_F_GetFieldIndex(feature, "semantics")));
    static QTextCodec *const codec = QTextCodec::codecForName("Windows-1251");
    // One "name=value" pair per line, cut at the first equals sign: "a=b=c" gives "a" and "b=c". A
    // line without the sign becomes a name with an empty value.
    for (const QString &line : lines.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const int at = line.indexOf(QLatin1Char('='));
        object.semantics.emplace_back(codec->fromUnicode(line.left(at < 0 ? line.size() : at)),
                                      codec->fromUnicode(at < 0 ? QString() : line.mid(at + 1)));
    }
    // Cleared before the early returns below, so no contour of the previously read row survives in
    // a reused object.
    object.parts.clear();
    object.subjectFlags.clear();
    object.multiPolygon = false;
    OGRGeometryH geometry = OGR_F_GetGeometryRef(feature);
    if (!geometry)
        return;
    // A multipolygon with a single member is treated as a plain polygon.
    object.multiPolygon = wkbFlatten(OGR_G_GetGeometryType(geometry)) == wkbMultiPolygon && OGR_G_GetGeometryCount(geometry) > 1;
    norvia::handles::OgrGeometry moved;
    if (transform) {
        // The geometry belongs to the feature and a transformation works in place, so a copy is
        // moved instead. The copy has to live until addParts has read it.
        moved.reset(OGR_G_Clone(geometry));
        if (OGR_G_Transform(moved.get(), transform) != OGRERR_NONE)
            return;
        geometry = moved.get();
    }
    addParts(object, geometry);
}

// Points are numbered from 1 and parts from 0: in a part of four points, number 4 reads element 3
// and number 5 fails. Callers turn null into 0, which can also be a real coordinate, so the error
// code is what tells them apart. The pointer holds only until the object's parts change.
const std::pair<double, double> *pointOf(HOBJ info, int number, int subject)
{
    const KitObject *object = findObject(info);
    if (!object || subject < 0 || subject >= int(object->parts.size()) || number < 1
        || number > int(object->parts[std::size_t(subject)].size())) {
        setError(KIT_PARAMETERS);
        return nullptr;
    }
    return &object->parts[std::size_t(subject)][std::size_t(number - 1)];
}

} // namespace

// A sheet outside 1 to listCount falls back to sheet 1 rather than failing. The last two arguments
// have no effect.
HOBJ mapCreateObject(HMAP handle, int sheet, int, int)
{
    const Map *map = findMap(handle);
    if (!map)
        return 0;
    auto object = std::make_unique<KitObject>();
    object->map = handle;
    object->sheet = sheet >= 1 && sheet <= map->listCount() ? sheet : 1;
    return addObject(std::move(object));
}

void mapFreeObject(HOBJ object)
{
    removeObject(object);
}

// A subject equal to the number of parts opens a new part, so parts must be started in order: with
// two parts, subject 2 begins the third and subject 3 fails. The result is the part's new point
// count, which is also the number of the added point.
int mapAppendPointPlane(HOBJ handle, double x, double y, int subject)
{
    KitObject *object = findObject(handle);
    if (!object || subject < 0 || subject > int(object->parts.size()))
        return fail(KIT_PARAMETERS);
    if (subject == int(object->parts.size()))
        object->parts.emplace_back();
    object->parts[std::size_t(subject)].emplace_back(x, y);
    return int(object->parts[std::size_t(subject)].size());
}

int mapAppendPointGeo(HOBJ handle, double b, double l, int subject)
{
    KitObject *object = findObject(handle);
    if (!object)
        return 0;
    // Converts in place: after this call b and l hold plane x and y.
    if (!mapGeoToPlane(object->map, &b, &l))
        return 0;
    return mapAppendPointPlane(handle, b, l, subject);
}

// Replaces the context's chosen keys with those of live objects that meet the area's first part,
// which needs at least three points. The keys are swapped in at the end, so a failed call leaves
// the earlier choice intact. A nonzero filter argument applies the context's filter, not its
// earlier choice.
int mapSelectSeekArea(HSELECT handle, HOBJ areaHandle, double, int filter, int, int, int)
{
    SelectContext *context = findContext(handle);
    KitObject *area = findObject(areaHandle);
    if (!context || !area || area->parts.empty() || area->parts.front().size() < 3)
        return fail(KIT_PARAMETERS);
    Map *map = findMap(context->map);
    OGRLayerH objects = map ? objectTable(*map) : nullptr;
    if (!objects)
        return fail(KIT_PARAMETERS);
    // The area in the file's system, as a closed ring.
    norvia::handles::OgrGeometry ring(OGR_G_CreateGeometry(wkbLinearRing));
    // Undoes the axis swap of addRing, since OGR expects the kit's y as its X.
    for (const auto &[x, y] : area->parts.front())
        OGR_G_AddPoint_2D(ring.get(), y, x);
    OGR_G_CloseRings(ring.get());
    norvia::handles::OgrGeometry polygon(OGR_G_CreateGeometry(wkbPolygon));
    // OGR adds a copy, so ring still owns and frees its own geometry.
    OGR_G_AddGeometry(polygon.get(), ring.get());
    // Moving the one area into the file's system spares transforming the geometry of each row.
    if (const auto back = toCurrent(*map, true))
        if (OGR_G_Transform(polygon.get(), back.get()) != OGRERR_NONE)
            return fail(KIT_PROJECTION_DATA);
    // A set, so rows sharing a key count once in the result.
    std::set<int> found;
    {
        QuietGdal quiet;
        // The layer's spatial filter may be only a rough pass by bounds; the intersection test
        // below decides.
        OGR_L_SetSpatialFilter(objects, polygon.get());
        OGR_L_ResetReading(objects);
        while (norvia::handles::OgrFeature feature{OGR_L_GetNextFeature(objects)}) {
            OGRFeatureH f = feature.get();
            OGRGeometryH geometry = OGR_F_GetGeometryRef(f);
            if (integerField(f, "deleted") || !geometry || !OGR_G_Intersects(geometry, polygon.get()))
                continue;
            if (filter && !passes(context->filter, integerField(f, "layer"), integerField(f, "sheet"), integerField(f, "local")))
                continue;
            found.insert(integerField(f, "key"));
        }
        // The layer is shared, and a filter left on it would hide rows from later calls.
        OGR_L_SetSpatialFilter(objects, nullptr);
    }
    context->sampled = true;
    context->keys = std::move(found);
    return int(context->keys.size());
}

// Scans the whole table on each call. Deleted rows are not counted, though mapSeekSelectObject can
// return them when asked with KIT_SEEK_DELETED.
int mapSeekSelectObjectCount(HMAP handle, HSELECT contextHandle)
{
    Map *map = findMap(handle);
    SelectContext *context = findContext(contextHandle);
    OGRLayerH objects = map && context ? objectTable(*map) : nullptr;
    if (!objects)
        return 0;
    int count = 0;
    OGR_L_ResetReading(objects);
    while (norvia::handles::OgrFeature feature{OGR_L_GetNextFeature(objects)})
        count += !integerField(feature.get(), "deleted") && inContext(*context, feature.get()) ? 1 : 0;
    return count;
}

int mapSeekSelectObject(HMAP handle, HOBJ info, HSELECT contextHandle, int flag)
{
    Map *map = findMap(handle);
    SelectContext *context = findContext(contextHandle);
    KitObject *object = findObject(info);
    OGRLayerH objects = map && context && object ? objectTable(*map) : nullptr;
    if (!objects)
        return fail(KIT_PARAMETERS);
    const bool next = flag & KIT_SEEK_NEXT;
    const bool deleted = flag & KIT_SEEK_DELETED;
    // Without KIT_SEEK_NEXT the search starts from -1, below row id 0, so the first row can match
    // too.
    const std::int64_t after = next ? object->position : -1;
    const auto transform = toCurrent(*map);
    // Rows after the last one found, by the table's key: a layer read seek by seek stays linear.
    const std::string rows = std::string(OGR_L_GetFIDColumn(objects)) + " > " + std::to_string(after);
    // With position 41 the layer is asked only for ids above 41. If it names no id column the
    // filter stays off, and the id comparison in the loop does the skipping alone. Either way the
    // first match is taken, so rows must come in rising id order.
    OGR_L_SetAttributeFilter(objects, after >= 0 && *OGR_L_GetFIDColumn(objects) ? rows.c_str() : nullptr);
    OGR_L_ResetReading(objects);
    int found = 0;
    while (norvia::handles::OgrFeature feature{OGR_L_GetNextFeature(objects)}) {
        OGRFeatureH f = feature.get();
        if (OGR_F_GetFID(f) <= after || (!deleted && integerField(f, "deleted")) || !inContext(*context, f))
            continue;
        object->map = handle;
        readObject(f, transform.get(), *object);
        found = 1;
        break;
    }
    // Reached after a match as well, because the loop is left by break. When nothing is found the
    // object keeps its contents and position.
    OGR_L_SetAttributeFilter(objects, nullptr);
    return found ? 1 : fail(KIT_NOT_FOUND);
}

// Adding or removing a key switches the context from its filter to chosen keys, even if the set
// ends up empty.
int mapSelectObject(HSELECT handle, int key, int check)
{
    SelectContext *context = findContext(handle);
    if (!context)
        return 0;
    context->sampled = true;
    if (check)
        context->keys.insert(key);
    else
        context->keys.erase(key);
    return 1;
}

// The key alone picks the object; the name is ignored.
int mapSelectSample(HSELECT handle, const char *, int key)
{
    return mapSelectObject(handle, key, 1);
}

int mapUnselectSampleByList(HSELECT handle, int, int key)
{
    return mapSelectObject(handle, key, 0);
}

// Returns the context to its filter, which choosing keys left untouched.
int mapClearSample(HSELECT handle)
{
    SelectContext *context = findContext(handle);
    if (!context)
        return 0;
    context->sampled = false;
    context->keys.clear();
    return 1;
}

// An unknown handle gives 0, as in the getters that follow, which can't be told from a stored 0.
int mapObjectKey(HOBJ info)
{
    const KitObject *object = findObject(info);
    return object ? object->key : 0;
}

int mapSegmentNumber(HOBJ info)
{
    const KitObject *object = findObject(info);
    return object ? object->layer : 0;
}

int mapGetListNumber(HOBJ info)
{
    const KitObject *object = findObject(info);
    return object ? object->sheet : 0;
}

int mapObjectLocal(HOBJ info)
{
    const KitObject *object = findObject(info);
    return object ? object->local : 0;
}

int mapObjectExcode(HOBJ info)
{
    const KitObject *object = findObject(info);
    return object ? object->excode : 0;
}

// Code and local must both match, and the first such entry wins. The pointer leads into the map's
// classifier, so it must not outlive that list.
const char *mapObjectName(HOBJ info)
{
    const KitObject *object = findObject(info);
    const Map *map = object ? findMap(object->map) : nullptr;
    if (map)
        for (const ClassifierObject &kind : map->classifier)
            if (kind.excode == object->excode && kind.local == object->local)
                return kind.name.constData();
    return "";
}

// One letter for the local and the code padded to seven digits: local 1 with code 42 gives
// "S0000042", and a local outside 0 to 5 gives X. The text sits in a buffer per thread and lasts
// until the next call on that thread.
const char *mapObjectRscKey(HOBJ info)
{
    thread_local std::string key;
    const KitObject *object = findObject(info);
    if (!object)
        return "";
    static const char letters[] = "LSPTVC";
    char text[16];
    std::snprintf(text, sizeof text, "%c%07d", object->local >= 0 && object->local < 6 ? letters[object->local] : 'X',
                  object->excode);
    key = text;
    return key.c_str();
}

// The pointer leads into the object's own text, so copy it before the object is read again or
// freed.
const char *mapObjectText(HOBJ info)
{
    const KitObject *object = findObject(info);
    return object ? object->text.constData() : "";
}

int mapPolyCount(HOBJ info)
{
    const KitObject *object = findObject(info);
    return object ? int(object->parts.size()) : 0;
}

int mapIsMultiPolygon(HOBJ info)
{
    const KitObject *object = findObject(info);
    return object && object->multiPolygon ? 1 : 0;
}

// Gives -1 for an outer contour and the outer part's index for a hole. A bad subject also gives
// -1, but with KIT_PARAMETERS set.
int mapGetSubjectMultiFlag(HOBJ info, int subject)
{
    const KitObject *object = findObject(info);
    if (!object || subject < 0 || subject >= int(object->parts.size())) {
        setError(KIT_PARAMETERS);
        return -1;
    }
    // Parts appended by the caller are the main contour and its holes.
    if (subject < int(object->subjectFlags.size()))
        return object->subjectFlags[std::size_t(subject)];
    return subject == 0 ? -1 : 0;
}

// Unlike the coordinate getters, a bad subject gives 0 here without setting an error.
int mapPointCount(HOBJ info, int subject)
{
    const KitObject *object = findObject(info);
    if (!object || subject < 0 || subject >= int(object->parts.size()))
        return 0;
    return int(object->parts[std::size_t(subject)].size());
}

double mapXPlane(HOBJ info, int number, int subject)
{
    const auto *point = pointOf(info, number, subject);
    return point ? point->first : 0;
}

double mapYPlane(HOBJ info, int number, int subject)
{
    const auto *point = pointOf(info, number, subject);
    return point ? point->second : 0;
}

int mapSemanticAmount(HOBJ info)
{
    const KitObject *object = findObject(info);
    return object ? int(object->semantics.size()) : 0;
}

// Entries are numbered from 1, and a number out of range gives an empty string.
const char *mapSemanticName(HOBJ info, int number)
{
    const KitObject *object = findObject(info);
    if (!object || number < 1 || number > int(object->semantics.size()))
        return "";
    return object->semantics[std::size_t(number - 1)].first.constData();
}

const char *mapSemanticValue(HOBJ info, int number)
{
    const KitObject *object = findObject(info);
    if (!object || number < 1 || number > int(object->semantics.size()))
        return "";
    return object->semantics[std::size_t(number - 1)].second.constData();
}

namespace {

// The row of the object with that key; null (no error set) when none has it.
norvia::handles::OgrFeature featureByKey(HMAP handle, int key)
{
    const Map *map = findMap(handle);
    OGRLayerH table = map ? objectTable(*map) : nullptr;
    if (!table)
        return {};
    // The key is an ordinary column, separate from the row id kept in position. Deleted rows are
    // found too, so callers that must not see them check for themselves.
    const std::string where = "key = " + std::to_string(key);
    OGR_L_SetAttributeFilter(table, where.c_str());
    OGR_L_ResetReading(table);
    // The feature is the caller's own and stays valid after the filter is lifted.
    norvia::handles::OgrFeature feature(OGR_L_GetNextFeature(table));
    OGR_L_SetAttributeFilter(table, nullptr);
    return feature;
}

// The geometry is borrowed from the feature, so callers keep the feature in a local for as long as
// they use it.
OGRGeometryH geometryOf(const norvia::handles::OgrFeature &feature)
{
    return feature ? OGR_F_GetGeometryRef(feature.get()) : nullptr;
}

} // namespace

// Bounds are in the file's own system, without toCurrent, and with the axes swapped: X 300 to 500
// and Y 7000 to 7400 give 7000, 300, 7400, 500. The frame is zeroed first, so it is defined even
// when no object is found.
int mapObjectFrameByKey(HMAP handle, int key, DFRAME *frame)
{
    if (!frame)
        return fail(KIT_PARAMETERS);
    *frame = DFRAME{};
    const norvia::handles::OgrFeature feature = featureByKey(handle, key);
    OGRGeometryH geometry = geometryOf(feature);
    if (!geometry || OGR_G_IsEmpty(geometry))
        return 0;
    OGREnvelope envelope;
    OGR_G_GetEnvelope(geometry, &envelope);
    *frame = DFRAME{envelope.MinY, envelope.MinX, envelope.MaxY, envelope.MaxX};
    return 1;
}

// Measured on the stored coordinates. A square with side 10 gives 40, holes add their own rings,
// and points give 0.
double mapObjectLengthByKey(HMAP handle, int key)
{
    const norvia::handles::OgrFeature feature = featureByKey(handle, key);
    OGRGeometryH geometry = geometryOf(feature);
    if (!geometry || OGR_G_GetDimension(geometry) < 1)
        return 0;
    if (OGR_G_GetDimension(geometry) == 1)
        return OGR_G_Length(geometry);
    // An area's length is the length of its rings.
    norvia::handles::OgrGeometry boundary(OGR_G_Boundary(geometry));
    return boundary ? OGR_G_Length(boundary.get()) : 0;
}

// Holes are subtracted: a 10 by 10 square with a 2 by 2 hole gives 96. Lines and points give 0.
double mapObjectSquareByKey(HMAP handle, int key)
{
    const norvia::handles::OgrFeature feature = featureByKey(handle, key);
    OGRGeometryH geometry = geometryOf(feature);
    return geometry && OGR_G_GetDimension(geometry) == 2 ? OGR_G_Area(geometry) : 0;
}

// Both outputs are zeroed before the search, so a missing key returns 0 with an empty range.
int mapObjectScaleRangeByKey(HMAP handle, int key, int *bottom, int *top)
{
    if (!bottom || !top)
        return fail(KIT_PARAMETERS);
    *bottom = *top = 0;
    const norvia::handles::OgrFeature feature = featureByKey(handle, key);
    if (!feature)
        return 0;
    *bottom = integerField(feature.get(), "bot_scale");
    *top = integerField(feature.get(), "top_scale");
    return 1;
}

HOBJ mapCreateSiteObject(HMAP map, HMAP, int kind, int text)
{
    return mapCreateObject(map, 1, kind, text);
}

// Looks up by key alone, with no select context. It also sets the object's position, so a
// following KIT_SEEK_NEXT goes on from this row.
int mapSeekSiteObject(HMAP handle, HMAP, HOBJ info, int key)
{
    Map *map = findMap(handle);
    KitObject *object = findObject(info);
    if (!map || !object)
        return 0;
    const norvia::handles::OgrFeature feature = featureByKey(handle, key);
    if (!feature || integerField(feature.get(), "deleted"))
        return fail(KIT_NOT_FOUND);
    object->map = handle;
    // The temporary transformation lives until the end of this statement, long enough for the
    // read.
    readObject(feature.get(), toCurrent(*map).get(), *object);
    return 1;
}

// The code is the entry's place in the classifier counted from 1, which leaves 0 to mean no match.
// It therefore changes if the classifier is reordered.
int mapObjectCode(HOBJ info)
{
    const KitObject *object = findObject(info);
    const Map *map = object ? findMap(object->map) : nullptr;
    if (map)
        for (std::size_t i = 0; i < map->classifier.size(); ++i)
            if (map->classifier[i].excode == object->excode && map->classifier[i].local == object->local)
                return int(i) + 1;
    return 0;
}
