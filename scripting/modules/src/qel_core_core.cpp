// vantro.qel_core_core: the application's Core and the input and output service.

#include "CoreObject.h"
#include "DpApi.h"
#include "TaskTypes.h"
#include "ObserverTypes.h"

#include <norvia/Core.h>
#include <norvia/Render.h>
#include <norvia/core/DefaultKeys.h>
#include <norvia/utils/Exceptions.h>
#include <norvia/python/core/ShadowIO.h>
#include <norvia/python/core/ShadowFloatFormatter.h>
#include <norvia/python/core/ShadowSettings.h>
#include <norvia/python/core/dp/ShadowTabFile.h>

#include <QMetaEnum>

#include <QJsonDocument>
#include <QPointer>

using norvia::python::core::ShadowIO;
using norvia::python::ShadowInformation;
using norvia::python::core::ShadowFloatFormatter;
using norvia::python::core::ShadowSettings;
using norvia::python::core::dp::ShadowTabFile;

namespace vantro {

namespace {

// Exposes the program's core services to Python: data input and output, settings, number
// formatting, version queries and TAB files. A script gets its Core from _running_core and passes
// it to the constructors of ShadowIO and ShadowTabFile, which take the pointer out of its
// QPointer; settings, formatter and version calls are static and need no Core. Arguments are
// converted to Qt or program types, the call is made, and the result is converted back. The module
// init makes the Core type first, since Render derives from it and the constructors check against
// it.
PyTypeObject *coreType = nullptr;
PyTypeObject *renderType = nullptr;
PyTypeObject *ioType = nullptr;

// The Python object owns io: ioNew allocates it and ioDealloc deletes it.
struct IOObject
{
    PyObject_HEAD
    ShadowIO *io;
};

void coreDealloc(PyObject *self)
{
    // Frees the QPointer only, not the application's Core it points to, so a script may drop its
    // Core object at will.
    delete reinterpret_cast<CoreObject *>(self)->core;
    // The type is read before tp_free, which releases the memory of self. Its reference is dropped
    // last, because an instance of a heap type holds one on its type and tp_free is still reached
    // through it.
    PyTypeObject *type = Py_TYPE(self);
    type->tp_free(self);
    Py_DECREF(type);
}

// The program's own Python host starts the interpreter; a script cannot start another.
PyObject *coreInitPython(PyObject *, PyObject *)
{
    // The return type is spelled out because the body only throws; without it the lambda would be
    // deduced as returning void, not a PyObject pointer.
    return guarded([]() -> PyObject * {
        throw norvia::err::NotImplementedOperation(
            QStringLiteral("Core.initPython: scripts run in the interpreter the program or Python started"));
    });
}

PyMethodDef coreMethods[] = {
    {"initPython", coreInitPython, METH_NOARGS, "The embedding host's start of Python; scripts cannot call it."},
    {nullptr, nullptr, 0, nullptr}};

PyType_Slot coreSlots[] = {{Py_tp_dealloc, reinterpret_cast<void *>(coreDealloc)},
                           {Py_tp_methods, coreMethods},
                           {0, nullptr}};
// BASETYPE lets this type be derived from, which the Render type needs.
PyType_Spec coreSpec = {"vantro.qel_core_core.Core", sizeof(CoreObject), 0, Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE,
                        coreSlots};

// The application's Core as the service that makes layers for data objects.
PyType_Slot renderSlots[] = {{0, nullptr}};
// Same size as Core and no slots of its own: instances have the CoreObject layout, and methods and
// the release of the QPointer come from the base type.
PyType_Spec renderSpec = {"vantro.qel_core_core.Render", sizeof(CoreObject), 0, Py_TPFLAGS_DEFAULT, renderSlots};

ShadowIO &ioOf(PyObject *self)
{
    return *reinterpret_cast<IOObject *>(self)->io;
}

PyObject *ioNew(PyTypeObject *type, PyObject *args, PyObject *)
{
    PyObject *core = nullptr;
    // O! accepts coreType and types derived from it, so a Render object passes as well; anything
    // else raises TypeError. The parse stands outside guarded, so its failure is returned directly
    // as nullptr with the exception already set.
    if (!PyArg_ParseTuple(args, "O!", coreType, &core))
        return nullptr;
    return guarded([&] {
        // tp_alloc returns zeroed memory, so io is null until the next line sets it.
        auto *object = reinterpret_cast<IOObject *>(checked(type->tp_alloc(type, 0)));
        // data() gives the bare Core pointer, or null once that Core has been destroyed. The new
        // object takes no reference to the Python Core, so the script may let that go.
        object->io = new ShadowIO(reinterpret_cast<CoreObject *>(core)->core->data());
        return reinterpret_cast<PyObject *>(object);
    });
}

void ioDealloc(PyObject *self)
{
    delete reinterpret_cast<IOObject *>(self)->io;
    PyTypeObject *type = Py_TYPE(self);
    type->tp_free(self);
    Py_DECREF(type);
}

PyObject *ioSetDefaultCatalog(PyObject *self, PyObject *catalog)
{
    return guarded([&] {
        norvia::python::core::dp::ShadowDataCatalog *shadow = dpApi().catalogOf(catalog);
        // A null catalog means that the conversion has failed with a Python exception set, so it
        // is passed on and the default catalog stays as it was.
        if (!shadow)
            throw PythonError();
        ioOf(self).setDefaultCatalog(shadow->inner());
        Py_RETURN_NONE;
    });
}

PyObject *ioOpen(PyObject *self, PyObject *args, PyObject *keywords)
{
    return guarded([&] {
        static const char *names[] = {"definition", "ignoreNonRegisterRaster", nullptr};
        PyObject *definition = nullptr;
        int ignore = 0;
        // p takes any Python object by its truth value and stores 0 or 1; without the argument
        // ignore stays 0, which is False.
        if (!PyArg_ParseTupleAndKeywords(args, keywords, "O|p", const_cast<char **>(names), &definition, &ignore))
            throw PythonError();
        // The definition is converted before the service is called, so one that cannot be
        // converted opens nothing.
        const QJsonObject json = jsonOf(definition);
        return dpApi().wrapDataObject(ioOf(self).open(json, ignore != 0));
    });
}

PyObject *ioOpenfile(PyObject *self, PyObject *args, PyObject *keywords)
{
    return guarded([&] {
        static const char *names[] = {"filepath", "dataobject", "provider", nullptr};
        const char *path = nullptr;
        const char *object = "";
        const char *provider = "";
        // s yields UTF-8 text that belongs to the Python strings and lives as long as the
        // arguments do; QString::fromUtf8 copies it below. None is refused with TypeError, so a
        // caller must leave out an optional name instead.
        if (!PyArg_ParseTupleAndKeywords(args, keywords, "s|ss", const_cast<char **>(names), &path, &object, &provider))
            throw PythonError();
        const DpApi &api = dpApi();
        return api.wrapDataObject(
            ioOf(self).openfile(QString::fromUtf8(path), QString::fromUtf8(object), QString::fromUtf8(provider)));
    });
}

PyObject *ioCreate(PyObject *self, PyObject *definition)
{
    return guarded([&] {
        const QJsonObject json = jsonOf(definition);
        return dpApi().wrapDataObject(ioOf(self).create(json));
    });
}

PyObject *ioReadContents(PyObject *self, PyObject *definition)
{
    return guarded([&] {
        const QJsonObject json = jsonOf(definition);
        return fromStringList(ioOf(self).read_contents(json));
    });
}

PyObject *ioProviders(PyObject *self, PyObject *)
{
    return guarded([&] { return fromStringList(ioOf(self).providers()); });
}

PyObject *ioProvidersInfo(PyObject *self, PyObject *)
{
    return guarded([&] {
        // The map is kept in a local so that both iterators belong to the same object. QMap runs
        // in key order and a Python dict keeps insertion order, so scripts see the providers
        // sorted by id.
        const QMap<QString, QString> info = ioOf(self).providersInfo();
        Ref result(checked(PyDict_New()));
        for (auto it = info.begin(); it != info.end(); ++it) {
            Ref key(fromQString(it.key()));
            Ref value(fromQString(it.value()));
            // PyDict_SetItem takes its own references, so key and value still release theirs at
            // the end of each turn.
            if (PyDict_SetItem(result.get(), key.get(), value.get()) < 0)
                throw PythonError();
        }
        return result.release();
    });
}

PyObject *ioCurrentSqlDialect(PyObject *self, PyObject *)
{
    return guarded([&] { return fromQString(ioOf(self).currentSqlDialect()); });
}

PyMethodDef ioMethods[] = {
    {"setDefaultCatalog", ioSetDefaultCatalog, METH_O, "The catalog that what is opened joins."},
    {"open", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(ioOpen)), METH_VARARGS | METH_KEYWORDS,
     "open(definition, ignoreNonRegisterRaster=False): the data object of a definition, None when nothing opened."},
    {"create", ioCreate, METH_O,
     "create({\"src\": path, \"provider\": id, \"schema\": {\"properties\": [[name, type], ...], "
     "\"coordsystem\": clause}}): a new table, in the default catalog."},
    {"openfile", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(ioOpenfile)),
     METH_VARARGS | METH_KEYWORDS, "openfile(filepath, dataobject='', provider=''): the data object of a file."},
    {"read_contents", ioReadContents, METH_O, "The names of the objects of a definition's source."},
    {"providers", ioProviders, METH_NOARGS, "The ids of the data providers."},
    {"providersInfo", ioProvidersInfo, METH_NOARGS, "Each provider's id with its description."},
    {"currentSqlDialect", ioCurrentSqlDialect, METH_NOARGS, "The dialect of the scripting queries."},
    {nullptr, nullptr, 0, nullptr}};

