/*
 * Exposes C++ widgets to Python through templates: widgetGet, widgetSet and widgetCall turn a
 * member function pointer, fixed at compile time, into a PyCFunction, so most method table entries
 * need no function of their own. Such a call finds its widget with liveWidget, converts with
 * fromPython or toPython, and reports failure by throwing PythonError inside guarded. Four of the
 * types hold their widget by QPointer, as Qt may delete it first; the style button and console
 * pane sit in a unique_ptr. The console pane is also given a ScriptConsole, which runs its lines
 * in a Python object of its own. addScriptWidgetTypes registers the types and must run before a
 * script can create any of them.
 */
#pragma once
// vantro.qel_gui's style button, console pane and the framework's own
// widgets a script builds its dialogs from: the password fields, the
// notification dock, the coordinate edit and the rectangle fields. Included
// by qel_gui.cpp inside its namespace after GuiWidgetTypes.h (its widget
// holders and signals); qel_gui.cpp includes what this needs.

// ---- values of PySide2's classes

// A new PySide2 object of the class holding a copy of the value.
template <class T>
PyObject *qtValue(const T &value, const char *module, const char *className)
{
    // The import runs on each call, but after the first it is only a lookup in sys.modules.
    Ref qtModule(checked(PyImport_ImportModule(module)));
    // Calling the class with no arguments gives a default value, which the next line overwrites
    // through the C++ pointer. Nothing checks that cast, so T must be exactly the C++ class behind
    // className.
    Ref made(checked(PyObject_CallMethod(qtModule.get(), className, nullptr)));
    *static_cast<T *>(toQtObject(made.get())) = value;
    return made.release();
}

// The overloads are picked by the getter's return type. An int getter would be ambiguous between
// double and bool, so it would need an overload of its own.
PyObject *toPython(double value) { return checked(PyFloat_FromDouble(value)); }
PyObject *toPython(bool value) { return PyBool_FromLong(value); }
PyObject *toPython(const QString &value) { return fromQString(value); }
PyObject *toPython(const QRectF &value) { return qtValue(value, "PySide2.QtCore", "QRectF"); }

// Declared but not defined, so a setter whose argument type has no specialization below fails to
// build instead of converting in some unplanned way.
template <class A>
A fromPython(PyObject *value);

template <>
double fromPython<double>(PyObject *value)
{
    const double number = PyFloat_AsDouble(value);
    // PyFloat_AsDouble returns -1.0 on failure, which is also a valid number, so only the error
    // indicator tells the two apart.
    if (PyErr_Occurred())
        throw PythonError();
    return number;
}

template <>
int fromPython<int>(PyObject *value)
{
    const long number = PyLong_AsLong(value);
    // Here too -1 may be a real value. A number too large for a C long has raised OverflowError by
    // this point.
    if (PyErr_Occurred())
        throw PythonError();
    return int(number);
}

template <>
bool fromPython<bool>(PyObject *value)
{
    // Any object is accepted and judged by Python's truth rules: 0, None and an empty list are
    // false, while the string "False" is true. The result is -1 when the object's own __bool__ or
    // __len__ raises.
    const int truth = PyObject_IsTrue(value);
    if (truth < 0)
        throw PythonError();
    return truth != 0;
}

template <>
QString fromPython<QString>(PyObject *value)
{
    // There is no str() conversion: None or a number raises TypeError here and does not reach
    // toQString.
    if (!PyUnicode_Check(value)) {
        PyErr_Format(PyExc_TypeError, "Expected a string, got %s", Py_TYPE(value)->tp_name);
        throw PythonError();
    }
    return toQString(value);
}

template <>
QRectF fromPython<QRectF>(PyObject *value)
{
    return rectOf(value);
}

// ---- framework widgets held by script objects

// The widget of a script object; the inner-object message once Qt deleted it.
template <class W>
W &liveWidget(PyObject *self)
{
    W *widget = widgetOrNull<W>(self);
    // innerObjectGone has to leave by an exception, since the line after it dereferences the
    // pointer.
    if (!widget)
        norvia::python::innerObjectGone<W>();
    return *widget;
}

