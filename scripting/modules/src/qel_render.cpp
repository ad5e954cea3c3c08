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
#include <norvia/python/render/ShadowLabelLayout.h>
#include <norvia/python/render/ShadowLayer.h>
#include <norvia/python/render/ShadowLegend.h>
#include <norvia/python/render/ShadowMap.h>

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QSize>

#include <type_traits>

namespace pyrender = norvia::python::render;

namespace vantro {

namespace {

PyTypeObject *layerType = nullptr;
PyTypeObject *vectorLayerType = nullptr;
PyTypeObject *mapType = nullptr;
PyTypeObject *reportType = nullptr;
PyTypeObject *legendType = nullptr;

template <class T>
using Owned = std::unique_ptr<T>;

template <class T>
T &wrapped(PyObject *object, PyTypeObject *type, const char *name)
{
    if (!PyObject_TypeCheck(object, type)) {
        PyErr_Format(PyExc_TypeError, "Expected a %s, got %s", name, Py_TYPE(object)->tp_name);
        throw PythonError();
    }
    return *held<Owned<T>>(object);
}

template <class T>
PyObject *wrap(PyTypeObject *type, Owned<T> value)
{
    if (!value)
        Py_RETURN_NONE;
    return makeHolder(type, std::move(value));
}

bool truth(PyObject *value)
{
    const int on = PyObject_IsTrue(value);
    if (on < 0)
        throw PythonError();
    return on != 0;
}

QString textOf(PyObject *value)
{
    if (!PyUnicode_Check(value)) {
        PyErr_SetString(PyExc_TypeError, "Expected a string");
        throw PythonError();
    }
    return toQString(value);
}

// ---- Qt values, as PySide2's

// The C++ value behind a PySide2 object of that class.
template <class T>
const T &qtValueOf(PyObject *object, const char *name)
{
    const void *address = object == Py_None ? nullptr : toQtObject(object);
    if (!address) {
        PyErr_Format(PyExc_TypeError, "Expected a %s", name);
        throw PythonError();
    }
    return *static_cast<const T *>(address);
}

// A new PySide2 object of the class holding the value.
template <class T>
PyObject *fromQtValue(const T &value, const char *module, const char *className)
{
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
    static const char *const methods[] = {"width", "height"};
    double parts[2];
    numbersOf(object, methods, 2, parts, "a size: (width, height) or a QSize");
    return QSize(int(parts[0]), int(parts[1]));
}

long integerOf(PyObject *value)
{
    Ref number(checked(PyNumber_Long(value)));
    const long result = PyLong_AsLong(number.get());
    if (result == -1 && PyErr_Occurred())
        throw PythonError();
    return result;
}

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
    if (!PyObject_TypeCheck(object, moduleType("vantro.qel_core_core", "Core"))) {
        PyErr_Format(PyExc_TypeError, "Expected a Render, got %s", Py_TYPE(object)->tp_name);
        throw PythonError();
    }
    const QPointer<norvia::Core> *core = reinterpret_cast<CoreObject *>(object)->core;
    const auto *render = core ? qobject_cast<const norvia::Render *>(core->data()) : nullptr;
    if (!render)
        throw std::runtime_error("Initialized Render not found");
    return render;
}

// ---- contexts

// The context and the script's painter it draws with, kept alive beside it.
struct ContextValue
{
    std::shared_ptr<pyrender::ShadowContext> context;
    std::shared_ptr<PyObject> painter;
};

PyTypeObject *contextType = nullptr;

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
    return guarded([&] {
        PyObject *painter = nullptr;
        if (!PyArg_ParseTuple(args, "O", &painter))
            throw PythonError();
        auto *native = static_cast<QPainter *>(toQtObject(painter));
        auto context = std::make_shared<pyrender::ShadowContext>(native);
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

PyType_Slot contextSlots[] = {{Py_tp_new, reinterpret_cast<void *>(contextNew)},
                              {Py_tp_dealloc, reinterpret_cast<void *>(deallocHolder<ContextValue>)},
                              {Py_tp_methods, contextMethods},
                              {0, nullptr}};
PyType_Spec contextSpec = {"vantro.qel_render.ShadowContext", sizeof(Holder<ContextValue>), 0, Py_TPFLAGS_DEFAULT,
                           contextSlots};

// ---- label layouts

PyTypeObject *labelLayoutType = nullptr;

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
        return checked(PyLong_FromLong(long(pyrender::ShadowLabelLayout::toQt(int(integerOf(position))))));
    });
}

