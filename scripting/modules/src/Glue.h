#pragma once
// What every module of vantro shares: values between Qt and Python, and the
// one way framework errors reach a script (RuntimeError with the text). A
// module that converts values runs PyDateTime_IMPORT as it starts.

#define PY_SSIZE_T_CLEAN
#include <Python.h>
#include <datetime.h>

#include <norvia/decimal/QDecNumber.h>
#include <norvia/geometry/Geometry.h>
#include <norvia/render/Style.h>
#include <norvia/python/core/geometry/ShadowGeometry.h>
#include <norvia/python/style/ShadowStyle.h>
#include <norvia/serialization/Serializable.h>

#include <QDateTime>
#include <QHash>
#include <QJsonDocument>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <exception>
#include <limits>
#include <memory>
#include <stdexcept>

namespace vantro {

// The interpreter lock for one scope, whichever thread runs it.
class Locked
{
public:
    Locked() : m_state(PyGILState_Ensure()) {}
    Locked(const Locked &) = delete;
    Locked &operator=(const Locked &) = delete;
    ~Locked() { PyGILState_Release(m_state); }

private:
    PyGILState_STATE m_state;
};

// A Python error is already set; the call returns its failure.
struct PythonError
{
};

// Calls the body; a C++ exception becomes the script's RuntimeError.
template <class Body>
PyObject *guarded(Body &&body)
{
    try {
        return body();
    } catch (const PythonError &) {
        return nullptr;
    } catch (const std::exception &e) {
        PyErr_SetString(PyExc_RuntimeError, e.what());
    } catch (...) {
        PyErr_SetString(PyExc_RuntimeError, "An unknown exception was caught");
    }
    return nullptr;
}

// An owned reference, released on scope exit.
class Ref
{
public:
    explicit Ref(PyObject *object = nullptr) : m_object(object) {}
    Ref(const Ref &) = delete;
    Ref &operator=(const Ref &) = delete;
    ~Ref() { Py_XDECREF(m_object); }
    PyObject *get() const { return m_object; }
    PyObject *release()
    {
        PyObject *object = m_object;
        m_object = nullptr;
        return object;
    }
    explicit operator bool() const { return m_object != nullptr; }

private:
    PyObject *m_object;
};

inline PyObject *checked(PyObject *object)
{
    if (!object)
        throw PythonError();
    return object;
}

inline PyObject *fromQString(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    return checked(PyUnicode_FromStringAndSize(utf8.constData(), utf8.size()));
}

inline QString toQString(PyObject *object)
{
    Py_ssize_t size = 0;
    const char *utf8 = PyUnicode_AsUTF8AndSize(object, &size);
    if (!utf8)
        throw PythonError();
    return QString::fromUtf8(utf8, int(size));
}

inline PyObject *fromStringList(const QStringList &list)
{
    Ref result(checked(PyList_New(list.size())));
    for (int i = 0; i < list.size(); ++i)
        PyList_SET_ITEM(result.get(), i, fromQString(list[i]));
    return result.release();
}

// Objects that hold one C++ value on the heap, made and freed with them.
template <class T>
struct Holder
{
    PyObject_HEAD
    T *value;
};

template <class T>
inline void deallocHolder(PyObject *self)
{
    delete reinterpret_cast<Holder<T> *>(self)->value;
    PyTypeObject *type = Py_TYPE(self);
    type->tp_free(self);
    Py_DECREF(type);
}

template <class T>
PyObject *makeHolder(PyTypeObject *type, T value)
{
    auto *object = reinterpret_cast<Holder<T> *>(checked(type->tp_alloc(type, 0)));
    object->value = new T(std::move(value));
    return reinterpret_cast<PyObject *>(object);
}

template <class T>
T &held(PyObject *self)
{
    return *reinterpret_cast<Holder<T> *>(self)->value;
}

inline PyTypeObject *makeType(PyType_Spec &spec, PyObject *base = nullptr)
{
    return reinterpret_cast<PyTypeObject *>(checked(PyType_FromSpecWithBases(&spec, base)));
}

inline void addType(PyObject *module, const char *name, PyTypeObject *type)
{
    Py_INCREF(type);
    if (PyModule_AddObject(module, name, reinterpret_cast<PyObject *>(type)) < 0) {
        Py_DECREF(type);
        throw PythonError();
    }
}


// The numbers of a sequence of n, or of an object's n methods (PySide2's
// QPointF and QRectF); `what` names the expected form in the TypeError.
inline void numbersOf(PyObject *object, const char *const *methods, int n, double *parts, const char *what)
{
    if (PySequence_Check(object) && PySequence_Size(object) == n) {
        for (int i = 0; i < n; ++i) {
            Ref item(checked(PySequence_GetItem(object, i)));
            parts[i] = PyFloat_AsDouble(item.get());
        }
    } else {
        PyErr_Clear();
        for (int i = 0; i < n; ++i) {
            Ref item(PyObject_CallMethod(object, methods[i], nullptr));
            if (!item) {
                PyErr_Format(PyExc_TypeError, "Expected %s", what);
                throw PythonError();
            }
            parts[i] = PyFloat_AsDouble(item.get());
        }
    }
    if (PyErr_Occurred())
        throw PythonError();
}

// A rectangle as QRectF takes it: (x, y, width, height), or a QRectF.
inline QRectF rectOf(PyObject *object)
{
    static const char *const methods[] = {"x", "y", "width", "height"};
    double parts[4];
    numbersOf(object, methods, 4, parts, "a rectangle: (x, y, width, height) or a QRectF");
    return QRectF(parts[0], parts[1], parts[2], parts[3]);
}

// A point: (x, y), or a QPointF.
inline QPointF pointOf(PyObject *object)
{
    static const char *const methods[] = {"x", "y"};
    double parts[2];
    numbersOf(object, methods, 2, parts, "a point: (x, y) or a QPointF");
    return QPointF(parts[0], parts[1]);
}

inline PyObject *fromRect(const QRectF &rect)
{
    return checked(Py_BuildValue("(dddd)", rect.x(), rect.y(), rect.width(), rect.height()));
}

inline PyObject *fromPoint(const QPointF &point)
{
    return checked(Py_BuildValue("(dd)", point.x(), point.y()));
}

// Geometry and style values: framework objects known to scripts by their
// registered type name.
struct SerializableObject
{
    PyObject_HEAD
    std::shared_ptr<norvia::serialization::Serializable> *value;
};

// The type of these objects, vantro.qel_core_dp.Serializable: that module
// fills the slot as it starts, the others find the type there.
inline PyTypeObject *&serializableTypeSlot()
{
    static PyTypeObject *type = nullptr;
    return type;
}

inline PyTypeObject *moduleType(const char *module, const char *name)
{
    Ref found(checked(PyImport_ImportModule(module)));
    return reinterpret_cast<PyTypeObject *>(checked(PyObject_GetAttrString(found.get(), name)));
}

inline PyTypeObject *serializableType()
{
    PyTypeObject *&type = serializableTypeSlot();
    if (!type)
        type = moduleType("vantro.qel_core_dp", "Serializable");
    return type;
}

// Geometries and styles come as the Serializable kinds of
// vantro.qel_core_geometry, each as the class of its kind.
inline PyTypeObject *serializableTypeOf(const norvia::serialization::Serializable *value)
{
    static QHash<QByteArray, PyTypeObject *> types;
    const char *name = nullptr;
    if (const auto *geometry = dynamic_cast<const norvia::geometry::Geometry *>(value))
        name = norvia::python::core::geometry::ShadowGeometry::wrapperName(*geometry);
    else if (const auto *style = dynamic_cast<const norvia::render::Style *>(value))
        name = norvia::python::style::ShadowStyle::wrapperName(*style);
    if (!name)
        return serializableType();
    PyTypeObject *&type = types[QByteArray(name)];
    if (!type)
        type = moduleType("vantro.qel_core_geometry", name);
    return type;
}

inline PyObject *fromSerializable(std::shared_ptr<norvia::serialization::Serializable> value)
{
    PyTypeObject *type = serializableTypeOf(value.get());
    auto *object = reinterpret_cast<SerializableObject *>(checked(type->tp_alloc(type, 0)));
    object->value = new std::shared_ptr<norvia::serialization::Serializable>(std::move(value));
    return reinterpret_cast<PyObject *>(object);
}

// Qt objects cross as PySide2's: wrapped around the C++ object, which stays
// the program's (None for null). `module` and `className` name the PySide2
// class, as "PySide2.QtWidgets" and "QMainWindow".
inline PyObject *fromQtObject(const void *object, const char *module, const char *className)
{
    if (!object)
        Py_RETURN_NONE;
    Ref shiboken(checked(PyImport_ImportModule("shiboken2")));
    Ref qtModule(checked(PyImport_ImportModule(module)));
    Ref type(checked(PyObject_GetAttrString(qtModule.get(), className)));
    Ref address(checked(PyLong_FromVoidPtr(const_cast<void *>(object))));
    return checked(PyObject_CallMethod(shiboken.get(), "wrapInstance", "OO", address.get(), type.get()));
}

// Marks a PySide2 object's C++ object gone, as Qt frees what it lent a
// handler once the handler returns; a pending Python error stays pending.
inline void invalidateLent(PyObject *object)
{
    PyObject *error[3];
    PyErr_Fetch(&error[0], &error[1], &error[2]);
    if (PyObject *shiboken = PyImport_ImportModule("shiboken2")) {
        Py_XDECREF(PyObject_CallMethod(shiboken, "invalidate", "O", object));
        Py_DECREF(shiboken);
    }
    PyErr_Clear();
    PyErr_Restore(error[0], error[1], error[2]);
}

// The C++ object behind a PySide2 object; null for None.
inline void *toQtObject(PyObject *object)
{
    if (object == Py_None)
        return nullptr;
    Ref shiboken(checked(PyImport_ImportModule("shiboken2")));
    Ref addresses(PyObject_CallMethod(shiboken.get(), "getCppPointer", "O", object));
    if (!addresses || !PyTuple_Check(addresses.get()) || PyTuple_Size(addresses.get()) < 1) {
        PyErr_Clear();
        PyErr_Format(PyExc_TypeError, "Expected a Qt object, got %s", Py_TYPE(object)->tp_name);
        throw PythonError();
    }
    void *address = PyLong_AsVoidPtr(PyTuple_GetItem(addresses.get(), 0));
    if (PyErr_Occurred())
        throw PythonError();
    return address;
}

inline PyObject *fromJson(const QJsonValue &value);

inline PyObject *fromVariant(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        Py_RETURN_NONE;
    if (value.userType() == qMetaTypeId<QDecNumber>()) {
        Ref module(checked(PyImport_ImportModule("decimal")));
        return checked(PyObject_CallMethod(module.get(), "Decimal", "s",
                                           value.value<QDecNumber>().toString().toUtf8().constData()));
    }
    if (value.userType() == qMetaTypeId<std::shared_ptr<norvia::serialization::Serializable>>())
        return fromSerializable(value.value<std::shared_ptr<norvia::serialization::Serializable>>());
    switch (int(value.type())) {
    case QVariant::Bool:
        return PyBool_FromLong(value.toBool());
    case QVariant::Int:
    case QVariant::LongLong:
        return checked(PyLong_FromLongLong(value.toLongLong()));
    case QVariant::UInt:
    case QVariant::ULongLong:
        return checked(PyLong_FromUnsignedLongLong(value.toULongLong()));
    case QMetaType::Float:
    case QVariant::Double:
        return checked(PyFloat_FromDouble(value.toDouble()));
    case QVariant::ByteArray: {
        const QByteArray bytes = value.toByteArray();
        return checked(PyBytes_FromStringAndSize(bytes.constData(), bytes.size()));
    }
    case QVariant::Date: {
        const QDate date = value.toDate();
        return checked(PyDate_FromDate(date.year(), date.month(), date.day()));
    }
    case QVariant::Time: {
        const QTime time = value.toTime();
        return checked(PyTime_FromTime(time.hour(), time.minute(), time.second(), time.msec() * 1000));
    }
    case QVariant::DateTime: {
        const QDateTime stamp = value.toDateTime();
        const QDate date = stamp.date();
        const QTime time = stamp.time();
        return checked(PyDateTime_FromDateAndTime(date.year(), date.month(), date.day(), time.hour(), time.minute(),
                                                  time.second(), time.msec() * 1000));
    }
    case QVariant::StringList:
        return fromStringList(value.toStringList());
    case QVariant::List: {
        const QVariantList list = value.toList();
        Ref result(checked(PyList_New(list.size())));
        for (int i = 0; i < list.size(); ++i)
            PyList_SET_ITEM(result.get(), i, fromVariant(list[i]));
        return result.release();
    }
    case QVariant::Map: {
        const QVariantMap map = value.toMap();
        Ref result(checked(PyDict_New()));
        for (auto it = map.begin(); it != map.end(); ++it) {
            Ref key(fromQString(it.key()));
            Ref item(fromVariant(it.value()));
            if (PyDict_SetItem(result.get(), key.get(), item.get()) < 0)
                throw PythonError();
        }
        return result.release();
    }
    case QMetaType::QJsonObject:
        return fromJson(value.toJsonObject());
    default:
        break;
    }
    if (value.canConvert<QString>())
        return fromQString(value.toString());
    Py_RETURN_NONE;
}

inline PyObject *fromJson(const QJsonValue &value)
{
    return fromVariant(value.toVariant());
}

// A script's JSON definition: a dict, through the json module.
inline QJsonObject jsonOf(PyObject *definition)
{
    if (!PyDict_Check(definition)) {
        PyErr_SetString(PyExc_TypeError, "A definition is a dict");
        throw PythonError();
    }
    Ref json(checked(PyImport_ImportModule("json")));
    Ref text(checked(PyObject_CallMethod(json.get(), "dumps", "O", definition)));
    return QJsonDocument::fromJson(toQString(text.get()).toUtf8()).object();
}

// A decimal.Decimal as the QDecNumber of its text, digit for digit; one
// that has no counterpart there (infinities, signalling NaN) is refused.
inline QDecNumber decimalOf(PyObject *object)
{
    Ref text(checked(PyObject_Str(object)));
    const QString digits = toQString(text.get());
    const QDecNumber number = QDecNumber::fromString(digits);
    if (number.isNaN() && digits.trimmed().remove(QLatin1Char('-')) != QLatin1String("NaN")) {
        Ref shown(checked(PyObject_Repr(object)));
        throw std::runtime_error(QStringLiteral("%1 has no counterpart as a decimal number")
                                     .arg(toQString(shown.get()))
                                     .toStdString());
    }
    return number;
}

inline QVariant toVariant(PyObject *object)
{
    if (object == Py_None)
        return {};
    if (PyBool_Check(object))
        return QVariant(object == Py_True);
    if (PyLong_Check(object)) {
        const long long number = PyLong_AsLongLong(object);
        if (number == -1 && PyErr_Occurred())
            throw PythonError();
        if (number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max())
            return QVariant(int(number));
        return QVariant(qlonglong(number));
    }
    if (PyFloat_Check(object))
        return QVariant(PyFloat_AsDouble(object));
    if (PyUnicode_Check(object))
        return QVariant(toQString(object));
    if (PyBytes_Check(object))
        return QVariant(QByteArray(PyBytes_AsString(object), int(PyBytes_Size(object))));
    if (PyObject_TypeCheck(object, serializableType()))
        return QVariant::fromValue(*reinterpret_cast<SerializableObject *>(object)->value);
    if (PyDateTime_Check(object))
        return QDateTime(QDate(PyDateTime_GET_YEAR(object), PyDateTime_GET_MONTH(object), PyDateTime_GET_DAY(object)),
                         QTime(PyDateTime_DATE_GET_HOUR(object), PyDateTime_DATE_GET_MINUTE(object),
                               PyDateTime_DATE_GET_SECOND(object), PyDateTime_DATE_GET_MICROSECOND(object) / 1000));
    if (PyDate_Check(object))
        return QDate(PyDateTime_GET_YEAR(object), PyDateTime_GET_MONTH(object), PyDateTime_GET_DAY(object));
    Ref decimal(checked(PyImport_ImportModule("decimal")));
    Ref decimalType(checked(PyObject_GetAttrString(decimal.get(), "Decimal")));
    if (PyObject_IsInstance(object, decimalType.get()) == 1)
        return QVariant::fromValue(decimalOf(object));
    PyErr_Format(PyExc_TypeError, "A value of type %s has no counterpart in a table", Py_TYPE(object)->tp_name);
    throw PythonError();
}

// Gives a class made at run time (an enumeration) the names Python shows for it.
inline void nameClass(PyObject *object, const QString &qualifiedName, const char *module)
{
    if (PyObject_SetAttrString(object, "__qualname__", Ref(fromQString(qualifiedName)).get()) < 0
        || PyObject_SetAttrString(object, "__module__", Ref(checked(PyUnicode_FromString(module))).get()) < 0)
        throw PythonError();
}

} // namespace vantro
