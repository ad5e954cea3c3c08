/*
 * Maps class names to factories and version numbers in one process-wide table guarded by a
 * read-write lock. Types must be registered before archives save or load objects of them.
 */
#include <norvia/serialization/Exceptions.h>
#include <norvia/serialization/Serializable.h>

#include <QHash>
#include <QReadWriteLock>

namespace norvia::serialization {

namespace {

struct Registry
{
    QReadWriteLock lock;
    QHash<QString, SerializationTraits> types;
};

// Function-local, so registrations from static initialisers of any library find it built.
Registry &registry()
{
    static Registry instance;
    return instance;
}

SerializationTraits traitsOf(const QString &typeName)
{
    Registry &r = registry();
    QReadLocker locker(&r.lock);
    const auto it = r.types.constFind(typeName);
    if (it == r.types.constEnd() || !it->factory)
        throw UnregisteredClass(typeName);
    // Returns a copy, so the factory runs after the lock is released and may itself use the
    // registry.
    return *it;
}

} // namespace

Serializable::~Serializable() = default;

void Serializable::registerType(const QString &typeName, const SerializationTraits &traits)
{
    Registry &r = registry();
    QWriteLocker locker(&r.lock);
    // Registering a name again replaces its earlier entry.
    r.types.insert(typeName, traits);
}

void Serializable::registerType(const QString &typeName, std::function<Serializable *()> factory, quint16 version)
{
    registerType(typeName, SerializationTraits{std::move(factory), version});
}

bool Serializable::isRegistered(const QString &typeName)
{
    Registry &r = registry();
    QReadLocker locker(&r.lock);
    return r.types.contains(typeName);
}

std::unique_ptr<Serializable> Serializable::create(const QString &typeName)
{
    // Takes ownership of the factory's raw pointer at once; a null result is treated like an
    // unknown class.
    std::unique_ptr<Serializable> object(traitsOf(typeName).factory());
    if (!object)
        throw UnregisteredClass(typeName);
    return object;
}

// Throws UnregisteredClass for an unknown name instead of returning a default.
quint16 Serializable::version(const QString &typeName)
{
    return traitsOf(typeName).version;
}

} // namespace norvia::serialization
