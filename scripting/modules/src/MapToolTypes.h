/*
 * Carries calls both ways between the C++ map-tool framework and Python objects. Each script
 * object is paired with one C++ object that points back at it; a virtual call on the C++ side
 * takes the GIL, looks the Python method up by name and runs it, so either the script's override
 * or the default from the method table answers. At first the Python object owns the pair. The
 * factory's create() passes a tool to C++ by taking a reference, which the tool's C++ destructor
 * drops again. addMapToolTypes() must run first, as it fills the shared type and enumeration
 * pointers.
 */
#pragma once
// The map-tool types of vantro.qel_gui: ShadowMapTool (a script subclasses
// it and overrides the _impl handlers), ShadowToolFactory (its create()
// makes the tools) and the enumeration InteractionType; ShadowMenuBar puts
// a factory's tools behind an action. Included by that module only.

#include "Glue.h"
#include "GuiApi.h"

#include <norvia/Gui.h>
#include <norvia/gui/Tool.h>
#include <norvia/python/gui/ShadowMapTool.h>

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QWheelEvent>

#include <functional>

namespace vantro::maptools {

namespace pygui = norvia::python::gui;
using norvia::gui::InteractionType;

// Holds the Python enumeration class with a reference of its own; null until addMapToolTypes() has
// run. Being inline with a static inside, it is one pointer for the whole program.
inline PyObject *&interactionTypeEnum()
{
    static PyObject *type = nullptr;
    return type;
}

// A C++ object of a script's Python object: the object lives while C++
// owns the C++ side; the C++ side dies with the object until then.
class ScriptOwned
{
public:
    explicit ScriptOwned(PyObject *self) : m_self(self) {}
    ScriptOwned(const ScriptOwned &) = delete;
    ScriptOwned &operator=(const ScriptOwned &) = delete;

    // Takes the reference that C++ holds from now on. Call it with the GIL held and once per
    // object: a second call would add a reference that release() never drops.
    // ScriptToolFactory::create() tests isHandedOver() first for that reason.
    void handOver()
    {
        Py_INCREF(m_self);
        m_owned = true;
    }
    bool isHandedOver() const { return m_owned; }
    // The dealloc functions call this just before they delete the C++ side, so that release(), run
    // from its destructor, leaves the dying Python object alone.
    void forget() { m_self = nullptr; }
    PyObject *self() const { return m_self; }

    // Releases the object once C++ lets go; `clear` empties its pointer to us.
    template <class Clear>
    void release(Clear clear)
    {
        // A null m_self means the Python object is already being deallocated. Without a running
        // interpreter neither the GIL nor the object may be touched, so the reference is then
        // simply left.
        if (!m_self || !Py_IsInitialized())
            return;
        const PyGILState_STATE state = PyGILState_Ensure();
        // Must come before the Py_DECREF: if that drops the last reference, the dealloc function
        // runs inside it, and a pointer still set would make it delete the C++ object that is
        // already being destroyed.
        clear(m_self);
        // When the script still owned the pair there is no reference to drop; its object lives on
        // with an empty pointer, and toolOf() raises for it.
        if (m_owned)
            Py_DECREF(m_self);
        PyGILState_Release(state);
    }

    // Calls the object's method; what it raises is printed (the framework
    // called, no script is there to catch it) and gives null.
    PyObject *call(const char *name, const std::function<PyObject *()> &arguments) const
    {
        // The caller holds the GIL. After forget() nothing is called and the arguments are not
        // even built.
        if (!m_self)
            return nullptr;
        PyObject *tuple = nullptr;
        try {
            tuple = arguments();
        } catch (const PythonError &) {
        }
        // A failed argument build skips the lookup, so the error it set is still the one printed
        // below. The lookup goes through the object's class, so it finds the script's override
        // first and the entry in the method table otherwise.
        Ref method(tuple ? PyObject_GetAttrString(m_self, name) : nullptr);
        PyObject *result = method ? PyObject_CallObject(method.get(), tuple) : nullptr;
        Py_XDECREF(tuple);
        if (!result)
            PyErr_Print();
        return result;
    }

private:
    // Borrowed, not counted, until handOver(); a counted reference from the start would keep the
    // object alive for good.
    PyObject *m_self;
    // Goes from false to true once and never back, so a tool that was handed over cannot be handed
    // over again.
    bool m_owned = false;
};

// Picks the Python class by the event's type(), so a script gets the members of the specific
// class, such as the position of a QMouseEvent. Types not listed arrive as a plain QEvent. The
// event must not be null.
inline PyObject *eventObject(QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
        return fromQtObject(event, "PySide2.QtGui", "QMouseEvent");
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        return fromQtObject(event, "PySide2.QtGui", "QKeyEvent");
    case QEvent::Wheel:
        return fromQtObject(event, "PySide2.QtGui", "QWheelEvent");
    case QEvent::Paint:
        return fromQtObject(event, "PySide2.QtGui", "QPaintEvent");
    default:
        return fromQtObject(event, "PySide2.QtCore", "QEvent");
    }
}

