// vantro.qel_render: drawing contexts, layers with their settings and labels, maps, reports and legend items, as the
// windows show them or as a script makes them for a window.

#include "CoreObject.h"
#include "CsApi.h"
#include "DpApi.h"
#include "GuiApi.h"
#include "RenderApi.h"
#include "RenderThematics.h"

#include <norvia/Render.h>
#include <norvia/python/render/ShadowContext.h>
#include <norvia/python/render/ShadowCustomLabels.h>
#include <norvia/python/render/ShadowLabelLayout.h>
#include <norvia/python/render/ShadowLayer.h>
#include <norvia/python/render/ShadowLayers.h>
#include <norvia/python/render/ShadowLegend.h>
#include <norvia/python/render/ShadowMap.h>
#include <norvia/python/render/ShadowReportItem.h>
#include <norvia/python/render/ShadowThematic.h>
#include <norvia/python/style/ShadowStyle.h>
#include <norvia/render/TextStyle.h>

#include <norvia/python/ShadowInnerProtector.h>

#include <QPrinter>

#include <cstring>
#include <iterator>

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QSize>

#include <type_traits>

namespace pyrender = norvia::python::render;

namespace vantro {

namespace {

// The type objects that the checks and wrap functions below compare with and build from; more of
// them are declared further down beside their classes. They are globals because the C callbacks
// have no module at hand. They stay null until PyInit_qel_render fills them, so nothing here can
// check or wrap an object before the module has been initialised.
PyTypeObject *layerType = nullptr;
PyTypeObject *vectorLayerType = nullptr;
PyTypeObject *mapType = nullptr;
PyTypeObject *reportType = nullptr;
PyTypeObject *legendType = nullptr;
PyTypeObject *layersType = nullptr;
PyTypeObject *labelsType = nullptr;
PyTypeObject *legendRowsType = nullptr;
PyTypeObject *legendRowType = nullptr;
PyTypeObject *reportItemsType = nullptr;
PyTypeObject *reportItemType = nullptr;
using ItemKind = pyrender::ShadowReportItem::Kind;
// The classes of the six item kinds, by ItemKind.
PyTypeObject *itemKindTypes[6] = {};

// A holder with an Owned inside owns its C++ wrapper, so the wrapper goes when the Python object
// goes. The wrapper is not the layer, map or report itself: that can be gone while the wrapper
// lives on, which is why the classes offer isValid.
template <class T>
using Owned = std::unique_ptr<T>;

// Gives the C++ wrapper inside a Python object, or throws a TypeError that names the expected
// class. PyObject_TypeCheck also lets subclasses through, so a ShadowVectorLayer passes where a
// ShadowLayer is wanted. For that to work a subclass must store the same Owned<T> as its base, not
// a pointer to its own kind. The reference lasts no longer than the Python object.
template <class T>
T &wrapped(PyObject *object, PyTypeObject *type, const char *name)
{
    if (!PyObject_TypeCheck(object, type)) {
        // The Python error is set first and PythonError thrown afterwards: the exception only
        // unwinds the C++ frames, while the message waits in the interpreter. The other helpers
        // here that throw PythonError follow the same order.
        PyErr_Format(PyExc_TypeError, "Expected a %s, got %s", name, Py_TYPE(object)->tp_name);
        throw PythonError();
    }
    // Dereferences the stored unique_ptr, so a holder must not contain null. wrap below keeps to
    // that by answering None instead of building a holder around nothing.
    return *held<Owned<T>>(object);
}

// Hands ownership of the wrapper to a new Python object. A null wrapper becomes None, so a caller
// can pass on the result of a lookup, such as a map's editable layer, without testing it first.
template <class T>
PyObject *wrap(PyTypeObject *type, Owned<T> value)
{
    if (!value)
        Py_RETURN_NONE;
    return makeHolder(type, std::move(value));
}

// Takes an object by Python's own rules of truth, not just a bool: 0, None and an empty list are
// false, while a non-empty string such as "False" is true. PyObject_IsTrue answers -1 when the
// object's own test raises, which must not be mistaken for true.
bool truth(PyObject *value)
{
    const int on = PyObject_IsTrue(value);
    if (on < 0)
        throw PythonError();
    return on != 0;
}

// Accepts str and nothing else, so None or a number passed as a name raises a TypeError and does
// not become some text. Callers that parse with the "U" format have had the same check already and
// call toQString directly.
QString textOf(PyObject *value)
{
    if (!PyUnicode_Check(value)) {
        PyErr_SetString(PyExc_TypeError, "Expected a string");
        throw PythonError();
    }
    return toQString(value);
}

// Styles and geometries cross as their Serializable kinds.
PyObject *fromStyle(const norvia::render::StylePtr &style)
{
    // A missing style is None in Python, matching styleOf, which turns None back into a null
    // pointer.
    if (!style)
        Py_RETURN_NONE;
    // The style is shared, not copied: both casts keep the same control block, so the Python
    // object and the C++ owner hold one style between them. The cast that drops const is needed
    // because fromSerializable takes a pointer to a non-const Serializable.
    return fromSerializable(std::const_pointer_cast<norvia::serialization::Serializable>(
        std::static_pointer_cast<const norvia::serialization::Serializable>(style)));
}

// Goes from a Python Serializable to the C++ kind T. None gives null, and an object that is no
// Serializable raises a TypeError. A Serializable of a kind other than T comes back as null from
// the dynamic cast, without an error, so callers have to be ready for null in that case as well.
// legendSetTextStyle makes use of the same kind of cast to pass over other styles.
template <class T>
std::shared_ptr<T> serializableOf(PyObject *object, const char *what)
{
    if (object == Py_None)
        return nullptr;
    if (!PyObject_TypeCheck(object, serializableType())) {
        PyErr_Format(PyExc_TypeError, "Expected a %s, got %s", what, Py_TYPE(object)->tp_name);
        throw PythonError();
    }
    return std::dynamic_pointer_cast<T>(*reinterpret_cast<SerializableObject *>(object)->value);
}

norvia::render::StylePtr styleOf(PyObject *object)
{
    return serializableOf<norvia::render::Style>(object, "ShadowStyle");
}

// ---- Qt values, as PySide2's

// The C++ value behind a PySide2 object of that class.
template <class T>
const T &qtValueOf(PyObject *object, const char *name)
{
    // None is turned into a null address here, so that it ends in the TypeError below together
    // with an object that toQtObject finds no address for.
    const void *address = object == Py_None ? nullptr : toQtObject(object);
    if (!address) {
        PyErr_Format(PyExc_TypeError, "Expected a %s", name);
        throw PythonError();
    }
    // The reference points into the PySide2 object's own C++ value. It is good only while that
    // object lives, so the fromPython specialisations copy the value at once.
    return *static_cast<const T *>(address);
}

// A new PySide2 object of the class holding the value.
template <class T>
PyObject *fromQtValue(const T &value, const char *module, const char *className)
{
    // The value crosses in three steps: the module is imported, the class is called without
    // arguments for a default object, and the C++ value is assigned over what that object
    // contains. The class therefore needs a constructor without arguments, and T must be the very
    // C++ class behind className.
    Ref qtModule(checked(PyImport_ImportModule(module)));
    Ref made(checked(PyObject_CallMethod(qtModule.get(), className, nullptr)));
    *static_cast<T *>(toQtObject(made.get())) = value;
    return made.release();
}

PyObject *fromColor(const QColor &color)
{
    return fromQtValue(color, "PySide2.QtGui", "QColor");
}

PyObject *fromSize(const QSize &size)
{
    return fromQtValue(size, "PySide2.QtCore", "QSize");
}

// A size as QSize takes it: (width, height), or a QSize.
QSize sizeOf(PyObject *object)
{
    // numbersOf is given the names of the two methods to read from a QSize; the same two numbers
    // can come from a tuple. Their order here sets the order in parts: width in parts[0], height
    // in parts[1].
    static const char *const methods[] = {"width", "height"};
    double parts[2];
    numbersOf(object, methods, 2, parts, "a size: (width, height) or a QSize");
    // The conversion to int drops the fraction and does not round: (10.9, 4.2) gives 10 by 4, and
    // -3.7 gives -3. Negative numbers pass through, which matters for label offsets, as they are
    // read with this function too.
    return QSize(int(parts[0]), int(parts[1]));
}

// Converts through PyNumber_Long, which follows Python's int(): 2.9 gives 2, and the string "12"
// gives 12. intOf further down is stricter, since it skips that step.
long integerOf(PyObject *value)
{
    Ref number(checked(PyNumber_Long(value)));
    const long result = PyLong_AsLong(number.get());
    // -1 is a proper result as well as the sign of an error, so only PyErr_Occurred tells the two
    // apart. A number too large for a long ends here with Python's OverflowError.
    if (result == -1 && PyErr_Occurred())
        throw PythonError();
    return result;
}

// PyFloat_AsDouble takes an int as well as a float, but raises a TypeError for a string. As with
// integers, -1.0 counts as a failure only when an error is really set.
double realOf(PyObject *value)
{
    const double result = PyFloat_AsDouble(value);
    if (result == -1.0 && PyErr_Occurred())
        throw PythonError();
    return result;
}

// ---- the render service

// The application's Render from a vantro.qel_core_core.Render (or a Core that is one).
const norvia::Render *renderOf(PyObject *object)
{
    // The test is against Core and not Render, so that a Core object whose application object
    // happens to be a Render is accepted. Whether it is one is decided by the qobject_cast below.
    if (!PyObject_TypeCheck(object, moduleType("vantro.qel_core_core", "Core"))) {
        PyErr_Format(PyExc_TypeError, "Expected a Render, got %s", Py_TYPE(object)->tp_name);
        throw PythonError();
    }
    const QPointer<norvia::Core> *core = reinterpret_cast<CoreObject *>(object)->core;
    // Three different cases end in the same null: an object without a pointer, an application
    // object that has been deleted (its QPointer reads null, and qobject_cast passes null on), and
    // a Core that is no Render. They share the runtime_error below.
    const auto *render = core ? qobject_cast<const norvia::Render *>(core->data()) : nullptr;
    if (!render)
        throw std::runtime_error("Initialized Render not found");
    return render;
}

// The application's Core from a vantro.qel_core_core.Core; null for None.
const norvia::Core *coreOf(PyObject *object)
{
    // None is a valid answer here, unlike in renderOf: a raster report item may be made without a
    // core. The caller has to cope with a null result.
    if (object == Py_None)
        return nullptr;
    if (!PyObject_TypeCheck(object, moduleType("vantro.qel_core_core", "Core"))) {
        PyErr_Format(PyExc_TypeError, "Expected a Core, got %s", Py_TYPE(object)->tp_name);
        throw PythonError();
    }
    const QPointer<norvia::Core> *core = reinterpret_cast<CoreObject *>(object)->core;
    // Tests both levels: the pointer to the QPointer, which can be missing, and the QPointer
    // itself, which turns null once the Core is destroyed. After that, data() cannot be null.
    if (!core || !*core)
        throw std::runtime_error("Initialized Core not found");
    return core->data();
}

// ---- contexts

// The context and the script's painter it draws with, kept alive beside it.
struct ContextValue
{
    // The context draws through a bare QPainter pointer that belongs to the Python object in the
    // second member. Keeping both in one value ties their lifetimes to the one ShadowContext
    // object in Python.
    std::shared_ptr<pyrender::ShadowContext> context;
    std::shared_ptr<PyObject> painter;
};

PyTypeObject *contextType = nullptr;

// A context is held as a ContextValue and not as an Owned wrapper, so this does its own type check
// and does not go through wrapped. The drawing methods of layers, maps, reports and legends get
// their context argument through here.
pyrender::ShadowContext &contextOf(PyObject *object)
{
    if (!PyObject_TypeCheck(object, contextType)) {
        PyErr_Format(PyExc_TypeError, "Expected a ShadowContext, got %s", Py_TYPE(object)->tp_name);
        throw PythonError();
    }
    return *held<ContextValue>(object).context;
}

// ShadowContext(painter): drawing through the script's QPainter.
PyObject *contextNew(PyTypeObject *type, PyObject *args, PyObject *)
{
    // Python calls this as a C function, and a C++ exception must not leave it. The body therefore
    // runs inside guarded, as do the other callbacks that use helpers which throw, such as
    // contextOf, truth or wrapped.
    return guarded([&] {
        PyObject *painter = nullptr;
        if (!PyArg_ParseTuple(args, "O", &painter))
            throw PythonError();
        auto *native = static_cast<QPainter *>(toQtObject(painter));
        auto context = std::make_shared<pyrender::ShadowContext>(native);
        // The parsed painter is only borrowed from the argument tuple, so a reference of our own
        // is taken before the shared_ptr is built. The deleter gives back exactly that one. If the
        // shared_ptr cannot allocate its control block it runs the deleter itself, so the count
        // balances in that case too. The last copy must be dropped while the interpreter lock is
        // held, because the deleter touches a Python object.
        Py_INCREF(painter);
        std::shared_ptr<PyObject> kept(painter, [](PyObject *p) { Py_DECREF(p); });
        return makeHolder(type, ContextValue{std::move(context), std::move(kept)});
    });
}

PyObject *contextGetDpi(PyObject *self, PyObject *)
{
    return guarded([&] { return checked(PyFloat_FromDouble(contextOf(self).get_dpi())); });
}

PyObject *contextSetDpi(PyObject *self, PyObject *value)
{
    return guarded([&] {
        // realOf runs before set_dpi is entered, so a value that is no number raises and leaves
        // the resolution as it was. No range is tested here; the number is passed on as given.
        contextOf(self).set_dpi(realOf(value));
        Py_RETURN_NONE;
    });
}

PyObject *contextGetRect(PyObject *self, PyObject *)
{
    return guarded([&] { return fromQtValue(contextOf(self).get_rect(), "PySide2.QtCore", "QRectF"); });
}

PyObject *contextSetRect(PyObject *self, PyObject *rect)
{
    return guarded([&] {
        contextOf(self).set_rect(rectOf(rect));
        Py_RETURN_NONE;
    });
}

PyObject *contextGetCs(PyObject *self, PyObject *)
{
    return guarded([&] { return csApi().wrapCoordSystem(contextOf(self).get_cs()); });
}

PyObject *contextSetCs(PyObject *self, PyObject *cs)
{
    return guarded([&] {
        // None clears the context's system. It is sorted out here because None means "no system"
        // to the context, while coordSystemOf is for turning a Python coordinate system into the
        // C++ one.
        contextOf(self).set_cs(cs == Py_None ? nullptr : csApi().coordSystemOf(cs));
        Py_RETURN_NONE;
    });
}

PyObject *contextGetPseudoZoom(PyObject *self, PyObject *)
{
    return guarded([&] { return PyBool_FromLong(contextOf(self).get_pseudo_zoom()); });
}

PyObject *contextSetPseudoZoom(PyObject *self, PyObject *value)
{
    return guarded([&] {
        contextOf(self).set_pseudo_zoom(truth(value));
        Py_RETURN_NONE;
    });
}

PyObject *contextIsFullData(PyObject *self, PyObject *)
{
    return guarded([&] { return PyBool_FromLong(contextOf(self).isFullDataForDrawLayer()); });
}

PyObject *contextBeginDraw(PyObject *self, PyObject *)
{
    return guarded([&] {
        contextOf(self).beginDraw();
        Py_RETURN_NONE;
    });
}

PyObject *contextEndDraw(PyObject *self, PyObject *)
{
    return guarded([&] {
        contextOf(self).endDraw();
        Py_RETURN_NONE;
    });
}

// The flag in a row decides what the C function receives: with METH_NOARGS the second parameter is
// null, with METH_O it is the single argument itself, with METH_VARARGS a tuple that still has to
// be parsed. Flag and function must be changed together. Python finds the end of the table by the
// row with the null name, so new rows go above it.
PyMethodDef contextMethods[] = {
    {"get_dpi", contextGetDpi, METH_NOARGS, "The resolution drawing sizes use."},
    {"set_dpi", contextSetDpi, METH_O, "Sets the resolution."},
    {"get_rect", contextGetRect, METH_NOARGS, "The shown rectangle in map coordinates (QRectF)."},
    {"set_rect", contextSetRect, METH_O, "Shows the rectangle (grown to the device's aspect); ignored when empty."},
    {"get_cs", contextGetCs, METH_NOARGS, "The coordinate system of the rectangle; an empty one for none."},
    {"set_cs", contextSetCs, METH_O, "Sets the system; without one each layer fits itself into the device."},
    {"get_pseudo_zoom", contextGetPseudoZoom, METH_NOARGS, "Whether the pseudo-zoom mode is on."},
    {"set_pseudo_zoom", contextSetPseudoZoom, METH_O, "Turns the pseudo-zoom mode on or off."},
    {"isFullDataForDrawLayer", contextIsFullData, METH_NOARGS, "Whether layers draw straight into the context."},
    {"beginDraw", contextBeginDraw, METH_NOARGS, "Begins the painter unless it is active."},
    {"endDraw", contextEndDraw, METH_NOARGS, "Ends the painter when it is active."},
    {nullptr, nullptr, 0, nullptr}};

// The value type named in deallocHolder must be the one that contextNew puts into the holder and
// contextOf reads out, and the same one sizes the object in the spec below. If one of them is
// changed alone, the object is read or destroyed as something it is not.
PyType_Slot contextSlots[] = {{Py_tp_new, reinterpret_cast<void *>(contextNew)},
                              {Py_tp_dealloc, reinterpret_cast<void *>(deallocHolder<ContextValue>)},
                              {Py_tp_methods, contextMethods},
                              {0, nullptr}};
PyType_Spec contextSpec = {"vantro.qel_render.ShadowContext", sizeof(Holder<ContextValue>), 0, Py_TPFLAGS_DEFAULT,
                           contextSlots};

// ---- label layouts

PyTypeObject *labelLayoutType = nullptr;

// The layout is stored in the holder by value, so the Python object is a layout of its own and not
// a view into a layer. Setters on it work on this value; a layer gets it when the script passes it
// to one of the set_label_...Layout methods.
pyrender::ShadowLabelLayout &labelLayoutOf(PyObject *object)
{
    if (!PyObject_TypeCheck(object, labelLayoutType)) {
        PyErr_Format(PyExc_TypeError, "Expected a ShadowLabelLayout, got %s", Py_TYPE(object)->tp_name);
        throw PythonError();
    }
    return held<pyrender::ShadowLabelLayout>(object);
}

PyObject *labelLayoutNew(PyTypeObject *type, PyObject *args, PyObject *)
{
    // Parsing an empty format refuses arguments. It can stand outside guarded because nothing in
    // it throws: on failure the Python error is already set, and returning null reports it.
    if (!PyArg_ParseTuple(args, ""))
        return nullptr;
    return guarded([&] { return makeHolder(type, pyrender::ShadowLabelLayout()); });
}

PyObject *labelLayoutGetPos(PyObject *self, PyObject *)
{
    return guarded([&] { return checked(PyLong_FromLong(labelLayoutOf(self).get_pos())); });
}

PyObject *labelLayoutSetPos(PyObject *self, PyObject *value)
{
    return guarded([&] {
        // The position goes through integerOf, so whatever int() accepts is accepted here too. The
        // range is not tested at this level.
        labelLayoutOf(self).set_pos(int(integerOf(value)));
        Py_RETURN_NONE;
    });
}

PyObject *labelLayoutGetOffset(PyObject *self, PyObject *)
{
    return guarded([&] { return fromSize(labelLayoutOf(self).get_offset()); });
}

PyObject *labelLayoutSetOffset(PyObject *self, PyObject *value)
{
    return guarded([&] {
        // The x and y offsets travel as the width and height of a QSize, so a script may pass (3,
        // -2) as well as a QSize; fractions are cut off by sizeOf.
        labelLayoutOf(self).set_offset(sizeOf(value));
        Py_RETURN_NONE;
    });
}

PyObject *labelLayoutGetVisible(PyObject *self, PyObject *)
{
    return guarded([&] { return PyBool_FromLong(labelLayoutOf(self).get_visible()); });
}

PyObject *labelLayoutSetVisible(PyObject *self, PyObject *value)
{
    return guarded([&] {
        labelLayoutOf(self).set_visible(truth(value));
        Py_RETURN_NONE;
    });
}

PyObject *labelLayoutToQt(PyObject *, PyObject *position)
{
    return guarded([&] {
        // A static method: the position is the argument and no layout is needed. The result is the
        // number of Qt::Edges flags combined, in which top is 1, left 2, right 4 and bottom 8, so
        // the bottom right corner reads 4 | 8 = 12.
        return checked(PyLong_FromLong(long(pyrender::ShadowLabelLayout::toQt(int(integerOf(position))))));
    });
}

PyObject *labelLayoutFromQt(PyObject *, PyObject *edges)
{
    return guarded([&] {
        // Builds the flag set back from a plain number, the counterpart of toQt. A script that has
        // PySide2 edges in hand passes their number, for example 12 for right and bottom together.
        return checked(PyLong_FromLong(pyrender::ShadowLabelLayout::fromQt(Qt::Edges(int(integerOf(edges))))));
    });
}

PyMethodDef labelLayoutMethods[] = {
    {"get_pos", labelLayoutGetPos, METH_NOARGS, "The position around the anchor: 0 centred, 1 to 8 round from bottom right."},
    {"set_pos", labelLayoutSetPos, METH_O, "Sets the position."},
    {"get_offset", labelLayoutGetOffset, METH_NOARGS, "The x and y offsets (QSize)."},
    {"set_offset", labelLayoutSetOffset, METH_O, "Sets the offsets."},
    {"get_visible", labelLayoutGetVisible, METH_NOARGS, "Whether the section's labels show inside collections."},
    {"set_visible", labelLayoutSetVisible, METH_O, "Shows or hides them."},
    {"toQt", labelLayoutToQt, METH_O | METH_STATIC, "The Qt edges (a number) of a position."},
    {"fromQt", labelLayoutFromQt, METH_O | METH_STATIC, "The position of exactly these Qt edges; 0 for another set."},
    {nullptr, nullptr, 0, nullptr}};

PyType_Slot labelLayoutSlots[] = {{Py_tp_new, reinterpret_cast<void *>(labelLayoutNew)},
                                  {Py_tp_dealloc, reinterpret_cast<void *>(deallocHolder<pyrender::ShadowLabelLayout>)},
                                  {Py_tp_methods, labelLayoutMethods},
                                  {0, nullptr}};
PyType_Spec labelLayoutSpec = {"vantro.qel_render.ShadowLabelLayout", sizeof(Holder<pyrender::ShadowLabelLayout>), 0,
                               Py_TPFLAGS_DEFAULT, labelLayoutSlots};

// ---- layers

PyTypeObject *cosmeticLayerType = nullptr;
PyTypeObject *rasterLayerType = nullptr;

// Each layer class in Python stores an Owned<ShadowLayer>, the vector, cosmetic and raster ones
// included, so this one function serves them all. Code that needs a particular kind goes on
// through kindOf.
pyrender::ShadowLayer &layerOf(PyObject *object)
{
    return wrapped<pyrender::ShadowLayer>(object, layerType, "ShadowLayer");
}

// The layer wrapper as the kind W; a TypeError for another kind.
template <class W>
W &kindOf(PyObject *object)
{
    // There are two stages, each with its own TypeError: layerOf refuses what is no layer at all,
    // and the dynamic_cast refuses a layer whose C++ wrapper is of another kind. A static_cast
    // would not do, because the stored pointer says only ShadowLayer.
    auto *kind = dynamic_cast<W *>(&layerOf(object));
    if (!kind) {
        PyErr_Format(PyExc_TypeError, "Not a layer of this kind: %s", Py_TYPE(object)->tp_name);
        throw PythonError();
    }
    return *kind;
}

PyObject *wrapLayer(Owned<pyrender::ShadowLayer> layer)
{
    // The most derived kind the wrapper is.
    PyTypeObject *type = layerType;
    // The cosmetic kind is asked for before the vector kind because its Python type derives from
    // the vector type: a wrapper that is both must get the narrower class. For a null layer the
    // casts all give null, the type stays layerType, and wrap answers None. A kind that is not
    // tested for here gets the class of the nearest one that is, ShadowLayer at the least.
    if (dynamic_cast<pyrender::ShadowCosmeticLayer *>(layer.get()))
        type = cosmeticLayerType;
    else if (dynamic_cast<pyrender::ShadowVectorLayer *>(layer.get()))
        type = vectorLayerType;
    else if (dynamic_cast<pyrender::ShadowRasterLayer *>(layer.get()))
        type = rasterLayerType;
    return wrap(type, std::move(layer));
}

// Values between the wrappers' members and Python.
PyObject *toPython(bool value) { return PyBool_FromLong(value); }
// These overloads are chosen by the C++ return type of the member that getter calls. The separate
// bool version matters: through this one a flag would reach the script as 1 or 0 and not as True
// or False.
PyObject *toPython(int value) { return checked(PyLong_FromLong(value)); }
PyObject *toPython(double value) { return checked(PyFloat_FromDouble(value)); }
PyObject *toPython(const QString &value) { return fromQString(value); }
PyObject *toPython(const QColor &value) { return fromColor(value); }
PyObject *toPython(const QFont &value) { return fromQtValue(value, "PySide2.QtGui", "QFont"); }

// Only declared, with no general body. A setter for a type that has no specialisation below
// therefore fails when the module is built, and does not fall into some default conversion at run
// time.
template <class T>
T fromPython(PyObject *value);
template <>
bool fromPython<bool>(PyObject *value) { return truth(value); }
template <>
int fromPython<int>(PyObject *value) { return int(integerOf(value)); }
template <>
double fromPython<double>(PyObject *value) { return realOf(value); }
template <>
QString fromPython<QString>(PyObject *value) { return textOf(value); }
// Returns a copy, which frees the setter from the lifetime of the PySide2 object that qtValueOf
// points into.
template <>
QColor fromPython<QColor>(PyObject *value) { return qtValueOf<QColor>(value, "QColor"); }
template <>
QFont fromPython<QFont>(PyObject *value) { return qtValueOf<QFont>(value, "QFont"); }

// Makes a complete C callback from one const member function. The member is a template argument
// because a PyMethodDef row has room for a bare function pointer and nothing else, so each row
// needs a function of its own. The member's return type picks the toPython overload, and kindOf
// raises a TypeError if the wrapper is of another kind.
template <class W, class R, R (W::*Get)() const>
PyObject *getter(PyObject *self, PyObject *)
{
    return guarded([&] { return toPython((kindOf<W>(self).*Get)()); });
}

// The counterpart of getter for members that take one value. std::decay_t turns a parameter type
// such as const QString & into QString, which is what the fromPython specialisations are written
// for. The converted value is a temporary that lives until the member returns, so binding it to a
// const reference is fine.
template <class W, class A, void (W::*Set)(A)>
PyObject *setter(PyObject *self, PyObject *value)
{
    return guarded([&] {
        (kindOf<W>(self).*Set)(fromPython<std::decay_t<A>>(value));
        Py_RETURN_NONE;
    });
}

// Wraps a member without arguments or result, such as slCloseAndDestroySelf, and answers None.
template <class W, void (W::*Run)()>
PyObject *action(PyObject *self, PyObject *)
{
    return guarded([&] {
        (kindOf<W>(self).*Run)();
        Py_RETURN_NONE;
    });
}

using L = pyrender::ShadowLayer;
using V = pyrender::ShadowVectorLayer;
using R = pyrender::ShadowRasterLayer;

PyObject *layerBounds(PyObject *self, PyObject *)
{
    return guarded([&] { return fromRect(layerOf(self).bounds()); });
}

PyObject *layerCs(PyObject *self, PyObject *)
{
    return guarded([&] { return csApi().wrapCoordSystem(layerOf(self).coordSystem()); });
}

PyObject *layerDataObject(PyObject *self, PyObject *)
{
    return guarded([&] { return dpApi().wrapDataObject(layerOf(self).dataObject()); });
}

PyObject *layerDraw(PyObject *self, PyObject *context)
{
    return guarded([&] {
        // Neither beginDraw nor endDraw is called here, so the script has to put them around the
        // call. This lets several layers be drawn in turn through one active painter.
        layerOf(self).draw(contextOf(context));
        Py_RETURN_NONE;
    });
}

PyObject *layerIsEquals(PyObject *, PyObject *args)
{
    return guarded([&] {
        PyObject *a = nullptr;
        PyObject *b = nullptr;
        if (!PyArg_ParseTuple(args, "OO", &a, &b))
            throw PythonError();
        // None stands for "no layer" and becomes a null pointer, so isEquals(None, layer) is a
        // legal question and not a TypeError. Other objects still have to be layers.
        const auto *first = a == Py_None ? nullptr : &layerOf(a);
        const auto *second = b == Py_None ? nullptr : &layerOf(b);
        return PyBool_FromLong(pyrender::ShadowLayer::isEquals(first, second));
    });
}

// The wrapper's signal for the script: connect(callable).
template <void (pyrender::ShadowLayer::*Signal)()>
PyObject *layerSignal(PyObject *self, void *)
{
    return guarded([&] {
        // The signal object can outlive the layer's Python object, for instance when a script
        // stores layer.dataChanged and drops the layer. The QPointer turns null when the wrapper
        // is destroyed, so connecting afterwards finds that out and does not use a dead address.
        QPointer<pyrender::ShadowLayer> watched(&layerOf(self));
        return guiApi().makeSignal([watched](std::function<void(const std::function<PyObject *()> &)> handler) {
            // With the wrapper gone there is nothing to connect to; the empty Connection says so
            // without raising from inside the signal object.
            if (!watched)
                return QMetaObject::Connection();
            // The wrapper is given as sender and also as context object, so Qt removes the
            // connection together with it. The handler receives a function that makes the argument
            // tuple and not the tuple itself, so the tuple is created when the signal fires. It is
            // empty because the three signals carry no arguments.
            return QObject::connect(watched.data(), Signal, watched.data(),
                                    [handler] { handler([] { return checked(PyTuple_New(0)); }); });
        });
    });
}

// The strings are what scripts call, so they are an interface of their own, and the C++ members
// behind them may be named differently. A mismatch between a member's signature and the types
// given to getter or setter shows up when the file is compiled.
PyMethodDef layerMethods[] = {
    {"get_name", getter<L, QString, &L::name>, METH_NOARGS, "The layer's name; empty once it is gone."},
    {"set_name", setter<L, const QString &, &L::setName>, METH_O, "Renames the layer."},
    {"is_visible", getter<L, bool, &L::isVisible>, METH_NOARGS, "Whether the layer is drawn."},
    {"set_visible", setter<L, bool, &L::setVisible>, METH_O, "Shows or hides the layer."},
    {"get_opacity", getter<L, int, &L::opacity>, METH_NOARGS, "The layer's opacity, 0 to 100."},
    {"set_opacity", setter<L, int, &L::setOpacity>, METH_O, "Sets the opacity."},
    {"zoomRestrict", getter<L, bool, &L::zoomRestrict>, METH_NOARGS, "Whether the zoom range applies."},
    {"zoomMin", getter<L, double, &L::zoomMin>, METH_NOARGS, "The smallest zoom the layer shows at."},
    {"zoomMax", getter<L, double, &L::zoomMax>, METH_NOARGS, "The largest zoom the layer shows at."},
    {"setZoomRestrict", setter<L, bool, &L::setZoomRestrict>, METH_O, "Turns the zoom range on or off."},
    {"setZoomMin", setter<L, double, &L::setZoomMin>, METH_O, "Sets the smallest zoom."},
    {"setZoomMax", setter<L, double, &L::setZoomMax>, METH_O, "Sets the largest zoom."},
    {"bounds", layerBounds, METH_NOARGS, "The extent of the layer's data (x, y, width, height) in its system."},
    {"cs", layerCs, METH_NOARGS, "The layer's coordinate system."},
    {"data_object", layerDataObject, METH_NOARGS, "The data object the layer shows; None for none."},
    {"draw", layerDraw, METH_O, "Draws the layer into the context; its painter must be active."},
    {"isEquals", layerIsEquals, METH_VARARGS | METH_STATIC, "Whether both watch the same live layer, or neither a live one."},
    {"slCloseAndDestroySelf", action<L, &L::slCloseAndDestroySelf>, METH_NOARGS, "Lets go of the owned layer."},
    {"isValid", getter<L, bool, &L::isValid>, METH_NOARGS, "Whether the layer still exists."},
    {nullptr, nullptr, 0, nullptr}};

// Signals are attributes with a getter and no setter, so a script writes
// layer.needRedraw.connect(f) and assigning to the attribute raises. Each read of the attribute
// calls makeSignal again and gives a new signal object for the same wrapper.
PyGetSetDef layerSignals[] = {
    {"dataChanged", layerSignal<&L::dataChanged>, nullptr, "dataChanged(): the layer's data changed.", nullptr},
    {"needRedraw", layerSignal<&L::needRedraw>, nullptr, "needRedraw(): the layer wants to be drawn again.", nullptr},
    {"internalDelete", layerSignal<&L::internalDelete>, nullptr, "internalDelete(): the layer was deleted elsewhere.",
     nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr}};

PyType_Slot layerSlots[] = {{Py_tp_dealloc, reinterpret_cast<void *>(deallocHolder<Owned<pyrender::ShadowLayer>>)},
                            {Py_tp_methods, layerMethods},
                            {Py_tp_getset, layerSignals},
                            {0, nullptr}};
// Py_TPFLAGS_BASETYPE is needed here, since Python refuses to derive a type from one without it,
// and the vector and raster classes derive from this one. The size is that of a holder of
// Owned<ShadowLayer>, and the derived specs repeat it because they add no storage.
PyType_Spec layerSpec = {"vantro.qel_render.ShadowLayer", sizeof(Holder<Owned<pyrender::ShadowLayer>>), 0,
                         Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE, layerSlots};

// The arguments of a layer kind's constructor: (render, dataObject), or for
// a vector layer the table alone.
std::shared_ptr<norvia::dp::DataObject> objectArgument(PyObject *object)
{
    // None stands for "no data object" and reaches the layer's constructor as a null pointer.
    return object == Py_None ? nullptr : dpApi().dataObjectOf(object);
}

// The constructor shared by the layer kinds that take (render, dataObject); W says which C++
// wrapper to make.
template <class W>
PyObject *layerNew(PyTypeObject *type, PyObject *args, PyObject *)
{
    return guarded([&] {
        PyObject *render = nullptr;
        PyObject *object = nullptr;
        if (!PyArg_ParseTuple(args, "OO", &render, &object))
            throw PythonError();
        // The new W is put into an Owned<ShadowLayer> on purpose: layerOf and the base class's
        // dealloc read exactly that type back, so an Owned<W> would not match them. The type
        // passed in by Python is used, not a global, so that a script's subclass of
        // ShadowVectorLayer gets an object of its own class.
        return makeHolder(type, Owned<pyrender::ShadowLayer>(new W(renderOf(render), objectArgument(object))));
    });
}

// Chooses the form by the number of arguments. One argument is the table alone; everything else
// goes to layerNew, which takes two and reports the wrong count itself. ShadowVectorLayer() with
// none, for example, ends there in a TypeError.
PyObject *vectorLayerNew(PyTypeObject *type, PyObject *args, PyObject *kwargs)
{
    if (PyTuple_Size(args) != 1)
        return layerNew<pyrender::ShadowVectorLayer>(type, args, kwargs);
    return guarded([&] {
        // PyTuple_GetItem lends its reference, so there is nothing to release. Index 0 exists,
        // because the count was tested above.
        const auto object = objectArgument(PyTuple_GetItem(args, 0));
        return makeHolder(type, Owned<pyrender::ShadowLayer>(new pyrender::ShadowVectorLayer(object)));
    });
}

// Hands out the override style itself, shared with the wrapper's result and not copied. The
// explicit return type is there because the two returns of the lambda should agree on PyObject *.
PyObject *vectorGetOverrideStyle(PyObject *self, PyObject *)
{
    return guarded([&]() -> PyObject * {
        auto style = kindOf<V>(self).overrideStyle();
        if (!style)
            Py_RETURN_NONE;
        return fromSerializable(std::move(style));
    });
}

PyObject *vectorSetOverrideStyle(PyObject *self, PyObject *style)
{
    return guarded([&] {
        // Starts out null, which is what None is passed on as and what ends the override. The
        // argument is checked and converted before the layer is touched, so an object that is no
        // Serializable raises and leaves the present style in place.
        std::shared_ptr<norvia::render::Style> given;
        if (style != Py_None) {
            if (!PyObject_TypeCheck(style, serializableType())) {
                PyErr_Format(PyExc_TypeError, "Expected a ShadowStyle, got %s", Py_TYPE(style)->tp_name);
                throw PythonError();
            }
            const auto *value = reinterpret_cast<SerializableObject *>(style)->value;
            given = value ? std::dynamic_pointer_cast<norvia::render::Style>(*value) : nullptr;
        }
        kindOf<V>(self).setOverrideStyle(given);
        Py_RETURN_NONE;
    });
}

// The section is a template argument for the same reason as the members in getter: each table row
// needs its own function. The layout that comes back is stored by value in a new holder, while the
// unique_ptr is dropped at the end of the call. A changed layout is given back through
// vectorSetLayout.
template <norvia::render::LabelSection Section>
PyObject *vectorGetLayout(PyObject *self, PyObject *)
{
    return guarded([&] {
        std::unique_ptr<pyrender::ShadowLabelLayout> layout = kindOf<V>(self).createShadowLabelLayout(Section);
        return makeHolder(labelLayoutType, *layout);
    });
}

// Section and Mask are two independent parameters, and the compiler does not check that they
// belong together. A table row has to name a matching pair, as Section::Line with LineMask does
// below.
template <norvia::render::LabelSection Section, norvia::render::LabelSectionMask Mask>
PyObject *vectorSetLayout(PyObject *self, PyObject *layout)
{
    return guarded([&] {
        kindOf<V>(self).setShadowLabelLayout(labelLayoutOf(layout), Section, Mask);
        Py_RETURN_NONE;
    });
}

using Section = norvia::render::LabelSection;

// Some names are spelled differently from the C++ members behind them: scripts call
// get_linesDirectionVisibile, while the member is linesDirectionVisible. The strings are what
// running scripts look up, so changing a spelling here breaks them. The rows come in pairs of get_
// and set_, and both halves of a pair must use the same value type.
PyMethodDef vectorLayerMethods[] = {
    {"get_label", getter<V, QString, &V::label>, METH_NOARGS, "The labelling attribute."},
    {"set_label", setter<V, const QString &, &V::setLabel>, METH_O, "Sets the labelling attribute."},
    {"get_label_visible", getter<V, bool, &V::labelVisible>, METH_NOARGS, "Whether labels show."},
    {"set_label_visible", setter<V, bool, &V::setLabelVisible>, METH_O, "Shows or hides the labels."},
    {"get_show_centroid", getter<V, bool, &V::showCentroid>, METH_NOARGS, "Whether centroids show."},
    {"set_show_centroid", setter<V, bool, &V::setShowCentroid>, METH_O, "Shows or hides centroids."},
    {"get_nodesVisible", getter<V, bool, &V::nodesVisible>, METH_NOARGS, "Whether nodes show."},
    {"set_nodesVisible", setter<V, bool, &V::setNodesVisible>, METH_O, "Shows or hides nodes."},
    {"get_linesDirectionVisibile", getter<V, bool, &V::linesDirectionVisible>, METH_NOARGS,
     "Whether line directions show."},
    {"set_linesDirectionVisibile", setter<V, bool, &V::setLinesDirectionVisible>, METH_O,
     "Shows or hides line directions."},
    {"get_hotlink", getter<V, QString, &V::hotlink>, METH_NOARGS, "The active hot link; empty for none."},
    {"set_hotlink", setter<V, const QString &, &V::setHotlink>, METH_O, "Sets the hot link."},
    {"get_override_style", vectorGetOverrideStyle, METH_NOARGS, "The style shown uniformly; None for none."},
    {"set_override_style", vectorSetOverrideStyle, METH_O, "Shows the style uniformly; None ends that."},
    {"get_label_color", getter<V, QColor, &V::labelColor>, METH_NOARGS, "The labels' colour."},
    {"set_label_color", setter<V, const QColor &, &V::setLabelColor>, METH_O,
     "Sets the labels' colour, keeping their transparency."},
    {"get_label_opacity", getter<V, int, &V::labelOpacity>, METH_NOARGS, "The labels' transparency in percent."},
    {"set_label_opacity", setter<V, int, &V::setLabelOpacity>, METH_O, "Sets the labels' transparency (0 opaque)."},
    {"get_label_font", getter<V, QFont, &V::labelFont>, METH_NOARGS, "The labels' font."},
    {"set_label_font", setter<V, const QFont &, &V::setLabelFont>, METH_O, "Sets the labels' font."},
    {"get_label_spacing", getter<V, bool, &V::labelSpacing>, METH_NOARGS, "Whether letters are spaced out."},
    {"set_label_spacing", setter<V, bool, &V::setLabelSpacing>, METH_O, "Spaces letters out or not."},
    {"get_label_shadow", getter<V, bool, &V::labelShadow>, METH_NOARGS, "Whether labels cast a shadow."},
    {"set_label_shadow", setter<V, bool, &V::setLabelShadow>, METH_O, "Turns the shadow on or off."},
    {"get_label_backgroundType", getter<V, int, &V::labelBackgroundType>, METH_NOARGS,
     "The background: 0 none, 1 halo, 2 box."},
    {"set_label_backgroundType", setter<V, int, &V::setLabelBackgroundType>, METH_O, "Sets the background."},
    {"get_label_backgroundColor", getter<V, QColor, &V::labelBackgroundColor>, METH_NOARGS,
     "The background's colour."},
    {"set_label_backgroundColor", setter<V, const QColor &, &V::setLabelBackgroundColor>, METH_O,
     "Sets the background's colour."},
    {"get_label_backgroundSize", getter<V, int, &V::labelBackgroundSize>, METH_NOARGS, "The halo's width."},
    {"set_label_backgroundSize", setter<V, int, &V::setLabelBackgroundSize>, METH_O, "Sets the halo's width."},
    {"get_label_placement_policy", getter<V, int, &V::labelPlacementPolicy>, METH_NOARGS,
     "Overlap: 0 allowed, 1 refused, 2 another position tried."},
    {"set_label_placement_policy", setter<V, int, &V::setLabelPlacementPolicy>, METH_O, "Sets the overlap rule."},
    {"get_label_rangeEnabled", getter<V, bool, &V::labelRangeEnabled>, METH_NOARGS,
     "Whether the labels' zoom range applies."},
    {"set_label_rangeEnabled", setter<V, bool, &V::setLabelRangeEnabled>, METH_O, "Turns the labels' zoom range on or off."},
    {"get_label_rangeMin", getter<V, double, &V::labelRangeMin>, METH_NOARGS, "The labels' smallest zoom."},
    {"set_label_rangeMin", setter<V, double, &V::setLabelRangeMin>, METH_O, "Sets the labels' smallest zoom."},
    {"get_label_rangeMax", getter<V, double, &V::labelRangeMax>, METH_NOARGS, "The labels' largest zoom."},
    {"set_label_rangeMax", setter<V, double, &V::setLabelRangeMax>, METH_O, "Sets the labels' largest zoom."},
    {"get_label_useClip", getter<V, bool, &V::labelUseClip>, METH_NOARGS, "Whether every section clips its labels."},
    {"set_label_useClip", setter<V, bool, &V::setLabelUseClip>, METH_O, "Clips every section's labels or none."},
    {"get_label_supressDuplicates", getter<V, bool, &V::labelSupressDuplicates>, METH_NOARGS,
     "Whether duplicate labels are left out."},
    {"set_label_supressDuplicates", setter<V, bool, &V::setLabelSupressDuplicates>, METH_O,
     "Leaves duplicate labels out or not."},
    {"get_label_overhang", getter<V, int, &V::labelOverhang>, METH_NOARGS, "The overhang in percent, -411 to 100."},
    {"set_label_overhang", setter<V, int, &V::setLabelOverhang>, METH_O, "Sets the overhang."},
    {"get_label_lineKeepDirection", getter<V, bool, &V::labelLineKeepDirection>, METH_NOARGS,
     "Whether line labels keep their direction."},
    {"set_label_lineKeepDirection", setter<V, bool, &V::setLabelLineKeepDirection>, METH_O,
     "Keeps line labels' direction or not."},
    {"get_label_linePosition", getter<V, int, &V::labelLinePosition>, METH_NOARGS, "The line position, 0 to 2."},
    {"set_label_linePosition", setter<V, int, &V::setLabelLinePosition>, METH_O, "Sets the line position."},
    {"get_label_areaPosition", getter<V, int, &V::labelAreaPosition>, METH_NOARGS, "The area position, 0 to 3."},
    {"set_label_areaPosition", setter<V, int, &V::setLabelAreaPosition>, METH_O, "Sets the area position."},
    {"get_label_areaInterior", getter<V, int, &V::labelAreaInterior>, METH_NOARGS, "The area interior flag, 0 or 1."},
    {"set_label_areaInterior", setter<V, int, &V::setLabelAreaInterior>, METH_O, "Sets the area interior flag."},
    {"get_label_horizontalAlign", getter<V, int, &V::labelHorizontalAlign>, METH_NOARGS,
     "Line labels' alignment: 1 by the line, 2 centred, 3 right, 4 left."},
    {"set_label_horizontalAlign", setter<V, int, &V::setLabelHorizontalAlign>, METH_O,
     "Sets line labels' alignment."},
    {"get_label_pointLayout", vectorGetLayout<Section::Point>, METH_NOARGS, "The point labels' layout."},
    {"set_label_pointLayout", vectorSetLayout<Section::Point, norvia::render::PointMask>, METH_O,
     "Sets the point labels' layout."},
    {"get_label_lineLayout", vectorGetLayout<Section::Line>, METH_NOARGS, "The line labels' layout (no x offset)."},
    {"set_label_lineLayout", vectorSetLayout<Section::Line, norvia::render::LineMask>, METH_O,
     "Sets the line labels' layout."},
    {"get_label_areaLayout", vectorGetLayout<Section::Area>, METH_NOARGS, "The area labels' layout."},
    {"set_label_areaLayout", vectorSetLayout<Section::Area, norvia::render::AreaMask>, METH_O,
     "Sets the area labels' layout."},
    {nullptr, nullptr, 0, nullptr}};

// No dealloc is listed, because the held pointer is the same Owned<ShadowLayer> as in the base
// class, whose dealloc releases it. The methods here are added to those inherited from
// ShadowLayer.
PyType_Slot vectorLayerSlots[] = {{Py_tp_new, reinterpret_cast<void *>(vectorLayerNew)},
                                  {Py_tp_methods, vectorLayerMethods},
                                  {0, nullptr}};
PyType_Spec vectorLayerSpec = {"vantro.qel_render.ShadowVectorLayer", sizeof(Holder<Owned<pyrender::ShadowLayer>>), 0,
                               Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE, vectorLayerSlots};

// Only the constructor differs from ShadowVectorLayer; the methods are inherited. It uses layerNew
// directly, so the form with the table alone, which vectorLayerNew adds, is not available for a
// cosmetic layer: it needs (render, dataObject).
PyType_Slot cosmeticLayerSlots[] = {
    {Py_tp_new, reinterpret_cast<void *>(layerNew<pyrender::ShadowCosmeticLayer>)}, {0, nullptr}};
PyType_Spec cosmeticLayerSpec = {"vantro.qel_render.ShadowCosmeticLayer",
                                 sizeof(Holder<Owned<pyrender::ShadowLayer>>), 0, Py_TPFLAGS_DEFAULT,
                                 cosmeticLayerSlots};

PyObject *rasterGetTransparentColor(PyObject *self, PyObject *)
{
    return guarded([&] { return fromColor(kindOf<R>(self).transparentColor()); });
}

PyMethodDef rasterLayerMethods[] = {
    {"get_brightness", getter<R, int, &R::brightness>, METH_NOARGS, "The brightness, -255 to 255."},
    {"set_brightness", setter<R, int, &R::setBrightness>, METH_O, "Sets the brightness."},
    {"get_contrast", getter<R, int, &R::contrast>, METH_NOARGS, "The contrast, -255 to 255."},
    {"set_contrast", setter<R, int, &R::setContrast>, METH_O, "Sets the contrast."},
    {"get_brightness_percent", getter<R, int, &R::brightnessPercent>, METH_NOARGS, "The brightness in percent."},
    {"set_brightness_percent", setter<R, int, &R::setBrightnessPercent>, METH_O, "Sets the brightness in percent."},
    {"get_contrast_percent", getter<R, int, &R::contrastPercent>, METH_NOARGS, "The contrast in percent."},
    {"set_contrast_percent", setter<R, int, &R::setContrastPercent>, METH_O, "Sets the contrast in percent."},
    {"get_grayscale", getter<R, bool, &R::grayscale>, METH_NOARGS, "Whether the raster shows in grey."},
    {"set_grayscale", setter<R, bool, &R::setGrayscale>, METH_O, "Shows the raster in grey or in colour."},
    {"get_transparentColor", rasterGetTransparentColor, METH_NOARGS, "The stored transparent colour."},
    {"set_transparentColor", setter<R, const QColor &, &R::setTransparentColor>, METH_O,
     "Pixels of the colour draw transparent; an invalid QColor() turns that off."},
    {nullptr, nullptr, 0, nullptr}};

// Derives from ShadowLayer and not from the vector class, so the label methods are absent here.
// Without the BASETYPE flag in its spec, a script cannot subclass it.
PyType_Slot rasterLayerSlots[] = {{Py_tp_new, reinterpret_cast<void *>(layerNew<pyrender::ShadowRasterLayer>)},
                                  {Py_tp_methods, rasterLayerMethods},
                                  {0, nullptr}};
PyType_Spec rasterLayerSpec = {"vantro.qel_render.ShadowRasterLayer", sizeof(Holder<Owned<pyrender::ShadowLayer>>), 0,
                               Py_TPFLAGS_DEFAULT, rasterLayerSlots};

// ---- maps

// ---- the layer tree

pyrender::ShadowLayers &layersOf(PyObject *object)
{
    return wrapped<pyrender::ShadowLayers>(object, layersType, "ShadowLayers");
}

// A child is either a group or a layer, and the group is looked at first. When neither is set, the
// null layer runs through wrapLayer to wrap and comes out as None, which is how a lookup that
// found nothing reaches the script.
PyObject *wrapChild(pyrender::ShadowLayers::Child child)
{
    if (child.group)
        return wrap(layersType, std::move(child.group));
    return wrapLayer(std::move(child.layer));
}

// Calls PyLong_AsLong without the PyNumber_Long step of integerOf, so a string such as "3" is
// refused and not parsed. It is used for indexes and counts.
int intOf(PyObject *value)
{
    const long number = PyLong_AsLong(value);
    if (number == -1 && PyErr_Occurred())
        throw PythonError();
    return int(number);
}

PyObject *layersCount(PyObject *self, PyObject *)
{
    return guarded([&] { return PyLong_FromLong(layersOf(self).count()); });
}

// at(layers, idx) and by_name(layers, name): static, as the layer tree's other wrappers name them.
PyObject *layersAt(PyObject *, PyObject *args)
{
    return guarded([&] {
        PyObject *layers = nullptr;
        int index = 0;
        // "i" converts straight to int and raises an OverflowError for a number that does not fit.
        // The text after the colon is the name Python puts into its message when the arguments are
        // wrong.
        if (!PyArg_ParseTuple(args, "Oi:at", &layers, &index))
            throw PythonError();
        return wrapChild(layersOf(layers).at(index));
    });
}

PyObject *layersByName(PyObject *, PyObject *args)
{
    return guarded([&] {
        PyObject *layers = nullptr;
        PyObject *name = nullptr;
        // "U" accepts only a str, so toQString below needs no check of its own. Both objects are
        // borrowed from the tuple and need no release.
        if (!PyArg_ParseTuple(args, "OU:by_name", &layers, &name))
            throw PythonError();
        return wrapChild(layersOf(layers).byName(toQString(name)));
    });
}

PyObject *layersAdd(PyObject *self, PyObject *layer)
{
    return guarded([&] {
        // Passes the layer's wrapper by reference and does not move it out of its holder. The
        // script's Python object therefore still has a wrapper after the call and can go on being
        // used, whichever way add treats the layer.
        layersOf(self).add(layerOf(layer));
        Py_RETURN_NONE;
    });
}

PyObject *layersAddGroup(PyObject *self, PyObject *name)
{
    return guarded([&] {
        layersOf(self).addGroup(textOf(name));
        Py_RETURN_NONE;
    });
}

PyObject *layersRemove(PyObject *self, PyObject *index)
{
    return guarded([&] {
        layersOf(self).remove(intOf(index));
        Py_RETURN_NONE;
    });
}

PyObject *layersMove(PyObject *self, PyObject *args)
{
    return guarded([&] {
        int from = 0;
        int to = 0;
        if (!PyArg_ParseTuple(args, "ii:move", &from, &to))
            throw PythonError();
        layersOf(self).move(from, to);
        Py_RETURN_NONE;
    });
}

PyObject *layersGroup(PyObject *self, PyObject *args)
{
    return guarded([&] {
        PyObject *indexes = nullptr;
        PyObject *name = nullptr;
        if (!PyArg_ParseTuple(args, "OU:group", &indexes, &name))
            throw PythonError();
        // PySequence_Fast takes any iterable and gives a list or tuple, so a generator works as
        // well as a list. The items read in the loop are borrowed from that sequence, so the Ref
        // must stay in scope until the loop is done.
        Ref sequence(checked(PySequence_Fast(indexes, "Expected a list of indexes")));
        QVector<int> values;
        for (Py_ssize_t i = 0; i < PySequence_Fast_GET_SIZE(sequence.get()); ++i)
            values.append(intOf(PySequence_Fast_GET_ITEM(sequence.get(), i)));
        // Reached only after all indexes have been converted. With [0, 2, "x"] the third entry
        // raises first, and the tree is left as it was.
        layersOf(self).group(values, toQString(name));
        Py_RETURN_NONE;
    });
}

PyObject *layersUngroup(PyObject *self, PyObject *index)
{
    return guarded([&] {
        layersOf(self).ungroup(intOf(index));
        Py_RETURN_NONE;
    });
}

PyObject *layersGetName(PyObject *self, PyObject *)
{
    return guarded([&] { return fromQString(layersOf(self).name()); });
}

PyObject *layersSetName(PyObject *self, PyObject *name)
{
    return guarded([&] {
        layersOf(self).setName(textOf(name));
        Py_RETURN_NONE;
    });
}

PyObject *layersIsVisible(PyObject *self, PyObject *)
{
    return guarded([&] { return PyBool_FromLong(layersOf(self).isVisible()); });
}

PyObject *layersSetVisible(PyObject *self, PyObject *visible)
{
    return guarded([&] {
        layersOf(self).setVisible(truth(visible));
        Py_RETURN_NONE;
    });
}

PyObject *layersIsValid(PyObject *self, PyObject *)
{
    return guarded([&] { return PyBool_FromLong(layersOf(self).isValid()); });
}

// at and by_name are static, so Python passes no self and the tree comes as the first argument:
// ShadowLayers.at(layers, 0). Their C functions leave the first parameter unnamed for that reason
// and check the argument through layersOf. The other rows are ordinary methods.
PyMethodDef layersMethods[] = {
    {"count", layersCount, METH_NOARGS, "The number of children."},
    {"at", layersAt, METH_VARARGS | METH_STATIC,
     "at(layers, idx): the child layer or group at the index; None for none."},
    {"by_name", layersByName, METH_VARARGS | METH_STATIC,
     "by_name(layers, name): the first child of that name; None for none."},
    {"add", layersAdd, METH_O, "Appends the layer: the script's own layer goes over, another's as a copy."},
    {"add_group", layersAddGroup, METH_O, "Appends a new empty group of that name."},
    {"remove", layersRemove, METH_O, "Deletes the child at the index."},
    {"move", layersMove, METH_VARARGS, "move(from, to): the child goes to the other place."},
    {"group", layersGroup, METH_VARARGS, "group(indexes, name): those children go into a new group."},
    {"ungroup", layersUngroup, METH_O, "The group at the index gives its place to its children."},
    {"get_name", layersGetName, METH_NOARGS, "The group's name."},
    {"set_name", layersSetName, METH_O, "Renames the group."},
    {"is_visible", layersIsVisible, METH_NOARGS, "Whether the group is drawn."},
    {"set_visible", layersSetVisible, METH_O, "Shows or hides the group."},
    {"isValid", layersIsValid, METH_NOARGS, "Whether the group still exists."},
    {nullptr, nullptr, 0, nullptr}};

PyType_Slot layersSlots[] = {{Py_tp_dealloc, reinterpret_cast<void *>(deallocHolder<Owned<pyrender::ShadowLayers>>)},
                             {Py_tp_methods, layersMethods},
                             {0, nullptr}};
PyType_Spec layersSpec = {"vantro.qel_render.ShadowLayers", sizeof(Holder<Owned<pyrender::ShadowLayers>>), 0,
                          Py_TPFLAGS_DEFAULT, layersSlots};

// ---- maps

pyrender::ShadowMap &mapOf(PyObject *object)
{
    return wrapped<pyrender::ShadowMap>(object, mapType, "ShadowMap");
}

PyObject *wrapMap(Owned<pyrender::ShadowMap> map)
{
    return wrap(mapType, std::move(map));
}

// ShadowMap(layers=[]): a new map of copies of the layers, the first on top.
PyObject *mapNew(PyTypeObject *type, PyObject *args, PyObject *)
{
    return guarded([&] {
        PyObject *layers = nullptr;
        if (!PyArg_ParseTuple(args, "|O", &layers))
            throw PythonError();
        // Without an argument the vector stays empty, so ShadowMap() makes the same call as
        // ShadowMap([]).
        std::vector<const pyrender::ShadowLayer *> given;
        if (layers) {
            Ref sequence(checked(PySequence_Fast(layers, "Expected a list of layers")));
            // None is skipped, as a gone layer is.
            for (Py_ssize_t i = 0; i < PySequence_Fast_GET_SIZE(sequence.get()); ++i)
                if (PyObject *entry = PySequence_Fast_GET_ITEM(sequence.get(), i); entry != Py_None)
                    given.push_back(&layerOf(entry));
        }
        return makeHolder(type, std::make_unique<pyrender::ShadowMap>(given));
    });
}

PyObject *mapLayers(PyObject *self, PyObject *)
{
    return guarded([&] {
        // The vector owns the new wrappers. Each one is moved into its Python object in the loop,
        // after which the vector's entry is null.
        std::vector<Owned<pyrender::ShadowLayer>> layers = mapOf(self).layers();
        // The list is made at its full size with empty slots. PyList_SET_ITEM then takes over each
        // new reference without a further count, which is right only for slots not filled before,
        // as here. If a wrap throws midway, the Ref drops the list, and Python copes with the
        // slots still empty.
        Ref list(checked(PyList_New(Py_ssize_t(layers.size()))));
        for (size_t i = 0; i < layers.size(); ++i)
            PyList_SET_ITEM(list.get(), Py_ssize_t(i), wrapLayer(std::move(layers[i])));
        return list.release();
    });
}

PyObject *mapGetEditableLayer(PyObject *self, PyObject *)
{
    // No editable layer arrives as a null wrapper and leaves as None.
    return guarded([&] { return wrapLayer(mapOf(self).editableLayer()); });
}

PyObject *mapSetEditableLayer(PyObject *self, PyObject *layer)
{
    return guarded([&] {
        // None is refused by layerOf with a TypeError, so it cannot be used to clear the setting;
        // reset_editableLayer is there for that.
        mapOf(self).setEditableLayer(layerOf(layer));
        Py_RETURN_NONE;
    });
}

PyObject *mapResetEditableLayer(PyObject *self, PyObject *)
{
    return guarded([&] {
        mapOf(self).resetEditableLayer();
        Py_RETURN_NONE;
    });
}

PyObject *mapCs(PyObject *self, PyObject *)
{
    return guarded([&] { return csApi().wrapCoordSystem(mapOf(self).coordSystem()); });
}

PyObject *mapClone(PyObject *self, PyObject *)
{
    return guarded([&] { return wrapMap(mapOf(self).clone()); });
}

PyObject *mapIsValid(PyObject *self, PyObject *)
{
    return guarded([&] { return PyBool_FromLong(mapOf(self).isValid()); });
}

PyObject *mapDraw(PyObject *self, PyObject *context)
{
    return guarded([&] {
        mapOf(self).draw(contextOf(context));
        Py_RETURN_NONE;
    });
}

PyObject *mapBestCs(PyObject *self, PyObject *)
{
    return guarded([&] { return csApi().wrapCoordSystem(mapOf(self).bestCS()); });
}

PyObject *mapBestRect(PyObject *self, PyObject *system)
{
    return guarded([&] { return fromRect(mapOf(self).bestRect(csApi().coordSystemOf(system))); });
}

// cosmetic(map): the map's cosmetic layer, None for none.
PyObject *mapCosmetic(PyObject *, PyObject *map)
{
    return guarded([&] { return wrapLayer(mapOf(map).cosmetic()); });
}

// Turns an invalid unit into None. Both unit getters of a map use it, so "no unit chosen" looks
// the same to a script for distances and for areas.
PyObject *wrapMapUnit(const norvia::cs::LinearUnit &unit)
{
    if (!unit.isValid())
        Py_RETURN_NONE;
    return csApi().wrapUnit(unit);
}

PyObject *mapGetDistanceUnit(PyObject *self, PyObject *)
{
    return guarded([&] { return wrapMapUnit(mapOf(self).distanceUnit()); });
}

PyObject *mapSetDistanceUnit(PyObject *self, PyObject *unit)
{
    return guarded([&] {
        mapOf(self).setDistanceUnit(csApi().unitOf(unit));
        Py_RETURN_NONE;
    });
}

PyObject *mapGetAreaUnit(PyObject *self, PyObject *)
{
    return guarded([&] { return wrapMapUnit(mapOf(self).areaUnit()); });
}

PyObject *mapSetAreaUnit(PyObject *self, PyObject *unit)
{
    return guarded([&] {
        mapOf(self).setAreaUnit(csApi().unitOf(unit));
        Py_RETURN_NONE;
    });
}

// isEqual(other): never raises, gone maps included.
PyObject *mapIsEqual(PyObject *self, PyObject *other)
{
    return guarded([&] { return PyBool_FromLong(mapOf(self).isEqual(mapOf(other))); });
}

// The QObject behind a PySide2 QObject.
QObject *qobjectOf(PyObject *object)
{
    // The class is fetched from PySide2 and tested with Python's isinstance, because the address
    // from toQtObject carries no type: the static_cast at the end would take a QColor's address as
    // readily as a widget's. The test must stay ahead of that cast.
    Ref core(checked(PyImport_ImportModule("PySide2.QtCore")));
    Ref type(checked(PyObject_GetAttrString(core.get(), "QObject")));
    // The answer has three values: 1 for yes, 0 for no and -1 when the test itself raised. The
    // error is passed on as it is, while a plain no gets a message of its own.
    const int is = PyObject_IsInstance(object, type.get());
    if (is < 0)
        throw PythonError();
    if (!is) {
        PyErr_Format(PyExc_TypeError, "Expected a QObject, got %s", Py_TYPE(object)->tp_name);
        throw PythonError();
    }
    return static_cast<QObject *>(toQtObject(object));
}

// setParentMap(parent): a QObject (PySide2's) owns the map from now on; None changes nothing.
PyObject *mapSetParentMap(PyObject *self, PyObject *parent)
{
    return guarded([&] {
        if (parent != Py_None)
            mapOf(self).setParentMap(qobjectOf(parent));
        Py_RETURN_NONE;
    });
}

// ---- custom labels

PyObject *labelsSetParams(PyObject *self, PyObject *args)
{
    return guarded([&] {
        PyObject *layer = nullptr;
        int id = 0;
        PyObject *label = nullptr;
        // "O!" with PyDict_Type makes the parser refuse a label that is no dict, before jsonOf
        // sees it. None is refused in the same way; removing a label takes an empty dict.
        if (!PyArg_ParseTuple(args, "OiO!:setParams", &layer, &id, &PyDict_Type, &label))
            throw PythonError();
        // self needs no type check, since Python tests it before calling a method of the class.
        // Objects that come as arguments have no such guarantee, hence layerOf for the layer.
        held<pyrender::ShadowCustomLabels>(self).setParams(layerOf(layer), id, jsonOf(label));
        Py_RETURN_NONE;
    });
}

PyObject *labelsGetParams(PyObject *self, PyObject *args)
{
    return guarded([&] {
        PyObject *layer = nullptr;
        int id = 0;
        if (!PyArg_ParseTuple(args, "Oi:getParams", &layer, &id))
            throw PythonError();
        // The label comes back as a new Python dict made from JSON. Changing that dict does not
        // touch the map until it is passed to setParams.
        return fromJson(held<pyrender::ShadowCustomLabels>(self).getParams(layerOf(layer), id));
    });
}

PyMethodDef labelsMethods[] = {
    {"setParams", labelsSetParams, METH_VARARGS,
     "setParams(layer, id, label): the feature's custom label {\"expression\", \"angle\", \"endType\", "
     "\"pos\": {\"coord\": WKT, \"cs\": tagged system}}; an empty dict removes it."},
    {"getParams", labelsGetParams, METH_VARARGS,
     "getParams(layer, id): the feature's custom label; an empty dict for none."},
    {nullptr, nullptr, 0, nullptr}};

PyType_Slot labelsSlots[] = {{Py_tp_dealloc, reinterpret_cast<void *>(deallocHolder<pyrender::ShadowCustomLabels>)},
                             {Py_tp_methods, labelsMethods},
                             {0, nullptr}};
PyType_Spec labelsSpec = {"vantro.qel_render.ShadowCustomLabels", sizeof(Holder<pyrender::ShadowCustomLabels>), 0,
                          Py_TPFLAGS_DEFAULT, labelsSlots};

// custom_labels(map): the custom labels of the map's features.
PyObject *mapCustomLabels(PyObject *, PyObject *map)
{
    return guarded([&] { return makeHolder(labelsType, pyrender::ShadowCustomLabels(mapOf(map).innerObj_impl())); });
}

// list_layers(map): the root group of the map's tree, watched (a gone map's raises on use).
PyObject *mapListLayers(PyObject *, PyObject *map)
{
    return guarded([&] { return makeHolder(layersType, std::make_unique<pyrender::ShadowLayers>(mapOf(map).rootGroup())); });
}

// Static and ordinary rows are mixed here. list_layers, custom_labels and cosmetic take the map as
// their argument, as in ShadowMap.cosmetic(map); the rest are called on the map itself. Dropping
// METH_STATIC from a row changes how scripts have to call it.
PyMethodDef mapMethods[] = {
    {"list_layers", mapListLayers, METH_O | METH_STATIC, "list_layers(map): the map's layer tree."},
    {"custom_labels", mapCustomLabels, METH_O | METH_STATIC, "custom_labels(map): the map's custom labels."},
    {"draw", mapDraw, METH_O,
     "draw(context): the map where the context looks (its system set), else the whole map on its device."},
    {"bestCS", mapBestCs, METH_NOARGS, "The system the map is best shown in: its own, else its top visible layer's."},
    {"bestRect", mapBestRect, METH_O, "bestRect(cs): the extent of the visible layers in that system."},
    {"layers", mapLayers, METH_NOARGS, "The map's layers, top first."},
    {"get_editableLayer", mapGetEditableLayer, METH_NOARGS, "The layer edits go to; None for none."},
    {"set_editableLayer", mapSetEditableLayer, METH_O, "Edits go to this layer of the map."},
    {"reset_editableLayer", mapResetEditableLayer, METH_NOARGS, "The map has no editable layer."},
    {"cs", mapCs, METH_NOARGS, "The map's coordinate system."},
    {"cloneForPython", mapClone, METH_NOARGS, "A copy of the map, the script's own."},
    {"isValid", mapIsValid, METH_NOARGS, "Whether the map still exists."},
    {"cosmetic", mapCosmetic, METH_O | METH_STATIC, "cosmetic(map): the map's cosmetic layer; None for none."},
    {"get_distance_unit", mapGetDistanceUnit, METH_NOARGS,
     "The unit the map measures distances in; None when the window showing it chooses."},
    {"set_distance_unit", mapSetDistanceUnit, METH_O, "set_distance_unit(unit): a ShadowLinearUnit."},
    {"get_area_unit", mapGetAreaUnit, METH_NOARGS,
     "The unit the map measures areas in; None when the window showing it chooses."},
    {"set_area_unit", mapSetAreaUnit, METH_O, "set_area_unit(unit): a ShadowAreaUnit."},
    {"isEqual", mapIsEqual, METH_O, "isEqual(other): both reach the same map, or neither any."},
    {"setParentMap", mapSetParentMap, METH_O, "setParentMap(parent): the QObject owns the map from now on."},
    {nullptr, nullptr, 0, nullptr}};

PyType_Slot mapSlots[] = {{Py_tp_new, reinterpret_cast<void *>(mapNew)},
                          {Py_tp_dealloc, reinterpret_cast<void *>(deallocHolder<Owned<pyrender::ShadowMap>>)},
                          {Py_tp_methods, mapMethods},
                          {0, nullptr}};
PyType_Spec mapSpec = {"vantro.qel_render.ShadowMap", sizeof(Holder<Owned<pyrender::ShadowMap>>), 0,
                       Py_TPFLAGS_DEFAULT, mapSlots};

// ---- reports

pyrender::ShadowReport &reportOf(PyObject *object)
{
    return wrapped<pyrender::ShadowReport>(object, reportType, "ShadowReport");
}

PyObject *wrapReport(Owned<pyrender::ShadowReport> report)
{
    return wrap(reportType, std::move(report));
}

// ShadowReport(printer=None): a new report, of the printer's paper and margins when one is given.
PyObject *reportNew(PyTypeObject *type, PyObject *args, PyObject *)
{
    PyObject *printer = nullptr;
    // Parsed outside guarded, as nothing has been thrown yet and a null return is enough. The
    // printer stays a null pointer when it is left out, which the lambda reads as a request for a
    // default report.
    if (!PyArg_ParseTuple(args, "|O", &printer))
        return nullptr;
    return guarded([&] {
        auto *given = printer ? static_cast<QPrinter *>(toQtObject(printer)) : nullptr;
        return makeHolder(type, given ? std::make_unique<pyrender::ShadowReport>(*given)
                                      : std::make_unique<pyrender::ShadowReport>());
    });
}

// Declared ahead because the method table below needs their addresses, while their bodies depend
// on the report items' holder and on the unit tables that come later.
PyObject *reportGetItems(PyObject *, PyObject *report);
PyObject *reportUnit(PyObject *, PyObject *report);
PyObject *reportSetUnit(PyObject *self, PyObject *unit);

template <int (pyrender::ShadowReport::*get)() const>
PyObject *reportPages(PyObject *self, PyObject *)
{
    return guarded([&] { return PyLong_FromLong((reportOf(self).*get)()); });
}

// Shared by the two page counts. The number goes to the report's setter as given: zero and
// negative counts are not stopped here, so the lower limit of one is the setter's affair.
template <void (pyrender::ShadowReport::*set)(int)>
PyObject *reportSetPages(PyObject *self, PyObject *count)
{
    return guarded([&] {
        const long value = PyLong_AsLong(count);
        if (value == -1 && PyErr_Occurred())
            throw PythonError();
        (reportOf(self).*set)(int(value));
        Py_RETURN_NONE;
    });
}

PyObject *reportPageSize(PyObject *self, PyObject *)
{
    return guarded([&] {
        const QSizeF size = reportOf(self).pageSize();
        // A plain tuple of two floats and not a PySide2 QSizeF, so a script can unpack it
        // directly: width first, then height.
        return checked(Py_BuildValue("(dd)", size.width(), size.height()));
    });
}

// One callback for the report's operations without arguments, fill_on_pages and fit_pages; the
// member function is the template argument.
template <void (pyrender::ShadowReport::*act)()>
PyObject *reportAct(PyObject *self, PyObject *)
{
    return guarded([&] {
        (reportOf(self).*act)();
        Py_RETURN_NONE;
    });
}

// draw(context) onto the context's painter, or draw(printer) onto a QPrinter of its own painter.
PyObject *reportDraw(PyObject *self, PyObject *target)
{
    return guarded([&] {
        // A ShadowContext is this module's own class and is recognised by its type object. That
        // question comes first, so that only what is left is handed to toQtObject to be read as a
        // PySide2 printer.
        if (PyObject_TypeCheck(target, contextType)) {
            reportOf(self).draw(contextOf(target));
            Py_RETURN_NONE;
        }
        auto *given = static_cast<QPrinter *>(toQtObject(target));
        // An object with no C++ address behind it is neither of the two targets, and raises here
        // before print would dereference it.
        if (!given)
            throw std::invalid_argument("A report is drawn into a ShadowContext or on a QPrinter");
        reportOf(self).print(*given);
        Py_RETURN_NONE;
    });
}

PyObject *reportGetName(PyObject *self, PyObject *)
{
    return guarded([&] { return fromQString(reportOf(self).name()); });
}

PyObject *reportSetName(PyObject *self, PyObject *name)
{
    return guarded([&] {
        reportOf(self).setName(textOf(name));
        Py_RETURN_NONE;
    });
}

PyObject *reportItemCount(PyObject *self, PyObject *)
{
    return guarded([&] { return PyLong_FromLong(reportOf(self).itemCount()); });
}

PyObject *reportIsValid(PyObject *self, PyObject *)
{
    return guarded([&] { return PyBool_FromLong(reportOf(self).isValid()); });
}

PyMethodDef reportMethods[] = {
    {"get_name", reportGetName, METH_NOARGS, "The report's name."},
    {"set_name", reportSetName, METH_O, "Renames the report."},
    {"itemCount", reportItemCount, METH_NOARGS, "The number of the report's items."},
    {"get_items", reportGetItems, METH_O | METH_STATIC, "get_items(report): the report's items."},
    {"get_horisontal_pages", reportPages<&pyrender::ShadowReport::horizontalPages>, METH_NOARGS,
     "The pages across the sheet."},
    {"set_horisontal_pages", reportSetPages<&pyrender::ShadowReport::setHorizontalPages>, METH_O,
     "Sets the pages across (one at least)."},
    {"get_vertical_pages", reportPages<&pyrender::ShadowReport::verticalPages>, METH_NOARGS,
     "The pages down the sheet."},
    {"set_vertical_pages", reportSetPages<&pyrender::ShadowReport::setVerticalPages>, METH_O,
     "Sets the pages down (one at least)."},
    {"page_size", reportPageSize, METH_NOARGS, "One page's paper (width, height) in millimetres."},
    {"fill_on_pages", reportAct<&pyrender::ShadowReport::fillOnPages>, METH_NOARGS,
     "Scales the items as one block into the printable area."},
    {"fit_pages", reportAct<&pyrender::ShadowReport::fitPages>, METH_NOARGS,
     "The fewest pages across and down that hold every item."},
    {"unit", reportUnit, METH_O | METH_STATIC, "unit(report): the unit sizes are shown in (a ShadowLinearUnit)."},
    {"set_unit", reportSetUnit, METH_O, "Sets the unit: millimetre, centimetre or inch."},
    {"draw", reportDraw, METH_O,
     "draw(context) or draw(printer): every page of the sheet, each on a page of the device (a QPrinter's, a PDF's)."},
    {"isValid", reportIsValid, METH_NOARGS, "Whether the report still exists."},
    {nullptr, nullptr, 0, nullptr}};

PyType_Slot reportSlots[] = {{Py_tp_new, reinterpret_cast<void *>(reportNew)},
                             {Py_tp_dealloc, reinterpret_cast<void *>(deallocHolder<Owned<pyrender::ShadowReport>>)},
                             {Py_tp_methods, reportMethods},
                             {0, nullptr}};
PyType_Spec reportSpec = {"vantro.qel_render.ShadowReport", sizeof(Holder<Owned<pyrender::ShadowReport>>), 0,
                          Py_TPFLAGS_DEFAULT, reportSlots};

// ---- legends

pyrender::ShadowLegend &legendOf(PyObject *object)
{
    return wrapped<pyrender::ShadowLegend>(object, legendType, "ShadowLegend");
}

PyObject *wrapLegend(Owned<pyrender::ShadowLegend> legend)
{
    return wrap(legendType, std::move(legend));
}

// ShadowLegend(layer): a new legend item of a vector layer, or a thematic map's own legend.
PyObject *legendNew(PyTypeObject *type, PyObject *args, PyObject *)
{
    return guarded([&] {
        PyObject *layer = nullptr;
        if (!PyArg_ParseTuple(args, "O", &layer))
            throw PythonError();
        const pyrender::ShadowLayer &given = layerOf(layer);
        // The thematic kind is asked for first. A thematic map can be a vector layer too, and then
        // its own legend has to win over the plain one of the layer.
        if (const auto *thematic = dynamic_cast<const pyrender::ShadowThematic *>(&given))
            return makeHolder(type, std::make_unique<pyrender::ShadowLegend>(*thematic));
        const auto *vector = dynamic_cast<const pyrender::ShadowVectorLayer *>(&given);
        // Raster layers and other kinds that are neither thematic nor vector end here. They have
        // passed layerOf, so this second TypeError names what a legend can be made from.
        if (!vector) {
            PyErr_SetString(PyExc_TypeError, "Expected a ShadowVectorLayer or a ShadowThematic");
            throw PythonError();
        }
        return makeHolder(type, std::make_unique<pyrender::ShadowLegend>(*vector));
    });
}

template <QString (pyrender::ShadowLegend::*Get)() const>
PyObject *legendText(PyObject *self, PyObject *)
{
    return guarded([&] { return fromQString((legendOf(self).*Get)()); });
}

template <void (pyrender::ShadowLegend::*Set)(const QString &)>
PyObject *legendSetText(PyObject *self, PyObject *text)
{
    return guarded([&] {
        (legendOf(self).*Set)(textOf(text));
        Py_RETURN_NONE;
    });
}

PyObject *legendRows(PyObject *self, PyObject *)
{
    return guarded([&] { return fromStringList(legendOf(self).rows()); });
}

PyObject *legendIsValid(PyObject *self, PyObject *)
{
    return guarded([&] { return PyBool_FromLong(legendOf(self).isValid()); });
}

PyObject *legendPosition(PyObject *self, PyObject *)
{
    return guarded([&] { return fromPoint(legendOf(self).position()); });
}

PyObject *legendSetPosition(PyObject *self, PyObject *position)
{
    return guarded([&] {
        legendOf(self).setPosition(pointOf(position));
        Py_RETURN_NONE;
    });
}

PyObject *legendColumns(PyObject *self, PyObject *)
{
    return guarded([&] { return PyLong_FromLong(legendOf(self).numberColumns()); });
}

PyObject *legendSetColumns(PyObject *self, PyObject *columns)
{
    return guarded([&] {
        legendOf(self).setNumberColumns(intOf(columns));
        Py_RETURN_NONE;
    });
}

// The texts' styles as the TAB text styles of their fonts (bold 1, italic 2, underlined 4).
template <pyrender::ShadowLegend::Text text>
PyObject *legendTextStyle(PyObject *, PyObject *legend)
{
    return guarded([&] {
        // Worked through for a bold, underlined 12 point font: flags are 1 | 0 | 4 = 5 and the
        // size is 12. A font set in pixels has a point size of -1 in Qt, so 10 stands in for it. A
        // QFont has no colours, so black and white are filled in, and they say nothing about the
        // legend.
        const QFont font = legendOf(legend).font(text);
        const int flags = (font.bold() ? 1 : 0) | (font.italic() ? 2 : 0) | (font.underline() ? 4 : 0);
        return fromStyle(norvia::python::style::ShadowTextStyle::create(
            font.family(), font.pointSize() > 0 ? font.pointSize() : 10, flags, Qt::black, Qt::white));
    });
}

// A style that is no text style changes nothing.
template <pyrender::ShadowLegend::Text text>
PyObject *legendSetTextStyle(PyObject *self, PyObject *style)
{
    return guarded([&] {
        // Only the font is taken from the style; its colours are not used. None becomes a null
        // style and fails the cast, so it changes nothing either, but an object that is no
        // Serializable still raises a TypeError in styleOf.
        if (const auto textStyle = std::dynamic_pointer_cast<norvia::render::TextStyle>(styleOf(style)))
            legendOf(self).setFont(text, textStyle->font());
        Py_RETURN_NONE;
    });
}

PyObject *legendGetItems(PyObject *self, PyObject *)
{
    return guarded([&] {
        // The list of rows gets a ShadowLegend wrapper of its own, built on the same legend, and
        // not a reference to self. The script can therefore drop the ShadowLegend object and go on
        // using the list.
        return makeHolder(legendRowsType, std::make_unique<pyrender::ShadowLegend>(legendOf(self).legend()));
    });
}

PyObject *legendRefresh(PyObject *self, PyObject *)
{
    return guarded([&] {
        legendOf(self).refreshStyleItems();
        Py_RETURN_NONE;
    });
}

PyObject *legendDraw(PyObject *self, PyObject *context)
{
    return guarded([&] {
        legendOf(self).draw(contextOf(context));
        Py_RETURN_NONE;
    });
}

// Serves the frame and the background alike. fromStyle gives None when the legend has no such
// style, and otherwise the style itself and not a copy.
template <norvia::render::StylePtr (pyrender::ShadowLegend::*Get)() const>
PyObject *legendDecoration(PyObject *self, PyObject *)
{
    return guarded([&] { return fromStyle((legendOf(self).*Get)()); });
}

// styleOf turns None into a null pointer, which is passed to the setter like a style. The kind of
// style, line or area, is not tested at this level.
template <void (pyrender::ShadowLegend::*Set)(const norvia::render::StylePtr &)>
PyObject *legendSetDecoration(PyObject *self, PyObject *style)
{
    return guarded([&] {
        (legendOf(self).*Set)(styleOf(style));
        Py_RETURN_NONE;
    });
}

PyMethodDef legendMethods[] = {
    {"refreshStyleItems", legendRefresh, METH_NOARGS,
     "Reads the rows again from the layer or thematic; nothing once the legend is gone."},
    {"draw", legendDraw, METH_O,
     "Draws the legend at its position on the context's painter, beginning and ending it as needed."},
    {"get_borderStyle", legendDecoration<&pyrender::ShadowLegend::borderStyle>, METH_NOARGS,
     "The frame's line style; None for none."},
    {"get_fillStyle", legendDecoration<&pyrender::ShadowLegend::fillStyle>, METH_NOARGS,
     "The background's area style; None for none."},
    {"set_borderStyle", legendSetDecoration<&pyrender::ShadowLegend::setBorderStyle>, METH_O,
     "Frames the legend with a line style."},
    {"set_fillStyle", legendSetDecoration<&pyrender::ShadowLegend::setFillStyle>, METH_O,
     "Fills under the legend with an area style."},
    {"get_position", legendPosition, METH_NOARGS, "The legend's base point."},
    {"set_position", legendSetPosition, METH_O, "Moves the legend's base point."},
    {"numberColumns", legendColumns, METH_NOARGS, "The columns the rows are put in."},
    {"setNumberColumns", legendSetColumns, METH_O, "Puts the rows in that many columns (one at least)."},
    {"get_styleCaption", legendTextStyle<pyrender::ShadowLegend::Text::Caption>, METH_O | METH_STATIC,
     "get_styleCaption(legend): the caption's text style."},
    {"get_styleSubCaption", legendTextStyle<pyrender::ShadowLegend::Text::SubCaption>, METH_O | METH_STATIC,
     "get_styleSubCaption(legend): the sub-caption's text style."},
    {"get_styleText", legendTextStyle<pyrender::ShadowLegend::Text::Rows>, METH_O | METH_STATIC,
     "get_styleText(legend): the rows' text style."},
    {"set_styleCaption", legendSetTextStyle<pyrender::ShadowLegend::Text::Caption>, METH_O,
     "The caption takes a text style's font; another style changes nothing."},
    {"set_styleSubCaption", legendSetTextStyle<pyrender::ShadowLegend::Text::SubCaption>, METH_O,
     "The sub-caption takes a text style's font; another style changes nothing."},
    {"set_styleText", legendSetTextStyle<pyrender::ShadowLegend::Text::Rows>, METH_O,
     "The rows take a text style's font; another style changes nothing."},
    {"get_items", legendGetItems, METH_NOARGS, "The legend's rows."},
    {"get_caption", legendText<&pyrender::ShadowLegend::caption>, METH_NOARGS, "The legend's caption."},
    {"set_caption", legendSetText<&pyrender::ShadowLegend::setCaption>, METH_O, "Sets the caption."},
    {"get_subCaption", legendText<&pyrender::ShadowLegend::subCaption>, METH_NOARGS, "The legend's sub-caption."},
    {"set_subCaption", legendSetText<&pyrender::ShadowLegend::setSubCaption>, METH_O, "Sets the sub-caption."},
    {"rows", legendRows, METH_NOARGS, "The descriptions of the legend's rows."},
    {"isValid", legendIsValid, METH_NOARGS, "Whether the legend item still exists."},
    {nullptr, nullptr, 0, nullptr}};

PyType_Slot legendSlots[] = {{Py_tp_new, reinterpret_cast<void *>(legendNew)},
                             {Py_tp_dealloc, reinterpret_cast<void *>(deallocHolder<Owned<pyrender::ShadowLegend>>)},
                             {Py_tp_methods, legendMethods},
                             {0, nullptr}};
PyType_Spec legendSpec = {"vantro.qel_render.ShadowLegend", sizeof(Holder<Owned<pyrender::ShadowLegend>>), 0,
                          Py_TPFLAGS_DEFAULT, legendSlots};

// ---- a legend's rows: copies, which reach the legend through set_item

using LegendRow = norvia::render::LegendItemComponent;

// The row list and the legend are two Python classes over one C++ class, ShadowLegend. The holders
// are alike, but the checks compare different type objects, so a list is refused where a legend is
// expected and the other way round.
pyrender::ShadowLegend &rowsOf(PyObject *self)
{
    return wrapped<pyrender::ShadowLegend>(self, legendRowsType, "ShadowLegendStyleItemList");
}

LegendRow &rowOf(PyObject *object)
{
    if (!PyObject_TypeCheck(object, legendRowType)) {
        PyErr_Format(PyExc_TypeError, "Expected a ShadowLegendStyleItem, got %s", Py_TYPE(object)->tp_name);
        throw PythonError();
    }
    // A row is held by value, so the object belongs to the script alone and stays valid when the
    // legend is changed or deleted.
    return held<LegendRow>(object);
}

PyObject *rowsCount(PyObject *self, PyObject *)
{
    return guarded([&] { return PyLong_FromLong(rowsOf(self).rowCount()); });
}

PyObject *rowsGetItem(PyObject *, PyObject *args)
{
    return guarded([&] {
        PyObject *rows = nullptr;
        int index = 0;
        if (!PyArg_ParseTuple(args, "Oi:get_item", &rows, &index))
            throw PythonError();
        // What row returns is stored in the new object, so a script's change takes three steps:
        // get_item(rows, 0), then setDescription on the result, then rows.set_item(0, row).
        // Without the last one the legend keeps its old text.
        return makeHolder(legendRowType, rowsOf(rows).row(index));
    });
}

PyObject *rowsSetItem(PyObject *self, PyObject *args)
{
    return guarded([&] {
        int index = 0;
        PyObject *row = nullptr;
        if (!PyArg_ParseTuple(args, "iO:set_item", &index, &row))
            throw PythonError();
        // rowOf checks that the second argument is a row of this module before the legend is
        // touched. The same row object may be set at several indexes, since it stays with the
        // script.
        rowsOf(self).setRow(index, rowOf(row));
        Py_RETURN_NONE;
    });
}

PyObject *rowsMove(PyObject *self, PyObject *args)
{
    return guarded([&] {
        int from = 0;
        int to = 0;
        if (!PyArg_ParseTuple(args, "ii:move", &from, &to))
            throw PythonError();
        rowsOf(self).moveRow(from, to);
        Py_RETURN_NONE;
    });
}

PyMethodDef rowsMethods[] = {
    {"count", rowsCount, METH_NOARGS, "The number of rows."},
    {"get_item", rowsGetItem, METH_VARARGS | METH_STATIC, "get_item(list, idx): a copy of the row."},
    {"set_item", rowsSetItem, METH_VARARGS, "set_item(idx, item): the row becomes the copy."},
    {"move", rowsMove, METH_VARARGS, "move(from, to): the row goes to the other place."},
    {nullptr, nullptr, 0, nullptr}};

PyType_Slot rowsSlots[] = {{Py_tp_dealloc, reinterpret_cast<void *>(deallocHolder<Owned<pyrender::ShadowLegend>>)},
                           {Py_tp_methods, rowsMethods},
                           {0, nullptr}};
PyType_Spec rowsSpec = {"vantro.qel_render.ShadowLegendStyleItemList", sizeof(Holder<Owned<pyrender::ShadowLegend>>),
                        0, Py_TPFLAGS_DEFAULT, rowsSlots};

PyObject *rowDescription(PyObject *self, PyObject *)
{
    return guarded([&] { return fromQString(rowOf(self).description); });
}

PyObject *rowSetDescription(PyObject *self, PyObject *text)
{
    return guarded([&] {
        rowOf(self).description = textOf(text);
        Py_RETURN_NONE;
    });
}

PyObject *rowIsVisible(PyObject *self, PyObject *)
{
    return guarded([&] { return PyBool_FromLong(rowOf(self).visible); });
}

PyObject *rowSetVisible(PyObject *self, PyObject *on)
{
    return guarded([&] {
        rowOf(self).visible = truth(on);
        Py_RETURN_NONE;
    });
}

PyObject *rowStyle(PyObject *self, PyObject *)
{
    // Although the row is a copy, its style is a shared pointer, so the object given out here is
    // the one the legend's row uses as well.
    return guarded([&] { return fromStyle(rowOf(self).style); });
}

PyMethodDef rowMethods[] = {
    {"description", rowDescription, METH_NOARGS, "The row's text."},
    {"setDescription", rowSetDescription, METH_O, "Sets the copy's text."},
    {"isVisible", rowIsVisible, METH_NOARGS, "Whether the row is shown."},
    {"setVisible", rowSetVisible, METH_O, "Shows or hides the copy's row."},
    {"get_style", rowStyle, METH_NOARGS, "The row's style, shared; None for a text row."},
    {nullptr, nullptr, 0, nullptr}};

PyType_Slot rowSlots[] = {{Py_tp_dealloc, reinterpret_cast<void *>(deallocHolder<LegendRow>)},
                          {Py_tp_methods, rowMethods},
                          {0, nullptr}};
PyType_Spec rowSpec = {"vantro.qel_render.ShadowLegendStyleItem", sizeof(Holder<LegendRow>), 0, Py_TPFLAGS_DEFAULT,
                       rowSlots};


// ---- report items

struct ReportItems
{
    // The list does not keep the report alive. The QPointer turns null when the report is
    // destroyed, and itemsReport then raises in place of using the old address.
    QPointer<norvia::render::Report> report;
};

norvia::render::Report &itemsReport(PyObject *self)
{
    if (!PyObject_TypeCheck(self, reportItemsType)) {
        PyErr_Format(PyExc_TypeError, "Expected a ShadowReportItems, got %s", Py_TYPE(self)->tp_name);
        throw PythonError();
    }
    norvia::render::Report *report = held<ReportItems>(self).report;
    // Also reached when the list was made from a report that was gone already, because the
    // QPointer was null from the start. The dereference below relies on innerObjectGone not
    // returning.
    if (!report)
        norvia::python::innerObjectGone<norvia::render::Report>();
    return *report;
}

PyObject *reportGetItems(PyObject *, PyObject *report)
{
    return guarded([&] { return makeHolder(reportItemsType, ReportItems{reportOf(report).report()}); });
}

// Report units by the linear units' codes: millimetre, centimetre, inch.
const QPair<norvia::render::ReportUnit, const char *> ReportUnits[] = {
    {norvia::render::ReportUnit::Millimetre, "millimeter"},
    {norvia::render::ReportUnit::Centimetre, "centimeter"},
    {norvia::render::ReportUnit::Inch, "inch"}};
// Goes with ReportUnits by position, so a unit added to one table needs its code at the same place
// in the other. reportSetUnit walks this array and uses the index it finds in ReportUnits.
const int ReportUnitCodes[] = {5, 6, 2};

PyObject *reportUnit(PyObject *, PyObject *report)
{
    return guarded([&]() -> PyObject * {
        const norvia::render::ReportUnit unit = reportOf(report).unit();
        // Finds the name of the static method that makes the unit. For a report in centimetres the
        // second entry matches, and ShadowLinearUnit.centimeter() is called in vantro.qel_cs, so
        // the script gets an ordinary unit object of that module.
        for (const auto &known : ReportUnits)
            if (known.first == unit) {
                Ref cs(checked(PyImport_ImportModule("vantro.qel_cs")));
                Ref type(checked(PyObject_GetAttrString(cs.get(), "ShadowLinearUnit")));
                return checked(PyObject_CallMethod(type.get(), known.second, nullptr));
            }
        Py_RETURN_NONE; // points have no linear unit
    });
}

PyObject *reportSetUnit(PyObject *self, PyObject *unit)
{
    return guarded([&] {
        const norvia::cs::LinearUnit &given = csApi().unitOf(unit);
        // Compares unit codes and not names, so the name a unit goes by plays no part. Code 6
        // matches at index 1, which gives ReportUnits[1], centimetres. A unit that matches none of
        // the three leaves the report as it was and raises below with its name.
        for (size_t i = 0; i < std::size(ReportUnitCodes); ++i)
            if (given.unitCode() == ReportUnitCodes[i]) {
                reportOf(self).setUnit(ReportUnits[i].first);
                Py_RETURN_NONE;
            }
        throw std::invalid_argument(
            QStringLiteral("A report has no unit '%1': millimetres, centimetres or inches").arg(given.name()).toStdString());
    });
}

pyrender::ShadowReportItem &itemOf(PyObject *object)
{
    return wrapped<pyrender::ShadowReportItem>(object, reportItemType, "ShadowReportItem");
}

PyObject *wrapItem(Owned<pyrender::ShadowReportItem> item)
{
    // The kind is read before the item is moved away, and serves as an index into itemKindTypes.
    // The order of itemKindSpecs and the array's length of six must follow the ItemKind values, or
    // an item would get the class of another kind.
    PyTypeObject *type = itemKindTypes[int(item->kind())];
    return makeHolder(type, std::move(item));
}

PyObject *itemsCount(PyObject *self, PyObject *)
{
    return guarded([&] { return PyLong_FromLong(itemsReport(self).items().size()); });
}

PyObject *itemsAt(PyObject *, PyObject *args)
{
    return guarded([&] {
        PyObject *items = nullptr;
        int index = 0;
        if (!PyArg_ParseTuple(args, "Oi:at", &items, &index))
            throw PythonError();
        norvia::render::Report &report = itemsReport(items);
        return wrapItem(pyrender::ShadowReportItem::create(&report, index));
    });
}

PyObject *itemsAdd(PyObject *self, PyObject *item)
{
    return guarded([&] {
        // The report is fetched first: if it is gone, this raises before the item has been joined
        // to anything.
        norvia::render::Report &report = itemsReport(self);
        itemOf(item).join(report);
        Py_RETURN_NONE;
    });
}

PyObject *itemsRemove(PyObject *self, PyObject *index)
{
    return guarded([&] {
        norvia::render::Report &report = itemsReport(self);
        const int at = intOf(index);
        // The index is tested before remember, so a wrong one raises without leaving any trace in
        // the report. With three items, 0 to 2 pass, while 3 and -1 are refused; negative indexes
        // do not count from the end as they do in Python lists.
        if (at < 0 || at >= report.items().size())
            throw std::out_of_range(QStringLiteral("No report item by index %1").arg(at).toStdString());
        // Must come before removeItem, so that what is remembered is the report with the item
        // still in it.
        report.remember();
        report.removeItem(at);
        Py_RETURN_NONE;
    });
}

PyMethodDef itemsMethods[] = {
    {"count", itemsCount, METH_NOARGS, "The number of the report's items."},
    {"at", itemsAt, METH_VARARGS | METH_STATIC, "at(items, idx): the item at the index, of its kind."},
    {"add", itemsAdd, METH_O, "The item joins the report, which owns it from then on."},
    {"remove", itemsRemove, METH_O, "Removes the item at the index (a map item with its scale bars)."},
    {nullptr, nullptr, 0, nullptr}};

PyType_Slot itemsSlots[] = {{Py_tp_dealloc, reinterpret_cast<void *>(deallocHolder<ReportItems>)},
                            {Py_tp_methods, itemsMethods},
                            {0, nullptr}};
PyType_Spec itemsSpec = {"vantro.qel_render.ShadowReportItems", sizeof(Holder<ReportItems>), 0, Py_TPFLAGS_DEFAULT,
                         itemsSlots};

// The shared members of every item kind.

PyObject *itemGetRect(PyObject *self, PyObject *)
{
    return guarded([&] { return fromRect(itemOf(self).rect()); });
}

PyObject *itemSetRect(PyObject *self, PyObject *rect)
{
    return guarded([&] {
        itemOf(self).setRect(rectOf(rect));
        Py_RETURN_NONE;
    });
}

PyObject *itemIntersects(PyObject *self, PyObject *rect)
{
    return guarded([&] { return PyBool_FromLong(itemOf(self).intersects(rectOf(rect))); });
}

PyObject *itemId(PyObject *self, PyObject *)
{
    return guarded([&] { return PyLong_FromLong(itemOf(self).id()); });
}

PyObject *itemIsValid(PyObject *self, PyObject *)
{
    return guarded([&] { return PyBool_FromLong(itemOf(self).isValid()); });
}

PyObject *itemGetBorder(PyObject *self, PyObject *)
{
    return guarded([&] { return fromStyle(itemOf(self).borderStyle()); });
}

PyObject *itemGetFill(PyObject *self, PyObject *)
{
    return guarded([&] { return fromStyle(itemOf(self).fillStyle()); });
}

PyObject *itemSetBorder(PyObject *self, PyObject *style)
{
    return guarded([&] {
        itemOf(self).setBorderStyle(styleOf(style));
        Py_RETURN_NONE;
    });
}

PyObject *itemSetFill(PyObject *self, PyObject *style)
{
    return guarded([&] {
        itemOf(self).setFillStyle(styleOf(style));
        Py_RETURN_NONE;
    });
}

// These methods belong to the base class, and the six kinds inherit them. The classes of the kinds
// add only what is particular to them and, for the scale bar, nothing beyond the constructor.
PyMethodDef itemMethods[] = {
    {"get_rect", itemGetRect, METH_NOARGS, "The item's rectangle on the sheet (mm); all zeros once it is gone."},
    {"set_rect", itemSetRect, METH_O, "Moves the item to the rectangle."},
    {"intersects", itemIntersects, METH_O, "Whether the item meets the rectangle."},
    {"get_id", itemId, METH_NOARGS, "The item's id in its report (0 before it joins one)."},
    {"isValid", itemIsValid, METH_NOARGS, "Whether the item still exists."},
    {"get_borderStyle", itemGetBorder, METH_NOARGS, "The frame's line style; None for none."},
    {"get_fillStyle", itemGetFill, METH_NOARGS, "The fill under the item; None for none."},
    {"set_borderStyle", itemSetBorder, METH_O, "Frames the item with a line style."},
    {"set_fillStyle", itemSetFill, METH_O, "Fills under the item with an area style."},
    {nullptr, nullptr, 0, nullptr}};

PyType_Slot itemSlots[] = {{Py_tp_dealloc, reinterpret_cast<void *>(deallocHolder<Owned<pyrender::ShadowReportItem>>)},
                           {Py_tp_methods, itemMethods},
                           {0, nullptr}};
// The BASETYPE flag lets the six kinds derive from this class. They all keep an
// Owned<ShadowReportItem> in a holder of this size, which is why itemOf and the dealloc here serve
// them too.
PyType_Spec itemSpec = {"vantro.qel_render.ShadowReportItem", sizeof(Holder<Owned<pyrender::ShadowReportItem>>), 0,
                        Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE, itemSlots};

// The kinds.

PyObject *newItem(PyTypeObject *type, Owned<pyrender::ShadowReportItem> item)
{
    return makeHolder(type, std::move(item));
}

PyObject *geometryItemNew(PyTypeObject *type, PyObject *args, PyObject *)
{
    return guarded([&] {
        // Both start as None, which the conversions turn into null pointers, so
        // ShadowGeometryReportItem() is allowed. The geometry and the style can be set later
        // through set_geometry and set_style.
        PyObject *shape = Py_None;
        PyObject *style = Py_None;
        if (!PyArg_ParseTuple(args, "|OO:ShadowGeometryReportItem", &shape, &style))
            throw PythonError();
        return newItem(type, pyrender::ShadowReportItem::geometry(
                                 serializableOf<norvia::geometry::Geometry>(shape, "ShadowGeometry"), styleOf(style)));
    });
}

PyObject *geometryItemGeometry(PyObject *self, PyObject *)
{
    return guarded([&]() -> PyObject * {
        const auto *item = &itemOf(self).current();
        // current gives the item's data as it is now, read anew on each call. An item without a
        // geometry answers None.
        if (!item->geometry)
            Py_RETURN_NONE;
        // The geometry is shared with the item; only the const is dropped. To put another one in
        // its place a script calls set_geometry, which goes through the item's own method.
        return fromSerializable(std::const_pointer_cast<norvia::geometry::Geometry>(item->geometry));
    });
}

PyObject *geometryItemSetGeometry(PyObject *self, PyObject *shape)
{
    return guarded([&] {
        itemOf(self).setGeometry(serializableOf<norvia::geometry::Geometry>(shape, "ShadowGeometry"));
        Py_RETURN_NONE;
    });
}

PyObject *geometryItemStyle(PyObject *self, PyObject *)
{
    return guarded([&] {
        const auto *item = &itemOf(self).current();
        return fromStyle(item->style);
    });
}

PyObject *geometryItemSetStyle(PyObject *self, PyObject *style)
{
    return guarded([&] {
        itemOf(self).setStyle(styleOf(style));
        Py_RETURN_NONE;
    });
}

PyMethodDef geometryItemMethods[] = {
    {"get_geometry", geometryItemGeometry, METH_NOARGS, "The geometry drawn (page millimetres)."},
    {"set_geometry", geometryItemSetGeometry, METH_O, "Draws another geometry."},
    {"get_style", geometryItemStyle, METH_NOARGS, "The style it is drawn with."},
    {"set_style", geometryItemSetStyle, METH_O, "Draws it with another style."},
    {nullptr, nullptr, 0, nullptr}};

// ShadowRasterReportItem(rect, data, core): a raster file or a web address; without core the item is not defined.
PyObject *rasterItemNew(PyTypeObject *type, PyObject *args, PyObject *)
{
    return guarded([&] {
        PyObject *rect = nullptr;
        PyObject *data = nullptr;
        // Left out or passed as None, the core reaches coreOf as None and comes back as null. The
        // same variable thus covers both ways of leaving it out.
        PyObject *core = Py_None;
        if (!PyArg_ParseTuple(args, "OU|O:ShadowRasterReportItem", &rect, &data, &core))
            throw PythonError();
        return newItem(type, pyrender::ShadowReportItem::raster(rectOf(rect), toQString(data), coreOf(core)));
    });
}

// Settings are read straight from the item's data but written through a method of
// ShadowReportItem, so a write goes through the wrapper's own handling. The table settings below
// are split in the same way.
PyObject *rasterItemKeepsRatio(PyObject *self, PyObject *)
{
    return guarded([&] { return PyBool_FromLong(itemOf(self).current().pictureKeepsRatio); });
}

PyObject *rasterItemSetKeepsRatio(PyObject *self, PyObject *keep)
{
    return guarded([&] {
        itemOf(self).setPreserveAspectRatio(truth(keep));
        Py_RETURN_NONE;
    });
}

PyMethodDef rasterItemMethods[] = {
    {"get_preserveAspectRatio", rasterItemKeepsRatio, METH_NOARGS, "Whether the picture keeps its ratio."},
    {"set_preserveAspectRatio", rasterItemSetKeepsRatio, METH_O, "Keeps the picture's ratio, or fills the rectangle."},
    {nullptr, nullptr, 0, nullptr}};

PyObject *legendItemNew(PyTypeObject *type, PyObject *args, PyObject *)
{
    return guarded([&] {
        PyObject *rect = nullptr;
        PyObject *legend = nullptr;
        if (!PyArg_ParseTuple(args, "OO:ShadowLegendReportItem", &rect, &legend))
            throw PythonError();
        // legendOf wants a ShadowLegend, so the row list from get_items is refused although it has
        // the same C++ class behind it.
        return newItem(type, pyrender::ShadowReportItem::legend(rectOf(rect), legendOf(legend)));
    });
}

PyObject *legendItemLegend(PyObject *, PyObject *item)
{
    // Makes a new ShadowLegend wrapper on each call. Two calls give two Python objects for the one
    // item, so scripts should not compare them by identity.
    return guarded([&] { return wrapLegend(std::make_unique<pyrender::ShadowLegend>(itemOf(item).legendItem())); });
}

PyMethodDef legendItemMethods[] = {
    {"legend", legendItemLegend, METH_O | METH_STATIC, "legend(item): the legend the item shows."},
    {nullptr, nullptr, 0, nullptr}};

PyObject *scaleBarItemNew(PyTypeObject *type, PyObject *args, PyObject *)
{
    return guarded([&] {
        PyObject *rect = nullptr;
        PyObject *mapItem = nullptr;
        if (!PyArg_ParseTuple(args, "OO:ShadowScaleBarReportItem", &rect, &mapItem))
            throw PythonError();
        // The second argument has to be a report item, which itemOf checks; that it should be a
        // map item is not tested here, as itemOf accepts all six kinds.
        return newItem(type, pyrender::ShadowReportItem::scaleBar(rectOf(rect), itemOf(mapItem)));
    });
}

PyObject *tableItemNew(PyTypeObject *type, PyObject *args, PyObject *)
{
    return guarded([&] {
        PyObject *rect = nullptr;
        PyObject *table = nullptr;
        if (!PyArg_ParseTuple(args, "OO:ShadowTableReportItem", &rect, &table))
            throw PythonError();
        return newItem(type, pyrender::ShadowReportItem::table(rectOf(rect), dpApi().dataObjectOf(table)));
    });
}

// Gives a reference into the item's own data. The callers read from it or convert it before they
// return, and it should not be kept across a call that changes or refreshes the item.
const norvia::render::ReportTable &tableOf(PyObject *self)
{
    const auto *item = &itemOf(self).current();
    return item->table;
}

PyObject *tableItemTable(PyObject *self, PyObject *)
{
    return guarded([&] { return dpApi().wrapDataObject(itemOf(self).tableObject()); });
}

PyObject *tableItemRefresh(PyObject *self, PyObject *)
{
    return guarded([&] {
        itemOf(self).refreshValues();
        Py_RETURN_NONE;
    });
}

PyObject *tableItemColumns(PyObject *self, PyObject *)
{
    return guarded([&] { return fromStringList(tableOf(self).columns); });
}

PyObject *tableItemSetColumns(PyObject *self, PyObject *columns)
{
    return guarded([&] {
        // Column names may come in any iterable. They are all converted to QStringList first, so
        // an entry that is no string raises a TypeError before setColumns is called, and the
        // columns shown stay as they were.
        Ref sequence(checked(PySequence_Fast(columns, "Expected a list of column names")));
        QStringList names;
        for (Py_ssize_t i = 0; i < PySequence_Fast_GET_SIZE(sequence.get()); ++i)
            names.append(textOf(PySequence_Fast_GET_ITEM(sequence.get(), i)));
        itemOf(self).setColumns(names);
        Py_RETURN_NONE;
    });
}

PyObject *tableItemShowRowNumber(PyObject *self, PyObject *)
{
    return guarded([&] { return PyBool_FromLong(tableOf(self).rowNumbers); });
}

PyObject *tableItemSetShowRowNumber(PyObject *self, PyObject *on)
{
    return guarded([&] {
        itemOf(self).setShowRowNumber(truth(on));
        Py_RETURN_NONE;
    });
}

// Here the template argument is a pointer to a data member, so one function reads startNumber,
// firstRow or rowCount from the table's data. It has to be an int member for PyLong_FromLong to
// fit without a further overload.
template <int norvia::render::ReportTable::*member>
PyObject *tableItemNumber(PyObject *self, PyObject *)
{
    return guarded([&] { return PyLong_FromLong(tableOf(self).*member); });
}

// Writes a number through the item's setter and not into the data member that tableItemNumber
// reads. No limits are applied here, so a negative row count passes, which is how a script asks
// for all rows.
template <void (pyrender::ShadowReportItem::*set)(int)>
PyObject *tableItemSetNumber(PyObject *self, PyObject *value)
{
    return guarded([&] {
        (itemOf(self).*set)(intOf(value));
        Py_RETURN_NONE;
    });
}

PyObject *tableItemRows(PyObject *self, PyObject *)
{
    return guarded([&] {
        // Builds a fresh list of lists of strings. It is a snapshot of the rows read last:
        // changing it leaves the item alone, and rows added to the table later appear only after
        // refreshValues.
        const QList<QStringList> &rows = tableOf(self).rows;
        Ref list(checked(PyList_New(rows.size())));
        for (int i = 0; i < rows.size(); ++i)
            PyList_SET_ITEM(list.get(), i, fromStringList(rows[i]));
        return list.release();
    });
}

PyMethodDef tableItemMethods[] = {
    {"table", tableItemTable, METH_NOARGS, "The table the rows come from."},
    {"refreshValues", tableItemRefresh, METH_NOARGS, "Reads the rows again."},
    {"rows", tableItemRows, METH_NOARGS, "The rows read last, their values as text."},
    {"get_selectedColumns", tableItemColumns, METH_NOARGS, "The columns shown."},
    {"set_selectedColumns", tableItemSetColumns, METH_O, "Shows these columns."},
    {"get_showRowNumber", tableItemShowRowNumber, METH_NOARGS, "Whether the rows are numbered."},
    {"set_showRowNumber", tableItemSetShowRowNumber, METH_O, "Numbers the rows or not."},
    {"get_startNumber", tableItemNumber<&norvia::render::ReportTable::startNumber>, METH_NOARGS,
     "The first row's number."},
    {"set_startNumber", tableItemSetNumber<&pyrender::ShadowReportItem::setStartNumber>, METH_O,
     "Sets the first row's number."},
    {"get_rowFrom", tableItemNumber<&norvia::render::ReportTable::firstRow>, METH_NOARGS,
     "The first row shown (from 0)."},
    {"set_rowFrom", tableItemSetNumber<&pyrender::ShadowReportItem::setRowFrom>, METH_O,
     "Starts at that row (0 or more)."},
    {"get_rowCount", tableItemNumber<&norvia::render::ReportTable::rowCount>, METH_NOARGS,
     "How many rows at most; -1 for all."},
    {"set_rowCount", tableItemSetNumber<&pyrender::ShadowReportItem::setRowCount>, METH_O,
     "Shows that many rows at most; a negative count shows all."},
    {nullptr, nullptr, 0, nullptr}};

PyObject *mapItemNew(PyTypeObject *type, PyObject *args, PyObject *)
{
    return guarded([&] {
        PyObject *rect = nullptr;
        PyObject *map = nullptr;
        if (!PyArg_ParseTuple(args, "OO:ShadowMapReportItem", &rect, &map))
            throw PythonError();
        return newItem(type, pyrender::ShadowReportItem::map(rectOf(rect), mapOf(map)));
    });
}

PyObject *mapItemMap(PyObject *self, PyObject *)
{
    // A new ShadowMap wrapper is made for the map behind the item on every call, so the script can
    // keep it without holding on to the item object.
    return guarded([&] { return wrapMap(std::make_unique<pyrender::ShadowMap>(itemOf(self).mapObject())); });
}

PyObject *mapItemCenter(PyObject *self, PyObject *)
{
    return guarded([&] { return fromPoint(itemOf(self).center()); });
}

PyObject *mapItemSetCenter(PyObject *self, PyObject *center)
{
    return guarded([&] {
        itemOf(self).setCenter(pointOf(center));
        Py_RETURN_NONE;
    });
}

PyObject *mapItemScale(PyObject *self, PyObject *)
{
    return guarded([&] { return checked(PyFloat_FromDouble(itemOf(self).scale())); });
}

PyObject *mapItemSetScale(PyObject *self, PyObject *scale)
{
    return guarded([&] {
        // -1 is the error sign of PyFloat_AsDouble but could also be the number passed, so the
        // error state has to be asked as well. The value is not tested for being positive at this
        // level.
        const double value = PyFloat_AsDouble(scale);
        if (value == -1 && PyErr_Occurred())
            throw PythonError();
        itemOf(self).setScale(value);
        Py_RETURN_NONE;
    });
}

PyObject *mapItemShowAll(PyObject *self, PyObject *)
{
    return guarded([&] {
        itemOf(self).showAll();
        Py_RETURN_NONE;
    });
}

PyMethodDef mapItemMethods[] = {
    {"map", mapItemMap, METH_NOARGS, "The map shown."},
    {"get_center", mapItemCenter, METH_NOARGS, "The centre of the map shown, in the map's units."},
    {"set_center", mapItemSetCenter, METH_O, "Shows the map around that point."},
    {"get_scale", mapItemScale, METH_NOARGS, "Map units per page millimetre, to three significant digits."},
    {"set_scale", mapItemSetScale, METH_O, "Shows the map at that scale (map units per page millimetre)."},
    {"show_all", mapItemShowAll, METH_NOARGS, "Shows the whole map."},
    {nullptr, nullptr, 0, nullptr}};

PyType_Slot geometryItemSlots[] = {{Py_tp_new, reinterpret_cast<void *>(geometryItemNew)},
                                   {Py_tp_methods, geometryItemMethods},
                                   {0, nullptr}};
PyType_Slot rasterItemSlots[] = {{Py_tp_new, reinterpret_cast<void *>(rasterItemNew)},
                                 {Py_tp_methods, rasterItemMethods},
                                 {0, nullptr}};
PyType_Slot legendItemSlots[] = {{Py_tp_new, reinterpret_cast<void *>(legendItemNew)},
                                 {Py_tp_methods, legendItemMethods},
                                 {0, nullptr}};
// The scale bar has no methods of its own; what a script can do with it comes from
// ShadowReportItem.
PyType_Slot scaleBarItemSlots[] = {{Py_tp_new, reinterpret_cast<void *>(scaleBarItemNew)}, {0, nullptr}};
PyType_Slot tableItemSlots[] = {{Py_tp_new, reinterpret_cast<void *>(tableItemNew)},
                                {Py_tp_methods, tableItemMethods},
                                {0, nullptr}};
PyType_Slot mapItemSlots[] = {{Py_tp_new, reinterpret_cast<void *>(mapItemNew)},
                              {Py_tp_methods, mapItemMethods},
                              {0, nullptr}};

// By ItemKind.
PyType_Spec itemKindSpecs[] = {
    {"vantro.qel_render.ShadowGeometryReportItem", sizeof(Holder<Owned<pyrender::ShadowReportItem>>), 0,
     Py_TPFLAGS_DEFAULT, geometryItemSlots},
    {"vantro.qel_render.ShadowRasterReportItem", sizeof(Holder<Owned<pyrender::ShadowReportItem>>), 0,
     Py_TPFLAGS_DEFAULT, rasterItemSlots},
    {"vantro.qel_render.ShadowLegendReportItem", sizeof(Holder<Owned<pyrender::ShadowReportItem>>), 0,
     Py_TPFLAGS_DEFAULT, legendItemSlots},
    {"vantro.qel_render.ShadowScaleBarReportItem", sizeof(Holder<Owned<pyrender::ShadowReportItem>>), 0,
     Py_TPFLAGS_DEFAULT, scaleBarItemSlots},
    {"vantro.qel_render.ShadowTableReportItem", sizeof(Holder<Owned<pyrender::ShadowReportItem>>), 0,
     Py_TPFLAGS_DEFAULT, tableItemSlots},
    {"vantro.qel_render.ShadowMapReportItem", sizeof(Holder<Owned<pyrender::ShadowReportItem>>), 0,
     Py_TPFLAGS_DEFAULT, mapItemSlots}};

// The size of -1 tells Python that the module keeps its state in C globals, here the type
// pointers, so it does not support being set up separately for several interpreters. There is no
// table of functions, because what scripts use are the types that the init function adds.
PyModuleDef moduleDef = {PyModuleDef_HEAD_INIT, "vantro.qel_render",
                         "Drawing contexts, layers with their settings and labels, maps, reports and legend items.", -1, nullptr,
                         nullptr, nullptr, nullptr, nullptr};

// The functions that other C++ modules call to wrap and unwrap maps, layers, reports and legends.
// They are filled in by position, so their order must follow the members of RenderApi. The object
// is static because the capsule passes on its bare address, which has to stay valid for the whole
// life of the process.
const RenderApi api = {wrapMap, wrapLayer, wrapReport, wrapLegend, mapOf, layerOf, reportOf, legendOf};

} // namespace

} // namespace vantro

