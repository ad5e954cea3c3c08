#pragma once
// The one failure of a wrapper whose framework object is gone: the message
// names the object's C++ type, composed once per type.

#include <stdexcept>
#include <string>
#include <typeinfo>

namespace norvia::python {

template <class T>
[[noreturn]] void innerObjectGone()
{
    static const std::string message =
        std::string("Internal object of type '") + typeid(T).name() + "' does not exist";
    throw std::runtime_error(message);
}

} // namespace norvia::python
