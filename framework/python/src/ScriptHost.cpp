#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <norvia/Logger.h>
#include <norvia/python/ScriptHost.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace norvia::python {

namespace {

class Ref
{
public:
    explicit Ref(PyObject *object = nullptr) : m_object(object) {}
    Ref(const Ref &) = delete;
    Ref &operator=(const Ref &) = delete;
    ~Ref() { Py_XDECREF(m_object); }
    PyObject *get() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }

private:
    PyObject *m_object;
};

QString text(PyObject *object)
{
    Ref string(PyObject_Str(object));
    const char *utf8 = string ? PyUnicode_AsUTF8(string.get()) : nullptr;
    if (!utf8)
        PyErr_Clear();
    return utf8 ? QString::fromUtf8(utf8) : QString();
}

// The pending error with its traceback, as Python prints it; cleared.
QString takeError()
{
    PyObject *type = nullptr;
    PyObject *value = nullptr;
    PyObject *traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    PyErr_NormalizeException(&type, &value, &traceback);
    Ref typeRef(type);
    Ref valueRef(value);
    Ref tracebackRef(traceback);
    if (type && PyErr_GivenExceptionMatches(type, PyExc_SystemExit)) {
        Ref code(value ? PyObject_GetAttrString(value, "code") : nullptr);
        PyErr_Clear();
        if (!code || code.get() == Py_None || (PyLong_Check(code.get()) && PyLong_AsLong(code.get()) == 0))
            return {};
        return QStringLiteral("SystemExit: %1").arg(text(code.get()));
    }
    Ref module(PyImport_ImportModule("traceback"));
    Ref lines(module ? PyObject_CallMethod(module.get(), "format_exception", "OOO", type ? type : Py_None,
                                           value ? value : Py_None, traceback ? traceback : Py_None)
                     : nullptr);
    if (!lines) {
        PyErr_Clear();
        return text(value);
    }
    Ref empty(PyUnicode_FromString(""));
    Ref joined(PyUnicode_Join(empty.get(), lines.get()));
    PyErr_Clear();
    return joined ? text(joined.get()).trimmed() : text(value);
}

void startInterpreter()
{
    if (Py_IsInitialized())
        return;
    PyConfig config;
    PyConfig_InitPythonConfig(&config);
    // The program keeps its own signal handlers.
    config.install_signal_handlers = 0;
    config.parse_argv = 0;
    const PyStatus status = Py_InitializeFromConfig(&config);
    PyConfig_Clear(&config);
    if (PyStatus_Exception(status))
        throw std::runtime_error(std::string("Python did not start: ") + (status.err_msg ? status.err_msg : ""));
    PyObject *path = PySys_GetObject("path");
    Ref folder(PyUnicode_FromString(QDir::toNativeSeparators(ScriptHost::packageFolder()).toUtf8().constData()));
    if (path && folder)
        PyList_Insert(path, 0, folder.get());
}

} // namespace

QString ScriptHost::packageFolder()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../python"));
}

QString ScriptHost::runFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("Cannot read the script %1: %2").arg(path, file.errorString());
    const QByteArray source = file.readAll();
    try {
        startInterpreter();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    const QString absolute = QFileInfo(path).absoluteFilePath();
    LOG_INFO("Running the Python script %s", qPrintable(absolute));
    Ref globals(PyDict_New());
    Ref name(PyUnicode_FromString("__main__"));
    Ref fileName(PyUnicode_FromString(absolute.toUtf8().constData()));
    Ref argv(Py_BuildValue("[O]", fileName.get()));
    if (!globals || !name || !fileName || !argv || PyDict_SetItemString(globals.get(), "__name__", name.get()) < 0
        || PyDict_SetItemString(globals.get(), "__file__", fileName.get()) < 0
        || PyDict_SetItemString(globals.get(), "__builtins__", PyEval_GetBuiltins()) < 0
        || PySys_SetObject("argv", argv.get()) < 0)
        return takeError();
    QString error;
    Ref code(Py_CompileString(source.constData(), absolute.toUtf8().constData(), Py_file_input));
    if (code) {
        Ref result(PyEval_EvalCode(code.get(), globals.get(), globals.get()));
        if (!result)
            error = takeError();
    } else {
        error = takeError();
    }
    // What the script still holds goes now, not at some later script. Its
    // functions the program still calls (a button's handler) import through
    // these globals' builtins, which stay.
    PyDict_Clear(globals.get());
    PyDict_SetItemString(globals.get(), "__builtins__", PyEval_GetBuiltins());
    for (const char *stream : {"stdout", "stderr"})
        if (PyObject *out = PySys_GetObject(stream)) {
            Ref flushed(PyObject_CallMethod(out, "flush", nullptr));
            PyErr_Clear();
        }
    if (!error.isEmpty())
        LOG_ERROR("%s", qPrintable(error));
    return error;
}

} // namespace norvia::python