// W(parent=None): the widget a child of the PySide2 parent, or the script object's.
template <class W>
int widgetInit(PyObject *self, PyObject *args, PyObject *keywords)
{
    // The C++ widget is made here in __init__, not in __new__, which for these types is
    // allocateOnly. The lambda's result is what the script object then holds.
    return overrides::makeInInit<QPointer<W>>(self, [&] {
        static const char *names[] = {"parent", nullptr};
        // Starting from None makes W() and W(None) take the same path through toQtObject.
        PyObject *parent = Py_None;
        if (!PyArg_ParseTupleAndKeywords(args, keywords, "|O", const_cast<char **>(names), &parent))
            throw PythonError();
        return QPointer<W>(overrides::makeScriptWidget<W>(self, static_cast<QWidget *>(toQtObject(parent))));
    });
}

// With the getter as a template argument, each instantiation is a plain function whose address
// fits a PyMethodDef. The unnamed parameter is the null that METH_NOARGS passes.
template <class W, class R, R (W::*Getter)() const>
PyObject *widgetGet(PyObject *self, PyObject *)
{
    return guarded([&] { return toPython((liveWidget<W>(self).*Getter)()); });
}

// A is the setter's exact parameter type, and decay_t strips it to the type fromPython knows: for
// setUserName, const QString & becomes QString. The converted temporary lives until the setter has
// returned, so passing it by reference is fine.
template <class W, class A, void (W::*Setter)(A)>
PyObject *widgetSet(PyObject *self, PyObject *value)
{
    return guarded([&] {
        (liveWidget<W>(self).*Setter)(fromPython<std::decay_t<A>>(value));
        Py_RETURN_NONE;
    });
}

// For void members without arguments; the script gets None back.
template <class W, void (W::*Call)()>
PyObject *widgetCall(PyObject *self, PyObject *)
{
    return guarded([&] {
        (liveWidget<W>(self).*Call)();
        Py_RETURN_NONE;
    });
}

// The widget itself as PySide2's class of it.
template <class W, const char *ClassName>
PyObject *widgetItself(PyObject *self, PyObject *)
{
    // Uses widgetOrNull and not liveWidget, so a widget Qt has deleted goes to fromQtObject as
    // null instead of raising here.
    return guarded([&] { return fromQtObject(widgetOrNull<W>(self), "PySide2.QtWidgets", ClassName); });
}

// The widget's own `event`, which answers whether the widget took the event
// (and hands it to the handlers a script's class overrides).
template <class W>
struct EventHandlers : W
{
    // Qt's widgets declare event protected, and naming it through a derived class is what makes it
    // reachable. No EventHandlers object is ever made: the member pointer is applied to the W
    // itself, and the call is still virtual.
    static bool handleEvent(W &w, QEvent *e) { return (w.*&EventHandlers::event)(e); }
};

template <class E>
E *eventOf(PyObject *value, const char *module, const char *className)
{
    // The check has to come before the cast below, which takes the pointer as it is. Subclasses
    // pass, so a QKeyEvent is accepted where a QEvent is expected.
    if (!PyObject_TypeCheck(value, moduleType(module, className))) {
        PyErr_Format(PyExc_TypeError, "Expected a %s, got %s", className, Py_TYPE(value)->tp_name);
        throw PythonError();
    }
    return static_cast<E *>(toQtObject(value));
}

// Named arrays, because a string literal can't be a template argument and widgetItself takes its
// class name as one.
constexpr char QtCoreModule[] = "PySide2.QtCore";
constexpr char QtGuiModule[] = "PySide2.QtGui";
constexpr char QEventName[] = "QEvent";
constexpr char QLineEditName[] = "QLineEdit";
constexpr char QWidgetName[] = "QWidget";
constexpr char QDockWidgetName[] = "QDockWidget";

// Calls the handler directly and not through QCoreApplication::sendEvent, so event filters
// installed on the widget don't see the event.
template <class W>
PyObject *widgetEventCall(PyObject *self, PyObject *value)
{
    return guarded([&] {
        return toPython(EventHandlers<W>::handleEvent(liveWidget<W>(self), eventOf<QEvent>(value, QtCoreModule, QEventName)));
    });
}

