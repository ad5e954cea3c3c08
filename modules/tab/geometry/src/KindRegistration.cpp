/*
 * Registers a factory under each class name, so that the archive layer can create an empty object
 * by name and then load it.
 */
#include <norvia/tab/geometry/KindRegistration.h>

#include <norvia/tab/geometry/ArcImpl.h>
#include <norvia/tab/geometry/EllipseImpl.h>
#include <norvia/tab/geometry/RectangleImpl.h>
#include <norvia/tab/geometry/TextImpl.h>

#include <norvia/geometry/SerializableVariant.h>

namespace norvia::geometry {

namespace {

// A temporary value supplies the class name, so the key cannot drift from what class_id() returns.
template <class T>
void registerValue()
{
    serialization::Serializable::registerType(SerializableValue<T>().class_id(),
                                              [] { return new SerializableValue<T>(); });
}

} // namespace

void registerTabGeometryKinds()
{
    using serialization::Serializable;
    // The names of the arc, ellipse and rectangle kinds repeat their class_id() and must change
    // with it. The objects start without a coordinate system or a real extent.
    Serializable::registerType(QStringLiteral("Text"), [] { return new TextImpl(nullptr); });
    Serializable::registerType(QStringLiteral("Arc"), [] { return new ArcImpl; });
    Serializable::registerType(QStringLiteral("Ellipse"), [] { return new EllipseImpl(nullptr, QRectF()); });
    Serializable::registerType(QStringLiteral("Rectangle"), [] { return new RectangleImpl(nullptr, QRectF()); });
    Serializable::registerType(QStringLiteral("RoundRectangle"), [] { return new RoundRectangleImpl(nullptr); });
    registerValue<double>();
    registerValue<unsigned char>();
    registerValue<unsigned int>();
}

} // namespace norvia::geometry
