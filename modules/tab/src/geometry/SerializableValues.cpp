// The typed values that MIF clauses keep in serializable arrays, registered
// under their type names so arrays holding them can be stored.

#include <norvia/geometry/SerializableVariant.h>

namespace norvia::geometry {

namespace {

template <class T>
void registerValue()
{
    serialization::Serializable::registerType(SerializableValue<T>().class_id(),
                                              [] { return new SerializableValue<T>(); });
}

const bool registered = [] {
    registerValue<double>();
    registerValue<unsigned char>();
    registerValue<unsigned int>();
    return true;
}();

} // namespace

} // namespace norvia::geometry