// The instance size must match the holder type the init and dealloc slots work with. The spec
// keeps the pointers it is given, so the name and the slots must be static data.
template <class W>
PyType_Spec widgetSpec(const char *name, PyType_Slot *typeSlots)
{
    return {name, sizeof(Holder<QPointer<W>>), 0, Py_TPFLAGS_DEFAULT, typeSlots};
}

// The step through void (*)() keeps GCC's warning about casts between function types quiet. A
// lambda passed in needs a leading + to become a function pointer first.
#define VANTRO_FN(f) reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(f))

// ---- CoordinateLineEdit

using norvia::gui::CoordinateLineEdit;

// Python keeps pointers into a method table for as long as the type exists, so these tables live
// at namespace scope; the null entry ends each one. Some script names differ from the C++ ones:
// isDegreeMode reads isDegreeAsDDMMSS, and setFloatPrecision calls setDecimals.
PyMethodDef coordinateEditMethods[] = {
    {"value", widgetGet<CoordinateLineEdit, double, &CoordinateLineEdit::value>, METH_NOARGS,
     "The value the text stands for, kept to the range."},
    {"setValue", widgetSet<CoordinateLineEdit, double, &CoordinateLineEdit::setValue>, METH_O, "setValue(v)."},
    {"minimum", widgetGet<CoordinateLineEdit, double, &CoordinateLineEdit::minimum>, METH_NOARGS, "The range's low end."},
    {"setMinimum", widgetSet<CoordinateLineEdit, double, &CoordinateLineEdit::setMinimum>, METH_O, "setMinimum(v)."},
    {"maximum", widgetGet<CoordinateLineEdit, double, &CoordinateLineEdit::maximum>, METH_NOARGS,
     "The range's high end."},
    {"setMaximum", widgetSet<CoordinateLineEdit, double, &CoordinateLineEdit::setMaximum>, METH_O, "setMaximum(v)."},
    {"setRange",
     VANTRO_FN(+[](PyObject *self, PyObject *args) -> PyObject * {
         // Written by hand because widgetSet passes exactly one argument. "dd" also takes Python
         // ints, and the two numbers go on in the order given; nothing here swaps them.
         return guarded([&] {
             double minimum = 0;
             double maximum = 0;
             if (!PyArg_ParseTuple(args, "dd", &minimum, &maximum))
                 throw PythonError();
             liveWidget<CoordinateLineEdit>(self).setRange(minimum, maximum);
             Py_RETURN_NONE;
         });
     }),
     METH_VARARGS, "setRange(minimum, maximum): a reversed range is swapped."},
    {"setDegreeAsDDMMSS", widgetSet<CoordinateLineEdit, bool, &CoordinateLineEdit::setDegreeAsDDMMSS>, METH_O,
     "setDegreeAsDDMMSS(value): degrees written as D°M'S\"."},
    {"isDegreeMode", widgetGet<CoordinateLineEdit, bool, &CoordinateLineEdit::isDegreeAsDDMMSS>, METH_NOARGS,
     "Whether degrees are written as D°M'S\"."},
    {"setFloatPrecision", widgetSet<CoordinateLineEdit, int, &CoordinateLineEdit::setDecimals>, METH_O,
     "setFloatPrecision(v): the decimals written (0 to 15)."},
    {"updateText", widgetCall<CoordinateLineEdit, &CoordinateLineEdit::updateText>, METH_NOARGS,
     "Writes the value in the edit's own form."},
    {"widget", widgetItself<CoordinateLineEdit, QLineEditName>, METH_NOARGS, "The edit (PySide2 QLineEdit)."},
    {nullptr, nullptr, 0, nullptr}};
// Python calls tp_new and then tp_init, so an object exists for a moment without its widget. The
// zero slot ends the list.
PyType_Slot coordinateEditSlots[] = {
    {Py_tp_new, reinterpret_cast<void *>(overrides::allocateOnly)},
    {Py_tp_init, reinterpret_cast<void *>(widgetInit<CoordinateLineEdit>)},
    {Py_tp_dealloc, reinterpret_cast<void *>(deallocWidget<CoordinateLineEdit>)},
    {Py_tp_methods, coordinateEditMethods},
    {0, nullptr}};