// Builds the argument tuple and takes over the caller's reference to each item, since
// PyTuple_SET_ITEM steals it; callers pass new references and do not release them afterwards.
inline PyObject *arguments(std::initializer_list<PyObject *> made)
{
    Ref tuple(checked(PyTuple_New(Py_ssize_t(made.size()))));
    Py_ssize_t i = 0;
    for (PyObject *item : made)
        PyTuple_SET_ITEM(tuple.get(), i++, item);
    return tuple.release();
}

class ScriptMapTool : public pygui::ShadowMapTool
{
public:
    explicit ScriptMapTool(PyObject *self) : m_script(self) {}
    ~ScriptMapTool() override;

    ScriptOwned &script() { return m_script; }

    void paintEvent(QPaintEvent *event, QPainter *painter) override
    {
        perform("paintEvent", [&] {
            // A missing event becomes None, which needs a reference of its own because the tuple
            // will drop one.
            return arguments({event ? eventObject(event) : Py_NewRef(Py_None),
                              fromQtObject(painter, "PySide2.QtGui", "QPainter")});
        }, true);
    }
    // For this and the handlers below, the name passed on must match an entry in toolMethods: that
    // entry answers when the script overrides nothing.
    bool handleEvent_impl(QEvent *event) override { return answer("handleEvent_impl", event); }
    bool mousePressEvent_impl(QMouseEvent *event) override { return answer("mousePressEvent_impl", event); }
    bool mouseReleaseEvent_impl(QMouseEvent *event) override { return answer("mouseReleaseEvent_impl", event); }
    bool mouseDoubleClickEvent_impl(QMouseEvent *event) override
    {
        return answer("mouseDoubleClickEvent_impl", event);
    }
    bool mouseMoveEvent_impl(QMouseEvent *event) override { return answer("mouseMoveEvent_impl", event); }
    bool keyPressEvent_impl(QKeyEvent *event) override { return answer("keyPressEvent_impl", event); }
    bool keyReleaseEvent_impl(QKeyEvent *event) override { return answer("keyReleaseEvent_impl", event); }
    bool wheelEvent_impl(QWheelEvent *event) override { return answer("wheelEvent_impl", event); }
    void deactivate_impl() override
    {
        perform("deactivate_impl", [] { return checked(PyTuple_New(0)); });
    }
    void onActivate_impl() override
    {
        perform("onActivate_impl", [] { return checked(PyTuple_New(0)); });
    }
    // The number is turned into an enumeration member by calling the class: 3 gives ActionClick. A
    // number without a member raises ValueError, which is printed, and the fallback true lets the
    // tool be deactivated, as it does when the script's handler raises.
    bool canDeactivate_impl(InteractionType type) override
    {
        return truth("canDeactivate_impl", true, [type] {
            return arguments({checked(PyObject_CallFunction(interactionTypeEnum(), "i", int(type)))});
        });
    }

private:
    // A handler that raises counts as not having used the event.
    bool answer(const char *name, QEvent *event)
    {
        return truth(name, false, [event] { return arguments({eventObject(event)}); }, true);
    }

    // `lends`: the arguments are Qt's events or painter (see lending).
    bool truth(const char *name, bool fallback, const std::function<PyObject *()> &made, bool lends = false)
    {
        // The framework may call from a thread that does not hold the GIL; Ensure also works when
        // it is already held, as when a script calls a public handler that leads back here.
        const PyGILState_STATE state = PyGILState_Ensure();
        bool answered = fallback;
        if (PyObject *result = lends ? lending(name, made) : m_script.call(name, made)) {
            // Python's truth rules apply: None, from a handler without a return statement, gives 0
            // and so false, even where the fallback is true. The fallback stays only if the call
            // failed or the truth test itself raised (-1).
            const int value = PyObject_IsTrue(result);
            if (value < 0)
                PyErr_Print();
            else
                answered = value == 1;
            Py_DECREF(result);
        }
        PyGILState_Release(state);
        return answered;
    }

