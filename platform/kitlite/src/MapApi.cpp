// The C entry points over the maps of KitState.

#include "KitState.h"

#include <kitlite/mapapi.h>

#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QMutex>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>

using namespace kitlite;
using norvia::handles::OgrSpatialReference;
using norvia::handles::OgrTransformation;

namespace {

// Settings for the whole process, unlike the error code, which belongs to a thread. The setters
// swap the value atomically and return the previous one.
std::atomic<int> g_messages{1};
std::atomic<int> g_language{2};

constexpr double Degree = 0.017453292519943295;

// Zero is the failure result of the functions that use this, whether they return a flag, a handle
// or a scale, so a single return statement can both record the code and leave.
int fail(int code)
{
    setError(code);
    return 0;
}

// Null when the clone fails, which callers must check. The traditional axis order puts longitude
// in x and latitude in y, matching the easting and northing order used for the projected systems.
OgrSpatialReference geographicOf(OGRSpatialReferenceH srs)
{
    OgrSpatialReference geog(OSRCloneGeogCS(srs));
    if (geog)
        OSRSetAxisMappingStrategy(geog.get(), OAMS_TRADITIONAL_GIS_ORDER);
    return geog;
}

// Null when GDAL cannot relate the two systems, so the result has to be tested before use.
OgrTransformation transformation(OGRSpatialReferenceH from, OGRSpatialReferenceH to)
{
    QuietGdal quiet;
    return OgrTransformation(OCTNewCoordinateTransformation(from, to));
}

// A raster's frame from its transform, as easting/northing extremes.
DFRAME rasterFrame(const Map &map)
{
    // DFRAME runs south, west, north, east: X is the northing and Y the easting. With an origin at
    // easting 500000 and northing 6000000 and 100 by 200 pixels of 10 m, it is {5998000, 500000,
    // 6000000, 501000}. The minima and maxima are needed because t[5] is negative when rows run
    // southwards.
    const double *t = map.transform;
    const double e1 = t[0], e2 = t[0] + map.width * t[1];
    const double n1 = t[3], n2 = t[3] + map.height * t[5];
    return {std::min(n1, n2), std::min(e1, e2), std::max(n1, n2), std::max(e1, e2)};
}

// The own frame's outline, densified, through a transformation; false when a point fails.
bool transformedFrame(const Map &map, OGRSpatialReferenceH target, DFRAME &out)
{
    const DFRAME f = map.frame;
    OgrTransformation ct = transformation(map.ownSrs.get(), target);
    if (!ct)
        return false;
    // Straight edges bend under a change of projection, so four corners alone could miss the true
    // extremes. Each of the 33 steps adds one point on each of the four edges, 132 in all, with
    // the corners repeated.
    constexpr int Steps = 32;
    std::vector<double> xs, ys;
    for (int i = 0; i <= Steps; ++i) {
        const double s = double(i) / Steps;
        const double e = f.Y1 + s * (f.Y2 - f.Y1), n = f.X1 + s * (f.X2 - f.X1);
        for (auto [x, y] : {std::pair{e, f.X1}, {e, f.X2}, {f.Y1, n}, {f.Y2, n}}) {
            xs.push_back(x);
            ys.push_back(y);
        }
    }
    std::vector<int> ok(xs.size());
    if (!OCTTransformEx(ct.get(), int(xs.size()), xs.data(), ys.data(), nullptr, ok.data()))
        return false;
    // One failed point rejects the whole frame, because extremes taken from the rest could be too
    // small.
    if (std::find(ok.begin(), ok.end(), 0) != ok.end())
        return false;
    // GDAL's y values are northings and go into the X members; its x values go into Y.
    out = {*std::min_element(ys.begin(), ys.end()), *std::min_element(xs.begin(), xs.end()),
           *std::max_element(ys.begin(), ys.end()), *std::max_element(xs.begin(), xs.end())};
    return true;
}


// Plane X, Y of one system into another, in place.
bool transformPlane(OGRSpatialReferenceH from, OGRSpatialReferenceH to, double &x, double &y)
{
    // GDAL takes the easting first, hence the swap here and back below. With a geographic system
    // on one side, x stands for latitude and y for longitude, both in degrees. The arguments
    // change only on success.
    OgrTransformation ct = transformation(from, to);
    double e = y, n = x;
    int ok = 0;
    if (!ct || !OCTTransformEx(ct.get(), 1, &e, &n, nullptr, &ok) || !ok)
        return false;
    x = n;
    y = e;
    return true;
}

bool openRaster(Map &map)
{
    {
        QuietGdal quiet;
        // The list limits GDAL to its RMF driver, so a file in another raster format is refused
        // even if GDAL could read it.
        const char *const drivers[] = {"RMF", nullptr};
        map.dataset.reset(
            GDALOpenEx(map.path.toUtf8().constData(), GDAL_OF_RASTER | GDAL_OF_READONLY, drivers, nullptr, nullptr));
    }
    if (!map.dataset)
        return false;
    map.width = GDALGetRasterXSize(map.dataset.get());
    map.height = GDALGetRasterYSize(map.dataset.get());
    // Without a transform there is no frame and no way from coordinates to cells, so such a file
    // does not open.
    if (GDALGetGeoTransform(map.dataset.get(), map.transform) != CE_None)
        return false;
    map.frame = rasterFrame(map);
    const QFileInfo file(map.path);
    // A raster counts as a single sheet, which lets the sheet filter and the sheet name functions
    // work on it as on a vector map.
    map.sheets.push_back({file.completeBaseName(), file.fileName()});
    // The dataset owns the reference it returns, so the map keeps a clone whose axis order it can
    // set.
    if (OGRSpatialReferenceH srs = GDALGetSpatialRef(map.dataset.get())) {
        map.ownSrs.reset(OSRClone(srs));
        OSRSetAxisMappingStrategy(map.ownSrs.get(), OAMS_TRADITIONAL_GIS_ORDER);
    }
    return true;
}

// The first file a project names, absolute; empty for a project without one.
QString firstProjectFile(const QString &project)
{
    QFile file(project);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    // The first line is skipped whatever it holds.
    file.readLine(); // "MPT"
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        // A relative name is resolved against the project's own folder, not the working directory;
        // an absolute name stays as it is.
        if (!line.isEmpty())
            return QFileInfo(project).absoluteDir().absoluteFilePath(line);
    }
    return {};
}

