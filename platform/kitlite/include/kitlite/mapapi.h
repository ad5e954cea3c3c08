#pragma once
// kitlite: the map toolkit's C interface. Handles are 64-bit, 0 is a
// failure; a failing call leaves its code (60001 ... 60224) as the calling
// thread's last error (mapGetAccessError). Texts are Windows-1251, paths
// the local 8-bit encoding. Plane coordinates are metres with X the
// northing and Y the easting; geodetic values are radians; colours are
// 0x00BBGGRR words.

#include <cstdint>

#if defined(KITLITE_BUILDING)
#define KITLITE_API __attribute__((visibility("default")))
#else
#define KITLITE_API
#endif

using HMAP = std::int64_t;
using HSELECT = std::int64_t;
using HOBJ = std::int64_t;
// A device context: here one over 32-bit pixels of the caller's (kitCreateImageDC).
using HDC = std::int64_t;

// Kit error codes (a few of them; the texts are the caller's).
enum KitError : int {
    KIT_NO_ERROR = 0,
    KIT_MEMORY = 60001,
    KIT_READ = 60003,
    KIT_WRITE = 60004,
    KIT_STRUCTURE = 60005,
    KIT_OPEN = 60006,
    KIT_NOT_FOUND = 60007,
    KIT_PARAMETERS = 60040,
    KIT_CODE_NOT_FOUND = 60105,
    KIT_PROJECTION_TYPE = 60100,
    KIT_PROJECTION_DATA = 60101,
    KIT_OBJECT_STRUCTURE = 60202,
};

// Access words of mapOpenData (the Windows constants).
constexpr std::int64_t KIT_ACCESS_WRITE = 0x40000000;
constexpr std::int64_t KIT_ACCESS_READ = 0x80000000LL;

// Kind codes of mapCheckFile: the file's first four bytes.
constexpr int KIT_FILE_MTW = 0x0057544D;
constexpr int KIT_FILE_RSW = 0x00575352;
// A project: the line "MPT", then one map a line (UTF-8, relative to the project).
constexpr int KIT_FILE_MPT = 0x0A54504D;
// Vector maps are GeoPackages (kitlite/vectorlayout.h): "SQLi".
constexpr int KIT_FILE_SQLITE = 0x694C5153;

constexpr double KIT_NO_HEIGHT = -111111.0;

struct DFRAME
{
    double X1, Y1, X2, Y2;
};

// The bitmap header of mapPaintToDib (the Windows one): 40 bytes.
struct BITMAPINFOHEADER
{
    std::uint32_t biSize;
    std::int32_t biWidth;
    std::int32_t biHeight;
    std::uint16_t biPlanes;
    std::uint16_t biBitCount;
    std::uint32_t biCompression;
    std::uint32_t biSizeImage;
    std::int32_t biXPelsPerMeter;
    std::int32_t biYPelsPerMeter;
    std::uint32_t biClrUsed;
    std::uint32_t biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40, "the header is 40 bytes");

// Picture pixels: left, top, right, bottom.
struct RECT
{
    std::int32_t left, top, right, bottom;
};

// Point kinds of mapTransformPoints.
constexpr int KIT_POINT_PICTURE = 2;
constexpr int KIT_POINT_PLANE = 3;
constexpr int KIT_POINT_GEO = 4; // radians, X the latitude

// Projection records, by their byte offsets.
struct MAPREGISTEREX
{
    std::int32_t Length;           // 0: 208
    std::uint8_t Kept[36];         // 4
    std::int32_t Reserved40;       // 40
    std::int32_t EllipsoideKind;   // 44: ellipsoid code; 1000 = ELLIPSOIDPARAM
    std::int32_t Reserved48;       // 48
    std::int32_t MapProjection;    // 52: projection code
    std::int32_t FrameKind;        // 56: coordinate-system kind
    std::int32_t MaterialProjection; // 60: unit code
    std::int32_t Reserved64;       // 64
    std::int32_t DeviceCapability; // 68
    std::int32_t MapType;          // 72: 5 = not an earth map
    std::int32_t DataProjection;   // 76
    std::int32_t FlagRealPlace;    // 80
    std::int32_t ZoneIdent;        // 84: zone letter
    std::int32_t Reserved88;       // 88
    std::int32_t ZoneNumber;       // 92
    double FirstMainParallel;      // 96
    double SecondMainParallel;     // 104
    double AxisMeridian;           // 112
    double MainPointParallel;      // 120
    double Reserved128[2];         // 128
    double FalseEasting;           // 144
    double FalseNorthing;          // 152
    double ScaleFactor;            // 160
    double Reserved168[5];         // 168
};
static_assert(sizeof(MAPREGISTEREX) == 208, "the record is 208 bytes");