PyType_Spec coordinateEditSpec = widgetSpec<CoordinateLineEdit>("vantro.qel_gui.CoordinateLineEdit",
                                                                 coordinateEditSlots);

// ---- BoundingRectWidget

using norvia::gui::BoundingRectWidget;

// resultRect hands out a copy made by qtValue, so changing that QRectF in a script leaves the
// fields alone until it is passed to setRect.
PyMethodDef boundingRectMethods[] = {
    {"resultRect", widgetGet<BoundingRectWidget, QRectF, &BoundingRectWidget::resultRect>, METH_NOARGS,
     "The entered rectangle (PySide2 QRectF); a null one unless every field holds a number and the maxima "
     "exceed the minima."},
    {"setRect", widgetSet<BoundingRectWidget, const QRectF &, &BoundingRectWidget::setRect>, METH_O,
     "setRect(rect): a QRectF or (x, y, width, height)."},
    {"isSquare", widgetGet<BoundingRectWidget, bool, &BoundingRectWidget::isSquare>, METH_NOARGS,
     "Whether the extents are kept equal."},
    {"setIsSquare", widgetSet<BoundingRectWidget, bool, &BoundingRectWidget::setIsSquare>, METH_O,
     "setIsSquare(value): an edit of one axis sets the other axis's maximum."},
    {"resultIsValidSquared", widgetGet<BoundingRectWidget, bool, &BoundingRectWidget::resultIsValidSquared>,
     METH_NOARGS, "The rectangle counts and its width equals its height."},
    {"unitName", widgetGet<BoundingRectWidget, QString, &BoundingRectWidget::unitName>, METH_NOARGS,
     "The unit shown beside the fields."},
    {"setUnitName", widgetSet<BoundingRectWidget, const QString &, &BoundingRectWidget::setUnitName>, METH_O,
     "setUnitName(name)."},
    {"widget", widgetItself<BoundingRectWidget, QWidgetName>, METH_NOARGS, "The fields (PySide2 QWidget)."},
    {nullptr, nullptr, 0, nullptr}};
PyType_Slot boundingRectSlots[] = {
    {Py_tp_new, reinterpret_cast<void *>(overrides::allocateOnly)},
    {Py_tp_init, reinterpret_cast<void *>(widgetInit<BoundingRectWidget>)},
    {Py_tp_dealloc, reinterpret_cast<void *>(deallocWidget<BoundingRectWidget>)},
    {Py_tp_methods, boundingRectMethods},
    {0, nullptr}};
PyType_Spec boundingRectSpec = widgetSpec<BoundingRectWidget>("vantro.qel_gui.BoundingRectWidget", boundingRectSlots);

// ---- PasswordWidget

using norvia::gui::PasswordWidget;

QDialog *dialogOf(PyObject *object)
{
    // None skips the type check and goes on to toQtObject, the same way widgetInit treats a
    // missing parent.
    if (object != Py_None && !PyObject_TypeCheck(object, moduleType("PySide2.QtWidgets", "QDialog"))) {
        PyErr_Format(PyExc_TypeError, "Expected a QDialog, got %s", Py_TYPE(object)->tp_name);
        throw PythonError();
    }
    return static_cast<QDialog *>(toQtObject(object));
}

// PasswordWidget(user, parentDialog) or PasswordWidget(parent).
int passwordInit(PyObject *self, PyObject *args, PyObject *)
{
    return overrides::makeInInit<QPointer<PasswordWidget>>(self, [&] {
        PyObject *first = nullptr;
        PyObject *dialog = nullptr;
        if (!PyArg_ParseTuple(args, "O|O", &first, &dialog))
            throw PythonError();
        // The form is chosen by whether a second argument was given, not by its type.
        // PasswordWidget("ann", None) has dialog set to Py_None, which is not a null pointer, so
        // "ann" is the user name. PasswordWidget("ann") takes the other branch and raises
        // "Expected a QDialog, got str".
        auto *widget = dialog ? overrides::makeScriptWidget<PasswordWidget>(self, fromPython<QString>(first),
                                                                             dialogOf(dialog))
                              : overrides::makeScriptWidget<PasswordWidget>(self, dialogOf(first));
        return QPointer<PasswordWidget>(widget);
    });
}