// Reads the first four bytes as a native integer, to be compared with the KIT_FILE constants. Zero
// also stands for a file that cannot be opened or is shorter than four bytes.
int fileKind(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray head = file.read(4);
    if (head.size() < 4)
        return 0;
    std::int32_t kind = 0;
    std::memcpy(&kind, head.constData(), 4);
    return kind;
}

// Points into the context itself, so writes through it change the context. For an unknown handle
// findContext has already set the error.
Filter *filterOf(HSELECT handle)
{
    SelectContext *context = findContext(handle);
    return context ? &context->filter : nullptr;
}

// Index -1 sets every item from `first` on. Layers pass 0 and sheets pass 1, which leaves the
// unused sheet slot 0 alone: with two slots, index 1 is the only sheet, and 0 and 2 fail.
int select(std::vector<bool> &items, int index, int check, int first)
{
    if (index == -1) {
        std::fill(items.begin() + first, items.end(), check != 0);
        return 1;
    }
    if (index < first || index >= int(items.size()))
        return fail(KIT_PARAMETERS);
    items[std::size_t(index)] = check != 0;
    return 1;
}

// An index out of range simply does not pass; unlike select, this sets no error.
int check(const std::vector<bool> &items, int index, int first)
{
    if (index < first || index >= int(items.size()))
        return 0;
    return items[std::size_t(index)] ? 1 : 0;
}

int copyName(const QString &name, char16_t *buffer, int size)
{
    if (!buffer || size <= 0)
        return fail(KIT_PARAMETERS);
    // `size` counts UTF-16 units including the terminator, so a buffer of 5 takes at most 4 units
    // of the name. A longer name is cut and the call still succeeds.
    const int count = std::min(int(name.size()), size - 1);
    std::memcpy(buffer, name.utf16(), std::size_t(count) * sizeof(char16_t));
    buffer[count] = 0;
    return 1;
}

// The classifier's object kinds of a layer, one per external code, in classifier order.
std::vector<const ClassifierObject *> layerKinds(const Map &map, int layer)
{
    // The pointers refer to entries of map.classifier and hold only while that vector is
    // unchanged. Of entries with the same external code the first is kept: codes 10, 20, 10 give
    // two kinds.
    std::vector<const ClassifierObject *> kinds;
    for (const ClassifierObject &object : map.classifier) {
        if (object.layer != layer)
            continue;
        const bool seen = std::any_of(kinds.begin(), kinds.end(),
                                      [&](const ClassifierObject *kind) { return kind->excode == object.excode; });
        if (!seen)
            kinds.push_back(&object);
    }
    return kinds;
}

// number is 1-based; null (with the error set) outside the layer.
const ClassifierObject *kindInLayer(HMAP handle, int layer, int number)
{
    Map *map = findMap(handle);
    if (!map || layer < 0 || layer >= map->layerCount()) {
        setError(KIT_PARAMETERS);
        return nullptr;
    }
    // The number indexes the list without repeated codes, so it runs up to what
    // mapRscObjectCountInLayer returns, not up to the count of classifier rows.
    const auto kinds = layerKinds(*map, layer);
    if (number < 1 || number > int(kinds.size())) {
        setError(KIT_PARAMETERS);
        return nullptr;
    }
    return kinds[std::size_t(number - 1)];
}

} // namespace

