// vantro.qel_gui: the application's GUI object, its document windows, the
// selection and workspaces.

#include "CsApi.h"
#include "DpApi.h"
#include "GuiApi.h"
#include "RenderApi.h"
#include "MapToolTypes.h"
#include "TaskTypes.h"
#include "WidgetOverrides.h"

#include <norvia/gui/ChooseCoordSystemDialog.h>

#include <norvia/Gui.h>
#include <norvia/NotificationManager.h>
#include <norvia/python/gui/ShadowGui.h>
#include <norvia/python/gui/ShadowGuiObjects.h>
#include <norvia/python/gui/ShadowViews.h>
#include <norvia/python/mi/geometry/ShadowText.h>
#include <norvia/python/gui/ShadowMenuBar.h>
#include <norvia/python/gui/ShadowWidgets.h>
#include <norvia/gui/CoordFormatter.h>
#include <norvia/gui/LayerControl.h>
#include <norvia/gui/MapView.h>

#include <norvia/dp/SelectionManager.h>
#include <norvia/gui/MapView.h>
#include <norvia/gui/ReportView.h>
#include <norvia/render/Report.h>
#include <norvia/gui/WidgetManagerService.h>

#include <norvia/gui/BoundingRectWidget.h>
#include <norvia/gui/CoordinateLineEdit.h>
#include <norvia/gui/NotificationDockWidget.h>
#include <norvia/gui/PasswordWidget.h>
#include <norvia/gui/PythonConsoleWidget.h>
#include <norvia/python/ShadowInnerProtector.h>
#include <norvia/python/gui/ShadowStyleButton.h>

#include <QAbstractButton>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPixmap>
#include <QAction>
#include <QDialog>
#include <QPointer>
#include <QPrinter>
#include <QTransform>

#include <functional>

namespace pygui = norvia::python::gui;
using pygui::ShadowGui;
using pygui::ShadowView;

namespace vantro {

namespace {

// These type pointers stay null until PyInit_qel_gui fills them. The type checks in guiOf, viewOf,
// widgetOf and guiCreateLegendView, and the makeHolder calls in makeSignal, guiCreate and
// wrapView, all read them, so none of those may run before the module is initialized. Nothing in
// this code releases the types again, which keeps the pointers good for later calls.
PyTypeObject *guiType = nullptr;
PyTypeObject *viewType = nullptr;
PyTypeObject *mapViewType = nullptr;
PyTypeObject *tableViewType = nullptr;
PyTypeObject *reportViewType = nullptr;
PyTypeObject *legendViewType = nullptr;
PyTypeObject *selectionType = nullptr;
PyTypeObject *widgetManagerType = nullptr;
PyTypeObject *workspaceType = nullptr;

// ---- signals

// A Python callable kept by a connection, released with the interpreter lock
// whenever the connection goes (the sender may go outside any script).
class Callable
{
public:
    // Takes a reference of its own, so the script may drop the function or lambda right after
    // connecting. The constructor does not take the interpreter lock itself: it is reached from
    // signalConnect, where the calling script already holds it.
    explicit Callable(PyObject *callable) : m_callable(callable) { Py_INCREF(callable); }
    // A copy would end in a second Py_DECREF for the single Py_INCREF of the constructor. Handlers
    // that need copying therefore share one Callable through a shared_ptr, as signalConnect does.
    Callable(const Callable &) = delete;
    Callable &operator=(const Callable &) = delete;
    ~Callable()
    {
        // PyGILState_Ensure may be called whether or not this thread already holds the lock, so
        // the destructor works both when Qt destroys the sender outside a script and when a failed
        // connect unwinds inside one. Each Ensure needs its matching Release on the same thread.
        const PyGILState_STATE state = PyGILState_Ensure();
        Py_DECREF(m_callable);
        PyGILState_Release(state);
    }