PyType_Slot ioSlots[] = {{Py_tp_new, reinterpret_cast<void *>(ioNew)},
                         {Py_tp_dealloc, reinterpret_cast<void *>(ioDealloc)},
                         {Py_tp_methods, ioMethods},
                         {0, nullptr}};
PyType_Spec ioSpec = {"vantro.qel_core_core.ShadowIO", sizeof(IOObject), 0, Py_TPFLAGS_DEFAULT, ioSlots};

// ---- ShadowSettings

ShadowSettings::Key keyOf(PyObject *key)
{
    // PyLong_AsLong returns -1 both for the number -1 and for a failure, and only PyErr_Occurred
    // tells them apart. A real -1 goes on to the range check and raises ValueError "No setting has
    // the key -1".
    const long value = PyLong_AsLong(key);
    if (value == -1 && PyErr_Occurred())
        throw PythonError();
    // Valid keys run from 0 to SettingsCount - 1; the count itself is refused. The check must come
    // before the cast, which would accept any number. IntEnum members pass as well, since they are
    // ints.
    if (value < 0 || value >= norvia::DefaultSettingsList::SettingsCount) {
        PyErr_Format(PyExc_ValueError, "No setting has the key %ld", value);
        throw PythonError();
    }
    return ShadowSettings::Key(value);
}

