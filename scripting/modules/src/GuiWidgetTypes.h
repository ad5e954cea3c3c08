/*
 * Builds Python types around C++ GUI classes with the C API: a section's functions go into method
 * or getset tables, a slot list and a type spec, and addWidgetTypes turns the specs into types and
 * adds them to the module. A script's call lands in one of these functions, which takes the C++
 * value out of the object's Holder, converts the arguments, calls the C++ side and converts the
 * result back. Most bodies are lambdas run by guarded or overrides::makeInInit, so a failure
 * inside them is thrown, not returned. Objects that Qt may delete first are held by QPointer and
 * looked up again at each use. The type pointers at namespace level are filled by addWidgetTypes,
 * so it has to run before a script can use what reads them.
 */
#pragma once
// vantro.qel_gui's script buttons (ShadowMenuBar) and ready-made widgets:
// the widget container, the window list, the data catalog's list and the
// progress dialogs of script tasks. Included by qel_gui.cpp inside its own
// namespace, after its signals, Gui handle and Qt conversions (it includes
// what this needs).

// ---- ShadowMenuBar

using MenuBarHolder = std::unique_ptr<pygui::ShadowMenuBar>;

PyObject *menuBarNew(PyTypeObject *type, PyObject *args, PyObject *)
{
    // The lambda parses exactly one argument, the Gui handle, and gives the new bar the address of
    // the Gui behind it. The bar sits in a unique_ptr, so the Python object owns it.
    return guarded([&] {
        PyObject *gui = nullptr;
        if (!PyArg_ParseTuple(args, "O", &gui))
            throw PythonError();
        return makeHolder(type, std::make_unique<pygui::ShadowMenuBar>(&guiOf(gui)));
    });
}

QAction *actionOf(PyObject *object)
{
    return static_cast<QAction *>(toQtObject(object));
}

// A script's action lives as long as the program keeps it: its Python
// object, which would delete it when collected, is held until then.
void keepScriptObject(QObject *object, PyObject *script)
{
    static const char *const Kept = "vantroKept";
    // The mark is a dynamic property on the Qt object itself. An action passed to add_button a
    // second time is already marked, so no second reference is taken and the single release below
    // stays balanced. An object without the property gives an invalid QVariant, which reads as
    // false.
    if (object->property(Kept).toBool())
        return;
    object->setProperty(Kept, true);
    // This reference is counted by hand because the lambda below captures a bare pointer. The
    // lambda's Py_DECREF is its only counterpart.
    Py_INCREF(script);
    // destroyed comes once per object, so the release runs at most once. There is no context
    // object, so the lambda runs directly in the thread that deletes the object.
    QObject::connect(object, &QObject::destroyed, [script] {
        // An action can outlive the interpreter, for instance when the application is torn down
        // after Python was finalized. The reference is then left alone, since touching a count
        // after finalization is not allowed.
        if (!Py_IsInitialized())
            return;
        // Qt may delete the object from code that does not hold the GIL, and Py_DECREF can run the
        // script object's whole deallocation. PyGILState_Ensure also works when this thread holds
        // the GIL already.
        const PyGILState_STATE state = PyGILState_Ensure();
        Py_DECREF(script);
        PyGILState_Release(state);
    });
}

// Checks the factory first, then adds the button, and only afterwards settles who owns the Python
// objects: the factory is marked as handed over if add_button reports that it was taken, and the
// action gets its extra reference last. If an earlier step throws, neither has changed hands here.
PyObject *menuBarAddButton(PyObject *self, PyObject *args, PyObject *keywords)
{
    return guarded([&] {
        // The names must stand in the order of the format's letters: two objects, five strings,
        // then the optional size. PyArg_ParseTupleAndKeywords needs the closing nullptr to find
        // the end.
        static const char *names[] = {"action",    "toolFactory", "tabId",      "tabName", "groupId",
                                      "groupName", "observerId",  "size",       nullptr};
        PyObject *action = nullptr;
        PyObject *factory = nullptr;
        PyObject *texts[5] = {};
        // An optional argument that is left out is not written by the parser, so 1 remains as the
        // size.
        int size = 1;
        // "OO" accepts objects of any type, which is why the factory is checked by hand below. "U"
        // lets through only Python strings, so the five texts need no check before toQString.
        if (!PyArg_ParseTupleAndKeywords(args, keywords, "OOUUUUU|i", const_cast<char **>(names), &action, &factory,
                                         &texts[0], &texts[1], &texts[2], &texts[3], &texts[4], &size))
            throw PythonError();
        // Stays null when the script passes None, which stands for a button without a tool.
        maptools::ScriptToolFactory *toolFactory = nullptr;
        if (factory != Py_None) {
            // This check has to come before the reinterpret_cast below, which would read any other
            // object's memory as a FactoryObject.
            if (!PyObject_TypeCheck(factory, maptools::factoryType())) {
                PyErr_Format(PyExc_TypeError, "Expected a ShadowToolFactory or None, got %s", Py_TYPE(factory)->tp_name);
                throw PythonError();
            }
            toolFactory = reinterpret_cast<maptools::FactoryObject *>(factory)->factory;
            // A factory serves one button. After a successful add_button it counts as handed over,
            // so a second call with the same ShadowToolFactory ends here, as does an object that
            // has no C++ factory.
            if (!toolFactory || toolFactory->script().isHandedOver())
                throw std::runtime_error("The tool factory belongs to another button");
        }
        QAction *qAction = actionOf(action);
        // The tool controller owns a factory it took, and with it the script's object.
        if (held<MenuBarHolder>(self)->add_button(qAction, toolFactory, toQString(texts[0]), toQString(texts[1]),
                                                  toQString(texts[2]), toQString(texts[3]), toQString(texts[4]),
                                                  size))
            toolFactory->script().handOver();
        // Done last, so that an action whose add_button call threw does not get the lasting
        // reference.
        if (qAction)
            keepScriptObject(qAction, action);
        Py_RETURN_NONE;
    });
}

// The member function is a template argument because a method table can hold only plain function
// pointers, with no room for a captured value. Each use, such as remove or removeSystem, thus
// becomes a function of its own. With METH_O the second parameter is the action itself, not a
// tuple.
template <void (pygui::ShadowMenuBar::*Operation)(QAction *)>
PyObject *menuBarWithAction(PyObject *self, PyObject *action)
{
    return guarded([&] {
        (held<MenuBarHolder>(self).get()->*Operation)(actionOf(action));
        Py_RETURN_NONE;
    });
}

// Copies the map into a new dict. QMap iterates in ascending key order and a dict keeps insertion
// order, so a script sees the ids sorted.
PyObject *fromTextMap(const QMap<QString, QString> &map)
{
    Ref result(checked(PyDict_New()));
    for (auto it = map.begin(); it != map.end(); ++it) {
        Ref key(fromQString(it.key()));
        Ref value(fromQString(it.value()));
        // PyDict_SetItem takes its own references to key and value, so the two Refs may drop
        // theirs at the end of each turn.
        if (PyDict_SetItem(result.get(), key.get(), value.get()) < 0)
            throw PythonError();
    }
    // release passes the reference to the caller. On any throw before this point the Ref still
    // owns the half-filled dict and frees it.
    return result.release();
}

