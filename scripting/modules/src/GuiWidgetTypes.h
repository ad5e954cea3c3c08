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
    if (object->property(Kept).toBool())
        return;
    object->setProperty(Kept, true);
    Py_INCREF(script);
    QObject::connect(object, &QObject::destroyed, [script] {
        if (!Py_IsInitialized())
            return;
        const PyGILState_STATE state = PyGILState_Ensure();
        Py_DECREF(script);
        PyGILState_Release(state);
    });
}

PyObject *menuBarAddButton(PyObject *self, PyObject *args, PyObject *keywords)
{
    return guarded([&] {
        static const char *names[] = {"action",    "toolFactory", "tabId",      "tabName", "groupId",
                                      "groupName", "observerId",  "size",       nullptr};
        PyObject *action = nullptr;
        PyObject *factory = nullptr;
        PyObject *texts[5] = {};
        int size = 1;
        if (!PyArg_ParseTupleAndKeywords(args, keywords, "OOUUUUU|i", const_cast<char **>(names), &action, &factory,
                                         &texts[0], &texts[1], &texts[2], &texts[3], &texts[4], &size))
            throw PythonError();
        if (factory != Py_None) {
            PyErr_SetString(PyExc_TypeError, "toolFactory: map-tool buttons are not available, pass None");
            throw PythonError();
        }
        QAction *qAction = actionOf(action);
        held<MenuBarHolder>(self)->add_button(qAction, nullptr, toQString(texts[0]), toQString(texts[1]),
                                              toQString(texts[2]), toQString(texts[3]), toQString(texts[4]), size);
        if (qAction)
            keepScriptObject(qAction, action);
        Py_RETURN_NONE;
    });
}

template <void (pygui::ShadowMenuBar::*Operation)(QAction *)>
PyObject *menuBarWithAction(PyObject *self, PyObject *action)
{
    return guarded([&] {
        (held<MenuBarHolder>(self).get()->*Operation)(actionOf(action));
        Py_RETURN_NONE;
    });
}

PyObject *fromTextMap(const QMap<QString, QString> &map)
{
    Ref result(checked(PyDict_New()));
    for (auto it = map.begin(); it != map.end(); ++it) {
        Ref key(fromQString(it.key()));
        Ref value(fromQString(it.value()));
        if (PyDict_SetItem(result.get(), key.get(), value.get()) < 0)
            throw PythonError();
    }
    return result.release();
}

template <QMap<QString, QString> (*Names)()>
PyObject *menuBarNames(PyObject *, PyObject *)
{
    return guarded([&] { return fromTextMap(Names()); });
}

PyMethodDef menuBarMethods[] = {
    {"add_button", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(menuBarAddButton)),
     METH_VARARGS | METH_KEYWORDS,
     "add_button(action, toolFactory, tabId, tabName, groupId, groupName, observerId, size=1): the action as a "
     "button of the application, in the ribbon tab and group when tabId is given, enabled while the named state "
     "value is true."},
    {"remove", menuBarWithAction<&pygui::ShadowMenuBar::remove>, METH_O,
     "remove(action): the button and its placements go; the action is deleted at the next event-loop turn."},
    {"removeSystem", menuBarWithAction<&pygui::ShadowMenuBar::removeSystem>, METH_O,
     "removeSystem(action): withdraws the ribbon placements added for an application action."},
    {"tabs", menuBarNames<&pygui::ShadowMenuBar::tabs>, METH_NOARGS | METH_STATIC,
     "The ribbon's known tabs: id to shown name."},
    {"groups", menuBarNames<&pygui::ShadowMenuBar::groups>, METH_NOARGS | METH_STATIC,
     "The ribbon's known groups: id to shown name."},
    {nullptr, nullptr, 0, nullptr}};