PyObject *settingsValue(PyObject *, PyObject *key)
{
    return guarded([&] { return fromVariant(ShadowSettings::value(keyOf(key))); });
}

PyObject *settingsDefaultValue(PyObject *, PyObject *key)
{
    return guarded([&] { return fromVariant(ShadowSettings::defaultValue(keyOf(key))); });
}

PyObject *settingsSetValue(PyObject *, PyObject *args)
{
    return guarded([&] {
        PyObject *key = nullptr;
        PyObject *value = nullptr;
        if (!PyArg_ParseTuple(args, "OO", &key, &value))
            throw PythonError();
        // The key is checked before the value is converted, so a bad key is reported first and
        // nothing is stored.
        const ShadowSettings::Key typed = keyOf(key);
        ShadowSettings::setValue(typed, toVariant(value));
        Py_RETURN_NONE;
    });
}

PyMethodDef settingsMethods[] = {
    {"value", settingsValue, METH_O | METH_STATIC, "The value of a setting (DefaultSettingsList.Key)."},
    {"defaultValue", settingsDefaultValue, METH_O | METH_STATIC, "The default value of a setting."},
    {"setValue", settingsSetValue, METH_VARARGS | METH_STATIC, "setValue(key, value): stores a setting."},
    {nullptr, nullptr, 0, nullptr}};

PyType_Slot settingsSlots[] = {{Py_tp_methods, settingsMethods}, {0, nullptr}};
// Only static functions are offered, so calling the type to make an instance raises TypeError.
PyType_Spec settingsSpec = {"vantro.qel_core_core.ShadowSettings", sizeof(PyObject), 0,
                            Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION, settingsSlots};