    // Calls it with the arguments `arguments` builds; what it raises is printed, as no caller is there to take it.
    void operator()(const std::function<PyObject *()> &arguments) const
    {
        // The lock is taken before the argument builder runs, since the builder creates Python
        // objects. That is why signal handlers pass a function that makes the tuple and not a
        // finished tuple: the emission itself may come from plain Qt code without the lock.
        const PyGILState_STATE state = PyGILState_Ensure();
        PyObject *tuple = nullptr;
        try {
            tuple = arguments();
        } catch (const PythonError &) {
        }
        // A null tuple means that the builder threw with a Python error set. The call is then
        // skipped, result stays null and the error is printed below in the same way as one raised
        // by the callable.
        PyObject *result = tuple ? PyObject_CallObject(m_callable, tuple) : nullptr;
        Py_XDECREF(tuple);
        // Printing also clears the error indicator. Without it the exception would stay pending on
        // this thread and surface in some unrelated Python call after the emission.
        if (!result)
            PyErr_Print();
        Py_XDECREF(result);
        PyGILState_Release(state);
    }

private:
    PyObject *m_callable;
};

using Handler = std::function<void(const std::function<PyObject *()> &)>;
// Connects the handler to the signal of a live sender; an empty connection when the sender is gone.
using Connector = std::function<QMetaObject::Connection(Handler)>;

PyTypeObject *signalType = nullptr;

// Packs a connector into a new Python Signal object. Nothing is connected to Qt yet; the connector
// runs once for each connect() call from the script, and it is then that it looks whether the
// sender still lives.
PyObject *makeSignal(Connector connector)
{
    return makeHolder(signalType, std::move(connector));
}

// Builds an empty tuple and not a null pointer, although PyObject_CallObject would take null for
// no arguments: Callable reads null as a failed builder and would skip the call.
PyObject *noArguments()
{
    return checked(PyTuple_New(0));
}

// Each call makes a new connection, so a callable connected twice runs twice per emission. The
// connection belongs to Qt and not to the Signal object: in view.sceneChanged.connect(f) the
// temporary Signal dies at once, while f stays connected until the sender is destroyed.
PyObject *signalConnect(PyObject *self, PyObject *callable)
{
    return guarded([&] {
        // Checked here so that the mistake raises a TypeError at the connect call and not as
        // printed output at the first emission. The error is set first and PythonError thrown
        // after it, which is the pattern for Python errors throughout this module.
        if (!PyCallable_Check(callable)) {
            PyErr_SetString(PyExc_TypeError, "Expected a callable");
            throw PythonError();
        }
        // The handler is stored in a std::function, which must be copyable, and Callable is not.
        // The shared_ptr lets all copies of the handler use one Python reference, which goes when
        // the last copy does: when Qt drops the connection, or right here when connecting fails.
        auto kept = std::make_shared<Callable>(callable);
        const QMetaObject::Connection connection =
            held<Connector>(self)([kept](const std::function<PyObject *()> &arguments) { (*kept)(arguments); });
        // A connector answers a vanished sender with an empty connection, which tests false.
        // Raising here tells the script that its callable would never run.
        if (!connection)
            throw std::runtime_error("The object of the signal is gone");
        Py_RETURN_NONE;
    });
}

PyMethodDef signalMethods[] = {
    {"connect", signalConnect, METH_O, "Calls the callable at each emission, as long as the object lives."},
    {nullptr, nullptr, 0, nullptr}};
PyType_Slot signalSlots[] = {{Py_tp_dealloc, reinterpret_cast<void *>(deallocHolder<Connector>)},
                             {Py_tp_methods, signalMethods},
                             {0, nullptr}};
PyType_Spec signalSpec = {"vantro.qel_gui.Signal", sizeof(Holder<Connector>), 0, Py_TPFLAGS_DEFAULT, signalSlots};

// A signal of the sender without arguments for the script.
template <class Sender, class Signal>
Connector plainSignal(Sender *sender, Signal signal)
{
    // The connector keeps a QPointer, which turns null when the sender is destroyed, so a Signal
    // object held by a script neither prolongs the sender's life nor leaves a dangling pointer.
    // The sender is also the context object of the connection, which ties the lambda's life to it.
    // The lambda swallows whatever arguments the Qt signal has and hands on none.
    return [watched = QPointer<Sender>(sender), signal](Handler handler) {
        if (!watched)
            return QMetaObject::Connection();
        return QObject::connect(watched.data(), signal, watched.data(), [handler](auto &&...) { handler(noArguments); });
    };
}

// ---- ShadowGui

const ShadowGui &guiOf(PyObject *object)
{
    // The type check has to precede held, which only reinterprets the object's memory as a holder
    // of the named type. The returned reference points into the Python object, so the caller must
    // keep that object alive while using it.
    if (!PyObject_TypeCheck(object, guiType)) {
        PyErr_Format(PyExc_TypeError, "Expected a ShadowGui, got %s", Py_TYPE(object)->tp_name);
        throw PythonError();
    }
    return held<ShadowGui>(object);
}

// In the running program the handle is on the program's own Gui.
PyObject *guiNew(PyTypeObject *type, PyObject *args, PyObject *)
{
    // A failed parse has already set the Python error, so returning null is enough; nothing in
    // this step throws, and it can stay outside guarded.
    if (!PyArg_ParseTuple(args, ""))
        return nullptr;
    return guarded([&] {
        ShadowGui running = ShadowGui::running();
        // A handle without an instance means that no application runs in this process. Raising
        // here keeps a script from getting a ShadowGui whose later calls would have nothing behind
        // them, and names create() as the other way in.
        if (!running.instance())
            throw std::runtime_error("No running application: ShadowGui.create() makes one");
        return makeHolder(type, running);
    });
}

// A Gui of this Python process's own.
PyObject *guiCreate(PyObject *, PyObject *)
{
    // Static in the method table, so there is no self and the type comes from guiType. It makes
    // the object without going through guiNew, which would refuse when no application is running.
    // The result still needs initialize() to load the plug-ins.
    return guarded([&] { return makeHolder(guiType, ShadowGui::create()); });
}

PyObject *guiInitialize(PyObject *self, PyObject *)
{
    return guarded([&] {
        held<ShadowGui>(self).initialize();
        Py_RETURN_NONE;
    });
}

PyObject *guiCatalog(PyObject *self, PyObject *)
{
    return guarded([&] { return dpApi().wrapCatalog(held<ShadowGui>(self).catalog()); });
}

const ShadowView &viewOf(PyObject *object)
{
    // Accepts ShadowView and the types derived from it, so passing this check says nothing about
    // the kind of window. Code that needs a certain kind must check that type itself before
    // casting, as guiCreateLegendView does. The reference lives as long as the Python object's
    // holder keeps its view.
    if (!PyObject_TypeCheck(object, viewType)) {
        PyErr_Format(PyExc_TypeError, "Expected a view, got %s", Py_TYPE(object)->tp_name);
        throw PythonError();
    }
    return *held<std::unique_ptr<ShadowView>>(object);
}

// Declared ahead because the ShadowGui methods below return views, while the definition needs the
// view types and stands with them.
PyObject *wrapView(std::unique_ptr<ShadowView> view);

PyObject *guiCreateTableView(PyObject *self, PyObject *table)
{
    return guarded([&] {
        // None becomes a null pointer for createTableView; anything else goes through the data
        // module's own conversion before a window is made.
        const auto object = table == Py_None ? nullptr : dpApi().dataObjectOf(table);
        return wrapView(held<ShadowGui>(self).createTableView(object));
    });
}

PyObject *guiCreateLegendView(PyObject *self, PyObject *mapView)
{
    return guarded([&] {
        // viewOf alone would let a table or report view through, and the static_cast below would
        // then treat it as a map view. The check against mapViewType is what makes the cast valid.
        if (!PyObject_TypeCheck(mapView, mapViewType)) {
            PyErr_Format(PyExc_TypeError, "Expected a ShadowMapView, got %s", Py_TYPE(mapView)->tp_name);
            throw PythonError();
        }
        return wrapView(held<ShadowGui>(self).createLegendView(static_cast<const pygui::ShadowMapView &>(viewOf(mapView))));
    });
}

PyObject *guiCreateMapView(PyObject *self, PyObject *map)
{
    return guarded([&] { return wrapView(held<ShadowGui>(self).createMapView(renderApi().mapOf(map))); });
}

PyObject *guiCreateReportView(PyObject *self, PyObject *args)
{
    return guarded([&] {
        // The initial None covers the left-out argument: PyArg_ParseTuple does not touch report
        // when it is missing. So createReportView() and createReportView(None) both pass a null
        // pointer.
        PyObject *report = Py_None;
        if (!PyArg_ParseTuple(args, "|O", &report))
            throw PythonError();
        return wrapView(held<ShadowGui>(self).createReportView(report == Py_None ? nullptr : &renderApi().reportOf(report)));
    });
}

PyObject *guiFindAction(PyObject *self, PyObject *id)
{
    return guarded([&] {
        if (!PyUnicode_Check(id)) {
            PyErr_SetString(PyExc_TypeError, "Expected an action id");
            throw PythonError();
        }
        return fromQtObject(held<ShadowGui>(self).find_action_by_id(toQString(id)), "PySide2.QtWidgets", "QAction");
    });
}

PyObject *guiAllActions(PyObject *self, PyObject *)
{
    return guarded([&] {
        const QList<QAction *> actions = held<ShadowGui>(self).all_actions();
        Ref result(checked(PyList_New(actions.size())));
        // PyList_SET_ITEM takes over the new reference without a bounds check, so the list is
        // created at its full size and filled slot by slot. Should a conversion throw midway, the
        // list is dropped with its remaining slots null, which Python's list deallocation
        // tolerates.
        for (int i = 0; i < actions.size(); ++i)
            PyList_SET_ITEM(result.get(), i, fromQtObject(actions[i], "PySide2.QtWidgets", "QAction"));
        return result.release();
    });
}

// The query is a template argument, so each getter named in the method table becomes a plain
// function of its own with the signature Python expects. Another parameterless QString getter
// needs only a new table line.
template <QString (ShadowGui::*Query)() const>
PyObject *guiText(PyObject *self, PyObject *)
{
    return guarded([&] { return fromQString((held<ShadowGui>(self).*Query)()); });
}

// The same scheme as guiText for static functions: no ShadowGui object is touched, and self is
// ignored.
template <QString (*Name)()>
PyObject *guiFixedName(PyObject *, PyObject *)
{
    return guarded([&] { return fromQString(Name()); });
}

// PySide2's QSqlDatabase of the engine's connection: the same Qt holds it.
PyObject *guiDatabase(PyObject *self, PyObject *)
{
    return guarded([&] {
        const QString name = held<ShadowGui>(self).databaseConnectionName();
        Ref sql(checked(PyImport_ImportModule("PySide2.QtSql")));
        Ref type(checked(PyObject_GetAttrString(sql.get(), "QSqlDatabase")));
        Ref text(fromQString(name));
        // The last argument is the open flag of QSqlDatabase.database(name, open). False asks for
        // the existing connection as it is; leaving the argument out would make Qt try to open it
        // when it is closed.
        return checked(PyObject_CallMethod(type.get(), "database", "OO", text.get(), Py_False));
    });
}

PyObject *guiIconNames(PyObject *self, PyObject *)
{
    return guarded([&] { return fromStringList(held<ShadowGui>(self).all_icon_names()); });
}

// create is a static method so that it can be called on the class before any ShadowGui exists. The
// entry of nulls at the end is how Python finds the end of the table, so new methods go above it.
PyMethodDef guiMethods[] = {
    {"create", guiCreate, METH_NOARGS | METH_STATIC, "A Gui of this process's own (then initialize())."},
    {"initialize", guiInitialize, METH_NOARGS, "Loads the plug-ins and their extensions."},
    {"catalog", guiCatalog, METH_NOARGS, "The application's data catalog."},
    {"createTableView", guiCreateTableView, METH_O, "A new table window of a table; a main window's add() shows it."},
    {"createLegendView", guiCreateLegendView, METH_O, "A new legend window of a map window's map."},
    {"createMapView", guiCreateMapView, METH_O, "A new map window over a copy of the map (a ShadowMap)."},
    {"createReportView", guiCreateReportView, METH_VARARGS,
     "createReportView(report=None): a new report window of the report, or of a new empty one."},
    {"find_action_by_id", guiFindAction, METH_O, "The action (PySide2 QAction) of a main-window action id, or None."},
    {"all_actions", guiAllActions, METH_NOARGS, "Every action of the application."},
    {"system_resource_catalog", guiText<&ShadowGui::system_resource_catalog>, METH_NOARGS,
     "The program's resource folder."},
    {"user_resource_catalog", guiText<&ShadowGui::user_resource_catalog>, METH_NOARGS, "The user's resource folder."},
    {"installedPluginsPath", guiText<&ShadowGui::installedPluginsPath>, METH_NOARGS, "The folder of the plug-ins."},
    {"all_icon_names", guiIconNames, METH_NOARGS, "The names of the icon theme's icons."},
    {"database", guiDatabase, METH_NOARGS,
     "The SQL engine's connection (PySide2 QSqlDatabase), the open tables under their catalog names."},
    {"geometryName", guiFixedName<&ShadowGui::geometryName>, METH_NOARGS, "A fixed name."},
    {"styleName", guiFixedName<&ShadowGui::styleName>, METH_NOARGS, "A fixed name."},
    {nullptr, nullptr, 0, nullptr}};

PyType_Slot guiSlots[] = {{Py_tp_new, reinterpret_cast<void *>(guiNew)},
                          {Py_tp_dealloc, reinterpret_cast<void *>(deallocHolder<ShadowGui>)},
                          {Py_tp_methods, guiMethods},
                          {0, nullptr}};
// The instance size and the deallocHolder in the slots must name the same held type: the one
// reserves the room for the C++ value, the other destroys it. The same pairing holds for the other
// holder types of this module.
PyType_Spec guiSpec = {"vantro.qel_gui.ShadowGui", sizeof(Holder<ShadowGui>), 0, Py_TPFLAGS_DEFAULT, guiSlots};

// ---- views

using ViewHolder = std::unique_ptr<ShadowView>;

// Takes ownership of the view and picks the Python type from its kind; a null view becomes None.
// This choice is what the unchecked static_casts in mapViewOf, reportOf, legendViewOf and their
// like rest on: a kind paired with the wrong type here would make them read a wrong class. Two
// calls for the same window give two Python objects, so scripts cannot compare views with "is".
PyObject *wrapView(ViewHolder view)
{
    if (!view)
        Py_RETURN_NONE;
    // A kind without a case below keeps the base type, which offers just widget() and the repr.
    PyTypeObject *type = viewType;
    switch (view->kind()) {
    case ShadowView::Map: type = mapViewType; break;
    case ShadowView::Table: type = tableViewType; break;
    case ShadowView::Report: type = reportViewType; break;
    case ShadowView::Legend: type = legendViewType; break;
    }
    return makeHolder(type, std::move(view));
}

// The cast is unchecked. It holds because Python lets the methods of ShadowMapView run only on
// instances of that type, and wrapView gives that type to views of kind Map.
pygui::ShadowMapView &mapViewOf(PyObject *self)
{
    return static_cast<pygui::ShadowMapView &>(*held<ViewHolder>(self));
}

PyObject *viewWidget(PyObject *self, PyObject *)
{
    return guarded([&] { return fromQtObject(held<ViewHolder>(self)->widget(), "PySide2.QtWidgets", "QWidget"); });
}

PyObject *viewRepr(PyObject *self)
{
    return guarded([&] {
        QWidget *widget = held<ViewHolder>(self)->widget();
        // The two-argument form of arg() fills both places in one pass. With two chained calls, a
        // type name or title that itself contains a place marker could be changed: a window titled
        // "Plan %1" keeps its title here. The widget is tested because the Python object may
        // outlive its window.
        return fromQString(QStringLiteral("<%1 '%2'>").arg(QString::fromUtf8(Py_TYPE(self)->tp_name),
                                                           widget ? widget->windowTitle() : QStringLiteral("gone")));
    });
}

PyMethodDef viewMethods[] = {{"widget", viewWidget, METH_NOARGS, "The window's widget (PySide2), None once it is gone."},
                             {nullptr, nullptr, 0, nullptr}};

// The map, table, report and legend types list no dealloc slot of their own. Their destruction
// ends in the one given here, which is right because they hold the same ViewHolder and have the
// same instance size.
PyType_Slot viewSlots[] = {{Py_tp_dealloc, reinterpret_cast<void *>(deallocHolder<ViewHolder>)},
                           {Py_tp_methods, viewMethods},
                           {Py_tp_repr, reinterpret_cast<void *>(viewRepr)},
                           {0, nullptr}};
// The base-type flag is required: PyInit_qel_gui derives the four window types from this one, and
// Python refuses a base without it. The derived specs leave the flag out, so scripts cannot
// subclass them.
PyType_Spec viewSpec = {"vantro.qel_gui.ShadowView", sizeof(Holder<ViewHolder>), 0,
                        Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE, viewSlots};

// Rebuilds the transform through PySide2's six-number constructor, in the order m11, m12, m21,
// m22, dx, dy. For a zoom by 2 and a shift by (10, 20) that is 2, 0, 0, 2, 10, 20. The projective
// third column is not carried, so this suits affine transforms.
PyObject *fromTransform(const QTransform &t)
{
    Ref module(checked(PyImport_ImportModule("PySide2.QtGui")));
    return checked(PyObject_CallMethod(module.get(), "QTransform", "dddddd", t.m11(), t.m12(), t.m21(), t.m22(),
                                       t.dx(), t.dy()));
}

// A unit argument: None or left out for the map's own.
const norvia::cs::LinearUnit *unitArgument(PyObject *unit)
{
    // Two ways of saying "no unit" meet here: a null pointer when the optional argument was left
    // out, because callers start it as nullptr and the parser leaves it alone, and None when the
    // script passed it.
    return unit && unit != Py_None ? &csApi().unitOf(unit) : nullptr;
}

PyObject *mapZoom(PyObject *self, PyObject *args)
{
    return guarded([&] {
        PyObject *unit = nullptr;
        if (!PyArg_ParseTuple(args, "|O", &unit))
            throw PythonError();
        return PyFloat_FromDouble(mapViewOf(self).zoom(unitArgument(unit)));
    });
}

PyObject *mapSetZoom(PyObject *self, PyObject *args)
{
    return guarded([&] {
        double width = 0;
        PyObject *unit = nullptr;
        if (!PyArg_ParseTuple(args, "d|O", &width, &unit))
            throw PythonError();
        mapViewOf(self).setZoom(width, unitArgument(unit));
        Py_RETURN_NONE;
    });
}

PyObject *mapSetZoomAndCenter(PyObject *self, PyObject *args)
{
    return guarded([&] {
        double width = 0;
        PyObject *center = nullptr;
        PyObject *unit = nullptr;
        if (!PyArg_ParseTuple(args, "dO|O", &width, &center, &unit))
            throw PythonError();
        // The centre and the unit are converted before setZoomAndCenter is entered, so a bad value
        // raises while the view still shows what it did.
        mapViewOf(self).setZoomAndCenter(width, pointOf(center), unitArgument(unit));
        Py_RETURN_NONE;
    });
}

PyObject *mapCenter(PyObject *self, PyObject *)
{
    return guarded([&] { return fromPoint(mapViewOf(self).center()); });
}

PyObject *mapSetCenter(PyObject *self, PyObject *center)
{
    return guarded([&] {
        mapViewOf(self).setCenter(pointOf(center));
        Py_RETURN_NONE;
    });
}

PyObject *mapScale(PyObject *self, PyObject *)
{
    return guarded([&] { return PyFloat_FromDouble(mapViewOf(self).scale()); });
}

PyObject *mapSceneRect(PyObject *self, PyObject *)
{
    return guarded([&] { return fromRect(mapViewOf(self).sceneRect()); });
}

PyObject *mapSetSceneRect(PyObject *self, PyObject *rect)
{
    return guarded([&] {
        mapViewOf(self).setSceneRect(rectOf(rect));
        Py_RETURN_NONE;
    });
}

PyObject *mapDeviceRect(PyObject *self, PyObject *)
{
    return guarded([&] { return fromRect(mapViewOf(self).deviceRect()); });
}

PyObject *mapSceneToDevice(PyObject *self, PyObject *)
{
    return guarded([&] { return fromTransform(mapViewOf(self).sceneToDeviceTransform()); });
}

PyObject *mapDeviceToScene(PyObject *self, PyObject *)
{
    return guarded([&] { return fromTransform(mapViewOf(self).deviceToSceneTransform()); });
}

PyObject *mapCoordsystem(PyObject *self, PyObject *)
{
    return guarded([&] { return csApi().wrapCoordSystem(mapViewOf(self).coordsystem()); });
}

PyObject *mapSetCoordSystem(PyObject *self, PyObject *system)
{
    return guarded([&] {
        mapViewOf(self).setCoordSystem(csApi().coordSystemOf(system));
        Py_RETURN_NONE;
    });
}

PyObject *mapShowAll(PyObject *self, PyObject *)
{
    return guarded([&] {
        mapViewOf(self).showAll();
        Py_RETURN_NONE;
    });
}

PyObject *mapShowSelection(PyObject *self, PyObject *)
{
    return guarded([&] { return PyBool_FromLong(mapViewOf(self).showSelection()); });
}

PyObject *mapOffset(PyObject *self, PyObject *args)
{
    return guarded([&] {
        double dx = 0;
        double dy = 0;
        if (!PyArg_ParseTuple(args, "dd", &dx, &dy))
            throw PythonError();
        mapViewOf(self).offset(dx, dy);
        Py_RETURN_NONE;
    });
}

PyObject *mapWaitForRender(PyObject *self, PyObject *)
{
    return guarded([&] {
        mapViewOf(self).waitForRender();
        Py_RETURN_NONE;
    });
}

PyObject *mapMap(PyObject *self, PyObject *)
{
    return guarded([&] { return renderApi().wrapMap(mapViewOf(self).map()); });
}

PyObject *mapEditableLayer(PyObject *self, PyObject *)
{
    return guarded([&] { return renderApi().wrapLayer(mapViewOf(self).editableLayer()); });
}

// The framework object of a vantro.qel_core_geometry value; a TypeError for others.
std::shared_ptr<norvia::serialization::Serializable> serializableOf(PyObject *object, const char *what)
{
    // The reinterpret_cast below is only valid for objects of the serializable type or its
    // subtypes, hence the check first. The shared_ptr is returned by value, so the caller shares
    // ownership and no longer depends on the Python object. The text in `what` serves just the
    // error message.
    if (!PyObject_TypeCheck(object, serializableType())) {
        PyErr_Format(PyExc_TypeError, "Expected %s, got %s", what, Py_TYPE(object)->tp_name);
        throw PythonError();
    }
    return *reinterpret_cast<SerializableObject *>(object)->value;
}

std::shared_ptr<norvia::render::Style> styleOf(PyObject *object)
{
    // Two different misses: an object that is no framework value raises TypeError, while a
    // framework value of another class, say a text geometry, passes that check and gives a null
    // pointer from the cast.
    return std::dynamic_pointer_cast<norvia::render::Style>(serializableOf(object, "a ShadowStyle"));
}

PyObject *mapGetTextRect(PyObject *self, PyObject *args)
{
    return guarded([&] {
        PyObject *pos = nullptr;
        PyObject *text = nullptr;
        PyObject *style = nullptr;
        // The U in the format demands a str, so toQString below receives one. The position and the
        // style are left as plain objects here and get their checks in pointOf and styleOf.
        if (!PyArg_ParseTuple(args, "OUO", &pos, &text, &style))
            throw PythonError();
        return fromRect(mapViewOf(self).getTextRect(pointOf(pos), toQString(text), styleOf(style)));
    });
}

PyObject *mapTextPoints(PyObject *self, PyObject *args)
{
    return guarded([&] {
        PyObject *text = nullptr;
        PyObject *style = nullptr;
        if (!PyArg_ParseTuple(args, "OO", &text, &style))
            throw PythonError();
        const auto geometry =
            std::dynamic_pointer_cast<norvia::geometry::Geometry>(serializableOf(text, "a text geometry"));
        // The shadow is built around the script's own geometry object, shared through the pointer
        // and not copied here, and lives just for this call.
        const norvia::python::mi::geometry::ShadowText shadow(geometry);
        return PyFloat_FromDouble(mapViewOf(self).textPoints(shadow, styleOf(style)));
    });
}

PyMethodDef mapMethods[] = {
    {"map", mapMap, METH_NOARGS, "The window's map (a ShadowMap); None once the window is gone."},
    {"editableLayer", mapEditableLayer, METH_NOARGS, "The layer edits go to; None for none."},
    {"getTextRect", mapGetTextRect, METH_VARARGS,
     "getTextRect(pos, text, style): the map rectangle the text takes on the screen at pos in a TAB text style; "
     "(0, 0, 0, 0) for other styles."},
    {"textPoints", mapTextPoints, METH_VARARGS,
     "textPoints(text, style): the point size that shows the text object at its present height; -1.0 for other styles."},
    {"zoom", mapZoom, METH_VARARGS, "zoom(unit=None): the window's width in the map's units or in the unit."},
    {"setZoom", mapSetZoom, METH_VARARGS, "setZoom(width, unit=None): shows that width about the same centre."},
    {"setZoomAndCenter", mapSetZoomAndCenter, METH_VARARGS,
     "setZoomAndCenter(width, (x, y), unit=None): the centre, then the width, in one change."},
    {"center", mapCenter, METH_NOARGS, "The centre of the shown rectangle (x, y)."},
    {"setCenter", mapSetCenter, METH_O, "Moves the view's centre to (x, y)."},
    {"scale", mapScale, METH_NOARGS, "The map scale's denominator on this screen, three significant digits."},
    {"sceneRect", mapSceneRect, METH_NOARGS, "The shown rectangle (x, y, width, height) in the map's system."},
    {"setSceneRect", mapSetSceneRect, METH_O, "Shows all of the rectangle, centred."},
    {"deviceRect", mapDeviceRect, METH_NOARGS, "The window's rectangle in pixels."},
    {"sceneToDeviceTransform", mapSceneToDevice, METH_NOARGS, "Map coordinates to pixels (a QTransform)."},
    {"deviceToSceneTransform", mapDeviceToScene, METH_NOARGS, "Pixels to map coordinates (a QTransform)."},
    {"coordsystem", mapCoordsystem, METH_NOARGS, "The map's coordinate system."},
    {"setCoordSystem", mapSetCoordSystem, METH_O, "Shows the map in another system."},
    {"showAll", mapShowAll, METH_NOARGS, "Shows every visible layer whole."},
    {"showSelection", mapShowSelection, METH_NOARGS, "Moves onto the selected features; whether there were any."},
    {"offset", mapOffset, METH_VARARGS, "offset(dx, dy): pans the view as a drag across (dx, dy) of the map does."},
    {"waitForRender", mapWaitForRender, METH_NOARGS, "Returns once the picture of the current view is drawn."},
    {nullptr, nullptr, 0, nullptr}};

PyObject *mapSceneChanged(PyObject *self, void *)
{
    return guarded([&] { return makeSignal(plainSignal(mapViewOf(self).inner(), &norvia::gui::MapView::viewportChanged)); });
}

PyObject *mapCoordSystemChanged(PyObject *self, void *)
{
    return guarded(
        [&] { return makeSignal(plainSignal(mapViewOf(self).inner(), &norvia::gui::MapView::coordSystemChanged)); });
}

PyObject *mapMouseMoved(PyObject *self, void *)
{
    return guarded([&] {
        // This signal carries data, so plainSignal does not fit. The point is captured by value
        // for the builder, which Callable runs under the interpreter lock.
        return makeSignal([watched = QPointer<norvia::gui::MapView>(mapViewOf(self).inner())](Handler handler) {
            if (!watched)
                return QMetaObject::Connection();
            return QObject::connect(watched.data(), &norvia::gui::MapView::mouseMoved, watched.data(),
                                    [handler](const QPointF &point) {
                                        // The built tuple is the argument list itself, so the
                                        // callable gets two separate numbers: a move to (3.5, -2)
                                        // calls f(3.5, -2.0). A receiver written to take one pair
                                        // would fail.
                                        handler([point] { return checked(Py_BuildValue("(dd)", point.x(), point.y())); });
                                    });
        });
    });
}

// The signals are read-only attributes, since their setters are null. Each read builds a fresh
// Signal object, which makes no difference to connections already made, because Qt holds those.
PyGetSetDef mapSignals[] = {
    {"sceneChanged", mapSceneChanged, nullptr, "After each change of the shown rectangle.", nullptr},
    {"coordSystemChanged", mapCoordSystemChanged, nullptr, "After the map's system changed.", nullptr},
    {"mouseMoved", mapMouseMoved, nullptr, "The pointer moved: its map coordinates (x, y).", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr}};

PyType_Slot mapSlots[] = {{Py_tp_methods, mapMethods}, {Py_tp_getset, mapSignals}, {0, nullptr}};
PyType_Spec mapSpec = {"vantro.qel_gui.ShadowMapView", sizeof(Holder<ViewHolder>), 0, Py_TPFLAGS_DEFAULT, mapSlots};

PyObject *tableDataobject(PyObject *self, PyObject *)
{
    return guarded([&] {
        return dpApi().wrapDataObject(static_cast<pygui::ShadowTableView &>(*held<ViewHolder>(self)).dataobject());
    });
}

PyMethodDef tableViewMethods[] = {{"dataobject", tableDataobject, METH_NOARGS, "The table the window shows."},
                                  {nullptr, nullptr, 0, nullptr}};
PyType_Slot tableViewSlots[] = {{Py_tp_methods, tableViewMethods}, {0, nullptr}};
PyType_Spec tableViewSpec = {"vantro.qel_gui.ShadowTableView", sizeof(Holder<ViewHolder>), 0, Py_TPFLAGS_DEFAULT,
                             tableViewSlots};

// Goes past the shadow class to the framework's report window, which has the flags, grid and
// guidelines. The report itself, the view scale and the printer are reached through
// ShadowReportView instead. As with mapViewOf, the unchecked cast relies on wrapView's choice of
// type.
norvia::gui::ReportView &reportOf(PyObject *self)
{
    return static_cast<pygui::ShadowReportView &>(*held<ViewHolder>(self)).inner();
}

template <bool (norvia::gui::ReportView::*Get)() const>
PyObject *reportFlag(PyObject *self, PyObject *)
{
    return guarded([&] { return PyBool_FromLong((reportOf(self).*Get)()); });
}

template <void (norvia::gui::ReportView::*Set)(bool)>
PyObject *reportSetFlag(PyObject *self, PyObject *value)
{
    return guarded([&] {
        // Python truth decides, not a bool type: 0, None and an empty string switch the flag off,
        // while any non-empty string, even "no", switches it on. A negative answer means the
        // object's own truth test raised, and that error is passed on.
        const int on = PyObject_IsTrue(value);
        if (on < 0)
            throw PythonError();
        (reportOf(self).*Set)(on != 0);
        Py_RETURN_NONE;
    });
}

double numberOf(PyObject *value)
{
    const double number = PyFloat_AsDouble(value);
    // PyFloat_AsDouble reports failure as -1.0, which is also a valid number. Only a pending
    // Python error tells them apart: the argument -1.0 is returned as such, a string throws.
    if (number == -1.0 && PyErr_Occurred())
        throw PythonError();
    return number;
}

PyObject *reportMeshSize(PyObject *self, PyObject *)
{
    return guarded([&] { return PyFloat_FromDouble(reportOf(self).meshSize()); });
}

PyObject *reportSetMeshSize(PyObject *self, PyObject *value)
{
    return guarded([&] {
        const double size = numberOf(value);
        // Written as "not greater than zero" so that NaN is refused along with 0 and negative
        // sizes. A test for size <= 0 would let NaN pass, because every comparison with NaN is
        // false.
        if (!(size > 0)) {
            PyErr_SetString(PyExc_ValueError, "The mesh size must be positive");
            throw PythonError();
        }
        reportOf(self).setMeshSize(size);
        Py_RETURN_NONE;
    });
}

// Vertical guidelines stand at x positions, horizontal ones at y.
template <Qt::Orientation Orientation>
PyObject *reportGuidelines(PyObject *self, PyObject *)
{
    return guarded([&] {
        const QList<double> &lines = reportOf(self).report()->guidelines(Orientation);
        Ref list(checked(PyList_New(lines.size())));
        for (int i = 0; i < lines.size(); ++i)
            PyList_SET_ITEM(list.get(), i, checked(PyFloat_FromDouble(lines[i])));
        return list.release();
    });
}

template <Qt::Orientation Orientation>
PyObject *reportAddGuideline(PyObject *self, PyObject *value)
{
    return guarded([&] {
        reportOf(self).addGuideline(Orientation, numberOf(value));
        Py_RETURN_NONE;
    });
}

template <Qt::Orientation Orientation>
PyObject *reportSetGuideline(PyObject *self, PyObject *args)
{
    return guarded([&] {
        int index = 0;
        double position = 0;
        if (!PyArg_ParseTuple(args, "id", &index, &position))
            throw PythonError();
        norvia::gui::ReportView &view = reportOf(self);
        // The index counts within one orientation and is checked before the view is changed. With
        // two vertical guidelines, setXGuideline takes 0 and 1, while 2 and -1 raise IndexError;
        // there is no counting from the end as in Python lists.
        if (index < 0 || index >= view.report()->guidelines(Orientation).size()) {
            PyErr_Format(PyExc_IndexError, "No guideline %d", index);
            throw PythonError();
        }
        view.replaceGuideline(Orientation, index, position);
        Py_RETURN_NONE;
    });
}

PyObject *reportClearGuidelines(PyObject *self, PyObject *)
{
    return guarded([&] {
        reportOf(self).clearGuidelines();
        Py_RETURN_NONE;
    });
}

PyObject *reportRemoveSelectedGuideline(PyObject *self, PyObject *)
{
    return guarded([&] { return PyBool_FromLong(reportOf(self).removeSelectedGuideline()); });
}

PyObject *reportReport(PyObject *self, PyObject *)
{
    return guarded([&] {
        return renderApi().wrapReport(static_cast<pygui::ShadowReportView &>(*held<ViewHolder>(self)).report());
    });
}

PyObject *reportViewScale(PyObject *self, PyObject *)
{
    return guarded([&] {
        return PyFloat_FromDouble(static_cast<pygui::ShadowReportView &>(*held<ViewHolder>(self)).viewScale());
    });
}

PyObject *reportSetViewScale(PyObject *self, PyObject *value)
{
    return guarded([&] {
        static_cast<pygui::ShadowReportView &>(*held<ViewHolder>(self)).setViewScale(numberOf(value));
        Py_RETURN_NONE;
    });
}

PyObject *reportGetPrinter(PyObject *self, PyObject *)
{
    return guarded([&] {
        return fromQtObject(static_cast<pygui::ShadowReportView &>(*held<ViewHolder>(self)).printer(),
                            "PySide2.QtPrintSupport", "QPrinter");
    });
}

PyObject *reportSetPrinter(PyObject *self, PyObject *printer)
{
    return guarded([&] {
        // A null result means the argument does not wrap a Qt object, and it is tested before the
        // dereference further down.
        const auto *given = static_cast<const QPrinter *>(toQtObject(printer));
        if (!given) {
            PyErr_SetString(PyExc_TypeError, "Expected a QPrinter");
            throw PythonError();
        }
        static_cast<pygui::ShadowReportView &>(*held<ViewHolder>(self)).setPrinter(*given);
        Py_RETURN_NONE;
    });
}

// Some script names differ from the framework's: showElementsSize and setShowElementsSize go to
// showElementRectangles and setShowElementRectangles. fillOnPages has a getter here and no setter.
// A flag pair needs its getter and setter bound to the same property, which the compiler cannot
// check.
PyMethodDef reportViewMethods[] = {
    {"report", reportReport, METH_NOARGS, "The window's report (a ShadowReport)."},
    {"viewScale", reportViewScale, METH_NOARGS, "The page's size on the screen against its real size, in percent."},
    {"setViewScale", reportSetViewScale, METH_O, "Shows the page at that percentage of its real size."},
    {"get_printer", reportGetPrinter, METH_NOARGS, "The window's own printer (PySide2 QPrinter)."},
    {"set_printer", reportSetPrinter, METH_O,
     "set_printer(printer): the window's printer takes its page and output, the report its page."},
    {"showLayoutBorders", reportFlag<&norvia::gui::ReportView::showLayoutBorders>, METH_NOARGS,
     "Whether the page boundaries show."},
    {"setShowLayoutBorders", reportSetFlag<&norvia::gui::ReportView::setShowLayoutBorders>, METH_O,
     "Shows or hides the page boundaries."},
    {"showLayoutRuler", reportFlag<&norvia::gui::ReportView::showLayoutRuler>, METH_NOARGS, "Whether the rulers show."},
    {"setShowLayoutRuler", reportSetFlag<&norvia::gui::ReportView::setShowLayoutRuler>, METH_O,
     "Shows or hides the rulers."},
    {"showMesh", reportFlag<&norvia::gui::ReportView::showMesh>, METH_NOARGS, "Whether the grid shows."},
    {"setShowMesh", reportSetFlag<&norvia::gui::ReportView::setShowMesh>, METH_O, "Shows or hides the grid."},
    {"snapToMesh", reportFlag<&norvia::gui::ReportView::snapToMesh>, METH_NOARGS, "Whether items snap to the grid."},
    {"setSnapToMesh", reportSetFlag<&norvia::gui::ReportView::setSnapToMesh>, METH_O, "Items snap to the grid or not."},
    {"snapToGuidelines", reportFlag<&norvia::gui::ReportView::snapToGuidelines>, METH_NOARGS,
     "Whether items snap to the guidelines."},
    {"setSnapToGuidelines", reportSetFlag<&norvia::gui::ReportView::setSnapToGuidelines>, METH_O,
     "Items snap to the guidelines or not."},
    {"showElementsSize", reportFlag<&norvia::gui::ReportView::showElementRectangles>, METH_NOARGS,
     "Whether the items' sizes show."},
    {"setShowElementsSize", reportSetFlag<&norvia::gui::ReportView::setShowElementRectangles>, METH_O,
     "Shows or hides the items' sizes."},
    {"fillOnPages", reportFlag<&norvia::gui::ReportView::fillOnPages>, METH_NOARGS,
     "Whether the layout fills its pages."},
    {"meshSize", reportMeshSize, METH_NOARGS, "The grid's spacing in the report's unit."},
    {"setMeshSize", reportSetMeshSize, METH_O, "Sets the grid's spacing in the report's unit."},
    {"xGuidelines", reportGuidelines<Qt::Vertical>, METH_NOARGS, "The x positions of the vertical guidelines."},
    {"yGuidelines", reportGuidelines<Qt::Horizontal>, METH_NOARGS, "The y positions of the horizontal guidelines."},
    {"addXGuideline", reportAddGuideline<Qt::Vertical>, METH_O, "Adds a vertical guideline at x."},
    {"addYGuideline", reportAddGuideline<Qt::Horizontal>, METH_O, "Adds a horizontal guideline at y."},
    {"setXGuideline", reportSetGuideline<Qt::Vertical>, METH_VARARGS, "setXGuideline(index, x): moves a guideline."},
    {"setYGuideline", reportSetGuideline<Qt::Horizontal>, METH_VARARGS, "setYGuideline(index, y): moves a guideline."},
    {"clearGuidelines", reportClearGuidelines, METH_NOARGS, "Removes every guideline."},
    {"removeSelectedGuideline", reportRemoveSelectedGuideline, METH_NOARGS,
     "Removes the chosen guideline; whether there was one."},
    {nullptr, nullptr, 0, nullptr}};

PyType_Slot reportViewSlots[] = {{Py_tp_methods, reportViewMethods}, {0, nullptr}};
PyType_Spec reportViewSpec = {"vantro.qel_gui.ShadowReportView", sizeof(Holder<ViewHolder>), 0, Py_TPFLAGS_DEFAULT,
                              reportViewSlots};

// Returns a new wrapper for the map window on each call, or None when the legend view answers with
// a null view.
PyObject *legendMapview(PyObject *self, PyObject *)
{
    return guarded(
        [&] { return wrapView(static_cast<pygui::ShadowLegendView &>(*held<ViewHolder>(self)).mapview()); });
}

pygui::ShadowLegendView &legendViewOf(PyObject *self)
{
    return static_cast<pygui::ShadowLegendView &>(*held<ViewHolder>(self));
}

// An index outside the window's legends raises IndexError.
template <class Body>
PyObject *indexed(Body &&body)
{
    return guarded([&]() -> PyObject * {
        try {
            return body();
        } catch (const std::out_of_range &e) {
            PyErr_SetString(PyExc_IndexError, e.what());
            throw PythonError();
        }
    });
}

PyObject *legendCount(PyObject *self, PyObject *)
{
    return guarded([&] { return PyLong_FromLong(legendViewOf(self).count()); });
}

PyObject *legendAt(PyObject *self, PyObject *index)
{
    return indexed([&] {
        const long at = PyLong_AsLong(index);
        // -1 is both the error value of PyLong_AsLong and a number a script may pass. With no
        // error pending, -1 goes on as an index and is left to the legend view's range check,
        // which indexed turns into IndexError.
        if (at == -1 && PyErr_Occurred())
            throw PythonError();
        return renderApi().wrapLegend(legendViewOf(self).at(int(at)));
    });
}

PyObject *legendAppend(PyObject *self, PyObject *item)
{
    return guarded([&] {
        legendViewOf(self).append(renderApi().legendOf(item));
        Py_RETURN_NONE;
    });
}

PyObject *legendReplace(PyObject *self, PyObject *args)
{
    return indexed([&] {
        int index = 0;
        PyObject *item = nullptr;
        // The parser's "i" format raises OverflowError itself for a number that does not fit an
        // int, so such an index never reaches the legend view.
        if (!PyArg_ParseTuple(args, "iO", &index, &item))
            throw PythonError();
        legendViewOf(self).replace(index, renderApi().legendOf(item));
        Py_RETURN_NONE;
    });
}

PyObject *legendRemove(PyObject *self, PyObject *index)
{
    return indexed([&] {
        const long at = PyLong_AsLong(index);
        if (at == -1 && PyErr_Occurred())
            throw PythonError();
        legendViewOf(self).remove(int(at));
        Py_RETURN_NONE;
    });
}

PyObject *legendArrange(PyObject *self, PyObject *)
{
    return guarded([&] {
        legendViewOf(self).arrange();
        Py_RETURN_NONE;
    });
}

PyMethodDef legendViewMethods[] = {
    {"mapview", legendMapview, METH_NOARGS, "The map window the legend shows."},
    {"count", legendCount, METH_NOARGS, "The number of the window's legends."},
    {"at", legendAt, METH_O, "at(index): the legend at the index (a ShadowLegend)."},
    {"append", legendAppend, METH_O, "append(legend): the window takes the legend over."},
    {"replace", legendReplace, METH_VARARGS, "replace(index, legend): the legend takes the place; its owner stays."},
    {"remove", legendRemove, METH_O, "remove(index): deletes the legend at the index."},
    {"arrange", legendArrange, METH_NOARGS, "Puts the legends one below the other."},
    {nullptr, nullptr, 0, nullptr}};
PyType_Slot legendViewSlots[] = {{Py_tp_methods, legendViewMethods}, {0, nullptr}};
PyType_Spec legendViewSpec = {"vantro.qel_gui.ShadowLegendView", sizeof(Holder<ViewHolder>), 0, Py_TPFLAGS_DEFAULT,
                              legendViewSlots};

// ---- ShadowSelectionManager

QVector<int> idsOf(PyObject *ids)
{
    Ref sequence(checked(PySequence_Fast(ids, "Expected a sequence of ids")));
    QVector<int> values;
    // The size is read again on each round, because converting an element can run Python code that
    // shortens a list the script passed in. The items are borrowed from the sequence, which the
    // Ref keeps alive for the loop.
    for (Py_ssize_t i = 0; i < PySequence_Fast_GET_SIZE(sequence.get()); ++i) {
        const long id = PyLong_AsLong(PySequence_Fast_GET_ITEM(sequence.get(), i));
        if (id == -1 && PyErr_Occurred())
            throw PythonError();
        values.append(int(id));
    }
    return values;
}

PyObject *fromIds(const QVector<int> &ids)
{
    Ref result(checked(PyList_New(ids.size())));
    for (int i = 0; i < ids.size(); ++i)
        PyList_SET_ITEM(result.get(), i, checked(PyLong_FromLong(ids[i])));
    return result.release();
}

PyObject *selectionNew(PyTypeObject *type, PyObject *args, PyObject *)
{
    return guarded([&] {
        PyObject *gui = nullptr;
        if (!PyArg_ParseTuple(args, "O", &gui))
            throw PythonError();
        // The manager is made from the ShadowGui's handle, so a script needs a Gui first. guiOf
        // raises TypeError for another object before anything is created.
        return makeHolder(type, pygui::ShadowSelectionManager(guiOf(gui)));
    });
}

PyObject *selectionTable(PyObject *self, PyObject *)
{
    return guarded([&] { return dpApi().wrapDataObject(held<pygui::ShadowSelectionManager>(self).table()); });
}

PyObject *selectionCount(PyObject *self, PyObject *)
{
    return guarded([&] { return PyLong_FromLong(held<pygui::ShadowSelectionManager>(self).count()); });
}

PyObject *selectionIds(PyObject *self, PyObject *)
{
    return guarded([&] { return fromIds(held<pygui::ShadowSelectionManager>(self).ids()); });
}

PyObject *selectionClear(PyObject *self, PyObject *)
{
    return guarded([&] {
        held<pygui::ShadowSelectionManager>(self).clear();
        Py_RETURN_NONE;
    });
}

// One body for set, add and remove, which share a signature; the table entry chooses the
// operation. Table and ids are both converted before the selection is touched, so a bad id in the
// middle of the list leaves the selection as it was.
template <void (pygui::ShadowSelectionManager::*Edit)(const std::shared_ptr<norvia::dp::DataObject> &,
                                                       const QVector<int> &)>
PyObject *selectionEdit(PyObject *self, PyObject *args)
{
    return guarded([&] {
        PyObject *table = nullptr;
        PyObject *ids = nullptr;
        if (!PyArg_ParseTuple(args, "OO", &table, &ids))
            throw PythonError();
        const std::shared_ptr<norvia::dp::DataObject> object =
            table == Py_None ? nullptr : dpApi().dataObjectOf(table);
        (held<pygui::ShadowSelectionManager>(self).*Edit)(object, idsOf(ids));
        Py_RETURN_NONE;
    });
}

PyMethodDef selectionMethods[] = {
    {"table", selectionTable, METH_NOARGS, "The table of the selection; None when nothing is selected."},
    {"count", selectionCount, METH_NOARGS, "The number of selected features."},
    {"ids", selectionIds, METH_NOARGS, "The selected ids in the table's order."},
    {"clear", selectionClear, METH_NOARGS, "Selects nothing."},
    {"set", selectionEdit<&pygui::ShadowSelectionManager::set>, METH_VARARGS,
     "set(table, ids): the selection becomes these features of the table."},
    {"add", selectionEdit<&pygui::ShadowSelectionManager::add>, METH_VARARGS,
     "add(table, ids): adds features of the selection's table."},
    {"remove", selectionEdit<&pygui::ShadowSelectionManager::remove>, METH_VARARGS,
     "remove(table, ids): takes features out; another table changes nothing."},
    {nullptr, nullptr, 0, nullptr}};

PyObject *selectionChanged(PyObject *self, void *)
{
    return guarded([&] {
        // The selection's general signal has nothing to hand over, so the callable runs without
        // arguments and has to ask the manager for table() and ids() itself.
        return makeSignal(
            plainSignal(held<pygui::ShadowSelectionManager>(self).inner(), &norvia::dp::SelectionManager::selectionChanged));
    });
}

// The table a change of the selection's table concerns, as the catalog holds it.
template <void (norvia::dp::SelectionManager::*Signal)(const std::shared_ptr<norvia::dp::Table> &)>
PyObject *selectionTableSignal(PyObject *self, void *)
{
    return guarded([&] {
        using Manager = norvia::dp::SelectionManager;
        // The connector watches the framework's manager and not the Python wrapper, so a
        // connection goes on working after the script has dropped its ShadowSelectionManager.
        return makeSignal([watched = QPointer<Manager>(held<pygui::ShadowSelectionManager>(self).inner())](Handler handler) {
            if (!watched)
                return QMetaObject::Connection();
            return QObject::connect(watched.data(), Signal, watched.data(),
                                    [handler](const std::shared_ptr<norvia::dp::Table> &table) {
                                        // The table's shared_ptr is captured by value, which keeps
                                        // the table alive until its Python wrapper is made. That
                                        // matters most for tableRemoved, where the selection has
                                        // just let go of it.
                                        handler([table] {
                                            Ref object(dpApi().wrapDataObject(table));
                                            // PyTuple_Pack takes its own reference, so the Ref
                                            // still releases the one from wrapDataObject at the
                                            // end of the block. Handing the tuple a released
                                            // pointer would leak the wrapper.
                                            return checked(PyTuple_Pack(1, object.get()));
                                        });
                                    });
        });
    });
}

PyGetSetDef selectionSignals[] = {
    {"selectionChanged", selectionChanged, nullptr, "After each change of the selection.", nullptr},
    {"tableAdded", selectionTableSignal<&norvia::dp::SelectionManager::tableAdded>, nullptr,
     "A table became the selection's (before its selectionChanged).", nullptr},
    {"tableRemoved", selectionTableSignal<&norvia::dp::SelectionManager::tableRemoved>, nullptr,
     "The selection's table lost its last selected feature (after its selectionChanged).", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr}};

PyType_Slot selectionSlots[] = {{Py_tp_new, reinterpret_cast<void *>(selectionNew)},
                                {Py_tp_dealloc, reinterpret_cast<void *>(deallocHolder<pygui::ShadowSelectionManager>)},
                                {Py_tp_methods, selectionMethods},
                                {Py_tp_getset, selectionSignals},
                                {0, nullptr}};
PyType_Spec selectionSpec = {"vantro.qel_gui.ShadowSelectionManager", sizeof(Holder<pygui::ShadowSelectionManager>), 0,
                             Py_TPFLAGS_DEFAULT, selectionSlots};

// ---- ShadowWidgetManager

PyObject *widgetManagerNew(PyTypeObject *type, PyObject *args, PyObject *)
{
    return guarded([&] {
        PyObject *gui = nullptr;
        if (!PyArg_ParseTuple(args, "O", &gui))
            throw PythonError();
        return makeHolder(type, pygui::ShadowWidgetManager(guiOf(gui)));
    });
}

// A view wrapper or a PySide2 widget.
QWidget *widgetOf(PyObject *object)
{
    // View wrappers are tested first because they are this module's own holders and not PySide2
    // objects, so toQtObject is left for real Qt wrappers. For a view whose window is gone,
    // widget() gives null.
    if (PyObject_TypeCheck(object, viewType))
        return held<ViewHolder>(object)->widget();
    return static_cast<QWidget *>(toQtObject(object));
}

PyObject *widgetManagerViews(PyObject *self, PyObject *)
{
    return guarded([&] {
        std::vector<ViewHolder> views = held<pygui::ShadowWidgetManager>(self).views();
        Ref result(checked(PyList_New(Py_ssize_t(views.size()))));
        // Each view is moved out of the vector, since a unique_ptr has one owner and that becomes
        // the Python wrapper. The vector is left with null pointers and is not read again.
        for (size_t i = 0; i < views.size(); ++i)
            PyList_SET_ITEM(result.get(), Py_ssize_t(i), wrapView(std::move(views[i])));
        return result.release();
    });
}

PyObject *widgetManagerActive(PyObject *self, PyObject *)
{
    return guarded([&] { return wrapView(held<pygui::ShadowWidgetManager>(self).active()); });
}

PyObject *widgetManagerActivate(PyObject *self, PyObject *view)
{
    return guarded([&] {
        held<pygui::ShadowWidgetManager>(self).activate(widgetOf(view));
        Py_RETURN_NONE;
    });
}

PyObject *widgetManagerClose(PyObject *self, PyObject *view)
{
    return guarded([&] {
        held<pygui::ShadowWidgetManager>(self).close(widgetOf(view));
        Py_RETURN_NONE;
    });
}

PyMethodDef widgetManagerMethods[] = {
    {"views", widgetManagerViews, METH_NOARGS, "The map, table, report and legend windows in the order they opened."},
    {"active", widgetManagerActive, METH_NOARGS, "The active window's view; None when none is."},
    {"activate", widgetManagerActivate, METH_O, "Activates a view or a widget."},
    {"close", widgetManagerClose, METH_O, "Closes the window of a view or a widget."},
    {nullptr, nullptr, 0, nullptr}};

// The view of the window that became active (None for none), once per change.
PyObject *widgetManagerActiveChanged(PyObject *self, void *)
{
    return guarded([&] {
        using Service = norvia::gui::WidgetManagerService;
        return makeSignal([watched = QPointer<Service>(held<pygui::ShadowWidgetManager>(self).service())](Handler handler) {
            if (!watched)
                return QMetaObject::Connection();
            return QObject::connect(watched.data(), &Service::activeWidgetChanged, watched.data(),
                                    [handler](QWidget *widget) {
                                        // The builder runs inside this handler call, so the raw
                                        // widget pointer is not kept beyond it. The view is
                                        // wrapped there and not earlier because wrapView creates
                                        // Python objects and needs the lock that Callable takes.
                                        handler([widget] {
                                            Ref view(wrapView(ShadowView::wrap(widget)));
                                            return checked(PyTuple_Pack(1, view.get()));
                                        });
                                    });
        });
    });
}

// After a window opened or closed.
PyObject *widgetManagerCountChanged(PyObject *self, void *)
{
    return guarded([&] {
        using Service = norvia::gui::WidgetManagerService;
        return makeSignal([watched = QPointer<Service>(held<pygui::ShadowWidgetManager>(self).service())](Handler handler) {
            if (!watched)
                return QMetaObject::Connection();
            // One slot serves both Qt signals, and its copies share the same Python callable. The
            // widget argument is dropped: the script learns that the number of windows changed,
            // not which window, and has to call views() for the rest.
            const auto counted = [handler](QWidget *) { handler(noArguments); };
            QObject::connect(watched.data(), &Service::widgetRemoved, watched.data(), counted);
            // The script makes one connect() but two Qt connections arise, one for removal and one
            // for opening. Only the latter is returned, to tell signalConnect that the sender was
            // alive.
            return QObject::connect(watched.data(), &Service::widgetAdded, watched.data(), counted);
        });
    });
}

PyGetSetDef widgetManagerSignals[] = {
    {"activeWidgetChanged", widgetManagerActiveChanged, nullptr, "The view of the newly active window.", nullptr},
    {"countChanged", widgetManagerCountChanged, nullptr, "After a window opened or closed.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr}};

PyType_Slot widgetManagerSlots[] = {
    {Py_tp_new, reinterpret_cast<void *>(widgetManagerNew)},
    {Py_tp_dealloc, reinterpret_cast<void *>(deallocHolder<pygui::ShadowWidgetManager>)},
    {Py_tp_methods, widgetManagerMethods},
    {Py_tp_getset, widgetManagerSignals},
    {0, nullptr}};
PyType_Spec widgetManagerSpec = {"vantro.qel_gui.ShadowWidgetManager", sizeof(Holder<pygui::ShadowWidgetManager>), 0,
                                 Py_TPFLAGS_DEFAULT, widgetManagerSlots};

// ---- ShadowWorkspace

PyObject *workspaceNew(PyTypeObject *type, PyObject *args, PyObject *)
{
    return guarded([&] {
        PyObject *gui = nullptr;
        if (!PyArg_ParseTuple(args, "O", &gui))
            throw PythonError();
        return makeHolder(type, pygui::ShadowWorkspace(guiOf(gui)));
    });
}

// Serves loading and saving alike, as each operation takes a single string. Whether that string is
// a file path or the workspace's own text depends on the method bound in the table below. The type
// is checked first so that toQString is given a str.
template <void (pygui::ShadowWorkspace::*Operation)(const QString &)>
PyObject *workspaceWithText(PyObject *self, PyObject *text)
{
    return guarded([&] {
        if (!PyUnicode_Check(text)) {
            PyErr_SetString(PyExc_TypeError, "Expected a string");
            throw PythonError();
        }
        (held<pygui::ShadowWorkspace>(self).*Operation)(toQString(text));
        Py_RETURN_NONE;
    });
}

PyObject *workspaceSaveString(PyObject *self, PyObject *)
{
    return guarded([&] { return fromQString(held<pygui::ShadowWorkspace>(self).save_string()); });
}

PyMethodDef workspaceMethods[] = {
    {"load_file", workspaceWithText<&pygui::ShadowWorkspace::load_file>, METH_O, "Opens a workspace file."},
    {"load_string", workspaceWithText<&pygui::ShadowWorkspace::load_string>, METH_O, "Opens a workspace's text."},
    {"save_file", workspaceWithText<&pygui::ShadowWorkspace::save_file>, METH_O,
     "Writes the application's windows and tables as a workspace file."},
    {"save_string", workspaceSaveString, METH_NOARGS, "The workspace's text."},
    {nullptr, nullptr, 0, nullptr}};

PyType_Slot workspaceSlots[] = {{Py_tp_new, reinterpret_cast<void *>(workspaceNew)},
                                {Py_tp_dealloc, reinterpret_cast<void *>(deallocHolder<pygui::ShadowWorkspace>)},
                                {Py_tp_methods, workspaceMethods},
                                {0, nullptr}};
PyType_Spec workspaceSpec = {"vantro.qel_gui.ShadowWorkspace", sizeof(Holder<pygui::ShadowWorkspace>), 0,
                             Py_TPFLAGS_DEFAULT, workspaceSlots};

// ---- ShadowGuiUtils

PyObject *utilsSelectByMouseClick(PyObject *, PyObject *args)
{
    return guarded([&] {
        PyObject *view = nullptr;
        PyObject *event = nullptr;
        if (!PyArg_ParseTuple(args, "OO", &view, &event))
            throw PythonError();
        pygui::ShadowGuiUtils::selectByMouseClick(viewOf(view), static_cast<QMouseEvent *>(toQtObject(event)));
        Py_RETURN_NONE;
    });
}

PyObject *utilsSelectByRect(PyObject *, PyObject *args)
{
    return guarded([&] {
        PyObject *view = nullptr;
        PyObject *rect = nullptr;
        PyObject *modifiers = nullptr;
        if (!PyArg_ParseTuple(args, "OO|O", &view, &rect, &modifiers))
            throw PythonError();
        // Zero stands for no modifier key, which is the case when the argument is left out.
        long flags = 0;
        if (modifiers) {
            // PyNumber_Long accepts both a plain int and PySide2's modifier objects, which convert
            // to their bit value; Qt.ShiftModifier, for example, becomes 0x02000000. The bits are
            // then put back into Qt's own flag type.
            Ref number(checked(PyNumber_Long(modifiers)));
            flags = PyLong_AsLong(number.get());
        }
        pygui::ShadowGuiUtils::selectByRect(viewOf(view), rectOf(rect), Qt::KeyboardModifiers(int(flags)));
        Py_RETURN_NONE;
    });
}

PyMethodDef utilsMethods[] = {
    {"selectByMouseClick", utilsSelectByMouseClick, METH_VARARGS | METH_STATIC,
     "selectByMouseClick(view, event): selects as a click of the event (a QMouseEvent) in a map window does."},
    {"selectByRect", utilsSelectByRect, METH_VARARGS | METH_STATIC,
     "selectByRect(view, rect, modifiers=0): the features meeting the map rectangle (Shift extends, Ctrl shrinks)."},
    {nullptr, nullptr, 0, nullptr}};
PyType_Slot utilsSlots[] = {{Py_tp_methods, utilsMethods}, {0, nullptr}};
// The instance size is that of a bare Python object because the type carries no state: its methods
// are static and are called on the class. ShadowNotifications is built the same way.
PyType_Spec utilsSpec = {"vantro.qel_gui.ShadowGuiUtils", sizeof(PyObject), 0, Py_TPFLAGS_DEFAULT, utilsSlots};

// ---- ShadowNotifications

PyObject *notificationsPush(PyObject *, PyObject *args, PyObject *keywords)
{
    return guarded([&] {
        // The names must stand in the order of the format "UU|ii" and of the variables passed
        // after it, and end with null. Title and text are required strings; role and duration keep
        // the values they are initialized with when left out, so push("A", "B") shows information
        // for five seconds.
        static const char *names[] = {"title", "text", "role", "duration", nullptr};
        PyObject *title = nullptr;
        PyObject *text = nullptr;
        int role = 0;
        int duration = 5000;
        if (!PyArg_ParseTupleAndKeywords(args, keywords, "UU|ii", const_cast<char **>(names), &title, &text, &role,
                                         &duration))
            throw PythonError();
        norvia::NotificationManager::staticPush(toQString(title), toQString(text), role, duration);
        Py_RETURN_NONE;
    });
}

// The function takes a third parameter for the keywords, unlike PyCFunction, so its pointer is
// stored through a cast. METH_KEYWORDS makes Python call it with three arguments; without that
// flag the call would not match the function.
PyMethodDef notificationsMethods[] = {
    {"push", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(notificationsPush)),
     METH_VARARGS | METH_KEYWORDS | METH_STATIC,
     "push(title, text, role=0, duration=5000): a notification (role 0 information, 1 warning, 2 error) "
     "shown for duration milliseconds."},
    {nullptr, nullptr, 0, nullptr}};
PyType_Slot notificationsSlots[] = {{Py_tp_methods, notificationsMethods}, {0, nullptr}};
PyType_Spec notificationsSpec = {"vantro.qel_gui.ShadowNotifications", sizeof(PyObject), 0, Py_TPFLAGS_DEFAULT,
                                 notificationsSlots};

// The size of -1 tells Python that the module keeps its state in globals, here the type pointers
// at the top, and so does not support being set up separately in several sub-interpreters.
PyModuleDef moduleDef = {PyModuleDef_HEAD_INIT, "vantro.qel_gui",
                         "The application's GUI object, document windows, selection and workspaces.", -1, nullptr,
                         nullptr, nullptr, nullptr, nullptr};

// ---- ShadowViewPointsHelper

PyObject *pointsHelperNew(PyTypeObject *type, PyObject *args, PyObject *)
{
    return guarded([&] {
        PyObject *view = nullptr;
        if (!PyArg_ParseTuple(args, "O", &view))
            throw PythonError();
        // None gives a helper without a view, passed as a null pointer; otherwise any kind of view
        // is accepted, because viewOf checks just the base type.
        const ShadowView *inner = view == Py_None ? nullptr : &viewOf(view);
        return makeHolder(type, std::make_shared<pygui::ShadowViewPointsHelper>(inner));
    });
}

PyObject *pointsHelperNormalize(PyObject *self, PyObject *args)
{
    return guarded([&] {
        PyObject *point = nullptr;
        PyObject *polygon = Py_None;
        if (!PyArg_ParseTuple(args, "O|O", &point, &polygon))
            throw PythonError();
        const QPointF normalized = held<std::shared_ptr<pygui::ShadowViewPointsHelper>>(self)->normalize(pointOf(point));
        Ref qtCore(checked(PyImport_ImportModule("PySide2.QtCore")));
        Ref pointType(checked(PyObject_GetAttrString(qtCore.get(), "QPointF")));
        // Returns a PySide2 QPointF and not the (x, y) tuple that fromPoint gives for a map view's
        // centre, so scripts read it through x() and y().
        return checked(PyObject_CallFunction(pointType.get(), "dd", normalized.x(), normalized.y()));
    });
}

PyMethodDef pointsHelperMethods[] = {
    {"normalize", pointsHelperNormalize, METH_VARARGS,
     "normalize(p, polygonOriginal=None): the point moved onto the nearest node in snap mode, else itself."},
    {nullptr, nullptr, 0, nullptr}};

PyType_Slot pointsHelperSlots[] = {
    {Py_tp_new, reinterpret_cast<void *>(pointsHelperNew)},
    {Py_tp_dealloc, reinterpret_cast<void *>(deallocHolder<std::shared_ptr<pygui::ShadowViewPointsHelper>>)},
    {Py_tp_methods, pointsHelperMethods},
    {0, nullptr}};
// The helper is held through a shared_ptr, and the size here, the dealloc slot, makeHolder and
// held must all name that same pointer type.
PyType_Spec pointsHelperSpec = {"vantro.qel_gui.ShadowViewPointsHelper",
                                sizeof(Holder<std::shared_ptr<pygui::ShadowViewPointsHelper>>), 0, Py_TPFLAGS_DEFAULT,
                                pointsHelperSlots};

#include "GuiWidgetTypes.h"
#include "ScriptWidgetTypes.h"

// The function table for other native modules. The initializers are positional, so they must
// follow the order of the members in GuiApi; a change there has to be made here too. The object is
// static, so the pointer in the capsule stays good for as long as the library is loaded.
const GuiApi api = {guiOf, viewOf, wrapView, makeSignal};

} // namespace

} // namespace vantro

// Builds the module in dependent steps: the types are made first and stored in the globals, then
// published under their names, followed by the widget types, the function table and the map tools.
// A failing step returns null with the Python error set, and the Ref then drops the half-built
// module.
PyMODINIT_FUNC PyInit_qel_gui()
{
    using namespace vantro;
    Ref module(PyModule_Create(&moduleDef));
    if (!module)
        return nullptr;
    try {
        guiType = makeType(guiSpec);
        signalType = makeType(signalSpec);
        // The base must exist before the four window types below, which receive it through
        // viewBase and inherit widget(), the repr and the destruction of the held view.
        viewType = makeType(viewSpec);
        PyObject *viewBase = reinterpret_cast<PyObject *>(viewType);
        mapViewType = makeType(mapSpec, viewBase);
        tableViewType = makeType(tableViewSpec, viewBase);
        reportViewType = makeType(reportViewSpec, viewBase);
        legendViewType = makeType(legendViewSpec, viewBase);
        selectionType = makeType(selectionSpec);
        widgetManagerType = makeType(widgetManagerSpec);
        workspaceType = makeType(workspaceSpec);
        addType(module.get(), "ShadowGui", guiType);
        addType(module.get(), "Signal", signalType);
        addType(module.get(), "ShadowView", viewType);
        addType(module.get(), "ShadowMapView", mapViewType);
        addType(module.get(), "ShadowTableView", tableViewType);
        addType(module.get(), "ShadowReportView", reportViewType);
        addType(module.get(), "ShadowLegendView", legendViewType);
        addType(module.get(), "ShadowSelectionManager", selectionType);
        addType(module.get(), "ShadowWidgetManager", widgetManagerType);
        addType(module.get(), "ShadowWorkspace", workspaceType);
        addType(module.get(), "ShadowNotifications", makeType(notificationsSpec));
        addType(module.get(), "ShadowGuiUtils", makeType(utilsSpec));
        addType(module.get(), "ShadowViewPointsHelper", makeType(pointsHelperSpec));
        addWidgetTypes(module.get());
        addScriptWidgetTypes(module.get());
        // The capsule's name has to be the module's path followed by the attribute it is stored
        // under, since PyCapsule_Import looks it up by that and compares the two. No destructor is
        // given because the table is static. The const_cast merely satisfies the void pointer
        // parameter; users must treat the table as read-only.
        PyObject *capsule = checked(PyCapsule_New(const_cast<GuiApi *>(&api), "vantro.qel_gui._C_API", nullptr));
        // PyModule_AddObject takes over the reference only when it succeeds, so on failure the
        // capsule has to be released here.
        if (PyModule_AddObject(module.get(), "_C_API", capsule) < 0) {
            Py_DECREF(capsule);
            return nullptr;
        }
        maptools::addMapToolTypes(module.get());
    } catch (const PythonError &) {
        return nullptr;
    }
    return module.release();
}