    // For handlers whose result does not matter: it is dropped, and the null of a failed call is
    // accepted by Py_XDECREF.
    void perform(const char *name, const std::function<PyObject *()> &made, bool lends = false)
    {
        const PyGILState_STATE state = PyGILState_Ensure();
        Py_XDECREF(lends ? lending(name, made) : m_script.call(name, made));
        PyGILState_Release(state);
    }

    // The events and the painter a handler gets are Qt's only while it runs:
    // a script that keeps one then gets an error, not freed memory.
    PyObject *lending(const char *name, const std::function<PyObject *()> &made)
    {
        PyObject *lent = nullptr;
        PyObject *result = m_script.call(name, [&] {
            PyObject *tuple = made();
            // call() drops its own reference to the tuple before it returns, so a second one is
            // kept to reach the items afterwards. If made() throws, lent stays null and there is
            // nothing to invalidate.
            lent = Py_XNewRef(tuple);
            return tuple;
        });
        if (lent) {
            // Runs whether the handler returned or raised. None is skipped because it is shared by
            // the whole interpreter; it stands here when paintEvent() had no event.
            for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(lent); ++i)
                if (PyTuple_GET_ITEM(lent, i) != Py_None)
                    invalidateLent(PyTuple_GET_ITEM(lent, i));
            Py_DECREF(lent);
        }
        return result;
    }

    ScriptOwned m_script;
};

// Memory layout of a ShadowMapTool instance, script subclasses included. The tool pointer is null
// once C++ has deleted its side while the Python object lives on.
struct ToolObject
{
    PyObject_HEAD
    ScriptMapTool *tool;
};

// Defined only here because it needs the complete ToolObject to empty its pointer.
inline ScriptMapTool::~ScriptMapTool()
{
    m_script.release([](PyObject *self) { reinterpret_cast<ToolObject *>(self)->tool = nullptr; });
}

inline PyTypeObject *&toolType()
{
    static PyTypeObject *type = nullptr;
    return type;
}

// Gives the C++ side or throws, so a script that keeps a tool after its window deleted it gets an
// error rather than a dead pointer. It throws a C++ exception, so call it inside guarded(), as the
// methods below do.
inline ScriptMapTool &toolOf(PyObject *self)
{
    ScriptMapTool *tool = reinterpret_cast<ToolObject *>(self)->tool;
    if (!tool)
        throw std::runtime_error("Internal object of type 'norvia::python::gui::ShadowMapTool' does not exist");
    return *tool;
}

// ---- ShadowMapTool

inline PyObject *toolNew(PyTypeObject *type, PyObject *, PyObject *)
{
    return guarded([&] {
        // tp_alloc zeroes the memory, so the tool pointer is null until the next line sets it.
        // Constructor arguments are ignored, which leaves a subclass free to give its __init__ its
        // own. As the C++ side is made here, it exists even if that __init__ does not call the
        // base one.
        auto *object = reinterpret_cast<ToolObject *>(checked(type->tp_alloc(type, 0)));
        object->tool = new ScriptMapTool(reinterpret_cast<PyObject *>(object));
        return reinterpret_cast<PyObject *>(object);
    });
}

inline void toolDealloc(PyObject *self)
{
    // Reached while the script owns the tool: C++ keeps a reference otherwise.
    if (ScriptMapTool *tool = reinterpret_cast<ToolObject *>(self)->tool) {
        // Order matters: without forget() the destructor would write to, and work on, an object
        // whose count has already reached zero.
        tool->script().forget();
        delete tool;
    }
    // The type is read before the object is freed. It may be the script's subclass; instances of a
    // heap type hold a reference to it, taken by tp_alloc and given back last.
    PyTypeObject *type = Py_TYPE(self);
    type->tp_free(self);
    Py_DECREF(type);
}

template <class Event>
Event *eventArgument(PyObject *object)
{
    auto *event = static_cast<Event *>(toQtObject(object));
    // Null stands for an object that gives no Qt pointer; the TypeError is set before the throw
    // because PythonError only signals that a Python error is pending.
    if (!event) {
        PyErr_SetString(PyExc_TypeError, "Expected an event");
        throw PythonError();
    }
    return event;
}