PyObject *labelLayoutFromQt(PyObject *, PyObject *edges)
{
    return guarded([&] {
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

pyrender::ShadowLayer &layerOf(PyObject *object)
{
    return wrapped<pyrender::ShadowLayer>(object, layerType, "ShadowLayer");
}

// The layer wrapper as the kind W; a TypeError for another kind.
template <class W>
W &kindOf(PyObject *object)
{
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
PyObject *toPython(int value) { return checked(PyLong_FromLong(value)); }
PyObject *toPython(double value) { return checked(PyFloat_FromDouble(value)); }
PyObject *toPython(const QString &value) { return fromQString(value); }
PyObject *toPython(const QColor &value) { return fromColor(value); }
PyObject *toPython(const QFont &value) { return fromQtValue(value, "PySide2.QtGui", "QFont"); }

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
template <>
QColor fromPython<QColor>(PyObject *value) { return qtValueOf<QColor>(value, "QColor"); }
template <>
QFont fromPython<QFont>(PyObject *value) { return qtValueOf<QFont>(value, "QFont"); }

template <class W, class R, R (W::*Get)() const>
PyObject *getter(PyObject *self, PyObject *)
{
    return guarded([&] { return toPython((kindOf<W>(self).*Get)()); });
}

template <class W, class A, void (W::*Set)(A)>
PyObject *setter(PyObject *self, PyObject *value)
{
    return guarded([&] {
        (kindOf<W>(self).*Set)(fromPython<std::decay_t<A>>(value));
        Py_RETURN_NONE;
    });
}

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
        QPointer<pyrender::ShadowLayer> watched(&layerOf(self));
        return guiApi().makeSignal([watched](std::function<void(const std::function<PyObject *()> &)> handler) {
            if (!watched)
                return QMetaObject::Connection();
            return QObject::connect(watched.data(), Signal, watched.data(),
                                    [handler] { handler([] { return checked(PyTuple_New(0)); }); });
        });
    });
}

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
PyType_Spec layerSpec = {"vantro.qel_render.ShadowLayer", sizeof(Holder<Owned<pyrender::ShadowLayer>>), 0,
                         Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE, layerSlots};

// The arguments of a layer kind's constructor: (render, dataObject), or for
// a vector layer the table alone.
std::shared_ptr<norvia::dp::DataObject> objectArgument(PyObject *object)
{
    return object == Py_None ? nullptr : dpApi().dataObjectOf(object);
}

template <class W>
PyObject *layerNew(PyTypeObject *type, PyObject *args, PyObject *)
{
    return guarded([&] {
        PyObject *render = nullptr;
        PyObject *object = nullptr;
        if (!PyArg_ParseTuple(args, "OO", &render, &object))
            throw PythonError();
        return makeHolder(type, Owned<pyrender::ShadowLayer>(new W(renderOf(render), objectArgument(object))));
    });
}

PyObject *vectorLayerNew(PyTypeObject *type, PyObject *args, PyObject *kwargs)
{
    if (PyTuple_Size(args) != 1)
        return layerNew<pyrender::ShadowVectorLayer>(type, args, kwargs);
    return guarded([&] {
        const auto object = objectArgument(PyTuple_GetItem(args, 0));
        return makeHolder(type, Owned<pyrender::ShadowLayer>(new pyrender::ShadowVectorLayer(object)));
    });
}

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

template <norvia::render::LabelSection Section>
PyObject *vectorGetLayout(PyObject *self, PyObject *)
{
    return guarded([&] {
        std::unique_ptr<pyrender::ShadowLabelLayout> layout = kindOf<V>(self).createShadowLabelLayout(Section);
        return makeHolder(labelLayoutType, *layout);
    });
}

template <norvia::render::LabelSection Section, norvia::render::LabelSectionMask Mask>
PyObject *vectorSetLayout(PyObject *self, PyObject *layout)
{
    return guarded([&] {
        kindOf<V>(self).setShadowLabelLayout(labelLayoutOf(layout), Section, Mask);
        Py_RETURN_NONE;
    });
}

using Section = norvia::render::LabelSection;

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

PyType_Slot vectorLayerSlots[] = {{Py_tp_new, reinterpret_cast<void *>(vectorLayerNew)},
                                  {Py_tp_methods, vectorLayerMethods},
                                  {0, nullptr}};
PyType_Spec vectorLayerSpec = {"vantro.qel_render.ShadowVectorLayer", sizeof(Holder<Owned<pyrender::ShadowLayer>>), 0,
                               Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE, vectorLayerSlots};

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

PyType_Slot rasterLayerSlots[] = {{Py_tp_new, reinterpret_cast<void *>(layerNew<pyrender::ShadowRasterLayer>)},
                                  {Py_tp_methods, rasterLayerMethods},
                                  {0, nullptr}};
PyType_Spec rasterLayerSpec = {"vantro.qel_render.ShadowRasterLayer", sizeof(Holder<Owned<pyrender::ShadowLayer>>), 0,
                               Py_TPFLAGS_DEFAULT, rasterLayerSlots};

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
        std::vector<const pyrender::ShadowLayer *> given;
        if (layers) {
            Ref sequence(checked(PySequence_Fast(layers, "Expected a list of layers")));
            for (Py_ssize_t i = 0; i < PySequence_Fast_GET_SIZE(sequence.get()); ++i)
                given.push_back(&layerOf(PySequence_Fast_GET_ITEM(sequence.get(), i)));
        }
        return makeHolder(type, std::make_unique<pyrender::ShadowMap>(given));
    });
}

