#pragma once
// Python subclasses of the widget classes of vantro.qel_gui override the
// widgets' event handlers. The module makes each such widget as a
// ScriptWidget<Widget>: its Qt handlers call the override that the Python
// object's class defines (found once per class), with the event as PySide2's
// object of its class, and otherwise the C++ handler. The classes' own
// methods of the same names run the C++ handlers, so super() reaches them.
//
// A class joins with ScriptWidget<W> where its widget is made, and
// makeWidgetType<T>(spec) where its type is made, T being what its
// objects hold (QPointer<W>, a wrapper with widget(), or a pointer to one).

#include "Glue.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QHash>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPointer>
#include <QResizeEvent>
#include <QShowEvent>
#include <QHideEvent>
#include <QWheelEvent>
#include <QWidget>

#include <bitset>
#include <functional>
#include <memory>

namespace vantro::overrides {

enum EventHandler : int {
    MousePress,
    MouseRelease,
    MouseMove,
    MouseDoubleClick,
    Wheel,
    KeyPress,
    KeyRelease,
    Paint,
    Resize,
    Show,
    Hide,
    Close,
    FocusIn,
    FocusOut,
    Enter,
    Leave,
    ContextMenu,
    HandlerCount
};

struct HandlerName
{
    const char *method;
    // PySide2's class of the event.
    const char *module;
    const char *eventClass;
};

inline const HandlerName &handlerName(EventHandler handler)
{
    static const HandlerName names[HandlerCount] = {
        {"mousePressEvent", "PySide2.QtGui", "QMouseEvent"},
        {"mouseReleaseEvent", "PySide2.QtGui", "QMouseEvent"},
        {"mouseMoveEvent", "PySide2.QtGui", "QMouseEvent"},
        {"mouseDoubleClickEvent", "PySide2.QtGui", "QMouseEvent"},
        {"wheelEvent", "PySide2.QtGui", "QWheelEvent"},
        {"keyPressEvent", "PySide2.QtGui", "QKeyEvent"},
        {"keyReleaseEvent", "PySide2.QtGui", "QKeyEvent"},
        {"paintEvent", "PySide2.QtGui", "QPaintEvent"},
        {"resizeEvent", "PySide2.QtGui", "QResizeEvent"},
        {"showEvent", "PySide2.QtGui", "QShowEvent"},
        {"hideEvent", "PySide2.QtGui", "QHideEvent"},
        {"closeEvent", "PySide2.QtGui", "QCloseEvent"},
        {"focusInEvent", "PySide2.QtGui", "QFocusEvent"},
        {"focusOutEvent", "PySide2.QtGui", "QFocusEvent"},
        {"enterEvent", "PySide2.QtCore", "QEvent"},
        {"leaveEvent", "PySide2.QtCore", "QEvent"},
        {"contextMenuEvent", "PySide2.QtGui", "QContextMenuEvent"},
    };
    return names[handler];
}

// PySide2's class of a handler's event, looked up once (a borrowed reference).
inline PyObject *eventClass(EventHandler handler)
{
    static PyObject *classes[HandlerCount] = {};
    if (!classes[handler]) {
        Ref module(checked(PyImport_ImportModule(handlerName(handler).module)));
        classes[handler] = checked(PyObject_GetAttrString(module.get(), handlerName(handler).eventClass));
    }
    return classes[handler];
}

inline PyObject *shibokenFunction(const char *name)
{
    Ref shiboken(checked(PyImport_ImportModule("shiboken2")));
    return checked(PyObject_GetAttrString(shiboken.get(), name));
}

// The event as PySide2's object. The object is the event's only while the
// handler runs: invalidated after, as Qt frees the event.
class WrappedEvent
{
public:
    WrappedEvent(EventHandler handler, QEvent *event)
    {
        static PyObject *wrap = shibokenFunction("wrapInstance");
        // An enter event from the window system is a QEnterEvent, with its positions.
        PyObject *type = eventClass(handler);
        if (handler == Enter && dynamic_cast<QEnterEvent *>(event)) {
            static PyObject *enter = [] {
                Ref module(checked(PyImport_ImportModule("PySide2.QtGui")));
                return checked(PyObject_GetAttrString(module.get(), "QEnterEvent"));
            }();
            type = enter;
        }
        Ref address(checked(PyLong_FromVoidPtr(event)));
        m_object = checked(PyObject_CallFunctionObjArgs(wrap, address.get(), type, nullptr));
    }
    WrappedEvent(const WrappedEvent &) = delete;
    WrappedEvent &operator=(const WrappedEvent &) = delete;
    ~WrappedEvent()
    {
        invalidateLent(m_object);
        Py_DECREF(m_object);
    }
    PyObject *get() const { return m_object; }

private:
    PyObject *m_object = nullptr;
};

// The base classes made here: an override is what a class defines above them.
inline QHash<PyTypeObject *, QWidget *(*)(PyObject *)> &widgetTypes()
{
    static QHash<PyTypeObject *, QWidget *(*)(PyObject *)> types;
    return types;
}

using Overrides = std::bitset<HandlerCount>;

// The handlers a class overrides, looked up on its first widget. The classes
// stay: a class that went would leave its address to another.
inline Overrides overridesOf(PyTypeObject *type)
{
    static QHash<PyTypeObject *, Overrides> known;
    const auto found = known.constFind(type);
    if (found != known.constEnd())
        return *found;
    Overrides overrides;
    PyObject *mro = type->tp_mro;
    for (int handler = 0; handler < HandlerCount; ++handler) {
        const char *name = handlerName(EventHandler(handler)).method;
        for (Py_ssize_t i = 0; mro && i < PyTuple_GET_SIZE(mro); ++i) {
            auto *base = reinterpret_cast<PyTypeObject *>(PyTuple_GET_ITEM(mro, i));
            if (widgetTypes().contains(base))
                break;
            if (base->tp_dict && PyDict_GetItemString(base->tp_dict, name)) {
                overrides.set(handler);
                break;
            }
        }
    }
    Py_INCREF(type);
    known.insert(type, overrides);
    return overrides;
}

// What a handler raised is printed, as no script is there to take it; a
// SystemExit as well, which must not end the program.
inline void printPendingError()
{
    if (!PyErr_ExceptionMatches(PyExc_SystemExit)) {
        PyErr_Print();
        return;
    }
    PyObject *type = nullptr;
    PyObject *value = nullptr;
    PyObject *traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    PyErr_NormalizeException(&type, &value, &traceback);
    PyErr_Display(type, value, traceback);
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(traceback);
}

// Lets go of a reference at the next event-loop turn: the object's going may
// delete the widget, which is not to happen inside its own handler or
// destructor.
inline void releaseLater(PyObject *object)
{
    QCoreApplication *application = QCoreApplication::instance();
    if (!application)
        return;
    QMetaObject::invokeMethod(
        application,
        [object] {
            if (!Py_IsInitialized())
                return;
            Locked lock;
            Py_DECREF(object);
        },
        Qt::QueuedConnection);
}

// The widget's way to its Python object. A weak reference: the object holds
// the widget, and deletes it when it goes while no parent holds it. While a
// parent holds the widget, the widget keeps the object too, so the
// overrides live as long as the widget shows.
class ScriptLink
{
public:
    ScriptLink() = default;
    ScriptLink(const ScriptLink &) = delete;
    ScriptLink &operator=(const ScriptLink &) = delete;
    ~ScriptLink()
    {
        if (!m_weak || !Py_IsInitialized())
            return;
        Locked lock;
        Py_DECREF(m_weak);
        if (m_strong)
            releaseLater(m_strong);
    }