inline PyObject *toolHandleEventBase(PyObject *self, PyObject *event)
{
    return guarded([&] {
        // The qualified name bypasses virtual dispatch. A plain call would reach ScriptMapTool's
        // override and the script's method again, so a script calling
        // super().handleEvent_impl(event) would recurse without end.
        return PyBool_FromLong(toolOf(self).ShadowMapTool::handleEvent_impl(eventArgument<QEvent>(event)));
    });
}

// The base handlers use nothing.
inline PyObject *toolDeclines(PyObject *self, PyObject *)
{
    return guarded([&] {
        // Called only for its check: even a default handler raises when the C++ side is gone.
        toolOf(self);
        Py_RETURN_FALSE;
    });
}

inline PyObject *toolDoesNothing(PyObject *self, PyObject *)
{
    return guarded([&] {
        toolOf(self);
        Py_RETURN_NONE;
    });
}

inline PyObject *toolPaintBase(PyObject *self, PyObject *args)
{
    return guarded([&] {
        PyObject *event = nullptr;
        PyObject *painter = nullptr;
        // The values are not used; parsing just makes a call with other than two arguments raise
        // TypeError.
        if (!PyArg_ParseTuple(args, "OO", &event, &painter))
            throw PythonError();
        toolOf(self);
        Py_RETURN_NONE;
    });
}

// The default agrees to every InteractionType, so a script overrides it only to hold the tool
// back.
inline PyObject *toolCanDeactivateBase(PyObject *self, PyObject *)
{
    return guarded([&] {
        toolOf(self);
        Py_RETURN_TRUE;
    });
}

// The public handlers call the overridable ones.
template <class Event, bool (pygui::ShadowMapTool::*Handler)(Event *)>
PyObject *toolHandler(PyObject *self, PyObject *event)
{
    // The handler is a template argument, so each public event method in the table becomes a plain
    // function with the signature Python expects. For example, a script's mousePressEvent(e) goes
    // through the C++ handler and ends in mousePressEvent_impl.
    return guarded([&] { return PyBool_FromLong((toolOf(self).*Handler)(eventArgument<Event>(event))); });
}

inline PyObject *toolIsSnapped(PyObject *self, PyObject *)
{
    return guarded([&] { return PyBool_FromLong(toolOf(self).isSnapped()); });
}

inline PyObject *toolSnapPoint(PyObject *self, PyObject *)
{
    return guarded([&] {
        const QPointF point = toolOf(self).snapPoint();
        // The point is rebuilt as PySide2's own QPointF from its two coordinates, so the script
        // gets an independent value that outlives the tool.
        Ref qtCore(checked(PyImport_ImportModule("PySide2.QtCore")));
        Ref pointType(checked(PyObject_GetAttrString(qtCore.get(), "QPointF")));
        return checked(PyObject_CallFunction(pointType.get(), "dd", point.x(), point.y()));
    });
}

inline PyObject *toolShadowView(PyObject *self, PyObject *)
{
    return guarded([&] { return guiApi().wrapView(toolOf(self).shadow_view()); });
}

