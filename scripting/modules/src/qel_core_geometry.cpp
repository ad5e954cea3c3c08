// vantro.qel_core_geometry: geometries of every kind and styles, the values
// of a record's "+geometry" and "+style". Each native geometry comes as the
// class of its kind; an empty ShadowGeometry() raises on every use.

#include "CsApi.h"
#include "Colors.h"

#include <norvia/geometry/GeoOperations.h>
#include <norvia/geometry/GeometryCollection.h>
#include <norvia/geometry/LineString.h>
#include <norvia/geometry/PointImpl.h>
#include <norvia/geometry/PolygonImpl.h>
#include <norvia/python/core/geometry/ShadowGeometry.h>
#include <norvia/python/style/ShadowStyle.h>
#include <norvia/render/CollectionStyle.h>
#include <norvia/style/FontSymbolStyle.h>
#include <norvia/style/OverrideTorvelTextStyle.h>
#include <norvia/style/PictureSymbolStyle.h>
#include <norvia/style/Torvel3SymbolStyle.h>
#include <norvia/tab/geometry/ArcImpl.h>
#include <norvia/tab/geometry/EllipseImpl.h>
#include <norvia/tab/geometry/RectangleImpl.h>
#include <norvia/tab/geometry/TextImpl.h>
#include <norvia/utils/Numbers.h>

#include <QTransform>

#include <cmath>

using norvia::python::core::geometry::GeometryPtr;
using norvia::python::core::geometry::ShadowGeometry;
using norvia::python::core::geometry::ShadowPointsLS;
using norvia::python::style::ShadowStyle;
namespace ng = norvia::geometry;