// ---- ShadowTabFile

struct TabFileObject
{
    PyObject_HEAD
    ShadowTabFile *tabFile;
};

PyObject *tabFileNew(PyTypeObject *type, PyObject *args, PyObject *)
{
    PyObject *core = nullptr;
    if (!PyArg_ParseTuple(args, "O!", coreType, &core))
        return nullptr;
    return guarded([&] {
        auto *object = reinterpret_cast<TabFileObject *>(checked(type->tp_alloc(type, 0)));
        // As in ioNew, the Core pointer is read once, here; a Core destroyed beforehand gives
        // null.
        object->tabFile = new ShadowTabFile(reinterpret_cast<CoreObject *>(core)->core->data());
        return reinterpret_cast<PyObject *>(object);
    });
}

void tabFileDealloc(PyObject *self)
{
    delete reinterpret_cast<TabFileObject *>(self)->tabFile;
    PyTypeObject *type = Py_TYPE(self);
    type->tp_free(self);
    Py_DECREF(type);
}

const ShadowTabFile &tabFileOf(PyObject *self)
{
    return *reinterpret_cast<TabFileObject *>(self)->tabFile;
}

// A path, or what answers absoluteFilePath() as PySide2's QFileInfo does.
QFileInfo fileInfoOf(PyObject *file)
{
    // Text is taken as a path directly. Other objects are asked for their absolute path, and the
    // answer must be text too, since any class may define a method of that name.
    if (PyUnicode_Check(file))
        return QFileInfo(toQString(file));
    Ref path(checked(PyObject_CallMethod(file, "absoluteFilePath", nullptr)));
    if (!PyUnicode_Check(path.get())) {
        PyErr_SetString(PyExc_TypeError, "Expected a path or a QFileInfo");
        throw PythonError();
    }
    return QFileInfo(toQString(path.get()));
}

PyObject *tabFileGenerate(PyObject *self, PyObject *args)
{
    return guarded([&] {
        PyObject *object = nullptr;
        PyObject *file = nullptr;
        if (!PyArg_ParseTuple(args, "OO", &object, &file))
            throw PythonError();
        // The data object is converted before the file, so when both arguments are wrong the error
        // is about the object.
        const auto dataObject = dpApi().dataObjectOf(object);
        // A False result means that no file was written; bad arguments raise an exception instead.
        return PyBool_FromLong(tabFileOf(self).generateTab(dataObject, fileInfoOf(file)));
    });
}

PyObject *tabFileSuggest(PyObject *self, PyObject *object)
{
    return guarded([&] { return fromQString(tabFileOf(self).suggestTabName(dpApi().dataObjectOf(object))); });
}

PyMethodDef tabFileMethods[] = {
    {"generateTab", tabFileGenerate, METH_VARARGS,
     "generateTab(dataObject, fi_out): whether a TAB file describing the object was written."},
    {"suggestTabName", tabFileSuggest, METH_O, "The TAB file name proposed for a data object."},
    {nullptr, nullptr, 0, nullptr}};

PyType_Slot tabFileSlots[] = {{Py_tp_new, reinterpret_cast<void *>(tabFileNew)},
                              {Py_tp_dealloc, reinterpret_cast<void *>(tabFileDealloc)},
                              {Py_tp_methods, tabFileMethods},
                              {0, nullptr}};
PyType_Spec tabFileSpec = {"vantro.qel_core_core.ShadowTabFile", sizeof(TabFileObject), 0, Py_TPFLAGS_DEFAULT,
                           tabFileSlots};

// ---- ShadowFloatFormatter and ShadowInformation

// A locale by name ("ru_RU"); the application's default without one.
QLocale localeOf(const char *name)
{
    // The null test comes first, because a script that leaves the locale out leaves the pointer
    // null; an empty name is treated the same way. A name that Qt cannot match gives the C locale,
    // not an error.
    return name && *name ? QLocale(QString::fromUtf8(name)) : QLocale();
}

PyObject *formatterLocalized(PyObject *, PyObject *args)
{
    double value = 0;
    const char *locale = nullptr;
    // The locale pointer refers to text inside args, which outlives the call, so it can be used in
    // the lambda without a copy.
    if (!PyArg_ParseTuple(args, "d|s", &value, &locale))
        return nullptr;
    return guarded([&] { return fromQString(ShadowFloatFormatter::toLocalizedString(value, localeOf(locale))); });
}