struct DATUMPARAM
{
    double DX, DY, DZ;
    double RX, RY, RZ;
    double M;
    std::int32_t Count; // 3 or 7
    std::int32_t Reserved;
};

struct ELLIPSOIDPARAM
{
    double SemiMajorAxis;
    double InverseFlattening;
};

// Exchange files (SXF 4.0, read through GDAL's SXF driver). The record of
// GetInfoSxf, by its byte offsets.
struct SXFINFO
{
    std::int32_t Length;        // 0: 88
    char Nomenclature[32];      // 4: Windows-1251
    char Name[32];              // 36: Windows-1251
    std::int32_t Scale;         // 68: the denominator
    std::int32_t RecordCount;   // 72
    std::int32_t MapKind;       // 76: 1 a map, 2 a site (a file without a sheet nomenclature)
    std::int32_t Version;       // 80: 4
    std::int32_t Reserved;      // 84
};
static_assert(sizeof(SXFINFO) == 88, "the record is 88 bytes");

// The stand-in of the system's window messages: the library sends its
// messages to the procedure registered for a window handle.
using KITWINDOWPROC = std::intptr_t (*)(void *context, std::uint32_t message, std::intptr_t wparam, std::intptr_t lparam);
// The import's progress: WPARAM the percent done; the answer 0x585 stops the import.
constexpr std::uint32_t KIT_MESSAGE_PROGRESS = 0x585;
// A picture the kit paints into: 32-bit pixels, rows of RowSize bytes.
struct XIMAGEDESC
{
    char *Point;
    std::int32_t Width;
    std::int32_t Height;
    std::int32_t Depth;    // bits per pixel
    std::int32_t CellSize; // bytes per pixel
    std::int32_t RowSize;
};

// The size of a classifier kind's sign: width and height in micrometres at byte offsets 16 and 20.
struct IMAGESIZE
{
    std::int32_t Reserved[4];
    std::int32_t Width;
    std::int32_t Height;
    std::int32_t Kept[2];
};
static_assert(sizeof(IMAGESIZE) == 32, "the record is 32 bytes");