    // With the interpreter lock, as the widget is made for `self`; nothing
    // to keep for a class that overrides no handler.
    void attach(PyObject *self, QWidget *widget)
    {
        m_overrides = overridesOf(Py_TYPE(self));
        if (m_overrides.none())
            return;
        m_weak = PyWeakref_NewRef(self, nullptr);
        if (!m_weak) {
            PyErr_Clear();
            PyErr_Format(PyExc_TypeError, "%s: a widget subclass needs weak references (__weakref__ in __slots__)",
                         Py_TYPE(self)->tp_name);
            throw PythonError();
        }
        follow(widget);
    }

    void parentChanged(QWidget *widget)
    {
        if (!m_weak || !Py_IsInitialized())
            return;
        Locked lock;
        follow(widget);
    }

    // True when the override took the event; false without one, and when
    // it raised (printed), so that the C++ handler runs.
    bool call(EventHandler handler, QEvent *event) const
    {
        if (!m_overrides.test(handler) || !m_weak || !Py_IsInitialized())
            return false;
        Locked lock;
        PyObject *self = PyWeakref_GetObject(m_weak);
        if (self == Py_None)
            return false;
        Py_INCREF(self);
        bool taken = false;
        try {
            static PyObject *names[HandlerCount] = {};
            if (!names[handler])
                names[handler] = checked(PyUnicode_InternFromString(handlerName(handler).method));
            WrappedEvent wrapped(handler, event);
            Ref result(PyObject_CallMethodOneArg(self, names[handler], wrapped.get()));
            taken = bool(result);
        } catch (const PythonError &) {
        }
        if (!taken)
            printPendingError();
        // The handler may have dropped the script's last reference.
        if (Py_REFCNT(self) == 1)
            releaseLater(self);
        else
            Py_DECREF(self);
        return taken;
    }

private:
    void follow(QWidget *widget)
    {
        PyObject *self = PyWeakref_GetObject(m_weak);
        if (widget->parentWidget() && !m_strong && self != Py_None) {
            Py_INCREF(self);
            m_strong = self;
        } else if (!widget->parentWidget() && m_strong) {
            releaseLater(m_strong);
            m_strong = nullptr;
        }
    }