PyMethodDef passwordMethods[] = {
    {"userName", widgetGet<PasswordWidget, QString, &PasswordWidget::userName>, METH_NOARGS, "The user name."},
    {"setUserName", widgetSet<PasswordWidget, const QString &, &PasswordWidget::setUserName>, METH_O,
     "setUserName(user)."},
    {"password", widgetGet<PasswordWidget, QString, &PasswordWidget::password>, METH_NOARGS,
     "The password typed (the field shows it masked)."},
    {"setPassword", widgetSet<PasswordWidget, const QString &, &PasswordWidget::setPassword>, METH_O,
     "setPassword(password)."},
    {"widget", widgetItself<PasswordWidget, QWidgetName>, METH_NOARGS, "The fields (PySide2 QWidget)."},
    {nullptr, nullptr, 0, nullptr}};
PyType_Slot passwordSlots[] = {{Py_tp_new, reinterpret_cast<void *>(overrides::allocateOnly)},
                               {Py_tp_init, reinterpret_cast<void *>(passwordInit)},
                               {Py_tp_dealloc, reinterpret_cast<void *>(deallocWidget<PasswordWidget>)},
                               {Py_tp_methods, passwordMethods},
                               {0, nullptr}};
PyType_Spec passwordSpec = widgetSpec<PasswordWidget>("vantro.qel_gui.PasswordWidget", passwordSlots);

// ---- ShadowNotificationWidget

using norvia::gui::NotificationDockWidget;

PyMethodDef notificationDockMethods[] = {
    {"event", widgetEventCall<NotificationDockWidget>, METH_O,
     "event(event): the dock's own handling; whether it took the event."},
    {"widget", widgetItself<NotificationDockWidget, QDockWidgetName>, METH_NOARGS,
     "The dock (PySide2 QDockWidget), for a main window's addDockWidget."},
    {nullptr, nullptr, 0, nullptr}};
PyType_Slot notificationDockSlots[] = {
    {Py_tp_new, reinterpret_cast<void *>(overrides::allocateOnly)},
    {Py_tp_init, reinterpret_cast<void *>(widgetInit<NotificationDockWidget>)},
    {Py_tp_dealloc, reinterpret_cast<void *>(deallocWidget<NotificationDockWidget>)},
    {Py_tp_methods, notificationDockMethods},
    {0, nullptr}};
// Scripts know the C++ NotificationDockWidget under the name ShadowNotificationWidget.
PyType_Spec notificationDockSpec =
    widgetSpec<NotificationDockWidget>("vantro.qel_gui.ShadowNotificationWidget", notificationDockSlots);

// ---- ShadowStyleButton

using StyleButtonHolder = std::unique_ptr<pygui::ShadowStyleButton>;

norvia::python::style::StylePtr styleOfScript(PyObject *object)
{
    // The check must come first, because the reinterpret_cast below reads the object's memory as a
    // SerializableObject.
    if (!PyObject_TypeCheck(object, moduleType("vantro.qel_core_geometry", "ShadowStyle"))) {
        PyErr_Format(PyExc_TypeError, "Expected a ShadowStyle, got %s", Py_TYPE(object)->tp_name);
        throw PythonError();
    }
    // The result shares ownership with the script's object, so the style outlives that object. It
    // is null if the object's value is not a render::Style.
    return std::dynamic_pointer_cast<norvia::render::Style>(*reinterpret_cast<SerializableObject *>(object)->value);
}

// Unlike the widget types, the button is complete once __new__ returns; its type has no init slot.
PyObject *styleButtonNew(PyTypeObject *type, PyObject *args, PyObject *keywords)
{
    return guarded([&] {
        static const char *names[] = {"button", "shadowStyle", nullptr};
        PyObject *button = nullptr;
        PyObject *style = Py_None;
        if (!PyArg_ParseTupleAndKeywords(args, keywords, "O|O", const_cast<char **>(names), &button, &style))
            throw PythonError();
        // The button argument is required but may be None, which passes unchecked to toQtObject.
        if (button != Py_None && !PyObject_TypeCheck(button, moduleType("PySide2.QtWidgets", "QAbstractButton"))) {
            PyErr_Format(PyExc_TypeError, "Expected a QAbstractButton, got %s", Py_TYPE(button)->tp_name);
            throw PythonError();
        }
        auto *qButton = static_cast<QAbstractButton *>(toQtObject(button));
        if (style == Py_None)
            return makeHolder(type, std::make_unique<pygui::ShadowStyleButton>(qButton));
        // The wrapper is a local whose address goes to the constructor, so the constructor must
        // not keep that pointer after it returns.
        const norvia::python::style::ShadowStyle wrapper(styleOfScript(style));
        return makeHolder(type, std::make_unique<pygui::ShadowStyleButton>(qButton, &wrapper));
    });
}