extern "C" {

KITLITE_API HMAP mapOpenData(const char *name, std::int64_t mode);
KITLITE_API void mapCloseMap(HMAP map);
KITLITE_API const char *mapGetMainName(HMAP map);
KITLITE_API int mapCheckFile(const char *name);
KITLITE_API int mapSetMapAccessLanguage(int language);
KITLITE_API int mapGetMapAccessLanguage();
KITLITE_API int mapMessageEnable(int enable);
KITLITE_API int mapGetAccessError();
// The access word of this thread's last mapOpenData (a record kept for tests).
KITLITE_API std::int64_t mapGetLastOpenAccess();

// kind 3: plane metres; 4: geodetic radians.
KITLITE_API int mapGetTotalBorder(HMAP map, DFRAME *frame, int kind);
KITLITE_API int mapPlaneToPicture(HMAP map, double *x, double *y);
KITLITE_API int mapPlaneToGeo(HMAP map, double *b, double *l);
KITLITE_API int mapGeoToPlane(HMAP map, double *b, double *l);
// Pairs (X, Y) of one kind into another, `count` of them; false when one fails.
KITLITE_API int mapTransformPoints(HMAP map, double *in, int inKind, double *out, int outKind, int count);
KITLITE_API double mapGetShowScale(HMAP map);
KITLITE_API double mapSetRealShowScale(HMAP map, double scale);
KITLITE_API int mapIsGeoSupported(HMAP map);
KITLITE_API int mapGetDocProjection(HMAP map, MAPREGISTEREX *reg, DATUMPARAM *datum, ELLIPSOIDPARAM *ellipsoid);
KITLITE_API int mapSetDocProjection(HMAP map, const MAPREGISTEREX *reg, const DATUMPARAM *datum,
                                    const ELLIPSOIDPARAM *ellipsoid);
KITLITE_API int mapClearDocProjection(HMAP map);
KITLITE_API int mapGetParametersForEPSG(int epsg, MAPREGISTEREX *reg, DATUMPARAM *datum, ELLIPSOIDPARAM *ellipsoid);
KITLITE_API int mapRegisterFromMapType(int mapType, MAPREGISTEREX *reg);
// Plane X, Y (metres); KIT_NO_HEIGHT where the map has no height.
KITLITE_API double mapGetHeightValue(HMAP map, double x, double y);

// Paints the picture rectangle (pixels of the current show scale, from the
// frame's top-left) into `bits`: 32-bit BGRA rows, bottom row first, of the
// header's size. Rasters draw their pixels, height matrices a grey ramp.
KITLITE_API int mapPaintToDib(HMAP map, const BITMAPINFOHEADER *header, char *bits, const RECT *rect);
// The stand-in of a memory device context with a bitmap selected into it:
// 32-bit pixels of the caller's, top row first (QImage's RGB32 layout),
// until kitDeleteImageDC.
KITLITE_API HDC kitCreateImageDC(void *bits, int width, int height, int bytesPerLine);
KITLITE_API void kitDeleteImageDC(HDC dc);
// Paints the picture rectangle as mapPaintToDib does, top row first from the
// context's top-left; `erase` is unused (the background is always painted).
KITLITE_API int mapPaint95(HMAP map, HDC dc, int erase, const RECT *rect);
// While set, mapPaintToDib and mapPaint95 check their arguments and leave
// the pixels as they are: benchmarks measure what the caller does around the painting.
KITLITE_API int mapSetPaintSkipped(HMAP map, int skip);

KITLITE_API int mapGetViewType(HMAP map);
KITLITE_API int mapSetViewType(HMAP map, int type);
KITLITE_API int mapGetNodeView(HMAP map);
KITLITE_API int mapSetNodeView(HMAP map, int show);
KITLITE_API std::uint32_t mapGetBackColor(HMAP map);
KITLITE_API std::uint32_t mapSetBackColor(HMAP map, std::uint32_t color);
KITLITE_API std::uint32_t mapGetBackPrintColor(HMAP map);
KITLITE_API std::uint32_t mapSetBackPrintColor(HMAP map, std::uint32_t color);

// Select contexts: filters of layers, sheets and localizations; -1 addresses all.
KITLITE_API HSELECT mapCreateMapSelectContext(HMAP map);
KITLITE_API HSELECT mapCreateCopySelectContext(HSELECT context);
KITLITE_API int mapCopySelectContext(HSELECT target, HSELECT source);
KITLITE_API void mapDeleteSelectContext(HSELECT context);
KITLITE_API int mapGetViewSelect(HMAP map, HSELECT context);
KITLITE_API int mapSetViewSelect(HMAP map, HSELECT context);
KITLITE_API int mapSelectLayer(HSELECT context, int layer, int check);
KITLITE_API int mapSelectList(HSELECT context, int list, int check);
KITLITE_API int mapSelectLocal(HSELECT context, int local, int check);
KITLITE_API int mapCheckLayer(HSELECT context, int layer);
KITLITE_API int mapCheckList(HSELECT context, int list);
KITLITE_API int mapCheckLocal(HSELECT context, int local);
// How many times the map's view filter was written (a record kept for tests).
KITLITE_API int mapGetViewSelectWrites(HMAP map);

KITLITE_API int mapGetLayerCount(HMAP map);
KITLITE_API const char *mapGetLayerName(HMAP map, int layer);
KITLITE_API int mapGetListCount(HMAP map);
// Sheets are 1-based; size counts char16_t units with the terminating zero.
KITLITE_API int mapGetListNameUn(HMAP map, int list, char16_t *name, int size);
KITLITE_API int mapGetSheetNameUn(HMAP map, int list, char16_t *name, int size);
KITLITE_API int mapRscObjectCountInLayer(HMAP map, int layer);
// number is 1-based within the layer.
KITLITE_API const char *mapRscObjectNameInLayer(HMAP map, int layer, int number);
KITLITE_API int mapRscObjectExcodeInLayer(HMAP map, int layer, int number);
KITLITE_API int mapRscObjectCode(HMAP map, int excode, int local);

// Objects. A handle from mapCreateObject is a search area or a read
// handle for seeks; points are plane metres (X the northing) or geodetic
// radians, parts are 0 (the object) and its subjects 1, 2, ...
constexpr int KIT_SEEK_FIRST = 0;
constexpr int KIT_SEEK_NEXT = 4;
constexpr int KIT_SEEK_DELETED = 16; // with FIRST or NEXT: deleted objects too

// `sheet` (1-based) takes a new object; the storage kind (0x7FFD7FFD,
// 0x7FFC7FFC) and the text flag are the kit's and change nothing here.
KITLITE_API HOBJ mapCreateObject(HMAP map, int sheet, int kind, int text);
KITLITE_API void mapFreeObject(HOBJ object);
KITLITE_API int mapAppendPointPlane(HOBJ object, double x, double y, int subject);
KITLITE_API int mapAppendPointGeo(HOBJ object, double b, double l, int subject);
// Puts the objects that meet the area (and pass the context's filter) into the context; their count.
KITLITE_API int mapSelectSeekArea(HSELECT context, HOBJ area, double distance, int filter, int inside, int visible,
                                  int action);
KITLITE_API int mapSeekSelectObjectCount(HMAP map, HSELECT context);
// Reads the first or next object of the context, in drawing order, into `info`; 0 when none is left.
KITLITE_API int mapSeekSelectObject(HMAP map, HOBJ info, HSELECT context, int flag);
KITLITE_API int mapSelectObject(HSELECT context, int key, int check);
KITLITE_API int mapSelectSample(HSELECT context, const char *name, int key);
KITLITE_API int mapUnselectSampleByList(HSELECT context, int list, int key);
KITLITE_API int mapClearSample(HSELECT context);

KITLITE_API int mapObjectKey(HOBJ info);
KITLITE_API int mapSegmentNumber(HOBJ info);
KITLITE_API int mapGetListNumber(HOBJ info);
KITLITE_API int mapObjectLocal(HOBJ info);
KITLITE_API int mapObjectExcode(HOBJ info);
// The classifier's name of the object's kind (Windows-1251), "" when none.
KITLITE_API const char *mapObjectName(HOBJ info);
KITLITE_API const char *mapObjectText(HOBJ info);
// The classifier key of the object's kind: a letter of its localization
// (L, S, P, T, V, C) and the excode in seven digits; "" for no object.
KITLITE_API const char *mapObjectRscKey(HOBJ info);
// Parts: the object and its subjects.
KITLITE_API int mapPolyCount(HOBJ info);
KITLITE_API int mapPointCount(HOBJ info, int subject);
// number is 1-based.
KITLITE_API double mapXPlane(HOBJ info, int number, int subject);
KITLITE_API double mapYPlane(HOBJ info, int number, int subject);
KITLITE_API int mapSemanticAmount(HOBJ info);
// number is 1-based; texts are Windows-1251.
KITLITE_API const char *mapSemanticName(HOBJ info, int number);
KITLITE_API const char *mapSemanticValue(HOBJ info, int number);

// Measures of the object with that key from its stored geometry, in the
// file's plane metres (X the northing): its frame, its length (the perimeter
// of an area), its area and the show scales it is drawn between. 0 (and
// zero values) when no object has the key.
KITLITE_API int mapObjectFrameByKey(HMAP map, int key, DFRAME *frame);
KITLITE_API double mapObjectLengthByKey(HMAP map, int key);
KITLITE_API double mapObjectSquareByKey(HMAP map, int key);
KITLITE_API int mapObjectScaleRangeByKey(HMAP map, int key, int *bottom, int *top);

// Windows that receive the library's messages; a second registration of a handle replaces the first.
KITLITE_API void kitRegisterWindow(std::int64_t window, KITWINDOWPROC proc, void *context);
KITLITE_API void kitUnregisterWindow(std::int64_t window);
// The registered procedure's answer; 0 for a window without one.
KITLITE_API std::intptr_t kitSendMessage(std::int64_t window, std::uint32_t message, std::intptr_t wparam,
                                         std::intptr_t lparam);

// Names are the local 8-bit encoding. 0 when the file is no SXF (KIT_STRUCTURE) or cannot be read (KIT_OPEN).
KITLITE_API int GetInfoSxf(const char *name, SXFINFO *info);
// The classifier the exchange file names (a block "RSC" after its records: the
// name's length in four bytes, then the name in Windows-1251), as written; 0 when it names none
// (no error code) or the buffer is too small.
KITLITE_API int GetRscNameFromSxf(const char *name, char *rsc, int size);
// Writes the vector map `mapName` (kitlite/vectorlayout.h) of the SXF file's
// objects under the classifier `rsc`, reporting progress to `window`; an
// existing map of that name is replaced only when the import succeeds. `map`
// must be 0 (no import into an open map), `password` and `flags` are unused.
// 1 when imported; 0 when stopped (no error code) or failed (its code), and no map is written.
KITLITE_API int ImportFromAnySxf(HMAP map, const char *sxf, const char *rsc, const char *mapName, const char *password,
                                 std::int64_t window, int flags);
// An area of several outer contours (a multipolygon).
KITLITE_API int mapIsMultiPolygon(HOBJ info);
// -1 for an outer contour, else the number of the part it is a hole of; -1 for a part of no area.
KITLITE_API int mapGetSubjectMultiFlag(HOBJ info, int subject);

// Objects by key: a handle (of either storage kind) filled with the object of that key; 0 when none has it.
KITLITE_API HOBJ mapCreateSiteObject(HMAP map, HMAP site, int kind, int text);
KITLITE_API int mapSeekSiteObject(HMAP map, HMAP site, HOBJ info, int key);
// The classifier code (as mapRscObjectCode gives it) of the object's kind; 0 for none.
KITLITE_API int mapObjectCode(HOBJ info);

// Signs of the classifier. The map is its own classifier (its ident); a
// kind's drawing function is 128 plus its localization, its parameters its
// base colour (a 0x00BBGGRR word); its sign is 5 mm square, 3 mm for points.
KITLITE_API HMAP mapGetRscIdent(HMAP map, HMAP site);
KITLITE_API int mapGetRscObjectFunction(HMAP rsc, int code);
KITLITE_API const char *mapGetRscObjectParameters(HMAP rsc, int code);
KITLITE_API int mapGetRscImageSize(HMAP rsc, int code, IMAGESIZE *size, double scale, int flag);
// The sign's scale in percent of its own size.
KITLITE_API int mapSetRscExampleScale(HMAP rsc, int scale);
// The kind's base colour (a 0x00BBGGRR word); 0xFF000000 for a kind
// without one. `number` (the colour's number, 1-based) is unused: a kind has one.
KITLITE_API std::uint32_t mapGetRscObjectBaseColor(HMAP rsc, int code, int number);
// Screen pixels (96 a inch) of a length in metres.
KITLITE_API double mapScreenMeter2Pixel(double metres);
// The map's palette: none in this kit.
KITLITE_API int mapGetSiteColorsCount(HMAP map, HMAP site);
KITLITE_API int mapGetSitePalette(HMAP map, HMAP site, std::uint32_t *palette, int count);
// Paints a kind's sign (function and parameters as the classifier gives
// them) centred in `rect` of the picture, over the map's background colour,
// at the example scale.
KITLITE_API int mapPaintExampleObjectByFuncToXImage(HMAP map, XIMAGEDESC *image, const RECT *rect, int function,
                                                     const char *parameters, int colors, const std::uint32_t *palette,
                                                     double viewScale, int local);

// Editing. A new object (mapCreateObject's kind is its sheet) takes the
// layer and localization it is registered with, its points and subjects,
// a text and a classifier kind; mapCommitObject stores it under a new key
// at once, the flags of an area's subjects following containment (a part
// inside an earlier outer contour is its hole). Deleting marks the stored
// object deleted (seeks with KIT_SEEK_DELETED still find it), undeleting
// takes the mark back; both are stored at once.
KITLITE_API int mapRegisterDrawObject(HOBJ object, int layer, int local);
// Opens the next part; its number.
KITLITE_API int mapCreateSubject(HOBJ object);
KITLITE_API int mapPutText(HOBJ object, const char *text, int subject);
// Appends a semantic (name and value in Windows-1251) to a new object; the
// number it has. The classifier here defines no semantics, so they go by
// name. A name with '=' or a line break, or an empty one, is refused
// (KIT_PARAMETERS); line breaks in a value become blanks.
KITLITE_API int mapAppendNamedSemantic(HOBJ object, const char *name, const char *value);
// `code` as mapRscObjectCode gives it: the kind's excode, localization and layer.
KITLITE_API int mapDescribeObject(HOBJ object, int code);
// The object's new key; 0 when it has no points or cannot be stored.
KITLITE_API int mapCommitObject(HOBJ object);
KITLITE_API int mapDeleteObject(HOBJ object);
KITLITE_API int mapUndeleteObject(HOBJ object);

}
