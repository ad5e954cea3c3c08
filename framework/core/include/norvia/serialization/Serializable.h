#pragma once
// The base of every persistent class and the process-wide registry of type
// names. Classes register their name in a static initialiser:
//
//   static const bool registered = [] {
//       serialization::Serializable::registerType("Rectangle", [] { return new RectangleImpl(...); });
//       return true;
//   }();
//
// The names are stored in workspaces and settings and never change.

#include <QMetaType>
#include <QString>

#include <functional>
#include <memory>

namespace norvia::serialization {

class InputArchive;
class OutputArchive;
class Serializable;

using SerializablePtr = std::shared_ptr<Serializable>;

// What the registry knows of a type: how to make an empty object and the
// version its objects are saved with.
struct SerializationTraits
{
    std::function<Serializable *()> factory;
    quint16 version = 0;
};

class Serializable
{
public:
    virtual ~Serializable();

    // The registered type name of the object's class.
    virtual QString class_id() const = 0;
    virtual void load(InputArchive &archive, quint16 version) = 0;
    virtual void save(OutputArchive &archive, quint16 version) const = 0;

    // Registering a name again replaces the earlier traits (a reloaded plug-in).
    static void registerType(const QString &typeName, const SerializationTraits &traits);
    static void registerType(const QString &typeName, std::function<Serializable *()> factory, quint16 version = 0);
    static bool isRegistered(const QString &typeName);
    // A new empty object of the type; throws UnregisteredClass for an unknown name.
    static std::unique_ptr<Serializable> create(const QString &typeName);
    // The version objects of the type are saved with; throws UnregisteredClass.
    static quint16 version(const QString &typeName);
};

} // namespace norvia::serialization

Q_DECLARE_METATYPE(std::shared_ptr<norvia::serialization::Serializable>)