    Overrides m_overrides;
    PyObject *m_weak = nullptr;
    PyObject *m_strong = nullptr;
};

// What the classes' own handler methods call: the C++ handler of the widget.
class ScriptLinked
{
public:
    virtual ~ScriptLinked() = default;
    virtual void baseHandler(EventHandler handler, QEvent *event) = 0;
    ScriptLink &link() { return m_link; }

protected:
    ScriptLink m_link;
};

template <class Widget>
class ScriptWidget final : public Widget, public ScriptLinked
{
public:
    using Widget::Widget;

    void baseHandler(EventHandler handler, QEvent *event) override
    {
        switch (handler) {
        case MousePress: return Widget::mousePressEvent(static_cast<QMouseEvent *>(event));
        case MouseRelease: return Widget::mouseReleaseEvent(static_cast<QMouseEvent *>(event));
        case MouseMove: return Widget::mouseMoveEvent(static_cast<QMouseEvent *>(event));
        case MouseDoubleClick: return Widget::mouseDoubleClickEvent(static_cast<QMouseEvent *>(event));
        case Wheel: return Widget::wheelEvent(static_cast<QWheelEvent *>(event));
        case KeyPress: return Widget::keyPressEvent(static_cast<QKeyEvent *>(event));
        case KeyRelease: return Widget::keyReleaseEvent(static_cast<QKeyEvent *>(event));
        case Paint: return Widget::paintEvent(static_cast<QPaintEvent *>(event));
        case Resize: return Widget::resizeEvent(static_cast<QResizeEvent *>(event));
        case Show: return Widget::showEvent(static_cast<QShowEvent *>(event));
        case Hide: return Widget::hideEvent(static_cast<QHideEvent *>(event));
        case Close: return Widget::closeEvent(static_cast<QCloseEvent *>(event));
        case FocusIn: return Widget::focusInEvent(static_cast<QFocusEvent *>(event));
        case FocusOut: return Widget::focusOutEvent(static_cast<QFocusEvent *>(event));
        case Enter: return Widget::enterEvent(event);
        case Leave: return Widget::leaveEvent(event);
        case ContextMenu: return Widget::contextMenuEvent(static_cast<QContextMenuEvent *>(event));
        case HandlerCount: break;
        }
    }

protected:
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::ParentChange)
            m_link.parentChanged(this);
        return Widget::event(event);
    }
    void mousePressEvent(QMouseEvent *event) override { handle(MousePress, event); }
    void mouseReleaseEvent(QMouseEvent *event) override { handle(MouseRelease, event); }
    void mouseMoveEvent(QMouseEvent *event) override { handle(MouseMove, event); }
    void mouseDoubleClickEvent(QMouseEvent *event) override { handle(MouseDoubleClick, event); }
    void wheelEvent(QWheelEvent *event) override { handle(Wheel, event); }
    void keyPressEvent(QKeyEvent *event) override { handle(KeyPress, event); }
    void keyReleaseEvent(QKeyEvent *event) override { handle(KeyRelease, event); }
    void paintEvent(QPaintEvent *event) override { handle(Paint, event); }
    void resizeEvent(QResizeEvent *event) override { handle(Resize, event); }
    void showEvent(QShowEvent *event) override { handle(Show, event); }
    void hideEvent(QHideEvent *event) override { handle(Hide, event); }
    void closeEvent(QCloseEvent *event) override { handle(Close, event); }
    void focusInEvent(QFocusEvent *event) override { handle(FocusIn, event); }
    void focusOutEvent(QFocusEvent *event) override { handle(FocusOut, event); }
    void enterEvent(QEvent *event) override { handle(Enter, event); }
    void leaveEvent(QEvent *event) override { handle(Leave, event); }
    void contextMenuEvent(QContextMenuEvent *event) override { handle(ContextMenu, event); }