// Creates the types, adds them to the module and publishes the C interface. A failure in a step
// gives null with the Python error set, which makes the import fail. The order matters: a type
// must exist before others can derive from it and before addType can use it.
PyMODINIT_FUNC PyInit_qel_render()
{
    using namespace vantro;
    Ref module(PyModule_Create(&moduleDef));
    if (!module)
        return nullptr;
    try {
        layerType = makeType(layerSpec);
        // The layer classes are built from the base downwards: ShadowLayer, then the vector class
        // on it, then the cosmetic class on the vector one. Taken earlier, the base pointer would
        // still be null.
        vectorLayerType = makeType(vectorLayerSpec, reinterpret_cast<PyObject *>(layerType));
        cosmeticLayerType = makeType(cosmeticLayerSpec, reinterpret_cast<PyObject *>(vectorLayerType));
        rasterLayerType = makeType(rasterLayerSpec, reinterpret_cast<PyObject *>(layerType));
        contextType = makeType(contextSpec);
        labelLayoutType = makeType(labelLayoutSpec);
        mapType = makeType(mapSpec);
        reportType = makeType(reportSpec);
        legendType = makeType(legendSpec);
        layersType = makeType(layersSpec);
        labelsType = makeType(labelsSpec);
        legendRowsType = makeType(rowsSpec);
        legendRowType = makeType(rowSpec);
        addType(module.get(), "ShadowLegendStyleItemList", legendRowsType);
        addType(module.get(), "ShadowLegendStyleItem", legendRowType);
        addType(module.get(), "ShadowCustomLabels", labelsType);
        reportItemsType = makeType(itemsSpec);
        reportItemType = makeType(itemSpec);
        addType(module.get(), "ShadowReportItems", reportItemsType);
        addType(module.get(), "ShadowReportItem", reportItemType);
        for (size_t i = 0; i < std::size(itemKindSpecs); ++i) {
            // The loop index is at once the position in itemKindSpecs and the ItemKind value that
            // wrapItem looks up, so the specs must stay in ItemKind order. reportItemType has been
            // made above, as the base of all six.
            itemKindTypes[i] = makeType(itemKindSpecs[i], reinterpret_cast<PyObject *>(reportItemType));
            // The attribute name is what follows the last dot of the full name:
            // "vantro.qel_render.ShadowMapReportItem" gives "ShadowMapReportItem". A spec name
            // without a dot would make strrchr return null, so the module prefix is required.
            addType(module.get(), std::strrchr(itemKindSpecs[i].name, '.') + 1, itemKindTypes[i]);
        }
        addType(module.get(), "ShadowLayer", layerType);
        addType(module.get(), "ShadowVectorLayer", vectorLayerType);
        addType(module.get(), "ShadowCosmeticLayer", cosmeticLayerType);
        addType(module.get(), "ShadowRasterLayer", rasterLayerType);
        addType(module.get(), "ShadowContext", contextType);
        addType(module.get(), "ShadowLabelLayout", labelLayoutType);
        // Not a new type: the Render class of vantro.qel_core_core is made available under this
        // module's name too, so renderOf accepts objects made through either name.
        addType(module.get(), "Render", moduleType("vantro.qel_core_core", "Render"));
        addType(module.get(), "ShadowMap", mapType);
        addType(module.get(), "ShadowReport", reportType);
        addType(module.get(), "ShadowLegend", legendType);
        addType(module.get(), "ShadowLayers", layersType);
        // Comes after the layer types, since it is given layerType and vectorLayerType and needs
        // both to be finished.
        addThematicTypes(module.get(), layerType, vectorLayerType);
        // The capsule's name is checked when another module fetches the pointer, so it must stay
        // equal to the module path plus the attribute name used below. The const_cast is there
        // because PyCapsule_New takes a plain void *; the table is still a constant, and users
        // must only read it.
        PyObject *capsule = checked(PyCapsule_New(const_cast<RenderApi *>(&api), "vantro.qel_render._C_API", nullptr));
        // PyModule_AddObject takes over the reference only when it succeeds. On failure the
        // capsule is still ours and has to be released here, while the module itself is dropped by
        // its Ref.
        if (PyModule_AddObject(module.get(), "_C_API", capsule) < 0) {
            Py_DECREF(capsule);
            return nullptr;
        }
    } catch (const PythonError &) {
        // PythonError means that the interpreter already has the error set, so null is all that
        // Python needs to raise it from the import statement.
        return nullptr;
    }
    // Gives the module's reference to the interpreter; without release the Ref would drop it on
    // the way out.
    return module.release();
}