// Serves the static lists of tabs and groups. The methods are METH_STATIC, so there is no bar to
// read from and both parameters go unused.
template <QMap<QString, QString> (*Names)()>
PyObject *menuBarNames(PyObject *, PyObject *)
{
    return guarded([&] { return fromTextMap(Names()); });
}

// A function that takes keywords has three parameters while the table's field is a PyCFunction
// with two. METH_KEYWORDS tells Python the real signature, and the step through void (*)() keeps
// compilers from warning about the mismatched cast.
PyMethodDef menuBarMethods[] = {
    {"add_button", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(menuBarAddButton)),
     METH_VARARGS | METH_KEYWORDS,
     "add_button(action, toolFactory, tabId, tabName, groupId, groupName, observerId, size=1): the action as a "
     "button of the application, in the ribbon tab and group when tabId is given, enabled while the named state "
     "value is true; with a ShadowToolFactory, checking it puts the factory's tool on the active map window."},
    {"remove", menuBarWithAction<&pygui::ShadowMenuBar::remove>, METH_O,
     "remove(action): the button and its placements go; the action is deleted at the next event-loop turn."},
    {"removeSystem", menuBarWithAction<&pygui::ShadowMenuBar::removeSystem>, METH_O,
     "removeSystem(action): withdraws the ribbon placements added for an application action."},
    {"tabs", menuBarNames<&pygui::ShadowMenuBar::tabs>, METH_NOARGS | METH_STATIC,
     "The ribbon's known tabs: id to shown name."},
    {"groups", menuBarNames<&pygui::ShadowMenuBar::groups>, METH_NOARGS | METH_STATIC,
     "The ribbon's known groups: id to shown name."},
    {nullptr, nullptr, 0, nullptr}};

// The type named in deallocHolder must be the one whose Holder size the spec below gives, since
// both describe the same instance memory. The entry with slot 0 ends the list.
PyType_Slot menuBarSlots[] = {{Py_tp_new, reinterpret_cast<void *>(menuBarNew)},
                              {Py_tp_dealloc, reinterpret_cast<void *>(deallocHolder<MenuBarHolder>)},
                              {Py_tp_methods, menuBarMethods},
                              {0, nullptr}};
PyType_Spec menuBarSpec = {"vantro.qel_gui.ShadowMenuBar", sizeof(Holder<MenuBarHolder>), 0, Py_TPFLAGS_DEFAULT,
                           menuBarSlots};

// ---- ShadowWidgetContainer

PyObject *containerNew(PyTypeObject *type, PyObject *args, PyObject *)
{
    // Reparents the widget on the Python side first, then lets the C++ container do its work on
    // the same two objects.
    return guarded([&] {
        PyObject *widget = nullptr;
        PyObject *dialog = nullptr;
        if (!PyArg_ParseTuple(args, "OO", &widget, &dialog))
            throw PythonError();
        // Through PySide2, so that a widget the script made belongs to the
        // dialog from now on and does not go with the script's variable.
        if (widget != Py_None && dialog != Py_None)
            Ref(checked(PyObject_CallMethod(widget, "setParent", "O", dialog)));
        // The container is a temporary: it is built for what its constructor does and is gone at
        // the end of this statement. The Python object returned below therefore holds nothing of
        // it.
        pygui::ShadowWidgetContainer(static_cast<QWidget *>(toQtObject(widget)),
                                     static_cast<QDialog *>(toQtObject(dialog)));
        return checked(type->tp_alloc(type, 0));
    });
}

// There is no Py_tp_dealloc because an instance is a bare PyObject with no C++ value to destroy,
// and Python's default deallocation is enough.
PyType_Slot containerSlots[] = {{Py_tp_new, reinterpret_cast<void *>(containerNew)}, {0, nullptr}};
PyType_Spec containerSpec = {"vantro.qel_gui.ShadowWidgetContainer", sizeof(PyObject), 0, Py_TPFLAGS_DEFAULT,
                             containerSlots};

// ---- ShadowChooseCoordSystemWidget

int chooserInit(PyObject *self, PyObject *args, PyObject *)
{
    using Chooser = pygui::ShadowChooseCoordSystemWidget;
    // Construction happens in tp_init and not in tp_new because the maker needs self, the script's
    // finished object, to make its widgets from.
    return overrides::makeInInit<Chooser>(self, [&] {
        PyObject *system = nullptr;
        PyObject *dialog = nullptr;
        if (!PyArg_ParseTuple(args, "OO", &system, &dialog))
            throw PythonError();
        // None becomes a null system, so the chooser is built without an initial one. Anything
        // else has to convert through coordSystemOf.
        const auto initial = system == Py_None ? nullptr : csApi().coordSystemOf(system);
        return Chooser(initial, static_cast<QDialog *>(toQtObject(dialog)),
                       overrides::scriptWidgets<Chooser::Maker>(self));
    });
}

// An empty system (None) once the chooser is gone.
PyObject *chooserChosen(PyObject *self, PyObject *)
{
    // The system is asked for at each call, so a script that calls again after the user has chosen
    // gets the new choice.
    return guarded([&] {
        const auto system = overrides::made<pygui::ShadowChooseCoordSystemWidget>(self).chosenCoordSystem();
        if (!system)
            Py_RETURN_NONE;
        return csApi().wrapCoordSystem(system);
    });
}

PyObject *chooserWidget(PyObject *self, PyObject *)
{
    return guarded([&] {
        return fromQtObject(overrides::made<pygui::ShadowChooseCoordSystemWidget>(self).widget(), "PySide2.QtWidgets", "QWidget");
    });
}

PyMethodDef chooserMethods[] = {
    {"chosenCoordSystem", chooserChosen, METH_NOARGS,
     "The chosen system (ShadowCoordSystem), the given one while none is chosen; None once the dialog is gone."},
    {"widget", chooserWidget, METH_NOARGS, "The chooser (PySide2), None once it is gone."},
    {nullptr, nullptr, 0, nullptr}};
// tp_new only allocates and tp_init builds the chooser, so between the two an object exists
// without its C++ value. That is why the methods reach it through overrides::made. Unlike the
// controls further down, the chooser is held by value, and the dealloc names the class itself.
PyType_Slot chooserSlots[] = {
    {Py_tp_new, reinterpret_cast<void *>(overrides::allocateOnly)},
    {Py_tp_init, reinterpret_cast<void *>(chooserInit)},
    {Py_tp_dealloc, reinterpret_cast<void *>(deallocHolder<pygui::ShadowChooseCoordSystemWidget>)},
    {Py_tp_methods, chooserMethods},
    {0, nullptr}};