PyObject *formatterLocalizedRound(PyObject *, PyObject *args)
{
    double value = 0;
    int precision = 0;
    const char *locale = nullptr;
    if (!PyArg_ParseTuple(args, "di|s", &value, &precision, &locale))
        return nullptr;
    return guarded(
        [&] { return fromQString(ShadowFloatFormatter::toLocalizedStringRound(value, precision, localeOf(locale))); });
}

PyObject *formatterToStr(PyObject *, PyObject *args)
{
    double value = 0;
    int delimiters = 0;
    int precision = 0;
    // All three arguments are required, in this order: float_to_str(1234.5, True, 2) gives
    // delimiters 1, passed on as true, and precision 2.
    if (!PyArg_ParseTuple(args, "dpi", &value, &delimiters, &precision))
        return nullptr;
    return guarded([&] { return fromQString(ShadowFloatFormatter::float_to_str(value, delimiters != 0, precision)); });
}

// One body for the four rounding functions, chosen by the template argument. A function put here
// must not throw, since the call is not wrapped in guarded.
template <double (*Round)(double, int)>
PyObject *formatterRound(PyObject *, PyObject *args)
{
    double value = 0;
    int precision = 0;
    if (!PyArg_ParseTuple(args, "di", &value, &precision))
        return nullptr;
    return PyFloat_FromDouble(Round(value, precision));
}

PyMethodDef formatterMethods[] = {
    {"to_localized_string", formatterLocalized, METH_VARARGS | METH_STATIC,
     "to_localized_string(value, locale=''): the value's text in a locale (by name)."},
    {"to_localized_string_round", formatterLocalizedRound, METH_VARARGS | METH_STATIC,
     "to_localized_string_round(value, precision, locale=''): the rounded value's text."},
    {"float_to_str", formatterToStr, METH_VARARGS | METH_STATIC,
     "float_to_str(value, use_delimeter, precision): the system's or the C locale's text."},
    {"float_round", formatterRound<&ShadowFloatFormatter::float_round>, METH_VARARGS | METH_STATIC, "Rounded."},
    {"float_floor", formatterRound<&ShadowFloatFormatter::float_floor>, METH_VARARGS | METH_STATIC, "Rounded down."},
    {"float_ceil", formatterRound<&ShadowFloatFormatter::float_ceil>, METH_VARARGS | METH_STATIC, "Rounded up."},
    {"float_round_signific", formatterRound<&ShadowFloatFormatter::float_round_signific>,
     METH_VARARGS | METH_STATIC, "Rounded to significant digits."},
    {nullptr, nullptr, 0, nullptr}};

// Accepts and ignores any arguments, as an instance holds no data; the functions can be called on
// it or on the type.
PyObject *formatterNew(PyTypeObject *type, PyObject *, PyObject *)
{
    return type->tp_alloc(type, 0);
}

PyType_Slot formatterSlots[] = {{Py_tp_new, reinterpret_cast<void *>(formatterNew)},
                                {Py_tp_methods, formatterMethods},
                                {0, nullptr}};
PyType_Spec formatterSpec = {"vantro.qel_core_core.ShadowFloatFormatter", sizeof(PyObject), 0, Py_TPFLAGS_DEFAULT,
                             formatterSlots};

PyObject *informationCurrent(PyObject *, PyObject *)
{
    return PyLong_FromLong(ShadowInformation::currentVersion());
}

PyObject *informationCurrentString(PyObject *, PyObject *)
{
    return guarded([] { return fromQString(ShadowInformation::currentVersionString()); });
}

PyObject *informationCompare(PyObject *, PyObject *args)
{
    int major = 0;
    int minor = 0;
    int patch = 0;
    if (!PyArg_ParseTuple(args, "iii", &major, &minor, &patch))
        return nullptr;
    // Needs no Core object: the three numbers are compared with a version that ShadowInformation
    // knows by itself.
    return PyLong_FromLong(ShadowInformation::compareVersion(major, minor, patch));
}