// Dereferences without a null check, relying on styleButtonNew to have filled the holder when it
// made the object.
pygui::ShadowStyleButton &styleButtonOf(PyObject *self) { return *held<StyleButtonHolder>(self); }

// Also ShadowStyleButton.get_style(button); None while the button holds no style.
PyObject *styleButtonGetStyle(PyObject *self, PyObject *)
{
    // Both call forms end up here: ShadowStyleButton.get_style(button) is an unbound method call,
    // for which Python passes the button as self. The lambda's return type is spelled out so that
    // both returns agree.
    return guarded([&]() -> PyObject * {
        const auto style = pygui::ShadowStyleButton::get_style(styleButtonOf(self));
        if (!style)
            Py_RETURN_NONE;
        return fromSerializable(style);
    });
}

PyObject *styleButtonSetStyle(PyObject *self, PyObject *style)
{
    return guarded([&] {
        // None is refused by styleOfScript with a TypeError, so although the constructor accepts a
        // None style, set_style can't clear one.
        styleButtonOf(self).set_style(norvia::python::style::ShadowStyle(styleOfScript(style)));
        Py_RETURN_NONE;
    });
}

PyObject *styleButtonPixmap(PyObject *self, PyObject *)
{
    // The script gets a copy of the pixmap as it is now; after the sample is redrawn it has to ask
    // again.
    return guarded([&] { return qtValue(styleButtonOf(self).pixmap(), "PySide2.QtGui", "QPixmap"); });
}

PyObject *styleButtonReinit(PyObject *self, PyObject *)
{
    return guarded([&] {
        styleButtonOf(self).reinitPixmap();
        Py_RETURN_NONE;
    });
}

PyObject *styleButtonChanged(PyObject *self, void *)
{
    // Each read of the attribute builds a new signal object.
    return guarded([&] { return makeSignal(plainSignal(&styleButtonOf(self), &pygui::ShadowStyleButton::styleChanged)); });
}

PyMethodDef styleButtonMethods[] = {
    {"get_style", styleButtonGetStyle, METH_NOARGS,
     "get_style() or ShadowStyleButton.get_style(button): a new wrapper of the style the button holds."},
    {"set_style", styleButtonSetStyle, METH_O, "set_style(newStyle): the button holds and shows the style."},
    {"pixmap", styleButtonPixmap, METH_NOARGS, "The sample the button shows (PySide2 QPixmap)."},
    {"reinitPixmap", styleButtonReinit, METH_NOARGS, "Draws the sample again after the style changed in place."},
    {nullptr, nullptr, 0, nullptr}};
// The null after the getter is the setter, so a script can connect to styleChanged but gets an
// AttributeError when it assigns to it.
PyGetSetDef styleButtonSignals[] = {
    {"styleChanged", styleButtonChanged, nullptr, "After the button got a style (set_style or the dialog's OK).",
     nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr}};
PyType_Slot styleButtonSlots[] = {{Py_tp_new, reinterpret_cast<void *>(styleButtonNew)},
                                  {Py_tp_dealloc, reinterpret_cast<void *>(deallocHolder<StyleButtonHolder>)},
                                  {Py_tp_methods, styleButtonMethods},
                                  {Py_tp_getset, styleButtonSignals},
                                  {0, nullptr}};
// Spelled out because widgetSpec sizes the object for a QPointer holder, and this one holds a
// unique_ptr.
PyType_Spec styleButtonSpec = {"vantro.qel_gui.ShadowStyleButton", sizeof(Holder<StyleButtonHolder>), 0,
                               Py_TPFLAGS_DEFAULT, styleButtonSlots};