PyType_Spec chooserSpec = {"vantro.qel_gui.ShadowChooseCoordSystemWidget",
                           sizeof(Holder<pygui::ShadowChooseCoordSystemWidget>), 0, Py_TPFLAGS_DEFAULT, chooserSlots};

// ---- ShadowListWindowWidget

// The widget is the wrapper's until a script puts it into a window of its own.
template <class W>
W *widgetOrNull(PyObject *self)
{
    // Two things can be missing. The Holder's pointer is null while __init__ has not built the
    // widget, and the QPointer inside it is null once Qt has deleted the widget. Callers get a
    // plain null for both.
    QPointer<W> *widget = reinterpret_cast<Holder<QPointer<W>> *>(self)->value;
    return widget ? widget->data() : nullptr;
}

// Decides by the parent who deletes the widget. One that a script never placed has no parent and
// goes with its wrapper; one inside a dialog or layout has a parent, which deletes it, so it
// outlives the wrapper. A widget that Qt deleted earlier reads as null and is skipped.
template <class W>
void deallocWidget(PyObject *self)
{
    if (W *widget = widgetOrNull<W>(self); widget && !widget->parent())
        delete widget;
    // Has to come after the delete, because it destroys the QPointer through which the widget was
    // found.
    deallocHolder<QPointer<W>>(self);
}

// The lookup for methods that need a live object. A script may keep a wrapper longer than Qt keeps
// the object, so this throws an error with the given type name in place of returning null. Callers
// must fetch the reference anew in each call and not store it.
template <class W>
W &widgetHeld(PyObject *self, const char *typeName)
{
    W *widget = widgetOrNull<W>(self);
    if (!widget)
        throw std::runtime_error(std::string("Internal object of type '") + typeName + "' does not exist");
    return *widget;
}

int windowListInit(PyObject *self, PyObject *args, PyObject *)
{
    using List = pygui::ShadowListWindowWidget;
    return overrides::makeInInit<QPointer<List>>(self, [&] {
        PyObject *gui = nullptr;
        if (!PyArg_ParseTuple(args, "O", &gui))
            throw PythonError();
        // The QPointer only watches the widget and does not own it. The deletion of an unparented
        // list is left to deallocWidget.
        return QPointer<List>(overrides::makeScriptWidget<List>(self, &guiOf(gui)));
    });
}

pygui::ShadowListWindowWidget &windowListOf(PyObject *self)
{
    return widgetHeld<pygui::ShadowListWindowWidget>(self, "norvia::python::gui::ShadowListWindowWidget");
}

PyObject *windowListWidget(PyObject *self, PyObject *)
{
    // The wrapper itself is not the widget. This gives the script a PySide2 object for the same
    // C++ list, typed as a QListView, which it can put into a layout.
    return guarded([&] { return fromQtObject(&windowListOf(self), "PySide2.QtWidgets", "QListView"); });
}

// The chosen window's widget (PySide2), once per choice.
PyObject *windowListSelectionChanged(PyObject *self, void *)
{
    // Reading the property builds a signal object and connects nothing yet; a script that reads it
    // twice gets two objects. If the list is gone already, windowListOf throws here, at the read.
    return guarded([&] {
        using List = pygui::ShadowListWindowWidget;
        // This lambda is the connector, and it runs when the script calls connect, perhaps much
        // later. It holds a QPointer because the signal object may outlive the list and must
        // neither keep it alive nor touch it afterwards.
        return makeSignal([watched = QPointer<List>(&windowListOf(self))](Handler handler) {
            // The list was deleted between reading the property and connecting. An empty
            // Connection says that nothing was connected.
            if (!watched)
                return QMetaObject::Connection();
            // The list is both sender and context, so Qt drops the connection together with it.
            // The handler is captured by copy, since the connector's own parameter ends with this
            // call.
            return QObject::connect(watched.data(), &List::selectionChanged, watched.data(), [handler](QWidget *widget) {
                // The argument tuple is not built here but by a function the handler calls, so
                // this slot creates no Python object outside the handler.
                handler([widget] {
                    Ref chosen(fromQtObject(widget, "PySide2.QtWidgets", "QWidget"));
                    // PyTuple_Pack takes its own reference to the item, so the Ref may release the
                    // wrapper when the function returns.
                    return checked(PyTuple_Pack(1, chosen.get()));
                });
            });
        });
    });
}

PyMethodDef windowListMethods[] = {
    {"widget", windowListWidget, METH_NOARGS, "The list (a PySide2 QListView) of the document windows."},
    {nullptr, nullptr, 0, nullptr}};
