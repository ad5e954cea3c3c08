#pragma once
// Colours as PySide2's QColor; a colour argument is anything QColor takes
// (a QColor, Qt.red, "#ff0000").

#include "Glue.h"

#include <QColor>

namespace vantro {

inline QColor colorOf(PyObject *object)
{
    Ref module(checked(PyImport_ImportModule("PySide2.QtGui")));
    Ref type(checked(PyObject_GetAttrString(module.get(), "QColor")));
    Ref color(checked(PyObject_CallFunctionObjArgs(type.get(), object, nullptr)));
    return *static_cast<QColor *>(toQtObject(color.get()));
}

inline PyObject *qtColor(const QColor &color)
{
    Ref module(checked(PyImport_ImportModule("PySide2.QtGui")));
    Ref type(checked(PyObject_GetAttrString(module.get(), "QColor")));
    return checked(PyObject_CallFunction(type.get(), "iiii", color.red(), color.green(), color.blue(), color.alpha()));
}

} // namespace vantro