// Python keeps pointers into this table, so it must last as long as the type. The overridable
// names have to match the strings ScriptMapTool passes to its script.
inline PyMethodDef toolMethods[] = {
    {"handleEvent_impl", toolHandleEventBase, METH_O,
     "handleEvent_impl(event): hands mouse, key and wheel events to their handlers; False for others."},
    {"mousePressEvent_impl", toolDeclines, METH_O, "Overridable; True when the press was used."},
    {"mouseReleaseEvent_impl", toolDeclines, METH_O, "Overridable; True when the release was used."},
    {"mouseDoubleClickEvent_impl", toolDeclines, METH_O, "Overridable; True when the double click was used."},
    {"mouseMoveEvent_impl", toolDeclines, METH_O, "Overridable; True when the move was used."},
    {"keyPressEvent_impl", toolDeclines, METH_O, "Overridable; True when the key was used."},
    {"keyReleaseEvent_impl", toolDeclines, METH_O, "Overridable; True when the key was used."},
    {"wheelEvent_impl", toolDeclines, METH_O, "Overridable; True when the wheel was used."},
    {"deactivate_impl", toolDoesNothing, METH_NOARGS, "Overridable: the tool stops working in its window."},
    {"onActivate_impl", toolDoesNothing, METH_NOARGS, "Overridable: once, when the tool joined its map window."},
    {"canDeactivate_impl", toolCanDeactivateBase, METH_O,
     "canDeactivate_impl(type): overridable; False keeps the tool on for that InteractionType."},
    {"paintEvent", toolPaintBase, METH_VARARGS, "paintEvent(event, painter): overridable; draws over the map."},
    {"mousePressEvent", toolHandler<QMouseEvent, &pygui::ShadowMapTool::mousePressEvent>, METH_O,
     "Calls mousePressEvent_impl."},
    {"mouseReleaseEvent", toolHandler<QMouseEvent, &pygui::ShadowMapTool::mouseReleaseEvent>, METH_O,
     "Calls mouseReleaseEvent_impl."},
    {"mouseDoubleClickEvent", toolHandler<QMouseEvent, &pygui::ShadowMapTool::mouseDoubleClickEvent>, METH_O,
     "Calls mouseDoubleClickEvent_impl."},
    {"mouseMoveEvent", toolHandler<QMouseEvent, &pygui::ShadowMapTool::mouseMoveEvent>, METH_O,
     "Calls mouseMoveEvent_impl."},
    {"keyPressEvent", toolHandler<QKeyEvent, &pygui::ShadowMapTool::keyPressEvent>, METH_O,
     "Calls keyPressEvent_impl."},
    {"keyReleaseEvent", toolHandler<QKeyEvent, &pygui::ShadowMapTool::keyReleaseEvent>, METH_O,
     "Calls keyReleaseEvent_impl."},
    {"wheelEvent", toolHandler<QWheelEvent, &pygui::ShadowMapTool::wheelEvent>, METH_O, "Calls wheelEvent_impl."},
    {"isSnapped", toolIsSnapped, METH_NOARGS, "Whether the pointer's last point snapped to a node."},
    {"snapPoint", toolSnapPoint, METH_NOARGS,
     "The node the pointer's last point snapped to (map coordinates); a null QPointF when it did not."},
    {"shadow_view", toolShadowView, METH_NOARGS, "The tool's map window (a ShadowMapView); None once it is gone."},
    {nullptr, nullptr, 0, nullptr}};

inline PyType_Slot toolSlots[] = {{Py_tp_new, reinterpret_cast<void *>(toolNew)},
                                  {Py_tp_dealloc, reinterpret_cast<void *>(toolDealloc)},
                                  {Py_tp_methods, toolMethods},
                                  {0, nullptr}};
// Py_TPFLAGS_BASETYPE is what lets scripts subclass the type; without it the class statement
// itself would raise TypeError.
inline PyType_Spec toolSpec = {"vantro.qel_gui.ShadowMapTool", sizeof(ToolObject), 0,
                               Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE, toolSlots};

// ---- ShadowToolFactory

class ScriptToolFactory : public pygui::ShadowToolFactory
{
public:
    explicit ScriptToolFactory(PyObject *self) : m_script(self) {}
    ~ScriptToolFactory() override;

    ScriptOwned &script() { return m_script; }

    // Asks the script for a tool and returns it owned by C++. Null comes back when the script
    // raised, returned None, or returned something unusable; only None does so without printing an
    // error.
    pygui::ShadowMapTool *create() override
    {
        const PyGILState_STATE state = PyGILState_Ensure();
        ScriptMapTool *tool = nullptr;
        Ref made(m_script.call("create", [] { return checked(PyTuple_New(0)); }));
        if (made && made.get() != Py_None) {
            // The type check must precede the cast, as any object may come back. The pointer can
            // still be null for a tool whose C++ side was deleted, and that is refused like a
            // wrong type.
            ScriptMapTool *candidate =
                PyObject_TypeCheck(made.get(), toolType()) ? reinterpret_cast<ToolObject *>(made.get())->tool : nullptr;
            // One tool cannot serve two windows: each create() gives a new one.
            if (!candidate || candidate->script().isHandedOver()) {
                PyErr_Format(PyExc_TypeError, "create() must return a new ShadowMapTool, got %s",
                             Py_TYPE(made.get())->tp_name);
                PyErr_Print();
            } else {
                // This reference keeps the script's object alive after the local one goes;
                // otherwise its dealloc would delete the tool just being returned.
                candidate->script().handOver();
                tool = candidate;
            }
        }
        PyGILState_Release(state);
        return tool;
    }

private:
    ScriptOwned m_script;
};

struct FactoryObject
{
    PyObject_HEAD
    ScriptToolFactory *factory;
};

// Works like the tool's destructor: the Python factory's pointer is emptied, and a reference is
// dropped only if one was handed over.
inline ScriptToolFactory::~ScriptToolFactory()
{
    m_script.release([](PyObject *self) { reinterpret_cast<FactoryObject *>(self)->factory = nullptr; });
}