PyType_Slot menuBarSlots[] = {{Py_tp_new, reinterpret_cast<void *>(menuBarNew)},
                              {Py_tp_dealloc, reinterpret_cast<void *>(deallocHolder<MenuBarHolder>)},
                              {Py_tp_methods, menuBarMethods},
                              {0, nullptr}};
PyType_Spec menuBarSpec = {"vantro.qel_gui.ShadowMenuBar", sizeof(Holder<MenuBarHolder>), 0, Py_TPFLAGS_DEFAULT,
                           menuBarSlots};

// ---- ShadowWidgetContainer

PyObject *containerNew(PyTypeObject *type, PyObject *args, PyObject *)
{
    return guarded([&] {
        PyObject *widget = nullptr;
        PyObject *dialog = nullptr;
        if (!PyArg_ParseTuple(args, "OO", &widget, &dialog))
            throw PythonError();
        pygui::ShadowWidgetContainer(static_cast<QWidget *>(toQtObject(widget)),
                                     static_cast<QDialog *>(toQtObject(dialog)));
        return checked(type->tp_alloc(type, 0));
    });
}

PyType_Slot containerSlots[] = {{Py_tp_new, reinterpret_cast<void *>(containerNew)}, {0, nullptr}};
PyType_Spec containerSpec = {"vantro.qel_gui.ShadowWidgetContainer", sizeof(PyObject), 0, Py_TPFLAGS_DEFAULT,
                             containerSlots};

// ---- ShadowListWindowWidget

// The widget is the wrapper's until a script puts it into a window of its own.
template <class W>
void deallocWidget(PyObject *self)
{
    if (W *widget = held<QPointer<W>>(self).data(); widget && !widget->parent())
        delete widget;
    deallocHolder<QPointer<W>>(self);
}

template <class W>
W &widgetHeld(PyObject *self, const char *typeName)
{
    W *widget = held<QPointer<W>>(self).data();
    if (!widget)
        throw std::runtime_error(std::string("Internal object of type '") + typeName + "' does not exist");
    return *widget;
}

PyObject *windowListNew(PyTypeObject *type, PyObject *args, PyObject *)
{
    return guarded([&] {
        PyObject *gui = nullptr;
        if (!PyArg_ParseTuple(args, "O", &gui))
            throw PythonError();
        return makeHolder(type, QPointer<pygui::ShadowListWindowWidget>(new pygui::ShadowListWindowWidget(&guiOf(gui))));
    });
}

pygui::ShadowListWindowWidget &windowListOf(PyObject *self)
{
    return widgetHeld<pygui::ShadowListWindowWidget>(self, "norvia::python::gui::ShadowListWindowWidget");
}

PyObject *windowListWidget(PyObject *self, PyObject *)
{
    return guarded([&] { return fromQtObject(&windowListOf(self), "PySide2.QtWidgets", "QListView"); });
}

// The chosen window's widget (PySide2), once per choice.
PyObject *windowListSelectionChanged(PyObject *self, void *)
{
    return guarded([&] {
        using List = pygui::ShadowListWindowWidget;
        return makeSignal([watched = QPointer<List>(&windowListOf(self))](Handler handler) {
            if (!watched)
                return QMetaObject::Connection();
            return QObject::connect(watched.data(), &List::selectionChanged, watched.data(), [handler](QWidget *widget) {
                handler([widget] {
                    Ref chosen(fromQtObject(widget, "PySide2.QtWidgets", "QWidget"));
                    return checked(PyTuple_Pack(1, chosen.get()));
                });
            });
        });
    });
}

PyMethodDef windowListMethods[] = {
    {"widget", windowListWidget, METH_NOARGS, "The list (a PySide2 QListView) of the document windows."},
    {nullptr, nullptr, 0, nullptr}};