PyMethodDef informationMethods[] = {
    {"currentVersion", informationCurrent, METH_NOARGS | METH_STATIC, "The scripting interface's packed version."},
    {"currentVersionString", informationCurrentString, METH_NOARGS | METH_STATIC, "The version as text."},
    {"compareVersion", informationCompare, METH_VARARGS | METH_STATIC,
     "compareVersion(major, minor, patch): 1, 0 or -1 against this version."},
    {nullptr, nullptr, 0, nullptr}};

PyType_Slot informationSlots[] = {{Py_tp_methods, informationMethods}, {0, nullptr}};
PyType_Spec informationSpec = {"vantro.qel_core_core.ShadowInformation", sizeof(PyObject), 0,
                               Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION, informationSlots};

// A class `className` whose Key is the enumeration's names and numbers as
// an IntEnum, with the functions of `methods` (may be null) beside it.
PyObject *keyClass(const QMetaEnum &keys, const char *className, PyMethodDef *methods = nullptr)
{
    // Collects (name, number) pairs in the order of the enumeration, the form in which IntEnum
    // accepts its members. If two names share a number, the later one becomes an alias of the
    // earlier.
    Ref members(checked(PyList_New(0)));
    for (int i = 0; i < keys.keyCount(); ++i) {
        Ref member(checked(Py_BuildValue("(si)", keys.key(i), keys.value(i))));
        if (PyList_Append(members.get(), member.get()) < 0)
            throw PythonError();
    }
    Ref enumModule(checked(PyImport_ImportModule("enum")));
    Ref key(checked(PyObject_CallMethod(enumModule.get(), "IntEnum", "sO", "Key", members.get())));
    // For "DefaultSettingsList" the qualified name becomes "DefaultSettingsList.Key". The enum is
    // built by a call and not by a class statement, so it does not learn by itself where it is
    // nested.
    nameClass(key.get(), QStringLiteral("%1.Key").arg(QLatin1String(className)), "vantro.qel_core_core");
    // Becomes the body of the outer class. Without __module__, type() would take the module name
    // from whichever Python code is running the import.
    Ref namespaceDict(checked(Py_BuildValue("{sOss}", "Key", key.get(), "__module__", "vantro.qel_core_core")));
    for (PyMethodDef *method = methods; method && method->ml_name; ++method) {
        // Built-in functions do not bind to an instance, so DefaultKeys().names() and
        // DefaultKeys.names() both reach the same function without a self. The table entries must
        // stay alive as long as the class does.
        Ref function(checked(PyCFunction_New(method, nullptr)));
        if (PyDict_SetItemString(namespaceDict.get(), method->ml_name, function.get()) < 0)
            throw PythonError();
    }
    // Calls type(className, (), namespace), the same as a class statement without bases. The
    // caller receives the new reference.
    Ref bases(checked(PyTuple_New(0)));
    return checked(PyObject_CallFunction(reinterpret_cast<PyObject *>(&PyType_Type), "sOO", className, bases.get(),
                                         namespaceDict.get()));
}

// DefaultSettingsList.Key: the keys' names and numbers as an IntEnum.
PyObject *settingsListClass()
{
    // Lets scripts write DefaultSettingsList.Key members where the settings functions expect a
    // number, which keyOf then checks.
    return keyClass(QMetaEnum::fromType<norvia::DefaultSettingsList::Key>(), "DefaultSettingsList");
}

// DefaultKeys().names(): the names of the observed states.
PyObject *defaultKeysNames(PyObject *, PyObject *)
{
    return guarded([] { return fromStringList(norvia::core::DefaultKeys().names()); });
}

PyMethodDef defaultKeysMethods[] = {
    {"names", defaultKeysNames, METH_NOARGS, "The names of the states the application keeps, in key order."},
    {nullptr, nullptr, 0, nullptr}};

// The running application's Core, for vantro.core().
PyObject *runningCore(PyObject *, PyObject *)
{
    return guarded([&] {
        auto *core = static_cast<norvia::Core *>(norvia_pendrel_core());
        // Without a running application there is no Core to wrap, and the script gets an exception
        // instead of an empty object.
        if (!core)
            throw std::runtime_error("Initialized Core not found");
        // The type follows the actual class of the Core: one that is also a norvia::Render gets
        // the Render type, which still passes the constructors' check for a Core.
        PyTypeObject *type = qobject_cast<norvia::Render *>(core) ? renderType : coreType;
        auto *object = reinterpret_cast<CoreObject *>(checked(type->tp_alloc(type, 0)));
        // Each call makes a new Python object with its own QPointer to the same Core. The QPointer
        // turns null when the Core is destroyed, so the object can outlive it.
        object->core = new QPointer<norvia::Core>(core);
        return reinterpret_cast<PyObject *>(object);
    });
}