// ---- ShadowPythonConsoleWidget

// Runs a console's lines in a namespace of its own, as Python's interactive
// console does; what they print and raise is the pane's, not the process's.
class ScriptConsole : public norvia::gui::ConsoleInterpreter
{
public:
    // Uses the Python API without taking the GIL, so the caller must hold it, as consoleInit does
    // when Python calls it.
    ScriptConsole()
    {
        // "single" mode echoes expression values: "1+1" gives (False, "2\n", ""). "for i in
        // range(2):" gives (True, "", ""), and the caller must then send the whole text again with
        // more lines, since runsource keeps no buffer. InteractiveInterpreter shows other
        // exceptions itself but lets SystemExit through; catching it makes exit() print a
        // traceback in the pane instead of passing the exception on.
        static const char *const Source = R"(
import code, contextlib, io

class Console(code.InteractiveInterpreter):
    def __init__(self):
        super().__init__({"__name__": "__console__", "__doc__": None})

    def run(self, source):
        out, err = io.StringIO(), io.StringIO()
        with contextlib.redirect_stdout(out), contextlib.redirect_stderr(err):
            try:
                more = self.runsource(source, "<console>", "single")
            except SystemExit:
                more = False
                self.showtraceback()
        return bool(more), out.getvalue(), err.getvalue()
)";
        // The class is compiled once and shared, while each console gets its own instance and so
        // its own namespace. If compiling fails, the pointer stays null and the next console tries
        // again.
        static PyObject *consoleClass = nullptr;
        if (!consoleClass) {
            Ref globals(checked(PyDict_New()));
            if (PyDict_SetItemString(globals.get(), "__builtins__", PyEval_GetBuiltins()) < 0)
                throw PythonError();
            Ref done(checked(PyRun_String(Source, Py_file_input, globals.get(), globals.get())));
            consoleClass = checked(PyDict_GetItemString(globals.get(), "Console"));
            // PyDict_GetItemString only lends its reference, and globals is dropped at the end of
            // this block, so the class needs a reference of its own.
            Py_INCREF(consoleClass);
        }
        // If this throws, the destructor doesn't run, so the Py_DECREF there never meets a null
        // m_console.
        m_console = checked(PyObject_CallObject(consoleClass, nullptr));
    }
    // A copy would hold the same m_console pointer and release its one reference twice.
    ScriptConsole(const ScriptConsole &) = delete;
    ScriptConsole &operator=(const ScriptConsole &) = delete;
    ~ScriptConsole() override
    {
        // Once the interpreter is finalized, neither the GIL nor reference counts may be touched,
        // so the reference is simply left.
        if (!Py_IsInitialized())
            return;
        // The owner may be destroyed from Qt code that doesn't hold the GIL. PyGILState_Ensure
        // also works when this thread already holds it, as long as each call is paired with a
        // Release.
        const PyGILState_STATE state = PyGILState_Ensure();
        Py_DECREF(m_console);
        PyGILState_Release(state);
    }

    Result run(const QString &source) override
    {
        const PyGILState_STATE state = PyGILState_Ensure();
        Result result;
        // A PythonError must not leave this function, or the GIL would stay taken. The Refs live
        // inside the try and catch blocks, so they are dropped before the Release below.
        try {
            Ref text(fromQString(source));
            Ref answer(checked(PyObject_CallMethod(m_console, "run", "O", text.get())));
            PyObject *more = nullptr;
            PyObject *output = nullptr;
            PyObject *errors = nullptr;
            // The three pointers are borrowed from answer and may be used only while it lives.
            // "UU" makes sure the two texts are str objects.
            if (!PyArg_ParseTuple(answer.get(), "OUU", &more, &output, &errors))
                throw PythonError();
            // Comparing with Py_True is enough because the Python side returns bool(more).
            result.incomplete = more == Py_True;
            result.output = toQString(output);
            result.errors = toQString(errors);
        } catch (const PythonError &) {
            PyObject *type = nullptr;
            PyObject *value = nullptr;
            PyObject *traceback = nullptr;
            // Errors in the typed line normally come back as text in errors; this handles a
            // failure of the call itself. Fetching clears the indicator, which PyObject_Str needs,
            // and hands over three references that are released below.
            PyErr_Fetch(&type, &value, &traceback);
            Ref shown(value ? PyObject_Str(value) : nullptr);
            result.errors = shown ? toQString(shown.get()) : QStringLiteral("The console failed");
            Py_XDECREF(type);
            Py_XDECREF(value);
            Py_XDECREF(traceback);
            // Drops the second error that is set if str() of the exception failed; the fixed
            // message is shown in that case.
            PyErr_Clear();
        }
        PyGILState_Release(state);
        return result;
    }