namespace vantro {

namespace {

// Exposes geometries and styles to Python as wrapper objects that hold a shared pointer to a
// native object. A call parses its arguments, views the held pointer as a ShadowGeometry, a
// ShadowStyle or the native class, runs the operation there and wraps the result, a null pointer
// becoming None. Rings, collection members and point lists share native objects with the geometry
// they came from, so an edit through them shows in it. The class pointers and the Type enum are
// globals filled by the module's init function and read by the argument checks and factories, so
// init must come first. Init creates the base classes before the kinds, since a kind finds its
// base by name in the module.
PyTypeObject *geometryType = nullptr;
PyTypeObject *pointsType = nullptr;
// Read in two places: wrapRing makes objects of this class, and pointsNew uses it to tell a ring
// from a geometry.
PyTypeObject *ringType = nullptr;
// Holds its own reference to the Type enum, apart from the one the module owns, because gType
// calls it long after init has returned.
PyObject *typeEnum = nullptr;

// ---- values

PyObject *qtValue(const char *className, PyObject *args)
{
    // Takes over the caller's reference to the argument tuple before anything can throw, so the
    // tuple is released even when the import or the attribute lookup fails. Callers must therefore
    // pass a new reference and not touch it afterwards.
    Ref owned(args);
    Ref module(checked(PyImport_ImportModule("PySide2.QtCore")));
    Ref type(checked(PyObject_GetAttrString(module.get(), className)));
    return checked(PyObject_CallObject(type.get(), args));
}

// The tuple is built and checked first; qtValue then owns it. Going through PySide2's Python class
// keeps this code free of PySide2's C++ headers.
PyObject *qtPoint(const QPointF &p) { return qtValue("QPointF", checked(Py_BuildValue("(dd)", p.x(), p.y()))); }

PyObject *qtRect(const QRectF &r)
{
    // QRectF's four-number constructor takes x, y, width and height, not two corners: a rectangle
    // from (1, 2) to (4, 6) goes over as (1, 2, 3, 4).
    return qtValue("QRectF", checked(Py_BuildValue("(dddd)", r.x(), r.y(), r.width(), r.height())));
}

PyObject *qtBytes(const QByteArray &bytes)
{
    // The y# unit reads a pointer and a length, so zero bytes inside the data, which are common in
    // WKB, do not cut it short. The cast to Py_ssize_t matters because the variadic call would
    // otherwise pass an int where a wider integer is read.
    return qtValue("QByteArray", checked(Py_BuildValue("(y#)", bytes.constData(), Py_ssize_t(bytes.size()))));
}

PyObject *qtPolygon(const QPolygonF &points)
{
    // PyList_New leaves the slots null and PyList_SET_ITEM takes over the reference that qtPoint
    // returns, so no release is needed in the loop. If a point fails half way, the Ref frees the
    // partly filled list, whose null slots Python tolerates.
    Ref list(checked(PyList_New(points.size())));
    for (int i = 0; i < points.size(); ++i)
        PyList_SET_ITEM(list.get(), i, qtPoint(points[i]));
    Ref module(checked(PyImport_ImportModule("PySide2.QtGui")));
    Ref type(checked(PyObject_GetAttrString(module.get(), "QPolygonF")));
    // The list goes in as the single argument of the class, hence the call that takes separate
    // objects ended by a null. PyObject_CallObject, as qtValue uses it, would need the list packed
    // in a tuple first.
    return checked(PyObject_CallFunctionObjArgs(type.get(), list.get(), nullptr));
}

QByteArray bytesOf(PyObject *object)
{
    // The result is a copy in each branch, so it outlives the Python object. The size is passed
    // along because the bytes may contain zeros, at which a plain C string would end.
    if (PyBytes_Check(object))
        return QByteArray(PyBytes_AsString(object), int(PyBytes_Size(object)));
    if (PyByteArray_Check(object))
        return QByteArray(PyByteArray_AsString(object), int(PyByteArray_Size(object)));
    // Anything else must offer a data() method that returns bytes, which is how PySide2's
    // QByteArray is read. A str has no such method and so ends in the TypeError below.
    Ref data(PyObject_CallMethod(object, "data", nullptr));
    if (!data || !PyBytes_Check(data.get())) {
        // The failed call may have left an AttributeError or an error of its own; it is dropped so
        // that the caller sees one message for each unsuitable type.
        PyErr_Clear();
        PyErr_SetString(PyExc_TypeError, "Expected bytes or a QByteArray");
        throw PythonError();
    }
    return QByteArray(PyBytes_AsString(data.get()), int(PyBytes_Size(data.get())));
}

QPolygonF pointListOf(PyObject *object)
{
    // PySequence_Fast accepts a list or tuple as it is and turns another iterable, such as a
    // generator, into a list. The Ref keeps that list alive during the loop, because the items
    // read from it are borrowed. An empty sequence gives an empty polygon, and a wrong item ends
    // the conversion through pointOf.
    Ref sequence(checked(PySequence_Fast(object, "Expected a list of points")));
    QPolygonF points;
    for (Py_ssize_t i = 0, n = PySequence_Fast_GET_SIZE(sequence.get()); i < n; ++i)
        points << pointOf(PySequence_Fast_GET_ITEM(sequence.get(), i));
    return points;
}

norvia::cs::CoordSystemPtr systemOf(PyObject *object)
{
    // Both an argument left out (null) and an explicit None mean no coordinate system. Callers
    // that must have one, such as gReproject, call coordSystemOf directly instead.
    return !object || object == Py_None ? nullptr : csApi().coordSystemOf(object);
}

QString unitNameOf(PyObject *object)
{
    // A missing unit and None both become a null QString, and the native measure then decides what
    // that means. A real unit is passed on by its name, not as an object.
    return !object || object == Py_None ? QString() : csApi().unitOf(object).name();
}

PyObject *fromBool(bool value) { return PyBool_FromLong(value); }

// ---- geometries

GeometryPtr heldGeometry(PyObject *self)
{
    // The wrapper stores a pointer to a shared pointer of the serializable base class, so the
    // geometry has to be cast back out. An empty wrapper gives null here rather than an error.
    // Nothing checks the Python type: self must already be known to have the SerializableObject
    // layout, as it is in a method of these classes or after geometryArg.
    return std::dynamic_pointer_cast<ng::Geometry>(*reinterpret_cast<SerializableObject *>(self)->value);
}

// Builds a short-lived view for each call. It shares the native object with the Python wrapper, so
// a change such as set_cs made through the view stays in the wrapper.
ShadowGeometry geometryOf(PyObject *self) { return ShadowGeometry(heldGeometry(self)); }

ShadowGeometry geometryArg(PyObject *object)
{
    // Accepts ShadowGeometry and its subclasses, Python ones included. This check must come before
    // geometryOf, which reinterprets the object's memory without asking. It says nothing about
    // emptiness: an empty wrapper passes and is left to the operation that uses it.
    if (!PyObject_TypeCheck(object, geometryType)) {
        PyErr_Format(PyExc_TypeError, "Expected a ShadowGeometry, got %s", Py_TYPE(object)->tp_name);
        throw PythonError();
    }
    return geometryOf(object);
}

PyObject *wrap(const GeometryPtr &geometry)
{
    // A null result is an ordinary outcome for the factories and operations, so it becomes None
    // and not an empty wrapper. Python callers can test for it with "is None".
    if (!geometry)
        Py_RETURN_NONE;
    return fromSerializable(geometry);
}

// The inner object as the class the wrapper kind stands for; a wrapper of
// another class raises rather than reaching a member of the wrong object.
template <class T>
std::shared_ptr<T> typed(PyObject *self)
{
    // The view has to stay in scope until the message is made, since its id() names the kind
    // actually held. The returned pointer shares ownership, so callers may keep using it after the
    // view is gone and their edits reach the wrapper's own geometry.
    const ShadowGeometry geometry = geometryOf(self);
    auto inner = geometry.innerObj_typed<T>();
    if (!inner)
        throw std::runtime_error(QStringLiteral("The %1 holds a geometry of another kind (%2)")
                                     .arg(QLatin1String(Py_TYPE(self)->tp_name), geometry.id())
                                     .toStdString());
    return inner;
}

// Arguments by position or keyword.
struct Args
{
    // Stores the tuple and dictionary without taking references, so an Args must not outlive the
    // call it parses. The names have to match the format's units one for one, optional ones
    // included, or Python raises a SystemError at the first call.
    Args(PyObject *args, PyObject *kwds, const char *format, std::initializer_list<const char *> names)
        : m_args(args), m_kwds(kwds), m_format(format), m_names(names)
    {
        // PyArg_ParseTupleAndKeywords finds the end of the names by a null pointer, so one is
        // added to whatever list the caller gave.
        m_names.push_back(nullptr);
    }
    // The outputs are passed as pointers, and their types must fit the format letters, which the
    // compiler cannot check: "i" needs int *, "d" needs double *, "O" and "U" need PyObject **.
    // Optional arguments that were not given leave their variable untouched, which is why callers
    // set a default before parsing. Objects received this way are borrowed.
    template <class... Out>
    void parse(Out... out)
    {
        // Python has already set the TypeError when this returns zero; the exception only carries
        // it out to the guard around the method body.
        if (!PyArg_ParseTupleAndKeywords(m_args, m_kwds, m_format, const_cast<char **>(m_names.data()), out...))
            throw PythonError();
    }
    PyObject *m_args;
    PyObject *m_kwds;
    const char *m_format;
    std::vector<const char *> m_names;
};

// A new object of the class holding the value (geometry or style; null: empty).
PyObject *newValue(PyTypeObject *type, std::shared_ptr<norvia::serialization::Serializable> value)
{
    // Allocates through the type passed in, so a Python subclass gets an object of its own class.
    // tp_alloc zeroes the memory, hence the value pointer is null until the next line fills it.
    auto *object = reinterpret_cast<SerializableObject *>(checked(type->tp_alloc(type, 0)));
    // The shared pointer itself is allocated even when it holds nothing. heldGeometry and
    // heldStyle follow this outer pointer without a check, so an empty wrapper is a pointer to a
    // null shared pointer and not a null pointer.
    object->value = new std::shared_ptr<norvia::serialization::Serializable>(std::move(value));
    return reinterpret_cast<PyObject *>(object);
}

// Names the geometry case of newValue; the shared pointer is converted to the serializable base on
// the way. heldGeometry later undoes that with a dynamic cast.
PyObject *newGeometry(PyTypeObject *type, GeometryPtr geometry) { return newValue(type, std::move(geometry)); }

PyObject *geometryNew(PyTypeObject *type, PyObject *args, PyObject *kwds)
{
    return guarded([&] {
        // An empty format with no names makes Python reject each argument given, so
        // ShadowGeometry() takes none and yields an empty wrapper.
        Args(args, kwds, "", {}).parse();
        return newGeometry(type, nullptr);
    });
}

// Truth means that a geometry is held, not that it has any points. This is a test that works on an
// empty wrapper, which most methods refuse.
int geometryBool(PyObject *self) { return bool(geometryOf(self)); }

// This signature with three parameters has to go with KW in the method table, as Python decides
// from the flags how many arguments to pass. The macros for no arguments and for static methods
// likewise go with METH_NOARGS and SKW.
#define VANTRO_METHOD(name) PyObject *name(PyObject *self, PyObject *args, PyObject *kwds)
#define VANTRO_NOARGS(name) PyObject *name(PyObject *self, PyObject *)
// Python passes no instance to a static method, so the first parameter stays unnamed and the
// geometry worked on arrives as an ordinary argument.
#define VANTRO_STATIC(name) PyObject *name(PyObject *, PyObject *args, PyObject *kwds)
// Runs a method body inside guarded, so that C++ exceptions do not unwind through Python's C code.
// The macro is variadic because commas in braces and template arguments, as in {"wkt", "cs"},
// would otherwise split the body into several macro arguments. The explicit return type gives
// bodies with several returns one common type.
#define VANTRO_GUARD(...) return guarded([&]() -> PyObject * { __VA_ARGS__ })

VANTRO_NOARGS(gType)
{
    // Looks the number up in the enum by calling it, so a native type of 3 gives Type.LineString.
    // A number without a member raises ValueError, which means a new native kind also needs an
    // entry in the list that init builds.
    VANTRO_GUARD(return checked(PyObject_CallFunction(typeEnum, "i", int(geometryOf(self).type()))););
}
VANTRO_NOARGS(gId) { VANTRO_GUARD(return fromQString(geometryOf(self).id());); }
VANTRO_NOARGS(gName) { VANTRO_GUARD(return fromQString(geometryOf(self).name());); }
VANTRO_NOARGS(gBounds) { VANTRO_GUARD(return qtRect(geometryOf(self).bounds());); }
VANTRO_NOARGS(gCs) { VANTRO_GUARD(return csApi().wrapCoordSystem(geometryOf(self).cs());); }
VANTRO_METHOD(gSetCs)
{
    // The argument is required, so dropping the system has to be written out as set_cs(None),
    // which systemOf turns into a null pointer.
    VANTRO_GUARD(PyObject *system = nullptr; Args(args, kwds, "O", {"cs"}).parse(&system);
                 geometryOf(self).set_cs(systemOf(system)); Py_RETURN_NONE;);
}
VANTRO_NOARGS(gToWkt) { VANTRO_GUARD(return fromQString(geometryOf(self).to_wkt());); }
VANTRO_NOARGS(gToWkb) { VANTRO_GUARD(return qtBytes(geometryOf(self).to_wkb());); }

VANTRO_STATIC(gFromWkt)
{
    // The "U" unit admits only str, so a wrong type is refused before any parsing starts. The
    // system is optional and defaults to None, that is, to no system of its own.
    VANTRO_GUARD(PyObject *text = nullptr; PyObject *system = Py_None;
                 Args(args, kwds, "U|O", {"wkt", "cs"}).parse(&text, &system);
                 return wrap(ShadowGeometry::from_wkt(toQString(text), systemOf(system))););
}
VANTRO_STATIC(gFromWkb)
{
    // The data is taken as a plain object and sorted out by bytesOf, so bytes, bytearray and
    // QByteArray all work, including what to_wkb returned.
    VANTRO_GUARD(PyObject *wkb = nullptr; PyObject *system = Py_None;
                 Args(args, kwds, "O|O", {"wkb", "cs"}).parse(&wkb, &system);
                 return wrap(ShadowGeometry::from_wkb(bytesOf(wkb), systemOf(system))););
}
VANTRO_STATIC(gToJson)
{
    // A static method with the geometry as an argument, so it can be called as
    // ShadowGeometry.convertGeometryToJson(g). geometryArg refuses other objects by type before
    // the conversion starts.
    VANTRO_GUARD(PyObject *g = nullptr; Args(args, kwds, "O", {"obj"}).parse(&g);
                 return fromQString(ShadowGeometry::convertGeometryToJson(geometryArg(g))););
}
VANTRO_STATIC(gFromJson)
{
    VANTRO_GUARD(PyObject *text = nullptr; PyObject *system = Py_None;
                 Args(args, kwds, "U|O", {"json", "cs"}).parse(&text, &system);
                 return wrap(ShadowGeometry::geometryFromJson(toQString(text), systemOf(system))););
}
VANTRO_STATIC(gToMif)
{
    VANTRO_GUARD(PyObject *g = nullptr; Args(args, kwds, "O", {"obj"}).parse(&g);
                 return fromQString(ShadowGeometry::geometryToMif(geometryArg(g))););
}
VANTRO_STATIC(gFromMif)
{
    // Takes no coordinate system argument, unlike the WKT, WKB and JSON readers next to it.
    VANTRO_GUARD(PyObject *text = nullptr; Args(args, kwds, "U", {"mif"}).parse(&text);
                 return wrap(ShadowGeometry::geometryFromMif(toQString(text))););
}

// Generates the measures that differ only in the native member called. The unit may be given by
// position or keyword, and None and no argument are treated alike by unitNameOf.
#define VANTRO_MEASURE(fn, member)                                                                                     \
    VANTRO_METHOD(fn)                                                                                                  \
    {                                                                                                                  \
        VANTRO_GUARD(PyObject *unit = Py_None; Args(args, kwds, "|O", {"unit"}).parse(&unit);                         \
                     return checked(PyFloat_FromDouble(geometryOf(self).member(unitNameOf(unit)))););                 \
    }
VANTRO_MEASURE(gArea, area)
VANTRO_MEASURE(gPerimeter, perimeter)
VANTRO_MEASURE(gLength, length)
#undef VANTRO_MEASURE

VANTRO_METHOD(gDistance)
{
    // The discarded inner() call makes an empty self raise first. Without it the other argument
    // would be checked before, and a caller with two bad operands would hear about the wrong one.
    VANTRO_GUARD(PyObject *other = nullptr; PyObject *unit = Py_None;
                 Args(args, kwds, "O|O", {"other", "unit"}).parse(&other, &unit);
                 const ShadowGeometry self_ = geometryOf(self);
                 self_.inner();
                 return checked(PyFloat_FromDouble(self_.distance(geometryArg(other), unitNameOf(unit)))););
}
VANTRO_STATIC(gDistanceByPoints)
{
    // Works on two bare points with no geometry involved, hence a static method. The native pair
    // is returned as a tuple in the same order, distance first and azimuth second.
    VANTRO_GUARD(PyObject *from = nullptr; PyObject *to = nullptr; PyObject *system = Py_None;
                 Args(args, kwds, "OO|O", {"from", "to", "cs"}).parse(&from, &to, &system);
                 const auto result = ShadowGeometry::distance_by_points(pointOf(from), pointOf(to), systemOf(system));
                 return checked(Py_BuildValue("(dd)", result.first, result.second)););
}
VANTRO_STATIC(gPointByAzimuth)
{
    // The distance has no unit argument here, unlike the instance methods that measure.
    VANTRO_GUARD(PyObject *start = nullptr; double azimuth = 0; double distance = 0; PyObject *system = Py_None;
                 Args(args, kwds, "Odd|O", {"start", "azimuth", "distance", "cs"})
                     .parse(&start, &azimuth, &distance, &system);
                 return qtPoint(ShadowGeometry::point_by_azimuth(pointOf(start), azimuth, distance, systemOf(system))););
}

// Generates the yes/no relations between two geometries. In each of them inner() is called for its
// error on an empty self, before the other operand's type is looked at, so the order of the errors
// is the same for all.
#define VANTRO_PREDICATE(fn, member)                                                                                   \
    VANTRO_METHOD(fn)                                                                                                  \
    {                                                                                                                  \
        VANTRO_GUARD(PyObject *other = nullptr; Args(args, kwds, "O", {"other"}).parse(&other);                       \
                     const ShadowGeometry self_ = geometryOf(self); self_.inner();                                    \
                     return fromBool(self_.member(geometryArg(other))););                                            \
    }
VANTRO_PREDICATE(gContains, contains)
VANTRO_PREDICATE(gCrosses, crosses)
VANTRO_PREDICATE(gDisjoint, disjoint)
VANTRO_PREDICATE(gIntersects, intersects)
VANTRO_PREDICATE(gOverlaps, overlaps)
VANTRO_PREDICATE(gTouches, touches)
VANTRO_PREDICATE(gWithin, within)
VANTRO_PREDICATE(gCovers, covers)
#undef VANTRO_PREDICATE

bool textEquals(PyObject *self, PyObject *other);

VANTRO_METHOD(gEquals)
{
    // Texts leave the common path here and are compared by textEquals, which uses their own
    // isEqual. The two paths treat a foreign argument differently: a text compared with a str is
    // False, while another kind raises TypeError through geometryArg. An empty self is no text, so
    // it goes on to inner() and raises there.
    VANTRO_GUARD(PyObject *other = nullptr; Args(args, kwds, "O", {"other"}).parse(&other);
                 if (std::dynamic_pointer_cast<ng::TextImpl>(heldGeometry(self))) return fromBool(textEquals(self, other));
                 const ShadowGeometry self_ = geometryOf(self); self_.inner();
                 return fromBool(self_.equals(geometryArg(other))););
}
VANTRO_METHOD(gAlmostEquals)
{
    // The tolerance is required; the zero it starts from is overwritten by a successful parse and
    // never reaches the comparison as a default.
    VANTRO_GUARD(PyObject *other = nullptr; double tolerance = 0;
                 Args(args, kwds, "Od", {"other", "tolerance"}).parse(&other, &tolerance);
                 const ShadowGeometry self_ = geometryOf(self); self_.inner();
                 return fromBool(self_.almost_equals(geometryArg(other), tolerance)););
}
VANTRO_METHOD(gRelate)
{
    // The result is returned as text, one character for a cell, and not split up, so callers index
    // the string or compare it with a pattern.
    VANTRO_GUARD(PyObject *other = nullptr; Args(args, kwds, "O", {"other"}).parse(&other);
                 const ShadowGeometry self_ = geometryOf(self); self_.inner();
                 return fromQString(self_.relate(geometryArg(other))););
}
VANTRO_NOARGS(gIsValid) { VANTRO_GUARD(return fromBool(geometryOf(self).is_valid());); }
VANTRO_NOARGS(gIsValidReason) { VANTRO_GUARD(return fromQString(geometryOf(self).is_valid_reason());); }

// Generates static methods that make a new value from one geometry. The result goes through wrap,
// so it comes back as the class of its own kind, which may differ from the argument's, and as None
// when the native call gives null.
#define VANTRO_UNARY(fn, member)                                                                                       \
    PyObject *fn(PyObject *, PyObject *args, PyObject *kwds)                                                           \
    {                                                                                                                  \
        VANTRO_GUARD(PyObject *g = nullptr; Args(args, kwds, "O", {"obj"}).parse(&g);                                 \
                     return wrap(ShadowGeometry::member(geometryArg(g))););                                          \
    }
VANTRO_UNARY(gCentroid, centroid)
VANTRO_UNARY(gConvexHull, convex_hull)
VANTRO_UNARY(gBoundary, boundary)
VANTRO_UNARY(gEnvelope, envelope)
VANTRO_UNARY(gToMultiLine, convertToMultiLineString)
VANTRO_UNARY(gToPolygons, convertFromLineStringsToPolygons)
VANTRO_UNARY(gClone, clone)
VANTRO_UNARY(gNormalize, normalize)
#undef VANTRO_UNARY

#define VANTRO_BINARY(fn, member)                                                                                      \
    PyObject *fn(PyObject *, PyObject *args, PyObject *kwds)                                                           \
    {                                                                                                                  \
        VANTRO_GUARD(PyObject *a = nullptr; PyObject *b = nullptr;                                                    \
                     Args(args, kwds, "OO", {"obj1", "obj2"}).parse(&a, &b);                                          \
                     const ShadowGeometry first = geometryArg(a); first.inner();                                     \
                     return wrap(ShadowGeometry::member(first, geometryArg(b))););                                   \
    }
VANTRO_BINARY(gDifference, difference)
VANTRO_BINARY(gIntersection, intersection)
VANTRO_BINARY(gSymDifference, symmetric_difference)
VANTRO_BINARY(gUnion, union_)
VANTRO_BINARY(gSplit, polyline_split)
#undef VANTRO_BINARY

PyObject *gBuffer(PyObject *, PyObject *args, PyObject *kwds)
{
    // The values set here are the Python defaults, because parsing leaves omitted arguments alone.
    // The method table repeats them in its text, so both places have to change together.
    VANTRO_GUARD(PyObject *g = nullptr; double distance = 0; int resolution = 16; int cap = 1; int join = 1;
                 double mitre = 5.0;
                 Args(args, kwds, "Od|iiid", {"obj", "distance", "resolution", "capStyle", "joinStyle", "mitre_limit"})
                     .parse(&g, &distance, &resolution, &cap, &join, &mitre);
                 return wrap(ShadowGeometry::buffer(geometryArg(g), distance, resolution, cap, join, mitre)););
}
PyObject *gAffine(PyObject *, PyObject *args, PyObject *kwds)
{
    // The geometry is checked before the transform, so an error in the first argument is reported
    // first. toQtObject gives an untyped pointer to the C++ object behind the Python one; null
    // means there is none, and the TypeError is raised before the pointer is followed.
    VANTRO_GUARD(PyObject *g = nullptr; PyObject *transform = nullptr;
                 Args(args, kwds, "OO", {"obj", "trans"}).parse(&g, &transform);
                 const ShadowGeometry geometry = geometryArg(g); geometry.inner();
                 auto *matrix = static_cast<QTransform *>(toQtObject(transform));
                 if (!matrix) { PyErr_SetString(PyExc_TypeError, "Expected a QTransform"); throw PythonError(); }
                 return wrap(ShadowGeometry::affine_transform(geometry, *matrix)););
}
PyObject *gReproject(PyObject *, PyObject *args, PyObject *kwds)
{
    // Both arguments are turned into locals first because C++ leaves the order of evaluation
    // within a call open, and this fixes which error comes first. coordSystemOf is called
    // directly, so None is not quietly taken as a missing target the way systemOf would take it.
    VANTRO_GUARD(PyObject *g = nullptr; PyObject *system = nullptr;
                 Args(args, kwds, "OO", {"obj", "cs"}).parse(&g, &system);
                 const ShadowGeometry geometry = geometryArg(g);
                 const auto target = csApi().coordSystemOf(system);
                 return wrap(ShadowGeometry::reproject(geometry, target)););
}
PyObject *gRotate(PyObject *, PyObject *args, PyObject *kwds)
{
    // The centre may be anything that pointOf understands, and the angle is given in degrees, as
    // the keyword says.
    VANTRO_GUARD(PyObject *g = nullptr; PyObject *center = nullptr; double degrees = 0;
                 Args(args, kwds, "OOd", {"obj", "center", "degrees"}).parse(&g, &center, &degrees);
                 return wrap(ShadowGeometry::rotate(geometryArg(g), pointOf(center), degrees)););
}
// Returns the same Python object with one more reference, not a copy, so later edits show through
// both names. The inner() call is there for its error: an empty wrapper is refused here.
VANTRO_NOARGS(gToVariant) { VANTRO_GUARD(geometryOf(self).inner(); Py_INCREF(self); return self;); }

// PY1's names.
VANTRO_STATIC(gFromWktChecked)
{
    // The native fromWkt returns a ShadowGeometry and not a pointer, so held() takes the pointer
    // out for wrap. The keyword differs from from_wkt too: coordsystem here, cs there.
    VANTRO_GUARD(PyObject *text = nullptr; PyObject *system = Py_None;
                 Args(args, kwds, "U|O", {"wkt", "coordsystem"}).parse(&text, &system);
                 return wrap(ShadowGeometry::fromWkt(toQString(text), systemOf(system)).held()););
}
VANTRO_NOARGS(gToWktTraced) { VANTRO_GUARD(return fromQString(geometryOf(self).toWkt());); }
VANTRO_NOARGS(gBoundingRect) { VANTRO_GUARD(return fromRect(geometryOf(self).boundingRect());); }

PyObject *geometryRepr(PyObject *self)
{
    return guarded([&] {
        // Emptiness is tested before id() and to_wkt() are called, because those raise on an empty
        // wrapper and repr must work for any object. An empty point wrapper therefore shows its
        // class name and the word empty, while a filled one shows its kind and WKT. The arg call
        // with two values replaces both places in one pass, so a percent sign in the first value
        // cannot be taken for the second place.
        const ShadowGeometry g = geometryOf(self);
        if (!g)
            return fromQString(QStringLiteral("<%1 empty>").arg(QLatin1String(Py_TYPE(self)->tp_name)));
        return fromQString(QStringLiteral("<%1 %2>").arg(g.id(), g.to_wkt()));
    });
}

// For functions that take self, args and kwds. Such a function needs the VANTRO_FN cast, since the
// table's field is typed for two parameters.
#define KW METH_VARARGS | METH_KEYWORDS
// As KW, but static: Python then passes null for self, which is why the functions under this flag
// leave the first parameter unnamed.
#define SKW METH_VARARGS | METH_KEYWORDS | METH_STATIC
// The detour through void (*)() tells the compiler that the change of signature is deliberate and
// avoids its warning about incompatible function types. The call stays correct only because the
// METH_KEYWORDS flag makes Python cast back to the form with three parameters.
#define VANTRO_FN(f) reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(f))

// The new type keeps pointing at this array, so it must have static storage and end with the null
// entry. One function may serve several names, as gCs does for cs and coordSystem. The union
// operation is published as _union.
PyMethodDef geometryMethods[] = {
    {"type", gType, METH_NOARGS, "The kind as a Type value."},
    {"id", gId, METH_NOARGS, "The kind's registered name: Point, RoundRectangle, ..."},
    {"name", gName, METH_NOARGS, "The kind's display name."},
    {"bounds", gBounds, METH_NOARGS, "The bounding QRectF."},
    {"cs", gCs, METH_NOARGS, "The coordinate system (empty when there is none)."},
    {"set_cs", VANTRO_FN(gSetCs), KW, "set_cs(cs): another system for the same coordinates (None: none)."},
    {"toVariant", gToVariant, METH_NOARGS, "The value a record's +geometry holds."},
    {"to_wkt", gToWkt, METH_NOARGS, "The WKT."},
    {"to_wkb", gToWkb, METH_NOARGS, "The WKB, little-endian, as a QByteArray."},
    {"from_wkt", VANTRO_FN(gFromWkt), SKW, "from_wkt(wkt, cs=None); \"SRID=n;...\" takes EPSG:n."},
    {"from_wkb", VANTRO_FN(gFromWkb), SKW, "from_wkb(wkb, cs=None)."},
    {"convertGeometryToJson", VANTRO_FN(gToJson), SKW, "convertGeometryToJson(obj): GeoJSON of a plain kind."},
    {"geometryFromJson", VANTRO_FN(gFromJson), SKW, "geometryFromJson(json, cs=None)."},
    {"geometryToMif", VANTRO_FN(gToMif), SKW, "geometryToMif(obj): the MIF clause."},
    {"geometryFromMif", VANTRO_FN(gFromMif), SKW, "geometryFromMif(mif): the first object of the text."},
    {"area", VANTRO_FN(gArea), KW, "area(unit=None)."},
    {"perimeter", VANTRO_FN(gPerimeter), KW, "perimeter(unit=None)."},
    {"length", VANTRO_FN(gLength), KW, "length(unit=None)."},
    {"distance", VANTRO_FN(gDistance), KW, "distance(other, unit=None)."},
    {"distance_by_points", VANTRO_FN(gDistanceByPoints), SKW, "distance_by_points(from, to, cs=None): (distance, azimuth)."},
    {"point_by_azimuth", VANTRO_FN(gPointByAzimuth), SKW, "point_by_azimuth(start, azimuth, distance, cs=None)."},
    {"equals", VANTRO_FN(gEquals), KW, "equals(other)."},
    {"almost_equals", VANTRO_FN(gAlmostEquals), KW, "almost_equals(other, tolerance)."},
    {"contains", VANTRO_FN(gContains), KW, "contains(other)."},
    {"crosses", VANTRO_FN(gCrosses), KW, "crosses(other)."},
    {"disjoint", VANTRO_FN(gDisjoint), KW, "disjoint(other)."},
    {"intersects", VANTRO_FN(gIntersects), KW, "intersects(other)."},
    {"overlaps", VANTRO_FN(gOverlaps), KW, "overlaps(other)."},
    {"touches", VANTRO_FN(gTouches), KW, "touches(other)."},
    {"within", VANTRO_FN(gWithin), KW, "within(other)."},
    {"covers", VANTRO_FN(gCovers), KW, "covers(other)."},
    {"relate", VANTRO_FN(gRelate), KW, "relate(other): the nine cells of the intersection matrix."},
    {"is_valid", gIsValid, METH_NOARGS, "Valid in the OGC sense."},
    {"is_valid_reason", gIsValidReason, METH_NOARGS, "Why not valid (\"Valid Geometry\" when it is)."},
    {"centroid", VANTRO_FN(gCentroid), SKW, "centroid(obj): a point inside."},
    {"convex_hull", VANTRO_FN(gConvexHull), SKW, "convex_hull(obj)."},
    {"boundary", VANTRO_FN(gBoundary), SKW, "boundary(obj)."},
    {"envelope", VANTRO_FN(gEnvelope), SKW, "envelope(obj)."},
    {"buffer", VANTRO_FN(gBuffer), SKW,
     "buffer(obj, distance, resolution=16, capStyle=1, joinStyle=1, mitre_limit=5.0)."},
    {"difference", VANTRO_FN(gDifference), SKW, "difference(obj1, obj2)."},
    {"intersection", VANTRO_FN(gIntersection), SKW, "intersection(obj1, obj2)."},
    {"symmetric_difference", VANTRO_FN(gSymDifference), SKW, "symmetric_difference(obj1, obj2)."},
    {"_union", VANTRO_FN(gUnion), SKW, "_union(obj1, obj2)."},
    {"polyline_split", VANTRO_FN(gSplit), SKW, "polyline_split(obj, splitter)."},
    {"convertToMultiLineString", VANTRO_FN(gToMultiLine), SKW, "convertToMultiLineString(obj)."},
    {"convertFromLineStringsToPolygons", VANTRO_FN(gToPolygons), SKW, "convertFromLineStringsToPolygons(obj)."},
    {"affine_transform", VANTRO_FN(gAffine), SKW, "affine_transform(obj, trans: QTransform)."},
    {"reproject", VANTRO_FN(gReproject), SKW, "reproject(obj, cs): None for an empty obj."},
    {"rotate", VANTRO_FN(gRotate), SKW, "rotate(obj, center, degrees)."},
    {"clone", VANTRO_FN(gClone), SKW, "clone(obj): a copy sharing nothing."},
    {"normalize", VANTRO_FN(gNormalize), SKW, "normalize(obj)."},
    {"fromWkt", VANTRO_FN(gFromWktChecked), SKW, "fromWkt(wkt, coordsystem=None): as from_wkt, raising for no geometry."},
    {"toWkt", gToWktTraced, METH_NOARGS, "The WKT."},
    {"boundingRect", gBoundingRect, METH_NOARGS, "The bounds as (x, y, width, height)."},
    {"coordSystem", gCs, METH_NOARGS, "The geometry's coordinate system."},
    {nullptr, nullptr, 0, nullptr}};

// There is no dealloc slot: the type inherits the one of the base passed to makeType in init. The
// kinds derived from this type inherit its truth test and repr in the same way, since their own
// slots hold only methods and a constructor.
PyType_Slot geometrySlots[] = {{Py_tp_methods, geometryMethods},
                               {Py_tp_new, reinterpret_cast<void *>(geometryNew)},
                               {Py_nb_bool, reinterpret_cast<void *>(geometryBool)},
                               {Py_tp_repr, reinterpret_cast<void *>(geometryRepr)},
                               {0, nullptr}};
// The size has to equal that of SerializableObject, as the code casts self to that struct and adds
// no fields. BASETYPE is required because the kinds, and Python classes, derive from this type.
PyType_Spec geometrySpec = {"vantro.qel_core_geometry.ShadowGeometry", sizeof(SerializableObject), 0,
                            Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE, geometrySlots};

// ---- the kinds

template <class T>
std::unique_ptr<T> cloneInnerAs(PyObject *object)
{
    // Adds the check of the Python type in front of the library's function of the same name. The
    // qualified call matters: an unqualified one would find this template again.
    return norvia::python::core::geometry::cloneInnerAs<T>(geometryArg(object));
}

void checkIndex(int index, int size)
{
    // Valid indexes run from 0 to size - 1, and negative ones do not count from the end as they do
    // in Python lists. With 3 items, 2 passes while 3 and -1 raise; with no items each index
    // raises. Call it before the native accessor is given the index.
    if (index < 0 || index >= size)
        throw std::out_of_range(QStringLiteral("Index %1 out of range (%2 items)").arg(index).arg(size).toStdString());
}

// The signature of a tp_new slot. Python passes the class being instantiated, and constructors
// hand it on to newGeometry or newValue so that subclasses work.
#define VANTRO_NEW(name) PyObject *name(PyTypeObject *type, PyObject *args, PyObject *kwds)

VANTRO_NEW(pointNew)
{
    // Both coordinates are required numbers. The system is looked up while the native point is
    // built, so a bad cs argument raises before any Python object is allocated.
    VANTRO_GUARD(double x = 0; double y = 0; PyObject *system = Py_None;
                 Args(args, kwds, "dd|O", {"x", "y", "cs"}).parse(&x, &y, &system);
                 return newGeometry(type, std::make_shared<ng::PointImpl>(systemOf(system), x, y)););
}
VANTRO_NOARGS(pointPos) { VANTRO_GUARD(return qtPoint(typed<ng::PointImpl>(self)->point());); }
PyObject *pointSetPos(PyObject *self, PyObject *p)
{
    // Listed as METH_O, so p is the bare argument and not a tuple. The wrapper's kind is not
    // guaranteed by its Python class alone, which is why typed checks it before the point is
    // written.
    VANTRO_GUARD(typed<ng::PointImpl>(self)->setPoint(pointOf(p)); Py_RETURN_NONE;);
}
PyMethodDef pointMethods[] = {{"get_pos", pointPos, METH_NOARGS, "The point."},
                              {"set_pos", pointSetPos, METH_O, "set_pos(p)."},
                              {nullptr, nullptr, 0, nullptr}};

VANTRO_NEW(lineNew)
{
    // The end points become a QLineF, so a ShadowLine has exactly two points; longer paths are
    // line strings.
    VANTRO_GUARD(PyObject *begin = nullptr; PyObject *end = nullptr; PyObject *system = Py_None;
                 Args(args, kwds, "OO|O", {"begin", "end", "cs"}).parse(&begin, &end, &system);
                 return newGeometry(type, std::make_shared<ng::LineImpl>(systemOf(system),
                                                                         QLineF(pointOf(begin), pointOf(end)))););
}
VANTRO_NOARGS(lineBegin) { VANTRO_GUARD(return qtPoint(typed<ng::LineImpl>(self)->line().p1());); }
VANTRO_NOARGS(lineEnd) { VANTRO_GUARD(return qtPoint(typed<ng::LineImpl>(self)->line().p2());); }
PyObject *lineSetBegin(PyObject *self, PyObject *p)
{
    // The line is copied out, changed and written back, because setP1 on the copy alone would not
    // reach the geometry. The other end keeps its coordinates.
    VANTRO_GUARD(auto line = typed<ng::LineImpl>(self); QLineF l = line->line(); l.setP1(pointOf(p)); line->setLine(l);
                 Py_RETURN_NONE;);
}
PyObject *lineSetEnd(PyObject *self, PyObject *p)
{
    // Mirrors lineSetBegin: the copy has its second point replaced and is then stored again as a
    // whole.
    VANTRO_GUARD(auto line = typed<ng::LineImpl>(self); QLineF l = line->line(); l.setP2(pointOf(p)); line->setLine(l);
                 Py_RETURN_NONE;);
}
PyMethodDef lineMethods[] = {{"get_begin", lineBegin, METH_NOARGS, "The first point."},
                             {"get_end", lineEnd, METH_NOARGS, "The second point."},
                             {"set_begin", lineSetBegin, METH_O, "set_begin(p)."},
                             {"set_end", lineSetEnd, METH_O, "set_end(p)."},
                             {nullptr, nullptr, 0, nullptr}};

VANTRO_NEW(lineStringNew)
{
    // Accepts any iterable of points through pointListOf. An empty one is not refused here.
    VANTRO_GUARD(PyObject *points = nullptr; PyObject *system = Py_None;
                 Args(args, kwds, "O|O", {"points", "cs"}).parse(&points, &system);
                 return newGeometry(type, std::make_shared<ng::LineStringImpl>(systemOf(system), pointListOf(points))););
}
VANTRO_NOARGS(lineStringClockwise)
{
    // Wraps the native line in a ShadowPointsLS for the length of the call, so the orientation is
    // worked out by the same code that serves point lists.
    VANTRO_GUARD(return fromBool(ShadowPointsLS(typed<ng::LineStringImpl>(self)).get_clockwise()););
}
PyObject *lineStringSetClockwise(PyObject *self, PyObject *value)
{
    // PyObject_IsTrue gives -1 when an object's own truth test raises; without the check that -1
    // would count as true. The ShadowPointsLS shares the line string, so the new order of points
    // stays after this short-lived object is gone.
    VANTRO_GUARD(const int flag = PyObject_IsTrue(value); if (flag < 0) throw PythonError();
                 ShadowPointsLS(typed<ng::LineStringImpl>(self)).set_clockwise(flag); Py_RETURN_NONE;);
}
PyMethodDef lineStringMethods[] = {{"get_clockwise", lineStringClockwise, METH_NOARGS, "Whether it runs clockwise."},
                                   {"set_clockwise", lineStringSetClockwise, METH_O, "set_clockwise(v)."},
                                   {nullptr, nullptr, 0, nullptr}};

// Rings: a plain value that shares the polygon's ring.
using RingPtr = std::shared_ptr<ng::LinearRingImpl>;
// The holder owns a share of the ring, so a ring taken from a polygon stays usable after the
// Python polygon has been released. Edits to it are edits to the polygon.
PyObject *wrapRing(RingPtr ring) { return makeHolder<RingPtr>(ringType, std::move(ring)); }
// The holder keeps a C++ shared pointer inside the Python object, and only this dealloc runs its
// destructor; without it the ring would never be released. The class has no methods: its points
// are reached by passing the ring to ShadowPointsLS.
PyType_Slot ringSlots[] = {{Py_tp_dealloc, reinterpret_cast<void *>(deallocHolder<RingPtr>)}, {0, nullptr}};
// Without BASETYPE the class cannot be subclassed in Python. The object size is that of the holder
// and not of SerializableObject, so a ring must never go through heldGeometry.
PyType_Spec ringSpec = {"vantro.qel_core_geometry.ShadowLinearRing", sizeof(Holder<RingPtr>), 0, Py_TPFLAGS_DEFAULT,
                        ringSlots};

VANTRO_NEW(polygonNew)
{
    // The points form the exterior ring only. Holes are added afterwards with addInterior, one
    // list of points at a time.
    VANTRO_GUARD(PyObject *points = nullptr; PyObject *system = Py_None;
                 Args(args, kwds, "O|O", {"points", "cs"}).parse(&points, &system);
                 return newGeometry(type, std::make_shared<ng::PolygonImpl>(systemOf(system), pointListOf(points))););
}
VANTRO_NOARGS(polygonExterior) { VANTRO_GUARD(return wrapRing(typed<ng::PolygonImpl>(self)->sharedExterior());); }
PyObject *polygonInterior(PyObject *self, PyObject *index)
{
    // PyLong_AsLong reports a failure through the error state, so that is looked at before the
    // number is used. The index is then checked against the count, so a polygon without holes
    // refuses each index.
    VANTRO_GUARD(const auto polygon = typed<ng::PolygonImpl>(self); const long i = PyLong_AsLong(index);
                 if (PyErr_Occurred()) throw PythonError(); checkIndex(int(i), polygon->interiorsCount());
                 return wrapRing(polygon->sharedInterior(int(i))););
}
VANTRO_NOARGS(polygonInteriorCount)
{
    VANTRO_GUARD(return checked(PyLong_FromLong(typed<ng::PolygonImpl>(self)->interiorsCount())););
}
PyObject *polygonAddInterior(PyObject *self, PyObject *points)
{
    // The new ring gets the polygon's own coordinate system, so the points are read as coordinates
    // in that system and no conversion takes place. The ring is made from a copy of the points,
    // and a bad point raises before the polygon is touched.
    VANTRO_GUARD(const auto polygon = typed<ng::PolygonImpl>(self);
                 polygon->addInterior(std::make_unique<ng::LinearRingImpl>(polygon->coordSystem(), pointListOf(points)));
                 Py_RETURN_NONE;);
}
PyObject *polygonRemoveInterior(PyObject *self, PyObject *index)
{
    // The index is converted before the polygon is fetched, so an argument that is no integer is
    // reported first.
    VANTRO_GUARD(const long i = PyLong_AsLong(index); if (PyErr_Occurred()) throw PythonError();
                 typed<ng::PolygonImpl>(self)->removeInterior(int(i)); Py_RETURN_NONE;);
}
VANTRO_NOARGS(polygonClockwise)
{
    // Reads the ring through the const accessor, as nothing is changed here. Holes have no
    // influence on the answer.
    VANTRO_GUARD(return fromBool(ng::isClockwise(typed<ng::PolygonImpl>(self)->constExteriorRing().points())););
}
PyObject *polygonSetClockwise(PyObject *self, PyObject *value)
{
    // The flag is worked out first, so an object whose truth test raises leaves the ring as it
    // was. The non-const ring is used because its points may be put in another order.
    VANTRO_GUARD(const int flag = PyObject_IsTrue(value); if (flag < 0) throw PythonError();
                 norvia::python::core::geometry::setLineOrientation(typed<ng::PolygonImpl>(self)->exteriorRing(), flag);
                 Py_RETURN_NONE;);
}
PyMethodDef polygonMethods[] = {
    {"exterior", polygonExterior, METH_NOARGS, "The exterior ring, shared."},
    {"interior", polygonInterior, METH_O, "interior(idx): a hole, shared."},
    {"interiorCount", polygonInteriorCount, METH_NOARGS, "The number of holes."},
    {"addInterior", polygonAddInterior, METH_O, "addInterior(points): a hole in the polygon's system."},
    {"removeInterior", polygonRemoveInterior, METH_O, "removeInterior(idx)."},
    {"get_clockwise", polygonClockwise, METH_NOARGS, "Whether the exterior runs clockwise."},
    {"set_clockwise", polygonSetClockwise, METH_O, "set_clockwise(v): orders the exterior only."},
    {nullptr, nullptr, 0, nullptr}};

// Collections: members shared out, copies taken in; typed ones take their kind only.
template <class Collection>
VANTRO_NEW(collectionNew)
{
    // One template serves each collection class, and the kind table in init picks the instance. A
    // collection starts without members, so there is no points argument; append fills it.
    VANTRO_GUARD(PyObject *system = Py_None; Args(args, kwds, "|O", {"cs"}).parse(&system);
                 return newGeometry(type, std::make_shared<Collection>(systemOf(system))););
}
VANTRO_NOARGS(collectionCount)
{
    // Asks the common base class of the collections, so a single function can stand in all four
    // method tables.
    VANTRO_GUARD(return checked(PyLong_FromLong(typed<ng::GeometryCollection>(self)->count())););
}
PyObject *collectionAt(PyObject *, PyObject *args)
{
    // A static method with the collection first and the index second, the reverse of set(idx, g).
    // An empty wrapper gives None here instead of an error, and so does a geometry that is no
    // collection. In both cases the index is not looked at, because it is checked only once a
    // collection has been found.
    VANTRO_GUARD(PyObject *g = nullptr; int index = 0; if (!PyArg_ParseTuple(args, "Oi", &g, &index)) throw PythonError();
                 const ShadowGeometry geometry = geometryArg(g); if (!geometry) Py_RETURN_NONE;
                 const GeometryPtr inner = geometry.inner();
                 if (auto c = std::dynamic_pointer_cast<ng::MultiGeometryImpl>(inner)) {
                     // The part is shared and not copied: changing the Python object that comes
                     // back changes the member inside the collection. The same holds for the three
                     // typed branches below.
                     checkIndex(index, c->count()); return wrap(c->sharedPartAt(index));
                 }
                 if (auto c = std::dynamic_pointer_cast<ng::MultiPointImpl>(inner)) {
                     checkIndex(index, c->count()); return wrap(c->sharedPartAt(index));
                 }
                 if (auto c = std::dynamic_pointer_cast<ng::MultiLineStringImpl>(inner)) {
                     checkIndex(index, c->count()); return wrap(c->sharedPartAt(index));
                 }
                 if (auto c = std::dynamic_pointer_cast<ng::MultiPolygonImpl>(inner)) {
                     checkIndex(index, c->count()); return wrap(c->sharedPartAt(index));
                 }
                 Py_RETURN_NONE;);
}

template <class Collection, class Part, void (Collection::*add)(std::unique_ptr<Part>)>
PyObject *collectionAppend(PyObject *self, PyObject *g)
{
    // The member function that adds a part is a template argument, because the collection classes
    // name it differently: addGeometry, addPoint, addLineString, addPolygon. The argument is
    // cloned, so later changes to g do not reach the collection, and a geometry can be appended to
    // itself or several times.
    VANTRO_GUARD(const auto collection = typed<Collection>(self);
                 (collection.get()->*add)(cloneInnerAs<Part>(g)); Py_RETURN_NONE;);
}
template <class Collection, class Part>
PyObject *collectionSet(PyObject *self, PyObject *args)
{
    // The index is checked before the clone is made, so a wrong position costs no copy and leaves
    // the collection as it was. The old member is replaced at its place and the count does not
    // change.
    VANTRO_GUARD(int index = 0; PyObject *g = nullptr; if (!PyArg_ParseTuple(args, "iO", &index, &g)) throw PythonError();
                 const auto collection = typed<Collection>(self);
                 checkIndex(index, collection->count());
                 collection->replacePart(index, cloneInnerAs<Part>(g)); Py_RETURN_NONE;);
}
template <class Collection, class Part>
PyObject *collectionRemove(PyObject *self, PyObject *index)
{
    // Later members move down by one, so removing several by index should start from the highest.
    // The bounds are checked here, before removeAt sees the index.
    VANTRO_GUARD(const long i = PyLong_AsLong(index); if (PyErr_Occurred()) throw PythonError();
                 const auto collection = typed<Collection>(self);
                 checkIndex(int(i), collection->count()); collection->removeAt(int(i)); Py_RETURN_NONE;);
}

// Builds one method table for a collection class. Part is both the kind that append and set accept
// and the type cloned, so it must agree with the parameter of the add function; a mismatch does
// not compile. count and at are the same functions in each table.
#define VANTRO_COLLECTION(methods, Collection, Part, add)                                                              \
    PyMethodDef methods[] = {                                                                                          \
        {"count", collectionCount, METH_NOARGS, "The number of members."},                                            \
        {"at", collectionAt, METH_VARARGS | METH_STATIC, "at(g, idx): a member, shared; None for no collection."},    \
        {"append", collectionAppend<Collection, Part, &Collection::add>, METH_O, "append(g): a copy of g."},          \
        {"set", collectionSet<Collection, Part>, METH_VARARGS, "set(idx, g): a copy of g in place of the member."},   \
        {"remove", collectionRemove<Collection, Part>, METH_O, "remove(idx)."},                                       \
        {nullptr, nullptr, 0, nullptr}};
// The general collection takes ng::Geometry as its part, so members of different kinds may be
// mixed. The multi-line table names the LineString interface as its part, while the others name a
// concrete class.
VANTRO_COLLECTION(collectionMethods, ng::MultiGeometryImpl, ng::Geometry, addGeometry)
VANTRO_COLLECTION(multiPointMethods, ng::MultiPointImpl, ng::PointImpl, addPoint)
VANTRO_COLLECTION(multiLineMethods, ng::MultiLineStringImpl, ng::LineString, addLineString)
VANTRO_COLLECTION(multiPolygonMethods, ng::MultiPolygonImpl, ng::PolygonImpl, addPolygon)
#undef VANTRO_COLLECTION

// ---- the TAB family's kinds

VANTRO_NEW(rectangleNew)
{
    // normalized() turns a rectangle with negative sides into the same area with positive ones: x
    // 10, y 0, width -10, height 5 becomes x 0, y 0, width 10, height 5.
    VANTRO_GUARD(PyObject *rect = nullptr; PyObject *system = Py_None;
                 Args(args, kwds, "O|O", {"rect", "cs"}).parse(&rect, &system);
                 return newGeometry(type, std::make_shared<ng::RectangleImpl>(systemOf(system), rectOf(rect).normalized())););
}
// Asks the geometry for its bounding rectangle without a cast to RectangleImpl.
// ShadowRoundRectangle inherits this method in Python, and this way the answer does not depend on
// how the two native classes are related.
VANTRO_NOARGS(rectangleRect) { VANTRO_GUARD(return qtRect(geometryOf(self).inner()->boundingRect());); }
PyObject *rectangleSetRect(PyObject *self, PyObject *rect)
{
    VANTRO_GUARD(typed<ng::RectangleImpl>(self)->setRect(rectOf(rect)); Py_RETURN_NONE;);
}
PyMethodDef rectangleMethods[] = {{"get_rect", rectangleRect, METH_NOARGS, "The rectangle."},
                                  {"set_rect", rectangleSetRect, METH_O, "set_rect(r)."},
                                  {nullptr, nullptr, 0, nullptr}};

// The local g is what the expression refers to, so each use of the macro is written in terms of g.
// A wrapper holding another kind raises in typed before the expression runs.
#define VANTRO_GETTER(fn, T, expr) VANTRO_NOARGS(fn) { VANTRO_GUARD(const auto g = typed<T>(self); return expr;); }
// The statement may use g, the raw argument v or its number, value. The number is read for each
// setter, also for those that take a point or a str; for these the reading fails, and the error
// has to be cleared or Python would find it pending after a call that worked.
#define VANTRO_SETTER(fn, T, stmt)                                                                                     \
    PyObject *fn(PyObject *self, PyObject *v)                                                                          \
    {                                                                                                                  \
        VANTRO_GUARD(const auto g = typed<T>(self); const double value = PyFloat_AsDouble(v); (void)value;            \
                     if (PyErr_Occurred()) PyErr_Clear(); stmt; Py_RETURN_NONE;);                                    \
    }

VANTRO_NEW(roundRectangleNew)
{
    // The radii come right after the rectangle and are required. The rectangle is normalized, as
    // for the plain one, and the radii go in as given.
    VANTRO_GUARD(PyObject *rect = nullptr; double xr = 0; double yr = 0; PyObject *system = Py_None;
                 Args(args, kwds, "Odd|O", {"rect", "xRad", "yRad", "cs"}).parse(&rect, &xr, &yr, &system);
                 return newGeometry(type, std::make_shared<ng::RoundRectangleImpl>(systemOf(system),
                                                                                   rectOf(rect).normalized(), xr, yr)););
}
// Only the radii are added here; the rectangle's own methods come from ShadowRectangle, which the
// kind table names as the base.
VANTRO_GETTER(rrX, ng::RoundRectangleImpl, checked(PyFloat_FromDouble(g->xRadius())))
VANTRO_GETTER(rrY, ng::RoundRectangleImpl, checked(PyFloat_FromDouble(g->yRadius())))
VANTRO_SETTER(rrSetX, ng::RoundRectangleImpl, g->setXRadius(value))
VANTRO_SETTER(rrSetY, ng::RoundRectangleImpl, g->setYRadius(value))
PyMethodDef roundRectangleMethods[] = {{"xRadius", rrX, METH_NOARGS, "The corners' x radius."},
                                       {"yRadius", rrY, METH_NOARGS, "The corners' y radius."},
                                       {"setXRadius", rrSetX, METH_O, "setXRadius(r)."},
                                       {"setYRadius", rrSetY, METH_O, "setYRadius(r)."},
                                       {nullptr, nullptr, 0, nullptr}};

VANTRO_NEW(ellipseNew)
{
    // The ellipse is given by the rectangle around it, so the centre and both semi-axes follow
    // from that one argument.
    VANTRO_GUARD(PyObject *rect = nullptr; PyObject *system = Py_None;
                 Args(args, kwds, "O|O", {"rect", "cs"}).parse(&rect, &system);
                 return newGeometry(type, std::make_shared<ng::EllipseImpl>(systemOf(system), rectOf(rect))););
}
// setCenter works from v, since its argument is a point, while the axis setters use the number
// read by the macro.
VANTRO_GETTER(elCenter, ng::EllipseImpl, qtPoint(g->center()))
VANTRO_GETTER(elMajor, ng::EllipseImpl, checked(PyFloat_FromDouble(g->majorSemiAxis())))
VANTRO_GETTER(elMinor, ng::EllipseImpl, checked(PyFloat_FromDouble(g->minorSemiAxis())))
VANTRO_SETTER(elSetCenter, ng::EllipseImpl, g->setCenter(pointOf(v)))
VANTRO_SETTER(elSetMajor, ng::EllipseImpl, g->setMajorSemiAxis(value))
VANTRO_SETTER(elSetMinor, ng::EllipseImpl, g->setMinorSemiAxis(value))
PyMethodDef ellipseMethods[] = {{"center", elCenter, METH_NOARGS, "The centre."},
                                {"setCenter", elSetCenter, METH_O, "setCenter(point)."},
                                {"majorSemiAxis", elMajor, METH_NOARGS, "The major semi-axis."},
                                {"minorSemiAxis", elMinor, METH_NOARGS, "The minor semi-axis."},
                                {"setMajorSemiAxis", elSetMajor, METH_O, "setMajorSemiAxis(len)."},
                                {"setMinorSemiAxis", elSetMinor, METH_O, "setMinorSemiAxis(len)."},
                                {nullptr, nullptr, 0, nullptr}};

VANTRO_NEW(arcNew)
{
    // The arc is a piece of the ellipse inside the rectangle, cut out by two angles that are both
    // required.
    VANTRO_GUARD(PyObject *rect = nullptr; double start = 0; double end = 0; PyObject *system = Py_None;
                 Args(args, kwds, "Odd|O", {"rect", "startAngle", "endAngle", "cs"}).parse(&rect, &start, &end, &system);
                 return newGeometry(type, std::make_shared<ng::ArcImpl>(systemOf(system), rectOf(rect), start, end)););
}
// Each part of the arc has a getter and a setter of its own, so changing one, say the start angle,
// does not mean passing the rectangle again.
VANTRO_GETTER(arcCenter, ng::ArcImpl, qtPoint(g->center()))
VANTRO_GETTER(arcX, ng::ArcImpl, checked(PyFloat_FromDouble(g->xRadius())))
VANTRO_GETTER(arcY, ng::ArcImpl, checked(PyFloat_FromDouble(g->yRadius())))
VANTRO_GETTER(arcStart, ng::ArcImpl, checked(PyFloat_FromDouble(g->startAngle())))
VANTRO_GETTER(arcEnd, ng::ArcImpl, checked(PyFloat_FromDouble(g->endAngle())))
VANTRO_SETTER(arcSetCenter, ng::ArcImpl, g->setCenter(pointOf(v)))
VANTRO_SETTER(arcSetX, ng::ArcImpl, g->setXRadius(value))
VANTRO_SETTER(arcSetY, ng::ArcImpl, g->setYRadius(value))
VANTRO_SETTER(arcSetStart, ng::ArcImpl, g->setStartAngle(value))
VANTRO_SETTER(arcSetEnd, ng::ArcImpl, g->setEndAngle(value))
PyMethodDef arcMethods[] = {{"center", arcCenter, METH_NOARGS, "The centre."},
                            {"setCenter", arcSetCenter, METH_O, "setCenter(point)."},
                            {"xRadius", arcX, METH_NOARGS, "The x radius."},
                            {"yRadius", arcY, METH_NOARGS, "The y radius."},
                            {"setXRadius", arcSetX, METH_O, "setXRadius(r)."},
                            {"setYRadius", arcSetY, METH_O, "setYRadius(r)."},
                            {"startAngle", arcStart, METH_NOARGS, "The start angle in degrees."},
                            {"endAngle", arcEnd, METH_NOARGS, "The end angle in degrees."},
                            {"setStartAngle", arcSetStart, METH_O, "setStartAngle(a)."},
                            {"setEndAngle", arcSetEnd, METH_O, "setEndAngle(a)."},
                            {nullptr, nullptr, 0, nullptr}};

// The one rule that the start point, angle and rectangle setters of a text pass on, kept in one
// place so that they treat the callout alike.
constexpr auto innerRule = ng::TextImpl::TransformInnerCallout;

// Laid out at the point by the family's default style, then scaled to the
// height asked; a height that cannot scale it makes no text.
void placeByPoint(ng::TextImpl &text, const QPointF &start, double height, double angle)
{
    // Infinity, NaN, zero and negative heights stop here, before the text is changed. A height
    // left out in Python arrives as 0 and so ends here as well.
    if (!std::isfinite(height) || height <= 0)
        throw std::runtime_error(QStringLiteral("A text height must be positive and finite, not %1").arg(height).toStdString());
    // The text must have been set before this point, because the size measured next is that of its
    // natural layout.
    text.defineByPoint(start);
    const QSizeF size = text.textSize();
    // Written as a negated comparison so that NaN is refused along with zero and negative values.
    // The division that follows needs a height above zero.
    if (!(size.height() > 0) || !std::isfinite(size.height()) || !std::isfinite(size.width()))
        throw std::runtime_error("The text has no height to scale");
    // Scales both sides by one factor, which keeps the proportions of the layout. A text laid out
    // as 40 by 10 and asked for height 5 gets k = 0.5 and h = 5. Starting at (100, 50), the box
    // becomes x 100, y 45, width 20, height 5.
    const double k = height / size.height();
    const double h = k * size.height();
    // The box reaches from start.y() - h to start.y(), so the start point is a corner on its
    // larger y side. The angle is applied by the text itself.
    text.setBoundingRect(QRectF(start.x(), start.y() - h, size.width() * k, h), angle);
}

// The form of a text's second argument: a rectangle, a point or neither.
enum class Placement { None, Rect, Point };
// Tells the constructor's forms apart by the look of the second argument, since Python has no
// overloads. What is neither a rectangle nor a point counts as None, and textNew then takes it for
// the coordinate system.
Placement placementOf(PyObject *object)
{
    if (!object || object == Py_None)
        return Placement::None;
    // A str is a sequence too and is excluded, or a text of four characters would pass for a
    // rectangle.
    if (PySequence_Check(object) && !PyUnicode_Check(object)) {
        // Sequences are told apart by length: (0, 0, 10, 5) is a rectangle, (3, 4) a point, and
        // three items are neither. A failing length gives -1, which is neither as well, and its
        // error is cleared because the question has been answered.
        const Py_ssize_t size = PySequence_Size(object);
        PyErr_Clear();
        return size == 4 ? Placement::Rect : size == 2 ? Placement::Point : Placement::None;
    }
    // Qt objects are recognised by a method that only the wanted ones have: a rectangle has width,
    // a point has manhattanLength. This avoids importing PySide2 just to compare types.
    if (PyObject_HasAttrString(object, "width"))
        return Placement::Rect;
    if (PyObject_HasAttrString(object, "manhattanLength"))
        return Placement::Point;
    return Placement::None;
}

// (text, cs), (text, rect, angle=0, cs) or (text, start, height, angle, cs).
VANTRO_NEW(textNew)
{
    // The five arguments are parsed as plain objects, because the meaning of the third and later
    // ones depends on the form chosen by the second. The text is set before any placement, as
    // placing by a point measures it. The coordinate system comes last in each form and is set
    // once, after the switch.
    VANTRO_GUARD(
        PyObject *text = nullptr; PyObject *second = nullptr; PyObject *third = nullptr; PyObject *fourth = nullptr;
        PyObject *fifth = nullptr;
        Args(args, kwds, "U|OOOO", {"text", "rect", "angle", "height", "cs"}).parse(&text, &second, &third, &fourth, &fifth);
        auto native = std::make_shared<ng::TextImpl>(nullptr);
        native->setText(toQString(text));
        PyObject *system = Py_None;
        switch (placementOf(second)) {
        case Placement::None:
            // With no placement the second argument is itself the system, so ShadowText("a", cs)
            // works. Such a text has no box until setRect or another setter gives it one.
            system = second ? second : Py_None;
            break;
        case Placement::Rect: {
            // In this form the third argument is the angle, zero when left out, and the fourth is
            // the system.
            const double angle = third ? PyFloat_AsDouble(third) : 0.0;
            // PyFloat_AsDouble returns -1 on failure, which is a possible angle, so the error
            // state decides and not the value.
            if (PyErr_Occurred()) throw PythonError();
            native->setBoundingRect(rectOf(second), angle);
            system = fourth ? fourth : Py_None;
            break;
        }
        case Placement::Point: {
            // In this form the third argument is the height and the fourth the angle. The height
            // passes through single precision: 0.1 becomes about 0.100000001490116, and 1e-50
            // becomes 0, which placeByPoint then refuses.
            const double height = third ? double(float(PyFloat_AsDouble(third))) : 0.0;
            const double angle = fourth ? PyFloat_AsDouble(fourth) : 0.0;
            if (PyErr_Occurred()) throw PythonError();
            placeByPoint(*native, pointOf(second), height, angle);
            system = fifth ? fifth : Py_None;
            break;
        }
        }
        native->setCoordSystem(systemOf(system));
        return newGeometry(type, native););
}

QPointF rounded(const QPointF &p)
{
    // Drops the last digits, which hold rounding noise from computed positions:
    // 0.30000000000000004 reads as 0.3. Only the value returned is rounded; the text keeps its
    // own.
    return QPointF(norvia::utils::significantRound(p.x(), 15), norvia::utils::significantRound(p.y(), 15));
}
VANTRO_GETTER(textText, ng::TextImpl, fromQString(g->text()))
VANTRO_GETTER(textStart, ng::TextImpl, qtPoint(rounded(g->startPoint())))
VANTRO_GETTER(textEnd, ng::TextImpl, qtPoint(rounded(g->lineEndPoint())))
VANTRO_GETTER(textAngle, ng::TextImpl, checked(PyFloat_FromDouble(norvia::utils::significantRound(g->angle(), 6))))
VANTRO_GETTER(textPolygon, ng::TextImpl, qtPolygon(QPolygonF(g->toVector())))
VANTRO_GETTER(textWidth, ng::TextImpl, checked(PyFloat_FromDouble(g->width())))
VANTRO_GETTER(textHeight, ng::TextImpl, checked(PyFloat_FromDouble(g->height())))
VANTRO_SETTER(textSetText, ng::TextImpl, g->setText(toQString(v)))
VANTRO_SETTER(textSetStart, ng::TextImpl, g->setStartPoint(pointOf(v), innerRule))
VANTRO_SETTER(textSetEnd, ng::TextImpl, g->setLineEndPoint(pointOf(v)))
VANTRO_SETTER(textSetAngle, ng::TextImpl, g->setAngle(value, innerRule))
VANTRO_SETTER(textSetRect, ng::TextImpl, const double angle = g->angle(); g->setAngle(0, innerRule);
              g->setBoundingRect(rectOf(v), 0); g->setAngle(angle, innerRule))
#undef VANTRO_GETTER
#undef VANTRO_SETTER

bool textEquals(PyObject *self, PyObject *other)
{
    // A foreign object is simply unequal and raises nothing. The check also has to come before
    // heldGeometry, which would read the memory of any object as a wrapper.
    if (!PyObject_TypeCheck(other, geometryType))
        return false;
    // Both casts give null for another kind or an empty wrapper, and null on either side means
    // unequal. So a text never equals a rectangle with the same box.
    const auto a = std::dynamic_pointer_cast<ng::TextImpl>(heldGeometry(self));
    const auto b = std::dynamic_pointer_cast<ng::TextImpl>(heldGeometry(other));
    return a && b && a->isEqual(*b);
}

PyMethodDef textMethods[] = {{"text", textText, METH_NOARGS, "The text."},
                             {"setText", textSetText, METH_O, "setText(text)."},
                             {"startPoint", textStart, METH_NOARGS, "The start point (15 significant digits)."},
                             {"endPoint", textEnd, METH_NOARGS, "The callout's end point (15 significant digits)."},
                             {"setStartPoint", textSetStart, METH_O, "setStartPoint(point)."},
                             {"setEndPoint", textSetEnd, METH_O, "setEndPoint(point)."},
                             {"angle", textAngle, METH_NOARGS, "The angle (6 significant digits)."},
                             {"setAngle", textSetAngle, METH_O, "setAngle(value)."},
                             {"setRect", textSetRect, METH_O, "setRect(r): the unrotated box, the angle kept."},
                             {"as_polygon", textPolygon, METH_NOARGS, "The box's corners as a QPolygonF."},
                             {"width", textWidth, METH_NOARGS, "The width along the base line."},
                             {"height", textHeight, METH_NOARGS, "The height."},
                             {nullptr, nullptr, 0, nullptr}};

// ---- point lists

PyObject *pointsNew(PyTypeObject *type, PyObject *args, PyObject *kwds)
{
    // Takes a ring or a geometry holding a line string. The ring is tested first because it is no
    // ShadowGeometry and geometryArg would refuse it. The list shares the line, so set, insert or
    // remove on it edit the ring or line string itself and, through a ring, its polygon. The
    // holder keeps the line alive by itself.
    VANTRO_GUARD(PyObject *source = nullptr; Args(args, kwds, "O", {"ls"}).parse(&source);
                 std::shared_ptr<ng::LineString> line;
                 if (PyObject_TypeCheck(source, ringType)) line = held<RingPtr>(source);
                 else line = geometryArg(source).innerObj_typed<ng::LineStringImpl>();
                 return makeHolder<ShadowPointsLS>(type, ShadowPointsLS(line)););
}
// Returns a reference into the Python object, so it is good only while self is alive, which holds
// for the length of a method call.
ShadowPointsLS &pointsOf(PyObject *self) { return held<ShadowPointsLS>(self); }
int indexOf(PyObject *object)
{
    // Relies on no error being pending on entry, since the error state alone tells a failure from
    // a real -1. The range is not looked at here.
    const long index = PyLong_AsLong(object);
    if (PyErr_Occurred())
        throw PythonError();
    return int(index);
}
VANTRO_NOARGS(plCount) { VANTRO_GUARD(return checked(PyLong_FromLong(pointsOf(self).count()));); }
PyObject *plAt(PyObject *self, PyObject *i) { VANTRO_GUARD(return qtPoint(pointsOf(self).at(indexOf(i)));); }
PyObject *plSet(PyObject *self, PyObject *args)
{
    // set and insert take two arguments and so parse a tuple by position; keywords are not
    // accepted. The point is converted before the list is called, so a bad one changes nothing.
    VANTRO_GUARD(int i = 0; PyObject *p = nullptr; if (!PyArg_ParseTuple(args, "iO", &i, &p)) throw PythonError();
                 pointsOf(self).set(i, pointOf(p)); Py_RETURN_NONE;);
}
PyObject *plInsert(PyObject *self, PyObject *args)
{
    VANTRO_GUARD(int i = 0; PyObject *p = nullptr; if (!PyArg_ParseTuple(args, "iO", &i, &p)) throw PythonError();
                 pointsOf(self).insert(i, pointOf(p)); Py_RETURN_NONE;);
}
PyObject *plAppend(PyObject *self, PyObject *p) { VANTRO_GUARD(pointsOf(self).append(pointOf(p)); Py_RETURN_NONE;); }
PyObject *plRemove(PyObject *self, PyObject *i) { VANTRO_GUARD(pointsOf(self).remove(indexOf(i)); Py_RETURN_NONE;); }
VANTRO_NOARGS(plClockwise) { VANTRO_GUARD(return fromBool(pointsOf(self).get_clockwise());); }
PyObject *plSetClockwise(PyObject *self, PyObject *v)
{
    // The same flag handling as for line strings, but here the ShadowPointsLS is the one stored in
    // self.
    VANTRO_GUARD(const int flag = PyObject_IsTrue(v); if (flag < 0) throw PythonError();
                 pointsOf(self).set_clockwise(flag); Py_RETURN_NONE;);
}
PyMethodDef pointsMethods[] = {{"count", plCount, METH_NOARGS, "The number of points."},
                               {"at", plAt, METH_O, "at(idx)."},
                               {"set", plSet, METH_VARARGS, "set(idx, p)."},
                               {"insert", plInsert, METH_VARARGS, "insert(idx, p)."},
                               {"append", plAppend, METH_O, "append(p); on a ring before its closing point."},
                               {"remove", plRemove, METH_O, "remove(idx)."},
                               {"get_clockwise", plClockwise, METH_NOARGS, "Whether the points run clockwise."},
                               {"set_clockwise", plSetClockwise, METH_O, "set_clockwise(v)."},
                               {nullptr, nullptr, 0, nullptr}};
// This type brings its own dealloc because the holder contains a C++ object that must be
// destroyed, and because it does not derive from the serializable base as geometries do.
PyType_Slot pointsSlots[] = {{Py_tp_methods, pointsMethods},
                             {Py_tp_new, reinterpret_cast<void *>(pointsNew)},
                             {Py_tp_dealloc, reinterpret_cast<void *>(deallocHolder<ShadowPointsLS>)},
                             {0, nullptr}};
// The size is that of the holder. Without BASETYPE there are no Python subclasses, so the layout
// that held relies on stays fixed.
PyType_Spec pointsSpec = {"vantro.qel_core_geometry.ShadowPointsLS", sizeof(Holder<ShadowPointsLS>), 0,
                          Py_TPFLAGS_DEFAULT, pointsSlots};

// ---- styles

using norvia::python::style::StylePtr;
namespace st = norvia::python::style;

PyTypeObject *styleType = nullptr;
// The Python class that tsEffects instantiates. It is fetched once during init, after the class
// has been defined in the module.
PyObject *effectsType = nullptr;

StylePtr heldStyle(PyObject *self)
{
    // The counterpart of heldGeometry: null for an empty wrapper, and null also when the value is
    // something other than a style.
    return std::dynamic_pointer_cast<norvia::render::Style>(*reinterpret_cast<SerializableObject *>(self)->value);
}

ShadowStyle styleOf(PyObject *self) { return ShadowStyle(heldStyle(self)); }

ShadowStyle styleArg(PyObject *object)
{
    // A geometry is a wrapper with the same layout, so without this check one passed as a style
    // would go unnoticed and act as an empty style.
    if (!PyObject_TypeCheck(object, styleType)) {
        PyErr_Format(PyExc_TypeError, "Expected a ShadowStyle, got %s", Py_TYPE(object)->tp_name);
        throw PythonError();
    }
    return styleOf(object);
}

PyObject *wrapStyle(const StylePtr &style)
{
    // Several getters ask for a part that may be absent, such as a border or an entry of a
    // collection style; these show up in Python as None.
    if (!style)
        Py_RETURN_NONE;
    return fromSerializable(style);
}

template <class T>
std::shared_ptr<T> typedStyle(PyObject *self)
{
    // Gives null for another class and leaves the reaction to the caller; nativeStyle turns it
    // into an error.
    return styleOf(self).innerObj_typed<T>();
}

[[noreturn]] void styleKindError(PyObject *self)
{
    // Names both the Python class and the class of the style really held, so a mismatch can be
    // read from the message. It is no template, so one copy serves nativeStyle for each class, and
    // noreturn tells the compiler that the caller's path ends here.
    throw std::runtime_error(QStringLiteral("The %1 holds a style of another class (%2)")
                                 .arg(QLatin1String(Py_TYPE(self)->tp_name), styleOf(self).class_id())
                                 .toStdString());
}

template <class T>
std::shared_ptr<T> nativeStyle(PyObject *self)
{
    // Use this when a style of the wrong class is a mistake. The pointer shares the style with the
    // wrapper, so setters called through it take effect in place.
    auto style = typedStyle<T>(self);
    if (!style)
        styleKindError(self);
    return style;
}

// Null means that the argument was left out, and only then does the fallback apply. An explicit
// None is not null and goes to colorOf like any other object.
QColor colorOr(PyObject *object, Qt::GlobalColor fallback) { return object ? colorOf(object) : QColor(fallback); }

bool flagOf(PyObject *object)
{
    // Takes the truth of any object, so 1, "x" and a filled list all count as set. A truth test
    // that raises gives -1 and is passed on as an error.
    const int flag = PyObject_IsTrue(object);
    if (flag < 0)
        throw PythonError();
    return flag;
}

int intOf(PyObject *object)
{
    const long value = PyLong_AsLong(object);
    // -1 is both a legal value and the sign of failure, so the error state is consulted only in
    // that case.
    if (value == -1 && PyErr_Occurred())
        throw PythonError();
    return int(value);
}

double doubleOf(PyObject *object)
{
    const double value = PyFloat_AsDouble(object);
    // The same double meaning of -1 as in intOf; integers and other objects that convert to float
    // are accepted.
    if (value == -1 && PyErr_Occurred())
        throw PythonError();
    return value;
}

PyObject *styleNew(PyTypeObject *type, PyObject *args, PyObject *kwds)
{
    // ShadowStyle() takes no arguments and gives an empty wrapper; the derived classes bring
    // constructors that make a real style.
    VANTRO_GUARD(Args(args, kwds, "", {}).parse(); return newValue(type, nullptr););
}
int styleBool(PyObject *self) { return !styleOf(self).isEmpty(); }

VANTRO_NOARGS(sIsEmpty) { VANTRO_GUARD(return fromBool(styleOf(self).isEmpty());); }
PyObject *sIsEqual(PyObject *self, PyObject *other)
{
    // Only another ShadowStyle may be compared: anything else raises TypeError in styleArg, where
    // a text's equals would answer False.
    VANTRO_GUARD(return fromBool(styleOf(self).isEqual(styleArg(other))););
}
// Wraps the held pointer again and does not copy the style. A change made through the clone
// therefore shows in the original; what can differ is the Python class of the wrapper.
VANTRO_NOARGS(sClone) { VANTRO_GUARD(return wrapStyle(styleOf(self).held());); }
// Returns self with one more reference. Unlike the geometry's method of this name it does not
// refuse an empty wrapper.
VANTRO_NOARGS(sToVariant) { VANTRO_GUARD(Py_INCREF(self); return self;); }
VANTRO_NOARGS(sToOgr) { VANTRO_GUARD(return fromQString(styleOf(self).to_ogr());); }
VANTRO_NOARGS(sToTorvel) { VANTRO_GUARD(return fromQString(styleOf(self).to_torvel());); }
PyObject *sFromTorvel(PyObject *, PyObject *text)
{
    VANTRO_GUARD(return wrapStyle(ShadowStyle::from_torvel(toQString(text))););
}
PyObject *sDraw(PyObject *self, PyObject *args)
{
    // Only the geometry is checked by its Python type; the painter comes as the pointer behind the
    // Qt object. The geometry local keeps the native object alive while it is drawn.
    VANTRO_GUARD(PyObject *g = nullptr; PyObject *painter = nullptr;
                 if (!PyArg_ParseTuple(args, "OO", &g, &painter)) throw PythonError();
                 const ShadowGeometry geometry = geometryArg(g);
                 styleOf(self).draw(geometry.held(), static_cast<QPainter *>(toQtObject(painter))); Py_RETURN_NONE;);
}
PyObject *sFromText(PyObject *, PyObject *args)
{
    // Both parts are needed to rebuild a style: the text alone does not say which class it belongs
    // to. The result is wrapped from its pointer, so Python sees the class that fits it.
    VANTRO_GUARD(PyObject *typeName = nullptr; PyObject *text = nullptr;
                 if (!PyArg_ParseTuple(args, "UU", &typeName, &text)) throw PythonError();
                 return wrapStyle(ShadowStyle::fromText(toQString(typeName), toQString(text)).held()););
}
VANTRO_NOARGS(sText) { VANTRO_GUARD(return fromQString(styleOf(self).text());); }

// The override styles: our render library keeps no override style provider,
// so the getters answer None and setting changes nothing, as without one.
PyObject *sNoOverride(PyObject *, PyObject *) { Py_RETURN_NONE; }

// sNoOverride stands under both METH_O and METH_NOARGS, which is possible because both use the
// signature with two parameters and it reads neither.
PyMethodDef styleMethods[] = {
    {"for_geometry", sNoOverride, METH_O | METH_STATIC, "for_geometry(geom): the override style (None: none kept)."},
    {"get_for_point", sNoOverride, METH_NOARGS | METH_STATIC, "The override style of points (None: none kept)."},
    {"get_for_line", sNoOverride, METH_NOARGS | METH_STATIC, "The override style of lines (None: none kept)."},
    {"get_for_polygon", sNoOverride, METH_NOARGS | METH_STATIC, "The override style of areas (None: none kept)."},
    {"set_for_geometry", sNoOverride, METH_O | METH_STATIC, "set_for_geometry(style): nothing to set without a provider."},
    {"isEmpty", sIsEmpty, METH_NOARGS, "True for a wrapper without a style."},
    {"isEqual", sIsEqual, METH_O, "isEqual(other): the styles draw alike; False when either is empty."},
    {"clone", sClone, METH_NOARGS, "A wrapper of its kind over the same style object (None when empty)."},
    {"toVariant", sToVariant, METH_NOARGS, "The value a record's +style holds."},
    {"to_ogr", sToOgr, METH_NOARGS, "The OGR style string (empty for a style without one)."},
    {"to_torvel", sToTorvel, METH_NOARGS, "The MapBasic style clause."},
    {"from_torvel", sFromTorvel, METH_O | METH_STATIC, "from_torvel(clause): None for a text of no clause."},
    {"draw", sDraw, METH_VARARGS, "draw(geom, painter): paints over the painter's device and ends it."},
    {"fromText", sFromText, METH_VARARGS | METH_STATIC,
     "fromText(class_id, text): a style from its type name and the text text() gives."},
    {"text", sText, METH_NOARGS, "The style's text, as workspaces keep it."},
    {nullptr, nullptr, 0, nullptr}};

// As with geometries, no dealloc is given, so the base's is inherited, and the truth test passes
// on to each style class.
PyType_Slot styleSlots[] = {{Py_tp_methods, styleMethods},
                            {Py_tp_new, reinterpret_cast<void *>(styleNew)},
                            {Py_nb_bool, reinterpret_cast<void *>(styleBool)},
                            {0, nullptr}};
// Derives from the same base and has the same size as the geometry type. The shared layout is what
// lets newValue build both.
PyType_Spec styleSpec = {"vantro.qel_core_geometry.ShadowStyle", sizeof(SerializableObject), 0,
                         Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE, styleSlots};

// Getters and setters over a wrapper kind of pendrel, or over the native class.
#define VANTRO_SGET(fn, Kind, expr) VANTRO_NOARGS(fn) { VANTRO_GUARD(const Kind w(heldStyle(self)); return expr;); }
// w is const and yet has setters called on it: they change the style object that w shares with
// self, not w. This works only for setters that never replace that object; psSetPen, where it can
// be replaced, is written out by hand.
#define VANTRO_SSET(fn, Kind, stmt)                                                                                    \
    PyObject *fn(PyObject *self, PyObject *v) { VANTRO_GUARD(const Kind w(heldStyle(self)); stmt; Py_RETURN_NONE;); }
// Goes straight to the native class, with s as the name for expressions to use. A wrapper holding
// another class raises in nativeStyle before the expression runs.
#define VANTRO_NGET(fn, T, expr) VANTRO_NOARGS(fn) { VANTRO_GUARD(const auto s = nativeStyle<T>(self); return expr;); }
#define VANTRO_NSET(fn, T, stmt)                                                                                       \
    PyObject *fn(PyObject *self, PyObject *v) { VANTRO_GUARD(const auto s = nativeStyle<T>(self); stmt; Py_RETURN_NONE;); }

VANTRO_NEW(lineStyleNew)
{
    // All arguments are optional. The colour starts as null and not as a colour, so that colorOr
    // can tell an omitted one and use black.
    VANTRO_GUARD(int pattern = 2; PyObject *color = nullptr; int width = 1;
                 Args(args, kwds, "|iOi", {"pattern", "color", "width"}).parse(&pattern, &color, &width);
                 return newValue(type, st::ShadowLineStyle::create(pattern, colorOr(color, Qt::black), width)););
}
// Pattern and width are passed through as codes, without conversion. By the rule in the method's
// text, 1.5 points is written as 1.5 * 10 + 10 = 25, while 1 means one pixel.
VANTRO_SGET(lsColor, st::ShadowLineStyle, qtColor(w.get_color()))
VANTRO_SSET(lsSetColor, st::ShadowLineStyle, w.set_color(colorOf(v)))
VANTRO_SGET(lsPattern, st::ShadowLineStyle, checked(PyLong_FromLong(w.get_pattern())))
VANTRO_SSET(lsSetPattern, st::ShadowLineStyle, w.set_pattern(intOf(v)))
VANTRO_SGET(lsWidth, st::ShadowLineStyle, checked(PyLong_FromLong(w.get_width())))
VANTRO_SSET(lsSetWidth, st::ShadowLineStyle, w.set_width(intOf(v)))
PyMethodDef lineStyleMethods[] = {{"get_color", lsColor, METH_NOARGS, "The colour."},
                                  {"set_color", lsSetColor, METH_O, "set_color(c)."},
                                  {"get_pattern", lsPattern, METH_NOARGS, "The pen pattern number."},
                                  {"set_pattern", lsSetPattern, METH_O, "set_pattern(p)."},
                                  {"get_width", lsWidth, METH_NOARGS, "The width code."},
                                  {"set_width", lsSetWidth, METH_O, "set_width(v): 0-7 pixels, 11-2047 points*10+10."},
                                  {nullptr, nullptr, 0, nullptr}};

VANTRO_NEW(fillStyleNew)
{
    // The default colour is transparent here, where a polygon style defaults to white.
    VANTRO_GUARD(int pattern = 2; PyObject *color = nullptr;
                 Args(args, kwds, "|iO", {"pattern", "color"}).parse(&pattern, &color);
                 return newValue(type, st::ShadowFillStyle::create(pattern, colorOr(color, Qt::transparent))););
}
VANTRO_SGET(fsColor, st::ShadowFillStyle, qtColor(w.get_color()))
VANTRO_SSET(fsSetColor, st::ShadowFillStyle, w.set_color(colorOf(v)))
VANTRO_SGET(fsBgColor, st::ShadowFillStyle, qtColor(w.get_bg_color()))
VANTRO_SSET(fsSetBgColor, st::ShadowFillStyle, w.set_bg_color(colorOf(v)))
VANTRO_SGET(fsPattern, st::ShadowFillStyle, checked(PyLong_FromLong(w.get_pattern())))
VANTRO_SSET(fsSetPattern, st::ShadowFillStyle, w.set_pattern(intOf(v)))
PyMethodDef fillStyleMethods[] = {{"get_color", fsColor, METH_NOARGS, "The colour."},
                                  {"set_color", fsSetColor, METH_O, "set_color(c)."},
                                  {"get_bg_color", fsBgColor, METH_NOARGS, "The background colour."},
                                  {"set_bg_color", fsSetBgColor, METH_O, "set_bg_color(c)."},
                                  {"get_pattern", fsPattern, METH_NOARGS, "The brush pattern number."},
                                  {"set_pattern", fsSetPattern, METH_O, "set_pattern(p)."},
                                  {nullptr, nullptr, 0, nullptr}};

VANTRO_NEW(polygonStyleNew)
{
    // Makes fill and border in one step. The pen takes only a pattern here; its colour and width
    // are set later through set_pen.
    VANTRO_GUARD(int pattern = 1; PyObject *color = nullptr; int penPattern = 1;
                 Args(args, kwds, "|iOi", {"pattern", "color", "pattern_pen"}).parse(&pattern, &color, &penPattern);
                 return newValue(type, st::ShadowPolygonStyle::create(pattern, colorOr(color, Qt::white), penPattern)););
}
// The border is wrapped without copying, so set_color on the returned line style changes the
// polygon's border. No border comes back as None through wrapStyle.
VANTRO_NOARGS(psBorder) { VANTRO_GUARD(return wrapStyle(st::ShadowPolygonStyle(heldStyle(self)).get_border());); }
VANTRO_NOARGS(psFill) { VANTRO_GUARD(return wrapStyle(st::ShadowPolygonStyle(heldStyle(self)).fill_native());); }
PyObject *psSetBrush(PyObject *self, PyObject *args, PyObject *kwds)
{
    // Changes the brush through a temporary wrapper and needs no write-back, unlike psSetPen: the
    // style object stays the same. An omitted background is transparent and not left at its former
    // colour.
    VANTRO_GUARD(int pattern = 1; PyObject *color = nullptr; PyObject *bg = nullptr;
                 Args(args, kwds, "|iOO", {"pattern", "color", "bgColor"}).parse(&pattern, &color, &bg);
                 st::ShadowPolygonStyle(heldStyle(self))
                     .set_brush(pattern, colorOr(color, Qt::white), colorOr(bg, Qt::transparent));
                 Py_RETURN_NONE;);
}
PyObject *psSetPen(PyObject *self, PyObject *args, PyObject *kwds)
{
    // The wrapper is a named, non-const local because set_pen may exchange the style it holds. The
    // pointer is then stored back in self; without that the new border would vanish with the
    // local. Other Python wrappers over the former object are not redirected.
    VANTRO_GUARD(int pattern = 2; PyObject *color = nullptr; int width = 1;
                 Args(args, kwds, "|iOi", {"pattern", "color", "width"}).parse(&pattern, &color, &width);
                 st::ShadowPolygonStyle wrapper(heldStyle(self));
                 wrapper.set_pen(pattern, colorOr(color, Qt::black), width);
                 // A fill alone becomes a new polygon style object.
                 *reinterpret_cast<SerializableObject *>(self)->value = wrapper.held();
                 Py_RETURN_NONE;);
}
PyMethodDef polygonStyleMethods[] = {
    {"get_border", psBorder, METH_NOARGS, "The border's line style, shared; None without a border."},
    {"get_fill", psFill, METH_NOARGS, "The area's fill style, shared."},
    {"set_brush", VANTRO_FN(psSetBrush), KW, "set_brush(pattern=1, color=Qt.white, bgColor=Qt.transparent)."},
    {"set_pen", VANTRO_FN(psSetPen), KW, "set_pen(pattern=2, color=Qt.black, width=1)."},
    {nullptr, nullptr, 0, nullptr}};

VANTRO_NEW(pointStyleNew)
{
    // Takes no arguments and starts from the library's default point style; specific symbols come
    // from the factories below.
    VANTRO_GUARD(Args(args, kwds, "", {}).parse(); return newValue(type, st::ShadowPointStyle::createDefault()););
}
PyObject *ptCompat(PyObject *, PyObject *args, PyObject *kwds)
{
    // The colour is required in the factories, so colorOf is used without a fallback. The result
    // is wrapped by its native class and not by the class the factory was called on.
    VANTRO_GUARD(int symbol = 0; PyObject *color = nullptr; int size = 0;
                 Args(args, kwds, "iOi", {"symbol", "color", "pointSize"}).parse(&symbol, &color, &size);
                 return wrapStyle(st::ShadowPointStyle::create_mi_compat(symbol, colorOf(color), size)););
}
PyObject *ptFont(PyObject *, PyObject *args, PyObject *kwds)
{
    // The outputs must follow the order of the format iOiUid exactly: symbol, colour, size, font
    // name, flags, rotation. The rotation is the only double among them.
    VANTRO_GUARD(int symbol = 0; PyObject *color = nullptr; int size = 0; PyObject *font = nullptr; int flags = 0;
                 double rotation = 0;
                 Args(args, kwds, "iOiUid", {"symbol", "color", "size", "fontname", "fontstyle", "rotation"})
                     .parse(&symbol, &color, &size, &font, &flags, &rotation);
                 return wrapStyle(st::ShadowPointStyle::create_mi_font(symbol, colorOf(color), size, toQString(font),
                                                                       flags, rotation)););
}
PyObject *ptPicture(PyObject *, PyObject *args, PyObject *kwds)
{
    // The file name is handed on as text; this function does not open the file itself.
    VANTRO_GUARD(PyObject *file = nullptr; PyObject *color = nullptr; int size = 0; int flags = 0;
                 Args(args, kwds, "UOii", {"filename", "color", "size", "customstyle"}).parse(&file, &color, &size, &flags);
                 return wrapStyle(st::ShadowPointStyle::create_mi_picture(toQString(file), colorOf(color), size, flags)););
}
PyMethodDef pointStyleMethods[] = {
    {"create_mi_compat", VANTRO_FN(ptCompat), SKW, "create_mi_compat(symbol, color, pointSize): a 3.0 symbol."},
    {"create_mi_font", VANTRO_FN(ptFont), SKW,
     "create_mi_font(symbol, color, size, fontname, fontstyle, rotation): a font symbol "
     "(flags 1 bold, 16 and 256 outlines, 32 shadow)."},
    {"create_mi_picture", VANTRO_FN(ptPicture), SKW,
     "create_mi_picture(filename, color, size, customstyle): a picture (1 background, 2 colour)."},
    {nullptr, nullptr, 0, nullptr}};

using norvia::render::Unit;
using norvia::render::UnitSize;

// The size may be stored in another unit, so it is converted to points first. The cast cuts off
// the fraction: 11.9 points reads as 11.
int heightPoints(const UnitSize &size) { return int(size.convertedTo(Unit::point()).height()); }

// The number Python sees is one less than the number the native style keeps: set_symbol(34) stores
// 35 and get_symbol gives 34 again. Both directions have to change together.
VANTRO_NGET(compatSymbol, norvia::Torvel3SymbolStyle, checked(PyLong_FromLong(s->symbol() - 1)))
VANTRO_NSET(compatSetSymbol, norvia::Torvel3SymbolStyle, s->setSymbol(intOf(v) + 1))
VANTRO_NGET(compatColor, norvia::Torvel3SymbolStyle, qtColor(s->color()))
VANTRO_NSET(compatSetColor, norvia::Torvel3SymbolStyle, s->setColor(colorOf(v)))
VANTRO_NGET(compatSize, norvia::Torvel3SymbolStyle, checked(PyLong_FromLong(s->pointSize())))
VANTRO_NSET(compatSetSize, norvia::Torvel3SymbolStyle, s->setPointSize(intOf(v)))
PyMethodDef compatMethods[] = {{"get_symbol", compatSymbol, METH_NOARGS, "The symbol as MAP files number it."},
                               {"set_symbol", compatSetSymbol, METH_O, "set_symbol(v)."},
                               {"get_color", compatColor, METH_NOARGS, "The colour."},
                               {"set_color", compatSetColor, METH_O, "set_color(c)."},
                               {"get_point_size", compatSize, METH_NOARGS, "The size in points."},
                               {"set_point_size", compatSetSize, METH_O, "set_point_size(v): kept within 1-240."},
                               {nullptr, nullptr, 0, nullptr}};

// Translates the outline type into the flag value used in Python: 1 gives 16, 2 gives 256 and any
// other type 0.
int outlineFlags(norvia::render::PointStyle::OutlineType type) { return type == 1 ? 16 : type == 2 ? 256 : 0; }

void setOutlineFlags(norvia::FontSymbolStyle &style, int value)
{
    // Bit 16 is tested first, so a value with both bits, 272, selects the black outline. Only an
    // exact 0 removes the outline; a value such as 1, with neither bit, leaves the style as it is.
    if (value & 16)
        style.setOutline(norvia::render::PointStyle::BlackOutline);
    else if (value & 256)
        style.setOutline(norvia::render::PointStyle::WhiteOutline);
    else if (value == 0)
        style.setOutline(norvia::render::PointStyle::NoOutline);
}

// Symbol numbers pass through a pair of library functions, one for each direction, so Python never
// sees the bare character. A size is written in points and read back through heightPoints, which
// cuts off fractions. The outline goes through the flag functions above.
VANTRO_NGET(fontSymbol, norvia::FontSymbolStyle,
            checked(PyLong_FromLong(st::ShadowPointStyle::fontSymbolNumber(s->symbol()))))
VANTRO_NSET(fontSetSymbol, norvia::FontSymbolStyle, s->setSymbol(st::ShadowPointStyle::fontSymbolChar(intOf(v))))
VANTRO_NGET(fontColor, norvia::FontSymbolStyle, qtColor(s->color()))
VANTRO_NSET(fontSetColor, norvia::FontSymbolStyle, s->setColor(colorOf(v)))
VANTRO_NGET(fontSize, norvia::FontSymbolStyle, checked(PyLong_FromLong(heightPoints(s->unitSize()))))
VANTRO_NSET(fontSetSize, norvia::FontSymbolStyle, s->setUnitSize(UnitSize(Unit::point(), intOf(v))))
VANTRO_NGET(fontName, norvia::FontSymbolStyle, fromQString(s->font().family()))
VANTRO_NSET(fontSetName, norvia::FontSymbolStyle, s->setFont(QFont(toQString(v))))
VANTRO_NGET(fontRotation, norvia::FontSymbolStyle, checked(PyFloat_FromDouble(s->rotation())))
VANTRO_NSET(fontSetRotation, norvia::FontSymbolStyle, s->setRotation(doubleOf(v)))
VANTRO_NGET(fontBold, norvia::FontSymbolStyle, fromBool(s->bold()))
VANTRO_NSET(fontSetBold, norvia::FontSymbolStyle, s->setBold(flagOf(v)))
VANTRO_NGET(fontShadow, norvia::FontSymbolStyle, fromBool(s->shadow()))
VANTRO_NSET(fontSetShadow, norvia::FontSymbolStyle, s->setShadow(flagOf(v)))
VANTRO_NGET(fontOutline, norvia::FontSymbolStyle, checked(PyLong_FromLong(outlineFlags(s->outline()))))
VANTRO_NSET(fontSetOutline, norvia::FontSymbolStyle, setOutlineFlags(*s, intOf(v)))
PyMethodDef fontMethods[] = {{"get_symbol", fontSymbol, METH_NOARGS, "The symbol number (character + 4096)."},
                             {"set_symbol", fontSetSymbol, METH_O, "set_symbol(v)."},
                             {"get_color", fontColor, METH_NOARGS, "The colour."},
                             {"set_color", fontSetColor, METH_O, "set_color(c)."},
                             {"get_point_size", fontSize, METH_NOARGS, "The size in points."},
                             {"set_point_size", fontSetSize, METH_O, "set_point_size(v)."},
                             {"get_font_name", fontName, METH_NOARGS, "The font family."},
                             {"set_font_name", fontSetName, METH_O, "set_font_name(n): that family, plain."},
                             {"rotation", fontRotation, METH_NOARGS, "The rotation in degrees."},
                             {"set_rotation", fontSetRotation, METH_O, "set_rotation(v)."},
                             {"get_bold", fontBold, METH_NOARGS, "Bold."},
                             {"set_bold", fontSetBold, METH_O, "set_bold(v)."},
                             {"get_shadow", fontShadow, METH_NOARGS, "Shadowed."},
                             {"set_shadow", fontSetShadow, METH_O, "set_shadow(v)."},
                             {"get_outline", fontOutline, METH_NOARGS, "16 or 256 for the two outlines, else 0."},
                             {"set_outline", fontSetOutline, METH_O, "set_outline(v): 16, 256 or 0; others change nothing."},
                             {nullptr, nullptr, 0, nullptr}};

// Sizes work as for font symbols: whole points in both directions. Background, colour use and
// actual size are independent switches, and flagOf accepts any object with a truth value for them.
VANTRO_NGET(picColor, norvia::PictureSymbolStyle, qtColor(s->color()))
VANTRO_NSET(picSetColor, norvia::PictureSymbolStyle, s->setColor(colorOf(v)))
VANTRO_NGET(picSize, norvia::PictureSymbolStyle, checked(PyLong_FromLong(heightPoints(s->unitSize()))))
VANTRO_NSET(picSetSize, norvia::PictureSymbolStyle, s->setUnitSize(UnitSize(Unit::point(), intOf(v))))
VANTRO_NGET(picFile, norvia::PictureSymbolStyle, fromQString(s->filename()))
VANTRO_NSET(picSetFile, norvia::PictureSymbolStyle, s->setFilename(toQString(v)))
VANTRO_NGET(picBackground, norvia::PictureSymbolStyle, fromBool(s->showBackground()))
VANTRO_NSET(picSetBackground, norvia::PictureSymbolStyle, s->setShowBackGround(flagOf(v)))
VANTRO_NGET(picApply, norvia::PictureSymbolStyle, fromBool(s->applyColor()))
VANTRO_NSET(picSetApply, norvia::PictureSymbolStyle, s->setApplyColor(flagOf(v)))
VANTRO_NGET(picActual, norvia::PictureSymbolStyle, fromBool(s->showActualSize()))
VANTRO_NSET(picSetActual, norvia::PictureSymbolStyle, s->setShowActualSize(flagOf(v)))
PyMethodDef pictureMethods[] = {{"get_color", picColor, METH_NOARGS, "The colour."},
                                {"set_color", picSetColor, METH_O, "set_color(c)."},
                                {"get_point_size", picSize, METH_NOARGS, "The size in points."},
                                {"set_point_size", picSetSize, METH_O, "set_point_size(v)."},
                                {"get_filename", picFile, METH_NOARGS, "The picture's file name."},
                                {"set_filename", picSetFile, METH_O, "set_filename(f)."},
                                {"get_show_background", picBackground, METH_NOARGS, "The background shows."},
                                {"set_show_background", picSetBackground, METH_O, "set_show_background(b)."},
                                {"get_apply_color", picApply, METH_NOARGS, "The colour is applied."},
                                {"set_apply_color", picSetApply, METH_O, "set_apply_color(v)."},
                                {"get_actual_size", picActual, METH_NOARGS, "Drawn at the picture's own size."},
                                {"set_actual_size", picSetActual, METH_O, "set_actual_size(v)."},
                                {nullptr, nullptr, 0, nullptr}};

VANTRO_NEW(textStyleNew)
{
    // All five arguments are required, so the starting values never reach the style. The colours
    // need no fallback for the same reason.
    VANTRO_GUARD(PyObject *font = nullptr; int size = 0; int flags = 0; PyObject *fore = nullptr; PyObject *back = nullptr;
                 Args(args, kwds, "UiiOO", {"fontname", "size", "style", "forecolor", "backcolor"})
                     .parse(&font, &size, &flags, &fore, &back);
                 return newValue(type, st::ShadowTextStyle::create(toQString(font), size, flags, colorOf(fore),
                                                                      colorOf(back))););
}
using TextStyle = norvia::OverrideTorvelTextStyle;
// Returns a reference into the style's data and not a copy, which is what lets the setters below
// change the style. It is valid only as long as the style lives, so callers keep their shared
// pointer for the whole statement.
norvia::render::TextRenderer &rendererOf(const std::shared_ptr<TextStyle> &s) { return s->data().textRendererRef(); }
// Bold is read as a weight above 57 on Qt 5's scale: normal (50) and medium (57) are not bold,
// demi-bold (63) and bold (75) are. Setting it writes 75 or 50, so a finer weight is lost. Italic
// counts oblique fonts too, but setting it always picks the italic or the normal style. The
// background and callout types are cut to 8 bits before the cast, so 257 arrives as 1.
VANTRO_NGET(tsFamily, TextStyle, fromQString(s->font().family()))
VANTRO_NSET(tsSetFamily, TextStyle, rendererOf(s).fontRef().setFamily(toQString(v)))
VANTRO_NGET(tsSize, TextStyle, checked(PyFloat_FromDouble(s->data().fontSize())))
VANTRO_NSET(tsSetSize, TextStyle, s->data().setFontSize(doubleOf(v)))
VANTRO_NGET(tsBold, TextStyle, fromBool(s->font().weight() > 57))
VANTRO_NSET(tsSetBold, TextStyle, rendererOf(s).fontRef().setWeight(flagOf(v) ? 75 : 50))
VANTRO_NGET(tsItalic, TextStyle, fromBool(s->font().style() != QFont::StyleNormal))
VANTRO_NSET(tsSetItalic, TextStyle,
            rendererOf(s).fontRef().setStyle(flagOf(v) ? QFont::StyleItalic : QFont::StyleNormal))
VANTRO_NGET(tsUnderline, TextStyle, fromBool(rendererOf(s).fontRef().underline()))
VANTRO_NSET(tsSetUnderline, TextStyle, rendererOf(s).fontRef().setUnderline(flagOf(v)))
VANTRO_NGET(tsCapital, TextStyle, fromBool(rendererOf(s).capital()))
VANTRO_NSET(tsSetCapital, TextStyle,
            rendererOf(s).fontRef().setCapitalization(flagOf(v) ? QFont::AllUppercase : QFont::MixedCase))
VANTRO_NGET(tsShadow, TextStyle, fromBool(rendererOf(s).hasShadow()))
VANTRO_NSET(tsSetShadow, TextStyle, rendererOf(s).enableShadow(flagOf(v)))
VANTRO_NGET(tsSpacing, TextStyle, fromBool(rendererOf(s).letterSpacing()))
VANTRO_NSET(tsSetSpacing, TextStyle, rendererOf(s).setLetterSpacing(flagOf(v)))
VANTRO_NGET(tsBgType, TextStyle, checked(PyLong_FromLong(int(rendererOf(s).textBackground()))))
VANTRO_NSET(tsSetBgType, TextStyle,
            rendererOf(s).setTextBackground(norvia::render::TextRenderer::BackgroundType(quint8(intOf(v)))))
VANTRO_NGET(tsColor, TextStyle, qtColor(rendererOf(s).color()))
VANTRO_NSET(tsSetColor, TextStyle, rendererOf(s).setColor(colorOf(v)))
VANTRO_NGET(tsBgColor, TextStyle, qtColor(rendererOf(s).backgroundColor()))
VANTRO_NSET(tsSetBgColor, TextStyle, rendererOf(s).setBackgroundColor(colorOf(v)))
VANTRO_NGET(tsCallout, TextStyle, checked(PyLong_FromLong(int(s->data().linePointer()))))
VANTRO_NSET(tsSetCallout, TextStyle,
            s->data().setLinePointer(norvia::render::Callout::EndType(quint8(intOf(v) & 0xFF))))
PyObject *tsLineStyle(PyObject *, PyObject *arg)
{
    // A static method: the text style comes as the argument. A style of another class gives None
    // and no error, because the typed pointer is tested directly and not through nativeStyle.
    VANTRO_GUARD(const ShadowStyle wrapper = styleArg(arg); const auto s = wrapper.innerObj_typed<TextStyle>();
                 if (!s) Py_RETURN_NONE; return wrapStyle(s->data().lineStyle()););
}
PyObject *tsSetLineStyle(PyObject *self, PyObject *arg)
{
    // The argument is examined first. A style that is not a line style ends the call without a
    // change, and even without looking at the class of self; an object that is no ShadowStyle at
    // all raises TypeError.
    VANTRO_GUARD(const auto line = std::dynamic_pointer_cast<norvia::render::LineStringStyle>(styleArg(arg).held());
                 if (!line) Py_RETURN_NONE; nativeStyle<TextStyle>(self)->data().setLineStyle(line); Py_RETURN_NONE;);
}
VANTRO_NOARGS(tsEffects)
{
    // Works on a copy of the renderer and fills a fresh Python object, so setting an attribute on
    // the result does not touch the style. The new object starts with all attributes False and
    // each is then overwritten. The names here must match those in the class text that init runs.
    // The Ref releases the object if an attribute cannot be set.
    VANTRO_GUARD(const auto s = nativeStyle<TextStyle>(self);
                 const norvia::render::TextRenderer renderer = s->data().textRenderer();
                 Ref effects(checked(PyObject_CallObject(effectsType, nullptr)));
                 const std::pair<const char *, bool> values[] = {
                     {"bold", s->font().weight() > 57}, {"italic", s->font().style() != QFont::StyleNormal},
                     {"shadow", renderer.hasShadow()}, {"spacing", renderer.letterSpacing()},
                     {"underline", s->font().underline()}, {"capital", renderer.capital()}};
                 for (const auto &value : values)
                     if (PyObject_SetAttrString(effects.get(), value.first, value.second ? Py_True : Py_False) < 0)
                         throw PythonError();
                 return effects.release(););
}
PyMethodDef textStyleMethods[] = {
    {"font_family", tsFamily, METH_NOARGS, "The font family."},
    {"set_font_family", tsSetFamily, METH_O, "set_font_family(v)."},
    {"font_size", tsSize, METH_NOARGS, "The font size in points."},
    {"set_font_size", tsSetSize, METH_O, "set_font_size(v)."},
    {"bold", tsBold, METH_NOARGS, "Bold."},
    {"set_bold", tsSetBold, METH_O, "set_bold(v)."},
    {"italic", tsItalic, METH_NOARGS, "Italic."},
    {"set_italic", tsSetItalic, METH_O, "set_italic(v)."},
    {"underline", tsUnderline, METH_NOARGS, "Underlined."},
    {"set_underline", tsSetUnderline, METH_O, "set_underline(v)."},
    {"capital", tsCapital, METH_NOARGS, "The renderer's capitals flag."},
    {"set_capital", tsSetCapital, METH_O, "set_capital(v): the font's capitalization."},
    {"shadow", tsShadow, METH_NOARGS, "Shadowed."},
    {"set_shadow", tsSetShadow, METH_O, "set_shadow(v)."},
    {"spacing", tsSpacing, METH_NOARGS, "Letters spaced."},
    {"set_spacing", tsSetSpacing, METH_O, "set_spacing(v)."},
    {"bg_type", tsBgType, METH_NOARGS, "The background type."},
    {"set_bg_type", tsSetBgType, METH_O, "set_bg_type(v)."},
    {"color", tsColor, METH_NOARGS, "The text colour."},
    {"set_color", tsSetColor, METH_O, "set_color(v)."},
    {"bg_color", tsBgColor, METH_NOARGS, "The background colour."},
    {"set_bg_color", tsSetBgColor, METH_O, "set_bg_color(v)."},
    {"get_callout", tsCallout, METH_NOARGS, "The callout's end type."},
    {"set_callout", tsSetCallout, METH_O, "set_callout(v): the low 8 bits."},
    {"get_lineStyle", tsLineStyle, METH_O | METH_STATIC, "get_lineStyle(s): the callout's line style or None."},
    {"set_lineStyle", tsSetLineStyle, METH_O, "set_lineStyle(v): a line style; anything else changes nothing."},
    {"effects", tsEffects, METH_NOARGS, "The on/off properties at once (a copy)."},
    {nullptr, nullptr, 0, nullptr}};

VANTRO_NEW(collectionStyleNew)
{
    // Starts without entries; the for_ methods fill them in.
    VANTRO_GUARD(Args(args, kwds, "", {}).parse();
                 return newValue(type, std::make_shared<norvia::render::CollectionStyle>()););
}
// The keys are named arrays and not literals because a string literal cannot be a template
// argument, while an array with static storage can. Each key is shared by one getter and one
// setter, which keeps the two on the same entry.
constexpr char pointKey[] = "Point";
constexpr char lineKey[] = "Linear";
constexpr char polygonKey[] = "Polygonal";
constexpr char textKey[] = "Text";
template <const char *Key>
PyObject *csEntry(PyObject *self, PyObject *)
{
    // Each key makes its own function, so the method table needs no argument to tell the entries
    // apart. A missing entry turns into None in wrapStyle.
    VANTRO_GUARD(return wrapStyle(nativeStyle<norvia::render::CollectionStyle>(self)->style(QString::fromLatin1(Key))););
}
template <const char *Key>
PyObject *csSet(PyObject *self, PyObject *arg)
{
    // self is checked first, then the argument, so nothing is stored unless both are right. The
    // style's class is not compared with the key.
    VANTRO_GUARD(const auto collection = nativeStyle<norvia::render::CollectionStyle>(self);
                 collection->setStyle(QString::fromLatin1(Key), styleArg(arg).held()); Py_RETURN_NONE;);
}
PyObject *csStyle(PyObject *self, PyObject *g)
{
    // Passes the geometry itself, so the collection style chooses the entry. inner() is used and
    // not held(), so an empty geometry raises here.
    VANTRO_GUARD(return wrapStyle(nativeStyle<norvia::render::CollectionStyle>(self)->style(geometryArg(g).inner())););
}
PyMethodDef collectionStyleMethods[] = {
    {"point", csEntry<pointKey>, METH_NOARGS, "The style of points, or None."},
    {"line", csEntry<lineKey>, METH_NOARGS, "The style of lines, or None."},
    {"polygon", csEntry<polygonKey>, METH_NOARGS, "The style of areas, or None."},
    {"text", csEntry<textKey>, METH_NOARGS, "The style of texts, or None."},
    {"style", csStyle, METH_O, "style(geom): the entry for the geometry's class."},
    {"for_point", csSet<pointKey>, METH_O, "for_point(s)."},
    {"for_line", csSet<lineKey>, METH_O, "for_line(s)."},
    {"for_polygon", csSet<polygonKey>, METH_O, "for_polygon(s)."},
    {"for_text", csSet<textKey>, METH_O, "for_text(s)."},
    {nullptr, nullptr, 0, nullptr}};

PyObject *noConstructor(PyTypeObject *type, PyObject *, PyObject *)
{
    // The three symbol classes would otherwise inherit pointStyleNew and could wrap the default
    // point style under a class whose methods expect another. The error is set directly and null
    // returned; no guard is needed, as nothing here throws.
    PyErr_Format(PyExc_TypeError, "%s objects come from ShadowPointStyle's factories", type->tp_name);
    return nullptr;
}

// The size of -1 tells Python that the module keeps its state in C++ globals, so it cannot be set
// up separately for each sub-interpreter.
PyModuleDef moduleDef = {PyModuleDef_HEAD_INIT, "vantro.qel_core_geometry",
                         "Geometries of every kind and styles.", -1, nullptr, nullptr, nullptr, nullptr, nullptr};

// One row of the tables in init.
struct KindSpec
{
    const char *name;
    // The name of a class already in the module, so rows must be ordered with bases first.
    const char *base;
    // Must point to an array with static storage that ends in a null entry, because the type goes
    // on using it.
    PyMethodDef *methods;
    // A tp_new function stored as void *, the form in which type slots take functions. Nothing
    // checks its signature, so it must be one declared with VANTRO_NEW or written to match.
    void *constructor;
};

// One class per kind, derived from the module's class named as its base.
void addKinds(PyObject *module, const KindSpec *kinds, size_t count)
{
    // The three lists keep the name, slots and spec of each class for the life of the process,
    // since a type may go on pointing at the name given in its spec. They store pointers, so the
    // strings and arrays stay at their addresses when a list grows in a later turn or in the
    // second call for the styles.
    static std::vector<std::unique_ptr<std::string>> names;
    static std::vector<std::unique_ptr<PyType_Slot[]>> kindSlots;
    static std::vector<std::unique_ptr<PyType_Spec>> specs;
    for (size_t i = 0; i < count; ++i) {
        const KindSpec &kind = kinds[i];
        names.push_back(std::make_unique<std::string>(std::string("vantro.qel_core_geometry.") + kind.name));
        // Three slots: the methods, the constructor and the zero entry that ends the list. Repr,
        // truth test and dealloc are left out, so they come from the base.
        kindSlots.emplace_back(
            new PyType_Slot[3]{{Py_tp_methods, kind.methods}, {Py_tp_new, kind.constructor}, {0, nullptr}});
        // All kinds have the size of SerializableObject, the same as their bases; Python would
        // refuse a smaller one. BASETYPE is set because some kinds are bases of others, as
        // ShadowCollection is of ShadowMultiPoint.
        specs.push_back(std::make_unique<PyType_Spec>(PyType_Spec{names.back()->c_str(), int(sizeof(SerializableObject)),
                                                                  0, Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE,
                                                                  kindSlots.back().get()}));
        // Looks the base up in the module, where the earlier turns of this loop have put their
        // classes. A row placed before its base fails here with an AttributeError.
        Ref base(checked(PyObject_GetAttrString(module, kind.base)));
        addType(module, kind.name, makeType(*specs.back(), base.get()));
    }
}

} // namespace

} // namespace vantro

