// Editing vector maps: new objects stored under new keys, deletion marks,
// each written to the map's file at once.

#include "KitState.h"

#include <kitlite/mapapi.h>
#include <kitlite/vectorlayout.h>

#include <QStringList>
#include <QTextCodec>

#include <algorithm>
#include <string>

using namespace kitlite;

namespace {

// Returns 0 with the code recorded, so a refused call can end in a single return statement.
int fail(int code)
{
    setError(code);
    return 0;
}

using Points = std::vector<std::pair<double, double>>;

// Builds one point, line or ring from a part. Kit pairs are (northing, easting) while GDAL takes
// the easting first, so the two are swapped here: (6100000, 400000) is added as x 400000, y
// 6100000. All geometry in these functions passes through this swap, so callers must not swap
// again.
norvia::handles::OgrGeometry ringOf(const Points &points, OGRwkbGeometryType type)
{
    norvia::handles::OgrGeometry ring(OGR_G_CreateGeometry(type));
    for (const auto &[x, y] : points)
        OGR_G_AddPoint_2D(ring.get(), y, x);
    // A part need not repeat its first point; closing adds it where the ends differ, so a triangle
    // given as three points becomes a ring of four.
    if (type == wkbLinearRing)
        OGR_G_CloseRings(ring.get());
    return ring;
}

norvia::handles::OgrGeometry polygonOf(const Points &points)
{
    norvia::handles::OgrGeometry polygon(OGR_G_CreateGeometry(wkbPolygon));
    // The polygon takes ownership of the ring, hence release(); keeping it in the handle as well
    // would free it twice.
    OGR_G_AddGeometryDirectly(polygon.get(), ringOf(points, wkbLinearRing).release());
    return polygon;
}

// A part lies inside an earlier outer contour: it is that contour's hole.
std::vector<int> containment(const std::vector<Points> &parts)
{
    // Gives each part -1 for an outer contour or the index of the outer contour that holds it. For
    // a big part, one inside it, a separate part and one inside that, the flags are -1, 0, -1, 2.
    // Order matters: a small part listed before the large one around it stays an outer contour.
    std::vector<int> flags;
    std::vector<norvia::handles::OgrGeometry> outers(parts.size());
    for (std::size_t i = 0; i < parts.size(); ++i) {
        int flag = -1;
        const norvia::handles::OgrGeometry own = polygonOf(parts[i]);
        // The entries of holes stay null in outers, so a part lying inside a hole is matched to
        // the outer contour around both and never to the hole.
        for (std::size_t j = 0; j < i && flag < 0; ++j)
            if (outers[j] && OGR_G_Within(own.get(), outers[j].get()))
                flag = int(j);
        if (flag < 0)
            outers[i] = polygonOf(parts[i]);
        flags.push_back(flag);
    }
    return flags;
}

// The stored geometry of a new object by its localization; null when a part has too few points.
norvia::handles::OgrGeometry geometryOf(const KitObject &object, std::vector<int> &flags)
{
    // The parts must have passed hasPoints, because some cases read the first part without
    // checking that there is one. The flags are filled for areas only and stay as passed for the
    // other localizations.
    const std::vector<Points> &parts = object.parts;
    const auto collect = [&](OGRwkbGeometryType collection, OGRwkbGeometryType member) {
        norvia::handles::OgrGeometry all(OGR_G_CreateGeometry(collection));
        for (const Points &part : parts)
            OGR_G_AddGeometryDirectly(all.get(), ringOf(part, member).release());
        return all;
    };
    switch (object.local) {
    case 1: {
        flags = containment(parts);
        norvia::handles::OgrGeometry all(OGR_G_CreateGeometry(wkbMultiPolygon));
        for (std::size_t i = 0; i < parts.size(); ++i) {
            // A hole is skipped here because it is added together with its outer contour below.
            if (flags[i] >= 0)
                continue;
            if (parts[i].size() < 3)
                return {};
            norvia::handles::OgrGeometry polygon = polygonOf(parts[i]);
            // A hole's flag always points to an earlier part, so the search can start after i.
            for (std::size_t j = i + 1; j < parts.size(); ++j)
                if (flags[j] == int(i))
                    OGR_G_AddGeometryDirectly(polygon.get(), ringOf(parts[j], wkbLinearRing).release());
            OGR_G_AddGeometryDirectly(all.get(), polygon.release());
        }
        // A single contour is stored as a plain polygon. The collection still owns the member it
        // returns, so a copy is handed out.
        if (OGR_G_GetGeometryCount(all.get()) == 1)
            return norvia::handles::OgrGeometry(OGR_G_Clone(OGR_G_GetGeometryRef(all.get(), 0)));
        return all;
    }
    case 2: {
        // One point in one part becomes a plain point; otherwise the points of all parts are
        // gathered into one multipoint.
        if (parts.size() == 1 && parts.front().size() == 1)
            return ringOf(parts.front(), wkbPoint);
        norvia::handles::OgrGeometry all(OGR_G_CreateGeometry(wkbMultiPoint));
        for (const Points &part : parts)
            for (const auto &point : part)
                OGR_G_AddGeometryDirectly(all.get(), ringOf({point}, wkbPoint).release());
        return all;
    }
    case 3:
        // Built from the first part alone: a point when it has one point, a line when it has more.
        return ringOf(parts.front(), parts.front().size() == 1 ? wkbPoint : wkbLineString);
    case 0:
    case 4:
        for (const Points &part : parts)
            if (part.size() < 2)
                return {};
        if (parts.size() == 1)
            return ringOf(parts.front(), wkbLineString);
        return collect(wkbMultiLineString, wkbLineString);
    default:
        return collect(wkbMultiLineString, wkbLineString);
    }
}

// One empty part is enough to refuse the whole object, so a subject opened by mapCreateSubject and
// left without points blocks the commit.
bool hasPoints(const KitObject &object)
{
    if (object.parts.empty())
        return false;
    for (const Points &part : object.parts)
        if (part.empty())
            return false;
    return true;
}

// One more than the highest stored key: keys 1, 2 and 7 give 8. Objects marked deleted keep their
// rows and count too, so their keys are not handed out again.
int nextKey(Map &map)
{
    OGRLayerH result = GDALDatasetExecuteSQL(map.dataset.get(), "SELECT MAX(key) FROM kit_objects", nullptr, nullptr);
    if (!result)
        return 1;
    int key = 1;
    // On an empty table MAX yields a null, which reads as 0 and gives key 1. The row is destroyed
    // at the end of this statement, before the result set it came from is released.
    if (norvia::handles::OgrFeature row{OGR_L_GetNextFeature(result)})
        key = OGR_F_GetFieldAsInteger(row.get(), 0) + 1;
    GDALDatasetReleaseResultSet(map.dataset.get(), result);
    return key;
}

QString fromKit(const QByteArray &text)
{
    static QTextCodec *const codec = QTextCodec::codecForName("Windows-1251");
    return codec->toUnicode(text);
}

// Marks the object's stored row deleted or not; fails when it is so already.
int markDeleted(HOBJ handle, bool deleted)
{
    KitObject *object = findObject(handle);
    Map *map = object ? findMap(object->map) : nullptr;
    OGRLayerH table = map ? objectTable(*map) : nullptr;
    // Key 0 means the object has not been stored yet, so there is no row to mark.
    if (!table || !object->key)
        return fail(KIT_PARAMETERS);
    const std::string where = "key = " + std::to_string(object->key);
    OGR_L_SetAttributeFilter(table, where.c_str());
    OGR_L_ResetReading(table);
    norvia::handles::OgrFeature row(OGR_L_GetNextFeature(table));
    // The filter is taken off before any return, since the table is shared and later reads would
    // otherwise see only this key.
    OGR_L_SetAttributeFilter(table, nullptr);
    if (!row)
        return fail(KIT_NOT_FOUND);
    if ((integerField(row.get(), "deleted") != 0) == deleted)
        return fail(KIT_PARAMETERS);
    OGR_F_SetFieldInteger(row.get(), OGR_F_GetFieldIndex(row.get(), "deleted"), deleted ? 1 : 0);
    QuietGdal quiet;
    if (OGR_L_SetFeature(table, row.get()) != OGRERR_NONE || OGR_L_SyncToDisk(table) != OGRERR_NONE)
        return fail(KIT_WRITE);
    // The handle follows only once the row is on disk, so after a failed write it keeps its former
    // state.
    object->deleted = deleted;
    return 1;
}

} // namespace