inline PyTypeObject *&factoryType()
{
    static PyTypeObject *type = nullptr;
    return type;
}

inline PyObject *factoryNew(PyTypeObject *type, PyObject *, PyObject *)
{
    return guarded([&] {
        auto *object = reinterpret_cast<FactoryObject *>(checked(type->tp_alloc(type, 0)));
        object->factory = new ScriptToolFactory(reinterpret_cast<PyObject *>(object));
        return reinterpret_cast<PyObject *>(object);
    });
}

// If the script drops a factory that was not handed over, the C++ side goes with it; forget()
// comes first for the same reason as in toolDealloc().
inline void factoryDealloc(PyObject *self)
{
    if (ScriptToolFactory *factory = reinterpret_cast<FactoryObject *>(self)->factory) {
        factory->script().forget();
        delete factory;
    }
    PyTypeObject *type = Py_TYPE(self);
    type->tp_free(self);
    Py_DECREF(type);
}

// Reached when a subclass does not write create(). Called from C++, the error is printed by
// ScriptOwned::call() and the framework gets a null tool.
inline PyObject *factoryCreateBase(PyObject *, PyObject *)
{
    PyErr_SetString(PyExc_NotImplementedError, "ShadowToolFactory.create() is for the script's subclass to write");
    return nullptr;
}

// Static in Python as in C++: it takes no factory and can be called on the class itself.
inline PyObject *factoryRequestReset(PyObject *, PyObject *)
{
    return guarded([&] {
        pygui::ShadowToolFactory::requestReset();
        Py_RETURN_NONE;
    });
}

inline PyMethodDef factoryMethods[] = {
    {"create", factoryCreateBase, METH_NOARGS, "A new ShadowMapTool for a map window; the subclass writes it."},
    {"requestReset", factoryRequestReset, METH_NOARGS | METH_STATIC,
     "The running application's checked tools are made anew; nothing without an application."},
    {nullptr, nullptr, 0, nullptr}};

inline PyType_Slot factorySlots[] = {{Py_tp_new, reinterpret_cast<void *>(factoryNew)},
                                     {Py_tp_dealloc, reinterpret_cast<void *>(factoryDealloc)},
                                     {Py_tp_methods, factoryMethods},
                                     {0, nullptr}};
inline PyType_Spec factorySpec = {"vantro.qel_gui.ShadowToolFactory", sizeof(FactoryObject), 0,
                                  Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE, factorySlots};

// Fills the three shared pointers and adds the classes to the module. Needs the GIL and must
// finish before a tool or factory is used: create() compares against toolType(), and
// canDeactivate_impl() calls the enumeration.
inline void addMapToolTypes(PyObject *module)
{
    Ref enumModule(checked(PyImport_ImportModule("enum")));
    // The numbers are spelled out because canDeactivate_impl() looks members up by the C++ value;
    // they have to stay equal to those of the C++ enumeration.
    Ref values(checked(Py_BuildValue("[(si)(si)(si)(si)(si)(si)]", "Unknown", 0, "ObjectClose", 1, "WindowClose", 2,
                                     "ActionClick", 3, "ActionShortcut", 4, "LayerClick", 5)));
    Ref intEnum(checked(PyObject_GetAttrString(enumModule.get(), "IntEnum")));
    Ref enumArguments(checked(Py_BuildValue("(sO)", "InteractionType", values.get())));
    // Names the module explicitly, since the enum machinery would otherwise guess it from the
    // calling Python frame, and pickling members depends on it.
    Ref enumKeywords(checked(Py_BuildValue("{ss}", "module", "vantro.qel_gui")));
    interactionTypeEnum() = checked(PyObject_Call(intEnum.get(), enumArguments.get(), enumKeywords.get()));
    // PyModule_AddObject takes over a reference only on success. The extra one is for the module,
    // so the shared pointer keeps its own; on failure the extra one is given back by hand.
    Py_INCREF(interactionTypeEnum());
    if (PyModule_AddObject(module, "InteractionType", interactionTypeEnum()) < 0) {
        Py_DECREF(interactionTypeEnum());
        throw PythonError();
    }
    toolType() = makeType(toolSpec);
    factoryType() = makeType(factorySpec);
    addType(module, "ShadowMapTool", toolType());
    addType(module, "ShadowToolFactory", factoryType());
}

} // namespace vantro::maptools
