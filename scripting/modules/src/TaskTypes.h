/*
 * Lets Python scripts write background tasks and watch their progress through CPython types built
 * over C++ objects. A script's task is a pair, a TaskObject on the Python side and a ScriptTask on
 * the C++ side, each pointing at the other. The Python object owns the pair until a manager call
 * hands it over; from then on the C++ task owns it, and its destructor lets the Python object go.
 * Progress handlers travel separately, as Python holders around a shared pointer. The type
 * accessors hold null until addTaskTypes fills them, so it has to run before anything that creates
 * or checks these objects.
 */
#pragma once
// The task types of vantro.qel_core_core: ShadowTask (a script subclasses it
// and overrides run_internally), ShadowTaskManager, ShadowProgressHandler
// and the framework's ProgressHandler they share. Included by that module
// only.

#include "Glue.h"

#include <norvia/python/concurrent/ShadowTask.h>

#include <QCoreApplication>
#include <QThread>

namespace vantro::tasks {

namespace pc = norvia::python::concurrent;
using HandlerPtr = std::shared_ptr<norvia::concurrent::ProgressHandler>;

struct TaskObject;

// The C++ task behind a script's one: its body is the script's method.
class ScriptTask : public pc::ShadowTask
{
public:
    // Takes no reference: the Python object owns this task at first, and a counted pointer back to
    // it would keep both alive forever.
    explicit ScriptTask(PyObject *self) : m_self(self) {}
    ~ScriptTask() override;