// Signals are getset entries and not methods, so scripts write list.selectionChanged.connect(f).
// The null setter makes the attribute read-only.
PyGetSetDef windowListSignals[] = {
    {"selectionChanged", windowListSelectionChanged, nullptr, "The widget of the chosen window.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr}};
// The dealloc here is deallocWidget and not deallocHolder: the holder has only a QPointer, so a
// list without a parent would otherwise never be deleted.
PyType_Slot windowListSlots[] = {
    {Py_tp_new, reinterpret_cast<void *>(overrides::allocateOnly)},
    {Py_tp_init, reinterpret_cast<void *>(windowListInit)},
    {Py_tp_dealloc, reinterpret_cast<void *>(deallocWidget<pygui::ShadowListWindowWidget>)},
    {Py_tp_methods, windowListMethods},
    {Py_tp_getset, windowListSignals},
    {0, nullptr}};
PyType_Spec windowListSpec = {"vantro.qel_gui.ShadowListWindowWidget",
                              sizeof(Holder<QPointer<pygui::ShadowListWindowWidget>>), 0, Py_TPFLAGS_DEFAULT,
                              windowListSlots};

// ---- ShadowLayerControlWidget

using LayerControlHolder = std::unique_ptr<pygui::ShadowLayerControlWidget>;
// Set by addWidgetTypes. It is kept here because the static create method receives no type to
// call.
PyTypeObject *layerControlType = nullptr;

int layerControlInit(PyObject *self, PyObject *args, PyObject *)
{
    using Control = pygui::ShadowLayerControlWidget;
    return overrides::makeInInit<LayerControlHolder>(self, [&] {
        PyObject *gui = nullptr;
        if (!PyArg_ParseTuple(args, "O", &gui))
            throw PythonError();
        // The control is owned by the Python object through the unique_ptr. It is not itself the
        // widget a script places; that one comes from widget().
        return std::make_unique<Control>(&guiOf(gui), overrides::scriptWidgets<Control::Maker>(self));
    });
}

PyObject *layerControlCreate(PyObject *, PyObject *gui)
{
    // Calls the type as a script would, so allocation and __init__ run with the same argument
    // check. A failure comes back as null with the Python error set, which is just what a method
    // has to return, so no guarded is needed.
    return PyObject_CallOneArg(reinterpret_cast<PyObject *>(layerControlType), gui);
}

PyObject *layerControlWidget(PyObject *self, PyObject *)
{
    return guarded([&] { return fromQtObject(overrides::made<LayerControlHolder>(self)->widget(), "PySide2.QtWidgets", "QWidget"); });
}

// The map view the control shows now (its view wrapper; None for none).
PyObject *layerControlMapViewActivated(PyObject *self, void *)
{
    return guarded([&] {
        using Control = pygui::ShadowLayerControlWidget;
        // The signal object does not keep the control alive. The unique_ptr goes with the Python
        // control, and a connect after that finds the QPointer null and returns an empty
        // Connection.
        return makeSignal([watched = QPointer<Control>(overrides::made<LayerControlHolder>(self).get())](Handler handler) {
            if (!watched)
                return QMetaObject::Connection();
            return QObject::connect(watched.data(), &Control::mapViewActivated, watched.data(), [handler](QWidget *view) {
                handler([view] {
                    // The signal carries a plain QWidget. A view wrapper is made for it at each
                    // emission, so scripts should not compare views by object identity across
                    // calls.
                    Ref wrapped(wrapView(ShadowView::wrap(view)));
                    return checked(PyTuple_Pack(1, wrapped.get()));
                });
            });
        });
    });
}

PyMethodDef layerControlMethods[] = {
    {"create", layerControlCreate, METH_O | METH_STATIC, "create(gui): a new layer control."},
    {"widget", layerControlWidget, METH_NOARGS, "The layer control (PySide2) of the current map window."},
    {nullptr, nullptr, 0, nullptr}};
PyGetSetDef layerControlSignals[] = {
    {"mapViewActivated", layerControlMapViewActivated, nullptr, "The map window the control shows now.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr}};
PyType_Slot layerControlSlots[] = {{Py_tp_new, reinterpret_cast<void *>(overrides::allocateOnly)},
                                   {Py_tp_init, reinterpret_cast<void *>(layerControlInit)},
                                   {Py_tp_dealloc, reinterpret_cast<void *>(deallocHolder<LayerControlHolder>)},
                                   {Py_tp_methods, layerControlMethods},
                                   {Py_tp_getset, layerControlSignals},
                                   {0, nullptr}};
PyType_Spec layerControlSpec = {"vantro.qel_gui.ShadowLayerControlWidget", sizeof(Holder<LayerControlHolder>), 0,
                                Py_TPFLAGS_DEFAULT, layerControlSlots};

// ---- ShadowDataCatalogWidget

using CatalogWidgetHolder = std::unique_ptr<pygui::ShadowDataCatalogWidget>;
// The counterpart of layerControlType for the catalog's static create, also set by addWidgetTypes.
PyTypeObject *catalogWidgetType = nullptr;

int catalogWidgetInit(PyObject *self, PyObject *args, PyObject *)
{
    using Catalog = pygui::ShadowDataCatalogWidget;
    return overrides::makeInInit<CatalogWidgetHolder>(self, [&] {
        PyObject *gui = nullptr;
        if (!PyArg_ParseTuple(args, "O", &gui))
            throw PythonError();
        return std::make_unique<Catalog>(&guiOf(gui), overrides::scriptWidgets<Catalog::Maker>(self));
    });
}

PyObject *catalogWidgetCreate(PyObject *, PyObject *gui)
{
    return PyObject_CallOneArg(reinterpret_cast<PyObject *>(catalogWidgetType), gui);
}

PyObject *catalogWidgetWidget(PyObject *self, PyObject *)
{
    return guarded([&] { return fromQtObject(overrides::made<CatalogWidgetHolder>(self)->widget(), "PySide2.QtWidgets", "QWidget"); });
}

PyObject *catalogWidgetList(PyObject *self, PyObject *)
{
    return guarded([&] {
        return fromQtObject(overrides::made<CatalogWidgetHolder>(self)->listWidget(), "PySide2.QtWidgets", "QListView");
    });
}

PyObject *catalogWidgetSelected(PyObject *self, PyObject *)
{
    return guarded([&] {
        const auto objects = overrides::made<CatalogWidgetHolder>(self)->dataObjectsSelected();
        // PyList_New gives a list of the final length whose slots are all null. If wrapping an
        // object throws halfway, the Ref frees the list, and list deallocation skips the slots
        // that are still null.
        Ref result(checked(PyList_New(objects.size())));
        // PyList_SET_ITEM takes over the reference from wrapDataObject, so nothing is released
        // here. It does no bounds check; with three objects i runs over 0, 1 and 2, matching the
        // length above.
        for (int i = 0; i < objects.size(); ++i)
            PyList_SET_ITEM(result.get(), i, dpApi().wrapDataObject(objects[i]));
        return result.release();
    });
}

PyObject *catalogWidgetSelectionChanged(PyObject *self, void *)
{
    return guarded([&] {
        return makeSignal(plainSignal(overrides::made<CatalogWidgetHolder>(self).get(),
                                      &pygui::ShadowDataCatalogWidget::selectionChanged));
    });
}

PyMethodDef catalogWidgetMethods[] = {
    {"create", catalogWidgetCreate, METH_O | METH_STATIC, "create(gui): a new catalog widget."},
    {"widget", catalogWidgetWidget, METH_NOARGS, "The catalog widget (PySide2)."},
    {"listWidget", catalogWidgetList, METH_NOARGS, "Its list (PySide2 QListView); None once it is gone."},
    {"dataObjectsSelected", catalogWidgetSelected, METH_NOARGS, "The data objects of the selected entries."},
    {nullptr, nullptr, 0, nullptr}};
PyGetSetDef catalogWidgetSignals[] = {
    {"selectionChanged", catalogWidgetSelectionChanged, nullptr, "After the list's selection changed.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr}};
PyType_Slot catalogWidgetSlots[] = {{Py_tp_new, reinterpret_cast<void *>(overrides::allocateOnly)},
                                    {Py_tp_init, reinterpret_cast<void *>(catalogWidgetInit)},
                                    {Py_tp_dealloc, reinterpret_cast<void *>(deallocHolder<CatalogWidgetHolder>)},
                                    {Py_tp_methods, catalogWidgetMethods},
                                    {Py_tp_getset, catalogWidgetSignals},
                                    {0, nullptr}};
PyType_Spec catalogWidgetSpec = {"vantro.qel_gui.ShadowDataCatalogWidget", sizeof(Holder<CatalogWidgetHolder>), 0,
                                 Py_TPFLAGS_DEFAULT, catalogWidgetSlots};

// ---- ShadowProgressSpec, ShadowProgressElementFactory

PyTypeObject *progressSpecType = nullptr;

// The spec is held by value with its defaults. Constructor arguments are not looked at; scripts
// set the fields afterwards.
PyObject *progressSpecNew(PyTypeObject *type, PyObject *, PyObject *)
{
    return guarded([&] { return makeHolder(type, pygui::ShadowProgressSpec()); });
}

// The pointer to the data member is a template argument, so one getter and one setter serve both
// description and window_title while the getset table still gets plain functions.
template <QString pygui::ShadowProgressSpec::*Field>
PyObject *progressSpecText(PyObject *self, void *)
{
    return guarded([&] { return fromQString(held<pygui::ShadowProgressSpec>(self).*Field); });
}

template <QString pygui::ShadowProgressSpec::*Field>
int progressSpecSetText(PyObject *self, PyObject *value, void *)
{
    // Python calls a setter with a null value for "del spec.description". Deletion is refused with
    // the same TypeError as a value that is no string, and the field keeps its old text.
    if (!value || !PyUnicode_Check(value)) {
        PyErr_SetString(PyExc_TypeError, "Expected a string");
        return -1;
    }
    // A setter answers with 0 or -1 and not with an object, so guarded does not fit. The
    // PythonError is caught here, with Python's error already set, and becomes -1.
    try {
        held<pygui::ShadowProgressSpec>(self).*Field = toQString(value);
    } catch (const PythonError &) {
        return -1;
    }
    return 0;
}

PyObject *progressSpecFlags(PyObject *self, void *)
{
    return PyLong_FromLong(held<pygui::ShadowProgressSpec>(self).flags);
}

int progressSpecSetFlags(PyObject *self, PyObject *value, void *)
{
    // PyLong_AsLong returns -1 on failure, but -1 is also a valid number, so only PyErr_Occurred
    // tells them apart. spec.flags = -1 is stored, spec.flags = "x" leaves PyLong_AsLong's
    // TypeError in place, and "del spec.flags" skips the conversion and gets its own message
    // below.
    const long flags = value ? PyLong_AsLong(value) : -1;
    if (PyErr_Occurred() || !value) {
        if (!PyErr_Occurred())
            PyErr_SetString(PyExc_TypeError, "Expected an integer");
        return -1;
    }
    held<pygui::ShadowProgressSpec>(self).flags = int(flags);
    return 0;
}

PyGetSetDef progressSpecFields[] = {
    {"description", progressSpecText<&pygui::ShadowProgressSpec::description>,
     progressSpecSetText<&pygui::ShadowProgressSpec::description>, "The dialog's line of text.", nullptr},
    {"window_title", progressSpecText<&pygui::ShadowProgressSpec::window_title>,
     progressSpecSetText<&pygui::ShadowProgressSpec::window_title>, "The dialog's title.", nullptr},
    {"flags", progressSpecFlags, progressSpecSetFlags, "2: no Cancel button.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr}};
PyType_Slot progressSpecSlots[] = {
    {Py_tp_new, reinterpret_cast<void *>(progressSpecNew)},
    {Py_tp_dealloc, reinterpret_cast<void *>(deallocHolder<pygui::ShadowProgressSpec>)},
    {Py_tp_getset, progressSpecFields},
    {0, nullptr}};
PyType_Spec progressSpecSpec = {"vantro.qel_gui.ShadowProgressSpec",
                                sizeof(Holder<pygui::ShadowProgressSpec>), 0, Py_TPFLAGS_DEFAULT,
                                progressSpecSlots};

PyObject *progressFactoryNew(PyTypeObject *type, PyObject *, PyObject *) { return checked(type->tp_alloc(type, 0)); }

// The factory instance is not used; the method works on its two arguments alone. "OO" accepts any
// objects, so both are checked by hand before taskOf and held read C++ values out of them.
PyObject *progressFactoryMakeDialog(PyObject *, PyObject *args)
{
    return guarded([&] {
        PyObject *task = nullptr;
        PyObject *spec = nullptr;
        if (!PyArg_ParseTuple(args, "OO", &task, &spec))
            throw PythonError();
        // ShadowTask belongs to another module, so its type is looked up by module and name, while
        // the spec's type is at hand in progressSpecType.
        if (!PyObject_TypeCheck(task, moduleType("vantro.qel_core_core", "ShadowTask"))) {
            PyErr_Format(PyExc_TypeError, "Expected a ShadowTask, got %s", Py_TYPE(task)->tp_name);
            throw PythonError();
        }
        if (!PyObject_TypeCheck(spec, progressSpecType)) {
            PyErr_Format(PyExc_TypeError, "Expected a ShadowProgressSpec, got %s", Py_TYPE(spec)->tp_name);
            throw PythonError();
        }
        QDialog *dialog = pygui::ShadowProgressElementFactory::make_dialog_for_task(
            &tasks::taskOf(task), held<pygui::ShadowProgressSpec>(spec));
        return fromQtObject(dialog, "PySide2.QtWidgets", "QDialog");
    });
}

PyMethodDef progressFactoryMethods[] = {
    {"make_dialog_for_task", progressFactoryMakeDialog, METH_VARARGS,
     "make_dialog_for_task(task, spec): a progress dialog (PySide2 QDialog) of the task's handler; it deletes "
     "itself once the task has finished."},
    {nullptr, nullptr, 0, nullptr}};
PyType_Slot progressFactorySlots[] = {{Py_tp_new, reinterpret_cast<void *>(progressFactoryNew)},
                                      {Py_tp_methods, progressFactoryMethods},
                                      {0, nullptr}};
PyType_Spec progressFactorySpec = {"vantro.qel_gui.ShadowProgressElementFactory", sizeof(PyObject), 0,
                                   Py_TPFLAGS_DEFAULT, progressFactorySlots};

// ---- ToolPanelHandlerType, ShadowActiveToolPanelMediator and the handlers

using norvia::gui::ActiveToolPanelHandlerBase;
using norvia::gui::ToolPanelHandlerType;

// These four are filled by addWidgetTypes. wrapPanelHandler picks among the three types and
// panelHandlerFlags calls the enum, so both depend on that having run.
PyObject *handlerTypeEnum = nullptr;
PyTypeObject *panelHandlerType = nullptr;
PyTypeObject *acceptableHandlerType = nullptr;
PyTypeObject *customHandlerType = nullptr;

// An IntEnum of the module with the values given.
PyObject *makeIntEnum(const char *name, std::initializer_list<std::pair<const char *, int>> values)
{
    // Uses the call form of Python's enum: a list of (name, value) pairs is gathered first, then
    // passed to IntEnum together with the class name. For the one use here the list is [("Custom",
    // 0), ("WithAcceptButtonBox", 1)].
    Ref members(checked(PyList_New(0)));
    for (const auto &value : values) {
        Ref pair(checked(Py_BuildValue("(si)", value.first, value.second)));
        if (PyList_Append(members.get(), pair.get()) < 0)
            throw PythonError();
    }
    Ref enumModule(checked(PyImport_ImportModule("enum")));
    Ref intEnum(checked(PyObject_GetAttrString(enumModule.get(), "IntEnum")));
    // The call form of an enum otherwise guesses its module from the calling Python frame, which
    // is not this module when called from C++. Pickling needs the right name.
    Ref keywords(checked(Py_BuildValue("{s:s}", "module", "vantro.qel_gui")));
    Ref arguments(checked(Py_BuildValue("(sO)", name, members.get())));
    return checked(PyObject_Call(intEnum.get(), arguments.get(), keywords.get()));
}

// All three handler types hold the same QPointer to the base class, so this one lookup serves them
// all. It throws once Qt has deleted the handler.
ActiveToolPanelHandlerBase &panelHandlerOf(PyObject *self)
{
    return widgetHeld<ActiveToolPanelHandlerBase>(self, "norvia::gui::ActiveToolPanelHandlerBase");
}

// Picks the Python type by the handler's real class: qobject_cast gives null for a wrong one, and
// a handler that is neither of the two known kinds falls back to the base type. acceptableCall
// relies on this choice. Each call makes a new wrapper, so two wrappers may stand for one handler.
PyObject *wrapPanelHandler(ActiveToolPanelHandlerBase *handler)
{
    if (!handler)
        Py_RETURN_NONE;
    PyTypeObject *type = qobject_cast<norvia::gui::AcceptableToolPanelHandler *>(handler) ? acceptableHandlerType
                         : qobject_cast<norvia::gui::CustomToolPanelHandler *>(handler)   ? customHandlerType
                                                                                            : panelHandlerType;
    // Only a QPointer is stored, so dropping the wrapper does not delete the handler.
    return makeHolder(type, QPointer<ActiveToolPanelHandlerBase>(handler));
}

// Accepts whatever converts to a Python int. An IntEnum member is an int, so
// ToolPanelHandlerType.Custom and a plain 0 both work.
ToolPanelHandlerType handlerTypeOf(PyObject *value)
{
    const long number = PyLong_AsLong(value);
    if (PyErr_Occurred())
        throw PythonError();
    // A cast to the enum would accept any number, so the value is compared with the two known ones
    // first. Passing 7, for instance, raises ValueError "Not a ToolPanelHandlerType: 7".
    if (number != int(ToolPanelHandlerType::Custom) && number != int(ToolPanelHandlerType::WithAcceptButtonBox)) {
        PyErr_Format(PyExc_ValueError, "Not a ToolPanelHandlerType: %ld", number);
        throw PythonError();
    }
    return ToolPanelHandlerType(int(number));
}

PyObject *panelMediatorNew(PyTypeObject *type, PyObject *args, PyObject *)
{
    return guarded([&] {
        PyObject *gui = nullptr;
        if (!PyArg_ParseTuple(args, "O", &gui))
            throw PythonError();
        return makeHolder(type, std::make_shared<pygui::ShadowActiveToolPanelMediator>(&guiOf(gui)));
    });
}

PyObject *panelMediatorMakeHandler(PyObject *self, PyObject *type)
{
    // The type is converted before make_handler is called, so a bad number raises without creating
    // a handler. A null from make_handler comes back as None.
    return guarded([&] {
        return wrapPanelHandler(
            held<std::shared_ptr<pygui::ShadowActiveToolPanelMediator>>(self)->make_handler(handlerTypeOf(type)));
    });
}

PyMethodDef panelMediatorMethods[] = {
    {"make_handler", panelMediatorMakeHandler, METH_O,
     "make_handler(type): a handler (ToolPanelHandlerType) of a panel in the active-tool dock."},
    {nullptr, nullptr, 0, nullptr}};
PyType_Slot panelMediatorSlots[] = {
    {Py_tp_new, reinterpret_cast<void *>(panelMediatorNew)},
    {Py_tp_dealloc, reinterpret_cast<void *>(deallocHolder<std::shared_ptr<pygui::ShadowActiveToolPanelMediator>>)},
    {Py_tp_methods, panelMediatorMethods},
    {0, nullptr}};
PyType_Spec panelMediatorSpec = {"vantro.qel_gui.ShadowActiveToolPanelMediator",
                                 sizeof(Holder<std::shared_ptr<pygui::ShadowActiveToolPanelMediator>>), 0,
                                 Py_TPFLAGS_DEFAULT, panelMediatorSlots};

// Makes a table function of each method without arguments or result, such as activate or reset.
// The handler is looked up at each call, so calling one on a deleted handler raises an error.
template <void (ActiveToolPanelHandlerBase::*Call)()>
PyObject *panelHandlerCall(PyObject *self, PyObject *)
{
    return guarded([&] {
        (panelHandlerOf(self).*Call)();
        Py_RETURN_NONE;
    });
}

// The static_cast does no check of its own. It holds because these functions stand only in
// AcceptableToolPanelHandler's table, Python checks self against that type before the call, and
// wrapPanelHandler gives that type only to handlers that passed the qobject_cast.
template <void (norvia::gui::AcceptableToolPanelHandler::*Call)()>
PyObject *acceptableCall(PyObject *self, PyObject *)
{
    return guarded([&] {
        (static_cast<norvia::gui::AcceptableToolPanelHandler &>(panelHandlerOf(self)).*Call)();
        Py_RETURN_NONE;
    });
}

PyObject *panelHandlerSetObserver(PyObject *self, PyObject *name)
{
    return guarded([&] {
        // METH_O passes on any object without a format string to check it, so the string test is
        // made here.
        if (!PyUnicode_Check(name)) {
            PyErr_SetString(PyExc_TypeError, "Expected an observer id");
            throw PythonError();
        }
        panelHandlerOf(self).setObserver(toQString(name));
        Py_RETURN_NONE;
    });
}

// The value as vantro.qel_core_core's ValueObserver, found by its name.
PyObject *panelHandlerObserver(PyObject *self, PyObject *)
{
    return guarded([&] {
        // No observer set gives None. Otherwise only its name crosses over to Python, so the
        // observer's objectName has to be the id under which find knows it.
        norvia::core::ValueObserver *observer = panelHandlerOf(self).observer();
        if (!observer)
            Py_RETURN_NONE;
        // Calls StateObserver without arguments for a fresh object and asks it to find the name.
        // The ValueObserver therefore comes from the other module's own wrapping, and this code
        // needs no knowledge of its layout.
        Ref state(checked(PyObject_CallObject(reinterpret_cast<PyObject *>(moduleType("vantro.qel_core_core",
                                                                                      "StateObserver")),
                                              nullptr)));
        Ref name(fromQString(observer->objectName()));
        return checked(PyObject_CallMethod(state.get(), "find", "O", name.get()));
    });
}

PyObject *panelHandlerSetFlags(PyObject *self, PyObject *type)
{
    return guarded([&] {
        panelHandlerOf(self).setFlags(handlerTypeOf(type));
        Py_RETURN_NONE;
    });
}

PyObject *panelHandlerFlags(PyObject *self, PyObject *)
{
    return guarded([&] {
        // Calling the enum with a number gives the matching member, so scripts get
        // ToolPanelHandlerType.Custom and not a bare 0. A number the enum does not have raises
        // ValueError, which checked passes on.
        return checked(PyObject_CallFunction(handlerTypeEnum, "i", int(panelHandlerOf(self).flags())));
    });
}

PyObject *panelHandlerSetWidget(PyObject *self, PyObject *widget)
{
    return guarded([&] {
        panelHandlerOf(self).setWidget(static_cast<QWidget *>(toQtObject(widget)));
        Py_RETURN_NONE;
    });
}

PyObject *panelHandlerWidget(PyObject *self, PyObject *)
{
    return guarded([&] { return fromQtObject(panelHandlerOf(self).widget(), "PySide2.QtWidgets", "QWidget"); });
}

PyObject *panelHandlerSetTitle(PyObject *self, PyObject *title)
{
    return guarded([&] {
        panelHandlerOf(self).setPanelTitle(toQString(title));
        Py_RETURN_NONE;
    });
}

PyObject *panelHandlerTitle(PyObject *self, PyObject *)
{
    return guarded([&] { return fromQString(panelHandlerOf(self).title()); });
}

PyObject *panelHandlerQObject(PyObject *self, PyObject *)
{
    // Gives the handler itself, not its panel widget, as a QObject. This is how scripts reach its
    // Qt signals, since the handler types have no signal attributes of their own.
    return guarded([&] { return fromQtObject(&panelHandlerOf(self), "PySide2.QtCore", "QObject"); });
}

PyMethodDef panelHandlerMethods[] = {
    {"setObserver", panelHandlerSetObserver, METH_O,
     "setObserver(observer_id): the panel is enabled while that state value is true."},
    {"observer", panelHandlerObserver, METH_NOARGS, "The state value followed (a ValueObserver), or None."},
    {"setFlags", panelHandlerSetFlags, METH_O, "setFlags(flag): a ToolPanelHandlerType."},
    {"flags", panelHandlerFlags, METH_NOARGS, "The handler's ToolPanelHandlerType."},
    {"setWidget", panelHandlerSetWidget, METH_O, "setWidget(widget): the panel's content, the handler's from now on."},
    {"widget", panelHandlerWidget, METH_NOARGS, "The panel's content (PySide2), or None."},
    {"setPanelTitle", panelHandlerSetTitle, METH_O, "setPanelTitle(title)."},
    {"title", panelHandlerTitle, METH_NOARGS, "The panel's title."},
    {"activate", panelHandlerCall<&ActiveToolPanelHandlerBase::activate>, METH_NOARGS,
     "Shows the panel in the active-tool dock."},
    {"deactivate", panelHandlerCall<&ActiveToolPanelHandlerBase::deactivate>, METH_NOARGS,
     "Takes the panel out of the dock."},
    {"beginBeActive", panelHandlerCall<&ActiveToolPanelHandlerBase::beginBeActive>, METH_NOARGS,
     "Opens an activity: the first activates."},
    {"endBeActive", panelHandlerCall<&ActiveToolPanelHandlerBase::endBeActive>, METH_NOARGS,
     "Closes an activity: the last deactivates."},
    {"reset", panelHandlerCall<&ActiveToolPanelHandlerBase::reset>, METH_NOARGS, "Closes every activity."},
    {"qobject", panelHandlerQObject, METH_NOARGS,
     "The handler as a PySide2 QObject, for its signals (activated, deactivated; accepted, rejected)."},
    {nullptr, nullptr, 0, nullptr}};
// There is no Py_tp_new, since handlers are made by the mediator and wrapped by wrapPanelHandler.
// The dealloc is deallocHolder and not deallocWidget: it drops the QPointer and leaves the handler
// to its C++ owner.
PyType_Slot panelHandlerSlots[] = {
    {Py_tp_dealloc, reinterpret_cast<void *>(deallocHolder<QPointer<ActiveToolPanelHandlerBase>>)},
    {Py_tp_methods, panelHandlerMethods},
    {0, nullptr}};
// Py_TPFLAGS_BASETYPE is required here, because Python refuses to derive a type from one without
// it and the two types below name this one as their base.
PyType_Spec panelHandlerSpec = {"vantro.qel_gui.ActiveToolPanelHandlerBase",
                                sizeof(Holder<QPointer<ActiveToolPanelHandlerBase>>), 0,
                                Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE, panelHandlerSlots};

PyMethodDef acceptableMethods[] = {
    {"enable", acceptableCall<&norvia::gui::AcceptableToolPanelHandler::enable>, METH_NOARGS, "Ok can be pressed."},
    {"disable", acceptableCall<&norvia::gui::AcceptableToolPanelHandler::disable>, METH_NOARGS,
     "Ok cannot be pressed."},
    {nullptr, nullptr, 0, nullptr}};
// Only the two extra methods are listed. The common methods and the release of the holder come
// from the base type.
PyType_Slot acceptableSlots[] = {{Py_tp_methods, acceptableMethods}, {0, nullptr}};
// The size repeats the base's Holder exactly, because the inherited methods read the same memory
// through it.
PyType_Spec acceptableSpec = {"vantro.qel_gui.AcceptableToolPanelHandler",
                              sizeof(Holder<QPointer<ActiveToolPanelHandlerBase>>), 0,
                              Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE, acceptableSlots};
// Adds nothing to the base; the type exists so that scripts can tell a custom handler apart, for
// example with isinstance.
PyType_Slot customSlots[] = {{0, nullptr}};
PyType_Spec customSpec = {"vantro.qel_gui.CustomToolPanelHandler", sizeof(Holder<QPointer<ActiveToolPanelHandlerBase>>),
                          0, Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE, customSlots};

// ---- ShadowCoordFormatter

using norvia::gui::CoordFormatter;

PyObject *formatterNew(PyTypeObject *type, PyObject *, PyObject *) { return checked(type->tp_alloc(type, 0)); }

// One body for as_string and double_to_rumb, which share their signature; the formatter function
// is the template argument.
template <QString (*Format)(double, int, bool)>
PyObject *formatterText(PyObject *, PyObject *args, PyObject *keywords)
{
    return guarded([&] {
        static const char *names[] = {"v", "precision", "suppress_trailing_zeros", nullptr};
        double v = 0;
        int precision = -1;
        int suppress = 0;
        // Only v is required; an omitted precision stays -1 and is passed on as such. "p" takes
        // any object by its truth value and writes 0 or 1, so it needs an int and not a bool.
        if (!PyArg_ParseTupleAndKeywords(args, keywords, "d|ip", const_cast<char **>(names), &v, &precision, &suppress))
            throw PythonError();
        return fromQString(Format(v, precision, suppress != 0));
    });
}

PyObject *formatterWithDelimiter(PyObject *, PyObject *args, PyObject *keywords)
{
    return guarded([&] {
        static const char *names[] = {"v", "delim", "precision", "suppress_trailing_zeros", nullptr};
        double v = 0;
        PyObject *delim = nullptr;
        int precision = -1;
        int suppress = 0;
        // delim comes before precision, so the second positional argument is a string here but a
        // number in as_string.
        if (!PyArg_ParseTupleAndKeywords(args, keywords, "d|Uip", const_cast<char **>(names), &v, &delim, &precision,
                                         &suppress))
            throw PythonError();
        // delim stays null when it is left out, and the documented default "-" is put in here.
        const QString text = delim ? toQString(delim) : QStringLiteral("-");
        // The formatter takes a single QChar, so the length must be exactly one. size counts
        // UTF-16 units: ":" passes, while an empty string, "::" and a character outside the basic
        // plane, which takes two units, raise ValueError.
        if (text.size() != 1) {
            PyErr_SetString(PyExc_ValueError, "The delimiter is one character");
            throw PythonError();
        }
        return fromQString(CoordFormatter::as_string_with_delimeter(v, text.at(0), precision, suppress != 0));
    });
}

// (value, ok): ok tells whether the text was a coordinate.
PyObject *formatterRumbToDouble(PyObject *, PyObject *args)
{
    // The C++ function reports success through a reference, which a Python bool cannot do. The
    // optional second argument is therefore accepted but never read, and the outcome comes back as
    // the second item of the tuple.
    return guarded([&] {
        PyObject *text = nullptr;
        PyObject *ignored = nullptr;
        if (!PyArg_ParseTuple(args, "U|O", &text, &ignored))
            throw PythonError();
        bool ok = false;
        const double value = CoordFormatter::rumb_to_double(toQString(text), ok);
        // "O" takes a new reference, so passing the borrowed Py_True or Py_False is correct.
        return checked(Py_BuildValue("(dO)", value, ok ? Py_True : Py_False));
    });
}

PyObject *formatterSplitDegree(PyObject *, PyObject *value)
{
    return guarded([&] {
        const double v = PyFloat_AsDouble(value);
        // PyFloat_AsDouble returns -1.0 on failure, which is also a valid angle, so only the error
        // state decides.
        if (PyErr_Occurred())
            throw PythonError();
        const auto parts = CoordFormatter::split_degree(v);
        // The format mirrors the nested pair: parts of {{10, 30}, 15.0} become ((10, 30), 15.0).
        return checked(Py_BuildValue("((ii)d)", parts.first.first, parts.first.second, parts.second));
    });
}

PyObject *formatterAsFloat(PyObject *, PyObject *value)
{
    return guarded([&] {
        const auto result = CoordFormatter::as_float(toVariant(value));
        return checked(Py_BuildValue("(dO)", result.first, result.second ? Py_True : Py_False));
    });
}

// The methods are not marked METH_STATIC, so scripts call them on a ShadowCoordFormatter instance,
// although the functions ignore self and the instance holds no state.
PyMethodDef formatterMethods[] = {
    {"as_string", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(formatterText<&CoordFormatter::as_string>)),
     METH_VARARGS | METH_KEYWORDS, "as_string(v, precision=-1, suppress_trailing_zeros=False): decimal text."},
    {"as_string_with_delimeter", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(formatterWithDelimiter)),
     METH_VARARGS | METH_KEYWORDS,
     "as_string_with_delimeter(v, delim='-', precision=-1, suppress_trailing_zeros=False): degrees, minutes and "
     "seconds joined by the delimiter."},
    {"double_to_rumb",
     reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(formatterText<&CoordFormatter::double_to_rumb>)),
     METH_VARARGS | METH_KEYWORDS,
     "double_to_rumb(v, precision=-1, suppress_trailing_zeros=False): D°MM'SS\" text."},
    {"rumb_to_double", formatterRumbToDouble, METH_VARARGS,
     "rumb_to_double(text, ok=False): (value, ok) of a decimal or degrees-minutes-seconds text."},
    {"split_degree", formatterSplitDegree, METH_O, "split_degree(v): ((degrees, minutes), seconds)."},
    {"as_float", formatterAsFloat, METH_O, "as_float(v): (number, ok) of a value."},
    {nullptr, nullptr, 0, nullptr}};
PyType_Slot formatterSlots[] = {{Py_tp_new, reinterpret_cast<void *>(formatterNew)},
                                {Py_tp_methods, formatterMethods},
                                {0, nullptr}};
PyType_Spec formatterSpec = {"vantro.qel_gui.ShadowCoordFormatter", sizeof(PyObject), 0, Py_TPFLAGS_DEFAULT,
                             formatterSlots};

// Makes the types and adds them to the module. The order matters in two places: the handlers' base
// type must exist before the two derived from it, and the namespace-level pointers are set before
// the types that need them become visible to scripts.
void addWidgetTypes(PyObject *module)
{
    addType(module, "ShadowMenuBar", makeType(menuBarSpec));
    addType(module, "ShadowWidgetContainer", makeType(containerSpec));
    // Types whose __init__ passes self on for script-made widgets go through
    // overrides::makeWidgetType. Its template argument must be the same held type as in the spec's
    // Holder and in makeInInit.
    addType(module, "ShadowListWindowWidget",
            overrides::makeWidgetType<QPointer<pygui::ShadowListWindowWidget>>(windowListSpec));
    addType(module, "ShadowChooseCoordSystemWidget",
            overrides::makeWidgetType<pygui::ShadowChooseCoordSystemWidget>(chooserSpec));
    layerControlType = overrides::makeWidgetType<LayerControlHolder>(layerControlSpec);
    addType(module, "ShadowLayerControlWidget", layerControlType);
    catalogWidgetType = overrides::makeWidgetType<CatalogWidgetHolder>(catalogWidgetSpec);
    addType(module, "ShadowDataCatalogWidget", catalogWidgetType);
    progressSpecType = makeType(progressSpecSpec);
    addType(module, "ShadowProgressSpec", progressSpecType);
    addType(module, "ShadowProgressElementFactory", makeType(progressFactorySpec));
    // The numbers are written out by hand and must equal those of the C++ ToolPanelHandlerType.
    // handlerTypeOf compares a script's value with the C++ ones, and flags() feeds the C++ number
    // back into this enum.
    handlerTypeEnum = makeIntEnum("ToolPanelHandlerType", {{"Custom", 0}, {"WithAcceptButtonBox", 1}});
    if (PyModule_AddObject(module, "ToolPanelHandlerType", handlerTypeEnum) < 0)
        throw PythonError();
    // PyModule_AddObject takes over the caller's reference when it succeeds. This second one
    // belongs to handlerTypeEnum, so the enum stays valid for flags() even if a script deletes the
    // module's attribute.
    Py_INCREF(handlerTypeEnum);
    addType(module, "ShadowActiveToolPanelMediator", makeType(panelMediatorSpec));
    panelHandlerType = makeType(panelHandlerSpec);
    PyObject *handlerBase = reinterpret_cast<PyObject *>(panelHandlerType);
    acceptableHandlerType = makeType(acceptableSpec, handlerBase);
    customHandlerType = makeType(customSpec, handlerBase);
    addType(module, "ActiveToolPanelHandlerBase", panelHandlerType);
    addType(module, "AcceptableToolPanelHandler", acceptableHandlerType);
    addType(module, "CustomToolPanelHandler", customHandlerType);
    addType(module, "ShadowCoordFormatter", makeType(formatterSpec));
}
