#pragma once
// The library's open maps and select contexts by handle, and the calling
// thread's last error.

#include "KitProjection.h"

#include <kitlite/mapapi.h>

#include <norvia/handles/Handles.h>

#include <QByteArray>
#include <QImage>
#include <QString>

#include <array>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace kitlite {

// GDAL's messages inside a library call are the library's, not the caller's.
class QuietGdal
{
public:
    QuietGdal() { CPLPushErrorHandler(CPLQuietErrorHandler); }
    ~QuietGdal() { CPLPopErrorHandler(); }
    QuietGdal(const QuietGdal &) = delete;
    QuietGdal &operator=(const QuietGdal &) = delete;
};

void setError(int code);
int lastError();
void setLastOpenAccess(std::int64_t mode);
std::int64_t lastOpenAccess();

// Which layers, sheets (1-based) and localizations pass.
struct Filter
{
    std::vector<bool> layers;
    std::vector<bool> lists; // index 0 unused
    std::array<bool, 6> locals{{true, true, true, true, true, true}};
};

struct ClassifierObject
{
    int layer = 0;
    int excode = 0;
    int local = 0;
    QByteArray name; // Windows-1251
    std::int32_t color = -1;
};

struct Sheet
{
    QString nomenclature;
    QString name;
};

struct Map
{
    QByteArray mainName; // as the caller gave it, local 8-bit
    QString path;
    norvia::handles::GdalDataset dataset;
    bool heights = false;
    int width = 0, height = 0;
    double transform[6] = {};
    // The frame in the file's own system.
    DFRAME frame{};
    // A vector map's layers (Windows-1251), sheets and classifier; a raster has one sheet.
    bool vector = false;
    std::vector<QByteArray> layers;
    std::vector<Sheet> sheets;
    std::vector<ClassifierObject> classifier;
    // The file's own projection; none for a map without one.
    Projection own;
    norvia::handles::OgrSpatialReference ownSrs;
    // Set by mapSetDocProjection: frames and coordinates follow it.
    norvia::handles::OgrSpatialReference docSrs;
    Projection doc;

    int viewType = 1;
    bool paintSkipped = false; // mapSetPaintSkipped
    int nodeView = 0;
    std::uint32_t backColor = 0x00FFFFFF;
    int exampleScale = 100; // percent of a sign's own size
    std::uint32_t backPrintColor = 0x00FFFFFF;
    double showScale = 0;
    Filter view;
    int viewWrites = 0;

    OGRSpatialReferenceH currentSrs() const { return docSrs ? docSrs.get() : ownSrs.get(); }
    int layerCount() const { return int(layers.size()); }
    int listCount() const { return int(sheets.size()); }
    Filter openFilter() const;
};

// A filter and, once objects were sought or chosen in it, a set of object keys.
struct SelectContext
{
    HMAP map = 0;
    Filter filter;
    bool sampled = false;
    std::set<int> keys;
};

// One object: a read handle filled by a seek (position is the row the seek
// stopped at), or a new object or search area being built.
struct KitObject
{
    HMAP map = 0;
    std::int64_t position = -1;
    int key = 0, sheet = 1, layer = 0, excode = 0, local = 0;
    bool deleted = false;
    QByteArray text; // Windows-1251
    std::vector<std::pair<QByteArray, QByteArray>> semantics; // names and values, Windows-1251
    // The main part, then its subjects: plane points (X the northing, Y the easting).
    std::vector<std::vector<std::pair<double, double>>> parts;
    // An area's parts: -1 for an outer contour, else the part it is a hole of.
    std::vector<int> subjectFlags;
    bool multiPolygon = false;
};

// The object table of a vector map; null for a raster.
OGRLayerH objectTable(const Map &map);
int integerField(OGRFeatureH feature, const char *name);
// The file's system into the map's current one, or back (none when they are the same).
norvia::handles::OgrTransformation toCurrent(const Map &map, bool inverse = false);

// Reads a vector map's tables into `map`; false when the file is none.
bool readVectorMap(Map &map, bool update);

// The frame in plane coordinates of the current system.
bool planeFrame(const Map &map, DFRAME &frame);
// Paints `rect` of the picture over `pixels` (top-down 0xAARRGGBB rows of the rectangle's size).
bool paintRaster(const Map &map, const DFRAME &picture, const RECT &rect, std::vector<std::uint32_t> &pixels);

// Paints the vector map's visible objects over `image` (of the rectangle's size).
bool paintVector(const Map &map, const DFRAME &picture, const RECT &rect, QImage &image);

HMAP addMap(std::unique_ptr<Map> map);
// Null (with KIT_PARAMETERS set) for an unknown handle.
Map *findMap(HMAP handle);
std::unique_ptr<Map> takeMap(HMAP handle);

HSELECT addContext(std::unique_ptr<SelectContext> context);
SelectContext *findContext(HSELECT handle);
void removeContext(HSELECT handle);

HOBJ addObject(std::unique_ptr<KitObject> object);
KitObject *findObject(HOBJ handle);
void removeObject(HOBJ handle);

} // namespace kitlite
