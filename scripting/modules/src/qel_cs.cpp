// vantro.qel_cs: coordinate systems, their factory, transformations, MGRS.

#include "CsApi.h"

#include <norvia/cs/Mgrs.h>
#include <norvia/cs/OrvexFactory.h>
#include <norvia/cs/api/ShadowCoordSystem.h>

using norvia::cs::api::ShadowCoordinateTransformer;
using norvia::cs::api::ShadowCoordSystem;
using norvia::cs::api::ShadowOrvexFactory;

namespace vantro {

namespace {

// PyInit_qel_cs fills these pointers once, before any Python code can reach the module. Each
// wrapper and type check below reads them, so nothing here may create or test an object before
// that function has run.
PyTypeObject *systemType = nullptr;
PyTypeObject *factoryType = nullptr;
PyTypeObject *transformerType = nullptr;
PyTypeObject *mgrsType = nullptr;

using TransformerHolder = std::unique_ptr<ShadowCoordinateTransformer>;

// Checks an argument that comes from Python before its holder is read. On a wrong type the Python
// error is set first and PythonError is thrown to say so, so a caller must sit inside guarded or
// catch it. The reference points into the Python object and is valid only while that object lives.
const ShadowCoordSystem &systemOf(PyObject *object)
{
    if (!PyObject_TypeCheck(object, systemType)) {
        PyErr_Format(PyExc_TypeError, "Expected a ShadowCoordSystem, got %s", Py_TYPE(object)->tp_name);
        throw PythonError();
    }
    return held<ShadowCoordSystem>(object);
}

PyObject *wrapSystem(const ShadowCoordSystem &system)
{
    return makeHolder(systemType, system);
}

// Entry for other modules through the CsApi table. Unlike wrapSystem it brings its own guarded, as
// its caller may have no such layer around it.
PyObject *wrapCoordSystem(const std::shared_ptr<norvia::cs::CoordSystem> &system)
{
    return guarded([&] { return wrapSystem(ShadowCoordSystem(system)); });
}

QVector<QPointF> pointsOf(PyObject *object)
{
    // PySequence_Fast hands back a list or tuple argument itself, with a new reference, and turns
    // other iterables into a list. Ref drops that reference even when pointOf throws halfway. The
    // items are borrowed from the sequence, so it has to outlive the loop.
    Ref sequence(checked(PySequence_Fast(object, "Expected a list of points")));
    QVector<QPointF> points;
    for (Py_ssize_t i = 0; i < PySequence_Fast_GET_SIZE(sequence.get()); ++i)
        points.append(pointOf(PySequence_Fast_GET_ITEM(sequence.get(), i)));
    return points;
}

PyObject *fromPoints(const QVector<QPointF> &points)
{
    // PyList_New leaves the slots null and PyList_SET_ITEM gives the list ownership of each new
    // point. Should fromPoint throw, Ref frees the partly filled list, which CPython allows with
    // null slots. release() then passes the one reference to the caller.
    Ref result(checked(PyList_New(points.size())));
    for (int i = 0; i < points.size(); ++i)
        PyList_SET_ITEM(result.get(), i, fromPoint(points[i]));
    return result.release();
}

// A point (x, y), a rectangle (x, y, w, h) or a list of points, each
// converted by the matching overload; the result has the argument's form.
template <class Convert>
PyObject *convertAny(PyObject *argument, Convert &&convert)
{
    // The list test has to come first: a list of four points also has length 4 and would otherwise
    // be read as a rectangle. So [(0, 0), (1, 0), (1, 1), (0, 1)] gives four points, while the
    // tuple (0, 0, 1, 1) gives a rectangle. The consequence is that a rectangle written as a list
    // of four numbers is taken for points.
    if (PyList_Check(argument))
        return fromPoints(convert(pointsOf(argument)));
    if (PySequence_Check(argument) && PySequence_Size(argument) == 4)
        return fromRect(convert(rectOf(argument)));
    // Handles rectangle objects that are not sequences; they are told from point objects by having
    // a "width" attribute. Whatever matches none of the tests falls through to pointOf.
    if (!PySequence_Check(argument) && PyObject_HasAttrString(argument, "width"))
        return fromRect(convert(rectOf(argument)));
    return fromPoint(convert(pointOf(argument)));
}

// ---- ShadowCoordSystem

PyObject *systemNew(PyTypeObject *type, PyObject *args, PyObject *)
{
    if (!PyArg_ParseTuple(args, ""))
        return nullptr;
    return guarded([&] { return makeHolder(type, ShadowCoordSystem()); });
}

// Runs one const getter of the held system and converts its result. Because wrap is a plain
// function pointer that takes exactly Result by value, wrapBool, wrapText and wrapRect exist to
// fit it; PyBool_FromLong, for one, takes a long and could not be passed directly. Naming Result
// at the call fixes which signature of the getter is meant.
template <class Result>
PyObject *systemCall(PyObject *self, Result (ShadowCoordSystem::*call)() const, PyObject *(*wrap)(Result))
{
    return guarded([&] { return wrap((held<ShadowCoordSystem>(self).*call)()); });
}

PyObject *wrapBool(bool value)
{
    return PyBool_FromLong(value);
}

PyObject *wrapText(QString text)
{
    return fromQString(text);
}

PyObject *wrapRect(QRectF rect)
{
    return fromRect(rect);
}

// ---- units: values of the default factory's catalogue

PyTypeObject *unitType = nullptr;
// Both derive from unitType and hold the same C++ type, LinearUnit. The split into linear and area
// exists on the Python side, where it decides which static constructors a class offers.
PyTypeObject *linearUnitType = nullptr;
PyTypeObject *areaUnitType = nullptr;

using norvia::cs::LinearUnit;

// The unit itself decides the Python class through isArea(), so callers need not know which kind
// they pass on.
PyObject *wrapUnit(const LinearUnit &unit)
{
    return makeHolder(unit.isArea() ? areaUnitType : linearUnitType, unit);
}

// Tests against the base type, so linear and area units both pass. The error contract is that of
// systemOf: Python error set, then PythonError thrown.
const LinearUnit &unitOf(PyObject *object)
{
    if (!PyObject_TypeCheck(object, unitType)) {
        PyErr_Format(PyExc_TypeError, "Expected a ShadowUnit, got %s", Py_TYPE(object)->tp_name);
        throw PythonError();
    }
    return held<LinearUnit>(object);
}

// Turns a missing default factory into an exception with a hint, so the unit constructors fail
// with a message instead of going through a null pointer. In their one-line calls the returned
// shared_ptr is a temporary that lasts until wrapUnit has finished, which keeps the factory alive
// while its unit is being wrapped.
std::shared_ptr<norvia::cs::OrvexFactory> defaultFactory()
{
    const auto factory = norvia::cs::OrvexFactory::defaultOrvexFactory();
    if (!factory)
        throw std::runtime_error("No coordinate-system factory: ShadowGui.create() makes one");
    return factory;
}

// A PyMethodDef entry carries no user data, so the code is a template argument and every catalogue
// entry gets a C function of its own. For example "meter" is linearUnit<7>, which calls unitById
// with code 7. The unused first parameter is there because static methods keep the same C
// signature.
template <int Code>
PyObject *linearUnit(PyObject *, PyObject *)
{
    return guarded([&] { return wrapUnit(defaultFactory()->unitById(LinearUnit::MIUnitCode(Code))); });
}

// The counterpart of linearUnit for areas; it differs in asking the factory's separate lookup,
// areaUnitById.
template <int Code>
PyObject *areaUnit(PyObject *, PyObject *)
{
    return guarded([&] { return wrapUnit(defaultFactory()->areaUnitById(LinearUnit::MIUnitCode(Code))); });
}

PyObject *unitName(PyObject *self, PyObject *)
{
    return guarded([&] { return fromQString(held<LinearUnit>(self).name()); });
}

PyObject *unitLocalizedName(PyObject *self, PyObject *)
{
    return guarded([&] { return fromQString(held<LinearUnit>(self).localizedName()); });
}

PyObject *unitDescription(PyObject *self, PyObject *)
{
    return guarded([&] { return fromQString(held<LinearUnit>(self).description()); });
}

// conversion(): its size in metres (square metres, degrees); conversion(other): how many others make one.
PyObject *unitConversion(PyObject *self, PyObject *args)
{
    return guarded([&] {
        PyObject *other = nullptr;
        if (!PyArg_ParseTuple(args, "|O", &other))
            throw PythonError();
        // Both sizes are in the same base unit, so their quotient is the number of other units in
        // one of these. With a kilometre of 1000 m and a metre of 1 m, kilometer.conversion(meter)
        // is 1000 / 1 = 1000, and the reverse is 1 / 1000 = 0.001. Without an argument, other
        // stays null and the size itself is returned.
        const double own = held<LinearUnit>(self).conversion();
        return checked(PyFloat_FromDouble(other ? own / unitOf(other).conversion() : own));
    });
}

PyObject *unitCode(PyObject *self, PyObject *)
{
    return PyLong_FromLong(held<LinearUnit>(self).unitCode());
}

PyObject *unitRepr(PyObject *self)
{
    return guarded([&] {
        // The two-argument arg() replaces both markers in a single pass, so a percent sign inside
        // a unit's name is not taken for another marker. The type name comes from the object, so a
        // linear and an area unit print differently through this one function.
        return fromQString(QStringLiteral("<%1 '%2'>").arg(QString::fromUtf8(Py_TYPE(self)->tp_name),
                                                          held<LinearUnit>(self).name()));
    });
}

PyMethodDef unitMethods[] = {
    {"name", unitName, METH_NOARGS, "The catalogue's short name."},
    {"localized_name", unitLocalizedName, METH_NOARGS, "The name in the interface's language."},
    {"description", unitDescription, METH_NOARGS, "The long description."},
    {"conversion", unitConversion, METH_VARARGS,
     "conversion(): metres (square metres, degrees) in one unit; conversion(unit): units in one of these."},
    {"unitCode", unitCode, METH_NOARGS, "The TAB family's code; -1 for none."},
    {nullptr, nullptr, 0, nullptr}};
// The linear and area types add nothing but static constructors. Printing, the instance methods
// and the destruction of the held LinearUnit all come to them from these slots of the base.
PyType_Slot unitSlots[] = {{Py_tp_dealloc, reinterpret_cast<void *>(deallocHolder<LinearUnit>)},
                           {Py_tp_methods, unitMethods},
                           {Py_tp_repr, reinterpret_cast<void *>(unitRepr)},
                           {0, nullptr}};
// Py_TPFLAGS_BASETYPE is required here: without it CPython refuses to create the linear and area
// types on top of this one. The size must stay that of Holder<LinearUnit>, matching the
// deallocHolder<LinearUnit> slot.
PyType_Spec unitSpec = {"vantro.qel_cs.ShadowUnit", sizeof(Holder<LinearUnit>), 0,
                        Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE, unitSlots};

// The code is used twice, as template argument and, through #code, as text in the docstring:
// VANTRO_UNIT("meter", 7, linearUnit) registers linearUnit<7> with the text "The unit of code 7."
// It must therefore be written as a literal for the docstring to show a number.
#define VANTRO_UNIT(name, code, kind) {name, kind<code>, METH_NOARGS | METH_STATIC, "The unit of code " #code "."}
PyMethodDef linearUnitMethods[] = {
    VANTRO_UNIT("mile", 0, linearUnit),       VANTRO_UNIT("kilometer", 1, linearUnit),
    VANTRO_UNIT("inch", 2, linearUnit),       VANTRO_UNIT("foot", 3, linearUnit),
    VANTRO_UNIT("yard", 4, linearUnit),       VANTRO_UNIT("millimeter", 5, linearUnit),
    VANTRO_UNIT("centimeter", 6, linearUnit), VANTRO_UNIT("meter", 7, linearUnit),
    VANTRO_UNIT("usFoot", 8, linearUnit),     VANTRO_UNIT("nautical_mile", 9, linearUnit),
    VANTRO_UNIT("degree", 13, linearUnit),    VANTRO_UNIT("link", 30, linearUnit),
    VANTRO_UNIT("chain", 31, linearUnit),     VANTRO_UNIT("rod", 32, linearUnit),
    {nullptr, nullptr, 0, nullptr}};
// Linear and area codes come from one numbering, and no code stands in both tables. An entry added
// here must use areaUnit as its kind, since that selects the area lookup.
PyMethodDef areaUnitMethods[] = {
    VANTRO_UNIT("sq_mile", 14, areaUnit),       VANTRO_UNIT("sq_kilometer", 15, areaUnit),
    VANTRO_UNIT("sq_inch", 16, areaUnit),       VANTRO_UNIT("sq_foot", 17, areaUnit),
    VANTRO_UNIT("sq_yard", 18, areaUnit),       VANTRO_UNIT("sq_millimeter", 19, areaUnit),
    VANTRO_UNIT("sq_centimeter", 20, areaUnit), VANTRO_UNIT("sq_meter", 21, areaUnit),
    VANTRO_UNIT("sq_usFoot", 22, areaUnit),     VANTRO_UNIT("sq_nautical_mile", 23, areaUnit),
    VANTRO_UNIT("acre", 28, areaUnit),          VANTRO_UNIT("hectare", 29, areaUnit),
    VANTRO_UNIT("sq_link", 33, areaUnit),       VANTRO_UNIT("sq_chain", 34, areaUnit),
    VANTRO_UNIT("sq_rod", 35, areaUnit),        VANTRO_UNIT("perch", 36, areaUnit),
    VANTRO_UNIT("rood", 37, areaUnit),
    {nullptr, nullptr, 0, nullptr}};
#undef VANTRO_UNIT

PyType_Slot linearUnitSlots[] = {{Py_tp_methods, linearUnitMethods}, {0, nullptr}};
// No Py_TPFLAGS_BASETYPE, so Python code cannot subclass it. The instance size has to equal the
// base's, as both kinds are stored in a Holder<LinearUnit>.
PyType_Spec linearUnitSpec = {"vantro.qel_cs.ShadowLinearUnit", sizeof(Holder<LinearUnit>), 0, Py_TPFLAGS_DEFAULT,
                              linearUnitSlots};
PyType_Slot areaUnitSlots[] = {{Py_tp_methods, areaUnitMethods}, {0, nullptr}};
PyType_Spec areaUnitSpec = {"vantro.qel_cs.ShadowAreaUnit", sizeof(Holder<LinearUnit>), 0, Py_TPFLAGS_DEFAULT,
                            areaUnitSlots};

PyObject *systemUnit(PyObject *self, PyObject *)
{
    return guarded([&] { return wrapUnit(held<ShadowCoordSystem>(self).innerObject()->unit()); });
}

PyObject *systemIsEmpty(PyObject *self, PyObject *)
{
    return PyBool_FromLong(held<ShadowCoordSystem>(self).isEmpty());
}

PyObject *systemName(PyObject *self, PyObject *)
{
    return systemCall<QString>(self, &ShadowCoordSystem::name, wrapText);
}

PyObject *systemDescription(PyObject *self, PyObject *)
{
    return systemCall<QString>(self, &ShadowCoordSystem::description, wrapText);
}

PyObject *systemGetStr(PyObject *self, PyObject *)
{
    return systemCall<QString>(self, &ShadowCoordSystem::get_str, wrapText);
}

PyObject *systemRect(PyObject *self, PyObject *)
{
    return systemCall<QRectF>(self, &ShadowCoordSystem::rect, wrapRect);
}

PyObject *systemSetRect(PyObject *self, PyObject *rect)
{
    return guarded([&] {
        held<ShadowCoordSystem>(self).setRect(rectOf(rect));
        Py_RETURN_NONE;
    });
}

PyObject *systemIsLatLon(PyObject *self, PyObject *)
{
    return systemCall<bool>(self, &ShadowCoordSystem::is_lat_lon, wrapBool);
}

PyObject *systemIsNonEarth(PyObject *self, PyObject *)
{
    return systemCall<bool>(self, &ShadowCoordSystem::is_non_earth, wrapBool);
}

PyObject *systemIsEqual(PyObject *self, PyObject *other)
{
    // An argument that is not a ShadowCoordSystem raises a TypeError from systemOf; it does not
    // compare as False.
    return guarded([&] { return PyBool_FromLong(held<ShadowCoordSystem>(self).isEqual(systemOf(other))); });
}

PyObject *systemToDegree(PyObject *self, PyObject *argument)
{
    return guarded([&] {
        const ShadowCoordSystem &system = held<ShadowCoordSystem>(self);
        // The generic lambda is instantiated for a point, a rectangle and a vector of points, so
        // overload resolution on to_degree picks the conversion for each form. A new form in
        // convertAny would need an overload in to_degree, from_degree and transform alike.
        return convertAny(argument, [&](const auto &value) { return system.to_degree(value); });
    });
}

PyObject *systemFromDegree(PyObject *self, PyObject *argument)
{
    return guarded([&] {
        const ShadowCoordSystem &system = held<ShadowCoordSystem>(self);
        return convertAny(argument, [&](const auto &value) { return system.from_degree(value); });
    });
}

PyMethodDef systemMethods[] = {
    {"isEmpty", systemIsEmpty, METH_NOARGS, "Whether the wrapper holds no system."},
    {"unit", systemUnit, METH_NOARGS, "The unit of the system's coordinates (a ShadowLinearUnit)."},
    {"name", systemName, METH_NOARGS, "The system's description."},
    {"description", systemDescription, METH_NOARGS, "The system's description."},
    {"get_str", systemGetStr, METH_NOARGS, "The tagged string of the system."},
    {"rect", systemRect, METH_NOARGS, "The system's bounds (x, y, width, height)."},
    {"setRect", systemSetRect, METH_O, "Sets the bounds of the shared system."},
    {"is_lat_lon", systemIsLatLon, METH_NOARGS, "Whether the system is geographic."},
    {"is_non_earth", systemIsNonEarth, METH_NOARGS, "Whether the system is a non-earth one."},
    {"isEqual", systemIsEqual, METH_O, "Equal definitions and bounds."},
    {"to_degree", systemToDegree, METH_O, "A point, rectangle or list of points in degrees."},
    {"from_degree", systemFromDegree, METH_O, "A point, rectangle or list of points from degrees."},
    {nullptr, nullptr, 0, nullptr}};

// With Py_tp_new given, Python can create a system directly, without arguments; systems with a
// definition come from the factory's methods or from other modules through the CsApi table.
PyType_Slot systemSlots[] = {{Py_tp_new, reinterpret_cast<void *>(systemNew)},
                             {Py_tp_dealloc, reinterpret_cast<void *>(deallocHolder<ShadowCoordSystem>)},
                             {Py_tp_methods, systemMethods},
                             {0, nullptr}};
PyType_Spec systemSpec = {"vantro.qel_cs.ShadowCoordSystem", sizeof(Holder<ShadowCoordSystem>), 0,
                          Py_TPFLAGS_DEFAULT, systemSlots};

// ---- ShadowOrvexFactory

const ShadowOrvexFactory &factoryOf(PyObject *self)
{
    // No type check is needed for self: CPython's method descriptor has already verified it before
    // the function is entered. Arguments have no such guarantee, which is why they go through
    // systemOf or unitOf.
    return held<ShadowOrvexFactory>(self);
}

PyObject *factoryFromEpsg(PyObject *self, PyObject *code)
{
    return guarded([&] {
        const long value = PyLong_AsLong(code);
        // -1 is both a possible value and PyLong_AsLong's sign of failure, so PyErr_Occurred has
        // to tell them apart. A code of -1 is passed on to the factory, whereas a string ends here
        // with the TypeError already set.
        if (value == -1 && PyErr_Occurred())
            throw PythonError();
        return wrapSystem(factoryOf(self).fromEpsg(int(value)));
    });
}

PyObject *factoryFromSrid(PyObject *self, PyObject *code)
{
    return guarded([&] {
        const long value = PyLong_AsLong(code);
        if (value == -1 && PyErr_Occurred())
            throw PythonError();
        return wrapSystem(factoryOf(self).fromSrid(int(value)));
    });
}

// The member function is a template argument, so each text format yields a separate function with
// the plain C signature that the method table needs. A further reader of this shape takes one line
// in factoryMethods. factoryToText does the same for the opposite direction.
template <ShadowCoordSystem (ShadowOrvexFactory::*Build)(const QString &) const>
PyObject *factoryFromText(PyObject *self, PyObject *text)
{
    return guarded([&] { return wrapSystem((factoryOf(self).*Build)(toQString(text))); });
}

PyObject *factoryCurrent(PyObject *self, PyObject *)
{
    return guarded([&] { return wrapSystem(factoryOf(self).current_cs()); });
}

PyObject *factorySetCurrent(PyObject *self, PyObject *system)
{
    return guarded([&] {
        // Uses held directly because factoryOf returns a const reference and this call changes the
        // factory.
        held<ShadowOrvexFactory>(self).set_current_cs(systemOf(system));
        Py_RETURN_NONE;
    });
}

PyObject *factoryToEpsg(PyObject *self, PyObject *system)
{
    return guarded([&] { return PyLong_FromLong(factoryOf(self).toEpsg(systemOf(system))); });
}

template <QString (ShadowOrvexFactory::*Write)(const ShadowCoordSystem &) const>
PyObject *factoryToText(PyObject *self, PyObject *system)
{
    return guarded([&] { return fromQString((factoryOf(self).*Write)(systemOf(system))); });
}

PyObject *factoryFromUnits(PyObject *self, PyObject *args)
{
    PyObject *unit = nullptr;
    // Py_None stands for "not given", so leaving the rectangle out and passing None both lead to a
    // null QRectF. The reference is borrowed and must not be released.
    PyObject *rect = Py_None;
    if (!PyArg_ParseTuple(args, "O|O", &unit, &rect))
        return nullptr;
    return guarded([&] {
        const QRectF bounds = rect == Py_None ? QRectF() : rectOf(rect);
        return wrapSystem(factoryOf(self).fromUnits(unitOf(unit), bounds));
    });
}

PyObject *factoryToWgs84Params(PyObject *self, PyObject *system)
{
    return guarded([&] {
        // The length of the Python list follows what toWgs84Params returns; nothing here fixes it
        // to seven.
        const QList<double> params = factoryOf(self).toWgs84Params(systemOf(system));
        PyObject *list = checked(PyList_New(params.size()));
        for (int i = 0; i < params.size(); ++i)
            PyList_SET_ITEM(list, i, PyFloat_FromDouble(params[i]));
        return list;
    });
}

PyMethodDef factoryMethods[] = {
    {"fromEpsg", factoryFromEpsg, METH_O, "The system of an EPSG code."},
    {"fromSrid", factoryFromSrid, METH_O, "The system of an Oracle SRID."},
    {"fromWkt", factoryFromText<&ShadowOrvexFactory::fromWkt>, METH_O, "The system of a WKT text."},
    {"fromProj", factoryFromText<&ShadowOrvexFactory::fromProj>, METH_O, "The system of a PROJ string."},
    {"fromPrj", factoryFromText<&ShadowOrvexFactory::fromPrj>, METH_O, "The system of a \"CoordSys\" clause."},
    {"fromString", factoryFromText<&ShadowOrvexFactory::fromString>, METH_O, "The system of a tagged string."},
    {"fromUnits", factoryFromUnits, METH_VARARGS, "A non-earth system in a unit, with bounds when given."},
    {"current_cs", factoryCurrent, METH_NOARGS, "The factory's current system."},
    {"set_current_cs", factorySetCurrent, METH_O, "Sets the factory's current system."},
    {"toEpsg", factoryToEpsg, METH_O, "The EPSG code of a system."},
    {"toPrj", factoryToText<&ShadowOrvexFactory::toPrj>, METH_O, "The \"CoordSys\" clause of a system."},
    {"toProj", factoryToText<&ShadowOrvexFactory::toProj>, METH_O, "The PROJ string of a system."},
    {"toWkt", factoryToText<&ShadowOrvexFactory::toWkt>, METH_O, "The WKT of a system."},
    {"toWgs84Params", factoryToWgs84Params, METH_O, "The seven numbers of the shift to WGS 84."},
    {nullptr, nullptr, 0, nullptr}};

PyType_Slot factorySlots[] = {{Py_tp_dealloc, reinterpret_cast<void *>(deallocHolder<ShadowOrvexFactory>)},
                              {Py_tp_methods, factoryMethods},
                              {0, nullptr}};
// Py_TPFLAGS_DISALLOW_INSTANTIATION makes calling the type from Python a TypeError. Instances are
// built in C++ by makeHolder, which _default_factory uses, so there is no factory object without a
// wrapped value.
PyType_Spec factorySpec = {"vantro.qel_cs.ShadowOrvexFactory", sizeof(Holder<ShadowOrvexFactory>), 0,
                           Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION, factorySlots};

// ---- ShadowCoordinateTransformer

PyObject *transformerNew(PyTypeObject *type, PyObject *args, PyObject *)
{
    PyObject *from = nullptr;
    PyObject *to = nullptr;
    if (!PyArg_ParseTuple(args, "OO", &from, &to))
        return nullptr;
    return guarded([&] {
        // Two strings select the constructor that takes texts; every other combination must be two
        // ShadowCoordSystem objects. A mix such as (str, system) therefore goes to the second
        // constructor call, where systemOf raises a TypeError for the string.
        if (PyUnicode_Check(from) && PyUnicode_Check(to))
            return makeHolder(type, std::make_unique<ShadowCoordinateTransformer>(toQString(from), toQString(to)));
        return makeHolder(type, std::make_unique<ShadowCoordinateTransformer>(systemOf(from), systemOf(to)));
    });
}

PyObject *transformerTransform(PyObject *self, PyObject *argument)
{
    return guarded([&] {
        // The holder stores a unique_ptr, so held gives the pointer and the star the transformer
        // itself. The same extra step appears as held<MgrsHolder>(self)-> in the Mgrs methods.
        const ShadowCoordinateTransformer &transformer = *held<TransformerHolder>(self);
        return convertAny(argument, [&](const auto &value) { return transformer.transform(value); });
    });
}

PyObject *transformerDefinition(PyObject *, PyObject *args)
{
    PyObject *from = nullptr;
    PyObject *to = nullptr;
    // "UU" accepts str objects and nothing else, so toQString is not reached with another type.
    // Systems cannot be passed here, unlike in the constructor.
    if (!PyArg_ParseTuple(args, "UU", &from, &to))
        return nullptr;
    return guarded([&] {
        return fromQString(ShadowCoordinateTransformer::proj_transform_definition(toQString(from), toQString(to)));
    });
}

PyMethodDef transformerMethods[] = {
    {"transform", transformerTransform, METH_O, "A point, rectangle or list of points in the target system."},
    {"proj_transform_definition", transformerDefinition, METH_VARARGS | METH_STATIC,
     "PROJ's text of the operation between two systems."},
    {nullptr, nullptr, 0, nullptr}};

PyType_Slot transformerSlots[] = {{Py_tp_new, reinterpret_cast<void *>(transformerNew)},
                                  {Py_tp_dealloc, reinterpret_cast<void *>(deallocHolder<TransformerHolder>)},
                                  {Py_tp_methods, transformerMethods},
                                  {0, nullptr}};
PyType_Spec transformerSpec = {"vantro.qel_cs.ShadowCoordinateTransformer", sizeof(Holder<TransformerHolder>), 0,
                               Py_TPFLAGS_DEFAULT, transformerSlots};

// ---- Mgrs

using MgrsHolder = std::unique_ptr<norvia::cs::Mgrs>;

PyObject *mgrsNew(PyTypeObject *type, PyObject *args, PyObject *)
{
    PyObject *system = nullptr;
    if (!PyArg_ParseTuple(args, "O", &system))
        return nullptr;
    // systemOf checks the argument before the Mgrs is built, so a wrong type raises a TypeError
    // and leaves no half-made object behind.
    return guarded([&] { return makeHolder(type, std::make_unique<norvia::cs::Mgrs>(systemOf(system).innerObject())); });
}

PyObject *mgrsSetPrecision(PyObject *self, PyObject *precision)
{
    const long value = PyLong_AsLong(precision);
    // This conversion runs outside guarded, so failure is reported the plain C way, by returning
    // null with the Python error already set.
    if (value == -1 && PyErr_Occurred())
        return nullptr;
    held<MgrsHolder>(self)->setPrecision(int(value));
    Py_RETURN_NONE;
}

PyObject *mgrsString(PyObject *self, PyObject *args)
{
    return guarded([&] {
        double x = 0;
        double y = 0;
        PyObject *point = nullptr;
        // The argument count decides the form before anything is parsed. One argument is handed to
        // pointOf, so ((3, 4)) as a single tuple gives x = 3 and y = 4; any other count is parsed
        // as two numbers, and a wrong count or type makes that parse set the TypeError. Parsing
        // "O" cannot fail once the size is 1, so no stale error reaches the second branch.
        if (PyTuple_Size(args) == 1 && PyArg_ParseTuple(args, "O", &point)) {
            const QPointF p = pointOf(point);
            x = p.x();
            y = p.y();
        } else if (!PyArg_ParseTuple(args, "dd", &x, &y)) {
            throw PythonError();
        }
        return fromQString(held<MgrsHolder>(self)->getMGRSString(x, y));
    });
}

PyMethodDef mgrsMethods[] = {
    {"setPrecision", mgrsSetPrecision, METH_O, "Digits of the MGRS text (0 to 5)."},
    {"getMGRSString", mgrsString, METH_VARARGS, "getMGRSString(x, y) or getMGRSString((x, y)): the MGRS text."},
    {nullptr, nullptr, 0, nullptr}};

PyType_Slot mgrsSlots[] = {{Py_tp_new, reinterpret_cast<void *>(mgrsNew)},
                           {Py_tp_dealloc, reinterpret_cast<void *>(deallocHolder<MgrsHolder>)},
                           {Py_tp_methods, mgrsMethods},
                           {0, nullptr}};
PyType_Spec mgrsSpec = {"vantro.qel_cs.Mgrs", sizeof(Holder<MgrsHolder>), 0, Py_TPFLAGS_DEFAULT, mgrsSlots};

// The default factory, for vantro.orvex_factory().
PyObject *defaultFactory(PyObject *, PyObject *)
{
    return guarded(
        [] { return makeHolder(factoryType, ShadowOrvexFactory(norvia::cs::OrvexFactory::defaultOrvexFactory().get())); });
}

// Two functions are called defaultFactory. The field's function-pointer type selects the one with
// two PyObject pointers; the one without parameters serves the unit constructors.
PyMethodDef moduleMethods[] = {{"_default_factory", defaultFactory, METH_NOARGS, "The default factory."},
                               {nullptr, nullptr, 0, nullptr}};

// The size -1 says that the module keeps its state in globals, here the type pointers, and so does
// not support several independent copies in sub-interpreters.
PyModuleDef moduleDef = {PyModuleDef_HEAD_INIT, "vantro.qel_cs", "Coordinate systems.", -1, moduleMethods,
                         nullptr, nullptr, nullptr, nullptr};

// The reverse of wrapCoordSystem for other modules. It has no guarded of its own and returns no
// Python object, so a wrong type reaches the caller as a PythonError.
std::shared_ptr<norvia::cs::CoordSystem> coordSystemOf(PyObject *object)
{
    return systemOf(object).held();
}

// The initialisers are positional and must keep the order of the members in CsApi. The table has
// static storage, so the pointer put in the capsule stays valid for as long as the module is
// loaded.
const CsApi api = {wrapCoordSystem, coordSystemOf, unitOf, wrapUnit};

} // namespace

} // namespace vantro

