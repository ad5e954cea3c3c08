#pragma once
// Tesquo, our drawing library: DWG and DXF drawings by path, DGN drawings
// from the caller's buffer, read through GDAL. Every object's slot 0 is
// release(); library objects are released by their owners (Deleter),
// callback objects are the caller's and the library never releases them.
//
// A failing call returns false, null or 0 and leaves the calling thread's
// current error, handed out in parts by DwgDgn_handleCurrentError. GDAL's
// warnings inside the library's calls go to the message callback, role 1.

#include <tesquo/vmath.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#if defined(TESQUO_BUILDING)
#define TESQUO_API __attribute__((visibility("default")))
#else
#define TESQUO_API
#endif

namespace DwgDgn {

struct Extents3d
{
    double minX = 0, minY = 0, minZ = 0;
    double maxX = 0, maxY = 0, maxZ = 0;
};

// The numbers of a DXF's $INSUNITS, with -1 for an error.
enum LinearUnitCode {
    Units_Error = -1,
    Units_Unspecified = 0,
    Units_Inches = 1,
    Units_Feet = 2,
    Units_Miles = 3,
    Units_Millimeters = 4,
    Units_Centimeters = 5,
    Units_Meters = 6,
    Units_Kilometers = 7,
    Units_Microinches = 8,
    Units_Mils = 9,
    Units_Yards = 10,
    Units_Angstroms = 11,
    Units_Nanometers = 12,
    Units_Microns = 13,
    Units_Decimeters = 14,
    Units_Decameters = 15,
    Units_Hectometers = 16,
    Units_Gigameters = 17,
    Units_AstronomicalUnits = 18,
    Units_LightYears = 19,
    Units_Parsecs = 20,
};

class Object
{
public:
    virtual void release() = 0;

protected:
    ~Object() = default;
};

class ErrorHandler : public Object
{
public:
    virtual void onErrorPart(int code, const wchar_t *text) = 0;

protected:
    ~ErrorHandler() = default;
};

class GeoServices : public Object
{
public:
    virtual void onCoordSystem(const wchar_t *wkt) = 0;
    virtual void onError() = 0;

protected:
    ~GeoServices() = default;
};

// Point runs of one entity in world coordinates.
struct PointsGeometry
{
    const vmath::vec3<double> *points = nullptr;
    std::uint32_t count = 0;
};

// Centre and radius; the normal follows.
struct CircleGeometry
{
    vmath::vec3<double> centre;
    double radius = 0;
};

// A text's base point P, one character's advance A along the base line and
// its height H, the text and its character count n: the text's box runs
// n times A from P and stands H high.
struct TextGeometry
{
    vmath::vec3<double> base;
    vmath::vec3<double> advance;
    vmath::vec3<double> height;
    const wchar_t *text = nullptr;
    std::uint32_t count = 0;
};

// The caller's callbacks of a selection. For each selected entity: its id,
// its fields, its geometry, then onNextFeature; a false answer stops the
// selection, which then fails.
class FeatureServices : public Object
{
public:
    virtual bool onNextFeature(unsigned long long count) = 0;
    virtual void onFeatureId(long long id) = 0;
    virtual void onFieldString(const wchar_t *name, const wchar_t *value) = 0;
    virtual void onFieldInt8(const wchar_t *name, signed char value) = 0;
    virtual void onFieldInt16(const wchar_t *name, short value) = 0;
    virtual void onFieldInt32(const wchar_t *name, int value) = 0;
    virtual void onFieldInt64(const wchar_t *name, long long value) = 0;
    virtual void onFieldBoolean(const wchar_t *name, bool value) = 0;
    virtual void onGeometryPoints(const PointsGeometry &points) = 0;
    virtual void onGeometryPolyline(const PointsGeometry &points) = 0;
    // The outer ring; the normal of the entity's plane, or null.
    virtual void onGeometryPolygon(const PointsGeometry &points, const vmath::vec3<double> *normal) = 0;
    virtual void onGeometryCircle(const CircleGeometry &circle, const vmath::vec3<double> &normal,
                                  const vmath::vec3<double> *extrusion) = 0;
    virtual void onGeometryText(const TextGeometry &text, const vmath::vec3<double> *normal) = 0;

protected:
    ~FeatureServices() = default;
};

// A picture of the drawing seen through a world-to-viewplane matrix: the
// part of the view plane within the bounds, scaled by device width over
// bounds width and centred vertically, y up. Pixels are 3 bytes, blue,
// green, red, rows padded to 4 bytes. Colours are 0x00BBGGRR; white at
// first. Not thread-safe: callers serialise their calls.
class RasterView : public Object
{
public:
    virtual bool setViewplaneBounds(double minX, double minY, double maxX, double maxY) = 0;
    // The box of the whole drawing under the current matrix.
    virtual void getViewplaneExtents(vmath::vec2<double> &min, vmath::vec2<double> &max) = 0;
    // False for a matrix with a value that is not finite.
    virtual bool setWorldToViewplane(const vmath::mat4<double> &matrix) = 0;
    // Valid until the next call on the view; null when nothing can be drawn.
    virtual const unsigned char *pixelBuffer() = 0;
    virtual std::uint32_t backgroundColor() = 0;
    virtual void setBackgroundColor(std::uint32_t color) = 0;
    virtual vmath::vec2<int> getDeviceSize() = 0;
    // False for a width or height below 1.
    virtual bool setDeviceSize(const vmath::vec2<int> &size) = 0;

protected:
    ~RasterView() = default;
};

class Model : public Object
{
public:
    // The drawing's box; false for a drawing without entities.
    virtual bool getExtents(Extents3d &extents) = 0;
    virtual LinearUnitCode linearUnits() = 0;
    // The entities whose geometry, seen along the region's normal, meets the
    // region's polygon (world points in one plane), to the callbacks.
    // 0 failure, 2 nothing selected, other values success.
    virtual int selectInRegion(const vmath::vec3<double> *region, int count, FeatureServices *services) = 0;
    virtual RasterView *createRasterView() = 0;
    // A .prj beside the drawing reaches onCoordSystem; one that cannot be
    // read sets the current error and calls onError; without one neither runs.
    virtual void queryCoordSystem(GeoServices *services) = 0;

protected:
    ~Model() = default;
};

using MessageCallback = void (*)(const wchar_t *text, int role);

class SystemInterface : public Object
{
public:
    // A DWG (R2000) or DXF file; reserved must be null.
    virtual Model *openDwgFile(const wchar_t *path, void *reserved) = 0;
    // Kept free for a file opener of another kind.
    virtual Model *openReserved(const wchar_t *path, void *reserved) = 0;
    // A DGN (v7) drawing in the caller's buffer, which must outlive the model.
    virtual Model *openDgnData(const void *data, std::size_t size, void *reserved) = 0;
    // Called on the thread of the library call that has something to say.
    virtual void setMessageCallback(MessageCallback callback) = 0;

protected:
    ~SystemInterface() = default;
};

struct Deleter
{
    void operator()(Object *object) const
    {
        if (object)
            object->release();
    }
};

template <typename T>
using UniquePtr = std::unique_ptr<T, Deleter>;

// The base of callback objects: release deletes them. The destructor's
// slots follow those of the interface.
template <typename Interface>
class ObjectImpl : public Interface
{
public:
    void release() override { delete this; }
    virtual ~ObjectImpl() = default;
};

} // namespace DwgDgn

struct TesquoVersion
{
    std::int8_t bytes[4];
};

extern "C" {
// The one system interface; later calls give the same object.
TESQUO_API DwgDgn::SystemInterface *DwgDgn_createSystemInterface();
// The interface made by DwgDgn_createSystemInterface, or null.
TESQUO_API DwgDgn::SystemInterface *DwgDgn_getCreatedSystemInterface();
TESQUO_API TesquoVersion DwgDgn_getLibraryVersion();
// Hands the calling thread's current error to the handler, part by part in
// the order they arose.
TESQUO_API void DwgDgn_handleCurrentError(DwgDgn::ErrorHandler *handler);
}