extern "C" {

int mapRegisterDrawObject(HOBJ handle, int layer, int local)
{
    KitObject *object = findObject(handle);
    const Map *map = object ? findMap(object->map) : nullptr;
    // Layers count from 0, so the highest one accepted is layerCount() - 1.
    if (!map || layer < 0 || layer >= map->layerCount() || local < 0 || local > 5)
        return fail(KIT_PARAMETERS);
    object->layer = layer;
    object->local = local;
    return 1;
}

int mapCreateSubject(HOBJ handle)
{
    KitObject *object = findObject(handle);
    if (!object)
        return 0;
    // Part 0 is the object itself, so it is created first when missing; the number returned is
    // therefore at least 1.
    if (object->parts.empty())
        object->parts.emplace_back();
    object->parts.emplace_back();
    return int(object->parts.size()) - 1;
}

int mapPutText(HOBJ handle, const char *text, int)
{
    KitObject *object = findObject(handle);
    if (!object || !text)
        return fail(KIT_PARAMETERS);
    // The bytes are kept as given and converted from Windows-1251 only on commit. The subject
    // number is ignored, so a later call replaces the text of the whole object.
    object->text = text;
    return 1;
}

int mapAppendNamedSemantic(HOBJ handle, const char *name, const char *value)
{
    KitObject *object = findObject(handle);
    if (!object)
        return 0;
    // Stored as "name=value" lines: the name must not end the line or the name.
    const QByteArray own(name ? name : "");
    if (own.isEmpty() || own.contains('=') || own.contains('\n') || own.contains('\r') || !value)
        return fail(KIT_PARAMETERS);
    QByteArray text(value);
    // Each break character becomes its own blank, so a carriage return with a line feed leaves
    // two.
    text.replace('\r', ' ').replace('\n', ' ');
    object->semantics.emplace_back(own, text);
    return int(object->semantics.size());
}

int mapDescribeObject(HOBJ handle, int code)
{
    KitObject *object = findObject(handle);
    const Map *map = object ? findMap(object->map) : nullptr;
    if (!map)
        return 0;
    // Codes are 1-based positions in the map's classifier: code 1 reads entry 0.
    if (code < 1 || code > int(map->classifier.size()))
        return fail(KIT_CODE_NOT_FOUND);
    const ClassifierObject &kind = map->classifier[std::size_t(code - 1)];
    // This replaces the layer and localization set by mapRegisterDrawObject; whichever of the two
    // calls comes last decides how the geometry is built.
    object->excode = kind.excode;
    object->local = kind.local;
    object->layer = kind.layer;
    return 1;
}

// Checks and builds everything before the table is touched, then writes the row and finally
// updates the handle. A failure on the way leaves the handle's key as it was.
int mapCommitObject(HOBJ handle)
{
    KitObject *object = findObject(handle);
    Map *map = object ? findMap(object->map) : nullptr;
    OGRLayerH table = map ? objectTable(*map) : nullptr;
    if (!table)
        return fail(KIT_PARAMETERS);
    if (!hasPoints(*object))
        return fail(KIT_OBJECT_STRUCTURE);
    std::vector<int> flags;
    norvia::handles::OgrGeometry geometry = geometryOf(*object, flags);
    if (!geometry)
        return fail(KIT_OBJECT_STRUCTURE);
    // When there is a transformation, the points are carried through it before storing; without
    // one they are stored as they stand.
    if (const auto back = toCurrent(*map, true))
        if (OGR_G_Transform(geometry.get(), back.get()) != OGRERR_NONE)
            return fail(KIT_PROJECTION_DATA);
    // For an area with one hole this becomes "-1,0"; for other localizations the flags are empty
    // and so is the field.
    QStringList subjects;
    for (int flag : flags)
        subjects << QString::number(flag);
    const int key = nextKey(*map);
    norvia::handles::OgrFeature row(OGR_F_Create(OGR_L_GetLayerDefn(table)));
    OGRFeatureH f = row.get();
    const auto set = [f](const char *name, int value) { OGR_F_SetFieldInteger(f, OGR_F_GetFieldIndex(f, name), value); };
    set("key", key);
    set("sheet", object->sheet);
    set("layer", object->layer);
    set("excode", object->excode);
    set("local", object->local);
    set("bot_scale", 0);
    set("top_scale", 0);
    set("deleted", 0);
    OGR_F_SetFieldString(f, OGR_F_GetFieldIndex(f, "text"), fromKit(object->text).toUtf8().constData());
    QStringList semantics;
    for (const auto &[name, value] : object->semantics)
        semantics << fromKit(name) + QLatin1Char('=') + fromKit(value);
    OGR_F_SetFieldString(f, OGR_F_GetFieldIndex(f, "semantics"),
                         semantics.join(QLatin1Char('\n')).toUtf8().constData());
    OGR_F_SetFieldString(f, OGR_F_GetFieldIndex(f, "subjects"), subjects.join(QLatin1Char(',')).toUtf8().constData());
    // The feature takes over the geometry, so the handle must let go of it and is empty from here
    // on.
    OGR_F_SetGeometryDirectly(f, geometry.release());
    QuietGdal quiet;
    if (OGR_L_CreateFeature(table, f) != OGRERR_NONE || OGR_L_SyncToDisk(table) != OGRERR_NONE)
        return fail(KIT_WRITE);
    // With the key set, the same handle can go straight to mapDeleteObject or mapUndeleteObject.
    object->key = key;
    object->position = OGR_F_GetFID(f);
    object->subjectFlags = flags;
    // Holes do not count: flags -1, 0 are one contour with a hole, while -1, 0, -1 make a
    // multipolygon.
    object->multiPolygon = object->local == 1 && std::count(flags.begin(), flags.end(), -1) > 1;
    return key;
}

int mapDeleteObject(HOBJ handle)
{
    return markDeleted(handle, true);
}

int mapUndeleteObject(HOBJ handle)
{
    return markDeleted(handle, false);
}

} // extern "C"
