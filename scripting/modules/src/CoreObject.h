#pragma once
// The Python objects of vantro.qel_core_core.Core and of its subclass
// Render: a watch on the application's core (a Render for Render).

#include "Glue.h"

#include <norvia/Core.h>

#include <QPointer>

namespace vantro {

struct CoreObject
{
    PyObject_HEAD
    QPointer<norvia::Core> *core;
};

} // namespace vantro