private:
    void handle(EventHandler handler, QEvent *event)
    {
        if (!m_link.call(handler, event))
            baseHandler(handler, event);
    }
};

// Makes the widget for a script's object: new ScriptWidget<W>(arguments),
// linked to `self`. With the interpreter lock.
template <class Widget, class... Arguments>
Widget *makeScriptWidget(PyObject *self, Arguments &&...arguments)
{
    auto widget = std::make_unique<ScriptWidget<Widget>>(std::forward<Arguments>(arguments)...);
    widget->link().attach(self, widget.get());
    return widget.release();
}

// A wrapper's maker (a WidgetMaker) of widgets linked to `self`.
template <class Maker>
struct ScriptMaker;

template <class Widget, class... Arguments>
struct ScriptMaker<std::function<Widget *(Arguments...)>>
{
    static std::function<Widget *(Arguments...)> make(PyObject *self)
    {
        return [self](Arguments... arguments) { return makeScriptWidget<Widget>(self, arguments...); };
    }
};

template <class Maker>
Maker scriptWidgets(PyObject *self)
{
    return ScriptMaker<Maker>::make(self);
}

// ---- the Python side

// The widget behind an object of a class made here; null once it is gone.
template <class W>
QWidget *widgetIn(const QPointer<W> &widget)
{
    return widget.data();
}

template <class Wrapper>
auto widgetIn(const Wrapper &wrapper) -> decltype(static_cast<QWidget *>(wrapper.widget()))
{
    return wrapper.widget();
}

template <class Wrapper>
auto widgetIn(const std::unique_ptr<Wrapper> &wrapper) -> decltype(static_cast<QWidget *>(wrapper->widget()))
{
    return wrapper ? static_cast<QWidget *>(wrapper->widget()) : nullptr;
}

template <class T>
QWidget *heldWidget(PyObject *self)
{
    T *value = reinterpret_cast<Holder<T> *>(self)->value;
    return value ? widgetIn(*value) : nullptr;
}