private:
    // An owned reference, used and released only with the GIL held.
    PyObject *m_console = nullptr;
};

using ConsoleHolder = std::unique_ptr<pygui::ShadowPythonConsoleWidget>;
// Null until addScriptWidgetTypes sets it. consoleCreate needs it because a static method isn't
// told which class it was called on.
PyTypeObject *consoleType = nullptr;

int consoleInit(PyObject *self, PyObject *args, PyObject *)
{
    using Console = pygui::ShadowPythonConsoleWidget;
    return overrides::makeInInit<ConsoleHolder>(self, [&] {
        PyObject *gui = nullptr;
        if (!PyArg_ParseTuple(args, "O", &gui))
            throw PythonError();
        auto console = std::make_unique<Console>(&guiOf(gui), overrides::scriptWidgets<Console::Maker>(self));
        // Set before the console is handed over: if making the ScriptConsole throws, the
        // unique_ptr deletes the pane and the script object never holds one without an
        // interpreter.
        console->widget()->setInterpreter(std::make_shared<ScriptConsole>());
        return console;
    });
}

PyObject *consoleCreate(PyObject *, PyObject *gui)
{
    // Calls the type as a script would, so consoleInit runs. The result is a plain
    // ShadowPythonConsoleWidget even when create is called on a subclass. A failure comes back as
    // null with the error set, which is what Python expects, so guarded isn't needed.
    return PyObject_CallOneArg(reinterpret_cast<PyObject *>(consoleType), gui);
}

PyObject *consoleWidget(PyObject *self, PyObject *)
{
    return guarded([&] { return fromQtObject(overrides::made<ConsoleHolder>(self)->widget(), "PySide2.QtWidgets", "QWidget"); });
}

PyMethodDef consoleMethods[] = {
    {"create", consoleCreate, METH_O | METH_STATIC, "create(gui): a new console pane."},
    {"widget", consoleWidget, METH_NOARGS,
     "The pane (PySide2 QWidget): its output (object name consoleOutput) and input line (consoleInput)."},
    {nullptr, nullptr, 0, nullptr}};
PyType_Slot consoleSlots[] = {{Py_tp_new, reinterpret_cast<void *>(overrides::allocateOnly)},
                              {Py_tp_init, reinterpret_cast<void *>(consoleInit)},
                              {Py_tp_dealloc, reinterpret_cast<void *>(deallocHolder<ConsoleHolder>)},
                              {Py_tp_methods, consoleMethods},
                              {0, nullptr}};
PyType_Spec consoleSpec = {"vantro.qel_gui.ShadowPythonConsoleWidget", sizeof(Holder<ConsoleHolder>), 0,
                           Py_TPFLAGS_DEFAULT, consoleSlots};

#undef VANTRO_FN

void addScriptWidgetTypes(PyObject *module)
{
    addType(module, "CoordinateLineEdit", overrides::makeWidgetType<QPointer<CoordinateLineEdit>>(coordinateEditSpec));
    addType(module, "BoundingRectWidget", overrides::makeWidgetType<QPointer<BoundingRectWidget>>(boundingRectSpec));
    addType(module, "PasswordWidget", overrides::makeWidgetType<QPointer<PasswordWidget>>(passwordSpec));
    addType(module, "ShadowNotificationWidget",
            overrides::makeWidgetType<QPointer<NotificationDockWidget>>(notificationDockSpec));
    // The only type made with makeType: its object is built in __new__, while the others are built
    // in __init__.
    addType(module, "ShadowStyleButton", makeType(styleButtonSpec));
    consoleType = overrides::makeWidgetType<ConsoleHolder>(consoleSpec);
    addType(module, "ShadowPythonConsoleWidget", consoleType);
}