PyMODINIT_FUNC PyInit_qel_cs()
{
    using namespace vantro;
    // Ref owns the module until the end, so each early return below drops it, and a failed import
    // leaves no half-filled module with the caller.
    Ref module(PyModule_Create(&moduleDef));
    if (!module)
        return nullptr;
    try {
        systemType = makeType(systemSpec);
        // The base must exist before the two types that follow, because its pointer is passed to
        // makeType as their base.
        unitType = makeType(unitSpec);
        linearUnitType = makeType(linearUnitSpec, reinterpret_cast<PyObject *>(unitType));
        areaUnitType = makeType(areaUnitSpec, reinterpret_cast<PyObject *>(unitType));
        factoryType = makeType(factorySpec);
        transformerType = makeType(transformerSpec);
        mgrsType = makeType(mgrsSpec);
        addType(module.get(), "ShadowCoordSystem", systemType);
        addType(module.get(), "ShadowUnit", unitType);
        addType(module.get(), "ShadowLinearUnit", linearUnitType);
        addType(module.get(), "ShadowAreaUnit", areaUnitType);
        addType(module.get(), "ShadowOrvexFactory", factoryType);
        addType(module.get(), "ShadowCoordinateTransformer", transformerType);
        addType(module.get(), "Mgrs", mgrsType);
        // The capsule's name has to be the dotted path of the module and its attribute, since
        // PyCapsule_Import finds the attribute by that path and compares the name. No destructor
        // is given because the table is static. The const_cast is there for PyCapsule_New's void
        // pointer; users must still treat the table as read-only.
        PyObject *capsule = checked(PyCapsule_New(const_cast<CsApi *>(&api), "vantro.qel_cs._C_API", nullptr));
        // PyModule_AddObject takes over the reference on success only, so on failure the capsule
        // has to be released by hand.
        if (PyModule_AddObject(module.get(), "_C_API", capsule) < 0) {
            Py_DECREF(capsule);
            return nullptr;
        }
    } catch (const PythonError &) {
        return nullptr;
    }
    return module.release();
}