    void run_internally() override;
    // C++ owns the task from now on and keeps the script's object alive.
    void handOver()
    {
        // Needs the interpreter lock. The reference taken here is the one the destructor drops
        // when m_owned is set.
        Py_INCREF(m_self);
        m_owned = true;
    }
    // Cuts the link back, so that the destructor leaves a Python object alone that is already
    // being freed.
    void forget() { m_self = nullptr; }
    bool isHandedOver() const { return m_owned; }

private:
    // Borrowed until handOver(), counted after it, null after forget().
    PyObject *m_self;
    // Goes from false to true once and never back, so a task can be handed over a single time.
    bool m_owned = false;
};

struct TaskObject
{
    // The head has to come first: the casts between PyObject and TaskObject rely on both starting
    // at the same address.
    PyObject_HEAD
    ScriptTask *task;
};

// Defined after TaskObject because it writes into that struct. It serves both owners: after
// forget() it has nothing to do, and after handOver() it gives back the reference.
inline ScriptTask::~ScriptTask()
{
    // Once the interpreter has shut down, neither the lock nor the object may be touched, so a
    // reference still held is simply left.
    if (!m_self || !Py_IsInitialized())
        return;
    // The task may be deleted on a thread that does not hold the interpreter lock; this call also
    // nests when the thread holds it already.
    const PyGILState_STATE state = PyGILState_Ensure();
    // Has to precede the Py_DECREF. If that drops the last reference, taskDealloc runs at once and
    // must find null, or it would delete this task a second time. If the script still holds the
    // object, the null makes later calls raise in taskOf.
    reinterpret_cast<TaskObject *>(m_self)->task = nullptr;
    if (m_owned)
        Py_DECREF(m_self);
    PyGILState_Release(state);
}

inline void ScriptTask::run_internally()
{
    const PyGILState_STATE state = PyGILState_Ensure();
    // The lookup by name on the Python object finds a subclass's override; without one it finds
    // taskRunInternally, which runs the C++ base body.
    PyObject *result = PyObject_CallMethod(m_self, "run_internally", nullptr);
    if (!result) {
        // Shown to the script's user, then the task counts as failed (cancelled), not finished.
        PyErr_Print();
        // No guard object releases the lock on unwinding, so it is given back by hand before the
        // throw.
        PyGILState_Release(state);
        throw std::runtime_error("The script's task raised an exception");
    }
    Py_DECREF(result);
    PyGILState_Release(state);
}

// Returns a reference to the static pointer, so the same function serves to set the type in
// addTaskTypes and to read it elsewhere.
inline PyTypeObject *&handlerType()
{
    static PyTypeObject *type = nullptr;
    return type;
}

inline PyObject *wrapHandler(const HandlerPtr &handler)
{
    return makeHolder(handlerType(), handler);
}

// Throws a C++ exception when the task is gone, which happens when a script keeps its object after
// C++ has deleted a task handed over. Callers therefore run it inside guarded.
inline ScriptTask &taskOf(PyObject *self)
{
    ScriptTask *task = reinterpret_cast<TaskObject *>(self)->task;
    if (!task)
        throw std::runtime_error("Internal object of type 'norvia::python::concurrent::ShadowTask' does not exist");
    return *task;
}

// ---- ShadowTask

inline PyObject *taskNew(PyTypeObject *type, PyObject *, PyObject *)
{
    // The constructor arguments are ignored here, which leaves a subclass free to give its
    // __init__ any it likes. Allocating through the type passed in makes room for what the
    // subclass adds.
    return guarded([&] {
        auto *object = reinterpret_cast<TaskObject *>(checked(type->tp_alloc(type, 0)));
        object->task = new ScriptTask(reinterpret_cast<PyObject *>(object));
        return reinterpret_cast<PyObject *>(object);
    });
}

inline void taskDealloc(PyObject *self)
{
    // Reached while the script owns the task: C++ keeps a reference otherwise.
    if (ScriptTask *task = reinterpret_cast<TaskObject *>(self)->task) {
        // Must come before the delete: otherwise the destructor would write to an object whose
        // count has already reached zero.
        task->forget();
        delete task;
    }
    // An instance of a heap type holds a reference to its type. The type is read before tp_free,
    // as self is gone afterwards, and released last because tp_free is reached through it.
    PyTypeObject *type = Py_TYPE(self);
    type->tp_free(self);
    Py_DECREF(type);
}

inline PyObject *taskStart(PyObject *self, PyObject *)
{
    return guarded([&] {
        // There is no handOver() here, so the script still owns the task after the call.
        taskOf(self).start();
        Py_RETURN_NONE;
    });
}

inline PyObject *taskRunInternally(PyObject *self, PyObject *)
{
    return guarded([&] {
        // The qualified name bypasses virtual dispatch. A plain call would reach
        // ScriptTask::run_internally, which calls the Python method again, so
        // super().run_internally() in an override would recurse without end.
        taskOf(self).ShadowTask::run_internally();
        Py_RETURN_NONE;
    });
}

inline PyTypeObject *&wrapperType()
{
    static PyTypeObject *type = nullptr;
    return type;
}

inline PyObject *taskInitProgressHandler(PyObject *self, PyObject *wrapper)
{
    return guarded([&] {
        pc::ShadowProgressHandler *handler = nullptr;
        if (wrapper != Py_None) {
            // The check comes before held, which needs an object that really holds a
            // ShadowProgressHandler. None skips both and passes a null handler on.
            if (!PyObject_TypeCheck(wrapper, wrapperType())) {
                PyErr_Format(PyExc_TypeError, "Expected a ShadowProgressHandler, got %s", Py_TYPE(wrapper)->tp_name);
                throw PythonError();
            }
            handler = &held<pc::ShadowProgressHandler>(wrapper);
        }
        taskOf(self).init_progress_handler(handler);
        Py_RETURN_NONE;
    });
}

inline PyObject *taskMoveToThread(PyObject *self, PyObject *thread)
{
    return guarded([&] {
        taskOf(self).moveTaskToThread(static_cast<QThread *>(toQtObject(thread)));
        Py_RETURN_NONE;
    });
}

inline PyMethodDef taskMethods[] = {
    {"start", taskStart, METH_NOARGS, "Runs the task on this thread: started, the body, then finished."},
    {"run_internally", taskRunInternally, METH_NOARGS, "The task's work; a script's subclass overrides it."},
    {"init_progress_handler", taskInitProgressHandler, METH_O,
     "init_progress_handler(shadowPh): the wrapper shares this task's progress handler."},
    {"moveTaskToThread", taskMoveToThread, METH_O, "moveTaskToThread(thread): the task and its handler to a QThread."},
    {nullptr, nullptr, 0, nullptr}};

inline PyType_Slot taskSlots[] = {{Py_tp_new, reinterpret_cast<void *>(taskNew)},
                                  {Py_tp_dealloc, reinterpret_cast<void *>(taskDealloc)},
                                  {Py_tp_methods, taskMethods},
                                  {0, nullptr}};
// The base type flag is what lets a script derive from ShadowTask; the other types in this header
// are made without it.
inline PyType_Spec taskSpec = {"vantro.qel_core_core.ShadowTask", sizeof(TaskObject), 0,
                               Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE, taskSlots};

inline PyTypeObject *&taskType()
{
    static PyTypeObject *type = nullptr;
    return type;
}

// ---- ShadowTaskManager

inline ScriptTask *handedOver(PyObject *task)
{
    // The checks come first and the transfer last, so a refused object stays with the script and
    // gains no reference. Starting the same task twice raises at the second call: "started
    // already" while the C++ task lives, or the error from taskOf once it has been deleted.
    if (!PyObject_TypeCheck(task, taskType())) {
        PyErr_Format(PyExc_TypeError, "Expected a ShadowTask, got %s", Py_TYPE(task)->tp_name);
        throw PythonError();
    }
    ScriptTask &owned = taskOf(task);
    // Two owners would delete it twice.
    if (owned.isHandedOver())
        throw std::runtime_error("The task was started already");
    owned.handOver();
    return &owned;
}

inline PyObject *managerStartTask(PyObject *, PyObject *task)
{
    return guarded([&] {
        // After this call the task may already have run and been deleted on another thread, so the
        // pointer is not used again.
        pc::ShadowTaskManager().start_task(handedOver(task));
        Py_RETURN_NONE;
    });
}

inline PyObject *managerRunInGui(PyObject *, PyObject *task)
{
    return guarded([&] {
        ScriptTask *owned = handedOver(task);
        // Deleted later by the GUI thread's loop, which always turns.
        if (QCoreApplication *app = QCoreApplication::instance(); app && owned->thread() != app->thread())
            owned->moveTaskToThread(app->thread());
        // An exception must not leave the block that runs without the lock, since the code that
        // takes the lock back would be skipped. It is stored here and rethrown once the lock is
        // held again.
        std::exception_ptr failure;
        // The GUI thread needs the interpreter lock to run the script's method. Keeping it here
        // while waiting for that thread would deadlock both.
        Py_BEGIN_ALLOW_THREADS
        try {
            pc::ShadowTaskManager().run_in_gui(owned);
        } catch (...) {
            failure = std::current_exception();
        }
        Py_END_ALLOW_THREADS
        if (failure)
            std::rethrow_exception(failure);
        Py_RETURN_NONE;
    });
}

inline PyObject *managerGuiObject(PyObject *, PyObject *)
{
    return guarded([&] { return fromQtObject(pc::ShadowTaskManager().gui_object(), "PySide2.QtWidgets", "QWidget"); });
}

inline PyMethodDef managerMethods[] = {
    {"start_task", managerStartTask, METH_O, "start_task(task): the task on the task pool; returns at once."},
    {"run_in_gui", managerRunInGui, METH_O, "run_in_gui(task): the task on the GUI thread; returns after it ran."},
    {"gui_object", managerGuiObject, METH_NOARGS, "The common parent of the application's dialogs."},
    {nullptr, nullptr, 0, nullptr}};

inline PyObject *managerNew(PyTypeObject *type, PyObject *, PyObject *) { return checked(type->tp_alloc(type, 0)); }

inline PyType_Slot managerSlots[] = {{Py_tp_new, reinterpret_cast<void *>(managerNew)},
                                     {Py_tp_methods, managerMethods},
                                     {0, nullptr}};
// The size is that of a bare PyObject because a manager has no state: each method builds a
// temporary C++ ShadowTaskManager.
inline PyType_Spec managerSpec = {"vantro.qel_core_core.ShadowTaskManager", sizeof(PyObject), 0, Py_TPFLAGS_DEFAULT,
                                  managerSlots};

// ---- ShadowProgressHandler

inline PyObject *wrapperNew(PyTypeObject *type, PyObject *, PyObject *)
{
    return guarded([&] { return makeHolder(type, pc::ShadowProgressHandler()); });
}

inline PyObject *wrapperPrepare(PyObject *self, PyObject *)
{
    held<pc::ShadowProgressHandler>(self).prepare_to_write_changes();
    Py_RETURN_NONE;
}

inline PyObject *wrapperShadow(PyObject *self, PyObject *)
{
    // The result holds the shared pointer rather than a pointer into the wrapper, so the progress
    // handler stays usable after the wrapper is gone.
    return guarded([&] { return wrapHandler(held<pc::ShadowProgressHandler>(self).shadow_ptr()); });
}

inline PyMethodDef wrapperMethods[] = {
    {"prepare_to_write_changes", wrapperPrepare, METH_NOARGS, "From now on the work cannot be cancelled."},
    {"shadow", wrapperShadow, METH_NOARGS, "The progress handler."},
    {"shadow_ptr", wrapperShadow, METH_NOARGS, "The progress handler, shared."},
    {nullptr, nullptr, 0, nullptr}};

inline PyType_Slot wrapperSlots[] = {{Py_tp_new, reinterpret_cast<void *>(wrapperNew)},
                                     {Py_tp_dealloc, reinterpret_cast<void *>(deallocHolder<pc::ShadowProgressHandler>)},
                                     {Py_tp_methods, wrapperMethods},
                                     {0, nullptr}};
// The size, the deallocHolder instance and the value made in wrapperNew must all name the same
// held type; change them together.
inline PyType_Spec wrapperSpec = {"vantro.qel_core_core.ShadowProgressHandler",
                                  sizeof(Holder<pc::ShadowProgressHandler>), 0, Py_TPFLAGS_DEFAULT, wrapperSlots};

// ---- ProgressHandler

inline norvia::concurrent::ProgressHandler &handlerOf(PyObject *self) { return *held<HandlerPtr>(self); }

// The member function is a template argument, so each instance is a plain function with the
// signature the method table needs, such as handlerCall<&ProgressHandler::cancel>.
template <void (norvia::concurrent::ProgressHandler::*Call)()>
PyObject *handlerCall(PyObject *self, PyObject *)
{
    return guarded([&] {
        (handlerOf(self).*Call)();
        Py_RETURN_NONE;
    });
}

template <bool (norvia::concurrent::ProgressHandler::*Ask)() const>
PyObject *handlerAsk(PyObject *self, PyObject *)
{
    return PyBool_FromLong((handlerOf(self).*Ask)() ? 1 : 0);
}

inline PyObject *handlerProgress(PyObject *self, PyObject *) { return PyFloat_FromDouble(handlerOf(self).progress()); }

inline PyObject *handlerSetProgress(PyObject *self, PyObject *value)
{
    return guarded([&] {
        const double progress = PyFloat_AsDouble(value);
        // PyFloat_AsDouble returns -1.0 on failure, which is also a valid input, so only the
        // pending error tells them apart: -1 passes, while a string raises TypeError.
        if (PyErr_Occurred())
            throw PythonError();
        handlerOf(self).setProgress(progress);
        Py_RETURN_NONE;
    });
}

inline PyObject *handlerSetMaxProgress(PyObject *self, PyObject *value)
{
    return guarded([&] {
        const double max = PyFloat_AsDouble(value);
        if (PyErr_Occurred())
            throw PythonError();
        // The lower end is fixed at 0, so set_max_progress(200) asks for the range 0 to 200.
        handlerOf(self).setProgressRange({0, max});
        Py_RETURN_NONE;
    });
}

inline PyObject *handlerSetDescription(PyObject *self, PyObject *text)
{
    return guarded([&] {
        handlerOf(self).setMessage(toQString(text));
        Py_RETURN_NONE;
    });
}

inline PyObject *handlerMaxProgress(PyObject *self, PyObject *)
{
    return PyFloat_FromDouble(handlerOf(self).progressRange().max);
}

inline PyObject *handlerDescription(PyObject *self, PyObject *)
{
    return guarded([&] { return fromQString(handlerOf(self).message()); });
}

// Its signals (started, finished, canceled, progressChanged ...) as a PySide2 QObject's.
inline PyObject *handlerQObject(PyObject *self, PyObject *)
{
    // Only the raw pointer is passed, so the QObject takes no share in the HandlerPtr; another
    // owner has to keep the handler alive.
    return guarded([&] { return fromQtObject(&handlerOf(self), "PySide2.QtCore", "QObject"); });
}

inline PyObject *handlerWait(PyObject *self, PyObject *)
{
    return guarded([&] {
        // A copy of the shared pointer, so the handler outlives the wait whatever other threads do
        // to the Python object meanwhile.
        auto handler = held<HandlerPtr>(self);
        // The awaited work may be a script's own method on another thread, which cannot go on
        // until this thread gives up the lock.
        Py_BEGIN_ALLOW_THREADS
        handler->waitForFinished(QEventLoop::ExcludeUserInputEvents);
        Py_END_ALLOW_THREADS
        Py_RETURN_NONE;
    });
}

inline PyMethodDef handlerMethods[] = {
    {"cancel", handlerCall<&norvia::concurrent::ProgressHandler::cancel>, METH_NOARGS, "Asks the work to stop."},
    {"finish", handlerCall<&norvia::concurrent::ProgressHandler::finish>, METH_NOARGS, "Marks the work done."},
    {"enable_cancelable", handlerCall<&norvia::concurrent::ProgressHandler::enableCancelable>, METH_NOARGS,
     "Cancel requests count again."},
    {"disable_cancelable", handlerCall<&norvia::concurrent::ProgressHandler::disableCancelable>, METH_NOARGS,
     "Cancel requests are ignored."},
    {"is_canceled", handlerAsk<&norvia::concurrent::ProgressHandler::isCanceled>, METH_NOARGS, "Whether cancelled."},
    {"is_finished", handlerAsk<&norvia::concurrent::ProgressHandler::isFinished>, METH_NOARGS, "Whether finished."},
    {"is_running", handlerAsk<&norvia::concurrent::ProgressHandler::isRunning>, METH_NOARGS,
     "Started and not finished."},
    {"progress", handlerProgress, METH_NOARGS, "The progress so far."},
    {"set_progress", handlerSetProgress, METH_O, "set_progress(value)."},
    {"set_max_progress", handlerSetMaxProgress, METH_O, "set_max_progress(value): the range becomes 0 to value."},
    {"max_progress", handlerMaxProgress, METH_NOARGS, "The upper end of the range."},
    {"set_description", handlerSetDescription, METH_O, "set_description(text): what the work does now."},
    {"description", handlerDescription, METH_NOARGS, "What the work does now."},
    {"waitForFinished", handlerWait, METH_NOARGS, "Waits until finished (the interpreter lock released)."},
    {"qobject", handlerQObject, METH_NOARGS, "The handler as a PySide2 QObject, for its signals."},
    {nullptr, nullptr, 0, nullptr}};

inline PyType_Slot handlerSlots[] = {{Py_tp_dealloc, reinterpret_cast<void *>(deallocHolder<HandlerPtr>)},
                                     {Py_tp_methods, handlerMethods},
                                     {0, nullptr}};
inline PyType_Spec handlerSpec = {"vantro.qel_core_core.ProgressHandler", sizeof(Holder<HandlerPtr>), 0,
                                  Py_TPFLAGS_DEFAULT, handlerSlots};

inline void addTaskTypes(PyObject *module)
{
    // The three types kept in accessors are used later, by wrapHandler and by the type checks. The
    // manager's type is only added to the module, as nothing here looks it up again.
    handlerType() = makeType(handlerSpec);
    wrapperType() = makeType(wrapperSpec);
    taskType() = makeType(taskSpec);
    addType(module, "ProgressHandler", handlerType());
    addType(module, "ShadowProgressHandler", wrapperType());
    addType(module, "ShadowTask", taskType());
    addType(module, "ShadowTaskManager", makeType(managerSpec));
}

} // namespace vantro::tasks