PyMODINIT_FUNC PyInit_qel_core_geometry()
{
    using namespace vantro;
    // The Ref owns the module until the end, so an early return after a failure releases it
    // together with the classes added so far.
    Ref module(PyModule_Create(&moduleDef));
    if (!module)
        return nullptr;
    try {
        PyObject *base = reinterpret_cast<PyObject *>(serializableType());
        // The global is set before the kinds are made, since they derive from it and all argument
        // checks compare against it.
        geometryType = makeType(geometrySpec, base);
        addType(module.get(), "ShadowGeometry", geometryType);
        // Order matters: ShadowCollection comes before the three typed collections and
        // ShadowRectangle before ShadowRoundRectangle, because addKinds resolves the base of a row
        // at once.
        static const KindSpec kinds[] = {
            {"ShadowPoint", "ShadowGeometry", pointMethods, reinterpret_cast<void *>(pointNew)},
            {"ShadowLine", "ShadowGeometry", lineMethods, reinterpret_cast<void *>(lineNew)},
            {"ShadowLineString", "ShadowGeometry", lineStringMethods, reinterpret_cast<void *>(lineStringNew)},
            {"ShadowPolygon", "ShadowGeometry", polygonMethods, reinterpret_cast<void *>(polygonNew)},
            {"ShadowCollection", "ShadowGeometry", collectionMethods,
             reinterpret_cast<void *>(collectionNew<ng::MultiGeometryImpl>)},
            {"ShadowMultiPoint", "ShadowCollection", multiPointMethods,
             reinterpret_cast<void *>(collectionNew<ng::MultiPointImpl>)},
            {"ShadowMultiLineString", "ShadowCollection", multiLineMethods,
             reinterpret_cast<void *>(collectionNew<ng::MultiLineStringImpl>)},
            {"ShadowMultiPolygon", "ShadowCollection", multiPolygonMethods,
             reinterpret_cast<void *>(collectionNew<ng::MultiPolygonImpl>)},
            {"ShadowRectangle", "ShadowGeometry", rectangleMethods, reinterpret_cast<void *>(rectangleNew)},
            {"ShadowRoundRectangle", "ShadowRectangle", roundRectangleMethods,
             reinterpret_cast<void *>(roundRectangleNew)},
            {"ShadowEllipse", "ShadowGeometry", ellipseMethods, reinterpret_cast<void *>(ellipseNew)},
            {"ShadowArc", "ShadowGeometry", arcMethods, reinterpret_cast<void *>(arcNew)},
            {"ShadowText", "ShadowGeometry", textMethods, reinterpret_cast<void *>(textNew)},
        };
        addKinds(module.get(), kinds, std::size(kinds));
        // Rings and point lists are made without the serializable base: they are views into a
        // geometry and not values of their own, so they cannot be passed where a geometry is
        // expected.
        ringType = makeType(ringSpec);
        addType(module.get(), "ShadowLinearRing", ringType);
        pointsType = makeType(pointsSpec);
        addType(module.get(), "ShadowPointsLS", pointsType);
        styleType = makeType(styleSpec, base);
        addType(module.get(), "ShadowStyle", styleType);
        // ShadowPointStyle has to come before its three symbol classes, which derive from it.
        // These three use noConstructor, so they are made only by wrapping an existing style.
        static const KindSpec styleKinds[] = {
            {"ShadowLineStyle", "ShadowStyle", lineStyleMethods, reinterpret_cast<void *>(lineStyleNew)},
            {"ShadowFillStyle", "ShadowStyle", fillStyleMethods, reinterpret_cast<void *>(fillStyleNew)},
            {"ShadowPolygonStyle", "ShadowStyle", polygonStyleMethods, reinterpret_cast<void *>(polygonStyleNew)},
            {"ShadowPointStyle", "ShadowStyle", pointStyleMethods, reinterpret_cast<void *>(pointStyleNew)},
            {"ShadowPointCompatStyle", "ShadowPointStyle", compatMethods, reinterpret_cast<void *>(noConstructor)},
            {"ShadowPointFontStyle", "ShadowPointStyle", fontMethods, reinterpret_cast<void *>(noConstructor)},
            {"ShadowPointPictureStyle", "ShadowPointStyle", pictureMethods, reinterpret_cast<void *>(noConstructor)},
            {"ShadowTextStyle", "ShadowStyle", textStyleMethods, reinterpret_cast<void *>(textStyleNew)},
            {"ShadowCollectionStyle", "ShadowStyle", collectionStyleMethods,
             reinterpret_cast<void *>(collectionStyleNew)},
        };
        addKinds(module.get(), styleKinds, std::size(styleKinds));
        // Runs a small class definition with the module's dictionary as both globals and locals,
        // so the class lands in the module as an attribute. The result of the run is just None;
        // the Ref exists to release it.
        Ref effectsClass(checked(PyRun_String(
            "class ShadowTextStyleEffects:\n"
            "    \"\"\"The on/off properties of a text style: a copy.\"\"\"\n"
            "    def __init__(self):\n"
            "        self.bold = self.italic = self.shadow = self.spacing = self.underline = self.capital = False\n",
            Py_file_input, PyModule_GetDict(module.get()), PyModule_GetDict(module.get()))));
        // Takes a reference of its own, so tsEffects still works if a script removes or replaces
        // the name in the module.
        effectsType = checked(PyObject_GetAttrString(module.get(), "ShadowTextStyleEffects"));

        Ref enumModule(checked(PyImport_ImportModule("enum")));
        // The names and numbers go in as a list of pairs, a form IntEnum accepts for its members.
        // The numbers must equal those of the native type(), because gType looks members up by
        // them.
        Ref members(checked(Py_BuildValue(
            "[(si)(si)(si)(si)(si)(si)(si)(si)(si)(si)(si)(si)(si)(si)]", "Unknown", 0, "Point", 1, "Line", 2,
            "LineString", 3, "Polygon", 4, "MultiPoint", 5, "MultiLineString", 6, "MultiPolygon", 7,
            "GeometryCollection", 8, "Arc", 9, "Ellipse", 10, "Rectangle", 11, "RoundedRectangle", 12, "Text", 13)));
        typeEnum = checked(PyObject_CallMethod(enumModule.get(), "IntEnum", "sO", "Type", members.get()));
        Ref moduleName(fromQString(QStringLiteral("vantro.qel_core_geometry")));
        // An enum made by a call guesses its module from the calling Python frame, which here is
        // whatever code runs the import. Setting the name makes the enum report this module, which
        // pickling relies on.
        PyObject_SetAttrString(typeEnum, "__module__", moduleName.get());
        // PyModule_AddObject takes over one reference when it succeeds. The extra one keeps the
        // global valid independently of the module.
        Py_INCREF(typeEnum);
        if (PyModule_AddObject(module.get(), "Type", typeEnum) < 0)
            throw PythonError();
    } catch (const PythonError &) {
        // The Python error is already set when this exception arrives, so returning null is enough
        // for the import to fail with it.
        return nullptr;
    }
    // Gives the reference to the importer; without release() the Ref would drop it on return and
    // the caller would receive a freed module.
    return module.release();
}