inline ScriptLinked &linkedOf(PyObject *self)
{
    for (PyTypeObject *type = Py_TYPE(self); type; type = type->tp_base) {
        const auto found = widgetTypes().constFind(type);
        if (found == widgetTypes().constEnd())
            continue;
        if (auto *linked = dynamic_cast<ScriptLinked *>((*found)(self)))
            return *linked;
        break;
    }
    PyErr_Format(PyExc_RuntimeError, "Internal object of type '%s' does not exist", Py_TYPE(self)->tp_name);
    throw PythonError();
}

// A class's own handler method: the C++ handler, for super() of an override.
template <EventHandler Handler>
PyObject *baseHandlerMethod(PyObject *self, PyObject *event)
{
    return guarded([&]() -> PyObject * {
        const int fits = PyObject_IsInstance(event, eventClass(Handler));
        if (fits < 0)
            throw PythonError();
        if (!fits) {
            PyErr_Format(PyExc_TypeError, "%s expects a %s, got %s", handlerName(Handler).method,
                         handlerName(Handler).eventClass, Py_TYPE(event)->tp_name);
            throw PythonError();
        }
        ScriptLinked &linked = linkedOf(self);
        linked.baseHandler(Handler, static_cast<QEvent *>(toQtObject(event)));
        Py_RETURN_NONE;
    });
}

template <std::size_t... Handlers>
const PyMethodDef *handlerMethods(std::index_sequence<Handlers...>)
{
    static const PyMethodDef methods[] = {
        {handlerName(EventHandler(Handlers)).method, baseHandlerMethod<EventHandler(Handlers)>, METH_O,
         "The widget's own handler of the event (PySide2); a subclass overrides it."}...,
        {nullptr, nullptr, 0, nullptr}};
    return methods;
}

// __init__ of a class that makes its widget in __new__: a subclass's own
// __init__ calls it with the class's arguments.
inline int acceptingInit(PyObject *, PyObject *, PyObject *)
{
    return 0;
}

// The base of the widget classes: their handler methods.
inline PyObject *eventsBase()
{
    static PyObject *type = [] {
        static PyType_Slot eventSlots[] = {
            {Py_tp_methods, const_cast<PyMethodDef *>(handlerMethods(std::make_index_sequence<HandlerCount>()))},
            {Py_tp_init, reinterpret_cast<void *>(acceptingInit)},
            {0, nullptr}};
        static PyType_Spec spec = {"vantro.qel_gui._WidgetEvents", sizeof(PyObject), 0,
                                   Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE | Py_TPFLAGS_DISALLOW_INSTANTIATION,
                                   eventSlots};
        return reinterpret_cast<PyObject *>(makeType(spec));
    }();
    return type;
}

// A widget class a script can subclass; its objects hold a T.
template <class T>
PyTypeObject *makeWidgetType(PyType_Spec &spec)
{
    spec.flags |= Py_TPFLAGS_BASETYPE;
    PyTypeObject *type = makeType(spec, eventsBase());
    widgetTypes().insert(type, heldWidget<T>);
    return type;
}

// For classes that make their widget in __init__: the value once made, else
// the error that names the class (a subclass's __init__ that never called
// its base's).
template <class T>
T &made(PyObject *self)
{
    T *value = reinterpret_cast<Holder<T> *>(self)->value;
    if (!value) {
        PyErr_Format(PyExc_RuntimeError, "%s: __init__ of the widget class was not called", Py_TYPE(self)->tp_name);
        throw PythonError();
    }
    return *value;
}

inline PyObject *allocateOnly(PyTypeObject *type, PyObject *, PyObject *)
{
    return type->tp_alloc(type, 0);
}

// __init__ that makes the value: `make` returns it, with the interpreter
// lock; a second __init__ is refused.
template <class T, class Make>
int makeInInit(PyObject *self, Make &&make)
{
    auto *holder = reinterpret_cast<Holder<T> *>(self);
    if (holder->value) {
        PyErr_SetString(PyExc_RuntimeError, "The widget is made already");
        return -1;
    }
    PyObject *done = guarded([&] {
        holder->value = new T(make());
        Py_RETURN_NONE;
    });
    Py_XDECREF(done);
    return done ? 0 : -1;
}

} // namespace vantro::overrides