bool kitlite::planeFrame(const Map &map, DFRAME &frame)
{
    // With no document projection the stored frame is returned as it is, so a map without any
    // reference still has a plane frame.
    if (!map.docSrs) {
        frame = map.frame;
        return true;
    }
    return transformedFrame(map, map.docSrs.get(), frame);
}

extern "C" {

// Resolves the name to one map file, loads it by kind, settles its projection and only then
// registers it. A failure on the way returns 0, and the half-built map is destroyed with its
// owner.
HMAP mapOpenData(const char *name, std::int64_t mode)
{
    setError(0);
    // Recorded before any check, so a failed open also updates what mapGetLastOpenAccess returns.
    setLastOpenAccess(mode);
    if (!name || !*name)
        return fail(KIT_PARAMETERS);
    QString path = QFileInfo(QString::fromLocal8Bit(name)).absoluteFilePath();
    if (!QFileInfo::exists(path))
        return fail(KIT_NOT_FOUND);
    int kind = fileKind(path);
    QByteArray mainName = name;
    // Only one level is followed. If the first entry is itself a project, its kind fails the check
    // below and the result is KIT_STRUCTURE.
    if (kind == KIT_FILE_MPT) {
        // A project opens as its first map.
        path = firstProjectFile(path);
        if (path.isEmpty())
            return fail(KIT_STRUCTURE);
        if (!QFileInfo::exists(path))
            return fail(KIT_NOT_FOUND);
        // From here the main name is that of the map, not of the project the caller passed.
        mainName = QFile::encodeName(path);
        kind = fileKind(path);
    }
    if (kind != KIT_FILE_RSW && kind != KIT_FILE_MTW && kind != KIT_FILE_SQLITE)
        return fail(KIT_STRUCTURE);
    auto map = std::make_unique<Map>();
    map->mainName = mainName;
    map->path = path;
    map->heights = kind == KIT_FILE_MTW;
    // The write mode matters only for vector maps; rasters are opened read-only in any mode.
    if (kind == KIT_FILE_SQLITE) {
        if (!readVectorMap(*map, mode == KIT_ACCESS_WRITE))
            return fail(KIT_STRUCTURE);
    } else if (!openRaster(*map)) {
        return fail(KIT_OPEN);
    }
    // A reference that cannot be put into records is dropped, so a set ownSrs guarantees that
    // `own` describes it.
    if (map->ownSrs && !fromSpatialReference(map->ownSrs.get(), map->own))
        map->ownSrs.reset();
    if (!map->ownSrs) {
        // These values mark a map without a projection, and spatialReference answers null for
        // them.
        map->own = Projection{};
        map->own.reg.Length = sizeof(MAPREGISTEREX);
        map->own.reg.MapType = 5;
        map->own.reg.MapProjection = -1;
    }
    // Has to follow the loading, because the filter takes its sizes from the layers and sheets
    // just read.
    map->view = map->openFilter();
    map->showScale = 100000;
    return addMap(std::move(map));
}

void mapCloseMap(HMAP handle)
{
    // Dropping the returned owner destroys the map and closes its dataset. Select contexts made
    // for it remain and must be deleted on their own. An unknown handle is ignored.
    takeMap(handle);
}

const char *mapGetMainName(HMAP handle)
{
    Map *map = findMap(handle);
    // The text belongs to the map and is valid until the map is closed. An unknown handle gives an
    // empty string, not null.
    return map ? map->mainName.constData() : "";
}

int mapCheckFile(const char *name)
{
    if (!name)
        return fail(KIT_PARAMETERS);
    // Any nonzero leading word is returned, including kinds mapOpenData would refuse. Zero becomes
    // KIT_READ.
    const int kind = fileKind(QString::fromLocal8Bit(name));
    return kind ? kind : fail(KIT_READ);
}

int mapSetMapAccessLanguage(int language)
{
    return g_language.exchange(language);
}

int mapGetMapAccessLanguage()
{
    return g_language.load();
}

int mapMessageEnable(int enable)
{
    // Stored as 0 or 1 whatever nonzero value comes in, so the returned old state is one of these
    // two.
    return g_messages.exchange(enable ? 1 : 0);
}

int mapGetAccessError()
{
    return lastError();
}

std::int64_t mapGetLastOpenAccess()
{
    return lastOpenAccess();
}

// Kind 3 gives the frame in plane units, kind 4 as latitudes and longitudes in radians.
int mapGetTotalBorder(HMAP handle, DFRAME *frame, int kind)
{
    Map *map = findMap(handle);
    if (!map || !frame || (kind != 3 && kind != 4))
        return fail(KIT_PARAMETERS);
    if (kind == 3)
        return planeFrame(*map, *frame) ? 1 : fail(KIT_PROJECTION_DATA);
    if (!map->ownSrs)
        return fail(KIT_PROJECTION_DATA);
    // The geographic system comes from the current projection, so the angles are on the document's
    // datum when one is set. The outline is still taken from the file's own frame, which avoids
    // enlarging the box by two transformations in a row.
    OgrSpatialReference geog = geographicOf(map->currentSrs());
    DFRAME degrees{};
    if (!geog || !transformedFrame(*map, geog.get(), degrees))
        return fail(KIT_PROJECTION_DATA);
    *frame = {degrees.X1 * Degree, degrees.Y1 * Degree, degrees.X2 * Degree, degrees.Y2 * Degree};
    return 1;
}

int mapPlaneToPicture(HMAP handle, double *x, double *y)
{
    Map *map = findMap(handle);
    DFRAME frame{};
    if (!map || !x || !y || map->showScale <= 0)
        return fail(KIT_PARAMETERS);
    if (!planeFrame(*map, frame))
        return fail(KIT_PROJECTION_DATA);
    // Takes a screen of 96 pixels per inch, an inch being 0.0254 m. At the initial scale of 100000
    // a pixel covers about 26.46 m.
    const double metresPerPixel = map->showScale * 0.0254 / 96;
    // Pixels count from the north-west corner of the frame: rightwards with the easting, downwards
    // as the northing falls. Both results are computed before either is stored, since each depends
    // on the argument the other one overwrites. At the initial scale, a point 2646 m east of the
    // west edge lands near pixel 100.
    const double horizontal = (*y - frame.Y1) / metresPerPixel;
    const double vertical = (frame.X2 - *x) / metresPerPixel;
    *x = horizontal;
    *y = vertical;
    return 1;
}

int mapPlaneToGeo(HMAP handle, double *b, double *l)
{
    Map *map = findMap(handle);
    if (!map || !b || !l)
        return fail(KIT_PARAMETERS);
    // A map without its own reference leaves this null and ends in KIT_PROJECTION_DATA.
    OgrSpatialReference geog = map->ownSrs ? geographicOf(map->currentSrs()) : nullptr;
    // On entry `b` holds the northing and `l` the easting; on success they are replaced by
    // latitude and longitude in radians. Working on copies leaves them unchanged on failure.
    double lat = *b, lon = *l;
    if (!geog || !transformPlane(map->currentSrs(), geog.get(), lat, lon))
        return fail(KIT_PROJECTION_DATA);
    *b = lat * Degree;
    *l = lon * Degree;
    return 1;
}

int mapGeoToPlane(HMAP handle, double *b, double *l)
{
    Map *map = findMap(handle);
    if (!map || !b || !l)
        return fail(KIT_PARAMETERS);
    OgrSpatialReference geog = map->ownSrs ? geographicOf(map->currentSrs()) : nullptr;
    // The reverse of mapPlaneToGeo: radians become the degrees GDAL works in, and the northing
    // comes back in `b`, the easting in `l`.
    double x = *b / Degree, y = *l / Degree;
    if (!geog || !transformPlane(geog.get(), map->currentSrs(), x, y))
        return fail(KIT_PROJECTION_DATA);
    *b = x;
    *l = y;
    return 1;
}

double mapGetShowScale(HMAP handle)
{
    Map *map = findMap(handle);
    return map ? map->showScale : 0;
}

double mapSetRealShowScale(HMAP handle, double scale)
{
    Map *map = findMap(handle);
    // Zero and negative scales are refused because mapPlaneToPicture divides by a value derived
    // from the scale.
    if (!map || scale <= 0)
        return fail(KIT_PARAMETERS);
    map->showScale = scale;
    return scale;
}

int mapIsGeoSupported(HMAP handle)
{
    Map *map = findMap(handle);
    // Geographic support means a reference that survived mapOpenData, so one that could not be put
    // into records counts as none.
    return map && map->ownSrs ? 1 : 0;
}

int mapGetDocProjection(HMAP handle, MAPREGISTEREX *reg, DATUMPARAM *datum, ELLIPSOIDPARAM *ellipsoid)
{
    Map *map = findMap(handle);
    if (!map || !reg || !datum || !ellipsoid)
        return fail(KIT_PARAMETERS);
    // The document projection wins while it is set. For a map with neither, this hands out the
    // type 5 record made at opening.
    const Projection &p = map->docSrs ? map->doc : map->own;
    *reg = p.reg;
    *datum = p.datum;
    *ellipsoid = p.ellipsoid;
    return 1;
}

int mapSetDocProjection(HMAP handle, const MAPREGISTEREX *reg, const DATUMPARAM *datum,
                        const ELLIPSOIDPARAM *ellipsoid)
{
    Map *map = findMap(handle);
    if (!map || !reg)
        return fail(KIT_PARAMETERS);
    // Without its own system there is nothing to transform from, so a document projection would
    // have no meaning.
    if (!map->ownSrs)
        return fail(KIT_PROJECTION_TYPE);
    Projection p;
    p.reg = *reg;
    if (datum)
        p.datum = *datum;
    if (ellipsoid)
        p.ellipsoid = *ellipsoid;
    OgrSpatialReference srs = spatialReference(p);
    if (!srs)
        return fail(KIT_PROJECTION_TYPE);
    // Built only to prove that the two systems can be related, then discarded. Nothing on the map
    // has changed yet, so a refused projection leaves the previous one in force.
    OgrTransformation check = transformation(map->ownSrs.get(), srs.get());
    if (!check)
        return fail(KIT_PROJECTION_DATA);
    // Records and reference change together: mapGetDocProjection tests docSrs to decide whether to
    // return `doc`.
    map->doc = p;
    map->docSrs = std::move(srs);
    return 1;
}

int mapClearDocProjection(HMAP handle)
{
    Map *map = findMap(handle);
    if (!map)
        return 0;
    // Frames and coordinates fall back to the file's own system from here on.
    map->docSrs.reset();
    map->doc = Projection{};
    return 1;
}

int mapGetParametersForEPSG(int epsg, MAPREGISTEREX *reg, DATUMPARAM *datum, ELLIPSOIDPARAM *ellipsoid)
{
    if (!reg || !datum || !ellipsoid || epsg <= 0)
        return fail(KIT_PARAMETERS);
    OgrSpatialReference srs(OSRNewSpatialReference(nullptr));
    Projection p;
    {
        QuietGdal quiet;
        if (OSRImportFromEPSG(srs.get(), epsg) != OGRERR_NONE || !fromSpatialReference(srs.get(), p))
            return fail(KIT_PROJECTION_TYPE);
    }
    // The assignment below overwrites the caller's whole record, so its Kept bytes are carried
    // over first. This must come after fromSpatialReference, which resets `p`.
    std::memcpy(p.reg.Kept, reg->Kept, sizeof(reg->Kept));
    *reg = p.reg;
    *datum = p.datum;
    *ellipsoid = p.ellipsoid;
    return 1;
}

int mapRegisterFromMapType(int mapType, MAPREGISTEREX *reg)
{
    // The caller's record is filled in place, so fields the map type does not determine keep the
    // values passed in.
    if (!reg || !registerFromMapType(mapType, *reg))
        return fail(KIT_PARAMETERS);
    return 1;
}

double mapGetHeightValue(HMAP handle, double x, double y)
{
    Map *map = findMap(handle);
    // Only maps opened from an MTW file carry heights.
    if (!map || !map->heights)
        return KIT_NO_HEIGHT;
    // Points arrive in the document system, but cells are addressed in the file's own, so the
    // transformation runs backwards here.
    if (map->docSrs && !transformPlane(map->docSrs.get(), map->ownSrs.get(), x, y))
        return KIT_NO_HEIGHT;
    const double *t = map->transform;
    // With a west edge at 500000 and cells of 10 m, an easting of 500025 falls in column 2.
    // Rounding down puts a point just west of the edge in column -1, where truncation would give 0
    // and accept it.
    const double pixel = std::floor((y - t[0]) / t[1]);
    const double line = std::floor((x - t[3]) / t[5]);
    // Written as a negation so that a NaN coordinate, for which each comparison is false, is
    // rejected too. The test also keeps the conversions to int below in range.
    if (!(pixel >= 0 && pixel < map->width && line >= 0 && line < map->height))
        return KIT_NO_HEIGHT;
    GDALRasterBandH band = GDALGetRasterBand(map->dataset.get(), 1);
    double value = 0;
    // Reads a single cell and lets GDAL convert it to double, whatever type the band stores.
    if (GDALRasterIO(band, GF_Read, int(pixel), int(line), 1, 1, &value, 1, 1, GDT_Float64, 0, 0) != CE_None) {
        setError(KIT_READ);
        return KIT_NO_HEIGHT;
    }
    int hasNoData = 0;
    const double noData = GDALGetRasterNoDataValue(band, &hasNoData);
    // NaN never equals itself, so a no-data value of NaN needs its own test. An empty cell or a
    // point outside the raster is an ordinary answer and sets no error; a failed read does.
    if (hasNoData && (value == noData || (std::isnan(noData) && std::isnan(value))))
        return KIT_NO_HEIGHT;
    return value;
}

int mapTransformPoints(HMAP handle, double *in, int inKind, double *out, int outKind, int count)
{
    Map *map = findMap(handle);
    if (!map || !in || !out || count < 0)
        return fail(KIT_PARAMETERS);
    // Each point passes through plane coordinates, so geographic to picture is two steps. Input in
    // picture coordinates is not accepted. A pair is read before its result is written, so `in`
    // and `out` may be the same array. On failure the pairs already converted remain in `out`.
    for (int i = 0; i < count; ++i) {
        double x = in[2 * i], y = in[2 * i + 1];
        if (inKind == KIT_POINT_GEO && !mapGeoToPlane(handle, &x, &y))
            return 0;
        if (inKind != KIT_POINT_GEO && inKind != KIT_POINT_PLANE)
            return fail(KIT_PARAMETERS);
        if (outKind == KIT_POINT_PICTURE && !mapPlaneToPicture(handle, &x, &y))
            return 0;
        if (outKind == KIT_POINT_GEO && !mapPlaneToGeo(handle, &x, &y))
            return 0;
        if (outKind != KIT_POINT_GEO && outKind != KIT_POINT_PLANE && outKind != KIT_POINT_PICTURE)
            return fail(KIT_PARAMETERS);
        out[2 * i] = x;
        out[2 * i + 1] = y;
    }
    return 1;
}

namespace {

// The picture rectangle painted top row first into `pixels` (width x height words); 0 or the error code.
int paintPicture(Map &map, const RECT &rect, std::vector<std::uint32_t> &pixels)
{
    DFRAME picture{};
    if (!planeFrame(map, picture))
        return KIT_PROJECTION_DATA;
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    // View type 6 takes the print background instead of the screen one.
    const std::uint32_t word = map.viewType == 6 ? map.backPrintColor : map.backColor;
    // Background colours are stored with red in the low byte, pixels with blue there, so the two
    // trade places and alpha is made opaque: 0x00FF8000 becomes 0xFF0080FF.
    const std::uint32_t back = 0xFF000000u | ((word & 0xFF) << 16) | (word & 0xFF00) | ((word >> 16) & 0xFF);
    pixels.assign(std::size_t(width) * std::size_t(height), back);
    // A raster's only sheet is the last entry of the sheet filter. When it is switched off, the
    // result is plain background and still a success.
    if (map.vector) {
        // The image wraps the vector's memory without copying, so paintVector draws straight into
        // `pixels`, which must not be resized while the image exists.
        QImage image(reinterpret_cast<uchar *>(pixels.data()), width, height, QImage::Format_RGB32);
        if (!paintVector(map, picture, rect, image))
            return KIT_READ;
    } else if (!map.view.lists.empty() && map.view.lists.back() && !paintRaster(map, picture, rect, pixels)) {
        return KIT_READ;
    }
    return 0;
}

// Describes memory owned by the caller of kitCreateImageDC; it is neither copied nor freed here.
struct ImageContext
{
    uchar *bits = nullptr;
    int width = 0, height = 0, bytesPerLine = 0;
};

// To be held around each use of imageContexts, which has no locking of its own.
QMutex &contextsLock()
{
    static QMutex lock;
    return lock;
}

std::map<HDC, ImageContext> &imageContexts()
{
    static std::map<HDC, ImageContext> contexts;
    return contexts;
}

} // namespace

int mapPaintToDib(HMAP handle, const BITMAPINFOHEADER *header, char *bits, const RECT *rect)
{
    Map *map = findMap(handle);
    // The rectangle must match the bitmap exactly. A negative height, the DIB form for rows stored
    // top first, is refused, because the copy below writes bottom-up.
    if (!map || !header || !bits || !rect || header->biBitCount != 32 || header->biWidth <= 0 || header->biHeight <= 0
        || rect->right - rect->left != header->biWidth || rect->bottom - rect->top != header->biHeight)
        return fail(KIT_PARAMETERS);
    // Skipping counts as success and leaves the caller's pixels untouched.
    if (map->paintSkipped)
        return 1;
    std::vector<std::uint32_t> pixels;
    if (const int code = paintPicture(*map, *rect, pixels))
        return fail(code);
    // With 32 bits per pixel a row is always a multiple of four bytes, so the DIB needs no
    // padding. For a height of 3, painted row 0 goes to offset 2 * width * 4.
    const int width = header->biWidth, height = header->biHeight;
    // Bottom row first.
    for (int row = 0; row < height; ++row)
        std::memcpy(bits + std::size_t(height - 1 - row) * std::size_t(width) * 4,
                    pixels.data() + std::size_t(row) * std::size_t(width), std::size_t(width) * 4);
    return 1;
}

HDC kitCreateImageDC(void *bits, int width, int height, int bytesPerLine)
{
    // A line may be longer than its pixels, but not shorter.
    if (!bits || width <= 0 || height <= 0 || bytesPerLine < width * 4)
        return fail(KIT_PARAMETERS);
    // Numbering starts at 1 because 0 reports failure.
    static std::atomic<HDC> next{1};
    const HDC dc = next++;
    QMutexLocker locker(&contextsLock());
    // Only the address is stored, so the buffer must outlive the painting done through this
    // handle.
    imageContexts()[dc] = ImageContext{static_cast<uchar *>(bits), width, height, bytesPerLine};
    return dc;
}

void kitDeleteImageDC(HDC dc)
{
    // Removes the entry but leaves the pixel buffer to its owner.
    QMutexLocker locker(&contextsLock());
    imageContexts().erase(dc);
}

int mapPaint95(HMAP handle, HDC dc, int, const RECT *rect)
{
    Map *map = findMap(handle);
    // The description is copied under the lock, so painting does not block other contexts. An
    // unknown handle leaves `bits` null, which the check below turns into KIT_PARAMETERS.
    ImageContext target;
    {
        QMutexLocker locker(&contextsLock());
        const auto found = imageContexts().find(dc);
        if (found != imageContexts().end())
            target = found->second;
    }
    // Unlike mapPaintToDib, the rectangle may be smaller than the target.
    if (!map || !target.bits || !rect || rect->right <= rect->left || rect->bottom <= rect->top
        || rect->right - rect->left > target.width || rect->bottom - rect->top > target.height)
        return fail(KIT_PARAMETERS);
    if (map->paintSkipped)
        return 1;
    std::vector<std::uint32_t> pixels;
    if (const int code = paintPicture(*map, *rect, pixels))
        return fail(code);
    const int width = rect->right - rect->left, height = rect->bottom - rect->top;
    // Rows go top first to the target's upper left corner, wherever the rectangle lies in the
    // picture. The target advances by its own line length, so padding and pixels to the right stay
    // as they were.
    for (int row = 0; row < height; ++row)
        std::memcpy(target.bits + std::size_t(row) * std::size_t(target.bytesPerLine),
                    pixels.data() + std::size_t(row) * std::size_t(width), std::size_t(width) * 4);
    return 1;
}

int mapSetPaintSkipped(HMAP handle, int skip)
{
    Map *map = findMap(handle);
    if (!map)
        return fail(KIT_PARAMETERS);
    // While set, mapPaintToDib and mapPaint95 return success without drawing once their arguments
    // pass the checks.
    map->paintSkipped = skip != 0;
    return 1;
}

int mapGetViewType(HMAP handle)
{
    Map *map = findMap(handle);
    return map ? map->viewType : 0;
}

int mapSetViewType(HMAP handle, int type)
{
    Map *map = findMap(handle);
    if (!map)
        return 0;
    const int old = map->viewType;
    // Stored without a range check. The old type is returned, and 0 means an unknown handle.
    map->viewType = type;
    return old;
}

int mapGetNodeView(HMAP handle)
{
    Map *map = findMap(handle);
    return map ? map->nodeView : 0;
}

int mapSetNodeView(HMAP handle, int show)
{
    Map *map = findMap(handle);
    if (!map)
        return 0;
    map->nodeView = show ? 1 : 0;
    return 1;
}

std::uint32_t mapGetBackColor(HMAP handle)
{
    Map *map = findMap(handle);
    return map ? map->backColor : 0;
}

std::uint32_t mapSetBackColor(HMAP handle, std::uint32_t color)
{
    Map *map = findMap(handle);
    if (!map)
        return 0;
    // Only the three colour bytes are kept, as paintPicture supplies the alpha. The previous
    // colour is returned.
    return std::exchange(map->backColor, color & 0x00FFFFFF);
}

std::uint32_t mapGetBackPrintColor(HMAP handle)
{
    Map *map = findMap(handle);
    return map ? map->backPrintColor : 0;
}

std::uint32_t mapSetBackPrintColor(HMAP handle, std::uint32_t color)
{
    Map *map = findMap(handle);
    if (!map)
        return 0;
    return std::exchange(map->backPrintColor, color & 0x00FFFFFF);
}

HSELECT mapCreateMapSelectContext(HMAP handle)
{
    Map *map = findMap(handle);
    if (!map)
        return 0;
    auto context = std::make_unique<SelectContext>();
    // The context remembers the handle, not a pointer, and starts with everything passing,
    // whatever the map's current view shows.
    context->map = handle;
    context->filter = map->openFilter();
    return addContext(std::move(context));
}

HSELECT mapCreateCopySelectContext(HSELECT source)
{
    SelectContext *from = findContext(source);
    if (!from)
        return 0;
    // Copies everything, including the sampled flag and the object keys; afterwards the two
    // contexts are independent.
    return addContext(std::make_unique<SelectContext>(*from));
}

int mapCopySelectContext(HSELECT target, HSELECT source)
{
    SelectContext *to = findContext(target);
    SelectContext *from = findContext(source);
    if (!to || !from)
        return 0;
    *to = *from;
    return 1;
}

void mapDeleteSelectContext(HSELECT context)
{
    removeContext(context);
}

int mapGetViewSelect(HMAP handle, HSELECT context)
{
    Map *map = findMap(handle);
    // Only the filter is exchanged with the view. The context's sampled flag and keys stay as they
    // are.
    Filter *filter = filterOf(context);
    if (!map || !filter)
        return 0;
    *filter = map->view;
    return 1;
}

int mapSetViewSelect(HMAP handle, HSELECT context)
{
    Map *map = findMap(handle);
    Filter *filter = filterOf(context);
    if (!map || !filter)
        return 0;
    // The view receives a copy, so later changes to the context show only after another call. The
    // counter, read by mapGetViewSelectWrites, grows with each successful write.
    map->view = *filter;
    ++map->viewWrites;
    return 1;
}

int mapSelectLayer(HSELECT context, int layer, int on)
{
    Filter *filter = filterOf(context);
    // Layers count from 0; -1 switches all of them.
    return filter ? select(filter->layers, layer, on, 0) : 0;
}

int mapSelectList(HSELECT context, int list, int on)
{
    Filter *filter = filterOf(context);
    // Sheets count from 1; -1 switches all of them.
    return filter ? select(filter->lists, list, on, 1) : 0;
}

int mapSelectLocal(HSELECT context, int local, int on)
{
    Filter *filter = filterOf(context);
    if (!filter)
        return 0;
    if (local == -1) {
        filter->locals.fill(on != 0);
        return 1;
    }
    // Localizations are the indices 0 to 5, and -1 was handled above.
    if (local < 0 || local >= int(filter->locals.size()))
        return fail(KIT_PARAMETERS);
    filter->locals[std::size_t(local)] = on != 0;
    return 1;
}

int mapCheckLayer(HSELECT context, int layer)
{
    Filter *filter = filterOf(context);
    return filter ? check(filter->layers, layer, 0) : 0;
}

int mapCheckList(HSELECT context, int list)
{
    Filter *filter = filterOf(context);
    return filter ? check(filter->lists, list, 1) : 0;
}

int mapCheckLocal(HSELECT context, int local)
{
    Filter *filter = filterOf(context);
    // An index outside 0 to 5 gives 0 without setting an error, as in the layer and sheet checks.
    return filter && local >= 0 && local < 6 && filter->locals[std::size_t(local)] ? 1 : 0;
}

int mapGetViewSelectWrites(HMAP handle)
{
    Map *map = findMap(handle);
    return map ? map->viewWrites : 0;
}

int mapGetLayerCount(HMAP handle)
{
    Map *map = findMap(handle);
    return map ? map->layerCount() : 0;
}

const char *mapGetLayerName(HMAP handle, int layer)
{
    Map *map = findMap(handle);
    if (!map || layer < 0 || layer >= map->layerCount()) {
        setError(KIT_PARAMETERS);
        return "";
    }
    // The text stays the map's own and is valid until the map is closed.
    return map->layers[std::size_t(layer)].constData();
}

int mapGetListCount(HMAP handle)
{
    Map *map = findMap(handle);
    return map ? map->listCount() : 0;
}

int mapGetListNameUn(HMAP handle, int list, char16_t *name, int size)
{
    Map *map = findMap(handle);
    if (!map || list < 1 || list > map->listCount())
        return fail(KIT_PARAMETERS);
    // The caller's sheet 1 is element 0 of the vector.
    return copyName(map->sheets[std::size_t(list - 1)].nomenclature, name, size);
}

int mapGetSheetNameUn(HMAP handle, int list, char16_t *name, int size)
{
    Map *map = findMap(handle);
    if (!map || list < 1 || list > map->listCount())
        return fail(KIT_PARAMETERS);
    return copyName(map->sheets[std::size_t(list - 1)].name, name, size);
}

int mapRscObjectCountInLayer(HMAP handle, int layer)
{
    Map *map = findMap(handle);
    if (!map || layer < 0 || layer >= map->layerCount())
        return fail(KIT_PARAMETERS);
    // Counts distinct external codes, which makes it the highest number the name and excode
    // functions accept for this layer.
    return int(layerKinds(*map, layer).size());
}

const char *mapRscObjectNameInLayer(HMAP handle, int layer, int number)
{
    const ClassifierObject *object = kindInLayer(handle, layer, number);
    return object ? object->name.constData() : "";
}

int mapRscObjectExcodeInLayer(HMAP handle, int layer, int number)
{
    const ClassifierObject *object = kindInLayer(handle, layer, number);
    return object ? object->excode : 0;
}

int mapRscObjectCode(HMAP handle, int excode, int local)
{
    Map *map = findMap(handle);
    if (!map)
        return 0;
    // The result is a 1-based position in the whole classifier, not the number within a layer. If
    // the first two entries share code 10 with localizations 0 and 1, the second has position 2
    // here, though layerKinds merges both when they are in one layer.
    for (std::size_t i = 0; i < map->classifier.size(); ++i)
        if (map->classifier[i].excode == excode && map->classifier[i].local == local)
            return int(i) + 1;
    return fail(KIT_CODE_NOT_FOUND);
}

} // extern "C"