PyObject *mapLayers(PyObject *self, PyObject *)
{
    return guarded([&] {
        std::vector<Owned<pyrender::ShadowLayer>> layers = mapOf(self).layers();
        Ref list(checked(PyList_New(Py_ssize_t(layers.size()))));
        for (size_t i = 0; i < layers.size(); ++i)
            PyList_SET_ITEM(list.get(), Py_ssize_t(i), wrapLayer(std::move(layers[i])));
        return list.release();
    });
}

PyObject *mapGetEditableLayer(PyObject *self, PyObject *)
{
    return guarded([&] { return wrapLayer(mapOf(self).editableLayer()); });
}

PyObject *mapSetEditableLayer(PyObject *self, PyObject *layer)
{
    return guarded([&] {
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

PyMethodDef mapMethods[] = {
    {"layers", mapLayers, METH_NOARGS, "The map's layers, top first."},
    {"get_editableLayer", mapGetEditableLayer, METH_NOARGS, "The layer edits go to; None for none."},
    {"set_editableLayer", mapSetEditableLayer, METH_O, "Edits go to this layer of the map."},
    {"reset_editableLayer", mapResetEditableLayer, METH_NOARGS, "The map has no editable layer."},
    {"cs", mapCs, METH_NOARGS, "The map's coordinate system."},
    {"cloneForPython", mapClone, METH_NOARGS, "A copy of the map, the script's own."},
    {"isValid", mapIsValid, METH_NOARGS, "Whether the map still exists."},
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

// ShadowReport(): a new empty report.
PyObject *reportNew(PyTypeObject *type, PyObject *args, PyObject *)
{
    if (!PyArg_ParseTuple(args, ""))
        return nullptr;
    return guarded([&] { return makeHolder(type, std::make_unique<pyrender::ShadowReport>()); });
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

// ShadowLegend(layer): a new legend item of a vector layer.
PyObject *legendNew(PyTypeObject *type, PyObject *args, PyObject *)
{
    return guarded([&] {
        PyObject *layer = nullptr;
        if (!PyArg_ParseTuple(args, "O", &layer))
            throw PythonError();
        const auto *vector = dynamic_cast<const pyrender::ShadowVectorLayer *>(&layerOf(layer));
        if (!vector) {
            PyErr_SetString(PyExc_TypeError, "Expected a ShadowVectorLayer");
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

PyMethodDef legendMethods[] = {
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

PyModuleDef moduleDef = {PyModuleDef_HEAD_INIT, "vantro.qel_render",
                         "Drawing contexts, layers with their settings and labels, maps, reports and legend items.", -1, nullptr,
                         nullptr, nullptr, nullptr, nullptr};

const RenderApi api = {wrapMap, wrapLayer, wrapReport, wrapLegend, mapOf, layerOf, reportOf, legendOf};

} // namespace

} // namespace vantro

PyMODINIT_FUNC PyInit_qel_render()
{
    using namespace vantro;
    Ref module(PyModule_Create(&moduleDef));
    if (!module)
        return nullptr;
    try {
        layerType = makeType(layerSpec);
        vectorLayerType = makeType(vectorLayerSpec, reinterpret_cast<PyObject *>(layerType));
        cosmeticLayerType = makeType(cosmeticLayerSpec, reinterpret_cast<PyObject *>(vectorLayerType));
        rasterLayerType = makeType(rasterLayerSpec, reinterpret_cast<PyObject *>(layerType));
        contextType = makeType(contextSpec);
        labelLayoutType = makeType(labelLayoutSpec);
        mapType = makeType(mapSpec);
        reportType = makeType(reportSpec);
        legendType = makeType(legendSpec);
        addType(module.get(), "ShadowLayer", layerType);
        addType(module.get(), "ShadowVectorLayer", vectorLayerType);
        addType(module.get(), "ShadowCosmeticLayer", cosmeticLayerType);
        addType(module.get(), "ShadowRasterLayer", rasterLayerType);
        addType(module.get(), "ShadowContext", contextType);
        addType(module.get(), "ShadowLabelLayout", labelLayoutType);
        addType(module.get(), "Render", moduleType("vantro.qel_core_core", "Render"));
        addType(module.get(), "ShadowMap", mapType);
        addType(module.get(), "ShadowReport", reportType);
        addType(module.get(), "ShadowLegend", legendType);
        addThematicTypes(module.get(), layerType, vectorLayerType);
        PyObject *capsule = checked(PyCapsule_New(const_cast<RenderApi *>(&api), "vantro.qel_render._C_API", nullptr));
        if (PyModule_AddObject(module.get(), "_C_API", capsule) < 0) {
            Py_DECREF(capsule);
            return nullptr;
        }
    } catch (const PythonError &) {
        return nullptr;
    }
    return module.release();
}