// A Core object's core; the running application's for None.
norvia::Core *coreOfObject(PyObject *object)
{
    // May return null if no application Core is running; a Core object whose Core has been
    // destroyed gives null as well. Only an object of the wrong type raises an exception, so
    // callers must be ready for null.
    if (object == Py_None)
        return static_cast<norvia::Core *>(norvia_pendrel_core());
    if (!PyObject_TypeCheck(object, coreType)) {
        PyErr_Format(PyExc_TypeError, "Expected a Core, got %s", Py_TYPE(object)->tp_name);
        throw PythonError();
    }
    return reinterpret_cast<CoreObject *>(object)->core->data();
}

PyMethodDef moduleMethods[] = {{"_running_core", runningCore, METH_NOARGS, "The running application's Core."},
                               {nullptr, nullptr, 0, nullptr}};

PyModuleDef moduleDef = {PyModuleDef_HEAD_INIT, "vantro.qel_core_core", "The Core and the input and output service.",
                         -1, moduleMethods, nullptr, nullptr, nullptr, nullptr};

} // namespace

} // namespace vantro

PyMODINIT_FUNC PyInit_qel_core_core()
{
    using namespace vantro;
    // The macro has no result; it reports failure only by leaving PyDateTimeAPI null with an
    // exception set, so the pointer is tested. The datetime macros need it before their first use.
    PyDateTime_IMPORT;
    if (!PyDateTimeAPI)
        return nullptr;
    Ref module(PyModule_Create(&moduleDef));
    if (!module)
        return nullptr;
    coreType = reinterpret_cast<PyTypeObject *>(PyType_FromSpec(&coreSpec));
    ioType = reinterpret_cast<PyTypeObject *>(PyType_FromSpec(&ioSpec));
    if (!coreType || !ioType)
        return nullptr;
    // PyModule_AddObject takes over one reference when it succeeds. The extra one belongs to the
    // global pointer, which stays valid even if a script deletes the name from the module.
    Py_INCREF(coreType);
    Py_INCREF(ioType);
    if (PyModule_AddObject(module.get(), "Core", reinterpret_cast<PyObject *>(coreType)) < 0
        || PyModule_AddObject(module.get(), "ShadowIO", reinterpret_cast<PyObject *>(ioType)) < 0)
        return nullptr;
    try {
        addType(module.get(), "ShadowSettings", makeType(settingsSpec));
        addType(module.get(), "ShadowFloatFormatter", makeType(formatterSpec));
        addType(module.get(), "ShadowInformation", makeType(informationSpec));
        addType(module.get(), "ShadowTabFile", makeType(tabFileSpec));
        tasks::addTaskTypes(module.get());
        // Must come after coreType is made, as that is its base, and is kept in a global because
        // runningCore chooses between the two.
        renderType = makeType(renderSpec, reinterpret_cast<PyObject *>(coreType));
        addType(module.get(), "Render", renderType);
        // coreOfObject is handed over as a function, so the observer types can turn a Core
        // argument into its pointer without knowing coreType.
        observers::addObserverTypes(module.get(), coreOfObject);
        PyObject *list = settingsListClass();
        // The class is kept nowhere else here, so its only reference goes to the module. On
        // failure the reference is not taken and has to be dropped by hand.
        if (PyModule_AddObject(module.get(), "DefaultSettingsList", list) < 0) {
            Py_DECREF(list);
            return nullptr;
        }
        // Unlike the settings list, this class also gets the names() function from
        // defaultKeysMethods beside its Key.
        PyObject *keys =
            keyClass(QMetaEnum::fromType<norvia::core::DefaultKeys::Key>(), "DefaultKeys", defaultKeysMethods);
        if (PyModule_AddObject(module.get(), "DefaultKeys", keys) < 0) {
            Py_DECREF(keys);
            return nullptr;
        }
    } catch (const PythonError &) {
        return nullptr;
    }
    return module.release();
}