PyGetSetDef windowListSignals[] = {
    {"selectionChanged", windowListSelectionChanged, nullptr, "The widget of the chosen window.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr}};
PyType_Slot windowListSlots[] = {
    {Py_tp_new, reinterpret_cast<void *>(windowListNew)},
    {Py_tp_dealloc, reinterpret_cast<void *>(deallocWidget<pygui::ShadowListWindowWidget>)},
    {Py_tp_methods, windowListMethods},
    {Py_tp_getset, windowListSignals},
    {0, nullptr}};
PyType_Spec windowListSpec = {"vantro.qel_gui.ShadowListWindowWidget",
                              sizeof(Holder<QPointer<pygui::ShadowListWindowWidget>>), 0, Py_TPFLAGS_DEFAULT,
                              windowListSlots};

// ---- ShadowDataCatalogWidget

using CatalogWidgetHolder = std::unique_ptr<pygui::ShadowDataCatalogWidget>;
PyTypeObject *catalogWidgetType = nullptr;

PyObject *catalogWidgetMake(PyTypeObject *type, PyObject *gui)
{
    return makeHolder(type, std::make_unique<pygui::ShadowDataCatalogWidget>(&guiOf(gui)));
}

PyObject *catalogWidgetNew(PyTypeObject *type, PyObject *args, PyObject *)
{
    return guarded([&] {
        PyObject *gui = nullptr;
        if (!PyArg_ParseTuple(args, "O", &gui))
            throw PythonError();
        return catalogWidgetMake(type, gui);
    });
}

PyObject *catalogWidgetCreate(PyObject *, PyObject *gui)
{
    return guarded([&] { return catalogWidgetMake(catalogWidgetType, gui); });
}

PyObject *catalogWidgetWidget(PyObject *self, PyObject *)
{
    return guarded([&] { return fromQtObject(held<CatalogWidgetHolder>(self)->widget(), "PySide2.QtWidgets", "QWidget"); });
}

PyObject *catalogWidgetList(PyObject *self, PyObject *)
{
    return guarded([&] {
        return fromQtObject(held<CatalogWidgetHolder>(self)->listWidget(), "PySide2.QtWidgets", "QListView");
    });
}

PyObject *catalogWidgetSelected(PyObject *self, PyObject *)
{
    return guarded([&] {
        const auto objects = held<CatalogWidgetHolder>(self)->dataObjectsSelected();
        Ref result(checked(PyList_New(objects.size())));
        for (int i = 0; i < objects.size(); ++i)
            PyList_SET_ITEM(result.get(), i, dpApi().wrapDataObject(objects[i]));
        return result.release();
    });
}

PyObject *catalogWidgetSelectionChanged(PyObject *self, void *)
{
    return guarded([&] {
        return makeSignal(plainSignal(held<CatalogWidgetHolder>(self).get(),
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
PyType_Slot catalogWidgetSlots[] = {{Py_tp_new, reinterpret_cast<void *>(catalogWidgetNew)},
                                    {Py_tp_dealloc, reinterpret_cast<void *>(deallocHolder<CatalogWidgetHolder>)},
                                    {Py_tp_methods, catalogWidgetMethods},
                                    {Py_tp_getset, catalogWidgetSignals},
                                    {0, nullptr}};
PyType_Spec catalogWidgetSpec = {"vantro.qel_gui.ShadowDataCatalogWidget", sizeof(Holder<CatalogWidgetHolder>), 0,
                                 Py_TPFLAGS_DEFAULT, catalogWidgetSlots};

// ---- ShadowProgressSpecification, ShadowProgressElementFactory

PyTypeObject *progressSpecType = nullptr;

PyObject *progressSpecNew(PyTypeObject *type, PyObject *, PyObject *)
{
    return guarded([&] { return makeHolder(type, pygui::ShadowProgressSpecification()); });
}

template <QString pygui::ShadowProgressSpecification::*Field>
PyObject *progressSpecText(PyObject *self, void *)
{
    return guarded([&] { return fromQString(held<pygui::ShadowProgressSpecification>(self).*Field); });
}

template <QString pygui::ShadowProgressSpecification::*Field>
int progressSpecSetText(PyObject *self, PyObject *value, void *)
{
    if (!value || !PyUnicode_Check(value)) {
        PyErr_SetString(PyExc_TypeError, "Expected a string");
        return -1;
    }
    try {
        held<pygui::ShadowProgressSpecification>(self).*Field = toQString(value);
    } catch (const PythonError &) {
        return -1;
    }
    return 0;
}

PyObject *progressSpecFlags(PyObject *self, void *)
{
    return PyLong_FromLong(held<pygui::ShadowProgressSpecification>(self).flags);
}

int progressSpecSetFlags(PyObject *self, PyObject *value, void *)
{
    const long flags = value ? PyLong_AsLong(value) : -1;
    if (PyErr_Occurred() || !value) {
        if (!PyErr_Occurred())
            PyErr_SetString(PyExc_TypeError, "Expected an integer");
        return -1;
    }
    held<pygui::ShadowProgressSpecification>(self).flags = int(flags);
    return 0;
}

PyGetSetDef progressSpecFields[] = {
    {"description", progressSpecText<&pygui::ShadowProgressSpecification::description>,
     progressSpecSetText<&pygui::ShadowProgressSpecification::description>, "The dialog's line of text.", nullptr},
    {"window_title", progressSpecText<&pygui::ShadowProgressSpecification::window_title>,
     progressSpecSetText<&pygui::ShadowProgressSpecification::window_title>, "The dialog's title.", nullptr},
    {"flags", progressSpecFlags, progressSpecSetFlags, "2: no Cancel button.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr}};
PyType_Slot progressSpecSlots[] = {
    {Py_tp_new, reinterpret_cast<void *>(progressSpecNew)},
    {Py_tp_dealloc, reinterpret_cast<void *>(deallocHolder<pygui::ShadowProgressSpecification>)},
    {Py_tp_getset, progressSpecFields},
    {0, nullptr}};
PyType_Spec progressSpecSpec = {"vantro.qel_gui.ShadowProgressSpecification",
                                sizeof(Holder<pygui::ShadowProgressSpecification>), 0, Py_TPFLAGS_DEFAULT,
                                progressSpecSlots};

PyObject *progressFactoryNew(PyTypeObject *type, PyObject *, PyObject *) { return checked(type->tp_alloc(type, 0)); }

PyObject *progressFactoryMakeDialog(PyObject *, PyObject *args)
{
    return guarded([&] {
        PyObject *task = nullptr;
        PyObject *spec = nullptr;
        if (!PyArg_ParseTuple(args, "OO", &task, &spec))
            throw PythonError();
        if (!PyObject_TypeCheck(task, moduleType("vantro.qel_core_core", "ShadowTask"))) {
            PyErr_Format(PyExc_TypeError, "Expected a ShadowTask, got %s", Py_TYPE(task)->tp_name);
            throw PythonError();
        }
        if (!PyObject_TypeCheck(spec, progressSpecType)) {
            PyErr_Format(PyExc_TypeError, "Expected a ShadowProgressSpecification, got %s", Py_TYPE(spec)->tp_name);
            throw PythonError();
        }
        QDialog *dialog = pygui::ShadowProgressElementFactory::make_dialog_for_task(
            &tasks::taskOf(task), held<pygui::ShadowProgressSpecification>(spec));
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

void addWidgetTypes(PyObject *module)
{
    addType(module, "ShadowMenuBar", makeType(menuBarSpec));
    addType(module, "ShadowWidgetContainer", makeType(containerSpec));
    addType(module, "ShadowListWindowWidget", makeType(windowListSpec));
    catalogWidgetType = makeType(catalogWidgetSpec);
    addType(module, "ShadowDataCatalogWidget", catalogWidgetType);
    progressSpecType = makeType(progressSpecSpec);
    addType(module, "ShadowProgressSpecification", progressSpecType);
    addType(module, "ShadowProgressElementFactory", makeType(progressFactorySpec));
}
